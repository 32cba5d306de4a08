// The recorder program as a child process in a machine root: no window (the
// test's own display, if it has one, is not the program's), its output and
// its log (on standard error) read through one pipe, standard input a pipe
// the test types into or /dev/null (not the test's terminal: the console
// would take it over). Killed at the end when it has not ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/ChildEnvironment.h"
#include "MorvuTestPaths.h"

namespace apptest {

class ProgramChild {
 public:
  using Clock = std::chrono::steady_clock;

  // With typing, standard input is a pipe the test types into (Type).
  explicit ProgramChild(std::string const& boot, bool typing = false) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    int in[2] = {-1, -1};
    if (typing && pipe2(in, O_CLOEXEC) != 0) return;
    testsupport::ChildEnvironment env(
        {"MORVU_DISPLAY=headless", "MORVU_LOG=stderr", "MORVU_BOOT=" + boot});
    std::string program = MORVU_BINARY_DIR;
    program += "/app/Morvu24";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (typing)
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.Get()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output = out[0];
    if (typing) {
      close(in[0]);
      input = in[1];
    }
  }
  ~ProgramChild() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
    if (input >= 0) close(input);
  }
  ProgramChild(ProgramChild const&) = delete;
  ProgramChild& operator=(ProgramChild const&) = delete;

  bool Started() const { return pid > 0; }

  bool Type(std::string const& keys) {
    return input >= 0 &&
           write(input, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  // Reads the output until done() holds or the real-time bound passes.
  template <class Done>
  bool ReadUntil(Done done, std::chrono::seconds bound) {
    auto const deadline = Clock::now() + bound;
    while (!done()) {
      auto const left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  // Reads the output until it holds text or the real-time bound passes.
  bool WaitFor(std::string const& text, std::chrono::seconds bound) {
    return ReadUntil([&] { return seen.find(text) != std::string::npos; }, bound);
  }

  // The exit status, once the program has ended within the bound (its
  // output read to the end); -1 when it did not end by itself.
  int WaitExit(std::chrono::seconds bound) {
    auto deadline = Clock::now() + bound;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return -1;
      if (!ReadSome(static_cast<int>(left.count()))) break;  // end of output
    }
    while (Clock::now() < deadline) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      poll(nullptr, 0, 10);
    }
    return -1;
  }

  pid_t pid = -1;
  std::string seen;

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{output, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t const n = read(output, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    return true;
  }

  int output = -1;
  int input = -1;
  bool ended = false;
};

}  // namespace apptest
