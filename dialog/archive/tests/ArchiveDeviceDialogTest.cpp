// The drive chooser on the simulated machine: the tape drive, the optical
// drives, the host volumes, the configured FTP server and the web target
// listed in letter order on the second row, walked with the keys, and the
// choice handed to the archiver; the refusals of drives that cannot serve.
#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/archive/tests/ArchiveDialogFixture.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "tests/support/HostDiskImage.h"
#include "iface/DVDStatus.h"
#include "tests/support/scsi/ImageTarget.h"

namespace archivedialogtest {
namespace archive_device_dialog_test {
namespace {

unsigned Letter(char c) { return 119u + static_cast<unsigned>(c - 'A'); }
unsigned Digit(int d) { return 109u + static_cast<unsigned>(d); }

// A target screen as the backup, restore and update choosers build it: a
// title, then the base; it closes once the base accepted.
class Chooser : public ArchiveDeviceDialog {
 public:
  Chooser(int mode, bool web)
      : ArchiveDeviceDialog(0, mode, true, true, true, web, true, true, true) {}
  void AddFields() override {
    AddField(new StaticField(0, 0, 0, "BACKUP TO:"));
    ArchiveDeviceDialog::AddFields();
  }
  int Accept() override {
    accepted = ArchiveDeviceDialog::Accept();
    return accepted >= 0 ? Complete() : Continue();
  }
  static int accepted;
};
int Chooser::accepted = -2;

class ArchiveDeviceDialogTest : public ArchiveDialogTest {
 protected:
  static constexpr unsigned kEmptyDrive = 6;
  void SetUp() override {
    ArchiveDialogTest::SetUp();
    Chooser::accepted = -2;
    hostdisk::MakeVolumeFolder(root, "Data");
    Prefs* prefs = controller->Prefs();
    prefs->NetworkTransferProtocolFlag(1);
    prefs->NetworkServerName("ftp.studio");
    prefs->NetworkServerConfiguredFlag(1);
    // An optical drive with no disc in it.
    sim::ImageTarget::Options o;
    o.deviceType = SCSIDevice::kOptical;
    o.blockLength = 2048;
    o.vendor = "MATSHITA";
    o.product = "LF-D200";
    SCSI::InstallDevice(kEmptyDrive, new sim::ImageTarget(kEmptyDrive, temp + "/nodisc.img", o));
  }
  void TearDown() override {
    DVD_status = 0;
    ArchiveDialogTest::TearDown();
  }
  // Opens the chooser from a screen below, on the dialog task, and waits
  // for its scan to end.
  void Open(int mode, bool web) {
    Push(new Opener([mode, web] { return new Chooser(mode, web); }));
    Key(Buttons::ENTER);
    ASSERT_TRUE(Until([&] {
      return typeid(*manager->CurDialog()) == typeid(Chooser) && Row0() == Pad("BACKUP TO:") &&
             Row1().find(':') != std::string::npos;
    })) << Seen()
        << log->Text();
    Ticks(2);
  }
  // The second rows of the whole list: DOWN steps back to the first drive,
  // UP on to the last.
  std::string Walk() {
    for (int i = 0; i < 20; i++) Key(Buttons::DOWN);
    std::string all = Row1() + "\n";
    for (int i = 0; i < 20; i++) {
      std::string const before = Row1();
      Key(Buttons::UP);
      if (Row1() == before) break;
      all += Row1() + "\n";
    }
    return all;
  }
};

TEST_F(ArchiveDeviceDialogTest, TheMachinesDrivesAreListedAndTheChoiceReachesTheArchiver) {
  LoadTape();
  StartTasks(-1);
  archiver->ResetDevice();
  controller->Prefs()->ArchiveDevice(static_cast<int>(archivertest::kTape));
  Open(1, true);
  // The preferred drive is shown first.
  EXPECT_EQ(Row1(), "4:TAPE AIT      ") << Seen() << log->Text();
  // Every kind of drive the machine has, in letter order: the audio disk,
  // the tape, the empty DVD-RAM drive, the boot volume and a host volume,
  // the configured FTP server and the web target.
  EXPECT_EQ(Walk(),
            "3:AUDIOVOL      \n4:TAPE AIT      \n6:DVD no disk   \nC:boot          \n"
            "E:Data          \nN:ftp.studio    \nWEB:localhost   \n")
      << log->Text();
  // A letter key goes to the drive of that letter.
  Key(Letter('C'));
  EXPECT_EQ(Row1(), "C:boot          ");
  Key(Digit(4));
  EXPECT_EQ(Row1(), "4:TAPE AIT      ");
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until([&] { return Chooser::accepted != -2; })) << Seen();
  EXPECT_EQ(Chooser::accepted, 0);
  EXPECT_EQ(archiver->Device(), static_cast<int>(archivertest::kTape));
  EXPECT_EQ(controller->Prefs()->ArchiveDevice(), static_cast<int>(archivertest::kTape));
}

// Drives that cannot serve are refused with the reason, and the archiver
// keeps its device; the web target is taken as it is.
TEST_F(ArchiveDeviceDialogTest, RefusedDrivesSayWhyAndLeaveTheArchiverAlone) {
  LoadTape();
  StartTasks(static_cast<int>(archivertest::kTape));
  controller->Prefs()->ArchiveDevice(-1);
  Open(1, true);
  EXPECT_EQ(Row1(), "3:AUDIOVOL      ");  // no preference: the first drive

  // SPACE tells the drive's free room.
  Key(Buttons::SPACE);
  EXPECT_EQ(Row1(), "PRESS ANY BUTTON");
  EXPECT_NE(Row0().find(" AVAILABLE"), std::string::npos) << Row0();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "3:AUDIOVOL      ");

  // A disk id switched off in the settings.
  controller->Prefs()->EnableDiskID(3, 0);
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows("   DISK ID: 3   ", "  IS DISABLED   ", 40)) << Seen();
  ASSERT_TRUE(UntilRows(Pad("BACKUP TO:"), "3:AUDIOVOL      ", 60)) << Seen();
  EXPECT_EQ(Chooser::accepted, -1);
  controller->Prefs()->EnableDiskID(3, 1);

  // The optical drive holds no disc: after its 30 s wait to load, the
  // message, and the tray opens.
  Key(Digit(6));
  EXPECT_EQ(Row1(), "6:DVD no disk   ");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRows("     INSERT     ", "      DISK      ", 800)) << Seen() << log->Text();
  ASSERT_TRUE(UntilRows(Pad("BACKUP TO:"), "6:DVD no disk   ", 60)) << Seen();
  EXPECT_EQ(Chooser::accepted, -1);
  EXPECT_EQ(archiver->Device(), static_cast<int>(archivertest::kTape));

  // The web target: accepted, the preferences untouched.
  Key(Letter('W'));
  EXPECT_EQ(Row1(), "WEB:localhost   ");
  int const before = controller->Prefs()->ArchiveDevice();
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until([&] { return Chooser::accepted == 0; }, 60)) << Seen();
  EXPECT_EQ(controller->Prefs()->ArchiveDevice(), before);
  EXPECT_EQ(archiver->Device(), static_cast<int>(archivertest::kTape));
}

// While the multi drive loads, the second row blinks its state and only
// the cancel keys act; once the drive is ready the drives are listed again.
TEST_F(ArchiveDeviceDialogTest, WhileTheMultiDriveLoadsTheRowBlinksAndTheKeysWait) {
  LoadTape();
  StartTasks(-1);
  controller->Prefs()->ArchiveDevice(static_cast<int>(archivertest::kTape));
  Open(1, false);
  ASSERT_EQ(Row1(), "4:TAPE AIT      ");
  DVD_status = B_DEV_NOT_READY;
  ASSERT_TRUE(UntilRows(Pad("BACKUP TO:"), "+   LOADING    +", 40)) << Seen();
  ASSERT_TRUE(UntilRows(Pad("BACKUP TO:"), "    LOADING     ", 40)) << Seen();
  Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  Ticks(2);
  EXPECT_EQ(Chooser::accepted, -2);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(Chooser));
  DVD_status = B_DEV_DOOR_OPEN;
  ASSERT_TRUE(Until([&] { return Row1().find("UNLOADING") != std::string::npos; }, 40)) << Seen();

  // Ready: the list is built again and the keys act on it.
  DVD_status = 0;
  ASSERT_TRUE(UntilRows(Pad("BACKUP TO:"), "4:TAPE AIT      ", 60)) << Seen();
  Key(Buttons::DOWN);
  EXPECT_EQ(Row1(), "3:AUDIOVOL      ");
  Key(Buttons::UP);
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until([&] { return Chooser::accepted != -2; }, 60)) << Seen();
  EXPECT_EQ(Chooser::accepted, 0);
  EXPECT_EQ(archiver->Device(), static_cast<int>(archivertest::kTape));
}

}  // namespace
}  // namespace archive_device_dialog_test
}  // namespace archivedialogtest
