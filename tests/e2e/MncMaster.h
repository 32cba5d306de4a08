// The tests' MNC master: netlink/tests/mnc_master.py, a separate process
// that speaks only the MNCP wire format over UDP, on a loopback address of
// its own. Requests go one a line to its standard input, answers come one a
// line back.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "MorvuTestPaths.h"

extern char** environ;

namespace e2e {

class MncMaster {
 public:
  explicit MncMaster(std::string const& address) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string python = "/usr/bin/python3";
    std::string script = std::string(MORVU_SOURCE_DIR) + "/netlink/tests/mnc_master.py";
    std::string flag = "--bind";
    std::string bind = address;
    char* argv[] = {python.data(), script.data(), flag.data(), bind.data(), nullptr};
    if (posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
  }
  ~MncMaster() {
    if (input >= 0) ::close(input);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    if (output >= 0) ::close(output);
  }
  MncMaster(MncMaster const&) = delete;
  MncMaster& operator=(MncMaster const&) = delete;

  bool Ok() const { return pid > 0; }

  // One request and its answer ("" when the master is gone or silent for a
  // minute).
  std::string Ask(std::string const& request) {
    std::string const line = request + "\n";
    if (::write(input, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    for (;;) {
      size_t const end = pending.find('\n');
      if (end != std::string::npos) {
        std::string answer = pending.substr(0, end);
        pending.erase(0, end + 1);
        return answer;
      }
      pollfd p{output, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return {};
      char buf[8192];
      ssize_t const n = ::read(output, buf, sizeof buf);
      if (n <= 0) return {};
      pending.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  std::string pending;
};

// "key=value key=value" as a map; empty for "none".
inline std::map<std::string, std::string> Fields(std::string const& answer) {
  std::map<std::string, std::string> out;
  std::istringstream in(answer);
  std::string word;
  while (in >> word) {
    size_t const eq = word.find('=');
    if (eq != std::string::npos) out[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return out;
}

inline long Field(std::string const& answer, std::string const& key) {
  auto const f = Fields(answer);
  auto const it = f.find(key);
  return it == f.end() ? -1 : std::stol(it->second);
}

}  // namespace e2e
