// Idle waits must cost no CPU: a multiple-object wait on events nobody
// signals, and a socket waiting for a datagram that never comes (readiness
// waits in slices) until its wait object cancels it, each for 2 s of real
// time. Reports the process's CPU time (getrusage, user + system) spent
// during the wait.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/BenchMain.h"
#include "RTXEvent.h"
#include "RTXException.h"
#include "RTXSocket.h"
#include "platform/kernel/Clock.h"

namespace {

double CpuMicros() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void Report(benchmark::State& state, double cpuUs, double waitedUs) {
  state.counters["cpu_us"] = cpuUs;
  state.counters["cpu_percent"] = waitedUs > 0 ? 100.0 * cpuUs / waitedUs : 0;
}

void BM_MultipleObjectsWaitIdle(benchmark::State& state) {
  platform::Clock::Get().SetReal();
  RTXEvent a("idle a"), b("idle b"), c("idle c");
  RTXEvent* set[] = {&a, &b, &c};
  MultipleObjectsWait(set, 3, false, 1000);  // first-use costs out of the figure
  double cpu = 0, waited = 0;
  for (auto _ : state) {
    double c0 = CpuMicros();
    bigtime_t t0 = system_time();
    long r = MultipleObjectsWait(set, 3, false, static_cast<unsigned long>(state.range(0)) * 1000);
    waited += static_cast<double>(system_time() - t0);
    cpu += CpuMicros() - c0;
    if (r != B_TIMED_OUT) state.SkipWithError("the wait did not time out");
  }
  Report(state, cpu, waited);
}
// Milliseconds idle: the cost stays the same however long the wait.
BENCHMARK(BM_MultipleObjectsWaitIdle)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A datagram socket waiting for its first datagram, cancelled after 2 s by
// its wait object from another thread.
void BM_SocketWaitIdleThenCancelled(benchmark::State& state) {
  platform::Clock::Get().SetReal();
  {
    // First-use costs out of the figure: one wait cancelled at once.
    RTXEvent early("early cancel", false, true);
    RTXSocket warm;
    warm.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", RTXSocket::RTXCOMM_DATAGRAM);
    warm.AddWaitObjects(&early, static_cast<RTXEvent*>(nullptr));
    try {
      warm.ListenForConnection();
    } catch (RTXException const&) {
    }
  }
  double cpu = 0, waited = 0, latency = 0;
  for (auto _ : state) {
    RTXEvent cancel("idle cancel");
    RTXSocket rx;
    rx.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", RTXSocket::RTXCOMM_DATAGRAM);
    rx.AddWaitObjects(&cancel, static_cast<RTXEvent*>(nullptr));
    std::atomic<bigtime_t> signalledAt{0};
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      signalledAt = system_time();
      cancel.Signal();
    });
    double c0 = CpuMicros();
    bigtime_t t0 = system_time();
    bool cancelled = false;
    try {
      rx.ListenForConnection();
    } catch (RTXEventException const& e) {
      cancelled = e.event == &cancel;
    }
    bigtime_t t1 = system_time();
    cpu += CpuMicros() - c0;
    waited += static_cast<double>(t1 - t0);
    canceller.join();
    latency += static_cast<double>(t1 - signalledAt.load());
    if (!cancelled) state.SkipWithError("the wait was not cancelled by its event");
  }
  Report(state, cpu, waited);
  state.counters["cancel_latency_us"] = latency;
}
BENCHMARK(BM_SocketWaitIdleThenCancelled)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
MORVU_BENCHMARK_MAIN()
