// The press and release paths, auto-repeat, the stack and nested runs.
#include <gtest/gtest.h>

#include <string>

#include "DialogFixture.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "rembus/Display.h"

namespace dialog_events_test {

using namespace dialogtest;
using Notes = std::vector<std::string>;

// Held UP repeats from the 15th tick after the press, then every second
// tick; the fast level rises every 61 ticks of holding.
TEST_F(DialogTest, HeldKeyRepeatsAndSpeedsUp) {
  Probe* probe = Open("LIST");
  Press(Buttons::UP);
  EXPECT_EQ(TakeNotes(), Notes({"LIST: press 62"}));
  DialogTicks(14);
  EXPECT_TRUE(TakeNotes().empty());
  DialogTicks(1);
  EXPECT_EQ(TakeNotes(), Notes({"LIST: press 62 repeat"}));
  DialogTicks(1);
  EXPECT_TRUE(TakeNotes().empty());
  DialogTicks(1);
  EXPECT_EQ(TakeNotes(), Notes({"LIST: press 62 repeat"}));
  EXPECT_EQ(manager->RepeatFlag(), 0);
  // 17 ticks so far: the level steps at ticks 61, 122 and 183.
  struct Step {
    int tick;
    int fast;
  };
  int at = 17;
  for (Step s : {Step{60, 1}, Step{61, 10}, Step{121, 10}, Step{122, 100}, Step{183, 1000}}) {
    DialogTicks(s.tick - at);
    at = s.tick;
    EXPECT_EQ(manager->FastValue(3), s.fast) << "tick " << s.tick;
  }
  EXPECT_EQ(manager->FastValue(1), 10);
  TakeNotes();
  Release(Buttons::UP);
  EXPECT_EQ(manager->FastValue(3), 1);
  DialogTicks(20);
  EXPECT_EQ(TakeNotes(), Notes({"LIST: release 62"}));
  EXPECT_GT(probe->ticks, 0);
}

TEST_F(DialogTest, HeldTableDecidesWhatReachesTheDialog) {
  Open("KEYS");
  Press(Buttons::ENTER);
  Press(Buttons::ENTER);     // still held: no second press
  Release(Buttons::CANCEL);  // never pressed
  Release(Buttons::ENTER);
  Press(Buttons::LINK_ACCEPT);
  Press(Buttons::ENTER);
  Release(Buttons::ENTER);  // delivered as LINK ACCEPT's release
  Release(Buttons::ENTER);
  EXPECT_EQ(TakeNotes(), Notes({"KEYS: press 99", "KEYS: release 99", "KEYS: press 174",
                                "KEYS: press 99", "KEYS: release 174", "KEYS: release 99"}));
  EXPECT_EQ(manager->IsButtonPressed(Buttons::ENTER), 0);
  EXPECT_EQ(manager->IsButtonPressed(Buttons::LINK_ACCEPT), 0);
}

TEST_F(DialogTest, UnknownButtonsAreLoggedAndDropped) {
  Open("KEYS");
  Press(600);
  Release(600);
  Press(Buttons::kCodes);
  EXPECT_TRUE(TakeNotes().empty());
  EXPECT_EQ(Lines("DialogManager: press of unknown button 600 dropped"), 1);
  EXPECT_EQ(Lines("DialogManager: release of unknown button 600 dropped"), 1);
  EXPECT_EQ(Lines("DialogManager: press of unknown button 524 dropped"), 1);
  Key(Buttons::ENTER);
  EXPECT_EQ(TakeNotes(), Notes({"KEYS: press 99", "KEYS: release 99"}));
}

// Wheel and strip events travel in the 16-byte record: a negative
// movement survives, the strip position is cut to 8 bits.
TEST_F(DialogTest, WheelAndStripReachTheTopDialog) {
  Open("JOG");
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 1234, static_cast<uint32_t>(-3)));
  Send(MorvuEvent(MorvuEvent::kStrip, 1, 0x1FF, 0));
  Send(MorvuEvent(9, 1, 0, 0));  // no such type
  EXPECT_EQ(TakeNotes(), Notes({"JOG: wheel -3 1234", "JOG: strip 1 255"}));
}

// Each handler's result pops that many dialogs; every dialog below the top
// gets Pulse on each tick, only the top one Tick.
TEST_F(DialogTest, HandlerResultPopsThatManyDialogs) {
  Probe* a = Open("A");
  Probe* b = Open("B");
  Probe* c = Open("C");
  c->steps[Buttons::ENTER] = [](Probe*, unsigned) { return 2; };
  c->steps[Buttons::SPACE] = [](Probe*, unsigned) { return -1; };  // pops nothing
  DialogTicks(1);
  EXPECT_EQ(a->pulses, 1);
  EXPECT_EQ(b->pulses, 1);
  EXPECT_EQ(a->ticks, 0);
  EXPECT_EQ(c->ticks, 1);
  (void)b;
  Key(Buttons::SPACE);
  EXPECT_EQ(Lines("DialogManager: cannot pop -1 dialogs"), 1);
  EXPECT_EQ(manager->CurDialog(), c);
  TakeNotes();
  Press(Buttons::ENTER);
  EXPECT_EQ(TakeNotes(), Notes({"C: press 99", "C: deleted", "B: deleted"}));
  EXPECT_EQ(manager->CurDialog(), a);
  EXPECT_EQ(Row0(), "A               ");
  Release(Buttons::ENTER);
}

// More pops than the stack holds end at the empty stack; the next event is
// lost and a new main dialog takes the bottom.
TEST_F(DialogTest, PoppingPastTheBottomBringsANewMainDialog) {
  Open("A");
  Open("B");
  Probe* c = Open("C");
  c->steps[Buttons::ENTER] = [](Probe*, unsigned) { return 5; };
  Press(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), nullptr);
  EXPECT_EQ(manager->MainDialog(), nullptr);
  Release(Buttons::ENTER);
  EXPECT_EQ(Lines("ERR: No dialog!"), 1);
  ASSERT_NE(manager->MainDialog(), nullptr);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(manager->IsButtonPressed(Buttons::ENTER), 1);  // its release was the lost event
  // The new bottom works as the old one did.
  Probe* d = Open("D");
  Key(Buttons::SPACE);
  EXPECT_EQ(manager->CurDialog(), d);
  DialogTicks(1);
  EXPECT_EQ(d->ticks, 1);
  EXPECT_EQ(Row0(), "D               ");
}

TEST_F(DialogTest, NullDialogIsRefused) {
  Dialog* before = manager->CurDialog();
  manager->PushDialog(nullptr);
  EXPECT_EQ(Lines("ERR: NULL DIALOG!"), 1);
  EXPECT_EQ(manager->CurDialog(), before);
}

// Confirm runs the loop nested on the dialog task: the caller's handler is
// suspended until the question has been answered.
TEST_F(DialogTest, ConfirmAsksInANestedRun) {
  Probe* p = Open("ASKER");
  std::vector<int> answers;
  p->steps[Buttons::ENTER] = [&answers](Probe* self, unsigned) {
    answers.push_back(self->Confirm("ERASE EXISTING", "FILE? ", 1, "NO", "YES"));
    return 0;
  };
  p->steps[Buttons::CANCEL] = [&answers](Probe* self, unsigned) {
    answers.push_back(self->ConfirmCC("KEEP IT?", 0, "NO", "YES"));
    return 0;
  };
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "ERASE EXISTING  ");
  EXPECT_EQ(Row1(),
            "FILE?   NO \x7F"
            "ES  ");
  EXPECT_TRUE(answers.empty());
  EXPECT_STREQ(manager->WhereAreWe(), "YES");  // the menu path of macros and the key log
  EXPECT_EQ(manager->IsJogTransport(), 0);
  Key(Buttons::CANCEL);  // Confirm cannot be cancelled
  Key(Buttons::MENUPREV);
  EXPECT_EQ(Row0(), "ERASE EXISTING  ");
  Key(Buttons::ENTER);
  EXPECT_EQ(answers, std::vector<int>({1}));
  EXPECT_EQ(Row0(), "ASKER           ");
  EXPECT_EQ(display->Lcd()->CursorFlag(), 0);

  Key(Buttons::ENTER);
  Key(119 + 'N' - 'A');  // N: the NO option
  EXPECT_EQ(Row1(), "FILE?   \x7FO YES  ");
  Key(Buttons::ENTER);
  EXPECT_EQ(answers, std::vector<int>({1, 0}));

  Key(Buttons::CANCEL);
  EXPECT_EQ(Row0(), "KEEP IT?        ");
  EXPECT_EQ(Row1(), "     \x7FO YES     ");
  Key(Buttons::CANCEL);
  EXPECT_EQ(answers, std::vector<int>({1, 0, -1}));
  EXPECT_EQ(manager->CurDialog(), p);
}

// A nested run returns as soon as its own dialog is popped, also when a
// question was asked inside it.
TEST_F(DialogTest, NestedRunReturnsWhenItsDialogIsPopped) {
  Probe* outer = Open("OUTER");
  int innerAnswer = -5;
  bool returned = false;
  outer->steps[Buttons::ENTER] = [&](Probe*, unsigned) {
    auto* inner = new Probe("INNER", &notes);
    inner->steps[Buttons::ENTER] = [&](Probe* self, unsigned) {
      innerAnswer = self->Confirm("SURE?", 0, "NO", "YES");
      return 0;
    };
    inner->steps[Buttons::SPACE] = [](Probe* self, unsigned) { return self->Complete(); };
    theDialogManager->PushDialog(inner);
    theDialogManager->ProcessDialog();
    returned = true;
    return 0;
  };
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "INNER           ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "SURE?           ");
  Key(Buttons::ENTER);
  EXPECT_EQ(innerAnswer, 0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(Row0(), "INNER           ");
  Key(Buttons::SPACE);
  EXPECT_TRUE(returned);
  EXPECT_EQ(manager->CurDialog(), outer);
  EXPECT_EQ(Row0(), "OUTER           ");
  // The outer run still owns its dialogs.
  Key(Buttons::SPACE);
  EXPECT_EQ(manager->CurDialog(), outer);
}

// Holding TRACK 1, TRACK 2 and REWIND, FASTFWD pushes the shut-down
// question and goes to it.
TEST_F(DialogTest, ShutdownChord) {
  controller->TraceFlag(1);
  Press(Buttons::TRACK1);
  Press(Buttons::TRACK2);
  Press(Buttons::REWIND_FP);
  Press(Buttons::FASTFWD);
  EXPECT_EQ(Row0(), "SYSTEM SHUTDOWN ");
  EXPECT_EQ(Row1(), "PROCEED? \x7FO YES ");
  EXPECT_EQ(Commands("FastForward"), 1);  // the key reached it
  for (unsigned code : {Buttons::TRACK1, Buttons::TRACK2, Buttons::REWIND_FP, Buttons::FASTFWD})
    Release(code);
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(Row0(), kCounter);
}

}  // namespace dialog_events_test
