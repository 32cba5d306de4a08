// Waits that span several objects at once: host descriptors (sockets) and semaphores together.
#include "platform/kernel/Waitable.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

namespace platform {

namespace {

struct Waiter {
  bool ready = false;
  Condition cond;
  int wake = -1;  // a Real-mode waiter polls this beside its descriptors
};

// Lives for the whole process. Its thread is a plain host thread, so it never
// counts in the Clock's blocked-thread accounting.
class Watcher {
 public:
  static Watcher& Get() {
    static Watcher* w = new Watcher;
    return *w;
  }

  std::mutex m;
  std::unordered_map<uint64_t, Waiter*> waiters;
  uint64_t nextKey = 1;
  int ep = -1;

 private:
  Watcher() {
    ep = epoll_create1(EPOLL_CLOEXEC);
    if (ep >= 0) std::thread([this] { Loop(); }).detach();
  }

  void Loop() {
    epoll_event events[16];
    for (;;) {
      int n = epoll_wait(ep, events, 16, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      std::lock_guard<std::mutex> lk(m);
      for (int i = 0; i < n; ++i) {
        // epoll_event is packed: its key is copied out, never bound by reference.
        uint64_t const key = events[i].data.u64;
        auto it = waiters.find(key);
        if (it == waiters.end()) continue;  // that wait is already over
        it->second->ready = true;
        it->second->cond.NotifyAll();
      }
    }
  }
};

int PollNow(pollfd* fds, int count) {
  int r;
  do r = poll(fds, static_cast<nfds_t>(count), 0);
  while (r < 0 && errno == EINTR);
  return r < 0 ? platform_status_from_errno(errno) : r;
}

bool Passed(bigtime_t deadline) {
  return deadline != B_INFINITE_TIMEOUT && Clock::Get().Now() >= deadline;
}

// One host poll with the time left, rounded up to whole milliseconds.
int PollReal(pollfd* fds, int count, bigtime_t deadline) {
  int ms = -1;
  if (deadline != B_INFINITE_TIMEOUT) {
    bigtime_t left = deadline - Clock::Get().Now();
    if (left <= 0) return PollNow(fds, count);
    ms = static_cast<int>(std::min<bigtime_t>((left + 999) / 1000, INT_MAX));
  }
  int r;
  {
    BlockedScope blocked;
    r = poll(fds, static_cast<nfds_t>(count), ms);
  }
  if (r < 0) return errno == EINTR ? 0 : platform_status_from_errno(errno);
  return r;
}

// The calling thread's wake-up descriptor for waits in Real mode; -1 when
// none could be made.
class WakeFd {
 public:
  WakeFd() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeFd() {
    if (fd >= 0) close(fd);
  }
  WakeFd(WakeFd const&) = delete;
  WakeFd& operator=(WakeFd const&) = delete;
  int const fd;
};

// Real mode: the waiter sleeps in poll itself, so a descriptor that gets
// ready wakes it directly instead of through the watcher thread; the
// thread's wake-up descriptor, written by WakeFdWaiters, ends the poll for
// a cancel.
status_t WaitFdsReal(pollfd const* fds, int count, bigtime_t deadline,
                     std::atomic<bool> const* cancel, int wake) {
  Watcher& w = Watcher::Get();
  auto canceled = [cancel] { return cancel != nullptr && cancel->load(); };
  std::vector<pollfd> p(fds, fds + count);
  p.push_back(pollfd{wake, POLLIN, 0});
  Waiter waiter;
  waiter.wake = wake;
  uint64_t key;
  {
    std::lock_guard<std::mutex> lk(w.m);
    key = w.nextKey++;
    w.waiters[key] = &waiter;
  }
  status_t st = B_OK;
  for (;;) {
    // Registered before this look: a cancel after it writes the wake-up.
    if (canceled()) {
      st = B_CANCELED;
      break;
    }
    int const r = PollReal(p.data(), count + 1, deadline);
    if (r < 0) {
      st = r;
      break;
    }
    bool ready = false;
    for (int i = 0; i < count; ++i) ready = ready || p[static_cast<size_t>(i)].revents != 0;
    if (ready) break;
    if (p.back().revents != 0) {
      uint64_t n;
      [[maybe_unused]] ssize_t got = read(wake, &n, sizeof n);
      continue;  // a wake-up: look at the cancel flag again
    }
    if (Passed(deadline)) {
      st = B_TIMED_OUT;
      break;
    }
    // Poll's millisecond rounding, or an interrupted poll: wait on.
  }
  std::lock_guard<std::mutex> lk(w.m);
  w.waiters.erase(key);
  return st;
}

}  // namespace

status_t WaitFdsOnClock(pollfd const* fds, int count, bigtime_t deadline,
                        std::atomic<bool> const* cancel) {
  Watcher& w = Watcher::Get();
  if (w.ep < 0) return B_NO_INIT;
  if (Clock::Get().Mode() == ClockMode::Real) {
    thread_local WakeFd wake;
    if (wake.fd >= 0) return WaitFdsReal(fds, count, deadline, cancel, wake.fd);
  }
  auto canceled = [cancel] { return cancel != nullptr && cancel->load(); };
  // Descriptors of our own: epoll keys on them, so two waits on one
  // descriptor (a reader and a writer on one line, or two semaphores sharing
  // nothing but a number) never collide.
  std::vector<int> own;
  own.reserve(static_cast<size_t>(count));
  Waiter waiter;
  std::unique_lock<std::mutex> lk(w.m);
  uint64_t key = w.nextKey++;
  w.waiters[key] = &waiter;
  status_t st = B_OK;
  for (int i = 0; i < count && st == B_OK; ++i) {
    if (fds[i].fd < 0) continue;
    int d = fcntl(fds[i].fd, F_DUPFD_CLOEXEC, 0);
    if (d < 0) {
      st = platform_status_from_errno(errno);
      break;
    }
    own.push_back(d);
    epoll_event ev{};
    ev.events = static_cast<uint32_t>(static_cast<unsigned short>(fds[i].events)) | EPOLLONESHOT;
    ev.data.u64 = key;
    if (epoll_ctl(w.ep, EPOLL_CTL_ADD, d, &ev) < 0) st = platform_status_from_errno(errno);
  }
  if (st == B_OK) {
    Clock::Get().WaitUntil(lk, waiter.cond, deadline, [&] { return waiter.ready || canceled(); });
    if (waiter.ready)
      st = B_OK;
    else if (canceled())
      st = B_CANCELED;
    else
      st = B_TIMED_OUT;
  }
  w.waiters.erase(key);
  lk.unlock();
  for (int d : own) {
    epoll_ctl(w.ep, EPOLL_CTL_DEL, d, nullptr);
    close(d);
  }
  return st;
}

void WakeFdWaiters() {
  Watcher& w = Watcher::Get();
  std::lock_guard<std::mutex> lk(w.m);
  for (auto& [key, waiter] : w.waiters) {
    waiter->cond.NotifyAll();
    if (waiter->wake >= 0) {
      uint64_t const one = 1;
      [[maybe_unused]] ssize_t n = write(waiter->wake, &one, sizeof one);
    }
  }
}

int PollFds(pollfd* fds, int count, bigtime_t deadline) {
  if (count < 0 || (count > 0 && fds == nullptr)) return B_BAD_VALUE;
  for (;;) {
    int r;
    if (Clock::Get().Mode() == ClockMode::Real) {
      r = PollReal(fds, count, deadline);
    } else {
      r = PollNow(fds, count);
      if (r == 0 && !Passed(deadline)) {
        status_t st = WaitFdsOnClock(fds, count, deadline, nullptr);
        if (st != B_OK && st != B_TIMED_OUT) return st;
        r = PollNow(fds, count);
      }
    }
    if (r != 0) return r;
    if (Passed(deadline)) return 0;
    // Readiness that went again, or poll's millisecond rounding: wait on.
  }
}

}  // namespace platform
