// The data-set and project screens over the catalogue of a DVD-RAM disc
// that a backup through the progress screen wrote: the projects of the set
// walked and picked, the restore answered; and the facts of data sets as
// their second row shows them.
#include "dialog/frame/StatusDialogs.h"
#include "dialog/archive/tests/ArchiveDialogFixture.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "model/DataSet.h"

namespace archivedialogtest {
namespace {

class DiscardRun : public TapeDialog {
 public:
  DiscardRun() : TapeDialog("DELETE:", 0) {}
  void Initialize() override {
    TapeDialog::Initialize();
    TheArchiver()->Discard();
  }
};

using StatusDialogsTest = DvdRamTest;

TEST_F(StatusDialogsTest, TheCatalogueOfADvdRamBackupIsShownAndKeptWhenTheRunIsLeft) {
  MakeProject("FOUR TRACKS");
  DvdRam();
  StartTasks(static_cast<int>(kDvd));
  SelectProject();
  Push(new BackupRun);
  ASSERT_TRUE(Until([&] {
    if (Row0().rfind("ERASE", 0) == 0) {
      Key(119 + 'Y' - 'A');
      Key(Buttons::ENTER);
    }
    return Reads(Rows(), Pad("BACKUP COMPLETE") + "|PRESS ANY BUTTON");
  })) << Seen()
      << log->Text();
  bool asked = false;
  for (auto const& r : seen) asked = asked || Reads(r, "ERASE FAT32     |DISK?   NO YES  ");
  EXPECT_TRUE(asked) << Seen();
  Key(Buttons::ENTER);
  platform::RunResult const check = Tool("/usr/sbin/fsck.vfat", {"-n", disc});
  EXPECT_TRUE(check.Succeeded()) << check.output << check.errors;

  Push(new Opener([] { return new DiscardRun; }));
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until([&] { return typeid(*manager->CurDialog()) == typeid(DataSetStatusDialog); }))
      << Seen() << log->Text();
  ASSERT_TRUE(UntilRows("PROJ 01/01 NAME^", Pad("FOUR TRACKS"), 20)) << Seen();
  // MINUS and PLUS take the mark off and put it on.
  Key(Buttons::PLUS);
  EXPECT_TRUE(Reads(Row0(), "PROJ 01/01+NAME^")) << Row0();
  Key(Buttons::MINUS);
  EXPECT_TRUE(Reads(Row0(), "PROJ 01/01 NAME^")) << Row0();
  // CANCEL leaves the screen and ends the run.
  Key(Buttons::CANCEL);
  ASSERT_TRUE(UntilResult("DELETE CANCELLED")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  // The disc's catalogue reads as before.
  platform::RunResult const after = Tool("/usr/sbin/fsck.vfat", {"-n", disc});
  EXPECT_TRUE(after.Succeeded()) << after.output << after.errors;
  Push(new Opener([] { return new DiscardRun; }));
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows("PROJ 01/01 NAME^", Pad("FOUR TRACKS"))) << Seen() << log->Text();
  // ENTER with nothing marked takes the set shown; the delete asks first.
  Key(Buttons::ENTER);
  EXPECT_TRUE(Reads(Rows(), "DELETE SELECTED |BACKUPS? NO YES ")) << Rows();
  EXPECT_EQ(archiver->Catalog()->DataSet(0)->SelectedFlag(), 1);
  Key(Buttons::CANCEL);  // a question is not cancelled
  EXPECT_TRUE(Reads(Rows(), "DELETE SELECTED |BACKUPS? NO YES ")) << Rows();
  Key(119 + 'Y' - 'A');
  Key(Buttons::ENTER);
  EXPECT_TRUE(Reads(Rows(), "CANNOT BE UNDONE|PROCEED? NO YES ")) << Rows();
  Key(Buttons::ENTER);
  // NO: nothing is deleted. The archiver gives the disc back (ejected),
  // asks for it again, reads the catalogue afresh and asks again: the set
  // is still there.
  Key(Buttons::ENTER);
  std::vector<std::string> shown;
  bool inserted = false;
  ASSERT_TRUE(Until([&] {
    if (Row0() == Pad("CANCEL DELETE?")) Key(Buttons::ENTER);
    if (!inserted && Row1().find("INSERT DISK") != std::string::npos) {
      // The archiver waits for the user: no command runs meanwhile.
      inserted = drive->Insert(disc);
      Key(Buttons::ENTER);
    }
    if (typeid(*manager->CurDialog()) == typeid(MessageDialog)) {
      shown.push_back(Rows());
      Key(Buttons::ENTER);
    }
    return typeid(*manager->CurDialog()) == typeid(DataSetStatusDialog) &&
           Reads(Rows(), "PROJ 01/01 NAME^|" + Pad("FOUR TRACKS"));
  })) << Seen()
      << log->Text();
  EXPECT_TRUE(inserted) << Seen();
  Key(Buttons::CANCEL);
  ASSERT_TRUE(UntilResult("DELETE CANCELLED")) << Seen() << log->Text();
  platform::RunResult const last = Tool("/usr/sbin/fsck.vfat", {"-n", disc});
  EXPECT_TRUE(last.Succeeded()) << last.output << last.errors;
}

}  // namespace
}  // namespace archivedialogtest

namespace archivedialogtest {
namespace {

// The facts of data sets as the second row shows them, over a catalogue the
// test lays out.
class DataSetFactsTest : public ArchiveDialogTest {
 protected:
  static ::DataSet* Set(char const* name, int status, int start, int tape) {
    auto* set = new ::DataSet;
    set->Name(name);
    set->TapeStatus(static_cast<unsigned long>(status));
    set->StartTape(start);
    set->TapeNumber(static_cast<unsigned long>(tape));
    set->BackupFormat(5);
    return set;
  }
};

TEST_F(DataSetFactsTest, TheStatusOfEachSetReadsAsItsTapesSay) {
  LoadTape();
  StartTasks(static_cast<int>(archivertest::kTape));
  struct Case {
    int status, start, tape;
    char const* row;
  } const cases[] = {
      {0, 0, 0, "PARTIAL BACKUP  "}, {1, 4, 5, "DISK 2 OF BACKUP"},  {2, 4, 4, "COMPLETE BACKUP "},
      {2, 4, 6, "DISK 3 of 3     "}, {2, 4, -1, "BACKUP          "}, {3, 0, 0, "DELETED BACKUP  "},
      {7, 0, 0, "BACKUP          "},
  };
  for (auto const& c : cases)
    archiver->Catalog()->AddSet(Set("SESSION", c.status, c.start, c.tape), 0, nullptr);
  Push(new DataSetStatusDialog(archiver.get(), 0));
  EXPECT_EQ(Row0(), " SET 01/07 NAME^");
  EXPECT_EQ(Row1(), Pad("SESSION"));
  Key(Buttons::RIGHT);
  for (int i = 0; i < 6; i++) Key(Buttons::UP);
  ASSERT_EQ(Row0().substr(11), "STAT^");
  Key(Buttons::LEFT);
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_EQ(Row1(), cases[i].row) << i;
    Key(Buttons::UP);
  }
  // The set's backup format: neither DSET nor with undo.
  Key(Buttons::RIGHT);
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), "BWAV(NO UNDO)   ");
  // Leaving the screen without an answer cancels the archiver's question.
  Key(Buttons::CANCEL);
  EXPECT_NE(typeid(*manager->CurDialog()), typeid(DataSetStatusDialog));
}

// A failed space check names what the audio drive lacks only for a group
// whose drive is there: 2048 blocks of 512 bytes are a megabyte.
TEST(AudioDriveFullTest, TheMissingSizeIsToldOnlyForAGroupWhoseDriveIsThere) {
  char line[40] = "unchanged";
  EXPECT_FALSE(AudioDriveFull(-1, 2048, 0, line, sizeof line));
  EXPECT_FALSE(AudioDriveFull(2, 2048, 1ul << 2, line, sizeof line));
  EXPECT_STREQ(line, "unchanged");
  ASSERT_TRUE(AudioDriveFull(2, 2048, 1ul << 1, line, sizeof line));
  EXPECT_STREQ(line, "1.0MB XTRA REQ'D");
}

}  // namespace
}  // namespace archivedialogtest
