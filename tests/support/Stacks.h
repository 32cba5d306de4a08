// Where a process's threads are: the debugger's backtrace of each, written
// to standard error, for a test that hangs or a recorder that stalled.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

// The processes started under pid, children before their own, as the
// kernel lists each thread's children.
inline std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found{pid};
  for (size_t at = 0; at < found.size() && found.size() < 64; ++at) {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(found[at]) + "/task",
                                              error);
    for (auto const& task : tasks) {
      std::ifstream list(task.path() / "children");
      pid_t next;
      while (list >> next) found.push_back(next);
    }
  }
  found.erase(found.begin());
  return found;
}

// A hung test often waits on a program it started (a mount, a server):
// their threads too, each under its command line.
inline void ShowDescendantStacks(pid_t pid) {
  for (pid_t const p : Descendants(pid)) {
    std::ifstream in("/proc/" + std::to_string(p) + "/cmdline");
    std::stringstream words;
    words << in.rdbuf();
    std::string line = words.str();
    for (char& c : line)
      if (c == '\0') c = ' ';
    fprintf(stderr, "*** process %d under it: %s\n", static_cast<int>(p), line.c_str());
    fflush(stderr);
    ShowStacks(p);
  }
}

}  // namespace testsupport
