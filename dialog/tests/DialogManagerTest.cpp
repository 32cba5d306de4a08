#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "DialogFixture.h"
#include "MorvuSwitches.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/MainDialog.h"
#include "rembus/Display.h"
#include "tests/support/ProcessState.h"

namespace dialog_manager_test {

using namespace dialogtest;
using Notes = std::vector<std::string>;

namespace {

testsupport::AtEachTestEnd restoreSwitches([] {
  MORVU_playTicks = 2;
  MORVU_buttonsFlag = 0;
  DebugSwitchesOff();
});

}  // namespace

TEST_F(DialogTest, StartUpLeavesTheDisplayToTheController) {
  ASSERT_NE(manager->MainDialog(), nullptr);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(display->BitmaskFlag(), 0);  // start-up complete
  EXPECT_EQ(manager->Priority(), 10);
  EXPECT_EQ(controller->UpdateMask() & 7u, 7u);
  EXPECT_EQ(Row0(), kCounter);
  EXPECT_EQ(Row1(), kStatus);
}

// A message posted on another task shows on the next tick, takes both rows
// from the controller, and gives them back when a key closes it.
TEST_F(DialogTest, MessageFromAnyTaskShowsOnTheNextTick) {
  OnTask([] { theDialogManager->Message("DISK FULL", nullptr, 0); });
  EXPECT_EQ(Row0(), kCounter);
  DialogTicks(1);
  EXPECT_EQ(Row0(), "DISK FULL       ");
  EXPECT_EQ(Row1(), "PRESS ANY BUTTON");
  EXPECT_EQ(controller->UpdateMask() & 7u, 4u);
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(controller->UpdateMask() & 7u, 7u);
  EXPECT_EQ(Row0(), kCounter);
  EXPECT_EQ(Row1(), kStatus);
}

TEST_F(DialogTest, SeventeenMessagesShowSixteenNewestOnTop) {
  OnTask([] {
    char line[16];
    for (int i = 1; i <= 17; i++) {
      std::snprintf(line, sizeof line, "MSG %d", i);
      theDialogManager->Message(line, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0);
    }
  });
  EXPECT_EQ(Lines("DialogManager: Message stack FULL!"), 1);
  DialogTicks(1);
  for (int i = 16; i >= 1; i--) {
    EXPECT_EQ(Row0(), "MSG " + std::to_string(i) + (i < 10 ? "           " : "          "));
    EXPECT_EQ(Row1(), "ABCDEFGHIJKLMNOP");
    Key(Buttons::SPACE);
  }
  EXPECT_EQ(Row0(), kCounter);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

// The ring keeps 19 characters of a line. A message with a timeout gets its
// first tick as it is pushed and closes on the (timeout + 1)-th.
TEST_F(DialogTest, MessageLinesAreCutAndTimeoutsCloseThem) {
  Probe* probe = Open("BELOW");
  OnTask([] { theDialogManager->Message("0123456789ABCDEFGHIJKL", "TWO", 2); });
  DialogTicks(1);
  EXPECT_EQ(Row0(), "0123456789ABCDEF");
  EXPECT_EQ(Row1(), "TWO             ");
  DialogTicks(1);
  EXPECT_EQ(Row1(), "TWO             ");
  DialogTicks(1);
  EXPECT_EQ(manager->CurDialog(), probe);
  EXPECT_EQ(Row0(), "BELOW           ");
}

TEST_F(DialogTest, CancelMessageFlagClosesTheShownMessage) {
  OnTask([] { theDialogManager->Message("WORKING", "", 0); });
  DialogTicks(1);
  EXPECT_EQ(Row0(), "WORKING         ");
  OnTask([] { theDialogManager->CancelMessageDialogFlag(1); });
  DialogTicks(1);
  EXPECT_EQ(Row0(), kCounter);
  EXPECT_EQ(manager->CancelMessageDialogFlag(), 0);
}

// A lone PLAY waits two ticks for the second key of a chord; PLAY then
// REWIND plays in reverse at once and cancels the pending PLAY.
TEST_F(DialogTest, PlayWaitsForTheSecondKeyOfAChord) {
  Press(Buttons::PLAY);
  EXPECT_TRUE(recorder->calls.empty());
  DialogTicks(1);
  EXPECT_TRUE(recorder->calls.empty());
  DialogTicks(1);
  EXPECT_EQ(recorder->calls, controltest::Calls({"Go FOR"}));
  Release(Buttons::PLAY);
  controller->Stop();
  Settle();
  recorder->calls.clear();

  Press(Buttons::PLAY);
  DialogTicks(1);
  Press(Buttons::REWIND);
  EXPECT_EQ(recorder->calls, controltest::Calls({"Go REV"}));
  DialogTicks(3);
  EXPECT_EQ(recorder->calls, controltest::Calls({"Go REV"}));
}

TEST_F(DialogTest, PlayTicksZeroMakesALonePlayDoNothing) {
  MORVU_playTicks = 0;
  Key(Buttons::PLAY);
  DialogTicks(4);
  EXPECT_TRUE(recorder->calls.empty());
}

// REWIND then PLAY plays in reverse at once; a lone REWIND winds after its
// two ticks; any key but PLAY cancels a pending REWIND.
TEST_F(DialogTest, RewindWaitsForPlay) {
  controller->TraceFlag(1);
  Press(Buttons::REWIND);
  Press(Buttons::PLAY);
  EXPECT_EQ(recorder->calls, controltest::Calls({"Go REV"}));
  Release(Buttons::PLAY);
  Release(Buttons::REWIND);
  DialogTicks(3);
  EXPECT_EQ(Commands("Rewind"), 0);

  Key(Buttons::REWIND);
  DialogTicks(1);
  EXPECT_EQ(Commands("Rewind"), 0);
  DialogTicks(1);
  EXPECT_EQ(Commands("Rewind"), 1);

  Key(Buttons::REWIND);
  Key(Buttons::ENTER);
  DialogTicks(3);
  EXPECT_EQ(Commands("Rewind"), 1);
}

namespace {
std::atomic<int> callRanOn{-2};
int NoteTheTask() {
  callRanOn.store(RTXTask::ActiveID());
  return 7;
}
int AnotherCall() { return 1; }
}  // namespace

// A call handed over by another task runs on the dialog task at its next
// tick; the caller has the result only then, and a second caller is
// refused while the first waits.
TEST_F(DialogTest, ACallFromAnotherTaskRunsOnTheDialogTaskAtItsNextTick) {
  std::atomic<int> result{-5};
  std::atomic<bool> done{false};
  std::unique_ptr<RTXTask> caller(rtxtest::MakeTask("TST:Caller", [&](RTXTask*) {
    result.store(manager->CallOnDialogTask(&NoteTheTask));
    done.store(true);
  }));
  ASSERT_EQ(caller->Schedule(), B_OK);
  Settle();
  EXPECT_FALSE(done.load()) << "ran before the tick";
  int second = 0;
  OnTask([&] { second = manager->CallOnDialogTask(&AnotherCall); });
  EXPECT_EQ(second, -1);
  DialogTicks(1);
  Settle();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(result.load(), 7);
  EXPECT_EQ(callRanOn.load(), manager->ID());
  // Free again for the next caller.
  std::atomic<int> third{0};
  std::unique_ptr<RTXTask> next(rtxtest::MakeTask(
      "TST:Next", [&](RTXTask*) { third.store(manager->CallOnDialogTask(&AnotherCall)); }));
  ASSERT_EQ(next->Schedule(), B_OK);
  Settle();
  DialogTicks(1);
  Settle();
  EXPECT_EQ(third.load(), 1);
}

}  // namespace dialog_manager_test
