// What the benchmarks share: the runtime brought up and down as the program
// does it, and the process's CPU and wall clocks.
#pragma once

#include <chrono>
#include <ctime>

#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "sim/clock/ClockDriver.h"

namespace bench {

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The primitives and tasks; with the timer, its tick on the simulated clock
// driver as in the machine.
inline void StartRuntime(bool timer) {
  RTXSemaphore::Init();
  RTXEvent::Init();
  RTXQueue::Init();
  RTXTask::Init();
  if (timer) {
    sim::RegisterClockDriver();
    RTXTimer::Init();
  }
}

inline void StopRuntime(bool timer) {
  if (timer) {
    RTXTimer::Quit();
    sim::UnregisterClockDriver();
  }
  RTXTask::Quit();
  RTXQueue::Quit();
  RTXEvent::Quit();
  RTXSemaphore::Quit();
}

}  // namespace bench
