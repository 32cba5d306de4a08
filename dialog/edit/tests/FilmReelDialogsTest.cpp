// The FFOA offset and the reel screens as a user meets them: what each shows,
// the song's start and offset and the project list afterwards, and the
// refusals that leave them alone.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "dialog/tests/DialogFixture.h"
#include "dialog/edit/tests/ProjectEntries.h"
#include "SongDefaults.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/edit/FilmReelDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"

namespace film_reel_dialogs_test {

using namespace dialogtest;
using controltest::At;

namespace {

// Three feet of film at 16 frames a foot and 24 frames a second, at 48 kHz.
constexpr long long kThreeFeet = 2 * 48000;

class FilmReelDialogsTest : public edittest::ProjectEntries<DialogTest> {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    controller->TraceFlag(1);
    controller->Prefs()->DefaultFFOAOffset(AssignOffsetDialog::kTwelveFeet);
    Song()->StartMarkOffset(AssignOffsetDialog::kTwelveFeet);
  }
  ::Song* Song() const { return controller->Song(); }
  void Screen(std::string const& row0, std::string const& row1) {
    ExpectRows(row0, row1, Row0(), Row1());
  }
  // The message or question on the screen, taken with ENTER: back on the
  // main screen.
  void Answered(std::string const& row0, std::string const& row1) {
    Screen(row0, row1);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  // From the FFOA question to the offset choice: relative to ST (0) or
  // FFOA (1), then 12 (0) or 15 feet (1).
  void ChooseOffset(int relativeTo, int offset) {
    Show(new FFOAMarkerDialog(0));
    Screen("SET FFOA OFFSET:", "REL TO? ST  FFOA");
    Key(Letter(relativeTo == 1 ? 'F' : 'S'));
    Enter();
    EXPECT_EQ(typeid(*manager->CurDialog()), typeid(AssignOffsetDialog));
    Screen("FFOA OFFSET:", "12:00.0  15:00.0");
    Key(offset == 1 ? Buttons::RIGHT : Buttons::LEFT);
  }
};

}  // namespace

// Relative to the FFOA the start mark moves back by the three feet that the
// longer offset adds; a start that would fall before zero is refused and
// nothing changes. An offset other than the machine's default warns.
TEST_F(FilmReelDialogsTest, TheFfoaOffsetRelativeToTheFfoaMovesTheStart) {
  SampleNumber start = At(60);
  controller->StartTime(&start);
  controller->SaveState(0);
  ASSERT_EQ(controller->DirtyMask() & 1, 0u);
  ChooseOffset(1, 1);
  Enter();
  Answered("WARNING: MACHINE", " FFOA DIFFERENT");
  EXPECT_EQ(Song()->StartMarkOffset(), AssignOffsetDialog::kFifteenFeet);
  EXPECT_EQ(Song()->StartTime().Sample(), At(60).Sample() - kThreeFeet);
  EXPECT_NE(controller->DirtyMask() & 1, 0u);
  EXPECT_EQ(controller->CurSample(), Song()->StartTime());

  // Back to twelve feet, the machine's default: the start returns, no warning.
  ChooseOffset(1, 0);
  Enter();
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Song()->StartMarkOffset(), AssignOffsetDialog::kTwelveFeet);
  EXPECT_EQ(Song()->StartTime(), At(60));

  start = At(1);
  controller->StartTime(&start);
  ChooseOffset(1, 1);
  Enter();
  Answered(" CAN'T MOVE SM", "PRESS ANY BUTTON");
  EXPECT_EQ(Song()->StartMarkOffset(), AssignOffsetDialog::kTwelveFeet);
  EXPECT_EQ(Song()->StartTime(), At(1));
}

// Relative to the start the start stays; with audio recorded the audio moves
// by the difference only after YES, and CNCL changes nothing. The unchanged
// offset closes without a change.
TEST_F(FilmReelDialogsTest, TheFfoaOffsetRelativeToTheStartMovesTheAudio) {
  SampleNumber start = At(60);
  controller->StartTime(&start);
  ChooseOffset(0, 0);
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("RecalcCounters"), 0);

  // The song's own list (the setter would leave it to nobody).
  if (Song()->RegionList(0) == nullptr) Song()->RegionList(0, new RegionList(10));
  Song()->RegionList(0)->DestroyAll();
  Song()->RegionList(0)->AddTail(
      new Region(At(70), FileID(64), SampleNumber(0), SampleNumber(48000)), 1);
  ChooseOffset(0, 1);
  Enter();
  EXPECT_EQ(Row0().substr(0, 11), "MOVE AUDIO?");
  Enter();  // CNCL is preselected
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->StartMarkOffset(), AssignOffsetDialog::kTwelveFeet);
  EXPECT_EQ(Commands("MoveAudio"), 0);

  ChooseOffset(0, 1);
  Enter();
  Key(Letter('Y'));
  Enter();
  Screen("WARNING: MACHINE", " FFOA DIFFERENT");
  Key(Buttons::ENTER);
  EXPECT_EQ(Song()->StartMarkOffset(), AssignOffsetDialog::kFifteenFeet);
  EXPECT_EQ(Song()->StartTime(), At(60));
  EXPECT_NE(Commands("MoveAudio"), 0);
  EXPECT_EQ(Song()->RegionList(0)->GetHead()->StartSample().Sample(), At(70).Sample() + kThreeFeet);
}

// The reel screens: the current project's reel shown, edited, and refused
// on a number another project holds; a new reel named with its version.
TEST_F(FilmReelDialogsTest, ReelsAreShownEditedAndRefusedOnATakenNumber) {
  Listed({{1, "FILM"}, {5, "OTHER"}}, 1);
  Show(new ShowReelDialog(0));
  Answered("REEL:01 R    V", "FILM");

  Show(new EditReelDialog(0));
  Screen("EDIT:001R    V", "FILM");
  // A full field hands the focus on: reel, version, then the name.
  Key(Buttons::RIGHT);
  Type("R002");
  Type("B1");
  Enter();
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_STREQ(Entry(1)->Reel(), "r002");
  EXPECT_STREQ(Entry(1)->ReelVersion(), "b1");
  Show(new ShowReelDialog(0));
  Screen("REEL:01 Rr002Vb1", "FILM");
  Key(Buttons::ENTER);

  // Number 5 is taken: the message, then the screen again; nothing stored.
  Show(new EditReelDialog(0));
  Type("005");
  Key(Buttons::RIGHT);
  Type("X");
  Enter();
  Screen("ID=05 IN USE!", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(EditReelDialog));
  EXPECT_STREQ(Entry(1)->Reel(), "r002");
  EXPECT_EQ(Commands("SwapProjects"), 0);
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());

  Show(new CreateReelNumberDialog(7, "NEW", 0));
  Screen("CREATE NEW REEL", "NUMBER:");
  Type("R9");
  Enter();
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(CreateReelVersionDialog));
  Screen("CREATE NEW REEL", "VERSION:");
  Type("A");
  Enter();
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_TRUE(Entry(7)->IsDefined());
  EXPECT_STREQ(Entry(7)->Reel(), "r9  ");
  EXPECT_STREQ(Entry(7)->ReelVersion(), "a ");
  EXPECT_EQ(controller->Prefs()->CurProject(), 7);
  EXPECT_NE(Commands("SaveState"), 0);
}

// A reel copy needs a free number and a project without errors; either
// refusal copies nothing.
TEST_F(FilmReelDialogsTest, AReelCopyIsRefusedWithoutAFreeNumberOrWithErrors) {
  Listed({{1, "FILM"}}, 1);
  Show(new CopyReelDialog(0));
  Screen("COPY:002R    V", "FILM");
  CopyRefused(2);

  for (int n = 2; n <= 999; n++) Define(n, "");
  Show(new CopyReelDialog(0));
  Answered("NO MORE REELS", "PRESS ANY BUTTON");
}

}  // namespace film_reel_dialogs_test
