// Ending a program a test started itself: a signal, a wait with a bound, and
// SIGKILL for a program still there at the bound, so that one that does not
// end on the signal fails its test instead of holding the whole run.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace testsupport {

struct ChildEnd {
  bool inTime = false;  // it ended of the signal within the bound
  int status = 0;       // its wait status
};

inline ChildEnd EndChild(pid_t pid, int signal = SIGTERM,
                         std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  ChildEnd end;
  if (pid <= 0) return end;
  ::kill(pid, signal);
  auto const deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    pid_t const got = ::waitpid(pid, &end.status, WNOHANG);
    if (got == pid) {
      end.inTime = true;
      return end;
    }
    if (got < 0) return end;  // not a child of ours (any more)
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &end.status, 0);
  return end;
}

// Kills the child when the scope ends early (a failed assertion) and it was
// not ended otherwise.
struct ChildKilledAtExit {
  pid_t pid = -1;
  ~ChildKilledAtExit() {
    if (pid > 0) EndChild(pid, SIGKILL);
  }
};

}  // namespace testsupport
