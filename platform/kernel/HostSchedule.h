// Where a thread priority sits on the host's scheduler. The real-time
// priorities are never time-sliced against lower ones; the time-sharing ones
// above the urgent display priority (the serial receivers and transmitters,
// the link tasks) outrank every normal thread by so much that a normal
// thread barely runs while one of them is ready. The host's time-sharing
// cannot say that against other processes (the kernel weighs a nice value
// only within its own session), so those go round-robin just below the
// real-time ones, in steps of eight priorities; the rest stay normal.
#pragma once

#include <sched.h>

#include <algorithm>

#include "platform/kernel/OS.h"

namespace platform::kernel {

struct HostSchedule {
  int policy;    // SCHED_OTHER, SCHED_RR or SCHED_FIFO
  int priority;  // the host's static priority (0 for SCHED_OTHER)
};

constexpr int kHostRoundRobinSteps =
    1 + (B_REAL_TIME_DISPLAY_PRIORITY - 1 - (B_URGENT_DISPLAY_PRIORITY + 1)) / 8;

constexpr HostSchedule HostScheduleOf(int32 priority) {
  if (priority >= B_REAL_TIME_DISPLAY_PRIORITY)
    return {SCHED_FIFO,
            1 + kHostRoundRobinSteps +
                (std::min<int32>(priority, B_REAL_TIME_PRIORITY) - B_REAL_TIME_DISPLAY_PRIORITY)};
  if (priority > B_URGENT_DISPLAY_PRIORITY)
    return {SCHED_RR, 1 + (priority - (B_URGENT_DISPLAY_PRIORITY + 1)) / 8};
  return {SCHED_OTHER, 0};
}

}  // namespace platform::kernel
