/*
 * Builds the simulated machine with a partitioned system disk and checks the result from two
 * sides: through the device and volume interfaces the recorder uses, and with mtools working
 * directly on the image file. The fixture supplies a machine root for the image and runs mtools on
 * one partition by its byte offset. The tests cover the default disk and its survival over a
 * second start, the parsing of the settings line, the move of an older archive folder into the
 * ARCHIVE volume, and the refusal of an image that has no partition map.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/exec/CommandRunner.h"
#include "platform/storage/DiskSetup.h"
#include "platform/storage/VolumeTable.h"
#include "sim/machine/Machine.h"
#include "sim/machine/tests/MachineRoot.h"
#include "sim/machine/SystemDisk.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Process.h"

namespace system_disk_test {
namespace {

using sim::SystemDiskLayout;

class SystemDiskTest : public sim::MachineRootTest {
 protected:
  SystemDiskTest() : MachineRootTest("sysdisk") {}
  // An mtools command on one partition of the image (its own checks off:
  // the image is no floppy).
  platform::RunResult Mtools(char const* tool, off_t offset, std::vector<std::string> args) {
    testsupport::ToolOptions options;
    options.environment = {{"MTOOLS_SKIP_CHECK", "1"}};
    // The form image@@offset tells mtools at which byte of the file the file system starts, so a
    // partition can be used without mounting it or cutting it out.
    std::vector<std::string> all = {
        tool, "-i", machine.Path("disks/system0.img") + "@@" + std::to_string(offset)};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::RunCaptured(all, options);
  }
  std::string Mtools(char const* tool, off_t offset) {
    // The argument :: names the root directory of the image given with -i. The check below is an
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    platform::RunResult const r = Mtools(tool, offset, {"::"});
    EXPECT_TRUE(r.Succeeded()) << tool << ": " << r.errors;
    return r.output;
  }
};

TEST_F(SystemDiskTest, TheDefaultMachineHasTwoFatPartitionsTheRecorderAndMtoolsRecognise) {
  std::string error;
  ASSERT_EQ(sim::Machine::BuildFromSettings(&error), B_OK) << error;
  std::string const image = machine.Path("disks/system0.img");
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2LL << 30);
  // st_blocks counts units of 512 bytes whatever the host's block size, so this compares the space
  // really allocated, under 8 MiB, with a nominal size of 2 GiB.
  EXPECT_LT(st.st_blocks * 512LL, 8LL << 20);  // sparse

  // The map and file systems as the recorder's disk probing reads them.
  int const fd = dev_open(SystemDiskLayout::kRawPath, O_RDONLY);
  ASSERT_GE(fd, 0);
  device_geometry g{};
  ASSERT_EQ(dev_ioctl(fd, B_GET_GEOMETRY, &g, sizeof g), B_OK);
  EXPECT_EQ(g.bytes_per_sector, 512u);
  // The geometry must multiply out to the image size exactly, which is 4194304 sectors of 512
  // bytes. A rounded cylinder count would fail here.
  EXPECT_EQ(static_cast<long long>(g.cylinder_count) * g.sectors_per_track * g.head_count * 512,
            2LL << 30);
  uint8 sector[512];
  ASSERT_EQ(read_pos(fd, 0, sector, sizeof sector), 512);
  std::vector<partition_data> parts;
  ASSERT_EQ(platform::DiskSetup::ReadPartitionMap(sector, 512, &parts), B_OK);
  ASSERT_EQ(parts.size(), 2u);
  char const* const labels[] = {"MORVU24", "ARCHIVE"};
  for (size_t i = 0; i < parts.size(); ++i) {
    // The call completes the entry taken from the map with the file system and volume names, so it
    // needs the disk still open.
    ASSERT_EQ(platform::DiskSetup::IdentifyFileSystem(fd, &parts[i]), B_OK) << i;
    EXPECT_STREQ(parts[i].file_system_short_name, "fat");
    EXPECT_STREQ(parts[i].volume_name, labels[i]);
  }
  dev_close(fd);
  // Offsets are in bytes and lengths in 512-byte blocks. The second partition starts right where
  // the first one ends.
  EXPECT_EQ(parts[0].offset + parts[0].blocks * 512, parts[1].offset);

  // Each partition is a FAT32 file system mtools can read and write.
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string const info = Mtools("minfo", parts[i].offset);
    EXPECT_NE(info.find("FAT32"), std::string::npos) << info;
    EXPECT_NE(Mtools("mdir", parts[i].offset).find(labels[i]), std::string::npos);
  }
  // The note goes into the second partition only, and is looked for again after the second start
  // below.
  machine.WriteFile("note.txt", "archived");
  platform::RunResult const copy =
      Mtools("mcopy", parts[1].offset, {machine.Path("note.txt"), "::NOTE.TXT"});
  ASSERT_TRUE(copy.Succeeded()) << copy.errors;
  // The partition device is the window of the disk at its offset.
  int const part = dev_open(SystemDiskLayout::kArchivePartitionPath, O_RDWR);
  ASSERT_GE(part, 0);
  uint8 boot[512];
  ASSERT_EQ(read_pos(part, 0, boot, sizeof boot), 512);
  // In a FAT32 boot sector the volume label is at byte 71. Finding it through position 0 of this
  // device shows that the device starts at the partition and not at the start of the disk.
  EXPECT_EQ(std::memcmp(boot + 71, "ARCHIVE", 7), 0);
  dev_close(part);

  // The ARCHIVE volume the recorder's file system mounts names that device.
  bool found = false;
  for (auto const& v : platform::VolumeTable::Mounted()) {
    if (v.name != "ARCHIVE") continue;
    // Without this flag a missing ARCHIVE volume would pass, since the loop would simply check
    // nothing.
    found = true;
    EXPECT_EQ(v.devicePath, SystemDiskLayout::kArchivePartitionPath);
    EXPECT_EQ(v.fsName, "fat");
    EXPECT_EQ(v.capacity, parts[1].blocks * 512);
  }
  EXPECT_TRUE(found);

  // A second start keeps the image and what was written to it.
  ASSERT_EQ(sim::Machine::BuildFromSettings(&error), B_OK) << error;
  // mdir lists name and extension in separate columns, so the search is for NOTE and not for
  // NOTE.TXT.
  EXPECT_NE(Mtools("mdir", parts[1].offset).find("NOTE"), std::string::npos);
  sim::Machine::Teardown();
  EXPECT_FALSE(platform::DeviceRegistry::Get().IsRegistered(SystemDiskLayout::kRawPath));
  EXPECT_FALSE(
      platform::DeviceRegistry::Get().IsRegistered(SystemDiskLayout::kArchivePartitionPath));
}

TEST_F(SystemDiskTest, TheIdeLineIsParsedOrRefusedWithItsLineNumber) {
  // The error is a fragment to be found in the message, and is looked at only where ok is false.
  struct Case {
    char const* text;
    bool ok;
    bool system;
    char const* error;
  };
  Case const cases[] = {
      {"[scsi]\nid0 = disk:a.img,1G\n", true, false, ""},  // older files: no system disk
      {"[ide]\nmaster = none\n", true, false, ""},
      {"[ide]\nmaster = system:s.img,512M\n", true, true, ""},
      {"[ide]\n\nmaster = disk:s.img,1G\n", false, false, "line 3: master takes"},
      {"[ide]\nmaster = system:s.img\n", false, false, "line 2: master takes"},
      {"[ide]\nmaster = system:s.img,64M\n", false, false, "line 2: the system disk takes"},
      {"[ide]\nslave = system:s.img,1G\n", false, false, "line 2: unknown key"},
      {"[ide]\nmaster = system:../../s.img,1G\n", false, false, "outside the machine root"},
  };
  for (Case const& c : cases) {
    sim::MachineConfig config;
    std::string error;
    EXPECT_EQ(sim::MachineConfig::Parse(c.text, &config, &error), c.ok) << c.text;
    // This is checked for refused texts too: a parse that fails must not leave the system disk
    // switched on.
    EXPECT_EQ(config.ide.system, c.system) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << error;
    }
  }
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse("[ide]\nmaster = system:s.img,512M\n", &config, &error));
  EXPECT_EQ(config.ide.image, machine.Path("disks/s.img"));
  // The M suffix is binary, so 512M is 536870912 bytes.
  EXPECT_EQ(config.ide.size, 512LL << 20);
  // The default configuration has a system disk, whereas a text without an ide section, the first
  // case above, gives none.
  EXPECT_TRUE(sim::MachineConfig::Default().ide.system);
}

TEST_F(SystemDiskTest, ThePlainArchiveFolderOfAnOlderMachineBecomesTheArchiveVolume) {
  // The folder must exist before Build, which is where its contents are taken over.
  machine.WriteFile("volumes/Archive/System Files/Debug Logs/run1.txt", "an earlier run");
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse("[ide]\nmaster = system:s.img,256M\n", &config, &error));
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  EXPECT_TRUE(sim::Machine::HasSystemDisk());
  // The two folder names differ only in case, so these checks depend on a host file system that
  // tells them apart.
  EXPECT_EQ(machine.ReadFile("volumes/ARCHIVE/System Files/Debug Logs/run1.txt"), "an earlier run");
  EXPECT_FALSE(std::filesystem::exists(machine.Path("volumes/Archive")));
  // Both spellings are collected, so that an old volume still mounted beside the new one, or
  // ARCHIVE mounted twice, would make the list differ.
  std::vector<std::string> archives;
  for (auto const& v : platform::VolumeTable::Mounted())
    if (v.name == "ARCHIVE" || v.name == "Archive") archives.push_back(v.name);
  EXPECT_EQ(archives, std::vector<std::string>{"ARCHIVE"});
}

TEST_F(SystemDiskTest, AnImageWithoutAPartitionMapFailsTheBuildAndRegistersNothing) {
  // The file already exists and is far smaller than the 1G asked for. The size check at the end
  // shows that a refused image is not extended to the configured size.
  machine.WriteFile("disks/junk.img", std::string(4096, 'x'));
  std::string const error = sim::BuildError("[ide]\nmaster = system:junk.img,1G\n");
  EXPECT_NE(error.find("no partition map"), std::string::npos) << error;
  EXPECT_FALSE(platform::DeviceRegistry::Get().IsRegistered(SystemDiskLayout::kRawPath));
  EXPECT_FALSE(sim::Machine::HasSystemDisk());
  EXPECT_EQ(std::filesystem::file_size(machine.Path("disks/junk.img")), 4096u);
}

}  // namespace

}  // namespace system_disk_test
