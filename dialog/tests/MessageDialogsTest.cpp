// The message screens on the dialog task: what they show, which keys and
// ticks close them, and the answers they leave.
#include <atomic>

#include "DialogFixture.h"
#include "dialog/frame/MessageDialogs.h"

namespace dialogtest {
namespace {

// Checks what the message screens show on the two LCD rows, what closes them and what they leave
// behind. Each test pushes a screen over BASE through the dialog manager, then sends keys or ticks
// and reads the rows again. BASE back on row 0 is the sign that the pushed screen has closed, and
// a test pushes its next screen only after that.
class MessageTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Open("BASE");
  }
  // The tests here never delete what they push; Settle comes before the rows are read.
  void Push(Dialog* dialog) {
    manager->PushDialog(dialog);
    Settle();
  }
  bool BaseOnTop() { return Row0() == "BASE            "; }
};

TEST_F(MessageTest, TimeoutMessageClosesAfterItsTicksOrAKey) {
  struct Case {
    int ticks;
    unsigned key;  // 0: none
    int ticksUp;   // ticks it stays up
  };
  for (Case c : {Case{0, 0, 0}, Case{20, 0, 20}, Case{20, Buttons::STOP_FP, 0}}) {
    SCOPED_TRACE(c.ticks);
    Push(new MessageTimeoutDialog("DISK FULL", "SAVING", 0, c.ticks));
    EXPECT_EQ(Row0(), "DISK FULL       ");
    EXPECT_EQ(Row1(), "SAVING          ");
    if (c.key != 0) {
      Key(c.key);
    } else {
      // The screen outlasts its count by one tick: with 20 it is still up after 20 ticks and
      // closes on the 21st, with 0 it closes on the first.
      DialogTicks(c.ticksUp);
      EXPECT_EQ(Row0(), "DISK FULL       ") << "still up";
      DialogTicks(1);
    }
    EXPECT_TRUE(BaseOnTop()) << Row0();
  }
}

TEST_F(MessageTest, AnotherTaskClosesTheShownMessage) {
  Push(new MessageDialog("COPYING", "PLEASE WAIT", 0));
  // With the flag not set, ticks alone leave this message up.
  DialogTicks(3);
  EXPECT_EQ(Row1(), "PLEASE WAIT     ");
  OnTask([] { theDialogManager->CancelMessageDialogFlag(1); });
  DialogTicks(1);
  EXPECT_TRUE(BaseOnTop());
  EXPECT_EQ(manager->CancelMessageDialogFlag(), 0) << "the flag is taken";

  // A derived screen changes its text and refreshes.
  auto* message = new MessageDialog("A", "B", 0);
  Push(message);
  // The pointer is used only while the message is still on the stack; the ENTER below closes it.
  OnTask([message] {
    message->Line0("CHANGED");
    message->Line1("TEXT");
    message->Refresh();
  });
  EXPECT_EQ(Row0(), "CHANGED         ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(BaseOnTop());
}

TEST_F(MessageTest, WarningIsAnsweredOnlyWithEnterOrCancel) {
  struct Case {
    unsigned key;
    int answer;
  };
  for (Case c : {Case{Buttons::ENTER, 1}, Case{Buttons::CANCEL, -1}}) {
    SCOPED_TRACE(c.key);
    // Starts at 0 so that the 1 written when the screen is shown can be seen. The dialog holds
    // this address, so it has to close before the loop body ends.
    int answer = 0;
    Push(new WarningDialog("ERASE TRACKS?", "ENTER TO ERASE", &answer, 0));
    EXPECT_EQ(answer, 1) << "set when it is shown";
    EXPECT_EQ(Row0(), "ERASE TRACKS?   ");
    for (unsigned ignored : {Buttons::STOP_FP, Buttons::MENUPREV, Buttons::UP}) Key(ignored);
    EXPECT_EQ(Row1(), "ENTER TO ERASE  ") << "still asking";
    Key(c.key);
    EXPECT_TRUE(BaseOnTop());
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(MessageTest, TextScrollsTwoLinesAtATime) {
  char const* five[] = {"LINE 0", "LINE 1", "LINE 2", "LINE 3", "LINE 4", nullptr};
  auto* text = new TextDialog(five, 0);
  Push(text);
  EXPECT_EQ(Row0(), "LINE 0          ");
  EXPECT_EQ(Row1(), "LINE 1          ");
  // Five lines on two rows allow a top line of 5 - 2 = 3 at most; the presses beyond that leave it
  // there.
  for (int i = 0; i < 5; ++i) Key(i % 2 == 0 ? Buttons::DOWN : Buttons::FASTFWD_FP);
  EXPECT_EQ(text->TopLine(), 3) << "lines 3 and 4 at most";
  EXPECT_EQ(Row0(), "LINE 3          ");
  EXPECT_EQ(Row1(), "LINE 4          ");
  Key(Buttons::UP);
  Key(Buttons::LEFT);
  EXPECT_EQ(Row0(), "LINE 1          ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "LINE 1          ") << "ENTER does not close a text";
  Key(Buttons::CANCEL);
  EXPECT_TRUE(BaseOnTop());

  // A text shorter than the display does not scroll, and its second row stays blank.
  char const* one[] = {"ONLY LINE", nullptr};
  Push(new TextDialog(one, 0));
  Key(Buttons::DOWN);
  EXPECT_EQ(Row0(), "ONLY LINE       ");
  EXPECT_EQ(Row1(), "                ");
  Key(Buttons::MENUESC_FP);
  EXPECT_TRUE(BaseOnTop());
}

// Atomic, so that the callback may count on one thread while the test reads on another.
std::atomic<int> quits{0};

TEST_F(MessageTest, LoopForeverEndsOnlyWithTheTwoTrackKeys) {
  LoopForeverDialog::Quit([] { quits++; });
  quits = 0;
  Push(new LoopForeverDialog("SAFE TO", "SWITCH OFF", 0));
  for (unsigned key : {Buttons::ENTER, Buttons::CANCEL, Buttons::MENUPREV, Buttons::STOP_FP})
    Key(key);
  Key(Buttons::TRACK2);
  EXPECT_EQ(Row0(), "SAFE TO         ");
  // Press keeps TRACK1 down while TRACK2 follows; TRACK2 alone, just above, did nothing.
  Press(Buttons::TRACK1);
  Press(Buttons::TRACK2);
  EXPECT_EQ(Row0(), "   That's all   ");
  EXPECT_EQ(Row1(), "     Folks!     ");
  StepTicks(LoopForeverDialog::kQuitDelayTicks - 1);
  EXPECT_EQ(quits.load(), 0) << "half a second first";
  StepTicks(1);
  EXPECT_EQ(quits.load(), 1);
  Release(Buttons::TRACK2);
  Release(Buttons::TRACK1);
  EXPECT_EQ(Row0(), "   That's all   ") << "no key closes it";
  // The callback is static and would otherwise outlast this test.
  LoopForeverDialog::Quit(nullptr);
}

}  // namespace
}  // namespace dialogtest
