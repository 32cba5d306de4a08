// The controller's tick, sent by hand with the queue timer stopped so that
// every tick is counted.
#include <gtest/gtest.h>

#include "tests/support/LinkDoubles.h"
#include "RTXSystem.h"
#include "tests/support/TransportFixture.h"
#include "control/inc/ControllerRecorders.h"
#include "model/LocatePoint.h"

namespace controltest {
namespace {

class TickTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    controller->QueueTimer()->Stop();
    ControllerLink::Install(&link);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; i++) controller->Tick();
  }
  FakeLink link;
};

TEST_F(TickTest, DirtyStateIsSavedAfterTheQuietPeriod) {
  controller->Prefs()->SaveStateDelay(1);  // 47 ticks
  recorder->Mount();
  controller->Play(1, kNow);
  Ticks(1);  // busy
  controller->Stop();
  controller->DirtyState(1);
  Ticks(1);  // the first quiet tick loads the countdown
  EXPECT_EQ(controller->SaveStateCountdown(), 47);
  Ticks(47);
  EXPECT_EQ(link.saves, 0);
  Ticks(1);  // the 49th quiet tick finds it at 0
  EXPECT_EQ(link.saves, 1);
  EXPECT_EQ(controller->SaveStateCountdown(), 47);

  controller->DirtyState(2);
  Ticks(10);
  controller->ResetIdle();  // a key press starts the wait again
  EXPECT_EQ(controller->SaveStateCountdown(), 47);
  Ticks(47);
  EXPECT_EQ(link.saves, 1);
  Ticks(1);
  EXPECT_EQ(link.saves, 2);

  // A slave that is not soloed never saves from the tick.
  link.slave = true;
  Ticks(100);
  EXPECT_EQ(link.saves, 2);
}

// Delays in seconds beyond the countdown's ticks wait as long as it holds;
// a negative one saves on the next quiet tick.
TEST_F(TickTest, AQuietPeriodTooLongToCountIsTheLongestCount) {
  controller->Prefs()->SaveStateDelay(712312382);
  controller->DirtyState(1);
  Ticks(2);  // saved on the first quiet tick, then counting down
  EXPECT_EQ(link.saves, 1);
  EXPECT_EQ(controller->SaveStateCountdown(), 0x7FFFFFFF - 1);
  controller->Prefs()->SaveStateDelay(-5);
  controller->ResetIdle();
  controller->DirtyState(1);
  Ticks(1);
  EXPECT_EQ(link.saves, 2);
}

// A key log and macros whose unsaved changes the test sets; each write
// clears them unless it fails.
class FakeRecorders : public ControllerRecorders {
 public:
  bool KeylogActive() const override { return active; }
  bool KeylogDirty() const override { return keylogDirty; }
  bool MacrosDirty() const override { return macrosDirty; }
  int AppendKeylog() override {
    appends++;
    if (fail) return 5;
    keylogDirty = false;
    return 0;
  }
  int SaveMacros(int text) override {
    macroSaves.push_back(text);
    if (fail) return 5;
    macrosDirty = false;
    return 0;
  }
  bool active = true, keylogDirty = false, macrosDirty = false, fail = false;
  int appends = 0;
  std::vector<int> macroSaves;
};

TEST_F(TickTest, KeyLogAndMacrosAreWrittenInTheQuietPeriod) {
  FakeRecorders recorders;
  ControllerRecorders::Install(&recorders);
  controller->Prefs()->SaveStateDelay(1);  // 47 ticks
  recorders.keylogDirty = recorders.macrosDirty = true;
  Ticks(1);  // quiet from the start, the countdown at 0: the save tick
  EXPECT_EQ(recorders.appends, 1);
  EXPECT_EQ(recorders.macroSaves, std::vector<int>{1}) << "in text form";
  EXPECT_EQ(link.saves, 0) << "nothing dirty, no state saved";

  Ticks(5);  // counting down with nothing new
  EXPECT_EQ(recorders.appends, 1);
  recorders.keylogDirty = true;
  Ticks(1);  // new key events are written on the next quiet tick
  EXPECT_EQ(recorders.appends, 2);
  recorders.keylogDirty = true;
  recorders.active = false;
  Ticks(1);
  EXPECT_EQ(recorders.appends, 2) << "the key log is off";
  recorders.active = true;
  recorders.keylogDirty = false;
  Ticks(40);  // the countdown reaches 0
  EXPECT_EQ(recorders.appends, 2);
  Ticks(1);  // the save tick writes the key log even with nothing new
  EXPECT_EQ(recorders.appends, 3);
  EXPECT_EQ(recorders.macroSaves.size(), 1u) << "macros unchanged";

  // Failures are logged and the countdown starts again.
  recorders.fail = true;
  recorders.macrosDirty = true;
  recorder->Mount();
  controller->Play(1, kNow);
  Ticks(1);  // busy: nothing is written
  EXPECT_EQ(recorders.appends, 3);
  controller->Stop();
  Ticks(1 + 47 + 1);
  EXPECT_EQ(recorders.appends, 4);
  EXPECT_EQ(recorders.macroSaves.size(), 2u);
  EXPECT_EQ(log->Count("Controller::AppendKeylog:Problem appending Keylog!"), 1);
  EXPECT_EQ(log->Count("Controller::SaveMacros:Problem saving macros!"), 1);
  EXPECT_EQ(controller->SaveStateCountdown(), 47);
}

TEST_F(TickTest, TimedMuteEndsOnTheFirstTickAfterIt) {
  controller->MuteAudio(1, 500000);
  StepMicros(400000);
  Ticks(1);
  EXPECT_EQ(recorder->MuteAudio(), 1);
  StepMicros(200000);
  Ticks(1);
  EXPECT_EQ(recorder->MuteAudio(), 0);
  controller->MuteAudio(1, 0xFFFFFFFF);
  StepMicros(100000000);
  Ticks(1);
  EXPECT_EQ(recorder->MuteAudio(), 1) << "no end without a duration";
}

TEST_F(TickTest, WindsAndTellsTheLinkEveryThirdTick) {
  controller->CurSample(At(10));
  controller->FastForward();
  Ticks(4);
  EXPECT_EQ(controller->CurSample(), At(10) + 4 * 8177);
  EXPECT_EQ(link.winds, 2);  // the first and the fourth
  controller->Stop();
  EXPECT_EQ(recorder->CurSample(), At(10) + 4 * 8177) << "cued where the wind ended";
}

TEST_F(TickTest, SlipSpeedInFrames) {
  recorder->Mount();
  controller->Play(1, kNow);
  StepMicros(300000);
  EXPECT_EQ(controller->SlipSpeedTick(48000, 0), 0);
  EXPECT_EQ(log->Count("SlipDelta:"), 0) << "the rate itself slips nothing";
  StepMicros(300000);
  controller->SlipSpeedTick(77000, 0);  // above 1.5 times: 4 frames at 30 fps
  EXPECT_EQ(Lines("SlipDelta: 00001900 goDir:1"), 1);
  controller->SlipSpeedTick(77000, 0);  // within 250 ms of the last slip
  EXPECT_EQ(log->Count("SlipDelta: 0"), 1);
  StepMicros(300000);
  controller->SlipSpeedTick(30000, 0);  // below 0.66 times: 3 frames back
  EXPECT_EQ(Lines("SlipDelta: ffffed40 goDir:1"), 1);
}

TEST_F(TickTest, SyncMarkTriggerTakesTheEarliestCrossing) {
  controller->Prefs()->SyncMarkTriggerAllTracksFlag(1);
  controller->SyncMarkTriggerWaitingFlag(1);
  Ticks(20);
  EXPECT_EQ(controller->SyncMarkTriggerWaitingFlag(), 1) << "nothing crossed";
  EXPECT_TRUE(controller->ThresholdSample().IsInvalid());

  recorder->thresholds[2] = static_cast<int>(At(1).Sample());
  recorder->thresholds[5] = static_cast<int>(At(0.5).Sample());
  Ticks(10);  // the search runs on every tenth waiting tick
  EXPECT_EQ(controller->SyncMarkTriggerWaitingFlag(), 0);
  EXPECT_EQ(controller->ThresholdSample(), At(0.5));
  EXPECT_EQ(controller->MarkRef(), At(0.5));
  EXPECT_EQ(controller->LastLocateID(), -3);
  EXPECT_NE(controller->DirtyMask() & 1, 0u);
  EXPECT_EQ(log->Count("Trigger Time=00:00:00:15.00"), 1);
  EXPECT_FALSE(Lit(88));
  std::vector<int> clapper;
  for (int i = 0; i < Display::kTimecodeBytes; i++) clapper.push_back(display->ClapperTimeCode(i));
  EXPECT_EQ(clapper, (std::vector<int>{0, 0, 0, 15, 0}));
}

TEST_F(TickTest, PositionWithItsCounterAndSlippedTracks) {
  controller->CurSample(At(3));
  SampleNumber at;
  unsigned long counter = 1;
  long long time = 0;
  controller->GetCurSample(&at, &counter, &time);
  EXPECT_EQ(at, At(3));
  EXPECT_EQ(counter, 0ul);
  EXPECT_EQ(time, RTXSystem::Time());

  controller->Song()->SlipSample(7, 100);
  Ticks(1);
  EXPECT_EQ(controller->SlippedTracksMask().Track(7), 1);
  controller->Song()->SlipSample(7, 0);
  Ticks(1);
  EXPECT_TRUE(controller->SlippedTracksMask().IsZero());
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

// An engine with a cue under way, as the test sets it.
class CueingEngine : public RecordingEngine {
 public:
  unsigned long DelayedGoCount() const override { return goCount; }
  int DelayedGoDirection() const override { return goDirection; }
  int CueAndGoFlag() const override { return cueAndGo; }
  int CueFlag() const override { return cueing; }
  SampleNumber CueSample() const override { return target; }
  SampleNumber CueStartSample() const override { return start; }
  int64_t CueStartSysTime() const override { return startTime; }
  int64_t FixedCueMicroSecs() const override { return 2000000; }
  int ReadLastCounter(unsigned long* counter) override {
    *counter = lastCounter;
    return 0;
  }
  int ReadSyncTime(unsigned long* counter, SampleNumber* sample) override {
    *counter = 0;
    *sample = syncTime;
    return 0;
  }
  SampleNumber syncTime{0};
  unsigned long goCount = 0, lastCounter = 0;
  int goDirection = 1, cueAndGo = 0, cueing = 0;
  SampleNumber target, start;
  int64_t startTime = 0;
};

class CueTest : public TickTest {
 protected:
  CountingEngine* MakeEngine() override { return recorder = cueing = new CueingEngine; }
  SampleNumber Position() {
    SampleNumber at;
    controller->GetCurSample(&at, nullptr, nullptr);
    return at;
  }
  CueingEngine* cueing = nullptr;
};

TEST_F(CueTest, TimecodeOutputMovesEvenlyThroughACue) {
  controller->CurSample(At(0));
  cueing->cueing = 1;
  cueing->start = At(0);
  cueing->target = At(10);
  cueing->startTime = RTXSystem::Time();
  StepMicros(1000000);
  EXPECT_EQ(Position(), At(0)) << "only with the preference on";
  controller->Prefs()->SonyFakeSmpteOutCue(1);
  EXPECT_EQ(Position(), At(5)) << "halfway through a 2 s cue";
  cueing->start = At(10);
  cueing->target = At(0);
  StepMicros(500000);
  EXPECT_EQ(Position(), At(2.5)) << "backwards, three quarters of the way";
  cueing->target = At(10);
  EXPECT_EQ(Position(), At(0)) << "a cue to where it starts reports the stored position";

  // A cue and go waiting for its count: the distance to the go before the
  // target in the go's direction.
  cueing->cueAndGo = 1;
  cueing->lastCounter = 0xFFFF00;
  cueing->goCount = (0xFFFF00 + 4800) & 0xFFFFFF;
  cueing->start = At(0);
  EXPECT_EQ(Position(), At(7.5)) << "the preference for cue and go is off: the cue's view";
  controller->Prefs()->SonyFakeSmpteOutCueAndGo(1);
  EXPECT_EQ(Position(), At(9.9));
  cueing->goDirection = 0;
  EXPECT_EQ(Position(), At(10.1));
}

TEST_F(CueTest, ChasedSlipsLandOnAFrameEdgeOfTheIncomingCode) {
  recorder->Mount();
  controller->Play(1, kNow);
  recorder->SetSynchronizer(3);  // video: chasing without the chase switch
  // The incoming code is 75 hundredths into a frame: a quarter frame (400
  // samples at 30 fps) more reaches the next edge.
  cueing->syncTime = SampleNumber(10 * 1600 + 1200);
  StepMicros(300000);
  controller->SlipSpeedTick(77000, 0);  // 4 frames
  EXPECT_EQ(Lines("SlipDelta: 00001a90 goDir:1"), 1);
  cueing->syncTime = SampleNumber(10 * 1600 + 400);  // 25 hundredths in: back to the edge
  StepMicros(300000);
  controller->SlipSpeedTick(77000, 0);
  EXPECT_EQ(Lines("SlipDelta: 00001770 goDir:1"), 1);
}

}  // namespace
}  // namespace controltest
