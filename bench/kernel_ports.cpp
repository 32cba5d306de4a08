// Port round trip between two platform threads: send a 16-byte message,
// wait for the reply.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "platform/kernel/OS.h"

namespace {

// Lives on the benchmark's stack while the echo thread uses it, so that thread must end before the
// function returns.
struct Pair {
  port_id request;
  port_id reply;
};

// Sends each message back with its code and size until a port call fails.
status_t Echo(void* p) {
  auto* pair = static_cast<Pair*>(p);
  char msg[16];
  int32 code;
  ssize_t n;
  while ((n = read_port(pair->request, &code, msg, sizeof msg)) >= 0)
    if (write_port(pair->reply, code, msg, size_t(n)) != B_OK) break;
  return B_OK;
}

void BM_PortRoundTrip(benchmark::State& state) {
  Pair pair{create_port(512, "bench request"), create_port(512, "bench reply")};
  thread_id echo = spawn_thread(Echo, "bench echo", B_NORMAL_PRIORITY, &pair);
  // A spawned thread stays suspended until resumed.
  resume_thread(echo);
  char msg[16] = "round trip";
  char back[16];
  int32 code;
  for (auto _ : state) {
    write_port(pair.request, 1, msg, sizeof msg);
    benchmark::DoNotOptimize(read_port(pair.reply, &code, back, sizeof back));
  }
  // Deleting the port fails the echo thread's blocked read, which ends its loop; waiting for the
  // thread first would never return.
  delete_port(pair.request);
  delete_port(pair.reply);
  status_t ignored;
  wait_for_thread(echo, &ignored);
}

BENCHMARK(BM_PortRoundTrip)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

MORVU_BENCHMARK_MAIN()
