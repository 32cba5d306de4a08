// MARK LOC, MARK IN/OUT/REF, RECALL LOC and the EDIT LOC hub walked from the
// main screen: what the two LCD lines show, which points the song holds
// afterwards, where the transport was sent, and what linked slaves hear.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/KeyScript.h"
#include "dialog/edit/ChangeLocDialogs.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/edit/RecallLocDialog.h"
#include "dialog/frame/Field.h"
#include "dialog/frame/MessageDialogs.h"
#include "iface/MorvuLink.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Song.h"

namespace locate_dialogs_test {

using namespace dialogtest;
using controltest::At;

namespace {

constexpr unsigned kMarkLoc = 64, kRecallLoc = 66, kEditLoc = 71, kMarkIn = 86, kMarkOut = 87;

// What the link's sender was handed.
std::vector<std::string> sent;
MorvuLink::Sender const kSender = [] {
  MorvuLink::Sender s;
  s.clearLocates = [] { sent.push_back("clear"); };
  s.locate = [](int id, long long at, int point, char const* name) {
    sent.push_back(std::to_string(id) + " " + std::to_string(point) + "@" +
                   std::to_string((at - controltest::kZero) / 48000) + " " + name);
  };
  return s;
}();

class LocateDialogsTest : public dialogtest::KeyScript<DialogTest> {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    controller->TraceFlag(1);
    Song()->PreRollFlag(0);
    sent.clear();
  }
  void TearDown() override {
    theMorvuLink = nullptr;
    DialogTest::TearDown();
  }
  ::Song* Song() const { return controller->Song(); }
  // Rows with the cursor cell read as expected and the blinking letter of
  // column 15 left out.
  static std::string Plain(std::string row, std::string const& expected, bool top) {
    for (size_t i = 0; i < row.size() && i < expected.size(); i++)
      if (row[i] == '\x7F' || (top && i == 15)) row[i] = expected[i];
    return row;
  }
  void Screen(std::string const& row0, std::string const& row1) {
    EXPECT_EQ(Plain(Row0(), row0, true), row0);
    EXPECT_EQ(Plain(Row1(), row1, false), row1);
  }
  void Point(double seconds, int id, char const* name = "") {
    controller->MarkPoint(At(seconds), id, name);
  }
  // The song's points in time order as "id@seconds".
  std::vector<std::string> Points() const {
    std::vector<std::string> out;
    for (int i = 0; i < Song()->NumPoints(); i++) {
      LocatePoint const* p = Song()->SortedPoint(i);
      out.push_back(std::to_string(p->ID()) + "@" +
                    std::to_string((p->SongOffset().Sample() - controltest::kZero) / 48000));
    }
    return out;
  }
  void WaitForTimeout() { DialogTicks(22); }
  MorvuLink link;
};

}  // namespace

// The position is the one at the press, whatever the transport does before
// the release; a typed number names the point, a third digit starts again.
TEST_F(LocateDialogsTest, MarkLocStoresThePressedPositionUnderTheTypedNumber) {
  struct Case {
    char const* what;
    std::vector<int> digits;
    int id;
  };
  Case const cases[] = {
      {"next free id", {}, 1},
      {"two digits", {4, 2}, 42},
      {"a third digit starts a new number", {4, 2, 7}, 7},
  };
  double at = 10;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    controller->CurSample(At(at));
    Press(kMarkLoc);
    Screen("00:00:" + std::to_string(static_cast<int>(at)) + ":00.00  ", "LOC:01 MARKING  ");
    for (int d : c.digits) Press(Digit(d));
    controller->CurSample(At(at + 5));  // the transport moves on
    Release(kMarkLoc);
    EXPECT_TRUE(OnMain());
    LocatePoint const* p = Song()->Point(c.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->SongOffset(), At(at));
    EXPECT_EQ(controller->LastLocateID(), c.id);
    EXPECT_NE(controller->DirtyMask() & 1, 0u);
    Song()->RemovePoint(c.id);
    at += 10;
  }
}

// MARK IN pressed while MARK LOC is held turns the mark into MARK IN; MARK
// OUT on its own key stores OUT. Reserved marks are always stored.
// While playing, the point is the position at the press of MARK LOC; the
// transport plays on meanwhile and is not stopped by the mark.
TEST_F(LocateDialogsTest, MarkLocWhilePlayingKeepsThePositionOfThePress) {
  Key(Buttons::PLAY);
  for (int i = 0; i < 200 && controller->State() != Controller::kPlaying; i++) StepTicks(10);
  ASSERT_EQ(controller->State(), Controller::kPlaying);
  controller->CurSample(At(3));
  Press(kMarkLoc);
  controller->CurSample(At(4));  // played on while the key is held
  DialogTicks(10);
  Release(kMarkLoc);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  ASSERT_NE(Song()->Point(1), nullptr);
  EXPECT_EQ(Song()->Point(1)->SongOffset(), At(3));
  Key(Buttons::STOP);
}

// NEW of the EDIT LOC hub is refused once 99 user points exist; the
// message closes the hub and nothing is stored.
TEST_F(LocateDialogsTest, NewIsRefusedAtNinetyNineUserPoints) {
  for (int id = 1; id <= 99; id++) Point(id, id);
  Key(kEditLoc);
  Pick('N');
  Screen(" NO POINTS LEFT ", "LOC:100 OVERFLOW");
  WaitForTimeout();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->NumUserPoints(), 99);
}

TEST_F(LocateDialogsTest, TheMarkKeysSwitchTheMarkWhileHeld) {
  controller->CurSample(At(3));
  Press(kMarkLoc);
  Press(kMarkIn);
  Screen("00:00:03:00.00  ", "LOC:IN MARKING  ");
  Release(kMarkLoc);
  EXPECT_EQ(controller->MarkIn(), At(3));
  EXPECT_EQ(controller->LastLocateID(), -1);
  EXPECT_EQ(Song()->Point(1), nullptr);

  controller->CurSample(At(8));
  Key(kMarkOut);
  EXPECT_EQ(controller->MarkOut(), At(8));
  EXPECT_TRUE(OnMain());
}

// A user point already there, or no user number left: a one-second message
// and nothing stored.
TEST_F(LocateDialogsTest, MarkLocRefusesADuplicateAndTheHundredthPoint) {
  Point(4, 3, "KICK");
  controller->CurSample(At(4));
  Press(kMarkLoc);
  Release(kMarkLoc);
  EXPECT_EQ(Row1().substr(0, 16), "LOC:03 DUPLICATE");
  EXPECT_EQ(Song()->NumUserPoints(), 1);
  WaitForTimeout();
  EXPECT_TRUE(OnMain());

  for (int id = 1; id <= 99; id++)
    if (id != 3) Point(100 + id, id);
  ASSERT_EQ(Song()->NumUserPoints(), 99);
  controller->CurSample(At(50));
  Press(kMarkLoc);
  Release(kMarkLoc);
  Screen(" NO POINTS LEFT ", "LOC:100 OVERFLOW");
  WaitForTimeout();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->NumUserPoints(), 99);
}

// Every reserved point can be recalled by its name: the line names it and
// ENTER sends the transport to it.
TEST_F(LocateDialogsTest, RecallReachesEveryReservedPointByName) {
  std::pair<int, char const*> const reserved[] = {
      {-1, "IN"},   {-2, "OUT"},  {-3, "SYNC"},   {-4, "ORIG TIME"}, {-5, "STARTMARK"},
      {-6, "LFOA"}, {-7, "FFOA"}, {-8, "REC-IN"}, {-9, "REC-OUT"},
  };
  for (auto const& [id, name] : reserved) Point(20 - id, id);
  for (auto const& [id, name] : reserved) {
    SCOPED_TRACE(name);
    controller->LastLocateID(id);
    controller->CurSample(At(1));
    Key(kRecallLoc);
    EXPECT_EQ(Row1().substr(0, 4 + std::string(name).size()), std::string("LOC:") + name);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(controller->CurSample(), At(20 - id));
  }
}

// A number typed, then ENTER: a point goes the transport there; a missing
// one says so for a second and the transport stays.
TEST_F(LocateDialogsTest, RecallByNumberLocatesOrSaysUndefined) {
  Point(12, 7, "CHORUS");
  controller->CurSample(At(1));
  Key(kRecallLoc);
  Key(Digit(0));
  Key(Digit(7));
  Screen("00:00:12:00.00  ", "LOC:07 CHORUS   ");
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->CurSample(), At(12));
  EXPECT_EQ(controller->LastLocateID(), 7);

  Key(kRecallLoc);
  Key(Digit(0));
  Key(Digit(9));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(0, 16), "LOC:09 UNDEFINED");
  WaitForTimeout();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(controller->CurSample(), At(12));
}

// MINUS and PLUS from a position exactly on a point reach its neighbours;
// with no point before, MINUS says undefined.
TEST_F(LocateDialogsTest, MinusAndPlusStepToTheNeighbouringPoints) {
  Point(10, 1);
  Point(20, 2);
  Point(30, 3);
  for (auto [key, target] : {std::pair{Buttons::MINUS, 10}, std::pair{Buttons::PLUS, 30}}) {
    controller->CurSample(At(20));
    Key(kRecallLoc);
    Key(key);
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(controller->CurSample(), At(target));
  }
  controller->CurSample(At(5));
  Key(kRecallLoc);
  Key(Buttons::MINUS);
  EXPECT_EQ(Row1().substr(0, 16), "LOC:   UNDEFINED");
  WaitForTimeout();
  EXPECT_EQ(controller->CurSample(), At(5));
}

// Without counted tracks the audio searches end at the engine's limits,
// after the pre-roll when it is on.
TEST_F(LocateDialogsTest, RewindAndFastForwardInAnEmptySongGoToTheEnds) {
  struct Case {
    unsigned key;
    int preRoll;
  };
  for (Case c : {Case{Buttons::REWIND, 0}, Case{Buttons::FASTFWD, 0}, Case{Buttons::FASTFWD, 1}}) {
    Song()->PreRollFlag(c.preRoll);
    Song()->PreRoll(2);
    controller->CurSample(At(30));
    Key(kRecallLoc);
    Key(c.key);
    EXPECT_TRUE(OnMain());
    SampleNumber want =
        c.key == Buttons::REWIND ? engine->FirstValidSample() : engine->LastValidSample();
    if (c.preRoll != 0) {
      want = controller->ApplyPreRoll(want);
      want.Max(engine->FirstValidSample());
    }
    EXPECT_EQ(controller->CurSample(), want) << c.key << " " << c.preRoll;
  }
}

// ---- EDIT LOC ------------------------------------------------------------------

// NEW creates a point at the entered time under the next free number and
// the hub tells it; a second at the same time is refused.
TEST_F(LocateDialogsTest, NewCreatesAPointAndRefusesADuplicate) {
  Key(kEditLoc);
  Screen("EDIT DEL NEW SWP", "LOC:            ");
  Pick('N');
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(NewLocDialog));
  Screen("00:00:00:00.00  ", "LOC:01          ");
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ChangeLocDialog));
  EXPECT_EQ(Row1().substr(0, 14), "LOC:01 CREATED");
  ASSERT_NE(Song()->Point(1), nullptr);
  EXPECT_EQ(Song()->Point(1)->SongOffset(), Song()->StartTime());

  Pick('N');
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "LOC:01 DUPLICATE");
  WaitForTimeout();
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ChangeLocDialog));
  EXPECT_EQ(Song()->NumUserPoints(), 1);
  // Cancelling a step closes the hub too.
  Pick('N');
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
}

// EDIT renames a user point; a reserved point's name cannot be edited.
TEST_F(LocateDialogsTest, EditRenamesAUserPointButNotAReservedOne) {
  Point(6, 2, "OLD");
  Point(9, -1);
  controller->LastLocateID(2);
  Key(kEditLoc);
  Key(Buttons::ENTER);
  Screen("00:00:06:00.00  ", "LOC:02 OLD      ");
  Key(Buttons::RIGHT);
  Type("VERSE");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(0, 15), "LOC:02 MODIFIED");
  EXPECT_EQ(std::string(Song()->Point(2)->Name()).substr(0, 5), "verse");
  EXPECT_EQ(Song()->Point(2)->SongOffset(), At(6));

  Key(Buttons::ENTER);
  Key(kMarkIn);
  Screen("00:00:09:00.00  ", "LOC:IN          ");
  auto* edit = dynamic_cast<FieldDialog*>(manager->CurDialog());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Field(2)->EditFlag(), 0);
}

// Deleting one point makes its successor the last locate id, or its
// predecessor for the last point, or none for the only one.
TEST_F(LocateDialogsTest, DeleteOneMovesTheLastLocateToANeighbour) {
  struct Case {
    std::vector<int> ids;  // at 10, 20, 30 ... seconds
    int deleted;
    int last;
  };
  Case const cases[] = {{{1, 2, 3}, 2, 3}, {{1, 2, 3}, 3, 2}, {{5}, 5, 0}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.deleted);
    Song()->RemoveAllPoints();
    for (size_t i = 0; i < c.ids.size(); i++) Point(10.0 * (i + 1), c.ids[i]);
    Key(kEditLoc);
    Pick('D');
    Screen(" SELECT LOCATES ", "ONE  RANGE  ALL ");
    Key(Buttons::ENTER);
    Key(Digit(0));
    Key(Digit(c.deleted));
    Key(Buttons::ENTER);
    EXPECT_EQ(typeid(*manager->CurDialog()), typeid(DeleteLocsDialog));
    EXPECT_EQ(Song()->Point(c.deleted), nullptr);
    EXPECT_EQ(controller->LastLocateID(), c.last);
    Key(Buttons::CANCEL);
    Key(Buttons::CANCEL);
    EXPECT_TRUE(OnMain());
  }
}

// RANGE keeps the points on the marks, ALL keeps the reserved points; both
// tell linked slaves the new list point by point, in time order.
TEST_F(LocateDialogsTest, RangeAndAllDeleteUserPointsAndResendTheList) {
  link.IsBroadcastMode(true);
  link.InstallSender(&kSender);
  theMorvuLink = &link;
  Key(kEditLoc);
  Pick('D');
  Pick('R');
  EXPECT_EQ(Row0(), "IN NOT DEFINED  ");
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ChangeLocDialog));

  Point(10, 1, "ON IN");
  Point(15, 2, "INSIDE");
  Point(20, 3, "ON OUT");
  Point(25, 4, "AFTER");
  controller->MarkIn(At(10));
  controller->MarkOut(At(20));
  Pick('D');
  Pick('R');
  EXPECT_EQ(Row0(), "DEL BETWEEN MARK");
  Pick('Y');
  std::vector<std::string> const kept = Points();
  EXPECT_EQ(kept, (std::vector<std::string>{"-1@10", "1@10", "-2@20", "3@20", "4@25"}));
  ASSERT_EQ(sent.size(), kept.size() + 1);
  EXPECT_EQ(sent.front(), "clear");
  for (size_t i = 0; i < kept.size(); i++)
    EXPECT_EQ(sent[i + 1].substr(0, 4 + kept[i].size()), "22 " + kept[i] + " ");
  EXPECT_EQ(sent.back(), "22 4@25 AFTER");

  // NO keeps every point.
  Pick('D');
  Pick('A');
  Key(Buttons::ENTER);  // NO is preselected
  EXPECT_EQ(Row0(), "DELETE CANCELLED");
  Key(Buttons::ENTER);
  EXPECT_EQ(Song()->NumUserPoints(), 3);

  Pick('D');
  Pick('A');
  EXPECT_EQ(Row0(), "DEL ALL LOCATE  ");
  Pick('Y');
  EXPECT_EQ(Points(), (std::vector<std::string>{"-1@10", "-2@20"}));
}

// SWAP exchanges two ids in place; an undefined one changes nothing.
TEST_F(LocateDialogsTest, SwapExchangesTheIdsOfTwoPoints) {
  Point(10, 1, "A");
  Point(20, 3, "B");
  controller->LastLocateID(1);
  Key(kEditLoc);
  Pick('S');
  EXPECT_EQ(Row0().substr(0, 10), "SWAP: 01 A");
  Key(Buttons::RIGHT);
  Key(Digit(0));
  Key(Digit(3));
  EXPECT_EQ(Row1().substr(0, 10), "WITH: 03 B");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(0, 14), "LOC:01 SWAPPED");
  EXPECT_EQ(Points(), (std::vector<std::string>{"3@10", "1@20"}));
  EXPECT_STREQ(Song()->Point(3)->Name(), "A");
}

// RENUMBER LOCATES numbers the user points by time; NO changes nothing.
TEST_F(LocateDialogsTest, RenumberAllNumbersUserPointsInTimeOrder) {
  Point(10, 7);
  Point(20, 3);
  Point(30, 12);
  Point(40, -1);
  manager->PushDialog(new RenumberAllDialog(0));
  Settle();
  Screen("RENUMBER ALL?   ", "    NO    YES   ");
  Key(Buttons::ENTER);
  Screen("ALL LOCATES     ", "RENUMBERED      ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Points(), (std::vector<std::string>{"1@10", "2@20", "3@30", "-1@40"}));
}

}  // namespace locate_dialogs_test
