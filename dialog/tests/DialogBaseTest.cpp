// What every screen inherits: the transport keys, the foot switches, the
// update mask, the return protocol and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DialogFixture.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/frame/SMPTETransportDialog.h"
#include "model/Prefs.h"
#include "rembus/Display.h"
#include "tests/support/ProcessState.h"

namespace dialog_base_test {

using namespace dialogtest;
using Notes = std::vector<std::string>;

namespace {

testsupport::AtEachTestEnd restoreSwitches([] {
  MORVU_lowMemLimit = 0;
  DebugSwitchesOff();
});

class RecordTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    recorder->Mount();
    ASSERT_EQ(controller->TrackArm(0), 0);
    recorder->calls.clear();
  }
};

}  // namespace

TEST_F(RecordTest, RecordChordsByRecordMode) {
  struct Case {
    char const* what;
    int mode;
    std::vector<unsigned> held;
    unsigned key;
    Controller::StateType state;
  };
  Case const cases[] = {
      {"mode 0: RECORD held, PLAY", 0, {Buttons::RECORD}, Buttons::PLAY, Controller::kRecording},
      {"mode 0: PLAY held, RECORD", 0, {Buttons::PLAY_FP}, Buttons::RECORD, Controller::kRecording},
      {"mode 0: RECORD alone", 0, {}, Buttons::RECORD, Controller::kStopped},
      {"mode 1: RECORD alone", 1, {}, Buttons::RECORD, Controller::kRecording},
      {"REWIND held, RECORD", 1, {Buttons::REWIND}, Buttons::RECORD, Controller::kStopped},
      {"CANCEL held, RECORD while stopped",
       1,
       {Buttons::CANCEL},
       Buttons::RECORD,
       Controller::kStopped},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    controller->Prefs()->RecordMode(c.mode);
    for (unsigned h : c.held) Press(h);
    Press(c.key);
    EXPECT_EQ(controller->State(), c.state);
    Release(c.key);
    for (unsigned h : c.held) Release(h);
    DialogTicks(3);  // a deferred PLAY or REWIND would act now
    EXPECT_EQ(controller->State() == Controller::kRecording, c.state == Controller::kRecording);
    StopWhileTimeRuns();
    ASSERT_EQ(controller->State(), Controller::kStopped);
    controller->RecClear();
    ASSERT_EQ(controller->TrackArm(0), 0);
  }
}

TEST_F(RecordTest, CancelAndRecordAbortsARecordingIntoPlay) {
  controller->Prefs()->RecordMode(1);
  Key(Buttons::RECORD);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  Press(Buttons::CANCEL);
  Key(Buttons::RECORD);
  Release(Buttons::CANCEL);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
}

TEST_F(RecordTest, RecordingIsRefusedWithoutSpaceOrMemory) {
  controller->Prefs()->RecordMode(1);
  recorder->secondsLeft = 0;
  Key(Buttons::RECORD);
  EXPECT_EQ(Row0(), "NO DISK SPACE   ");
  EXPECT_EQ(Row1(), "CAN'T RECORD    ");
  EXPECT_EQ(controller->State(), Controller::kStopped);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), kCounter);

  recorder->secondsLeft = 3600;
  MORVU_lowMemLimit = 0x7FFFFFFF;
  Key(Buttons::RECORD);
  EXPECT_EQ(Row0(), "OUT OF MEMORY   ");
  EXPECT_EQ(Row1(), "CAN'T RECORD    ");
  EXPECT_EQ(controller->State(), Controller::kStopped);
}

// While recording with record-safe on only REC SAFE, PLAY and STOP (and the
// front-panel PLAY and STOP) get through, releases included.
TEST_F(RecordTest, RecordSafeLetsOnlyTransportKeysThrough) {
  controller->Prefs()->RecordMode(1);
  Probe* probe = Open("REC");
  Key(Buttons::RECORD);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  controller->RecSafeFlag(1);
  TakeNotes();
  Key(Buttons::ENTER);
  Key(Buttons::TRACK1);
  EXPECT_TRUE(TakeNotes().empty());
  Press(Buttons::STOP_FP);
  EXPECT_EQ(TakeNotes(), Notes({"REC: press 58"}));
  (void)probe;
  Release(Buttons::STOP_FP);
  StopWhileTimeRuns();
}

// A TwoLineDialog takes both LCD rows from the controller, a one-line one
// only its own; popping gives the rows back, and the dialog that is on top
// again applies its own mask once more.
TEST_F(DialogTest, UpdateMaskPassesBetweenControllerAndDialogs) {
  class RowOne : public OneLineDialog {
   public:
    RowOne() : OneLineDialog(1, 0, 0, 0) {}
    void Initialize() override {
      OneLineDialog::Initialize();
      UpdateMask(4, 0);  // the track lamps too
    }
  };
  ASSERT_EQ(controller->UpdateMask() & 7u, 7u);
  controller->TrackArm(0);
  Settle();
  ASSERT_TRUE(display->Led()->IsLit(1));
  manager->PushDialog(new RowOne);
  Settle();
  EXPECT_EQ(controller->UpdateMask() & 7u, 1u);
  EXPECT_FALSE(display->Led()->IsLit(1));
  display->Lcd()->WriteString(0, 1, "MY OWN ROW", 0);
  Open("TWO");
  EXPECT_EQ(controller->UpdateMask() & 7u, 0u);
  Key(Buttons::MENUPREV);  // back to the row-1 dialog
  EXPECT_EQ(controller->UpdateMask() & 7u, 1u);
  EXPECT_EQ(Row0(), kCounter);
  Key(Buttons::MENUPREV);
  EXPECT_EQ(controller->UpdateMask() & 7u, 7u);
  EXPECT_EQ(Row1(), "NO DISKS MOUNTED");
  EXPECT_TRUE(display->Led()->IsLit(1));
}

// MENU/PREV goes back one dialog whatever the pop levels; a cancel code
// cancels instead, which completes the dialog and its pop levels.
TEST_F(DialogTest, PreviousAndCancelCodes) {
  Probe* a = Open("A");
  Open("B", 1);
  Key(Buttons::MENUPREV);
  EXPECT_EQ(manager->CurDialog(), a);
  Open("C", 1, Buttons::MENUPREV);
  Press(Buttons::MENUPREV);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  Release(Buttons::MENUPREV);
  EXPECT_EQ(TakeNotes(), Notes({"B: press 97", "B: deleted", "A: release 97", "C: press 97",
                                "C: cancel", "C: deleted", "A: deleted"}));
  // The main dialog has nothing below: MENU/PREV keeps it.
  Key(Buttons::MENUPREV);
  EXPECT_NE(manager->CurDialog(), nullptr);
}

// A message with complete set closes the calling dialog and its parents.
TEST_F(DialogTest, MessageThatCompletesTheCaller) {
  Open("A");
  Open("B");
  Probe* c = Open("C", 2);
  c->steps[Buttons::ENTER] = [](Probe* self, unsigned) {
    return self->Message("SAVED", nullptr, 1);
  };
  c->steps[Buttons::SPACE] = [](Probe* self, unsigned) {
    EXPECT_EQ(self->RAMCheck(0, "SAVE", 0), 0);
    return self->RAMCheck(3, "SAVE", 0);  // the message, then pop 1: the message
  };
  c->steps[Buttons::PLUS] = [](Probe* self, unsigned) { return self->RAMCheck(3, nullptr, 0) - 1; };
  Key(Buttons::PLUS);
  EnterOn("NO FREE RAM     ", "PRESS ANY BUTTON");
  EXPECT_EQ(manager->CurDialog(), c);
  Key(Buttons::SPACE);
  EXPECT_EQ(manager->CurDialog(), c);  // the message popped at once
  Press(Buttons::ENTER);
  EXPECT_EQ(Row0(), "SAVED           ");
  EXPECT_EQ(Row1(), "PRESS ANY BUTTON");
  Release(Buttons::ENTER);
  EXPECT_EQ(Row0(), "SAVED           ");  // releases do not close it
  Key(Buttons::DOWN);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(Row0(), kCounter);
}

TEST_F(DialogTest, RamCheckFormatsTheOperation) {
  Probe* p = Open("P");
  p->steps[Buttons::ENTER] = [](Probe* self, unsigned) {
    return self->RAMCheck(3, "BOUNCE TRACKS", 0) - 1;
  };
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "CAN'T BOUNCE TRA");
}

// A switch assigned a key travels the whole press path as that key.
TEST_F(DialogTest, FootSwitchStandsForAKey) {
  controller->Prefs()->FootSwitchAssign(0, Buttons::STOP);
  controller->Prefs()->FootSwitchAssign(1, -3);
  Open("FOOT");
  Press(Buttons::FOOT_STOP_PLAY);
  EXPECT_EQ(manager->IsButtonPressed(Buttons::STOP), 1);
  Release(Buttons::FOOT_STOP_PLAY);
  EXPECT_EQ(TakeNotes(),
            Notes({"FOOT: press 104", "FOOT: press 52", "FOOT: release 104", "FOOT: release 52"}));
  controller->TraceFlag(1);
  Key(Buttons::FOOT_GOTO_LAST);
  EXPECT_EQ(Commands("FootTogglePlay"), 1);
}

// The debug keys act as they are queued and never reach a dialog.
TEST_F(DialogTest, DebugKeysAreConsumed) {
  Open("DBG");
  int const debug = RTXDebug::DebugFlag();
  Key(Buttons::DEBUG);
  EXPECT_EQ(RTXDebug::DebugFlag(), debug == 0 ? 1 : 0);
  Key(Buttons::DEBUG);
  EXPECT_EQ(RTXDebug::DebugFlag(), debug);
  MORVU_checkListFlag = 0;  // the program starts with it on
  MORVU_errorFlag = 0;
  Key(Buttons::LIST_DEBUG);
  EXPECT_EQ(MORVU_checkListFlag, 1);
  EXPECT_EQ(MORVU_errorFlag, 1);
  EXPECT_EQ(Lines("List  checking = 1"), 1);
  Key(175);
  EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(DialogTest, TrackDebugMasksFollowHeldLetters) {
  Open("T");
  Press(Buttons::LETTER_P);
  Key(3);
  EXPECT_EQ(Lines("PLAY-DEBUG: 000004H 000000H"), 1);
  Key(Buttons::ARM_ALL);  // not empty: cleared
  EXPECT_EQ(Lines("PLAY-DEBUG: 000000H 000000H"), 1);
  Release(Buttons::LETTER_P);
  Press(Buttons::LETTER_C);
  Key(Buttons::ARM_ALL);
  Key(33);  // bit 0
  Release(Buttons::LETTER_C);
  EXPECT_EQ(Lines("CLUSTER-DEBUG: ffffffffH"), 1);
  EXPECT_EQ(Lines("CLUSTER-DEBUG: fffffffeH"), 1);
  Notes const seen = TakeNotes();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "T: press 3"), seen.end());  // still delivered
}

// With SHIFT held the scroll keys belong to the graphics display.
TEST_F(DialogTest, ShiftedScrollKeysAreConsumed) {
  Open("G");
  Press(Buttons::SHIFT);
  Key(Buttons::UP);
  Key(Buttons::LEFT);
  Key(Buttons::LETTER_S);  // passes: the screen saver is not locked
  controller->ScreenSaverLock(1);
  Key(Buttons::LETTER_S);
  EXPECT_EQ(controller->ScreenSaverLock(), 0);
  Release(Buttons::SHIFT);
  Key(Buttons::UP);
  EXPECT_EQ(TakeNotes(), Notes({"G: press 103", "G: press 137", "G: release 137", "G: release 103",
                                "G: press 62", "G: release 62"}));
}

// Macro keys are copied to the macro recorder; menu climbing is noted on a
// push and cleared at the first pop after it.
TEST_F(DialogTest, MacroKeysAreCopiedToTheRecorder) {
  MacroManager macros;
  Open("M");
  EXPECT_EQ(macros.IsMenuClimbing(), 1);
  Key(Buttons::MACRO1);
  Key(Buttons::ENTER);
  RTXMessage m;
  ASSERT_EQ(RTXQueue::ReceiveMessage(macros.Queue(), m, -1), 0);
  EXPECT_EQ(EventRecorder::Unpack(m).Type(), MorvuEvent::kPress);
  EXPECT_EQ(EventRecorder::Unpack(m).Button(), Buttons::MACRO1);
  ASSERT_EQ(RTXQueue::ReceiveMessage(macros.Queue(), m, -1), 0);
  EXPECT_EQ(EventRecorder::Unpack(m).Type(), MorvuEvent::kRelease);
  EXPECT_NE(RTXQueue::ReceiveMessage(macros.Queue(), m, -1), 0);
  Key(Buttons::MENUPREV);
  EXPECT_EQ(macros.IsMenuClimbing(), 0);
}

// CYCLE loops MARK IN to MARK OUT when they make an edit range of at least
// twice the play crossfade, and stops a running cycle.
TEST_F(DialogTest, CycleChecksTheRangeFirst) {
  struct Case {
    char const* what;
    double in;
    double out;
    char const* row0;
    char const* row1;
  };
  // The play crossfade is 5 ms: 240 samples at 48 kHz, so the range must
  // be 480 samples (10 ms) long.
  Case const cases[] = {
      {"no marks", -1, -1, "IN NOT DEFINED  ", "PRESS ANY BUTTON"},
      {"no out", 1, -1, "OUT NOT DEFINED ", "PRESS ANY BUTTON"},
      {"shorter than two fades", 1, 1.0099, "EDIT LENGTH MUST", "BE >= 2X FADE   "},
  };
  Open("EDIT");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    controller->Song()->RemoveAllPoints();
    if (c.in >= 0) controller->MarkIn(controltest::At(c.in));
    if (c.out >= 0) controller->MarkOut(controltest::At(c.out));
    Key(Buttons::CYCLE);
    EXPECT_EQ(Row0(), c.row0);
    EXPECT_EQ(Row1(), c.row1);
    EXPECT_EQ(controller->CycleFlag(), 0);
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), "EDIT            ");
  }
  recorder->Mount();
  Window(1, 1.01);
  Key(Buttons::CYCLE);
  EXPECT_EQ(controller->CycleFlag(), 1);
  EXPECT_EQ(Row0(), "EDIT            ");
  EXPECT_TRUE(log->Has("fade=0000000f0 fadeType=POST")) << log->Text();
  Key(Buttons::CYCLE);
  EXPECT_EQ(controller->CycleFlag(), 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);
}

TEST_F(DialogTest, EditRangeCheck) {
  struct Case {
    long long in;
    long long out;
    long long fade;
    int type;
    int result;
    char const* row0;
    char const* row1;
  };
  long long const none = -1;
  Case const cases[] = {
      {1000, 1100, 100, 0, 1, "", ""},
      {1000, 1099, 100, 0, 0, "EDIT LENGTH MUST", "BE >= FADE TIME "},
      {1000, 1199, 100, 2, 0, "EDIT LENGTH MUST", "BE >= 2X FADE   "},
      {1000, 1200, 100, 2, 1, "", ""},
      {1000, 1001, 100, 1, 1, "", ""},
      {1000, 1000, 0, 1, 0, "OUT POINT MUST  ", "FOLLOW IN POINT "},
      {none, none, 0, 0, 0, "IN NOT DEFINED  ", "PRESS ANY BUTTON"},
  };
  Probe* p = Open("EDIT");
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " " + std::to_string(c.out));
    EXPECT_EQ(SMPTETransportDialog::IsValidEdit(SampleNumber(c.in), SampleNumber(c.out),
                                                SampleNumber(c.fade), c.type, 0),
              c.result);
    Settle();
    if (c.result == 1) {
      EXPECT_EQ(manager->CurDialog(), p);
      continue;
    }
    EXPECT_EQ(Row0(), c.row0);
    EXPECT_EQ(Row1(), c.row1);
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), p);
  }
}

}  // namespace dialog_base_test
