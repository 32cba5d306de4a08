#include "platform/serial/FdWait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

namespace platform::serial {

namespace {

struct Waiter {
  bool ready = false;
  Condition cond;
};

// Lives for the whole process: its thread is not a platform thread, so it
// never counts in the Clock's accounting.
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
    std::thread([this] { Loop(); }).detach();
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
        auto it = waiters.find(events[i].data.u64);
        if (it == waiters.end()) continue;  // already gone
        it->second->ready = true;
        it->second->cond.NotifyAll();
      }
    }
  }
};

bool ReadyNow(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  do r = poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  return r != 0;  // ready, hung up, or a bad descriptor the caller will see
}

}  // namespace

status_t WaitForFd(int fd, short events, bigtime_t deadline, std::atomic<bool> const* cancel) {
  if (cancel != nullptr && cancel->load()) return B_CANCELED;
  if (ReadyNow(fd, events)) return B_OK;
  Clock& clock = Clock::Get();
  if (deadline != B_INFINITE_TIMEOUT && clock.Now() >= deadline) return B_TIMED_OUT;

  Watcher& w = Watcher::Get();
  // A descriptor of our own: epoll keys on it, so several waits on one line
  // (a reader and a writer) never collide.
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return platform_status_from_errno(errno);

  Waiter waiter;
  std::unique_lock<std::mutex> lk(w.m);
  uint64_t key = w.nextKey++;
  w.waiters[key] = &waiter;
  epoll_event ev{};
  ev.events = static_cast<uint32_t>(events) | EPOLLONESHOT;
  ev.data.u64 = key;
  status_t st = B_OK;
  if (epoll_ctl(w.ep, EPOLL_CTL_ADD, own, &ev) < 0) {
    st = platform_status_from_errno(errno);
  } else {
    clock.WaitUntil(lk, waiter.cond, deadline,
                    [&] { return waiter.ready || (cancel != nullptr && cancel->load()); });
    if (waiter.ready)
      st = B_OK;
    else if (cancel != nullptr && cancel->load())
      st = B_CANCELED;
    else
      st = B_TIMED_OUT;
  }
  w.waiters.erase(key);
  lk.unlock();
  epoll_ctl(w.ep, EPOLL_CTL_DEL, own, nullptr);
  close(own);
  return st;
}

void CancelFdWaits() {
  Watcher& w = Watcher::Get();
  std::lock_guard<std::mutex> lk(w.m);
  for (auto& [key, waiter] : w.waiters) waiter->cond.NotifyAll();
}

}  // namespace platform::serial
