// The engine's reports and the lamp animation.
#include <gtest/gtest.h>

#include "tests/support/TransportFixture.h"
#include "control/inc/Animator.h"
#include "control/inc/ControllerLink.h"
#include "model/LocatePoint.h"

namespace controltest {
namespace {

using NotifyTest = TransportTest;

// Feeds the controller engine reports and animation steps by hand, then reads the lamps, LCD lines
// and meter pulses they leave on the test display. The timer call moves the blink flags, the tick
// draws from them, and the update mask decides which parts are drawn, so a test sets state or
// phase first, draws, then looks. Reports are called directly, except for the out-of-space one,
// which travels as a command to the controller's task. One test lets the clock run instead, to
// check the animator's own pace.
TEST_F(NotifyTest, BlinkPhases) {
  int flashChanges = 0, fastChanges = 0, pulses = 0;
  int flash = controller->FlashFlag(), fast = controller->FastFlashFlag();
  // 42 is a whole number of 6, 2 and 7 expiry periods, so the counts are exact wherever the phases
  // start: 42 / 6 = 7, 42 / 2 = 21 and 42 / 7 * 5 = 30.
  for (int i = 0; i < 42; i++) {
    controller->AnimationTimer();
    flashChanges += controller->FlashFlag() != flash;
    fastChanges += controller->FastFlashFlag() != fast;
    flash = controller->FlashFlag();
    fast = controller->FastFlashFlag();
    pulses += controller->PulseFlag();
  }
  EXPECT_EQ(flashChanges, 7);  // every 6 expiries
  EXPECT_EQ(fastChanges, 21);  // every 2
  EXPECT_EQ(pulses, 30);       // 5 of every 7
}

TEST_F(NotifyTest, PunchInLightsRecordAndOutOfSpaceStops) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->Record(kNow);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  theQD6->Listener()->EnginePunchIn();
  EXPECT_EQ(controller->BlinkRecordFlag(), 0);
  EXPECT_TRUE(Lit(51));
  EXPECT_TRUE(Lit(1));

  // Starts at a value the command does not return, so 0 below means that the report ran and its
  // result came back to the sender.
  int done = -1;
  // The report is sent from a task of its own because the sender waits for the answer while the
  // controller's task carries it out. The command lives on the sender's stack, so it must not be
  // used after the send returns.
  std::unique_ptr<RTXTask> sender(rtxtest::MakeTask("SND:Sender", [&](RTXTask*) {
    // As the engine's tick would, on the controller task.
    struct Report : ContCommand {
      Report() : ContCommand(0, 0, 0, 0, 0) {}
      char const* Name() const override { return "Report"; }
      int Execute() override {
        theController->AsyncOutOfSpace();
        return 0;
      }
    } report;
    done = theController->SendCommand(&report, 120);
  }));
  ASSERT_EQ(sender->Schedule(), B_OK);
  // Nothing has run just because the sender is scheduled. The settling and the ticks give both
  // tasks their turn before the results are read.
  Settle();
  StepTicks(3);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(controller->DiskFullPunchOutFlag(), 1);
  EXPECT_FALSE(theQD6->IsRolling());
}

TEST_F(NotifyTest, EndOfTapeWhilePlayingLocatesWhereItIs) {
  SampleNumber at = At(2);
  controller->CueQD6(&at);
  controller->Play(1, kNow);
  // Cleared after the play has started, so the list below holds just what the end of tape causes:
  // the pause, the cancelled punch and then the cue. No time passes, so the cue goes back to
  // At(2).
  recorder->calls.clear();
  controller->AsyncEndOfTape(1);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(recorder->calls, (Calls{"Pause", "CancelAutoPunch", "Cue"}));
  EXPECT_EQ(recorder->CurSample(), At(2));
  EXPECT_EQ(controller->AsyncPausedFlag(), 0);
}

TEST_F(NotifyTest, AnimationStepDrawsTheLcdAndLamps) {
  controller->Song()->AddPoint(new LocatePoint(At(1), 3, "CHORUS"));
  recorder->Mount();
  SampleNumber at = At(1);
  controller->CueQD6(&at);
  controller->AnimationTick();
  EXPECT_EQ(Line(0), "00:00:01:00.00  ");
  EXPECT_EQ(Line(1), "LOC:03 CHORUS   ");
  EXPECT_TRUE(Lit(52));  // STOP
  EXPECT_EQ(display->Meters()->PulseCount(), 1);

  // A part whose bit is clear is left alone.
  display->Lcd()->WriteString(0, 0, "MENU            ", 0);
  // MENU survives the next tick only if the counter is not drawn over it, and the pulse count
  // stays at the 1 of the first tick.
  controller->UpdateMask(Controller::kUpdateCounter | Controller::kUpdateMeters, 0);
  controller->AnimationTick();
  EXPECT_EQ(Line(0), "MENU            ");
  EXPECT_EQ(display->Meters()->PulseCount(), 1);

  // Low disk: seconds up to a minute, then minutes.
  controller->LowDiskFlag(1);
  // The switch lies between 60 and 61: 60 is still shown in seconds, 61 as one minute with the odd
  // second left out.
  for (auto [left, text] : {std::pair{59, "59 SEC REMAINING"},
                            {60, "60 SEC REMAINING"},
                            {61, "01 MIN REMAINING"},
                            {600, "10 MIN REMAINING"}}) {
    recorder->secondsLeft = left;
    controller->UpdateLCD();
    EXPECT_EQ(Line(1), text);
  }
  controller->LowDiskFlag(0);

  recorder->Unmount(0);
  // Without disks, line two depends on the alert phase: phase 1 gives this message, phase 0 the
  // disk mode.
  controller->AlertPhase(1);
  controller->UpdateLCD();
  EXPECT_EQ(Line(1), "NO DISKS MOUNTED");
}

// The remote's two digits show the project number: drawn once, blinking
// with a new project per take, three digits scrolling.
TEST_F(NotifyTest, TheAnimationStepDrawsTheProjectNumberOnTheDigits) {
  // Packs seven neighbouring lamps into one number, bit i for lamp first + i, so a digit is
  // compared in one go. The pattern 0x06 on the right digit means that lamps 163 and 164 are lit.
  auto const segments = [&](unsigned first) {
    int pattern = 0;
    for (unsigned i = 0; i < 7; i++) pattern |= Lit(first + i) ? 1 << i : 0;
    return pattern;
  };
  constexpr unsigned kDigitA = 154, kDigitB = 162;
  constexpr int kZero = 0x3F, kOne = 0x06, kSeven = 0x07;
  controller->Prefs()->CurProject(7);
  controller->AnimationTick();
  EXPECT_EQ(segments(kDigitA), kZero);
  EXPECT_EQ(segments(kDigitB), kSeven);

  controller->Prefs()->NewProjectPerTakeFlag(1);
  // The flash changes every 6 expiries, so 12 rounds show the digit both lit and dark. The timer
  // goes before the tick because the tick draws the phase it finds.
  for (int i = 0; i < 12; i++) {
    controller->AnimationTimer();
    controller->AnimationTick();
    EXPECT_EQ(segments(kDigitB), controller->FlashFlag() != 0 ? kSeven : 0) << i;
  }
  controller->Prefs()->NewProjectPerTakeFlag(0);

  // 123: "1" alone on the right digit, then "12", "23", "3" on the left,
  // one step every fourth tick.
  controller->Prefs()->CurProject(123);
  controller->Prefs()->ScrollProjectLedFlag(1);
  controller->AnimationTick();
  EXPECT_EQ(segments(kDigitA), 0);
  EXPECT_EQ(segments(kDigitB), kOne);
  for (int i = 0; i < 3; i++) controller->AnimationTick();
  EXPECT_EQ(segments(kDigitB), kOne) << "the same step for four ticks";
  // The fifth tick since the number changed. The first four show the same step, and this one moves
  // on to "12", which puts the "1" on the left digit.
  controller->AnimationTick();
  EXPECT_EQ(segments(kDigitA), kOne);
}

TEST_F(NotifyTest, ClearingTrackLampBitDarkensTrackAndEditLamps) {
  controller->TrackArm(2);
  // The edit lamp is lit by hand, so its going dark below must come from clearing the mask bit.
  // Track index 2 has lamp 3 in both rows, as the lamps count from 1.
  display->Led()->ButtonLight(331 + 3, 1);
  EXPECT_TRUE(Lit(3));
  controller->UpdateMask(Controller::kUpdateTrackLamps, 0);
  EXPECT_FALSE(Lit(3));
  EXPECT_FALSE(Lit(331 + 3));
  controller->UpdateMask(Controller::kUpdateTrackLamps, 1);
  // The whole mask is back at 0x7F once the bit is set again, so clearing it touched no other
  // part.
  EXPECT_EQ(controller->UpdateMask(), 0x7Ful);
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

TEST_F(NotifyTest, AnimatorRedrawsEveryFifteenTicks) {
  ASSERT_NE(controller->AnimatorTask(), nullptr);
  // The display may have pulsed before the clock is stepped, so the difference is what counts: six
  // periods, six pulses.
  int const before = display->Meters()->PulseCount();
  StepTicks(Animator::kPeriod * 6);
  EXPECT_EQ(display->Meters()->PulseCount() - before, 6);
  EXPECT_EQ(controller->AnimatorTask()->Steps(), 6);
  EXPECT_TRUE(Lit(52));
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

using LampTest = TransportTest;

TEST_F(LampTest, TransportLampsByState) {
  struct Case {
    Controller::StateType type;
    // Direction 0 is backwards when playing or winding, but shuttle and jog go by the sign of the
    // speed: -3 with direction 1 lights REWIND, and 5 with direction 0 lights fast forward. A jog
    // at speed 0 shows STOP.
    int speed, dir;
    bool rew, ff, revPlay, play, stop;
  } const cases[] = {
      {Controller::kStopped, 0, 1, false, false, false, false, true},
      {Controller::kPlaying, 0, 1, false, false, false, true, false},
      {Controller::kPlaying, 0, 0, true, false, true, true, false},
      {Controller::kRecording, 0, 1, false, false, false, true, false},
      {Controller::kWinding, 48000, 0, true, false, false, false, false},
      {Controller::kWinding, 48000, 1, false, true, false, false, false},
      {Controller::kShuttling, -3, 1, true, false, false, false, false},
      {Controller::kJogging, 0, 1, false, false, false, false, true},
      {Controller::kJogging, 5, 0, false, true, false, false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.speed << " " << c.dir);
    controller->UpdateTransport(c.type, c.speed, c.dir);
    EXPECT_EQ(Lit(53), c.rew);
    EXPECT_EQ(Lit(54), c.ff);
    EXPECT_EQ(Lit(50), c.revPlay);
    EXPECT_EQ(Lit(49), c.play);
    EXPECT_EQ(Lit(52), c.stop);
    EXPECT_EQ(Lit(51), c.type == Controller::kRecording);
    // The front panel's PLAY (FP) and REWIND (FP) only while playing.
    EXPECT_EQ(Lit(55), c.type == Controller::kPlaying);
    EXPECT_EQ(Lit(59), c.type == Controller::kPlaying && c.dir == 0);
  }
}

TEST_F(LampTest, LinkMasterTagsTheCounter) {
  struct : ControllerLink {
    bool IsMaster() const override { return true; }
  } master;
  ControllerLink::Install(&master);
  controller->UpdateSMPTE();
  // Uninstalled before the local link goes out of scope, or the controller would be left with a
  // pointer to a dead object.
  ControllerLink::Install(nullptr);
  EXPECT_EQ(Line(0).substr(14), " M");
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

TEST_F(LampTest, ArmedTracksBlinkUntilTheyRecord) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->FlashFlag(0);
  controller->UpdateTrackAndMeterBridgeLights();
  EXPECT_FALSE(Lit(1));       // armed, stopped: blinking, now in its dark phase
  EXPECT_TRUE(Lit(187 + 1));  // INPUT 1: its input is heard
  controller->FlashFlag(1);
  controller->UpdateTrackAndMeterBridgeLights();
  EXPECT_TRUE(Lit(1));
  controller->Record(kNow);
  // Back to the phase in which the armed lamp was dark above. Lit now, the lamp can no longer be
  // following the blink.
  controller->FlashFlag(0);
  controller->UpdateTrackAndMeterBridgeLights();
  EXPECT_TRUE(Lit(1));  // recording: steady
  EXPECT_TRUE(Lit(283 + 1));
  EXPECT_EQ(StopWhileTimeRuns(), 0);
}

}  // namespace
}  // namespace controltest
