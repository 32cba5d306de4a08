// Waits on one host descriptor in Clock time through platform::WaitFdsOnClock.
#include "platform/serial/FdWait.h"

#include <poll.h>

#include <cerrno>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/Waitable.h"

namespace platform::serial {

namespace {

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
  if (deadline != B_INFINITE_TIMEOUT && Clock::Get().Now() >= deadline) return B_TIMED_OUT;
  // The shared watch skips negative descriptors; a line has none to wait on.
  if (fd < 0) return platform_status_from_errno(EBADF);
  pollfd p{fd, events, 0};
  return WaitFdsOnClock(&p, 1, deadline, cancel);
}

void CancelFdWaits() { WakeFdWaiters(); }

}  // namespace platform::serial
