// RECLAIM SPACE and RECOVER AUDIO on a Broadcast-WAV disk: the questions in
// their order, a NO that changes nothing, and recordings that no project
// uses gathered into a new project, each on a track of its own.
#include <gtest/gtest.h>

#include <string>

#include "dialog/disk/SpaceDialogs.h"
#include "dialog/disk/tests/DiskDialogFixture.h"
#include "model/Project.h"
#include "model/System.h"

namespace space_dialogs_test {
namespace {

using namespace disktest;

class SpaceTest : public DiskDialogTest {
 protected:
  void SetUp() override {
    DiskDialogTest::SetUp();
    // Project 2 uses file 71; files 72 (4 clusters) and 73 (1 cluster) are
    // used by no project.
    ASSERT_NO_FATAL_FAILURE(SavedTakes({{0x71, 2}, {0x72, 4}, {0x73, 1}}));
  }
  // The files on a song's tracks, "track:file" in track order.
  static std::string Files(Song* song) {
    std::string out;
    for (int t = 0; t < 24; t++) {
      RegionList const* l = song->RegionList(t);
      for (RegionList::Position p = l != nullptr ? l->GetHeadPosition() : nullptr; p != nullptr;)
        out += std::to_string(t) + ":" + std::to_string(l->GetNext(p)->File().ID()) + " ";
    }
    return out;
  }
};

TEST_F(SpaceTest, ReclaimAsksAboutTheUndoLevelsFirstAndANoLeavesEverything) {
  Show(new ReclaimSpaceDialog(0));
  Screen("RECLAIM SPACE?", "    NO    YES");
  Key(Buttons::ENTER);  // NO: closed without a question
  EXPECT_TRUE(OnMain());

  // Both questions left on their NO, then both answered YES.
  for (bool yes : {false, true}) {
    Show(new ReclaimSpaceDialog(0));
    Key(Letter('Y'));
    Key(Buttons::ENTER);
    for (char const* question : {"DELETE UNDO?", "ARE YOU SURE?"}) {
      if (yes)
        Yes(question, "     NO YES");
      else
        Accept(question, "     NO YES");
    }
    Home();
    EXPECT_EQ(Logged("Reclaiming space ..."), yes ? 1 : 0);
    EXPECT_EQ(Logged(": ReclaimSpace"), yes ? 1 : 0) << "the engine's sweep";
  }
}

TEST_F(SpaceTest, RecoverAudioGathersTheUnusedRecordingsIntoANewProject) {
  Show(new RecoverAudioDialog(0));
  Screen("RECOVER AUDIO", "MORE THAN 02 SEC");
  // The field holds at most 99.
  Type("99");
  Screen("RECOVER AUDIO", "MORE THAN 99 SEC");
  Key(Buttons::UP);
  Screen("RECOVER AUDIO", "MORE THAN 99 SEC");
  Type("00");
  Screen("RECOVER AUDIO", "MORE THAN 00 SEC");
  Key(Buttons::ENTER);
  Yes("ARE YOU SURE?", "     NO YES");
  Home();
  int const made = controller->Prefs()->CurProject();
  EXPECT_NE(made, 2);
  Project* project = controller->System()->Projects()->GetProject(made);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(std::string(project->Name()).substr(0, 9), "RECOVERED");
  // Both unused files, none of project 2's.
  std::string const files = Files(controller->Song());
  EXPECT_NE(files.find(std::to_string(0x72)), std::string::npos) << files;
  EXPECT_NE(files.find(std::to_string(0x73)), std::string::npos) << files;
  EXPECT_EQ(files.find(std::to_string(0x71)), std::string::npos) << files;
}

TEST_F(SpaceTest, RecoverAudioNoChangesNothing) {
  Show(new RecoverAudioDialog(0));
  Key(Buttons::ENTER);
  Accept("ARE YOU SURE?", "     NO YES");
  Home();
  EXPECT_EQ(controller->Prefs()->CurProject(), 2);
  EXPECT_EQ(Logged("Recovering audio"), 0);
}

}  // namespace

}  // namespace space_dialogs_test
