// The simulated DSP boards playing 48 tracks at 96 kHz in Virtual time, fed
// through the real driver: seconds of audio moved per second of CPU (the
// "audio_x" counter; it must stay above 20).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchMain.h"
#include "Drivers/t31lib/T31.h"
#include "platform/kernel/Clock.h"
#include "sim/t31/Board.h"

namespace {

constexpr uint32_t kSamplesPerCluster = 16384;
constexpr uint32_t kRate = 96000;

void Feed(unsigned char track, unsigned char) {
  Playlist lists[4];
  for (int i = 0; i < 4; ++i)
    lists[i] = Playlist(ClusterID(1, 1 + track * 4 + i), 0, kSamplesPerCluster);
  theJR37->MorePlaylists(track, lists, 0);
}
void Ignore(unsigned char) {}
void IgnoreRecorded(unsigned char, Playlist*) {}

void BM_Board48TracksAt96k(benchmark::State& state) {
  platform::Clock::Get().SetVirtual();
  // The shut-down's waits then run on by themselves.
  platform::Clock::Get().SetAutoAdvance(true);
  platform::CountedScope counted;
  sim::t31::BoardConfig config;
  config.boards = 2;
  config.preloaded = true;
  config.rate = kRate;
  config.samplesPerCluster = kSamplesPerCluster;
  config.output = "null";
  if (sim::t31::InstallBoards(config) != B_OK) {
    state.SkipWithError("boards not installed");
    return;
  }
  std::vector<int32_t> audio(kSamplesPerCluster);
  for (uint32_t i = 0; i < kSamplesPerCluster; ++i) audio[i] = static_cast<int32_t>(i * 31);
  auto store = sim::t31::InstalledBoard(0)->Store();
  for (int c = 1; c <= 48 * 4; ++c)
    store->Write(ClusterID(1, c).ID(), 0, audio.data(), audio.size());

  T31::Create();
  theJR37->InstallCallbackFunctions(&Ignore, &Feed, &Ignore, &IgnoreRecorded, &Ignore);
  if (theJR37->Initialize() != 0) state.SkipWithError("driver not up");
  theJR37->SetPlaybackTracks(24, 0, T31Mask::AllTracks());
  for (int t = 0; t < 48; ++t) {
    theJR37->Cue(static_cast<unsigned char>(t), 0, 0);
    Feed(static_cast<unsigned char>(t), 1);
  }
  theJR37->ReadCommandBuffer();
  theJR37->Go(0xFFFFFFFF);

  constexpr bigtime_t kStep = 10000;  // the engine drains messages about this often
  uint64_t const before =
      sim::t31::InstalledBoard(0)->SamplesMoved() + sim::t31::InstalledBoard(1)->SamplesMoved();
  int64_t steps = 0;
  for (auto _ : state) {
    platform::Clock::Get().Step(kStep);
    theJR37->ReadCommandBuffer();
    ++steps;
  }
  uint64_t const moved = sim::t31::InstalledBoard(0)->SamplesMoved() +
                         sim::t31::InstalledBoard(1)->SamplesMoved() - before;
  // Audio time: every one of the 48 tracks has to move its samples.
  state.counters["audio_x"] =
      benchmark::Counter(double(moved) / 48.0 / kRate, benchmark::Counter::kIsRate);
  // Must be 0: a starved track plays silence and would flatter the figure.
  state.counters["underruns"] =
      double(sim::t31::InstalledBoard(0)->Underruns() + sim::t31::InstalledBoard(1)->Underruns());
  state.counters["tracks_complete"] = double(moved) / (double(steps) * kStep * kRate / 1e6);

  theJR37->Shutdown();
  delete theJR37;
  sim::t31::UninstallBoards();
  platform::Clock::Get().SetAutoAdvance(false);
  platform::Clock::Get().SetReal();
}

BENCHMARK(BM_Board48TracksAt96k)->Unit(benchmark::kMillisecond);

}  // namespace

MORVU_BENCHMARK_MAIN()
