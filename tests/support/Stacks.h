// Where a process's threads are: the debugger's backtrace of each, written
// to standard error, for a test that hangs or a recorder that stalled.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

// Whether the running test has failed: set by the test programs' main, so
// that a header shared with the benchmarks needs no test framework.
inline std::function<bool()> currentTestFailed;

// Nothing where the host has no debugger.
inline void ShowStacks(pid_t pid) {
  char const* const gdb = "/usr/bin/gdb";
  if (access(gdb, X_OK) != 0) return;
  std::string const target = std::to_string(pid);
  pid_t const child = fork();
  if (child == 0) {
    dup2(2, 1);
    execl(gdb, gdb, "-p", target.c_str(), "-batch", "-nx", "-ex", "thread apply all bt", nullptr);
    _exit(127);
  }
  if (child > 0) waitpid(child, nullptr, 0);
}

}  // namespace testsupport
