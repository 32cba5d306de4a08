/*
 * Checks mounting, classing and unmounting of host volumes, the optical media queries, the ATAPI
 * settings edit and the companion program check against simulated devices. A test first builds its
 * world: folders under root + "/volumes", disk images in the device registry, or image targets at
 * SCSI ids. Changed volume folders show in the file system's records after the next
 * MountAllHostVolumes, so tests alter folders first, mount, then ask. The volume table, the device
 * registry and the expert flag outlive a single test, which is why the fixture resets them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "MorvuSwitches.h"
#include "file/filelib/records/FileVolume.h"
#include "tests/support/HostDiskImage.h"
#include "tests/support/VolumeFixture.h"
#include "platform/app/Roster.h"
#include "platform/storage/DiskSetup.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"
#include "platform/storage/VolumeTable.h"
#include "tests/support/scsi/ImageTarget.h"
#include "tests/support/DeviceState.h"

namespace fs = std::filesystem;

namespace {

// The whole-disk entry of the first IDE master. Partition entries share its folder, with 0_0, 0_1
// and so on in place of "raw".
constexpr char kRaw[] = "/dev/disk/ide/ata/0/master/0/raw";

class HostVolumeTest : public voltest::VolumeTest {
 protected:
  // The table and the environment are cleared before the base set-up runs, so nothing it builds
  // can start from an earlier test's volumes or from a value inherited from the shell.
  void SetUp() override {
    platform::VolumeTable::ResetForTest();
    unsetenv("MORVU_HOST_VOLUMES");
    voltest::VolumeTest::SetUp();
  }
  void TearDown() override {
    auto& registry = platform::DeviceRegistry::Get();
    // The registry is shared by the whole process, so a disk left here would turn up as the boot
    // disk of the next test. The partition entries are listed too because MountDevice and
    // MountLogicalDrive can add them beside the raw one.
    for (const char* p : {kRaw, "/dev/disk/ide/ata/0/master/0/0_0",
                          "/dev/disk/ide/ata/0/master/0/0_1", "/dev/disk/ide/ata/0/master/0/0_2"})
      registry.Unregister(p);
    // A global that the ATAPI settings test changes; left set, it would switch later tests to the
    // expert path.
    MORVU_expertFlag = 0;
    voltest::VolumeTest::TearDown();
  }

  void Folder(std::string const& name, std::string const& descriptor = "") {
    hostdisk::MakeVolumeFolder(root, name, descriptor);
  }

  static int DeviceOf(std::string const& name) { return hostdisk::MountedDevice(name); }

  // Keeps the order of the volume table. Tests compare whole vectors, so a changed order fails
  // them just as a missing volume does.
  static std::vector<std::string> Mounted() {
    std::vector<std::string> names;
    for (auto const& r : platform::VolumeTable::Mounted()) names.push_back(r.name);
    return names;
  }

  // The first IDE disk with the given partitions.
  void BootDisk(std::vector<hostdisk::Partition> const& parts, uint8 type = B_DISK) {
    // An ASSERT in a helper leaves only the helper, not the test, so after a failure here the test
    // goes on without a registered disk. A second call in one test needs kRaw unregistered first,
    // as the partition count test does.
    std::string image = temp + "/ide0.img";
    ASSERT_TRUE(hostdisk::MakeDisk(image, parts, temp));
    disk = std::make_shared<hostdisk::ImageDisk>(image, type);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(kRaw, disk), B_OK);
  }

  std::shared_ptr<hostdisk::ImageDisk> disk;
};

TEST_F(HostVolumeTest, BootVolumeAloneIsTheSystemVolumeWithItsFolderMade) {
  ASSERT_FALSE(fs::exists(root + "/home/!MORVU!"));
  // Before "::" the compiler looks up only namespaces and types, so fs:: is the std::filesystem
  // alias while fs-> is the fixture's FileSystem pointer.
  fs::create_directories(root + "/home");
  fs->MountAllHostVolumes();
  EXPECT_EQ(fs->GetSystemDeviceID(), FileSystem::kBootID);
  EXPECT_EQ(fs->GetSystemDeviceBeID(), platform::VolumeTable::kBootDevice);
  EXPECT_STREQ(fs->GetSystemDeviceVolName(), "boot");
  EXPECT_TRUE(fs::is_directory(root + "/home/!MORVU!"));
  MoDirExplorer* explorer = fs->BootExplr(platform::VolumeTable::kBootDevice);
  ASSERT_NE(explorer, nullptr);
  EXPECT_TRUE(explorer->IsInitialized());
  char* path = nullptr;
  ASSERT_EQ(explorer->GetMountDirPath(path), 0);
  EXPECT_STREQ(path, "/boot/home/!MORVU!");
  EXPECT_GT(fs->Volume(FileSystem::kBootID)->Capacity(), 0);
  EXPECT_TRUE(log->Has("MountAllHostVolumes: set system device C:boot"));
  // No IDE disk is registered, so the probe of the master fails with "entry not found". That is
  // logged and does not keep the boot volume from becoming the system volume.
  EXPECT_TRUE(log->Has("InitCheck /dev/disk/ide/ata/0/master/0 rc 80006003 [B_ENTRY_NOT_FOUND]"));
  EXPECT_FALSE(fs->HasArchiveVolume());
}

TEST_F(HostVolumeTest, BootDiskWithPartitionsTakesTheArchivePartition) {
  // The log prints the device id in hex: 13 appears as D and -1 as FFFFFFFF. With two partitions
  // found, a missing archive volume leaves no system device at all; there is no falling back to
  // the boot volume.
  struct Case {
    const char* folder;
    int id;
    const char* logLine;
  } const cases[] = {
      {"archive", 13, "set system device D:archive"},
      {"Backup", -1, "set system device FFFFFFFF:\n"},
  };
  BootDisk({{"ONE", 4096}, {"TWO", 4096}, {"", 2048}});  // two file systems, one blank
  for (auto const& c : cases) {
    SCOPED_TRACE(c.folder);
    // The disk stays registered for both cases, but the volume folders and the log start afresh,
    // or the first case's archive folder and log lines would satisfy the second.
    fs::remove_all(root + "/volumes");
    Folder(c.folder);
    log->Clear();
    fs->MountAllHostVolumes();
    EXPECT_EQ(fs->GetSystemDeviceID(), c.id);
    EXPECT_TRUE(log->Has(c.logLine)) << log->Text();
    EXPECT_TRUE(log->Has("MountDevice /dev/disk/ide/ata/0/master/0/raw rc 2"));
    if (c.id == 13) {
      EXPECT_EQ(fs->GetSystemDeviceBeID(), DeviceOf("archive"));
      EXPECT_TRUE(fs->HasArchiveVolume());
      EXPECT_GT(fs->Volume(13)->Capacity(), 0);
    }
  }
}

TEST_F(HostVolumeTest, VolumesAreClassedByTheirPlatformFacts) {
  // Capacity alone makes a floppy: 1457664 bytes is still one, and a single byte more, as in
  // "Almost", is an ordinary volume.
  Folder("Floppy", "capacity=1457664\nfs=fat\n");
  Folder("Almost", "capacity=1457665\n");
  Folder("Disc", "device=/dev/disk/ide/atapi/1/master/0/raw\nfs=iso9660\n");
  Folder("Linux", "fs=ext2\n");
  Folder("Share", "fs=cifs\n");
  Folder("Shared", "shared=1\n");
  // Upper case here and lower case in the boot disk test: both spellings count as the archive
  // volume.
  Folder("ARCHIVE");
  fs->MountAllHostVolumes();

  EXPECT_EQ(fs->FloppyDevice().volumeID, FileSystem::kFloppyID);
  EXPECT_EQ(fs->GetFloppyDeviceBeID(), DeviceOf("Floppy"));
  EXPECT_EQ(fs->HostDVDDevice().volumeID, FileSystem::kHostDVDID);
  EXPECT_EQ(fs->HostDVDDevice().beDeviceID, DeviceOf("Disc"));
  EXPECT_STREQ(fs->HostDVDDevice().name, "Disc");
  // One partition: the boot volume stays "C" even with an archive volume,
  // until that overrides it (a later archive partition wins).
  EXPECT_EQ(fs->GetSystemDeviceID(), 13);
  EXPECT_STREQ(fs->GetSystemDeviceVolName(), "ARCHIVE");

  EXPECT_TRUE(log->Has("***Ignoring Unsupported OS on 'Linux'"));
  for (const char* name : {"Floppy", "Almost", "Disc", "ARCHIVE"})
    EXPECT_NE(fs->BootExplr(DeviceOf(name)), nullptr) << name;
  // Unsupported and network volumes are mounted, and so have a device id, but get no explorer.
  // "Share" is a network volume by its file system, "Shared" by its flag alone.
  for (const char* name : {"Linux", "Share", "Shared"})
    EXPECT_EQ(fs->BootExplr(DeviceOf(name)), nullptr) << name;

  BVolume almost(DeviceOf("Almost")), floppy(DeviceOf("Floppy"));
  EXPECT_TRUE(FileSystem::IsFloppyVolume(floppy));
  EXPECT_FALSE(FileSystem::IsFloppyVolume(almost));
  EXPECT_TRUE(FileSystem::IsNetworkVolume(BVolume(DeviceOf("Share"))));
  EXPECT_TRUE(FileSystem::IsNetworkVolume(BVolume(DeviceOf("Shared"))));
  EXPECT_FALSE(FileSystem::IsNetworkVolume(almost));
  EXPECT_TRUE(FileSystem::IsArchiveVolume(BVolume(DeviceOf("ARCHIVE"))));
  // A volume that went away: the file-system tests are false, nothing throws.
  fs::remove_all(root + "/volumes/Disc");
  BVolume gone;
  EXPECT_FALSE(FileSystem::IsAtapiVolume(gone));
  EXPECT_FALSE(FileSystem::IsUnsupportedOSVolume(gone));
  EXPECT_FALSE(FileSystem::IsNetworkVolume(gone));
  // Mounting again rebuilds the records, so the DVD entry falls back to -1 once the disc's folder
  // is gone.
  fs->MountAllHostVolumes();
  EXPECT_EQ(fs->HostDVDDevice().volumeID, -1);
}

// Volumes are taken in name order, which the names rely on: V31 is the 33rd counting boot, and
// ZFloppy comes after V33. The limit applies to explorers only, so the floppy record is still
// filled for a volume far beyond it.
TEST_F(HostVolumeTest, MoreThan32VolumesGetNoExplorerButTheirRecords) {
  for (int i = 0; i < 34; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "V%02d", i);
    Folder(name);
  }
  Folder("ZFloppy", "capacity=1457664\n");
  fs->MountAllHostVolumes();
  EXPECT_NE(fs->BootExplr(DeviceOf("V30")), nullptr);  // boot + V00..V30: 32 explorers
  EXPECT_EQ(fs->BootExplr(DeviceOf("V31")), nullptr);
  EXPECT_EQ(fs->GetFloppyDeviceBeID(), DeviceOf("ZFloppy"));
}

TEST_F(HostVolumeTest, LongNamesAreCutToTheRecord) {
  // The name comes from the label and not from the folder "D1". Of its 200 characters 30 are kept:
  // the 8 of the prefix, with slashes and colon unchanged, and 22 times x.
  std::string label(200, 'x');
  label.replace(0, 8, "/dev/ev:");
  Folder("D1", "label=" + label + "\ndevice=/dev/disk/ide/atapi/0/slave/0/raw\n");
  fs->MountAllHostVolumes();
  EXPECT_EQ(std::string(fs->HostDVDDevice().name), label.substr(0, 30));
}

TEST_F(HostVolumeTest, UnmountingTakesEveryVolumeButBootAndNetwork) {
  Folder("Data");
  Folder("Disc", "device=/dev/disk/ide/atapi/0/master/0/raw\n");
  Folder("Net", "fs=ftp\n");
  fs->MountAllHostVolumes();
  // Taken while the volume is mounted, since the id is needed after unmounting too. The same
  // folder must get the same id when it is mounted again.
  int const data = DeviceOf("Data");

  fs->UnMountHostVolume(data);
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"boot", "Disc", "Net"}));
  fs->MountAllHostVolumes();
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"boot", "Data", "Disc", "Net"}));
  EXPECT_EQ(DeviceOf("Data"), data);

  fs->UnMountDVDVolumes();
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"boot", "Data", "Net"}));
  EXPECT_FALSE(log->Has("Error unmounting"));

  // The volume folders stay on disk, so each later MountAllHostVolumes brings back what was
  // unmounted. The network volume stays mounted throughout.
  fs->UnMountAllHostVolumes();
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"boot", "Net"}));
  fs->MountAllHostVolumes();
  fs->UnMountDuringBootVolumes(0);
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"boot", "Net"}));
  // A volume that is mounted is asked to mount again; that is no failure.
  fs->MountAllHostVolumes();
  fs->MountHostVolume(data);
  EXPECT_FALSE(log->Has("MountHostVolume:"));
  fs->MountHostVolume(12345);  // no such device: nothing happens
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"boot", "Data", "Disc", "Net"}));
}

TEST_F(HostVolumeTest, RescanReachesTheDriversThatAreThere) {
  auto ide = std::make_shared<hostdisk::ImageDisk>("", B_DISK);
  ASSERT_EQ(platform::DeviceRegistry::Get().Register("/dev/disk/ide/rescan", ide), B_OK);
  fs->RescanRawDrivers();  // the SCSI entry is missing: passed over
  fs->NumBootVolPartitions();
  // One rescan from each of the two calls above: counting the partitions asks the driver to look
  // again as well.
  EXPECT_EQ(ide->rescans, 2);
  // TearDown's list does not hold this path, so the test has to remove it itself.
  platform::DeviceRegistry::Get().Unregister("/dev/disk/ide/rescan");
}

TEST_F(HostVolumeTest, PartitionsAreCountedOnlyOnARealMap) {
  EXPECT_EQ(MountDevice(kRaw, true), 0);  // no such device
  EXPECT_EQ(MountDevice(nullptr, true), 0);
  EXPECT_EQ(MountDevice("/dev/null", true), 0);  // never the host's own devices
  // Three partitions, but the blank one holds no file system and is not counted, hence 2.
  BootDisk({{"ONE", 4096}, {"", 2048}, {"THREE", 4096}});
  EXPECT_EQ(MountDevice(kRaw, true), 2);
  EXPECT_EQ(fs->NumBootVolPartitions(), 2);
  platform::DeviceRegistry::Get().Unregister(kRaw);
  // The map on this disk is valid, so the 0 below comes from the device type alone.
  BootDisk({{"ONE", 4096}}, B_CD);
  EXPECT_EQ(MountDevice(kRaw, true), 0);  // a CD is not probed
}

TEST_F(HostVolumeTest, LogicalDriveGetsItsDeviceAndMountPoint) {
  BootDisk({{"ONE", 4096}, {"TWO", 4096}});
  // Mounting partitions needs privileges this host does not grant: each one
  // fails cleanly and leaves its mount-point folder, which is no volume.
  EXPECT_EQ(MountDevice(kRaw, false), 2);
  EXPECT_TRUE(fs::is_directory(root + "/volumes/ONE"));
  EXPECT_TRUE(fs::is_directory(root + "/volumes/TWO"));
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"boot"}));
  // Nor does it become one when the host volumes are mounted again.
  fs->MountAllHostVolumes();
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"boot"}));

  // The partition device reads its window of the disk: the FAT label is there.
  int fd = dev_open("/dev/disk/ide/ata/0/master/0/0_1", O_RDONLY);
  ASSERT_GE(fd, 0);
  char boot[512];
  ASSERT_EQ(read_pos(fd, 0, boot, sizeof boot), 512);
  dev_close(fd);
  // Byte 43 of a FAT12 or FAT16 boot sector starts the volume label. Partition numbers count from
  // 0, so 0_1 is the second partition, and position 0 is the start of that partition rather than
  // of the disk.
  EXPECT_EQ(std::string(boot + 43, 3), "TWO");

  partition_data data{};
  // A slash cannot stand in a folder name, so the mount point is called "Audio:Take". That folder
  // already exists below and holds a file, which forces the next free name, "Audio:Take1".
  std::snprintf(data.volume_name, sizeof data.volume_name, "Audio/Take");
  std::snprintf(data.file_system_short_name, sizeof data.file_system_short_name, "fat");
  data.logical_block_size = 512;
  // In bytes: 2048 blocks of 512 put the partition 1048576 bytes into the disk, whereas the length
  // below is in blocks.
  data.offset = 2048 * 512;
  data.blocks = 4096;
  fs::create_directories(root + "/volumes/Audio:Take");
  std::ofstream(root + "/volumes/Audio:Take/busy") << "x";
  // True does not mean mounted, since mounting fails on this host. Failures to mount show in the
  // log.
  EXPECT_TRUE(MountLogicalDrive(&data, kRaw, 2));
  EXPECT_TRUE(fs::is_directory(root + "/volumes/Audio:Take1"));
  data.volume_name[0] = 0;
  EXPECT_TRUE(MountLogicalDrive(&data, kRaw, 2));
  EXPECT_TRUE(fs::is_directory(root + "/volumes/disk"));
  // A name too long for a folder: no mount point, a failure, no loop.
  std::memset(data.volume_name, 'n', 255);
  data.volume_name[255] = 0;
  EXPECT_TRUE(MountLogicalDrive(&data, kRaw, 2));
  EXPECT_TRUE(log->Has("MountLogicalDrive: no mount point"));
  // A device entry outside "/dev" is never made.
  EXPECT_FALSE(MountLogicalDrive(&data, "/tmp/raw", 0));
}

TEST_F(HostVolumeTest, MediaQuestionsAnswerNoMediumCleanly) {
  // Ids 8 and 11 name the same drive, 8 on the SCSI side and 11 on the host side; other ids map to
  // themselves. The queries below take either one, and the log speaks of drive 8 even when asked
  // about 11.
  EXPECT_EQ(FileSystem::UseSCSI(11), 8);
  EXPECT_EQ(FileSystem::UseHost(8), 11);
  EXPECT_EQ(FileSystem::UseSCSI(5), 5);
  EXPECT_EQ(FileSystem::UseHost(5), 5);
  EXPECT_EQ(FileSystem::UseHostConnectedDVD(), 11);
  EXPECT_TRUE(FileSystem::IsHostConnectedDVD(8));
  EXPECT_TRUE(FileSystem::IsHostConnectedDVD(11));
  EXPECT_FALSE(FileSystem::IsHostConnectedDVD(12));

  // No device at all, and ids that are not SCSI ids.
  for (int id : {8, 11, 12, 3}) {
    // With no device to answer, "empty" is false as well: it needs a drive that is there and
    // reports no disc.
    EXPECT_FALSE(fs->IsEmpty(id)) << id;
    EXPECT_EQ(fs->DVDBookType(id), -1) << id;
    EXPECT_FALSE(fs->IsDoorOpen(id)) << id;
    EXPECT_FALSE(fs->IsBlankCD_R(id)) << id;
  }

  // An optical drive without a disc.
  sim::ImageTarget::Options optical;
  optical.deviceType = SCSIDevice::kOptical;
  optical.blockLength = 2048;
  optical.product = "DVD DRIVE";
  // No file of this name is created, which is what makes the drive empty.
  SCSI::InstallDevice(8, new sim::ImageTarget(8, temp + "/nodisc.iso", optical));
  EXPECT_TRUE(fs->IsEmpty(11));
  EXPECT_TRUE(log->Has("Drive 8 is empty"));
  EXPECT_EQ(fs->DVDBookType(11), -1);
  using Query = bool (FileSystem::*)(int);
  Query const queries[] = {
      &FileSystem::IsBlankCD_R,   &FileSystem::IsBlankCD_RW, &FileSystem::IsBlankDVD_R,
      &FileSystem::IsBlankDVD_RW, &FileSystem::IsOpenCD_DA,  &FileSystem::IsDoorOpen,
      &FileSystem::IsDVD_PLUS_RW, &FileSystem::IsDVD_RAM,    &FileSystem::IsBD_RE};
  for (Query q : queries) EXPECT_FALSE(std::invoke(q, fs, 8));
  EXPECT_FALSE(fs->ValidImportMedia(8));
  EXPECT_FALSE(fs->IsAudioVolume(8));
  EXPECT_TRUE(fs->ValidImportMedia(12) == false);

  // A blank CD-R, then the same while the host has mounted a disc from the drive.
  ASSERT_TRUE(sim::ImageTarget::CreateImage(temp + "/blank.iso", 2048 * 100));
  optical.mediaType = 17;
  SCSI::InstallDevice(8, new sim::ImageTarget(8, temp + "/blank.iso", optical));
  EXPECT_FALSE(fs->IsEmpty(8));
  EXPECT_TRUE(fs->IsBlankCD_R(11));
  EXPECT_FALSE(fs->IsBlankCD_RW(11));
  Folder("Disc", "device=/dev/disk/ide/atapi/0/master/0/raw\n");
  fs->MountAllHostVolumes();
  // The target has not changed. The disc mounted by the host from the matching ATAPI drive is what
  // turns the answer to false.
  EXPECT_FALSE(fs->IsBlankCD_R(11));
  EXPECT_FALSE(fs->IsOpenCD_DA(8));
  EXPECT_TRUE(log->Has("B:Disc  is not open!"));

  // The same image file now passes for another kind of disc, so the kind comes from these options
  // and not from the bytes. Id 5 is not the host's drive, so the volume mounted above does not
  // affect it.
  optical.mediaType = -1;
  optical.bookType = 3;
  SCSI::InstallDevice(5, new sim::ImageTarget(5, temp + "/blank.iso", optical));
  EXPECT_EQ(fs->DVDBookType(5), 3);
  EXPECT_TRUE(fs->IsBlankDVD_RW(5));
  EXPECT_FALSE(fs->IsBlankDVD_R(5));
}

TEST_F(HostVolumeTest, AtapiSettingsSwitchTheNoDmaClause) {
  std::string const file = root + "/home/config/settings/kernel/drivers/atapi";
  fs::create_directories(fs::path(file).parent_path());
  // Mode 1 turns the clause on and mode 0 turns it off, on the line that contains "nodma". On
  // overwrites every leading # with a blank ("## x" becomes "   x"), off overwrites the first
  // character with #, so the length stays the same. With no such line, on appends the clause after
  // a newline and off changes nothing. Expert mode with mode 1 replaces the whole text, and any
  // other mode leaves the file alone.
  struct Case {
    const char* before;  // null: no file
    int mode;
    bool expert;
    const char* after;  // null: no file
  } const cases[] = {
      {"# matchdevices { match { } use { nodma } }", 1, false,
       "  matchdevices { match { } use { nodma } }"},
      {" matchdevices { match { } use { nodma } }", 0, false,
       "#matchdevices { match { } use { nodma } }"},
      {"first\n## x nodma\nlast", 1, false, "first\n   x nodma\nlast"},
      {"first\n  x nodma", 0, false, "first\n# x nodma"},
      {"other", 1, false, "other\n matchdevices { match { } use { nodma } }"},
      {"other", 0, false, "other"},
      {"whatever", 1, true, " matchdevices { match { } use { nodma } }"},
      {nullptr, 1, false, " matchdevices { match { } use { nodma } }"},
      {nullptr, 0, false, nullptr},
      {"untouched", 7, false, "untouched"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "(none)");
    fs::remove(file);
    if (c.before) std::ofstream(file) << c.before;
    MORVU_expertFlag = c.expert ? 1 : 0;
    EXPECT_EQ(fs->ATAPIDriverSettings(c.mode), 0);
    if (c.after)
      EXPECT_EQ(ReadHostFile(file), c.after);
    else
      EXPECT_FALSE(fs::exists(file));
  }
  // More than the 10240 bytes the edit reads, or an edit that would grow the
  // text past them: a clear status, the file as it was (nothing cut off).
  MORVU_expertFlag = 0;
  // 10241 is one byte more than is read. 10230 fits, but has no "nodma" line, so the clause would
  // be appended: its 41 characters do not go into the 10 bytes left.
  for (size_t size : {10241u, 10230u}) {
    SCOPED_TRACE(size);
    // The 6 characters of "\nlast\n" are taken off the fill, so the text is exactly size bytes
    // long. The block around the stream closes it, which writes the text out before the edit reads
    // it.
    std::string const big = std::string(size - 6, '#') + "\nlast\n";
    { std::ofstream(file, std::ios::trunc) << big; }
    EXPECT_NE(fs->ATAPIDriverSettings(1), 0);
    EXPECT_EQ(ReadHostFile(file), big);
  }
  // A folder where the file should be: a clear status, the folder left alone.
  fs::remove(file);
  fs::create_directories(file + "/inside");
  EXPECT_NE(fs->ATAPIDriverSettings(1), 0);
  EXPECT_TRUE(fs::is_directory(file + "/inside"));
  fs::remove_all(file);
  // The folder is missing: the file status comes back, nothing else is made.
  fs::remove_all(root + "/home/config");
  EXPECT_NE(fs->ATAPIDriverSettings(1), 0);
  EXPECT_FALSE(fs::exists(root + "/home/config"));
}

TEST_F(HostVolumeTest, CompanionProgramRunsOnlyFromItsFolder) {
  fs::create_directories(root + "/home/morvu");
  std::string const script = root + "/home/morvu/burner";
  // Reading from the fifo blocks the script until the test writes to it, so the program is certain
  // to be running during the checks and ends on command, with no sleep to tune.
  std::ofstream(script) << "#!/bin/sh\nread line < \"$1\"\n";
  chmod(script.c_str(), 0755);
  std::string const fifo = temp + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(fs->IsBackgroundTaskRunning("burner"));
  const char* args[] = {fifo.c_str()};
  ASSERT_EQ(be_roster->Launch("/boot/home/morvu/burner", 1, args), B_OK);
  EXPECT_TRUE(fs->IsBackgroundTaskRunning("burner"));
  // This path would lead to the very program that is running; only a bare name is accepted.
  EXPECT_FALSE(fs->IsBackgroundTaskRunning("../morvu/burner"));
  EXPECT_FALSE(fs->IsBackgroundTaskRunning(""));
  EXPECT_FALSE(fs->IsBackgroundTaskRunning(nullptr));
  // Opening for writing waits until the script has opened its end. The newline written next
  // completes its read, and the script ends.
  int fd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "x\n", 2), 2);
  close(fd);
  // The end of the process is noticed some time after the write, so it is polled for. The limit
  // turns a program that never ends into a failed check instead of a hanging test.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs->IsBackgroundTaskRunning("burner") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs->IsBackgroundTaskRunning("burner"));
}

}  // namespace
