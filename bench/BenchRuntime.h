// What the benchmarks share: a machine root of their own, the runtime
// brought up and down as the program does it, and the process's CPU and
// wall clocks.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"

namespace bench {

// A fresh machine root with its disks folder, made $MORVU_BOOT; empty
// when none could be made. The caller removes it (RemoveMachineRoot).
inline std::string MakeMachineRoot() {
  char pattern[] = "/tmp/morvu-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return "";
  std::string const root = pattern;
  setenv("MORVU_BOOT", root.c_str(), 1);
  platform::HostPaths::SetRoot("");
  std::filesystem::create_directories(root + "/disks");
  return root;
}

inline void RemoveMachineRoot(std::string const& root) {
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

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
