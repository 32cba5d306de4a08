// The backup and restore chains from their first screen, as the front panel
// meets them, over the real archiver: the simulated tape drive and a
// DVD-RAM disc (a FAT image of 2048-byte sectors). GNU tar reads the tape,
// mtools the disc and the restored audio disk; every restored region's file
// is compared byte for byte with the take it came from.
#include "dialog/archive/BackupDialogs.h"
#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/BackupPickers.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/frame/StatusDialogs.h"
#include "dialog/archive/tests/ArchiveDialogFixture.h"
#include "MorvuSwitches.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/Shorthands.h"
#include "file/scsi/SCSI.h"
#include "model/DataSet.h"

namespace archivedialogtest {
namespace backup_wizard_test {
namespace {

constexpr unsigned kYes = Buttons::LETTER_A + 'Y' - 'A';

class BackupWizardTest : public DvdRamTest {
 protected:
  void Begin(int device) {
    StartTasks(device);
    engine->Mount();
    controller->Prefs()->ShowBackupSize(0);
  }
  // The chain opened from a screen below, as a menu entry opens it, up to
  // its drive chooser on the drive.
  void OpenChain(std::function<Dialog*()> make, std::string const& title,
                 std::string const& drive) {
    Push(new Opener(std::move(make)));
    Key(Buttons::ENTER);
    ASSERT_TRUE(Until([&] {
      return Row0() == Pad(title) && Row1().find(':') != std::string::npos;
    })) << Seen()
        << log->Text();
    for (int i = 0; i < 20; i++) Key(Buttons::DOWN);
    for (int i = 0; i < 20 && Row1().rfind(drive, 0) != 0; i++) Key(Buttons::UP);
    ASSERT_EQ(Row1().rfind(drive, 0), 0u) << Rows();
  }
  bool ChainClosed() const { return typeid(*manager->CurDialog()) == typeid(Opener); }
  // The run's messages answered (an existing disc's erase with YES) to its
  // result.
  bool UntilRunResult(std::string const& result) {
    return Until([&] {
      if (Row0().rfind("ERASE", 0) == 0 && Row1().rfind("DISK?", 0) == 0) {
        Key(kYes);
        Key(Buttons::ENTER);
      }
      return Rows() == Pad(result) + "|PRESS ANY BUTTON";
    });
  }
  std::string TarOfTape(std::string const& args) {
    std::string const file = temp + "/list.tar";
    std::ofstream(file, std::ios::binary) << archivertest::TapeData(tapeImage);
    return archivertest::Shell("tar " + args + " " + file);
  }
  // The restore run to its end, the chain closed by it: the project back
  // under its name, every region as the project made had it.
  void RestoredAsMade() {
    ASSERT_TRUE(UntilRunResult("RESTORE COMPLETE")) << Seen() << log->Text();
    Key(Buttons::ENTER);
    EXPECT_TRUE(ChainClosed());
    int const restored = RestoredProject("FOUR TRACKS");
    ASSERT_NE(restored, 0) << log->Text();
    EXPECT_EQ(Regions(restored), signature) << log->Text();
  }
  // The project restored under that name, 0 when none is.
  int RestoredProject(char const* name) const {
    for (int n = 1; n <= 999; n++)
      if (Project const* p = controller->System()->Projects()->GetProject(n);
          p->IsDefined() && std::string(p->Name()).rfind(name, 0) == 0)
        return n;
    return 0;
  }
  std::string result;
};

// BACKUP TO: the tape, CURRENT PROJECT, APPEND: the project on the tape,
// the whole chain closed by the run. Then RESTORE FROM: the tape, SELECTED,
// the set picked: the project back on a fresh disk, every region's audio
// equal to the take it came from.
TEST_F(BackupWizardTest, CurrentProjectToTapeAndBackFromThePanel) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  Begin(static_cast<int>(archivertest::kTape));
  OpenChain([] { return new BackupToDialog(0); }, "BACKUP TO:", "4:TAPE");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP PROJ:"), Pad("SELECTED PROJS"))) << Seen() << log->Text();
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), Pad("CURRENT PROJECT"));
  Key(Buttons::ENTER);
  // A legacy save disk and a SCSI target: the mode question.
  ASSERT_TRUE(UntilRows(Pad("BACKUP MODE:"), "APPEND OVERWRITE")) << Seen() << log->Text();
  EXPECT_EQ(controller->ArchiveFormat(), 3);
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->Prefs()->BackupMode(), 0);
  EXPECT_EQ(archiver->IncludeUndoLevels(), 99);
  EXPECT_EQ(archiver->Grouping(), 0);
  ASSERT_TRUE(UntilRunResult("BACKUP COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ChainClosed()) << typeid(*manager->CurDialog()).name();

  std::string const tar = TarOfTape("-tif");
  EXPECT_NE(tar.find("PROJ07.TXT"), std::string::npos) << tar;
  for (auto const& [id, bytes] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_NE(tar.find(name), std::string::npos) << name;
  }
  // The set is named after the project.
  EXPECT_NE(TarOfTape("-xOif").find("FOUR TRACKS"), std::string::npos);

  Ticks(2);
  FreshDisk();
  OpenChain([] { return new RestoreFromDialog(0); }, "RESTORE FROM:", "4:TAPE");
  Key(Buttons::ENTER);
  // A tape skips the folder picker.
  ASSERT_TRUE(UntilRows(Pad("RESTORE PROJ:"), Pad("SELECTED"))) << Seen() << log->Text();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRow0("PROJ 01/01 NAME^")) << Seen() << log->Text();
  Key(Buttons::SPACE);
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(RestoredAsMade());
  platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", image});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// ALL PROJECTS to the DVD-RAM disc through its folder picker, the disc read
// back by mtools; then DELETE FROM: the disc, the set picked and deleted.
TEST_F(BackupWizardTest, AllProjectsToADvdRamDiscThenTheBackupDeleted) {
  MakeProject("FOUR TRACKS");
  DvdRam();
  Begin(static_cast<int>(kDvd));
  OpenChain([] { return new BackupToDialog(0); }, "BACKUP TO:", "5:");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("SELECT FOLDER:"), Pad("<root directory>"))) << Seen() << log->Text();
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(BackupExploreDirDialog));
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP PROJ:"), Pad("SELECTED PROJS"))) << Seen() << log->Text();
  Key(Buttons::UP);
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), Pad("ALL PROJECTS"));
  Key(Buttons::ENTER);
  // One project defined: as CURRENT PROJECT, the set named after it.
  ASSERT_TRUE(UntilRows(Pad("BACKUP MODE:"), "APPEND OVERWRITE")) << Seen() << log->Text();
  EXPECT_EQ(std::string(archiver->WorkingDataSet()->Name()), "FOUR TRACKS");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRunResult("BACKUP COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ChainClosed());
  // fsck.fat lists every file of the disc (mtools cannot read its
  // 2048-byte sectors).
  auto const list = [&] {
    platform::RunResult const r = Tool("/usr/sbin/fsck.vfat", {"-n", "-l", disc});
    EXPECT_TRUE(r.Succeeded()) << r.output << r.errors;
    return r.output;
  };
  std::string const dir = list();
  EXPECT_NE(dir.find("/DSET00/PROJ07.TXT"), std::string::npos) << dir;
  for (auto const& [id, bytes] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_NE(dir.find(name), std::string::npos) << name << dir;
  }

  Ticks(2);
  seen.clear();
  OpenChain([] { return new DiscardBackupDialog(0); }, "DELETE FROM:", "5:");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("SELECT FOLDER:"), Pad("<root directory>"))) << Seen() << log->Text();
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(DiscardFileExploreDirDialog));
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until([&] { return typeid(*manager->CurDialog()) == typeid(DataSetStatusDialog); }))
      << Seen() << log->Text();
  EXPECT_TRUE(Saw(Pad("DELETE BACKUPS:") + "|" + Pad(""))) << Seen();
  ASSERT_TRUE(UntilRows("PROJ 01/01 NAME^", Pad("FOUR TRACKS"))) << Seen();
  Key(Buttons::SPACE);
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until([&] {
    if (Row0() == Pad("DELETE SELECTED") || Row0() == Pad("CANNOT BE UNDONE")) {
      Key(kYes);
      Key(Buttons::ENTER);
    }
    if (typeid(*manager->CurDialog()) != typeid(MessageDialog)) return false;
    if (Row1() == "PRESS ANY BUTTON" && Row0().find("COMPLETE") != std::string::npos) return true;
    Key(Buttons::ENTER);
    return false;
  })) << Seen()
      << log->Text();
  result = Row0();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ChainClosed());
  std::string const after = list();
  for (auto const& [id, bytes] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_EQ(after.find(name), std::string::npos) << name << after;
  }
  // The progress screen's word is the title's first seven characters.
  EXPECT_EQ(result, "DELETE  COMPLETE") << Seen();
}

// ALL PROJECTS from the tape: the whole set back on a fresh disk.
TEST_F(BackupWizardTest, TheWholeSetRestoredFromTape) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  Begin(static_cast<int>(archivertest::kTape));
  SelectProject();
  archiver->Grouping(0);
  archiver->WorkingDataSet()->Name("SESSION");
  Push(new Opener([] { return new BackupModeDialog(0); }));
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP MODE:"), "APPEND OVERWRITE")) << Seen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRunResult("BACKUP COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  Ticks(2);
  FreshDisk();
  OpenChain([] { return new RestoreFromDialog(0); }, "RESTORE FROM:", "4:TAPE");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("RESTORE PROJ:"), Pad("SELECTED"))) << Seen() << log->Text();
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), Pad("ALL PROJECTS"));
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(RestoredAsMade());
}

// CURRENT PROJECT to a removable FAT32 disk through its folder picker, read
// back by mtools; the set restored from it through the restore folder
// picker; then RECOVER FROM: the disk, the set recovered.
TEST_F(BackupWizardTest, ADiskBackupRestoredAndRecovered) {
  MakeProject("FOUR TRACKS");
  LoadArchiveDisk();
  Begin(static_cast<int>(kArchiveDisk));
  OpenChain([] { return new BackupToDialog(0); }, "BACKUP TO:", "5:");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("SELECT FOLDER:"), Pad("<root directory>"))) << Seen() << log->Text();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP PROJ:"), Pad("SELECTED PROJS"))) << Seen();
  Key(Buttons::UP);
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP MODE:"), "APPEND OVERWRITE")) << Seen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRunResult("BACKUP COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  for (auto const& [id, bytes] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_EQ(Digest(ArchiveFile(std::string("/DSET00/") + name)), Digest(bytes)) << name;
  }

  Ticks(2);
  FreshDisk();
  OpenChain([] { return new RestoreFromDialog(0); }, "RESTORE FROM:", "5:");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("SELECT FOLDER:"), Pad("<root directory>"))) << Seen() << log->Text();
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(RestoreExploreDirDialog));
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("RESTORE PROJ:"), Pad("SELECTED"))) << Seen() << log->Text();
  Key(Buttons::UP);
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(RestoredAsMade());

  // A set whose backup never finished: its data-set file is still the
  // temporary one. RECOVER FROM: the disk writes its file anew.
  ASSERT_TRUE(
      Tool("/usr/bin/mren", {"-i", archiveImage, "::/DSET00/DSET00.TXT", "::/DSET00/DSET00.TMP"})
          .Succeeded());
  Ticks(2);
  seen.clear();
  OpenChain([] { return new SalvageBackupDialog(0); }, "RECOVER FROM:", "5:");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("SELECT FOLDER:"), Pad("<root directory>"))) << Seen() << log->Text();
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(SalvageFileExploreDirDialog));
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows("PROJ 01/01 NAME^", Pad("FOUR TRACKS"))) << Seen() << log->Text();
  EXPECT_TRUE(Saw(Pad("RECOVER BACKUPS:") + "|" + Pad(""))) << Seen();
  Key(Buttons::SPACE);
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRunResult("RECOVER COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ChainClosed());
  std::string const folder = ArchiveDir("/DSET00");
  EXPECT_NE(folder.find("DSET00.TXT"), std::string::npos) << folder;
  platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", archiveImage});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// The type, range and fill screens of a broadcast-wave backup, then the
// BACKUP key on the mode screen closes the whole chain.
TEST_F(BackupWizardTest, TypeRangeAndFillScreensSetTheArchiver) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  Begin(static_cast<int>(archivertest::kTape));
  controller->Prefs()->ExportFillSilenceFormat(2);
  SelectProject();
  Push(new Opener([] { return new BackupTypeDialog(0); }));
  Key(Buttons::ENTER);
  // One project: the long list, starting on BWAV.
  ASSERT_TRUE(UntilRows(Pad("BACKUP TYPE:"), "BWAV(NO UNDO)   ")) << Seen();
  Key(Buttons::DOWN);
  Key(Buttons::DOWN);
  EXPECT_EQ(Row1(), "BOTH(BWAV+MORVU)");
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->ArchiveFormat(), 6);
  ASSERT_TRUE(UntilRows(Pad("TIME RANGE:"), Pad("ALL  MARK IN/OUT"))) << Seen();
  Key(Buttons::ENTER);
  EXPECT_EQ(archiver->TimeRange(), 3);
  ASSERT_TRUE(UntilRows(Pad("FILL SILENCE:"), Pad("FILL GAPS ONLY"))) << Seen();
  Key(Buttons::ENTER);
  EXPECT_EQ(archiver->LinearMode(), 3);
  ASSERT_TRUE(UntilRows(Pad("BACKUP MODE:"), "APPEND OVERWRITE")) << Seen();
  Key(kBackupKey);
  EXPECT_TRUE(ChainClosed()) << typeid(*manager->CurDialog()).name();
  EXPECT_EQ(archiver->State(), Archiver::kIdle);

  // Several projects in one set: only legacy and native, on native.
  Project* other = controller->System()->Projects()->GetProject(3);
  other->Name("SECOND");
  other->Timestamp();
  SelectProject();
  other->SelectedFlag(1);
  archiver->Grouping(0);
  Push(new BackupTypeDialog(0));
  ASSERT_TRUE(UntilRows(Pad("BACKUP TYPE:"), Pad("MORVU(WITH UNDO)"))) << Seen();
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), Pad("MORVU(WITH UNDO)"));  // the last of two
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->ArchiveFormat(), 4);
  // No range screen: the tape's mode screen.
  ASSERT_TRUE(UntilRows(Pad("BACKUP MODE:"), "APPEND OVERWRITE")) << Seen();
  Key(kBackupKey);
  EXPECT_TRUE(ChainClosed());
}

// Selected projects: the count and marks on the first row; two chosen
// make a set "2 PROJECTS" and the grouping question, which BACKUP cancels.
TEST_F(BackupWizardTest, SelectedProjectsAreCountedAndGrouped) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  Begin(static_cast<int>(archivertest::kTape));
  Project* other = controller->System()->Projects()->GetProject(3);
  other->Name("");
  other->Timestamp();
  Push(new Opener([] { return new BackupChoiceDialog(0); }));
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP PROJ:"), Pad("SELECTED PROJS"))) << Seen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows("PROJ:007 #SEL:00", Pad("FOUR TRACKS"))) << Seen();
  Key(Buttons::SPACE);
  EXPECT_TRUE(Reads(Row0(), "PROJ:007+#SEL:01")) << Row0();
  Key(Buttons::DOWN);  // the defined project below
  EXPECT_TRUE(Reads(Rows(), "PROJ:003 #SEL:01|" + Pad("UNTITLED"))) << Rows();
  Key(Buttons::PLUS);
  EXPECT_TRUE(Reads(Row0(), "PROJ:003+#SEL:02")) << Row0();
  Key(Buttons::MINUS);
  EXPECT_TRUE(Reads(Row0(), "PROJ:003 #SEL:01")) << Row0();
  Key(Buttons::PLUS);
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP GROUPING:"), "  PROJECT  SET  ")) << Seen();
  EXPECT_EQ(std::string(archiver->WorkingDataSet()->Name()), "2 PROJECTS");
  Key(kBackupKey);
  EXPECT_TRUE(ChainClosed());
  EXPECT_EQ(archiver->State(), Archiver::kIdle);
}

// A name of blanks becomes "UNTITLED", on the tape's set too.
TEST_F(BackupWizardTest, ABlankBackupNameIsUntitled) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  Begin(static_cast<int>(archivertest::kTape));
  SelectProject();
  archiver->Grouping(0);
  archiver->WorkingDataSet()->Name("    ");
  Push(new Opener([] { return new BackupNameDialog(0); }));
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRow0(Pad("BACKUP NAME:"))) << Seen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRunResult("BACKUP COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ChainClosed());
  EXPECT_NE(TarOfTape("-xOif").find("UNTITLED"), std::string::npos);
}

// The drives the chains refuse, each closing its chain with the reason.
TEST_F(BackupWizardTest, TheMountedAudioDiskIsRefusedAsTarget) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  Begin(static_cast<int>(archivertest::kTape));
  quiet->mountedAudio = 3;
  OpenChain([] { return new BackupToDialog(0); }, "BACKUP TO:", "3:");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows("CAN'T BACKUP TO ", " A MOUNTED DISK ")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ChainClosed());
  OpenChain([] { return new RestoreFromDialog(0); }, "RESTORE FROM:", "3:");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows("CANT RESTORE FRM", " A MOUNTED DISK ")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ChainClosed());
  OpenChain([] { return new DiscardBackupDialog(0); }, "DELETE FROM:", "3:");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows("CANT DELETE FROM", " A MOUNTED DISK ")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ChainClosed());
  // Recovering from it is allowed: its folder picker.
  OpenChain([] { return new SalvageBackupDialog(0); }, "RECOVER FROM:", "3:");
  Key(Buttons::ENTER);
  EXPECT_TRUE(Until([&] {
    return typeid(*manager->CurDialog()) == typeid(SalvageFileExploreDirDialog);
  })) << Seen()
      << log->Text();
}

// The restore choice by the program's switches: SELECTED preselected
// wherever it stands; each value opens its run.
TEST_F(BackupWizardTest, TheRestoreChoiceFollowsTheSwitches) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  Begin(static_cast<int>(archivertest::kTape));
  int const expert = MORVU_expertFlag, io = MORVU_ioDebugFlag;
  struct Case {
    int expert, io;
    char const* values;  // in order, one a line
  } const cases[] = {
      {0, 0, "SELECTED\nALL PROJECTS\n"},
      {0, 1, "SELECTED\nALL PROJECTS\n"},
      {1, 0, "FROM TAPE LBA#\nSELECTED\nALL PROJECTS\n"},
      {1, 1, "FROM TAPE LBA#\nSUBSET\nSELECTED\nALL PROJECTS\n"},
  };
  for (auto const& c : cases) {
    MORVU_expertFlag = c.expert;
    MORVU_ioDebugFlag = c.io;
    Push(new RestoreChoiceDialog(0));
    EXPECT_TRUE(Reads(Rows(), Pad("RESTORE PROJ:") + "|" + Pad("SELECTED")))
        << c.expert << c.io << Rows();
    for (int i = 0; i < 5; i++) Key(Buttons::DOWN);
    std::string values = Row1().substr(0, Row1().find_last_not_of(' ') + 1) + "\n";
    for (int i = 0; i < 5; i++) {
      std::string const before = Row1();
      Key(Buttons::UP);
      if (Row1() == before) break;
      values += Row1().substr(0, Row1().find_last_not_of(' ') + 1) + "\n";
    }
    EXPECT_EQ(values, c.values) << c.expert << c.io;
    Key(Buttons::CANCEL);
  }
  MORVU_expertFlag = 1;
  MORVU_ioDebugFlag = 0;
  Push(new RestoreChoiceDialog(0));
  Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  EXPECT_NE(dynamic_cast<RestoreLBADialog*>(manager->CurDialog()), nullptr);
  EXPECT_TRUE(Reads(Rows(), Pad("RESTORE FROM") + "|" + Pad("LBA#: 00000000"))) << Rows();
  manager->PopDialogs(2);
  Idle();
  MORVU_expertFlag = expert;
  MORVU_ioDebugFlag = io;
}

TEST_F(BackupWizardTest, TheOptimizerSwitchesTheTapeCompression) {
  LoadTape();
  Begin(static_cast<int>(archivertest::kTape));
  ASSERT_EQ(FILESCSI_tapeCompressionFlag, 1);
  Push(new TapeOptimizationDialog(0));
  EXPECT_TRUE(Reads(Rows(), "BACKUP OPTIMIZER|DISABLED ENABLED")) << Rows();
  Key(Buttons::LETTER_A + 'D' - 'A');
  Key(Buttons::ENTER);
  EXPECT_EQ(FILESCSI_tapeCompressionFlag, 0);
  Push(new TapeOptimizationDialog(0));
  Key(Buttons::LETTER_A + 'E' - 'A');
  Key(Buttons::ENTER);
  EXPECT_EQ(FILESCSI_tapeCompressionFlag, 1);
}

}  // namespace
}  // namespace backup_wizard_test
}  // namespace archivedialogtest
