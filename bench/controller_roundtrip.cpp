// Controller command round trip (post an empty command, execute it on the
// controller task, reply) beside a bare condition-variable ping-pong between
// two threads. Both report the median and p99 of one round trip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRuntime.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "platform/kernel/Clock.h"
#include "sim/clock/ClockDriver.h"

namespace {

class EmptyCommand : public ContCommand {
 public:
  EmptyCommand() : ContCommand(0, 0, 0, 0, 0) {}
  int Execute() override { return 0; }
};

void Percentiles(benchmark::State& state, std::vector<long long>& nanos) {
  if (nanos.empty()) return;
  std::sort(nanos.begin(), nanos.end());
  auto at = [&](double p) {
    size_t i = static_cast<size_t>(p * static_cast<double>(nanos.size() - 1) + 0.5);
    return static_cast<double>(nanos[std::min(i, nanos.size() - 1)]) / 1000.0;
  };
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
}

template <class F>
void Timed(benchmark::State& state, F roundTrip) {
  std::vector<long long> nanos;
  nanos.reserve(1 << 20);
  for (auto _ : state) {
    auto const t0 = std::chrono::steady_clock::now();
    roundTrip();
    auto const t1 = std::chrono::steady_clock::now();
    nanos.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
  }
  Percentiles(state, nanos);
}

void BM_ControllerRoundTrip(benchmark::State& state) {
  platform::Clock::Get().SetReal();
  RTXDebug::DebugFlag(0);
  bench::StartRuntime(true);  // the tick runs as in the machine
  {
    auto* controller = new Controller;
    controller->Schedule();
    EmptyCommand command;
    for (int i = 0; i < 1000; i++) controller->SendCommand(&command, 120);  // warm-up
    Timed(state, [&] { benchmark::DoNotOptimize(controller->SendCommand(&command, 120)); });
    delete controller;
  }
  QD6::Quit();
  bench::StopRuntime(true);
}

void BM_CondVarPingPong(benchmark::State& state) {
  std::mutex m;
  std::condition_variable toEcho, toCaller;
  bool request = false, reply = false, done = false;
  std::thread echo([&] {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      toEcho.wait(lock, [&] { return request || done; });
      if (done) return;
      request = false;
      reply = true;
      toCaller.notify_one();
    }
  });
  Timed(state, [&] {
    std::unique_lock<std::mutex> lock(m);
    request = true;
    toEcho.notify_one();
    toCaller.wait(lock, [&] { return reply; });
    reply = false;
  });
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  toEcho.notify_one();
  echo.join();
}

BENCHMARK(BM_CondVarPingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ControllerRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

MORVU_BENCHMARK_MAIN()
