// Tick timing of the timer task in Real mode: a one-tick periodic timer
// records when each Tick() runs; lateness is measured against the absolute
// grid of 3437 µs ticks, idle and with every core loaded, and the tick
// count is compared with elapsed time (drift).
//
//   bench_tick_timing [--seconds N]     (default 60 per phase)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/BenchRuntime.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "platform/kernel/Clock.h"
#include "sim/clock/ClockDriver.h"

namespace {

struct Stamp {
  bigtime_t at;
  uint64_t tick;  // the driver's count of ticks delivered, this one included
};
std::vector<Stamp>* gStamps = nullptr;
sim::ClockDriver* gDriver = nullptr;
std::atomic<bool> gRecording{false};

void Record() {
  if (gRecording.load(std::memory_order_relaxed))
    gStamps->push_back(Stamp{system_time(), gDriver->Ticks()});
}

bigtime_t Percentile(std::vector<bigtime_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void Phase(char const* label, int seconds, bool loaded) {
  std::atomic<bool> stopLoad{false};
  std::vector<std::thread> load;
  if (loaded) {
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      load.emplace_back([&] {
        volatile unsigned long x = 0;
        while (!stopLoad.load(std::memory_order_relaxed)) x = x + 1;
      });
  }

  std::vector<Stamp> stamps;
  stamps.reserve(static_cast<size_t>(seconds) * 300 + 1000);
  gStamps = &stamps;
  gRecording = true;
  bench::TickRun const run = bench::RunTickTimer(seconds, &Record, &gDriver);
  gRecording = false;
  bigtime_t const start = run.start, end = run.end;
  uint64_t const driverTicks = run.ticks, caughtUp = run.caughtUp, dropped = run.dropped;
  stopLoad = true;
  for (auto& t : load) t.join();

  // The driver's tick k is due at start + k * tick.
  std::vector<bigtime_t> late;
  late.reserve(stamps.size());
  for (Stamp const& s : stamps)
    late.push_back(s.at - (start + static_cast<bigtime_t>(s.tick) * RTXTimer::kTickMicros));
  // Ticks the timer saw against the whole ticks elapsed while it was scheduled.
  bigtime_t first = stamps.empty() ? 0 : static_cast<bigtime_t>(stamps.front().tick);
  bigtime_t expected = (end - start) / RTXTimer::kTickMicros - first + 1;
  std::printf(
      "%-7s %3d s: ticks %zu (driver %llu), expected %lld, drift %+lld; "
      "lateness p50 %lld us, p99 %lld us, max %lld us; caught up %llu, dropped %llu\n",
      label, seconds, stamps.size(), static_cast<unsigned long long>(driverTicks),
      static_cast<long long>(expected),
      static_cast<long long>(static_cast<bigtime_t>(stamps.size()) - expected),
      static_cast<long long>(Percentile(late, 0.50)),
      static_cast<long long>(Percentile(late, 0.99)),
      static_cast<long long>(late.empty() ? 0 : *std::max_element(late.begin(), late.end())),
      static_cast<unsigned long long>(caughtUp), static_cast<unsigned long long>(dropped));
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      seconds = std::atoi(argv[i] + 10);
    } else {
      return bench::Usage(argv[i], argv[0], "[--seconds N]");
    }
  }
  if (seconds <= 0) seconds = 1;
  bench::RealClockQuiet();
  bench::StartRuntime(false);
  Phase("idle", seconds, false);
  Phase("loaded", seconds, true);
  bench::StopRuntime(false);
  return 0;
}
