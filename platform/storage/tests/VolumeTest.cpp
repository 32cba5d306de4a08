/*
 * Builds volume folders under a temporary machine root and checks how they appear as volumes
 * through the roster, the volume objects, the fs_ and dev calls and the volume table itself. A
 * folder in "volumes" becomes a volume named after itself or after the label in its descriptor
 * file. The table is shared by the whole process, so each test begins by resetting it, and the
 * environment setting that admits host file systems is cleared before and after. Several tests
 * depend on when a walk happens, since folders are changed between one look at the table and the
 * next.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "NameWalk.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"
#include "platform/storage/VolumeTable.h"
#include "tests/support/TempMachineRoot.h"

namespace fs = std::filesystem;

namespace {

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("volume", "boot"));
    // A setting inherited from the shell would add the host's own file systems to the walks, which
    // expect exact lists.
    unsetenv("MORVU_HOST_VOLUMES");
    // Device numbers and unmounted names outlive a single look at the table, so they must not pass
    // from one test to the next.
    platform::VolumeTable::ResetForTest();
  }
  void TearDown() override {
    unsetenv("MORVU_HOST_VOLUMES");
    machine.Remove();
  }

  // Makes the volume's folder and returns its host path. Without a descriptor text no descriptor
  // file is written, which leaves a plain folder.
  std::string Folder(const std::string& name, const std::string& descriptor = "") {
    std::string path = machine.root + "/volumes/" + name;
    fs::create_directories(path);
    if (!descriptor.empty()) std::ofstream(path + "/.morvu-volume") << descriptor;
    return path;
  }

  // Names of the roster's walk, in order.
  static std::vector<std::string> Walk() {
    BVolumeRoster roster;
    return NamesOfWalk<BVolume>([&](BVolume* volume) { return roster.GetNextVolume(volume); });
  }

  // Looks a volume up in a fresh listing by its shown name, so a labelled folder is found by its
  // label: "MYFLOPPY", not "Floppy". The result is -1 when there is none.
  static int32 DeviceOf(const std::string& name) {
    for (const auto& r : platform::VolumeTable::Mounted())
      if (r.name == name) return static_cast<int32>(r.device);
    return -1;
  }

  testsupport::TempMachineRoot machine;
};

TEST_F(VolumeTest, BootVolumeIsTheMachineRootAndComesFirst) {
  // Made in reverse order, so that the expected walk shows sorting by name and not by creation.
  Folder("Zeta");
  Folder("Archive");
  BVolumeRoster roster;
  BVolume boot;
  ASSERT_EQ(roster.GetBootVolume(&boot), B_OK);
  EXPECT_EQ(boot.Device(), platform::VolumeTable::kBootDevice);
  char name[B_FILE_NAME_LENGTH];
  ASSERT_EQ(boot.GetName(name), B_OK);
  EXPECT_STREQ(name, "boot");  // the machine root's leaf
  BDirectory root;
  ASSERT_EQ(boot.GetRootDirectory(&root), B_OK);
  BEntry entry;
  ASSERT_EQ(root.GetEntry(&entry), B_OK);
  EXPECT_EQ(entry.SystemPath(), "/boot");
  EXPECT_GT(boot.Capacity(), 0);
  EXPECT_FALSE(boot.IsShared());

  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Archive", "Zeta"}));

  // The end stays the end until Rewind.
  BVolume v;
  while (roster.GetNextVolume(&v) == B_OK) {
  }
  EXPECT_EQ(roster.GetNextVolume(&v), B_BAD_VALUE);
  // The failed step also leaves the caller's volume uninitialized instead of holding the last one
  // found.
  EXPECT_EQ(v.InitCheck(), B_NO_INIT);
  roster.Rewind();
  ASSERT_EQ(roster.GetNextVolume(&v), B_OK);
  EXPECT_EQ(v.Device(), platform::VolumeTable::kBootDevice);
  EXPECT_EQ(roster.GetNextVolume(nullptr), B_BAD_VALUE);
}

TEST_F(VolumeTest, DescriptorGivesWhatAFolderCannot) {
  Folder("Floppy",
         "label=MYFLOPPY\ncapacity=1457664\nfree=4096\n"
         "device=/dev/disk/floppy/raw\nfs=fat\nremovable=1\n");
  Folder("Disc", "device=/dev/disk/ide/atapi/0/master/0/raw\nfs=udf\nreadonly=1\n");
  Folder("Net", "fs=ftp\nshared=1\n");
  // A number that does not parse, a line without "=" and a line without a key must not spoil the
  // valid fs line.
  Folder("Linux", "fs=ext2\ncapacity=abc\nbogus line\n=x\n");

  int32 floppy = DeviceOf("MYFLOPPY");
  ASSERT_GT(floppy, 0);
  BVolume volume(floppy);
  ASSERT_EQ(volume.InitCheck(), B_OK);
  EXPECT_EQ(volume.Capacity(), 1457664);
  EXPECT_EQ(volume.FreeBytes(), 4096);
  EXPECT_TRUE(volume.IsRemovable());
  EXPECT_FALSE(volume.IsReadOnly());
  BDirectory root;
  ASSERT_EQ(volume.GetRootDirectory(&root), B_OK);
  BEntry entry;
  ASSERT_EQ(root.GetEntry(&entry), B_OK);
  EXPECT_EQ(entry.SystemPath(), "/Floppy");  // the folder, not the label

  fs_info info;
  ASSERT_EQ(fs_stat_dev(floppy, &info), B_OK);
  EXPECT_EQ(info.dev, floppy);
  EXPECT_STREQ(info.device_name, "/dev/disk/floppy/raw");
  EXPECT_STREQ(info.fsh_name, "fat");
  EXPECT_STREQ(info.volume_name, "MYFLOPPY");
  EXPECT_TRUE(info.flags & B_FS_IS_REMOVABLE);
  // The capacity must survive the split into blocks without rounding. Blocks of 512 bytes give
  // exactly 2847, while 1024 would lose the last 512 bytes.
  EXPECT_EQ(info.total_blocks * info.block_size, 1457664);

  ASSERT_EQ(fs_stat_dev(DeviceOf("Disc"), &info), B_OK);
  EXPECT_STREQ(info.device_name, "/dev/disk/ide/atapi/0/master/0/raw");
  EXPECT_TRUE(info.flags & B_FS_IS_READONLY);
  EXPECT_TRUE(BVolume(DeviceOf("Disc")).IsReadOnly());
  EXPECT_TRUE(BVolume(DeviceOf("Net")).IsShared());
  ASSERT_EQ(fs_stat_dev(DeviceOf("Linux"), &info), B_OK);
  EXPECT_STREQ(info.fsh_name, "ext2");
  EXPECT_GT(BVolume(DeviceOf("Linux")).Capacity(), 0);  // a bad capacity is ignored

  // A missing result buffer and an unknown device are told apart by their status.
  EXPECT_EQ(fs_stat_dev(floppy, nullptr), B_BAD_VALUE);
  EXPECT_EQ(fs_stat_dev(999, &info), B_ENTRY_NOT_FOUND);
}

TEST_F(VolumeTest, LongLabelIsCutToTheFields) {
  std::string label(300, 'L');
  Folder("Long", "label=" + label + "\nfs=" + std::string(100, 'f') + "\n");
  // The lookup uses all 300 characters, so the table keeps the label whole; only the fixed-size
  // fields cut it.
  int32 device = DeviceOf(label);
  ASSERT_GT(device, 0);
  char name[B_FILE_NAME_LENGTH];
  ASSERT_EQ(BVolume(device).GetName(name), B_OK);
  // One place in the buffer belongs to the terminator, hence the length less one.
  EXPECT_EQ(std::string(name), label.substr(0, B_FILE_NAME_LENGTH - 1));
  fs_info info;
  ASSERT_EQ(fs_stat_dev(device, &info), B_OK);
  EXPECT_EQ(std::string(info.volume_name), label.substr(0, B_FILE_NAME_LENGTH - 1));
  EXPECT_EQ(std::string(info.fsh_name), std::string(B_OS_NAME_LENGTH - 1, 'f'));
}

TEST_F(VolumeTest, DeviceNumbersAreStableAndAVanishedVolumeAnswersCleanly) {
  std::string a = Folder("A");
  Folder("B");
  dev_t da = DeviceOf("A"), db = DeviceOf("B");
  EXPECT_NE(da, db);
  EXPECT_NE(da, platform::VolumeTable::kBootDevice);

  BVolumeRoster roster;
  BVolume v;
  ASSERT_EQ(roster.GetNextVolume(&v), B_OK);  // snapshot taken: boot, A, B
  // Created while the folder still exists, so that the checks below cover an object that outlives
  // its volume.
  BVolume volumeA(da);
  fs::remove_all(a);
  ASSERT_EQ(roster.GetNextVolume(&v), B_OK);  // A went away: passed over
  EXPECT_EQ(v.Device(), db);
  EXPECT_EQ(roster.GetNextVolume(&v), B_BAD_VALUE);

  char name[B_FILE_NAME_LENGTH];
  EXPECT_EQ(volumeA.GetName(name), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(volumeA.Capacity(), 0);
  BDirectory dir;
  EXPECT_EQ(volumeA.GetRootDirectory(&dir), B_ENTRY_NOT_FOUND);
  // A new object for the vanished number fails in the same way as the old one.
  EXPECT_EQ(BVolume(da).InitCheck(), B_ENTRY_NOT_FOUND);

  Folder("A");
  // "0first" sorts before "A", so numbers handed out by position would shift here; A and B must
  // keep theirs.
  Folder("0first");
  EXPECT_EQ(DeviceOf("A"), da);  // back with its number
  EXPECT_EQ(DeviceOf("B"), db);
  dev_t dn = DeviceOf("0first");
  EXPECT_NE(dn, da);
  EXPECT_NE(dn, db);

  // next_dev walks the same volumes.
  std::set<dev_t> seen;
  int32 cookie = 0;
  // The cast brings out the negative value that ends the walk, which a plain dev_t may hide
  // because it is unsigned on Linux.
  for (dev_t d; static_cast<int32>(d = next_dev(&cookie)) >= 0;) {
    // The insertion reports false for a device already seen, so a repeat is caught.
    EXPECT_TRUE(seen.insert(d).second);
  }
  EXPECT_EQ(seen, (std::set<dev_t>{platform::VolumeTable::kBootDevice, da, db, dn}));

  EXPECT_EQ(dev_for_path("/boot/home"), platform::VolumeTable::kBootDevice);
  // Neither x nor y exists; the first component alone decides the volume.
  EXPECT_EQ(dev_for_path("/A/x/y"), da);
  EXPECT_EQ(static_cast<status_t>(dev_for_path("/nowhere")), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(static_cast<status_t>(dev_for_path(nullptr)), B_BAD_VALUE);
}

TEST_F(VolumeTest, NonFoldersAndHiddenNamesAreNoVolumes) {
  Folder("Real");
  fs::create_directories(machine.root + "/volumes/.hidden");
  std::ofstream(machine.root + "/volumes/afile") << "x";
  // The link's target does not exist, so it cannot count as a folder.
  fs::create_symlink(machine.root + "/volumes/missing", machine.root + "/volumes/Dangling");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Real"}));

  // A "volumes" that is not a folder leaves the boot volume alone.
  fs::remove_all(machine.root + "/volumes");
  std::ofstream(machine.root + "/volumes") << "x";
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot"}));
}

TEST_F(VolumeTest, FoldersNamedLikeTheSystemFoldersAreNoVolumes) {
  // "/boot" is the machine root and "/dev" the devices: a volume folder of
  // either name could never be reached as "/<Name>".
  Folder("boot");
  Folder("dev");
  Folder("Real");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Real"}));
  EXPECT_EQ(dev_for_path("/boot/x"), platform::VolumeTable::kBootDevice);
  // Nor a host file system linked under such a name.
  setenv("MORVU_HOST_VOLUMES", "1", 1);
  // The real folder must go first, or the link could not take its name.
  fs::remove_all(machine.root + "/volumes/boot");
  fs::create_directories(machine.temp + "/stick");
  fs::create_symlink(machine.temp + "/stick", machine.root + "/volumes/boot");
  for (const auto& r : platform::VolumeTable::Mounted()) {
    // The boot volume rightly owns "/boot", so only the others are checked.
    if (!r.boot) {
      EXPECT_NE(r.systemRoot, "/boot") << r.hostRoot;
    }
  }
}

TEST_F(VolumeTest, MountAndUnmountVolumeFolders) {
  Folder("Archive");
  dev_t device = DeviceOf("Archive");
  ASSERT_EQ(fs_unmount_volume("/Archive", 0), B_OK);
  // Unmounting hides the folder from the walk without touching the disk, and the table remembers
  // that until it is mounted again.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot"}));
  EXPECT_TRUE(fs::is_directory(machine.root + "/volumes/Archive"));  // the folder stays
  EXPECT_EQ(BVolume(device).InitCheck(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(fs_unmount_volume("/Archive", 0), B_BAD_VALUE);  // not mounted

  ASSERT_EQ(fs_mount_volume("/Archive", nullptr, nullptr, 0), B_OK);
  // Mounting again gives the volume its former device number.
  EXPECT_EQ(DeviceOf("Archive"), device);
  EXPECT_EQ(fs_mount_volume("/Archive", nullptr, nullptr, 0), B_BUSY);

  struct Case {
    const char* where;
    status_t unmount;
  } const cases[] = {
      {"/boot", B_NOT_ALLOWED},  {"/Nothing", B_ENTRY_NOT_FOUND}, {"/a/b", B_BAD_VALUE},
      {"/.hidden", B_BAD_VALUE}, {"relative", B_BAD_VALUE},
  };
  // The boot volume may not be unmounted, a well-formed name without a folder is not found, and a
  // nested, hidden or relative path is no volume path at all.
  for (const auto& c : cases) EXPECT_EQ(fs_unmount_volume(c.where, 0), c.unmount) << c.where;
  EXPECT_EQ(fs_unmount_volume(nullptr, 0), B_BAD_VALUE);

  // A device cannot be mounted here; the empty folder made for it is no volume.
  Folder("Part");
  // No walk has listed Part before this call, so the folder still counts as a bare mount point and
  // stays out of the lists after the failure.
  EXPECT_EQ(fs_mount_volume("/Part", "/dev/disk/ide/ata/0/master/0/0_1", "fat", 0), B_UNSUPPORTED);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Archive"}));

  EXPECT_EQ(fs_unmount_volume("/Part", 0), B_BAD_VALUE);  // it was never mounted

  // Mounting every volume folder again brings back what was unmounted, not
  // the empty mount point of the failed device mount.
  fs_unmount_volume("/Archive", 0);
  platform::VolumeTable::MountAll();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Archive"}));
  // Once that folder went away, a folder made under its name is a volume again.
  fs::remove(machine.root + "/volumes/Part");
  // This walk runs while Part is gone, so the table is read between the removal and the new
  // folder.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Archive"}));
  Folder("Part");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Archive", "Part"}));
  // An empty volume already listed stays a volume when a device mount on it fails.
  EXPECT_EQ(fs_mount_volume("/Part", "/dev/disk/ide/ata/0/master/0/0_1", "fat", 0), B_UNSUPPORTED);
  // The same failed mount as before has the opposite outcome, because the walk above had already
  // listed Part as a volume.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Archive", "Part"}));
}

TEST_F(VolumeTest, HostFileSystemsOnlyWhenTheSettingAllows) {
  // A link out of the machine root stands for a host file system.
  std::string outside = machine.temp + "/usbstick";
  fs::create_directories(outside);
  fs::create_directories(machine.root + "/volumes");
  fs::create_symlink(outside, machine.root + "/volumes/USBSTICK");
  Folder("Inner");
  // Without the setting the link is passed over, while the folder inside the root is listed as
  // usual.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Inner"}));

  setenv("MORVU_HOST_VOLUMES", "1", 1);
  auto volumes = platform::VolumeTable::Mounted();
  // Only a minimum can be asked for: boot, Inner and the link, plus whatever the machine running
  // the test has mounted.
  ASSERT_GE(volumes.size(), 3u);
  EXPECT_EQ(volumes[0].name, "boot");
  EXPECT_EQ(volumes[1].name, "Inner");
  bool found = false;
  // Starts after boot and Inner, whose places are fixed.
  for (size_t i = 2; i < volumes.size(); ++i) {
    EXPECT_TRUE(volumes[i].host) << volumes[i].name;  // host ones come last
    if (volumes[i].name == "USBSTICK") found = true;
  }
  EXPECT_TRUE(found);
  // Never unmounted from here.
  EXPECT_EQ(fs_unmount_volume("/USBSTICK", 0), B_UNSUPPORTED);
  // The host's own mounts became links in the volumes folder, never below it.
  for (const auto& e : fs::directory_iterator(machine.root + "/volumes"))
    if (e.is_symlink()) {
      EXPECT_FALSE(fs::read_symlink(e.path()).string().empty());
    }

  // The value "0" must act like no setting at all, and the host volumes leave the list again.
  setenv("MORVU_HOST_VOLUMES", "0", 1);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"boot", "Inner"}));
}

}  // namespace
