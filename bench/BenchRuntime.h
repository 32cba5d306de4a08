// What the benchmarks share: a machine root of their own, the runtime
// brought up and down as the program does it, and the process's CPU and
// wall clocks.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"
#include "bench/BenchUsage.h"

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

// The folder of the program's own machine root under a bench root, its
// machine.ini written.
inline std::string ProgramRoot(std::string const& root, std::string const& machineIni) {
  std::string const boot = root + "/program";
  std::filesystem::create_directories(boot + "/home/config/settings");
  std::ofstream(boot + "/home/config/settings/machine.ini") << machineIni;
  return boot;
}

// The value of "--count N" (at least 10), the default without it; for any
// other argument, after the usage, minus the status to end with (0 for
// --help, -2 for the rest).
inline int CountArgument(int argc, char** argv, int fallback) {
  int count = fallback;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
      count = std::max(10, std::atoi(argv[++i]));
    else
      return -Usage(argv[i], argv[0], "[--count N]");
  }
  return count;
}

// The p-quantile (0 to 1) of the values; -1 for none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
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

// The virtual clock, advancing by itself: waits pass at once, and the
// figures are wall-clock time.
inline void AutoAdvancingClock() {
  platform::Clock::Get().SetVirtual();
  platform::Clock::Get().SetAutoAdvance(true);
}

// Timing on the host's real clock, with the figures alone on the output
// (the debug log off).
inline void RealClockQuiet() {
  platform::Clock::Get().SetReal();
  RTXDebug::DebugFlag(0);
}

// The primitives and tasks; with the timer, its tick on the simulated clock
// driver as in the machine. False when the driver could not be registered.
inline bool StartRuntime(bool timer) {
  RTXSemaphore::Init();
  RTXEvent::Init();
  RTXQueue::Init();
  RTXTask::Init();
  if (!timer) return true;
  if (sim::RegisterClockDriver() != B_OK) return false;
  RTXTimer::Init();
  return true;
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

// A one-tick periodic timer on a timer task of its own for `seconds`, on a
// freshly registered clock driver, calling tick at each expiry (the driver
// is `driver` by then). What the driver counted, and its grid's origin.
struct TickRun {
  bigtime_t start = 0, end = 0;
  uint64_t ticks = 0, caughtUp = 0, dropped = 0;
};
inline TickRun RunTickTimer(int seconds, void (*tick)(), sim::ClockDriver** driver) {
  sim::RegisterClockDriver();
  auto registered = sim::RegisteredClockDriver();
  *driver = registered.get();
  RTXTimer::Init();  // the timer task opens the driver: its grid starts there
  TickRun run;
  run.start = registered->OpenedAt();
  {
    // Destroyed before RTXTimer::Quit, which would delete a timer left in its slot.
    RTXFunctionTimer timer(tick, 1, 1);
    timer.Schedule();
    snooze(static_cast<bigtime_t>(seconds) * 1000000);
    timer.Stop();
    run.end = system_time();
  }
  run.ticks = registered->Ticks();
  run.caughtUp = registered->CaughtUp();
  run.dropped = registered->Dropped();
  RTXTimer::Quit();
  sim::UnregisterClockDriver();
  return run;
}

}  // namespace bench
