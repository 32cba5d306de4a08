// A pid given again, at once: what a busy host does sooner or later to the
// pid of a process that has ended and been reaped. The body runs as the
// first process of a pid namespace of its own (in a user namespace of its
// own, so no privilege is needed), where the next pid can be chosen, so a
// test can have a new process take the pid of one that has ended.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

namespace pidreuse {

constexpr int kNoNamespace = 77;

inline bool WriteProcFile(char const* path, std::string const& text) {
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  bool const written = std::fputs(text.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

inline bool MapToItself(char const* map, unsigned id) {
  return WriteProcFile(map, std::to_string(id) + " " + std::to_string(id) + " 1\n");
}

}  // namespace pidreuse

#if defined(__SANITIZE_THREAD__)
#define MORVU_PIDREUSE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVU_PIDREUSE_UNDER_TSAN 1
#endif
#endif

// The body's exit status (0: it passed), -1 when the body cannot run here
// (the host gives no such namespace, or ThreadSanitizer, which ends a forked
// copy of a threaded process that starts a thread, as a launcher's reaper
// does), -2 when it did not end within the bound (it is killed). The body
// runs in a forked copy of the test, so it reports by its result, not by
// the test's assertions.
inline int InOwnPidNamespace(std::function<int()> const& body,
                             std::chrono::seconds bound = std::chrono::seconds(60)) {
#ifdef MORVU_PIDREUSE_UNDER_TSAN
  (void)body;
  (void)bound;
  return -1;
#endif
  std::fflush(nullptr);
  pid_t const outer = ::fork();
  if (outer < 0) return -1;
  if (outer == 0) {
    uid_t const uid = ::getuid();
    gid_t const gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0) {
      // Our own ids inside, so the test's files stay ours.
      pidreuse::WriteProcFile("/proc/self/setgroups", "deny");
      if (!pidreuse::MapToItself("/proc/self/uid_map", uid) ||
          !pidreuse::MapToItself("/proc/self/gid_map", gid))
        ::_exit(pidreuse::kNoNamespace);
    } else if (::unshare(CLONE_NEWPID) != 0) {
      ::_exit(pidreuse::kNoNamespace);
    }
    pid_t const inner = ::fork();
    if (inner < 0) ::_exit(pidreuse::kNoNamespace);
    if (inner == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // and with it the whole namespace
      std::fflush(nullptr);
      ::_exit(body());
    }
    int status = 0;
    while (::waitpid(inner, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }
  auto const deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  for (;;) {
    pid_t const got = ::waitpid(outer, &status, WNOHANG);
    if (got == outer) break;
    if (got < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(outer, SIGKILL);  // unreaped: still ours
      ::waitpid(outer, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) return 125;
  return WEXITSTATUS(status) == pidreuse::kNoNamespace ? -1 : WEXITSTATUS(status);
}

// Inside the body: the next process started gets `pid`. False when the
// namespace does not let it be chosen.
inline bool NextPidIs(pid_t pid) {
  return pid > 1 &&
         pidreuse::WriteProcFile("/proc/sys/kernel/ns_last_pid", std::to_string(pid - 1));
}

// Inside the body: whether a process of the namespace has gone and been
// reaped (its pid is free again), waiting up to the bound.
inline bool Reaped(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(30)) {
  auto const deadline = std::chrono::steady_clock::now() + bound;
  while (!(::kill(pid, 0) != 0 && errno == ESRCH)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Inside the body: a process that only waits to be ended, with the pid
// asked for; -1 when it got another (or none).
inline pid_t StrangerAt(pid_t pid) {
  if (!NextPidIs(pid)) return -1;
  pid_t const stranger = ::fork();
  if (stranger == 0) {
    // Any signal that ends a process ends it, whatever the test blocks.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGTERM, SIG_DFL);
    for (;;) ::pause();
  }
  if (stranger > 0 && stranger != pid) {
    ::kill(stranger, SIGKILL);
    ::waitpid(stranger, nullptr, 0);
    return -1;
  }
  return stranger;
}

// Inside the body: whether the stranger still ran, not ended by a signal
// meant for the process before it; it is ended now.
inline bool StrangerWasLeftBe(pid_t stranger) {
  bool const running = ::waitpid(stranger, nullptr, WNOHANG) == 0;
  ::kill(stranger, SIGKILL);  // unreaped: still the stranger
  ::waitpid(stranger, nullptr, 0);
  return running;
}

}  // namespace testsupport
