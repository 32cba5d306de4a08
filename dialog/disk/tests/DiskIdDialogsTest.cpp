// ENABLE DISK ID and MAKE PORTABLE: a mounted audio disk cannot be
// disabled (and nothing changes then), a change reaches the preferences
// and the file system and is logged; the conversion needs mounted disks.
#include <gtest/gtest.h>

#include <string>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/disk/tests/DiskDialogFixture.h"

namespace disk_id_dialogs_test {
namespace {

using namespace disktest;

// Disk 0 is the engine's mounted audio volume.
class AudioVolumeEngine : public DiskEngine {
 public:
  int IsMountedAudioVolume(int id) const override { return id == 0 && MountedFlag() != 0; }
};

class DiskIdTest : public WithEngine<AudioVolumeEngine> {
 protected:
  // The field of id n set to Y or n.
  void Set(int n, char value) {
    Key(Buttons::REWIND_FP);
    for (int i = 0; i < 7; i++) Key(Buttons::REWIND_FP);
    for (int i = 0; i < n; i++) Key(Buttons::FASTFWD_FP);
    Key(Letter(value == 'n' ? 'N' : 'Y'));
  }
  // Id 2 set to Y or n from the row as it opens, then accepted.
  void Change(std::string const& opens, char value) {
    Show(new EnableDiskIDDialog(0));
    Screen("DISK ID: 0123456", opens);
    Set(2, value);
    Key(Buttons::ENTER);
    Home();
  }
  Prefs* P() const { return controller->Prefs(); }
};

TEST_F(DiskIdTest, AMountedDiskCannotBeDisabledAndAChangeIsStoredAndLogged) {
  Show(new EnableDiskIDDialog(0));
  Screen("DISK ID: 0123456", "ENABLE:  YYYYYYY");
  Set(2, 'n');
  Set(0, 'n');
  Screen("DISK ID: 0123456", "ENABLE:  nYnYYYY");
  Key(Buttons::ENTER);
  Screen(" CAN'T DISABLE ", "  DISK MOUNTED  ");
  EXPECT_EQ(Logged("Can't disable mounted audio volume 0"), 1);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_TRUE(P()->IsDiskIDEnabled(2)) << "nothing changed";

  Change("ENABLE:  YYYYYYY", 'n');
  EXPECT_FALSE(P()->IsDiskIDEnabled(2));
  EXPECT_EQ(FileSystem::IsDiskIDEnabled(2), 0);
  EXPECT_EQ(Logged("Ignore Disk ID=2 on Scan"), 1);

  Change("ENABLE:  YYnYYYY", 'Y');
  EXPECT_TRUE(P()->IsDiskIDEnabled(2));
  EXPECT_NE(FileSystem::IsDiskIDEnabled(2), 0);
  EXPECT_EQ(Logged("Enable Disk ID=2 on Scan"), 1);
}

TEST_F(DiskIdTest, MakePortableNeedsMountedDisks) {
  disk->Unmount(0);
  Show(new MakeDiskPortableDialog(0));
  Screen("CAN'T CONVERT", "NO DISKS MOUNTED");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  disk->Mount();

  Show(new MakeDiskPortableDialog(0));
  Screen("MAKE PORTABLE", "DISK?    NO");
  Key(Buttons::ENTER);  // NO
  EXPECT_TRUE(OnMain());

  Show(new MakeDiskPortableDialog(0));
  Key(Letter('Y'));
  Screen("MAKE PORTABLE", "DISK?    YES");
  Key(Buttons::ENTER);
  for (int i = 0; i < 400 && Row0() != "  DISK IS NOW   "; i++) DialogTicks(1);
  Screen("  DISK IS NOW   ", "    PORTABLE    ");
  Key(Buttons::ENTER);
  Home();
}

}  // namespace

}  // namespace disk_id_dialogs_test
