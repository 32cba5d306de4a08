// Waits on one host descriptor in Clock time through platform::WaitFdsOnClock:
// the waiter blocks on a platform::Condition with its deadline, and one watcher thread of the
// process turns descriptor readiness (epoll) into a notification. So a
// serial read times out by Clock::Step in Virtual time, and counts as
// blocked for Clock::WaitIdle, like every other platform wait.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel/Errors.h"

typedef int64_t bigtime_t;

namespace platform::serial {

// events: POLLIN and/or POLLOUT. deadline: Clock time in µs, or
// B_INFINITE_TIMEOUT. Returns B_OK when the descriptor is ready (also on
// hang-up or error: the following read or write reports it), B_TIMED_OUT,
// or B_CANCELED when *cancel became true (then call CancelFdWaits).
status_t WaitForFd(int fd, short events, bigtime_t deadline, std::atomic<bool> const* cancel);

// Makes every waiter re-check its cancel flag.
void CancelFdWaits();

}  // namespace platform::serial
