// The renderer as the application makes it, on the headless frame buffer
// with the frame clock stepped by the test, and the skin's stand-in
// pictures in a private machine root.
#pragma once

#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "engine/QD6.h"
#include "graphics/DirectScreen.h"
#include "graphics/GrafSkin.h"
#include "graphics/ViVarovi.h"
#include "iface/Grafix.h"
#include "engine/WaveFormCache.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "sim/skin/Skin.h"
#include "tests/support/TempMachineRoot.h"

namespace graftest {

inline unsigned long SmallMachine() { return 256ul << 20; }

inline SampleNumber At(long long sample) { return SampleNumber(sample).Bias(); }

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.Make("gfx"));
    ASSERT_TRUE(sim::skin::WriteSkin(root.Path("home/morvu/resources/tandril")));
    savedResolution = MORVU_grafixResolution;
    savedProbe = WaveFormCache::installedMemory;
    savedWave = MORVU_grafixWaveFlag;
    WaveFormCache::installedMemory = &SmallMachine;
    ASSERT_EQ(waveFormCache.AllocateTrackBuffers(0, 32768, 1), 1);
    waveFormCache.Reset();
    theQD6 = &engine;
    ViVarovi::RestartSaverEffects();
  }
  void TearDown() override {
    Stop();
    theQD6 = nullptr;
    for (int t = 0; t < 4; ++t) engine.SetRegionList(t, nullptr);
    lists.clear();
    waveFormCache.DeleteTrackBuffers();
    waveFormCache.MakeInactive();
    WaveFormCache::installedMemory = savedProbe;
    MORVU_grafixWaveFlag = savedWave;
    MORVU_grafixResolution = savedResolution;
    root.Remove();
  }

  // The facade and renderer as the application makes them, the frame clock
  // stepped by the test, start-up complete.
  void Start(int resolution = 1) {
    MORVU_grafixResolution = resolution;
    Grafix::Init();
    waveFormCache.Configure(24, resolution);
    ViVarovi::Install();
    Grafix::Create(0);
    view = theViVarovi;
    ASSERT_NE(view, nullptr);
    view->splashTime = 0;
    view->Screen().SetFrameClock(platform::gui::IndexedScreen::FrameClock::kStepped);
    theGrafix->Initialize();
    theGrafix->PutDrawSem();
    Pass();
  }
  void Stop() {
    if (theGrafix != nullptr) Grafix::Quit();
    view = nullptr;
  }
  // Lets one retrace pass (`frames` frame periods) and waits until the pass
  // it ends is complete.
  void Pass(int frames = 1) {
    uint64_t const before = view->Passes();
    view->Screen().StepFrames(frames);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Done when the pass ended and the next one waits at the retrace.
    while ((view->Passes() == before || view->Screen().Waiting() == 0) &&
           std::chrono::steady_clock::now() < deadline)
      sched_yield();
    ASSERT_GT(view->Passes(), before) << "the rendering thread made no pass";
  }
  // A change posted now is drawn by the next pass and shown by the one after.
  void Show() {
    Pass();
    Pass();
  }

  // One region over [start, start + length) on the track.
  void Region(int track, long long start, long long length) {
    auto list = std::make_unique<RegionList>(10);
    list->AddTail(
        new ::Region(At(start), FileID(0x1000 + track), SampleNumber(0), SampleNumber(length)), 1);
    engine.SetRegionList(track, list.get());
    lists.push_back(std::move(list));
  }

  // A region of `bytes` cache bytes of level `amp` at the start of the
  // track, started and shown at one column a cache byte.
  void ShowSteadyRegion(int track, unsigned bytes, int amp) {
    Region(track, 0, bytes * 512LL);
    for (unsigned i = 0; i < bytes; ++i) waveFormCache.SetWaveAmp(amp, i, track);
    Start();
    theGrafix->HorzZoom(0);
    Show();
  }

  // The frame buffer's byte at (x, row).
  int Pixel(int x, int row) const { return view->Screen().At(x, row); }
  // Rows painted in the waveform colour in one visible column of a lane.
  int WaveRows(int x, int top, int rows) const {
    int n = 0;
    for (int y = top; y < top + rows; ++y) n += Pixel(x, y) == 254 ? 1 : 0;
    return n;
  }
  // The visible page's column and row of a lane's track-page column and row.
  int ScreenX(int pageX) const { return view->BlockPortRect()->x0 - 1 + pageX; }
  // The visible row of a lane's top row (the track page's row 1 lands on
  // the port's row + 1).
  int LaneTop(int lane) const {
    return view->BlockPortRect()->y0 + lane * view->LaneHeight(view->VertZoom());
  }

  testsupport::TempMachineRoot root;
  QD6 engine;
  std::vector<std::unique_ptr<RegionList>> lists;
  ViVarovi* view = nullptr;
  int32_t savedResolution = 1;
  int32_t savedWave = 0;
  unsigned long (*savedProbe)() = nullptr;
};

}  // namespace graftest
