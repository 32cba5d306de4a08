// A test peer in a process of its own: a Python script under
// /usr/bin/python3 that speaks only a wire format (the MNC master, the 9-pin
// master, mido on the MIDI line). Requests go one a line to its standard
// input, answers come one a line back.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MorvuTestPaths.h"

extern char** environ;

namespace e2e {

class LinePeer {
 public:
  // `script` from the source tree's root; an answer is given up after
  // `silenceMs` without a byte.
  LinePeer(std::string const& script, std::vector<std::string> args, int silenceMs)
      : silence(silenceMs) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    args.insert(args.begin(), std::string(MORVU_SOURCE_DIR) + "/" + script);
    args.insert(args.begin(), "/usr/bin/python3");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
  }
  ~LinePeer() {
    if (input >= 0) ::close(input);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    if (output >= 0) ::close(output);
  }
  LinePeer(LinePeer const&) = delete;
  LinePeer& operator=(LinePeer const&) = delete;

  bool Ok() const { return pid > 0; }

  // One request and its answer ("" when the peer is gone or silent).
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
      if (::poll(&p, 1, silence) <= 0) return {};
      char buf[8192];
      ssize_t const n = ::read(output, buf, sizeof buf);
      if (n <= 0) return {};
      pending.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int silence;
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  std::string pending;
};

}  // namespace e2e
