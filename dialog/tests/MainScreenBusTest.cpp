// A session on the main screen driven from the simulated front panel over
// the remote bus on a real pseudo-terminal, with the board-less engine: the
// LCD lines and lamps are read back from the panel after every step.
#include <gtest/gtest.h>

#include <string>

#include "PanelBusFixture.h"
#include "dialog/frame/MainDialog.h"

namespace dialogtest {
namespace {

// Front-panel lamps: key byte and bit of each key.
struct Lamp {
  int byte;
  int bit;
};
constexpr Lamp kTrack1{0, 0};
constexpr Lamp kPlayLamp{3, 2};
constexpr Lamp kStopLamp{3, 3};
constexpr Lamp kRecordLamp{3, 4};

class MainScreenBusTest : public PanelBusTest {
 protected:
  // One bus cycle, then the dialog task and the controller catch up and
  // the display goes out on a second cycle.
  void Cycle() {
    BusCycle();
    StepTicks(kDialogTick);
    BusCycle();
  }
  void Key(unsigned code) {
    ASSERT_TRUE(panel.Press(code));
    Cycle();
    ASSERT_TRUE(panel.Release(code));
    Cycle();
  }
  bool Lit(Lamp l) const { return panel.FrontPanelLamp(l.byte, l.bit); }
  // The transport's state and its RECORD, PLAY and STOP lamps.
  void Transport(Controller::StateType state, bool record, bool play, bool stop) {
    EXPECT_EQ(controller->State(), state) << Seen();
    EXPECT_EQ(Lit(kRecordLamp), record) << Seen();
    EXPECT_EQ(Lit(kPlayLamp), play) << Seen();
    EXPECT_EQ(Lit(kStopLamp), stop) << Seen();
  }
  std::string Seen() const {
    return "[" + panel.LcdLine(0) + "|" + panel.LcdLine(1) + "] T1 " +
           std::to_string(Lit(kTrack1)) + " PLAY " + std::to_string(Lit(kPlayLamp)) + " STOP " +
           std::to_string(Lit(kStopLamp)) + " REC " + std::to_string(Lit(kRecordLamp));
  }
};

TEST_F(MainScreenBusTest, ArmRecordStopLocatePlayStopFromThePanel) {
  std::string const counter = "00:00:00:00.00  ";
  std::string const status = "LOC:            ";
  recorder->Mount();
  Cycle();
  EXPECT_EQ(panel.LcdLine(0), counter);
  EXPECT_EQ(panel.LcdLine(1), status);
  EXPECT_TRUE(Lit(kStopLamp));
  EXPECT_FALSE(Lit(kTrack1));

  Key(1);  // TRACK 1 arms
  EXPECT_EQ(controller->ArmMask().Mask(0), 1u);
  EXPECT_TRUE(Lit(kTrack1)) << Seen();
  EXPECT_EQ(panel.LcdLine(1), status);

  ASSERT_TRUE(panel.Press(57));  // RECORD (FP) held, then PLAY (FP)
  Cycle();
  EXPECT_EQ(controller->State(), Controller::kStopped);  // RECORD alone waits
  ASSERT_TRUE(panel.Press(55));
  Cycle();
  ASSERT_TRUE(panel.Release(55));
  ASSERT_TRUE(panel.Release(57));
  Cycle();
  Transport(Controller::kRecording, true, true, false);
  EXPECT_TRUE(Lit(kTrack1));
  EXPECT_EQ(panel.LcdLine(0), counter);

  // The stop after recording waits for the crossfade: the clock moves while
  // the dialog task waits for the controller.
  ASSERT_TRUE(panel.Press(58));
  rbustest::BusCycle(tx, &panel, rx);
  Settle();
  StepTicks(3);
  Settle();
  ASSERT_TRUE(panel.Release(58));
  Cycle();
  Transport(Controller::kStopped, false, false, true);
  EXPECT_EQ(panel.LcdLine(0), counter);
  EXPECT_EQ(panel.LcdLine(1), status);

  // The KP-4II's 0 locates to the song's start.
  size_t const cues = recorder->calls.size();
  panel.SetKey(0x90, 11, 0, true);
  Cycle();
  panel.SetKey(0x90, 11, 0, false);
  Cycle();
  ASSERT_GT(recorder->calls.size(), cues);
  EXPECT_EQ(recorder->calls[cues], "Cue");
  EXPECT_EQ(controller->CurSample().Sample(), controltest::kZero);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_TRUE(Lit(kStopLamp));
  EXPECT_EQ(panel.LcdLine(0), counter);

  // PLAY alone plays after the chord delay of two dialog ticks.
  ASSERT_TRUE(panel.Press(55));
  Cycle();
  EXPECT_EQ(controller->State(), Controller::kStopped);
  ASSERT_TRUE(panel.Release(55));
  Cycle();
  Transport(Controller::kPlaying, false, true, false);

  Key(58);
  Transport(Controller::kStopped, false, false, true);  // the stop after play puts PLAY out
  EXPECT_EQ(controller->ArmMask().Mask(0), 1u);         // still armed
  EXPECT_EQ(panel.LcdLine(0), counter);
  EXPECT_EQ(panel.LcdLine(1), status);
  EXPECT_EQ(recorder->calls, (controltest::Calls{"Arm 0/1", "Arm 1/1", "Go FOR", "Pause",
                                                 "CancelAutoPunch", "Arm 0/1", "Cue", "Arm 0/0",
                                                 "Go FOR", "Pause", "CancelAutoPunch", "Arm 0/1"}));
  EXPECT_EQ(panel.StrayBytes() + panel.CutPackets(), 0u);
}

}  // namespace
}  // namespace dialogtest
