// The tests' 9-pin master: ninepin_master.py, a separate process that
// speaks only the wire format, on the recorder's run/sony0. Requests go one
// a line to its standard input, answers come one a line back.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "MorvuTestPaths.h"

extern char** environ;

namespace e2e {

// "20 01" and the like, with the checksum the wire adds.
inline std::string WithChecksum(std::string const& hex) {
  std::istringstream in(hex);
  std::string word, out;
  unsigned sum = 0;
  while (in >> word) {
    sum += static_cast<unsigned>(std::stoul(word, nullptr, 16));
    out += word + " ";
  }
  char last[4];
  std::snprintf(last, sizeof last, "%02x", sum & 0xFF);
  return out + last;
}

// The bytes of an answer without its latency.
inline std::string Bytes(std::string const& answer) {
  return answer.substr(0, answer.find(" ms="));
}

// The latency of an answer in milliseconds (-1 none).
inline double Millis(std::string const& answer) {
  size_t const at = answer.find(" ms=");
  return at == std::string::npos ? -1 : std::stod(answer.substr(at + 4));
}

class NinePinMaster {
 public:
  explicit NinePinMaster(std::string const& line) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string python = "/usr/bin/python3";
    std::string script = std::string(MORVU_SOURCE_DIR) + "/tests/e2e/ninepin_master.py";
    std::string target = line;
    char* argv[] = {python.data(), script.data(), target.data(), nullptr};
    if (posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
  }
  ~NinePinMaster() {
    if (input >= 0) ::close(input);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    if (output >= 0) ::close(output);
  }
  NinePinMaster(NinePinMaster const&) = delete;
  NinePinMaster& operator=(NinePinMaster const&) = delete;

  bool Ok() const { return pid > 0; }

  // One request and its answer ("" when the master is gone or silent for
  // 30 seconds).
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
      if (::poll(&p, 1, 30000) <= 0) return {};
      char buf[4096];
      ssize_t const n = ::read(output, buf, sizeof buf);
      if (n <= 0) return {};
      pending.append(buf, static_cast<size_t>(n));
    }
  }
  // A packet (checksum added) and the bytes of its reply.
  std::string Send(std::string const& hex) { return Bytes(Ask("send " + hex)); }
  std::string Raw(std::string const& hex) { return Bytes(Ask("raw " + hex)); }
  void Pause(int ms) { Ask("pause " + std::to_string(ms)); }

 private:
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  std::string pending;
};

// Time data of a reply (frames, seconds, minutes, hours in BCD from byte
// `at`) in frames at `fps`; -1 when the reply is too short.
inline long ReplyFrames(std::string const& reply, size_t at, int fps) {
  std::istringstream in(reply);
  std::vector<unsigned> b;
  std::string w;
  while (in >> w) b.push_back(static_cast<unsigned>(std::stoul(w, nullptr, 16)));
  if (b.size() < at + 4) return -1;
  auto bcd = [](unsigned v) { return static_cast<long>((v >> 4) * 10 + (v & 0x0F)); };
  return ((bcd(b[at + 3] & 0x3F) * 60 + bcd(b[at + 2] & 0x7F)) * 60 + bcd(b[at + 1] & 0x7F)) * fps +
         bcd(b[at] & 0x3F);
}

// Byte i of a reply (-1 when it has none).
inline int ReplyByte(std::string const& reply, size_t i) {
  std::istringstream in(reply);
  std::string w;
  for (size_t k = 0; in >> w; ++k)
    if (k == i) return static_cast<int>(std::stoul(w, nullptr, 16));
  return -1;
}

}  // namespace e2e
