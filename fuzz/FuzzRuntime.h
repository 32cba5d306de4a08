// The runtime for the fuzz targets that run tasks: a private machine root,
// the Virtual clock, a quiet log, the semaphores, events, queues, tasks and
// timers over the simulated clock driver. Once per process.
#pragma once

#include <cstdlib>
#include <string>

#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "fuzz/FuzzTemp.h"
#include "fuzz/QuietLog.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"

namespace fuzzsupport {

// The machine root made (its folder under $TMPDIR).
inline std::string StartVirtualRuntime(char const* tag) {
  std::string const root = MakeTempFolder(tag);
  setenv("MORVU_BOOT", root.c_str(), 1);
  platform::HostPaths::SetRoot("");
  platform::Clock::Get().SetVirtual();
  Quiet();
  RTXSemaphore::Init();
  RTXEvent::Init();
  RTXQueue::Init();
  RTXTask::Init();
  if (sim::RegisterClockDriver() != B_OK) std::abort();
  RTXTimer::Init();
  return root;
}

}  // namespace fuzzsupport
