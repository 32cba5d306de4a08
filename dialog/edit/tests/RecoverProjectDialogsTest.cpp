// Project recovery on a Broadcast-WAV disk: a project whose track lists
// are lost comes back from its stray audio files, named after it, each file
// on its track at its recorded start; files marked by the disk utilities
// are gathered for the first project they name; a NO or nothing to recover
// changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "dialog/edit/RecoverProjectDialogs.h"
#include "dialog/edit/tests/AudioDiskFixture.h"
#include "file/filelib/records/COrphanFileData.h"
#include "engine/WaveFormCache.h"
#include "model/Project.h"
#include "model/System.h"

namespace recover_project_dialogs_test {
namespace {

using namespace disktest;

class RecoverTest : public AudioDiskTest {
 protected:
  void SetUp() override {
    AudioDiskTest::SetUp();
    controller->TraceFlag(1);
    // Project 5 with a take on tracks 1 and 2; then project 9 is current.
    Current(5, "SONG");
    Recorded(5, 0, 0x51, 48000, 2);
    Recorded(5, 1, 0x52, 96000, 3);
    Place(0, 0x51, 48000, 0, 2);
    Place(1, 0x52, 96000, 0, 3);
    ASSERT_EQ(controller->SaveProject(5, 1, 0), 0) << log->Text();
    Current(9, "OTHER");
    ASSERT_EQ(controller->SaveProject(9, 1, 0), 0) << log->Text();
  }
  ProjectArray* Projects() const { return controller->System()->Projects(); }
  std::string Regions(int track) {
    std::string out;
    RegionList const* l = controller->Song()->RegionList(track);
    for (RegionList::Position p = l != nullptr ? l->GetHeadPosition() : nullptr; p != nullptr;) {
      Region const* r = l->GetNext(p);
      out += std::to_string(r->StartSample().Sample() - kBias) + ":" +
             std::to_string(r->File().ID()) + ":" + std::to_string(r->Length().Sample() / spc) +
             " ";
    }
    return out;
  }
  // The disk utilities' mark on a file's entry.
  void Mark(unsigned long id) {
    std::unique_ptr<AudioFile> f(disk->GetFile(FileID(id)));
    ASSERT_NE(f, nullptr);
    f->Entry()->Extra(3, 1);
    f->Dir()->SetDirty(f->Entry());
    ASSERT_EQ(Volume()->Update(1), 0);
  }
  int Listed() const { return theFileSystem->OrphanFileList()->numberOfItems(); }
};

TEST_F(RecoverTest, AProjectWhoseTrackListsAreLostComesBackFromItsStrayFiles) {
  // The project's record loses its track lists: no project uses its
  // audio now.
  Current(5, "SONG");
  ASSERT_EQ(controller->SaveProject(5, 1, 0), 0);
  Current(9, "OTHER");
  ASSERT_EQ(controller->LoadProject(5, 0, nullptr, 1, 0), 0);
  ASSERT_EQ(controller->TempSong()->IsEmpty(), 1);

  // The waveform overviews are kept, so they are rebuilt after.
  ASSERT_NE(waveFormCache.AllocateTrackBuffers(64, 2048, 1), 0);
  Show(new RecoverProjectFromDialog(0));
  Screen("AUDIO FILES FROM", "DISK UTIL  STRAY");
  Pick('S');
  Screen("RECOVER AUDIO", "FROM PROJECT:009");
  Type("005");
  Screen("RECOVER AUDIO", "FROM PROJECT:005");
  Key(Buttons::ENTER);
  Until("MERGE AUDIO WITH");
  Screen("MERGE AUDIO WITH", "PROJ 005? NO YES");
  EXPECT_EQ(Listed(), 2) << log->Text();
  Pick('N');
  Screen("ARE YOU SURE?", "     NO  YES");
  Pick('Y');
  for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("RecoverProject"), 1);
  EXPECT_EQ(Commands("RebuildWaves"), 1);
  EXPECT_EQ(disk->waves, std::vector<int>{0});

  int const made = controller->Prefs()->CurProject();
  EXPECT_NE(made, 5);
  EXPECT_NE(made, 9);
  EXPECT_STREQ(Projects()->GetProject(made)->Name(), "PROJ005RECOVERED");
  // As saved on the disk: each file on its track from its recorded start.
  ASSERT_EQ(controller->LoadProject(made, 1, nullptr, 1, 0), 0) << log->Text();
  EXPECT_EQ(Regions(0), "48000:81:2 ");
  EXPECT_EQ(Regions(1), "96000:82:3 ");
  EXPECT_EQ(Listed(), 0);
}

TEST_F(RecoverTest, DiskUtilityMarksAreGatheredForTheFirstProjectTheyName) {
  Recorded(6, 2, 0x61, 0, 1);
  Show(new RecoverProjectFromDialog(0));
  Key(Buttons::ENTER);
  Screen("NONE TO RECOVER", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  Mark(0x52);
  Mark(0x61);
  Show(new RecoverProjectFromDialog(0));
  Key(Buttons::ENTER);
  Screen("MERGE AUDIO WITH", "PROJ 005? NO YES");
  ASSERT_EQ(Listed(), 1);
  COrphanFileData const* f = theFileSystem->OrphanFileList()->peekHead();
  EXPECT_EQ(f->Project(), 5);
  EXPECT_EQ(f->Track(), 1);
  EXPECT_EQ(f->Sample().Sample(), 96000);
  // Confirming starts on NO: ENTER cancels.
  Keys({{Buttons::ENTER, "ARE YOU SURE?", "     NO  YES"},
        {Buttons::ENTER, "RECOVER CANCEL'D", "PRESS ANY BUTTON"}});
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("RecoverProject"), 0);
  EXPECT_EQ(controller->Prefs()->CurProject(), 9);
}

TEST_F(RecoverTest, NewProjectNumbersStartWhereThePreferenceSays) {
  controller->Prefs()->NewProjectNumber(1);
  Show(new NewProjectNumberDialog(0));
  Screen("NEW PROJ NUMBER:", "FROM 1  FROM CUR");
  EXPECT_EQ(static_cast<NewProjectNumberDialog*>(manager->CurDialog())->Value(), 1);
  Pick('F');
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(controller->Prefs()->NewProjectNumber(), 0);
}

}  // namespace

}  // namespace recover_project_dialogs_test
