// Tape-mode rendering of the track library: a 48-event edit list over ten
// minutes of 48 kHz 24-bit audio (the events play the pieces of one source
// file out of order, with the default crossfade at every cut) split into
// its play list and rendered through the handler, mixer and writer threads
// into a new Broadcast-WAV file, against a plain copy of the same bytes with
// read and write in blocks of the same size. Both run in the same pass,
// one after the other, on files in a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "file/ra2424/editlists/MixHandler.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "tests/support/EventListTrack.h"
#include "tests/support/HostFolderVolume.h"

namespace {

constexpr long long kSamples = 48000LL * 600;
constexpr int kEvents = 48;
constexpr unsigned long kRange = SoundDataCreator::cIOSize;
char kProject[] = "Take Disk:Song";
char kVolume[] = "Take Disk";

struct Setup {
  Setup() {
    source = SoundDataCreator::NewUserSoundData(kFileTypeWAV_24, kProject, kVolume,
                                                const_cast<char*>("source"), 0, 0);
    source->vIncRefCount();
    std::vector<unsigned char> block(kRange * 3);
    std::mt19937 rng(5);
    for (unsigned char& b : block) b = static_cast<unsigned char>(rng());
    for (long long at = 0; at < kSamples; at += kRange) {
      unsigned long const n = kSamples - at < static_cast<long long>(kRange)
                                  ? static_cast<unsigned long>(kSamples - at)
                                  : kRange;
      source->WriteSamples(n, block.data(), 1);
    }
    source->UpdateHeader(kProject);
    source->CommitWrites();
    // The pieces in a shuffled order, so the reads jump about the source.
    std::vector<int> order(kEvents);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    long long const piece = kSamples / kEvents;
    // Default crossfades at every cut, so consecutive events share a
    // crossfade across the two sub-tracks.
    for (int i = 0; i < kEvents; ++i)
      list.Append(new UserSoundEvent(source, order[i] * piece, static_cast<unsigned long>(piece)));
    track = std::make_unique<PlayListTrack>(&list);
  }
  ~Setup() {
    track.reset();
    list.Truncate();
    source->vDecRefCount();
  }
  SoundVolumeFixture fx;
  SoundData* source;
  SoundEventList list;
  std::unique_ptr<PlayListTrack> track;
};

Setup& TheSetup() {
  static Setup* s = new Setup;
  return *s;
}

void BM_RenderEditList(benchmark::State& state) {
  Setup& s = TheSetup();
  int k = 0;
  for (auto _ : state) {
    char name[32];
    std::snprintf(name, sizeof name, "render%d", ++k);
    SoundData* target =
        SoundDataCreator::NewUserSoundData(kFileTypeWAV_24, kProject, kVolume, name, 0, 0);
    target->vIncRefCount();
    {
      MixHandler handler;
      for (long long at = 0; at < kSamples; at += kRange)
        handler.DoMix(at, std::min<long long>(kRange, kSamples - at), target, s.track.get(), 0);
      handler.WaitForCompletion();
    }
    target->TruncateExcess();
    target->UpdateHeader(kProject);
    target->CommitWrites();
    if (target->GetSoundDataLength() != kSamples) state.SkipWithError("render of the wrong length");
    target->vDecRefCount();
    std::remove(s.fx.Path((std::string(name) + ".wav").c_str()).c_str());
  }
  state.SetBytesProcessed(state.iterations() * kSamples * 3);
}

void BM_PlainCopy(benchmark::State& state) {
  Setup& s = TheSetup();
  std::vector<unsigned char> block(kRange * 3);
  for (auto _ : state) {
    int in = ::open(s.fx.Path("source.wav").c_str(), O_RDONLY);
    int out = ::open(s.fx.Path("copy.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    long long total = 0;
    for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;)
      total += ::write(out, block.data(), static_cast<size_t>(n));
    ::close(in);
    ::close(out);
    if (total < kSamples * 3) state.SkipWithError("short copy");
    std::remove(s.fx.Path("copy.wav").c_str());
  }
  state.SetBytesProcessed(state.iterations() * kSamples * 3);
}

BENCHMARK(BM_RenderEditList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

MORVU_BENCHMARK_MAIN()
