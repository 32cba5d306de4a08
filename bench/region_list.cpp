// Edits of one track's region list of up to 100 000 regions: laying a
// region into a gap and taking it out again, replacing a region, finding the
// region at a sample, and playing through the list. Each single edit must
// stay well under 1 ms and grow no worse than linearly with the list (the
// "BigO" rows). After each run the list must still hold its regions and pass
// its own integrity check, and a play-through must have met every region:
// otherwise the program exits 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bench/BenchMain.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Region.h"
#include "model/RegionList.h"

namespace {

// Regions of 100 samples every 200: gaps of 100 between them.
constexpr long long kStep = 200;

struct Track {
  explicit Track(int regions) : list(10) {
    Region::Init();
    for (int i = 0; i < regions; i++)
      list.AddTail(new Region(SampleNumber(i * kStep).Bias(), FileID(1 + i % 7),
                              SampleNumber(i * 100LL), SampleNumber(100)),
                   1);
  }
  ~Track() {
    list.DestroyAll();
    Region::Quit();
  }
  // The edits left the list as they found it: as many regions, every rule kept.
  void Check(benchmark::State& state, int regions) const {
    int bad = 0;
    if (list.GetCount() != regions || list.Integrity(0, 1, 0, &bad) != 1 || bad != 0) {
      state.SkipWithError("the region list is broken");
      std::fprintf(stderr, "region list: %d regions of %d, %d broken\n", list.GetCount(), regions,
                   bad);
      failed = true;
    }
  }
  RegionList list;
  static bool failed;
};
bool Track::failed = false;

// checks: the list checks after every edit (on in the recorder).
void BM_InsertAndRemove(benchmark::State& state, int checks) {
  MORVU_checkListFlag = checks;
  int const n = static_cast<int>(state.range(0));
  Track track(n);
  std::mt19937 rng(1);
  for (auto _ : state) {
    long long const gap = static_cast<long long>(rng() % static_cast<unsigned>(n - 1));
    Region* r = new Region(SampleNumber(gap * kStep + 120).Bias(), FileID(9), SampleNumber(0),
                           SampleNumber(50));
    track.list.AddRawRegion(r, nullptr, 1);
    track.list.DestroyAt(track.list.Find(r));
  }
  track.Check(state, n);
  state.SetComplexityN(n);
  MORVU_checkListFlag = 1;
}

void BM_ReplaceRegion(benchmark::State& state, int checks) {
  MORVU_checkListFlag = checks;
  int const n = static_cast<int>(state.range(0));
  Track track(n);
  RegionList removed(10);
  std::mt19937 rng(2);
  for (auto _ : state) {
    long long const at = static_cast<long long>(rng() % static_cast<unsigned>(n));
    track.list.AddRawRegion(
        new Region(SampleNumber(at * kStep).Bias(), FileID(9), SampleNumber(0), SampleNumber(100)),
        &removed, 1);
    removed.DestroyAll();
  }
  track.Check(state, n);
  state.SetComplexityN(n);
  MORVU_checkListFlag = 1;
}

void BM_FindRegion(benchmark::State& state) {
  int const n = static_cast<int>(state.range(0));
  Track track(n);
  std::mt19937 rng(3);
  for (auto _ : state) {
    long long const s = static_cast<long long>(rng() % static_cast<unsigned>(n * kStep));
    benchmark::DoNotOptimize(track.list.FindRegion(SampleNumber(s).Bias()));
    Region* r = nullptr;
    SampleNumber remaining;
    RegionList::Position pos = nullptr;
    benchmark::DoNotOptimize(
        track.list.InitFwdRegion(SampleNumber(s).Bias(), &r, &remaining, &pos));
  }
  state.SetComplexityN(n);
}

// A whole pass through the list, region and silence by region and silence.
void BM_PlayThrough(benchmark::State& state) {
  FileSystem::BytesPerCluster(65536);
  int const n = static_cast<int>(state.range(0));
  Track track(n);
  long long steps = 0;
  long long passes = 0;
  for (auto _ : state) {
    ++passes;
    Region* r = nullptr;
    SampleNumber remaining;
    RegionList::Position pos = nullptr;
    SampleNumber s = SampleNumber(0).Bias();
    int more = track.list.InitFwdRegion(s, &r, &remaining, &pos);
    while (more) {
      s += remaining.Sample();
      more = track.list.FwdRegion(s, pos, &r, &remaining, &pos);
      steps++;
    }
  }
  // A region and a gap a step (the last region ends the list).
  if (passes > 0 && steps / passes < 2LL * n - 2) {
    state.SkipWithError("the play-through missed regions");
    std::fprintf(stderr, "play-through: %lld steps a pass for %d regions\n", steps / passes, n);
    Track::failed = true;
  }
  state.counters["steps_per_s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.SetComplexityN(n);
  FileSystem::BytesPerCluster(0);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 2500, 5000, 10000, 25000, 50000, 100000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond)->Complexity();
}

BENCHMARK_CAPTURE(BM_InsertAndRemove, checked, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_InsertAndRemove, unchecked, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ReplaceRegion, checked, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ReplaceRegion, unchecked, 0)->Apply(Sizes);
BENCHMARK(BM_FindRegion)->Apply(Sizes);
BENCHMARK(BM_PlayThrough)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  if (int const status = bench::BenchmarkArguments(&argc, argv); status >= 0) return status;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return Track::failed ? 1 : 0;
}
