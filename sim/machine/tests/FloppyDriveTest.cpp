// The floppy drive of the machine file: its 1.44 MB image as mtools and
// fsck.fat read it, the volume the platform mounts by itself, and what a
// mount's changes leave on the image once it is unmounted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/exec/CommandRunner.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeTable.h"
#include "sim/machine/FloppyDrive.h"
#include "sim/machine/Machine.h"
#include "sim/machine/tests/ConfigLine.h"
#include "sim/machine/tests/MachineRoot.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/DiskImage.h"
#include "tests/support/Bytes.h"

namespace floppy_drive_test {
namespace {

using testsupport::ReadAll;

namespace fs = std::filesystem;
using sim::FloppyLayout;

// Each test works on one floppy from two sides: the image file, through mtools and fsck.fat, and
// the mounted volume, through its host folder. Build() mounts the floppy, and changes in the
// folder show in the image only after an unmount or a teardown.
class FloppyDriveTest : public sim::MachineRootTest {
 protected:
  FloppyDriveTest() : MachineRootTest("floppy") {}
  std::string Image() const { return machine.Path("disks/floppy.img"); }
  platform::RunResult Tool(std::string const& program, std::vector<std::string> const& args) {
    testsupport::ToolOptions options;
    // The tools run in a prepared environment, so that the caller's settings do not change what
    // they print.
    options.environment = testsupport::CleanFatToolsEnvironment();
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    return testsupport::RunCaptured(command, options);
  }
  // mtools on the image: its output, a failure when it fails.
  std::string M(std::string const& tool, std::vector<std::string> args) {
    // mtools takes the image option ahead of its other arguments.
    args.insert(args.begin(), {"-i", Image()});
    platform::RunResult const r = Tool("/usr/bin/" + tool, args);
    // EXPECT and not ASSERT, since a function returning a value cannot use ASSERT. The caller gets
    // the output even after a failure.
    EXPECT_TRUE(r.Succeeded()) << tool << ": " << r.errors;
    return r.output;
  }
  // ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
  // well.
  void Build() {
    sim::MachineConfig config;
    std::string error;
    ASSERT_TRUE(sim::MachineConfig::Parse("[floppy]\ndrive = floppy:floppy.img\n", &config, &error))
        << error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  }
  // The root is compared too, so a record of some other volume found for this path does not pass
  // as the floppy.
  bool Volume(platform::VolumeRecord* r) {
    return platform::VolumeTable::FindForPath(FloppyLayout::kMountPoint, r) == B_OK &&
           r->systemRoot == FloppyLayout::kMountPoint;
  }
  std::string Folder() const { return machine.Path("volumes/floppy"); }
};

TEST_F(FloppyDriveTest, ANewDriveHoldsAnEmptyFloppyThatMountsAsTheFloppysVolume) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // 2880 sectors of 512 bytes.
  EXPECT_EQ(fs::file_size(Image()), 1474560u);
  platform::RunResult const fsck = Tool("/usr/sbin/fsck.fat", {"-n", Image()});
  EXPECT_TRUE(fsck.Succeeded()) << fsck.output << fsck.errors;
  EXPECT_NE(M("minfo", {"::"}).find("sectors per fat: 9"), std::string::npos);
  EXPECT_EQ(M("mdir", {"-b", "::/"}), "");
  platform::VolumeRecord r;
  ASSERT_TRUE(Volume(&r));
  // The data area alone: 2880 sectors less 1 boot sector, two tables of 9 and 14 for the root
  // folder leave 2847, and 2847 * 512 = 1457664.
  EXPECT_EQ(r.capacity, 1457664);
  EXPECT_EQ(r.freeBytes, 1457664);
  EXPECT_TRUE(r.removable);
  EXPECT_EQ(r.fsName, "dos");
  EXPECT_EQ(r.devicePath, FloppyLayout::kRawPath);
  // The name a volume without a label gets; the next test has one with a label.
  EXPECT_EQ(r.name, "untitled");
  // One medium, one mount.
  EXPECT_EQ(fs_mount_volume("/boot/floppy", FloppyLayout::kRawPath, "dos", 0), B_BUSY);
}

TEST_F(FloppyDriveTest, TheMountsChangesReachTheImageWhenItIsUnmounted) {
  fs::create_directories(machine.Path("disks"));
  // Made before Build(), so the drive finds an existing, labelled medium instead of making an
  // empty one.
  ASSERT_TRUE(Tool("/usr/bin/mformat", {"-i", Image(), "-C", "-f", "1440", "-v", "MIXES", "::"})
                  .Succeeded());
  machine.WriteFile("in/README.TXT", "old notes\n");
  machine.WriteFile("in/SUB/Long Name.dat", std::string(3000, 'x'));
  M("mcopy", {"-s", "-p", "-m", machine.Path("in/README.TXT"), machine.Path("in/SUB"), "::/"});
  // Kept from before the first mount, to compare with the same part of the listing after the
  // write-back.
  std::string const header = M("mdir", {"::/"}).substr(0, 60);
  ASSERT_NO_FATAL_FAILURE(Build());

  platform::VolumeRecord r;
  ASSERT_TRUE(Volume(&r));
  EXPECT_EQ(r.name, "MIXES");
  EXPECT_EQ(ReadAll(Folder() + "/README.TXT"), "old notes\n");
  // A long name in a sub-folder checks that the copy goes below the root and is not limited to 8.3
  // names.
  EXPECT_EQ(ReadAll(Folder() + "/SUB/Long Name.dat"), std::string(3000, 'x'));
  // Whole clusters: 10 bytes, 3000 bytes and the sub-folder's own one.
  EXPECT_EQ(r.freeBytes, 1457664 - 512 - 3072 - 512);

  fs::remove(Folder() + "/README.TXT");
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // unmount reads it.
  std::ofstream(Folder() + "/MY_MIX.MAC") << "macros";
  // Until the unmount the image holds what it held.
  EXPECT_NE(M("mdir", {"-b", "::/"}).find("README.TXT"), std::string::npos);
  // The unmount writes the folder back to the image, then takes away both the volume and its host
  // folder.
  ASSERT_EQ(fs_unmount_volume(FloppyLayout::kMountPoint, 0), B_OK);
  EXPECT_FALSE(Volume(&r));
  EXPECT_FALSE(fs::exists(Folder()));

  // Listed with sub-folders, so the untouched file in SUB is seen to survive the write-back.
  std::string const listing = M("mdir", {"-b", "-/", "::/"});
  EXPECT_EQ(listing.find("README.TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("::/MY_MIX.MAC"), std::string::npos) << listing;
  EXPECT_NE(listing.find("::/SUB/Long Name.dat"), std::string::npos) << listing;
  M("mcopy", {"-n", "::/MY_MIX.MAC", machine.Path("out.mac")});
  EXPECT_EQ(machine.ReadFile("out.mac"), "macros");
  // Label and serial number are the medium's still.
  EXPECT_EQ(M("mdir", {"::/"}).substr(0, 60), header);
  platform::RunResult const fsck = Tool("/usr/sbin/fsck.fat", {"-n", Image()});
  EXPECT_TRUE(fsck.Succeeded()) << fsck.output << fsck.errors;

  // The host mounts the floppy again when it mounts its volumes.
  platform::VolumeTable::MountAll();
  ASSERT_TRUE(Volume(&r));
  EXPECT_EQ(ReadAll(Folder() + "/MY_MIX.MAC"), "macros");
}

TEST_F(FloppyDriveTest, AnUnchangedMountWritesNothingAndFilesThatDoNotFitStay) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // One changed mount first, so that the image compared below already holds a file written back by
  // an unmount.
  std::ofstream(Folder() + "/SONG.MOD") << "module";
  ASSERT_EQ(fs_unmount_volume(FloppyLayout::kMountPoint, 0), B_OK);
  std::string const before = ReadAll(Image());
  platform::VolumeTable::MountAll();
  ASSERT_EQ(fs_unmount_volume(FloppyLayout::kMountPoint, 0), B_OK);
  // Compared inside EXPECT_TRUE so that a failure does not print two images of 1.4 MB each.
  EXPECT_TRUE(ReadAll(Image()) == before);

  platform::VolumeTable::MountAll();
  // More than the 1457664 bytes of an empty floppy. The host folder takes the file all the same,
  // so the lack of space is reported at the unmount.
  std::ofstream(Folder() + "/BIG.WAV") << std::string(1500000, 'a');
  platform::VolumeRecord r;
  ASSERT_TRUE(Volume(&r));
  // Free space stops at zero and does not go negative when the folder holds too much.
  EXPECT_EQ(r.freeBytes, 0);
  EXPECT_EQ(fs_unmount_volume(FloppyLayout::kMountPoint, 0), B_DEVICE_FULL);
  // Still mounted with every file; the medium as it was.
  EXPECT_TRUE(Volume(&r));
  EXPECT_EQ(fs::file_size(Folder() + "/BIG.WAV"), 1500000u);
  EXPECT_TRUE(ReadAll(Image()) == before);
  // With the large file gone the rest fits, and the same unmount now succeeds.
  fs::remove(Folder() + "/BIG.WAV");
  EXPECT_EQ(fs_unmount_volume(FloppyLayout::kMountPoint, 0), B_OK);
  EXPECT_EQ(M("mdir", {"-b", "::/"}), "::/SONG.MOD\n");
}

TEST_F(FloppyDriveTest, TheDriveIsRemovedWithTheMachineAndItsChangesKept) {
  ASSERT_NO_FATAL_FAILURE(Build());
  std::ofstream(Folder() + "/KEYLOG.TXT") << "keys";
  // No unmount is called here: tearing the machine down must write the changes back itself.
  sim::Machine::Teardown();
  EXPECT_FALSE(fs::exists(Folder()));
  EXPECT_EQ(M("mdir", {"-b", "::/"}), "::/KEYLOG.TXT\n");
  platform::VolumeRecord r;
  EXPECT_FALSE(Volume(&r));
}

// Covers the accepted forms, then refusals for a wrong kind, an empty name, a path leading out of
// the folder and an unknown key. A section without a drive line means no drive.
TEST_F(FloppyDriveTest, TheMachineFileNamesItsImageOrNone) {
  struct Case {
    char const* text;
    bool ok, drive;
  } const cases[] = {
      {"[floppy]\ndrive = floppy:a.img\n", true, true},
      {"[floppy]\ndrive = none\n", true, false},
      {"[floppy]\n", true, false},
      {"[floppy]\ndrive = disk:a.img\n", false, false},
      {"[floppy]\ndrive = floppy:\n", false, false},
      {"[floppy]\ndrive = floppy:../../a.img\n", false, false},
      {"[floppy]\nsize = 720K\n", false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    sim::MachineConfig config;
    ASSERT_TRUE(sim::ParsedAs(c.text, c.ok, &config));
    // Checked for refused texts too: they must not leave a drive switched on in the config.
    EXPECT_EQ(config.floppy.drive, c.drive);
  }
  // An image of another size is no 1.44 MB floppy.
  machine.WriteFile("disks/floppy.img", std::string(737280, '\0'));
  std::string const error = sim::BuildError("[floppy]\ndrive = floppy:floppy.img\n");
  EXPECT_NE(error.find("1.44 MB"), std::string::npos) << error;
  // The refused image keeps its size: it is not replaced by a new empty floppy.
  EXPECT_EQ(fs::file_size(Image()), 737280u);
}

}  // namespace
}  // namespace floppy_drive_test
