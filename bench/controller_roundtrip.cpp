// Controller command round trip (post an empty command, execute it on the
// controller task, reply) beside a bare futex ping-pong between two threads,
// the least a round trip between two threads costs. Each round runs both,
// one after the other, so both meet the same load; the figure is the
// controller's median round trip over the ping-pong's median in the same
// round (min / median / max over the rounds; goal <= 1.5), each side's own
// p50 and p99 beside it. Fails when a command was not executed exactly once
// or its reply was not its result.
//
//   bench_controller_roundtrip [--rounds N] [--count N]
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/BenchRuntime.h"
#include "bench/BenchUsage.h"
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

class CountingCommand : public ContCommand {
 public:
  CountingCommand() : ContCommand(0, 0, 0, 0, 0) {}
  // The reply carries 15 bits of the result: the count modulo 30000, from 1.
  int Execute() override { return ++executed % 30000 + 1; }
  std::atomic<int> executed{0};
};

struct Figures {
  double p50 = 0, p99 = 0;  // microseconds
};

Figures Percentiles(std::vector<long long>& nanos) {
  std::sort(nanos.begin(), nanos.end());
  auto at = [&](double p) {
    size_t i = static_cast<size_t>(p * static_cast<double>(nanos.size() - 1) + 0.5);
    return static_cast<double>(nanos[std::min(i, nanos.size() - 1)]) / 1000.0;
  };
  return {at(0.5), at(0.99)};
}

template <class F>
Figures Timed(int count, F roundTrip) {
  std::vector<long long> nanos;
  nanos.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto const t0 = std::chrono::steady_clock::now();
    roundTrip();
    auto const t1 = std::chrono::steady_clock::now();
    nanos.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
  }
  return Percentiles(nanos);
}

long Futex(std::atomic<int>* word, int op, int value) {
  return syscall(SYS_futex, reinterpret_cast<int*>(word), op | FUTEX_PRIVATE_FLAG, value, nullptr,
                 nullptr, 0);
}

// Waits until the word is no longer `was`.
void WaitChange(std::atomic<int>& word, int was) {
  while (word.load(std::memory_order_acquire) == was) Futex(&word, FUTEX_WAIT, was);
}

// count round trips of a bare futex ping-pong: the caller bumps one word
// and wakes the echo thread, which bumps the other and wakes it back.
Figures FutexPingPong(int count) {
  std::atomic<int> request{0}, reply{0};
  std::atomic<bool> done{false};
  std::thread echo([&] {
    int seen = 0;
    for (;;) {
      WaitChange(request, seen);
      seen = request.load(std::memory_order_acquire);
      if (done.load()) return;
      reply.fetch_add(1, std::memory_order_release);
      Futex(&reply, FUTEX_WAKE, 1);
    }
  });
  int answered = 0;
  Figures const f = Timed(count, [&] {
    request.fetch_add(1, std::memory_order_release);
    Futex(&request, FUTEX_WAKE, 1);
    WaitChange(reply, answered);
    answered = reply.load(std::memory_order_acquire);
  });
  done = true;
  request.fetch_add(1);
  Futex(&request, FUTEX_WAKE, 1);
  echo.join();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  int count = 20000;
  bench::ReadOptionsOrExit(argc, argv, {{"--rounds", &rounds, 1}, {"--count", &count, 100}},
                           "[--rounds N] [--count N]");
  bench::RealClockQuiet();
  bench::StartRuntime(true);  // the tick runs as in the machine
  bool ok = true;
  std::vector<double> ratios;
  {
    auto* controller = new Controller;
    controller->Schedule();
    CountingCommand command;
    int sent = 0;
    auto post = [&] {
      int const result = controller->SendCommand(&command, 120);
      ++sent;
      if (result != sent % 30000 + 1) ok = false;
    };
    for (int i = 0; i < 1000; i++) post();  // warm-up
    for (int r = 0; r < rounds && ok; ++r) {
      Figures const futex = FutexPingPong(count);
      Figures const cont = Timed(count, post);
      ratios.push_back(cont.p50 / futex.p50);
      std::printf(
          "round %d: controller p50 %.2f us p99 %.2f us; futex ping-pong p50 %.2f us p99 %.2f "
          "us; ratio %.2f\n",
          r + 1, cont.p50, cont.p99, futex.p50, futex.p99, ratios.back());
      std::fflush(stdout);
    }
    if (command.executed.load() != sent) ok = false;
    delete controller;
  }
  QD6::Quit();
  bench::StopRuntime(true);
  if (!ok) {
    std::fprintf(stderr, "FAILED: a command was not executed once, or its reply was wrong\n");
    return 1;
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "controller round trip / futex ping-pong, median round trip (goal <= 1.5): min %.2f, "
      "median %.2f, max %.2f\n",
      ratios.front(), ratios[ratios.size() / 2], ratios.back());
  return 0;
}
