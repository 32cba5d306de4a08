// The transport tests' controller: a display model, fixed preferences, and an
// engine that notes every transport call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ControllerFixture.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"

namespace controltest {

constexpr unsigned long kNow = Controller::kNow;
constexpr long long kZero = 0x4000000;

inline SampleNumber At(double seconds) {
  return SampleNumber(kZero + static_cast<long long>(seconds * 48000));
}

class RecordingEngine : public CountingEngine {
 public:
  int Go(int d, unsigned long t) override {
    calls.push_back(d == 1 ? "Go FOR" : "Go REV");
    return QD6::Go(d, t);
  }
  int Pause(SampleNumber at, int now) override {
    calls.push_back("Pause");
    return QD6::Pause(at, now);
  }
  int Cue(SampleNumber at) override {
    calls.push_back("Cue");
    return QD6::Cue(at);
  }
  int Arm(PhysMask record, PhysMask monitor, SampleNumber at) override {
    return Outer("Arm " + std::to_string(record.Mask(0)) + "/" + std::to_string(monitor.Mask(0)),
                 [&] { return QD6::Arm(record, monitor, at); });
  }
  int PunchIn(PhysMask record, SampleNumber at) override {
    return Outer("PunchIn " + std::to_string(record.Mask(0)),
                 [&] { return QD6::PunchIn(record, at); });
  }
  int PunchOut(PhysMask monitor, SampleNumber at) override {
    return Outer("PunchOut " + std::to_string(monitor.Mask(0)),
                 [&] { return QD6::PunchOut(monitor, at); });
  }
  int CancelAutoPunch() override {
    calls.push_back("CancelAutoPunch");
    return QD6::CancelAutoPunch();
  }
  int SeekSpeed(long speed, unsigned long count) override {
    calls.push_back("SeekSpeed " + std::to_string(speed));
    return QD6::SeekSpeed(speed, count);
  }
  int MonitorMute(int analog) override {
    return Outer("MonitorMute", [&] { return QD6::MonitorMute(analog); });
  }
  int MonitorRestore() override {
    return Outer("MonitorRestore", [&] { return QD6::MonitorRestore(); });
  }
  int Seek() override {
    calls.push_back("Seek");
    return QD6::Seek();
  }
  // A start on video sync: the boundary asked for, the start count it gives.
  int GetFrameBoundary(int direction, unsigned long* goTime, SampleNumber at, unsigned long a,
                       unsigned long b, int frames) override {
    (void)direction, (void)at, (void)a, (void)b;
    calls.push_back("FrameBoundary " + std::to_string(frames));
    if (frameAnswer == 0 && frameGo != 0xFFFFFFFF) *goTime = frameGo;
    return frameAnswer;
  }
  unsigned long frameGo = 0xFFFFFFFF;  // all ones: the start stays as asked
  int frameAnswer = 0;
  int LeastRecSeconds(PhysMask) const override { return secondsLeft; }
  int GetThresholdSample(int track) override { return thresholds[track]; }
  // Only the controller's calls are kept, not the arms the engine makes of
  // itself inside them.
  template <class Body>
  int Outer(std::string call, Body body) {
    if (depth == 0) calls.push_back(std::move(call));
    ++depth;
    int const result = body();
    --depth;
    return result;
  }
  int depth = 0;
  std::vector<std::string> calls;
  int thresholds[48] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int secondsLeft = 3600;
};

class TransportTest : public ControllerTest {
 protected:
  CountingEngine* MakeEngine() override { return recorder = new RecordingEngine; }
  void SetUp() override {
    ControllerTest::SetUp();
    display = std::make_unique<Display>(nullptr);
    controller->Prefs()->AutoPunchFlag(0);
    controller->Prefs()->AutoInputFlag(1);
    controller->Prefs()->AutoMarkInOutFlag(0);
    controller->Prefs()->ArmMode(0);
    Start();
  }
  void TearDown() override {
    // The animation task draws on the display until the controller is gone.
    delete controller;
    controller = nullptr;
    display.reset();
    ControllerTest::TearDown();
  }
  // A stop after recording waits for the crossfade on the controller task,
  // so it is sent from another task while the clock moves.
  int StopWhileTimeRuns() {
    int result = -1;
    std::unique_ptr<RTXTask> sender(
        rtxtest::MakeTask("SND:Sender", [&](RTXTask*) { result = theController->Stop(); }));
    EXPECT_EQ(sender->Schedule(), B_OK);
    Settle();
    StepTicks(3);
    return result;
  }
  bool Lit(unsigned code) const { return display->Led()->IsLit(code); }
  std::string Line(int row) const { return display->Lcd()->Line(row); }
  void Window(double in, double out) {
    controller->MarkIn(At(in));
    controller->MarkOut(At(out));
  }

  RecordingEngine* recorder = nullptr;
  std::unique_ptr<Display> display;
};

using Calls = std::vector<std::string>;

}  // namespace controltest
