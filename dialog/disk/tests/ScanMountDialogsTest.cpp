// SCAN SCSI BUS and MOUNT / UNMOUNT with a disk image at id 0: each id's
// device as the wheel steps through them, the recorder's own adapter at id
// 7, absent and disabled ids; the mount screen's first choice and both ways
// through the mount procedure.
#include <gtest/gtest.h>

#include <string>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/disk/tests/DiskDialogFixture.h"

extern int32_t MORVU_majorVer;
extern int32_t MORVU_minorVer;

namespace scan_mount_dialogs_test {

namespace {

using namespace disktest;

class ScanMountTest : public DiskDialogTest {
 protected:
  // Dialog ticks until the row shows the text.
  void UntilRow(int row, std::string text) {
    text.resize(16, ' ');
    for (int i = 0; i < 400 && Plain(row == 0 ? Row0() : Row1(), text) != text; i++) DialogTicks(1);
    EXPECT_EQ(Plain(row == 0 ? Row0() : Row1(), text), text);
  }
};

TEST_F(ScanMountTest, TheScanShowsEachIdsDevice) {
  int const major = MORVU_majorVer, minor = MORVU_minorVer;
  MORVU_majorVer = 3;
  MORVU_minorVer = 41;
  controller->Prefs()->EnableDiskID(3, 0);
  // The scan is made as the screen opens, here on the test's thread: the
  // bus's waits let the clock run on.
  ClockRunning([&] { manager->PushDialog(new ScanSCSIDialog(0)); });
  Settle();
  Screen("0: MORVU    DISK", "IMAGE DISK");
  Key(Buttons::FASTFWD_FP);  // the detail field
  Key(Buttons::UP);
  EXPECT_EQ(Row0().substr(12, 3), "REV");
  Key(Buttons::REWIND_FP);
  Key(Buttons::UP);
  Screen("1: UNKNOWN  REV", "");
  Key(Buttons::REWIND_FP);
  Key(Buttons::FASTFWD_FP);
  Key(Buttons::DOWN);
  Screen("1: UNKNOWN  ????", "NO DEVICE 1");
  Key(Buttons::REWIND_FP);
  Key(Buttons::UP);
  Key(Buttons::UP);
  Screen("3: UNKNOWN", "DISABLED");
  for (int i = 0; i < 4; i++) Key(Buttons::UP);
  Screen("7: Qe CORP  CONT", "Qe SCSI ENGINE");
  Key(Buttons::FASTFWD_FP);
  Key(Buttons::UP);
  Screen("7: Qe CORP  REV", "0341");
  EXPECT_EQ(Logged("SCSI Scan: ID=3 DISABLED"), 1);
  // The SCAN SCSI key closes it.
  Key(kScanSCSIKey);
  EXPECT_TRUE(OnMain());
  controller->Prefs()->EnableDiskID(3, 1);
  MORVU_majorVer = major;
  MORVU_minorVer = minor;
}

TEST_F(ScanMountTest, TheMountScreenOpensOnWhatWouldChange) {
  ASSERT_NE(disk->MountedFlag(), 0);
  Show(new MountFilesystemDialog(0));
  Screen("FILESYSTEM:", " MOUNT  UNMOUNT");
  Key(Buttons::ENTER);  // UNMOUNT
  // The engine does not take the disk for a Broadcast-WAV volume: it may
  // be made portable first. NO.
  Screen("MAKE PORTABLE?", "     NO YES");
  Key(Buttons::ENTER);
  for (int i = 0; i < 400 && disk->MountedFlag() != 0; i++) DialogTicks(1);
  EXPECT_EQ(disk->MountedFlag(), 0);
  for (int i = 0; i < 20 && !OnMain(); i++) Key(Buttons::ENTER);
  Home();

  Show(new MountFilesystemDialog(0));
  Screen("FILESYSTEM:", " MOUNT  UNMOUNT");
  EXPECT_EQ(Row1()[1], '\x7F') << "MOUNT first";
  Key(Buttons::ENTER);
  for (int i = 0; i < 400 && disk->MountedFlag() == 0; i++) DialogTicks(1);
  EXPECT_NE(disk->MountedFlag(), 0);
  for (int i = 0; i < 20 && !OnMain(); i++) {
    DialogTicks(1);
    if (!OnMain()) Key(Buttons::ENTER);
  }
  Home();
}

}  // namespace

}  // namespace scan_mount_dialogs_test
