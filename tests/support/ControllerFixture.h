// A controller on the runtime in Virtual time, with an engine that counts its
// polls and ticks and an audio device that spreads tracks by the rate.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Drivers/audio/Audio.h"
#include "RTXTimer.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "control/inc/ContCommands.h"
#include "engine/QD6.h"
#include "tests/support/WaveCacheRestore.h"
#include "sim/clock/ClockDriver.h"

namespace controltest {

class CountingEngine : public QD6 {
 public:
  void Initialize() override { initialized++; }
  // The machine's DSP cards, 24 tracks each.
  void Cards(int cards) { SetNumTracks(24 * cards); }
  // No volumes; the last one asked for is noted (-1 the save volume).
  FileVolume* SaveVolume() const override {
    asked = -1;
    return nullptr;
  }
  FileVolume* Volume(int disk) const override {
    asked = disk;
    return nullptr;
  }
  mutable int asked = 99;
  std::atomic<int> initialized{0};
  void TimerThread() override { polls++; }
  void Tick() override { ticks++; }
  std::atomic<int> polls{0};
  std::atomic<int> ticks{0};
};

// 1 channel a track up to 48 kHz, 2 up to 96 kHz, 4 above.
class RateAudio : public Audio {
 public:
  int InterleaveFactor(unsigned long rate) const override {
    return rate <= 48000 ? 1 : rate <= 96000 ? 2 : 4;
  }
  // A start on a video frame moves the start position by this much.
  void AdjustCueAndGoBoundary(SampleNumber* cue, unsigned long* go, int mode) const override {
    (void)go, (void)mode;
    *cue += frameShift;
  }
  long long frameShift = 0;
};

class ControllerTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
    RTXTimer::Init();
    Settle();
    engine = MakeEngine();
    theQD6 = engine;  // kept by QD6::Create
    audio = std::make_unique<RateAudio>();
    controller = new Controller;
  }
  void TearDown() override {
    delete controller;
    controller = nullptr;
    audio.reset();
    QD6::Quit();
    RTXTimer::Quit();
    sim::UnregisterClockDriver();
    RuntimeTest::TearDown();
    platform::Clock::Get().SetReal();
  }
  // A test suite may put its own engine in place.
  virtual CountingEngine* MakeEngine() { return new CountingEngine; }
  void Start() {
    BeforeStart();
    ASSERT_EQ(controller->Schedule(), B_OK);
    Settle();
  }
  // What the program sets up before its controller's task runs.
  virtual void BeforeStart() {}

  // Log lines that are exactly this text after their task and time stamp.
  int Lines(std::string const& text) {
    std::string const tail = ": " + text;
    int n = 0;
    for (std::string const& s : log->Strings())
      if (s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0) n++;
    return n;
  }

  CountingEngine* engine = nullptr;
  std::unique_ptr<RateAudio> audio;
  Controller* controller = nullptr;
};

}  // namespace controltest
