// The full-screen display's cost: a full redraw of 48 lanes at 1024 x 768
// (one render pass after ChangeTracks of every track, bars and waveforms
// from the cache) against a plain memset of the same frame buffer in the
// same run; then the timer task's tick lateness with the display off and
// with it redrawing every lane on every frame.
//
//   bench_graphics_redraw [--seconds N]     (default 20 per lateness phase)
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXTimer.h"
#include "bench/BenchRuntime.h"
#include "engine/QD6.h"
#include "graphics/ViVarovi.h"
#include "iface/Grafix.h"
#include "engine/WaveFormCache.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "platform/kernel/Clock.h"
#include "sim/clock/ClockDriver.h"
#include "sim/skin/Skin.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Lets one retrace pass and waits for the pass it ends.
void Pass(ViVarovi* view) {
  uint64_t const before = view->Passes();
  view->Screen().StepFrames(1);
  while (view->Passes() == before || view->Screen().Waiting() == 0) sched_yield();
}

std::vector<bigtime_t>* gStamps = nullptr;
sim::ClockDriver* gDriver = nullptr;
std::vector<uint64_t>* gTicks = nullptr;
std::atomic<bool> gRecording{false};

void Record() {
  if (!gRecording.load(std::memory_order_relaxed)) return;
  gStamps->push_back(system_time());
  gTicks->push_back(gDriver->Ticks());
}

bigtime_t Percentile(std::vector<bigtime_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1)))];
}

// The p99 lateness of a one-tick timer against the driver's grid.
bigtime_t Lateness(char const* label, int seconds) {
  std::vector<bigtime_t> stamps;
  std::vector<uint64_t> ticks;
  stamps.reserve(static_cast<size_t>(seconds) * 300 + 100);
  ticks.reserve(stamps.capacity());
  gStamps = &stamps;
  gTicks = &ticks;
  gRecording = true;
  bigtime_t const start = bench::RunTickTimer(seconds, &Record, &gDriver).start;
  gRecording = false;
  std::vector<bigtime_t> late;
  for (size_t i = 0; i < stamps.size(); ++i)
    late.push_back(stamps[i] - (start + static_cast<bigtime_t>(ticks[i]) * RTXTimer::kTickMicros));
  bigtime_t const p99 = Percentile(late, 0.99);
  std::printf("tick lateness, %-22s p50 %lld us, p99 %lld us (%zu ticks)\n", label,
              static_cast<long long>(Percentile(late, 0.5)), static_cast<long long>(p99),
              late.size());
  return p99;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  bench::ReadOptionsOrExit(argc, argv, {{"--seconds", &seconds, 1}}, "[--seconds N]");
  bench::RealClockQuiet();
  std::string const root = bench::MakeMachineRoot();
  if (root.empty() || !sim::skin::WriteSkin(root + "/home/morvu/resources/tandril")) {
    std::fprintf(stderr, "no machine root for the skin\n");
    return 1;
  }
  bench::StartRuntime(false);

  // 48 tracks, each one region over the whole lane with a waveform.
  MORVU_grafixResolution = 1;
  MORVU_48Flag = 1;
  WaveFormCache::installedMemory = [] { return 256ul << 20; };
  waveFormCache.AllocateTrackBuffers(0, 32768, 1);
  waveFormCache.Reset();
  QD6 engine;
  theQD6 = &engine;
  std::vector<std::unique_ptr<RegionList>> lists;
  for (int t = 0; t < 48; ++t) {
    lists.push_back(std::make_unique<RegionList>(10));
    lists.back()->AddTail(new Region(SampleNumber(0).Bias(), FileID(0x100 + t), SampleNumber(0),
                                     SampleNumber(4000LL * 512)),
                          1);
    engine.SetRegionList(t, lists.back().get());
    for (unsigned i = 0; i < 4000 && t < 24; ++i)
      waveFormCache.SetWaveAmp(static_cast<int>((i * 131 + t * 977) % 32000), i, t);
  }
  Grafix::Init();
  waveFormCache.Configure(24, MORVU_grafixResolution == 1 ? 1 : 0);
  ViVarovi::Install();
  Grafix::Create(0);
  ViVarovi* const view = theViVarovi;
  view->splashTime = 0;
  view->Screen().SetFrameClock(platform::gui::IndexedScreen::FrameClock::kStepped);
  theGrafix->Initialize();
  theGrafix->PutDrawSem();
  Pass(view);
  theGrafix->HorzZoom(0);
  Pass(view);
  Pass(view);

  LogicalMask all;
  all.SetAllTracks();
  int const rounds = 200;
  double redraw = 0, fill = 0;
  size_t const bytes = static_cast<size_t>(view->Screen().Rows()) * view->Screen().BytesPerRow();
  std::vector<uint8_t> buffer(bytes);
  for (int r = 0; r < rounds; ++r) {
    // A change is drawn by the next pass and shown by the one after; the
    // same two passes without a change are the hand-over alone.
    auto const a = Clock::now();
    theGrafix->ChangeTracks(all);
    Pass(view);
    Pass(view);
    auto const b = Clock::now();
    Pass(view);
    Pass(view);
    auto const c = Clock::now();
    redraw += std::max(0.0, Micros(b - a) - Micros(c - b));
    auto const e = Clock::now();
    std::memset(buffer.data(), r & 0xFF, bytes);
    auto const f = Clock::now();
    fill += Micros(f - e);
  }
  double const perRedraw = redraw / rounds, perFill = fill / rounds;
  std::printf(
      "full redraw of 48 lanes: %.0f us; memset of the %zu-byte frame buffer: %.0f us; "
      "ratio %.2f (goal: below 20; one frame at 60 Hz is 16667 us)\n",
      perRedraw, bytes, perFill, perFill > 0 ? perRedraw / perFill : 0.0);

  // The display off, then redrawing every lane on every frame at 60 Hz.
  bigtime_t const off = Lateness("display off:", seconds);
  view->Screen().SetFrameClock(platform::gui::IndexedScreen::FrameClock::kFree);
  view->Screen().StepFrames(1);
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop.load()) {
      theGrafix->ChangeTracks(all);
      snooze(16667);
    }
  });
  bigtime_t const on = Lateness("display redrawing:", seconds);
  stop = true;
  poster.join();
  std::printf("lateness ratio (p99, redrawing / off): %.2f (goal: at most 1.1)\n",
              off > 0 ? static_cast<double>(on) / static_cast<double>(off) : 0.0);

  Grafix::Quit();
  theQD6 = nullptr;
  for (int t = 0; t < 48; ++t) engine.SetRegionList(t, nullptr);
  bench::StopRuntime(false);
  bench::RemoveMachineRoot(root);
  return 0;
}
