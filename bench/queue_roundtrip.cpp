// Queue round trip between two tasks: one sends a 16-byte message, the other
// replies on a second queue; median and p99 of the send-to-reply time.
//
//   bench_queue_roundtrip [--count N]     (default 200000 round trips)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchRuntime.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "platform/kernel/Clock.h"

namespace {

// Caller puts a counter value on one queue and blocks until Echo answers on the other, so one
// message is in flight at a time and each timing covers a pass through both queues. After its last
// round Caller sends 0xFFFFFFFF, which ends Echo. The main thread waits for both tasks before it
// sorts the timings.
class Echo : public RTXTask {
 public:
  Echo(RTXQueue* in, RTXQueue* out) : RTXTask("ECH:Echo", 20, 20, 2048), in(in), out(out) {}
  void Main() override {
    RTXMessage m;
    while (!StopFlag()) {
      if (in->ReceiveMessage(m, 0) != 0) return;
      if (m.word[0] == 0xFFFFFFFF) return;
      m.word[1] = m.word[0] + 1;
      out->SendMessage(m, 0);
    }
  }

 private:
  RTXQueue* in;
  RTXQueue* out;
};

class Caller : public RTXTask {
 public:
  Caller(RTXQueue* in, RTXQueue* out, int count)
      : RTXTask("CAL:Caller", 20, 20, 2048), in(in), out(out), count(count) {
    // Main stores exactly count timings, so no push_back has to reallocate between rounds.
    nanos.reserve(static_cast<size_t>(count));
  }
  void Main() override {
    RTXMessage m{};
    for (int i = 0; i < count + 1000; ++i) {
      m.word[0] = static_cast<uint32_t>(i);
      auto t0 = std::chrono::steady_clock::now();
      out->SendMessage(m, 0);
      in->ReceiveMessage(m, 0);
      auto t1 = std::chrono::steady_clock::now();
      if (i >= 1000)  // warm-up left out
        nanos.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    }
    // The loop counter is never negative, so no timed message carries this value. Echo returns on
    // it without replying, so no receive follows.
    m.word[0] = 0xFFFFFFFF;
    out->SendMessage(m, 0);
  }
  std::vector<long long> nanos;

 private:
  RTXQueue* in;
  RTXQueue* out;
  int count;
};

double Micros(std::vector<long long> const& sorted, double p) {
  // Nearest rank: with 5 timings, p = 0.99 gives 3.96 + 0.5, cut to index 4; p = 0.5 gives index
  // 2.
  size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return static_cast<double>(sorted[std::min(i, sorted.size() - 1)]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 200000;
  bench::ReadOptionsOrExit(argc, argv, {{"--count", &count, 1}}, "[--count N]");
  bench::RealClockQuiet();
  bench::StartRuntime(false);
  {
    // Declared before the tasks so that they are destroyed after them: both tasks keep bare
    // pointers to these queues.
    RTXQueue requests("Requests", 512), replies("Replies", 512);
    Echo echo(&requests, &replies);
    Caller caller(&replies, &requests, count);
    RTXTask::Schedule(&echo);
    RTXTask::Schedule(&caller);
    status_t ev;
    // Caller's thread must have ended before its nanos are read below.
    wait_for_thread(caller.ID(), &ev);
    wait_for_thread(echo.ID(), &ev);
    std::vector<long long> v = caller.nanos;
    std::sort(v.begin(), v.end());
    std::printf("queue round trip (%d): median %.2f us, p99 %.2f us, max %.2f us\n", count,
                Micros(v, 0.5), Micros(v, 0.99), static_cast<double>(v.back()) / 1000.0);
  }
  bench::StopRuntime(false);
  return 0;
}
