// The backup and restore runs over the real archiver and the simulated tape
// drive: the size and time questions before a backup, a refusal that leaves
// the tape alone, the restore variants and the block-address entry. GNU tar
// reads the tape the runs leave.
#include "dialog/archive/BackupDialogs.h"
#include "dialog/frame/StatusDialogs.h"
#include "dialog/archive/tests/ArchiveDialogFixture.h"
#include "model/DataSet.h"

namespace archivedialogtest {
namespace {

constexpr unsigned kYes = Buttons::LETTER_A + 'Y' - 'A';

class BackupRunTest : public ArchiveDialogTest {
 protected:
  void Begin(int showSize) {
    MakeProject("FOUR TRACKS");
    LoadTape();
    engine->Mount();
    StartTasks(static_cast<int>(archivertest::kTape));
    controller->Prefs()->ShowBackupSize(showSize);
    SelectProject();
  }
  // A run opened on the dialog task, as the chain's last step opens it.
  void Open(std::function<Dialog*()> make) {
    Push(new Opener(std::move(make)));
    Key(Buttons::ENTER);
  }
  std::string TarList() {
    std::string const file = temp + "/list.tar";
    std::ofstream(file, std::ios::binary) << archivertest::TapeData(tapeImage);
    return archivertest::Shell("tar -tif " + file);
  }
  long long TapeBytes() const {
    return static_cast<long long>(std::filesystem::file_size(tapeImage));
  }
  // The run closed with its cancel text: the archiver idle, the tape as it was.
  void ExpectCancelled(long long tapeBefore) {
    ASSERT_TRUE(UntilRows(Pad("BACKUP CANCELLED"), "PRESS ANY BUTTON")) << Seen() << log->Text();
    Key(Buttons::ENTER);
    EXPECT_EQ(dynamic_cast<BackupDialog*>(manager->CurDialog()), nullptr);
    EXPECT_EQ(archiver->State(), Archiver::kIdle);
    EXPECT_EQ(TapeBytes(), tapeBefore);
  }
  bool Restored(char const* name) const {
    for (int n = 1; n <= 999; n++)
      if (Project const* p = controller->System()->Projects()->GetProject(n);
          p->IsDefined() && std::string(p->Name()).rfind(name, 0) == 0)
        return true;
    return false;
  }
};

TEST(BackupEstimate, MinutesByRateAndDevice) {
  struct Case {
    unsigned long blocks;
    long rate;
    bool tape;
    long minutes;
  } const cases[] = {
      {2'048'000, 1230, true, 15},  // 13 of transfer, the load, one winding
      {2'048'000, 1230, false, 13}, {1'000, 1230, false, 1},  // under a minute is one
      {1'000, 1230, true, 3},       {8'192'000, 1230, true, 55 + 1 + 4},
      {1'000, 0, false, 1},  // a device without a known rate
  };
  for (auto const& c : cases)
    EXPECT_EQ(BackupDialog::EstimateMinutes(c.blocks, c.rate, c.tape), c.minutes)
        << c.blocks << " blocks at " << c.rate << (c.tape ? " to tape" : "");
}

// The time question on a tape: YES runs the backup; tar lists the set.
TEST_F(BackupRunTest, TheTimeQuestionAnsweredYesBacksUp) {
  Begin(2);
  Open([] { return new BackupDialog("BACKUP:", 0); });
  ASSERT_TRUE(UntilRows(Pad("3 MINUTES"), "PROCEED? NO YES ")) << Seen() << log->Text();
  Key(Buttons::ENTER);  // YES is offered first
  ASSERT_TRUE(UntilRows(Pad("BACKUP COMPLETE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  EXPECT_NE(log->Text().find("Backup 1 projects in 1 dataset(s)"), std::string::npos);
  Key(Buttons::ENTER);
  std::string const tar = TarList();
  EXPECT_NE(tar.find("PROJ07.TXT"), std::string::npos) << tar;
  for (auto const& [id, bytes] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_NE(tar.find(name), std::string::npos) << name;
  }
}

// The size question answered NO: the cancel text, the archiver idle, the
// tape untouched and the selection kept for another try.
TEST_F(BackupRunTest, TheSizeQuestionAnsweredNoStartsNothing) {
  Begin(1);
  long long const before = TapeBytes();
  Open([] { return new BackupDialog("BACKUP:", 0); });
  ASSERT_TRUE(Until([&] { return Reads(Row1(), "PROCEED? NO YES "); })) << Seen() << log->Text();
  EXPECT_NE(Row0().find(" REQUIRED"), std::string::npos) << Row0();
  EXPECT_EQ(Row0()[0], ' ');
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  ExpectCancelled(before);
}

TEST_F(BackupRunTest, RefusedWithoutDisksOrDevice) {
  Begin(0);
  engine->Unmount(0);
  Open([] { return new BackupDialog("BACKUP:", 0); });
  EXPECT_TRUE(UntilRows(Pad("NO DISKS MOUNTED"), "PRESS ANY BUTTON")) << Seen();
  Key(Buttons::ENTER);
  EXPECT_EQ(dynamic_cast<TapeDialog*>(manager->CurDialog()), nullptr);
  Open([] { return new RestoreAllDialog(0); });
  EXPECT_TRUE(UntilRows(Pad("NO DISKS MOUNTED"), "PRESS ANY BUTTON")) << Seen();
  Key(Buttons::ENTER);

  engine->Mount();
  archiver->ResetDevice();
  Open([] { return new BackupDialog("BACKUP:", 0); });
  EXPECT_TRUE(UntilRows(Pad(" ARCHIVE DEVICE"), Pad(" ID 4 NOT FOUND"))) << Seen();
  Key(Buttons::ENTER);
  Open([] { return new RestoreAllDialog(0); });
  EXPECT_TRUE(UntilRows(Pad(" ARCHIVE DEVICE"), Pad("   NOT FOUND"))) << Seen();
  Key(Buttons::ENTER);
  EXPECT_EQ(dynamic_cast<TapeDialog*>(manager->CurDialog()), nullptr);
  EXPECT_EQ(archiver->State(), Archiver::kIdle);
}

// A backup staged for a blank disc that the disc cannot take (here no disc
// at all: no room): refused with the excess, nothing written, the run closed.
TEST_F(BackupRunTest, AStagedBackupTheDiscCannotTakeIsRefused) {
  Begin(0);
  long long const before = TapeBytes();
  controller->ArchiveWriteMode(2);
  Open([] { return new BackupDialog("BACKUP:", 0); });
  ASSERT_TRUE(Until([&] { return Reads(Row0(), "DATA DOESN'T FIT"); })) << Seen() << log->Text();
  EXPECT_NE(Row1().find(" OVER LIMIT"), std::string::npos) << Row1();
  EXPECT_NE(log->Text().find("Can't add file: "), std::string::npos) << log->Text();
  Key(Buttons::ENTER);
  ExpectCancelled(before);
  controller->ArchiveWriteMode(0);
}

// A write-protected tape: the archiver's message, the wait for another
// tape cancelled; the tape and the project as they were.
TEST_F(BackupRunTest, AWriteProtectedTapeIsLeftAsItWas) {
  Begin(0);
  tape->AddFault({sim::ScsiFault::kWriteProtect, 0, ~0ULL, -1});
  long long const before = static_cast<long long>(std::filesystem::file_size(tapeImage));
  Open([] { return new BackupDialog("BACKUP:", 0); });
  ASSERT_TRUE(UntilRows(Pad("WRITE PROTECTED"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows(Pad(" INSERT TAPE"), "PRESS ANY BUTTON")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  Key(Buttons::CANCEL);
  EXPECT_EQ(Row0(), Pad("CANCEL BACKUP?"));
  Key(kYes);
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilResult("BACKUP CANCELLED")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_EQ(archiver->State(), Archiver::kIdle);
  EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(tapeImage)), before);
  EXPECT_EQ(Regions(kProject), signature) << log->Text();
}

// A backup, then its set restored by each variant onto a fresh disk.
TEST_F(BackupRunTest, TheRestoreVariantsBringTheProjectBack) {
  Begin(0);
  Open([] { return new BackupDialog("BACKUP:", 0); });
  ASSERT_TRUE(UntilResult("BACKUP COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  Ticks(2);

  FreshDisk();
  Open([] { return new RestoreDataSetsDialog(0); });
  ASSERT_TRUE(UntilRow0("PROJ 01/01 NAME^")) << Seen() << log->Text();
  EXPECT_EQ(archiver->RestoreSelection(), 1);
  Key(Buttons::SPACE);
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilResult("RESTORE COMPLETE")) << Seen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(Restored("FOUR TRACKS")) << log->Text();
  Ticks(2);

  FreshDisk();
  seen.clear();
  Open([] { return new RestoreAllDialog(0); });
  ASSERT_TRUE(UntilResult("RESTORE COMPLETE")) << Seen() << log->Text();
  // Everything, from the catalogue on: no set to pick.
  for (auto const& rows : seen) EXPECT_NE(rows.rfind("PROJ ", 0), 0u) << Seen();
  EXPECT_EQ(archiver->RestoreStartBlock(), RestoreDialog::kFromCatalogue);
  Key(Buttons::ENTER);
  EXPECT_TRUE(Restored("FOUR TRACKS")) << log->Text();
}

// The block address typed in hex starts a restore of everything there;
// CANCEL on the entry screen starts nothing.
TEST_F(BackupRunTest, TheBlockAddressEntryStartsARestoreThere) {
  Begin(0);
  Open([] { return new RestoreLBADialog(0); });
  EXPECT_TRUE(UntilRows(Pad("RESTORE FROM"), Pad("LBA#: 00000000"))) << Seen();
  Key(Buttons::CANCEL);
  EXPECT_EQ(dynamic_cast<RestoreLBADialog*>(manager->CurDialog()), nullptr);
  EXPECT_EQ(archiver->State(), Archiver::kIdle);
  EXPECT_EQ(log->Text().find("Restore from LBA#"), std::string::npos);

  Open([] { return new RestoreLBADialog(0); });
  for (unsigned key : {Buttons::LETTER_A, Buttons::DIGIT0, Buttons::DIGIT0, Buttons::DIGIT0})
    Key(key);
  EXPECT_TRUE(Reads(Row1(), Pad("LBA#: 0000a000"))) << Row1();
  Key(Buttons::ENTER);
  EXPECT_NE(log->Text().find("Restore from LBA# 0000a000H"), std::string::npos) << log->Text();
  ASSERT_NE(dynamic_cast<RestoreLBATapeDialog*>(manager->CurDialog()), nullptr);
  EXPECT_EQ(archiver->RestoreSelection(), 0);
  EXPECT_EQ(archiver->RestoreStartBlock(), 0xA000UL);
  // Nothing to rescue on a blank tape: the run waits for another tape or
  // fails; cancelled or failed, its end closes the entry screen with it.
  bool asked = false;
  ASSERT_TRUE(Until([&] {
    if (typeid(*manager->CurDialog()) == typeid(MessageDialog)) {
      if (Rows() == "RESTORE CANCEL'D|PRESS ANY BUTTON" ||
          Rows() == Pad("RESTORE FAILED") + "|PRESS ANY BUTTON")
        return true;
      Key(Buttons::ENTER);
    } else if (!asked && dynamic_cast<RestoreLBATapeDialog*>(manager->CurDialog()) != nullptr) {
      Key(Buttons::CANCEL);
      if (Row0() == Pad("CANCEL RESTORE?")) {
        asked = true;
        Key(kYes);
        Key(Buttons::ENTER);
      }
    }
    return false;
  })) << Seen()
      << log->Text();
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(Opener));
}

}  // namespace
}  // namespace archivedialogtest
