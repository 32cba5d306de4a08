// The data-set and project screens over the catalogue of a DVD-RAM disc
// that a backup through the progress screen wrote: the projects of the set
// walked and picked, the restore answered; and the facts of data sets as
// their second row shows them.
#include "dialog/archive/StatusDialogs.h"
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

class StatusDialogsTest : public ArchiveDialogTest {
 protected:
  static constexpr unsigned kDvd = 5;
  // A DVD-RAM drive holding a FAT disc of 2048-byte sectors.
  void DvdRam() {
    disc = temp + "/dvdram.img";
    ::unlink(disc.c_str());
    platform::RunResult r = Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-S", "2048", "-n",
                                                         "DVDRAM", "-C", disc, "65536"});
    ASSERT_TRUE(r.Succeeded()) << r.output << r.errors;
    sim::OpticalTarget::Profile const* profile = sim::OpticalTarget::FindProfile("dvd-ram");
    ASSERT_NE(profile, nullptr);
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDvd));
    ASSERT_EQ(
        platform::DeviceRegistry::Get().Register(
            sim::ScsiTarget::Path(kDvd), std::make_shared<sim::OpticalTarget>(*profile, disc)),
        B_OK);
    ASSERT_NE(SCSI::Scan(kDvd), nullptr);
    kind = FileSystem::VolFileSysType(kDvd);
    FileSystem::VolFileSysType(kDvd, FileSystem::kFAT32);
  }
  void TearDown() override {
    ArchiveDialogTest::TearDown();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDvd));
    if (kind != -2) FileSystem::VolFileSysType(kDvd, kind);
  }
  std::string disc;
  int kind = -2;
};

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
  // CANCEL leaves the screen and ends the run; the drive keeps its disc
  // locked, which the archiver tells before the result.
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
  // NO: nothing is deleted. The archiver gives the disc back (the drive
  // refuses to eject its locked disc, which the archiver reports), reads
  // the catalogue afresh and asks again: the set is still there.
  Key(Buttons::ENTER);
  std::vector<std::string> shown;
  ASSERT_TRUE(Until([&] {
    if (Row0() == Pad("CANCEL DELETE?")) Key(Buttons::ENTER);
    if (typeid(*manager->CurDialog()) == typeid(MessageDialog)) {
      shown.push_back(Rows());
      Key(Buttons::ENTER);
    }
    return typeid(*manager->CurDialog()) == typeid(DataSetStatusDialog) &&
           Reads(Rows(), "PROJ 01/01 NAME^|" + Pad("FOUR TRACKS"));
  })) << Seen()
      << log->Text();
  EXPECT_EQ(shown.front(), Pad("CANT UNLOAD DISK") + "|PRESS ANY BUTTON");
  Key(Buttons::CANCEL);
  ASSERT_TRUE(UntilResult("DELETE CANCELLED")) << Seen() << log->Text();
  platform::RunResult const last = Tool("/usr/sbin/fsck.vfat", {"-n", disc});
  EXPECT_TRUE(last.Succeeded()) << last.output << last.errors;
}

}  // namespace
}  // namespace archivedialogtest
