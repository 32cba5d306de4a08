// The progress screen followed through real archiver runs on the simulated
// tape drive: a backup from the insert prompt to "BACKUP COMPLETE", the
// restore of its set picked on the data-set screen, a backup that fills
// the first tape and goes on on the next, a cancelled run, and the faults
// of the medium. GNU tar reads the tapes the runs leave.
#include "dialog/frame/StatusDialogs.h"
#include "dialog/archive/tests/ArchiveDialogFixture.h"
#include "model/DataSet.h"

namespace archivedialogtest {
namespace {

class TapeDialogTest : public ArchiveDialogTest {
 protected:
  std::string TarList(std::string const& image) {
    std::string const file = temp + "/list.tar";
    std::ofstream(file, std::ios::binary) << archivertest::TapeData(image);
    return archivertest::Shell("tar -tif " + file);
  }
  // The result message, then back to the screen below.
  void Dismiss(std::string const& row0) {
    ASSERT_TRUE(UntilRows(Pad(row0), "PRESS ANY BUTTON")) << Rows() << log->Text();
    Key(Buttons::ENTER);
  }
};

TEST_F(TapeDialogTest, ABackupAndItsRestoreFollowedFromStartToEnd) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  StartTasks(static_cast<int>(archivertest::kTape));
  SelectProject();
  Push(new BackupRun);
  // The title stays on the first row; the second follows the archiver,
  // framed by '+' and blanks in turn.
  EXPECT_EQ(Row0(), Pad("BACKUP:"));
  ASSERT_TRUE(UntilRows(Pad("BACKUP COMPLETE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  // The insert prompt blinked while the drive loaded, then the reporter's
  // progress.
  EXPECT_TRUE(Saw(Pad("BACKUP:") + "|+ INSERT TAPE  +")) << Seen();
  EXPECT_TRUE(Saw(Pad("BACKUP:") + "|+FILES     0 MB+")) << Seen();
  Key(Buttons::ENTER);
  EXPECT_EQ(archiver->State(), Archiver::kIdle);
  EXPECT_EQ(controller->System()->Projects()->SelectedCount(), 0);
  std::string const tar = TarList(tapeImage);
  EXPECT_NE(tar.find("PROJ07.TXT"), std::string::npos) << tar;
  for (auto const& [id, bytes] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_NE(tar.find(name), std::string::npos) << name;
  }

  // The restore: the catalogue on the data-set screen, the set picked and
  // restored onto a fresh disk, merged as a project of the machine.
  Ticks(2);
  FreshDisk();
  Push(new RestoreRun(1));
  ASSERT_TRUE(UntilRow0("PROJ 01/01 NAME^")) << Rows() << log->Text();
  EXPECT_EQ(Row1(), Pad("FOUR TRACKS"));
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(DataSetStatusDialog));
  // The mode field walks the set's facts.
  Key(Buttons::RIGHT);
  Key(Buttons::UP);
  EXPECT_EQ(Row0().substr(11), "DATE^");
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), "1 PROJECT       ");
  Key(Buttons::UP);
  // The tracks of the unit that made the set: one card.
  EXPECT_EQ(Row1(), "TRACKS 01-24    ");
  Key(Buttons::UP);
  EXPECT_EQ(Row1().substr(5), "    0 TKMIN");
  Key(Buttons::UP);
  Key(Buttons::UP);
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), "DSET            ");
  // With disk configuration 4 the modes end at TYPE.
  ASSERT_EQ(controller->DiskConfig(), 4);
  EXPECT_EQ(Row0().substr(11), "TYPEv");
  Key(Buttons::UP);
  EXPECT_EQ(Row0().substr(11), "TYPEv");
  // SPACE marks the set ('+').
  Key(Buttons::SPACE);
  EXPECT_EQ(Row0().substr(0, 11), "PROJ 01/01+");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("RESTORE COMPLETE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  int restored = 0;
  for (int n = 1; n <= 999; n++)
    if (Project const* p = controller->System()->Projects()->GetProject(n);
        p->IsDefined() && std::string(p->Name()).rfind("FOUR TRACKS", 0) == 0)
      restored = n;
  ASSERT_NE(restored, 0) << log->Text();
  platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", image});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// The first tape fills: the archiver's message, the prompt for the next
// tape blinking, and the run going on there to its end.
TEST_F(TapeDialogTest, ABackupAsksForTheNextTapeAndGoesOnThere) {
  MakeProject("FOUR TRACKS", 1000);
  LoadTape(23LL << 20);  // 20 MB of it the catalogue partition
  StartTasks(static_cast<int>(archivertest::kTape));
  SelectProject();
  Push(new BackupRun);
  ASSERT_TRUE(UntilRows(Pad("TAPE 1 IS FULL!"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  std::string const first = archivertest::TapeData(tapeImage);
  Key(Buttons::ENTER);
  // The drive is empty now: the prompt for a new tape blinks.
  ASSERT_TRUE(Until([&] { return Row1() == "+INSERT NEWTAPE+"; })) << Seen();
  Ticks(6);
  EXPECT_EQ(Row1(), Pad(""));
  ChangeTape(temp + "/second.tap");
  // Should the archiver's wait have run out first, the screen asks for the
  // tape until a key says it is in.
  ASSERT_TRUE(Until([&] {
    if (Rows() == Pad("INSERT NEWTAPE") + "|PRESS ANY BUTTON") Key(Buttons::ENTER);
    return Rows() == Pad("BACKUP COMPLETE") + "|PRESS ANY BUTTON";
  })) << Seen()
      << log->Text();
  Key(Buttons::ENTER);
  // Each take is on one of the tapes, the set's files on both.
  std::string const one = temp + "/one.tar", two = temp + "/two.tar";
  std::ofstream(one, std::ios::binary) << first;
  std::ofstream(two, std::ios::binary) << archivertest::TapeData(tapeImage);
  std::string const a = archivertest::Shell("tar -tif " + one);
  std::string const b = archivertest::Shell("tar -tif " + two);
  EXPECT_NE(a.find("PROJ07.TXT"), std::string::npos) << a;
  EXPECT_NE(b.find("PROJ07.TXT"), std::string::npos) << b;
  for (auto const& [id, bytesOf] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_NE(a.find(name) != std::string::npos, b.find(name) != std::string::npos) << name;
  }
}

// CANCEL asks first; YES ends the run as cancelled, and the medium's
// catalogue still reads as the earlier backup left it.
TEST_F(TapeDialogTest, ACancelledBackupLeavesTheCatalogueReadable) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  StartTasks(static_cast<int>(archivertest::kTape));
  SelectProject();
  Push(new BackupRun);
  ASSERT_TRUE(UntilRows(Pad("BACKUP COMPLETE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  Key(Buttons::ENTER);

  SelectProject();
  Push(new BackupRun);
  ASSERT_TRUE(Until([&] { return archiver->State() == Archiver::kBackingUpFiles; }))
      << Seen() << log->Text();
  Key(Buttons::CANCEL);
  EXPECT_EQ(Row0(), Pad("CANCEL BACKUP?"));
  Key(Buttons::ENTER);  // NO: the run goes on
  EXPECT_EQ(Row0(), Pad("BACKUP:"));
  Key(Buttons::CANCEL);
  Key(119 + 'Y' - 'A');
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP CANCELLED"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  EXPECT_TRUE(Saw(Pad("BACKUP:") + "|+  CANCELLING  +")) << Seen();
  Key(Buttons::ENTER);
  EXPECT_EQ(archiver->State(), Archiver::kIdle);

  std::string const cat = temp + "/cat.tar";
  std::ofstream(cat, std::ios::binary)
      << archivertest::TapeData(sim::TapeTarget::PartitionPath(tapeImage));
  EXPECT_NE(archivertest::Shell("tar -tif " + cat).find("DSET00.TXT"), std::string::npos);
  Push(new RestoreRun(1));
  ASSERT_TRUE(Until([&] { return Row0().rfind("PROJ 01/", 0) == 0; })) << Seen() << log->Text();
  EXPECT_EQ(Row1(), Pad("FOUR TRACKS"));
  // Leaving the catalogue without an answer cancels the restore.
  Key(Buttons::CANCEL);
  ASSERT_TRUE(UntilRows(Pad("RESTORE CANCEL'D"), "PRESS ANY BUTTON")) << Seen() << log->Text();
}

// A restore by project: the project screen walks the set's projects, marks
// one and restores it.
TEST_F(TapeDialogTest, AProjectIsPickedOnTheProjectScreenAndRestored) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  StartTasks(static_cast<int>(archivertest::kTape));
  SelectProject();
  Push(new BackupRun);
  ASSERT_TRUE(UntilResult("BACKUP COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  Ticks(2);
  FreshDisk();
  Push(new RestoreRun(2));
  ASSERT_TRUE(Until([&] { return typeid(*manager->CurDialog()) == typeid(ProjectStatusDialog); }))
      << Seen() << log->Text();
  // The set's project under its own number, unmarked; the set's name.
  EXPECT_EQ(Rows(), "PROJ:007 SET:01 |" + Pad("FOUR TRACKS"));
  Key(Buttons::SPACE);
  EXPECT_EQ(Row0(), "PROJ:007 SET:01+");
  // UP on the last project of the last set, and DOWN on the first project
  // of the first, stay.
  Key(Buttons::UP);
  Key(Buttons::DOWN);
  EXPECT_EQ(Rows(), "PROJ:007 SET:01+|" + Pad("FOUR TRACKS"));
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilResult("RESTORE COMPLETE")) << Seen() << log->Text();
  // A restore by project cannot know its size ahead.
  EXPECT_TRUE(Saw(Pad("RESTORE:") + "|+ SIZE UNKNOWN +")) << Seen();
  Key(Buttons::ENTER);
  bool restored = false;
  for (int n = 1; n <= 999; n++)
    if (Project const* p = controller->System()->Projects()->GetProject(n);
        p->IsDefined() && std::string(p->Name()).rfind("FOUR TRACKS", 0) == 0)
      restored = true;
  EXPECT_TRUE(restored) << log->Text();
}

// The faults of the medium, each with the archiver's message and the run's
// end: a write-protected tape, a tape another program wrote, no tape.
class TapeFaultTest : public TapeDialogTest {
 protected:
  void Begin() {
    StartTasks(static_cast<int>(archivertest::kTape));
    SelectProject();
    Push(new BackupRun);
  }
  // The run waits for a tape; the user gives up.
  void CancelWhileWaiting() {
    ASSERT_TRUE(UntilRows(Pad(" INSERT TAPE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), Pad("BACKUP:"));
    Key(Buttons::CANCEL);
    EXPECT_EQ(Row0(), Pad("CANCEL BACKUP?"));
    Key(kYes);
    Key(Buttons::ENTER);
    ASSERT_TRUE(UntilRows(Pad("BACKUP CANCELLED"), "PRESS ANY BUTTON")) << Seen() << log->Text();
    Key(Buttons::ENTER);
  }
  static constexpr unsigned kYes = 119 + 'Y' - 'A';
};

TEST_F(TapeFaultTest, AWriteProtectedTapeIsRefusedAndKeptAsItWas) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  tape->AddFault({sim::ScsiFault::kWriteProtect, 0, ~0ULL, -1});
  long long const before = static_cast<long long>(std::filesystem::file_size(tapeImage));
  Begin();
  ASSERT_TRUE(UntilRows(Pad("WRITE PROTECTED"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  CancelWhileWaiting();
  EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(tapeImage)), before);
}

TEST_F(TapeFaultTest, AForeignTapeIsOnlyOverwrittenWhenTheUserSaysSo) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  std::filesystem::create_directories(temp + "/src");
  std::ofstream(temp + "/src/hello.txt") << "hello";
  archivertest::Shell("cd " + temp + "/src && tar -cf ../foreign.tar hello.txt");
  std::ifstream in(temp + "/foreign.tar", std::ios::binary);
  std::string const foreign((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(SCSI::WriteTapeBlocks(archivertest::kTape, foreign.data(), foreign.size() / 512), 0);
  Begin();
  // NO is offered first; it ejects the tape, which stays as it was.
  ASSERT_TRUE(UntilRows(Pad("ERASE EXISTING"), "TAPE?   NO YES  ")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  CancelWhileWaiting();
  EXPECT_NE(TarList(tapeImage).find("hello.txt"), std::string::npos);

  // Another such tape, and YES: the backup goes onto it.
  ChangeTape(temp + "/other.tap");
  ASSERT_EQ(SCSI::WriteTapeBlocks(archivertest::kTape, foreign.data(), foreign.size() / 512), 0);
  SelectProject();
  Push(new BackupRun);
  ASSERT_TRUE(UntilRows(Pad("ERASE EXISTING"), "TAPE?   NO YES  ")) << Seen() << log->Text();
  Key(kYes);
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP COMPLETE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  std::string const tar = TarList(tapeImage);
  EXPECT_NE(tar.find("PROJ07.TXT"), std::string::npos) << tar;
  EXPECT_EQ(tar.find("hello.txt"), std::string::npos) << tar;
}

TEST_F(TapeFaultTest, WithoutATapeTheScreenWaitsForOne) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  ASSERT_EQ(SCSI::UnlockTape(archivertest::kTape, 0, 1), 0);
  Begin();
  // The prompt blinks until the archiver's wait runs out and asks.
  ASSERT_TRUE(UntilRows(Pad(" INSERT TAPE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  EXPECT_TRUE(Saw(Pad("BACKUP:") + "|+ INSERT TAPE  +")) << Seen();
  ChangeTape(temp + "/new.tap");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad("BACKUP COMPLETE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  EXPECT_NE(TarList(tapeImage).find("PROJ07.TXT"), std::string::npos);
}

}  // namespace
}  // namespace archivedialogtest
