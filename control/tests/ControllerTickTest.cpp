// The controller's tick, sent by hand with the queue timer stopped so that
// every tick is counted.
#include <gtest/gtest.h>

#include "LinkDoubles.h"
#include "RTXSystem.h"
#include "TransportFixture.h"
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
