// The main of the benchmarks made of Google Benchmark cases: the library's
// own, but an argument it does not take ends the program with 2 (after its
// message), as the other programs' unknown options do. --help is the
// library's: its usage, status 0.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// -1: run the benchmarks; else the status to end with.
inline int BenchmarkArguments(int* argc, char** argv) {
  benchmark::Initialize(argc, argv);
  return benchmark::ReportUnrecognizedArguments(*argc, argv) ? 2 : -1;
}

}  // namespace bench

#define MORVU_BENCHMARK_MAIN()                                                                 \
  int main(int argc, char** argv) {                                                            \
    if (int const status = bench::BenchmarkArguments(&argc, argv); status >= 0) return status; \
    benchmark::RunSpecifiedBenchmarks();                                                       \
    benchmark::Shutdown();                                                                     \
    return 0;                                                                                  \
  }
