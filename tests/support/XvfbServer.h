// An X server of a test's own: Xvfb picks a free display number itself
// (-displayfd) and names it once it takes connections; stopped with the
// object. Chosen by the server, not by the test from the lock files, the
// number is never one that another test (or another user's test on the
// host) took at the same moment.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/ChildEnd.h"

extern char** environ;

namespace testsupport {

class XvfbServer {
 public:
  explicit XvfbServer(const char* screen = "1280x1024x24") {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::string const fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                          screen, "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The server's end of the pipe stays open across its exec (a dup2 onto
    // itself clears the close-on-exec flag).
    posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
    int const spawned =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid = -1;
    } else {
      std::string const number = ReadNumber(fds[0]);
      if (number.empty())
        Stop();
      else
        display = ":" + number;
    }
    close(fds[0]);
  }
  // The number to start from that tests once gave: the server chooses now.
  explicit XvfbServer(int, const char* screen = "1280x1024x24") : XvfbServer(screen) {}
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Empty when no server could be started.
  std::string display;

 private:
  // The number the server writes once it is ready, "" when it ended or said
  // nothing within the bound (a loaded host starts it in well under that).
  static std::string ReadNumber(int fd) {
    std::string text;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos) {
      auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char b[32];
      ssize_t const n = read(fd, b, sizeof b);
      if (n <= 0) return "";  // it ended without a display
      text.append(b, static_cast<size_t>(n));
    }
    text.resize(text.find('\n'));
    return text.find_first_not_of("0123456789") == std::string::npos ? text : "";
  }
  void Stop() {
    EndChild(pid);
    pid = -1;
  }
  pid_t pid = -1;
};

}  // namespace testsupport
