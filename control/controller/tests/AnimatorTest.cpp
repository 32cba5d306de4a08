// The animation task on the Virtual clock: a beat every 15 ticks, never more
// than one waiting, and the meters' hold times from the preferences.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/TransportFixture.h"
#include "control/inc/Animator.h"
#include "platform/kernel/OS.h"

namespace controltest {
namespace {

// A hold-time question that keeps the animation step waiting while the
// gate is shut.
sem_id gate = -1;
std::atomic<bool> shut{false};
std::atomic<int> held{0};

class AnimatorTest : public TransportTest {
 protected:
  void TearDown() override {
    // A step still waiting would keep the task from stopping.
    shut = false;
    if (gate >= 0) {
      release_sem(gate);
      Settle();
      delete_sem(gate);
      gate = -1;
    }
    held = 0;
    TransportTest::TearDown();
  }
};
int WaitingHoldTime() {
  if (shut.exchange(false)) {
    held++;
    acquire_sem(gate);
  }
  return 0;
}

TEST_F(AnimatorTest, BeatsDoNotPileUpWhileAStepRuns) {
  Animator* animator = controller->AnimatorTask();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(theAnimator, animator);
  EXPECT_EQ(animator->TickTimer(), animator->Timer());
  gate = create_sem(0, "animator gate");
  TrackMeters::HoldTimeSource(WaitingHoldTime, WaitingHoldTime);
  StepTicks(Animator::kPeriod);
  int const steps = animator->Steps();
  int const flash = controller->FlashFlag();
  int const fast = controller->FastFlashFlag();

  shut = true;
  StepTicks(Animator::kPeriod);  // this beat's step waits in the meters
  ASSERT_EQ(held.load(), 1);
  StepTicks(Animator::kPeriod * 5);
  EXPECT_EQ(animator->Steps(), steps) << "the step is still running";
  EXPECT_EQ(animator->Queue()->MessageCount(), 1) << "one beat waits, no more";
  // Six beats: the blink turned once, the fast blink three times.
  EXPECT_NE(controller->FlashFlag(), flash);
  EXPECT_NE(controller->FastFlashFlag(), fast);

  release_sem(gate);
  Settle();
  EXPECT_EQ(animator->Steps(), steps + 2) << "the late step and the one beat that waited";
  EXPECT_EQ(animator->Queue()->MessageCount(), 0);
  StepTicks(Animator::kPeriod);
  EXPECT_EQ(animator->Steps(), steps + 3);
}

TEST_F(AnimatorTest, MetersHoldPeaksForThePreferredTime) {
  ASSERT_NE(theAnimator, nullptr);
  struct Case {
    int peakSeconds, clipSeconds;
    int peakPulses;  // pulses a held peak stays before it falls
  };
  for (Case c : {Case{2, 1, 36}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.peakSeconds);
    controller->Prefs()->PeakHoldTime(c.peakSeconds);
    controller->Prefs()->ClipHoldTime(c.clipSeconds);
    TrackMeters meters;
    meters.Level(0, 0, 20000);  // 18 segments
    meters.Level(0, 0, 0);
    for (int i = 0; i < c.peakPulses; ++i) meters.PulseMeters(1);
    EXPECT_EQ(meters.Peak(0), 18);
    meters.PulseMeters(1);
    EXPECT_EQ(meters.Peak(0), 0) << "the peak falls to the level";
    // A clip mark shows 18 pulses, then the clip lamp for the clip hold time.
    meters.Level(0, 0, 0x7FFF);
    meters.Level(0, 0, 0);
    for (int i = 0; i <= 18; ++i) meters.PulseMeters(1);
    EXPECT_EQ(meters.Peak(0), 21);
    for (int i = 0; i < c.clipSeconds * 18; ++i) meters.PulseMeters(1);
    EXPECT_EQ(meters.Peak(0), 21);
    meters.PulseMeters(1);
    EXPECT_EQ(meters.Peak(0), 0);
  }
  controller->Prefs()->PeakHoldTime(-1);
  TrackMeters meters;
  meters.Level(5, 0, 20000);
  for (int i = 0; i < 500; ++i) meters.PulseMeters(6);
  EXPECT_EQ(meters.Peak(5), 18) << "-1 holds for ever";
}

}  // namespace
}  // namespace controltest
