// CLONE MORVU DISK with the audio disk at id 0 and a plain FAT32 disk at id
// 1: refused while the disks are mounted and for a bad choice of ids, the
// questions in their order, and a destination that is no audio disk
// reported as such.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/disk/tests/DiskDialogFixture.h"
#include "file/filelib/records/SystemVolume.h"
#include "tests/support/FsckFat.h"

namespace copy_disks_dialog_test {
namespace {

using namespace disktest;

class CopyDisksTest : public DiskDialogTest {
 protected:
  void SetUp() override {
    DiskDialogTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SavedTakes({{0x81, 3}}));
    copy = machine.temp + "/copy.img";
    ASSERT_TRUE(
        Run("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-n", "OLD", "-C", copy, "65536"}));
    SCSI::InstallDevice(1, new sim::ImageTarget(1, copy));
    auto* target = new Fat32Volume(1, 0);
    theFileSystem->SysVolume(1)->SetFileVolume(target);
    // Its size is learnt as the machine's scan does.
    ClockRunning([&] { target->GetCapacity(); });
  }
  // The screen opens with a bus scan on the test's thread: the bus's waits
  // let the clock run on.
  void Open() {
    ClockRunning([&] { manager->PushDialog(new CopyDisksDialog(0)); });
  }
  std::string copy;
};

TEST_F(CopyDisksTest, RefusalsAndANonAudioDestination) {
  Open();
  Settle();
  Screen("UNMOUNT DISKS", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  // Unmounted as UNMOUNT does: the project saved, nothing left to save.
  ClockRunning([&] { EXPECT_EQ(controller->Unmount(0, 0), 0); });
  ASSERT_EQ(disk->MountedFlag(), 0);
  Open();
  Settle();
  // The copy opens on no disk.
  Refused("SOURCE ID: 0", "  COPY ID: X", "  COPY DISK ID", "   IS INVALID  ");
  Key(Digit(0));
  Key(Buttons::ENTER);
  Accept("CAN'T COPY DISK", "   TO ITSELF   ");
  Key(Digit(1));
  Screen("SOURCE ID: 0", "  COPY ID: 1");
  Key(Buttons::ENTER);
  Accept("SECTOR-BY-SECTOR", "COPY?   NO YES");
  Yes("ARE YOU SURE?", "     NO YES");
  Then("DEST NOT AUDIO", "PRESS ANY BUTTON");
  EXPECT_EQ(Logged("Can't copy disk 0 to 1: 53"), 1);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

// The copy's progress on the LCD: the share done and the time left from
// the throughput, no minutes past 998, and the overview phase.
TEST_F(CopyDisksTest, TheReporterShowsTheCopyOnTheLcd) {
  DiskCopyReporter reporter(0, 1);
  reporter.Reset();
  reporter.TotalBlocks(400);
  EXPECT_EQ(reporter.Report(100UL, 1000000LL), 0);
  Settle();
  Screen("COPY 0:->1:  25%", "TIME LEFT   0:03");
  EXPECT_EQ(reporter.Report(999LL * 60 * 1000000), 0);
  Settle();
  Screen("COPY 0:->1:  25%", "TIME LEFT  --:--");
  EXPECT_EQ(reporter.Report(998LL * 60 * 1000000 + 59000000), 0);
  Settle();
  Screen("COPY 0:->1:  25%", "TIME LEFT 998:59");
  // A file's share is no phase of the disk copy: nothing changes.
  EXPECT_EQ(reporter.Report(static_cast<DirEntry const*>(nullptr), 50), 0);
  Settle();
  Screen("COPY 0:->1:  25%", "TIME LEFT 998:59");
  EXPECT_EQ(reporter.Report(static_cast<DirEntry const*>(nullptr), -7), 0);
  Settle();
  Screen("COPY 0:->1:", "MAPPING WAVES...");
}

// Two disks as INIT DISK leaves them (32 KB clusters, three to a unit): a
// recorded project on disk 0 is cloned onto disk 1, which fsck.fat accepts,
// whose wave files mtools copies out byte for byte those of disk 0, and
// from which the project loads.
class CloneDiskTest : public CopyDisksTest {
 protected:
  virtual long long SpareBytes() const { return 96LL << 20; }
  virtual int TakeUnits() const { return 3; }
  void SetUp() override {
    DiskDialogTest::SetUp();
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    ASSERT_NO_FATAL_FAILURE(Format(0, "MORVU_BWAV"));
    disk->volume = theFileSystem->Volume(0);
    ASSERT_EQ(disk->volume->Mount(0), 0) << log->Text();
    bytes = disk->volume->BytesPerAudioCluster();
    ASSERT_EQ(bytes, 3u * 32768u);
    FileSystem::BytesPerCluster(static_cast<int>(bytes));
    spc = static_cast<long long>(FileSystem::SamplesPerCluster(FileSystem::ByteRatio()));
    copy = machine.temp + "/second.img";
    ASSERT_TRUE(sim::ImageTarget::CreateImage(copy, SpareBytes()));
    SCSI::InstallDevice(1, new sim::ImageTarget(1, copy));
    ASSERT_TRUE(fattest::PutVolume(theFileSystem, 1, new Fat32Volume(1, 0)));
    ASSERT_NO_FATAL_FAILURE(Format(1, "SPARE"));
    // What the spare disk held before goes.
    ASSERT_EQ(theFileSystem->Volume(1)->Mount(0), 0);
    ASSERT_EQ(theFileSystem->Volume(1)->CreateDir("\\OLD", 0, false), 0);
    ASSERT_EQ(theFileSystem->Volume(1)->Unmount(1), 0);
    platform::Clock::Get().SetAutoAdvance(false);

    Current(2, "TAKES");
    Recorded(2, 0, 0x81, 0, TakeUnits());
    Recorded(2, 1, 0x82, 0, 2);
    // As a take stopped inside its last unit: its header counts less than
    // the unit holds.
    {
      std::unique_ptr<AudioFile> take(disk->GetFile(FileID(0x82)));
      ASSERT_NE(take, nullptr);
      char description[256] = {};
      theController->BuildBWAVHeaderDescription(description, 256, 2, 1, SampleNumber(kBias));
      take->UpdateBWAVHeader(0, 0, static_cast<unsigned long>(2 * bytes - 3000), 1, 0, description,
                             0);
      ASSERT_EQ(Volume()->Update(1), 0);
    }
    Place(0, 0x81, 0, 0, TakeUnits());
    Place(1, 0x82, 0, 0, 2);
    ASSERT_EQ(controller->SaveProject(2, 1, 0), 0) << log->Text();
    platform::Clock::Get().SetAutoAdvance(true);
    EXPECT_EQ(controller->Unmount(0, 0), 0);
    platform::Clock::Get().SetAutoAdvance(false);
    ASSERT_EQ(disk->MountedFlag(), 0);
  }
  // The disk at an id formatted as INIT DISK does, with its folders.
  void Format(int id, char const* label) {
    ASSERT_EQ(theFileSystem->Initialize(id, 3, 32768, label, nullptr, 0, 0, 3), 0) << log->Text();
    FileVolume* v = theFileSystem->Volume(id);
    ASSERT_NE(v, nullptr);
    if (!v->IsMounted()) {
      ASSERT_EQ(v->Mount(0), 0) << log->Text();
    }
    for (char const* folder : {"\\AUDIO", "\\PROJECTS", "\\RECOVERY", "\\BACKUP"})
      ASSERT_EQ(v->CreateDir(folder, 0, false), 0) << folder;
    ASSERT_EQ(v->Update(0), 0);
    ASSERT_EQ(v->Unmount(1), 0);
  }
  // Keys whose handling copies: the drive's waits let the clock run on.
  void CopyingKey(unsigned key) {
    ClockRunning([&] { Key(key); });
  }
  // "IMAGE@@OFFSET" of the image's first partition for mtools.
  static std::string Partition(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char mbr[512] = {};
    in.read(reinterpret_cast<char*>(mbr), sizeof mbr);
    unsigned long const lba = mbr[0x1C6] | mbr[0x1C7] << 8 | mbr[0x1C8] << 16 |
                              static_cast<unsigned long>(mbr[0x1C9]) << 24;
    return path + "@@" + std::to_string(static_cast<unsigned long long>(lba) * 512);
  }
  // The files of a folder of an image as mtools copies them out.
  std::map<std::string, std::string> Files(std::string const& path, std::string const& folder) {
    std::string const out = machine.temp + "/files-" + std::to_string(copies++);
    std::filesystem::create_directories(out);
    EXPECT_TRUE(Run("/usr/bin/mcopy", {"-s", "-n", "-i", Partition(path), "::" + folder, out}));
    std::map<std::string, std::string> files;
    for (auto const& e : std::filesystem::recursive_directory_iterator(out))
      if (e.is_regular_file()) {
        std::ifstream in(e.path(), std::ios::binary);
        files[std::filesystem::relative(e.path(), out).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
      }
    return files;
  }
  // What fsck.fat finds wrong on the image's volume; empty when sound.
  std::vector<std::string> Fsck(std::string const& path) {
    std::string const part = path + ".fsck";
    if (!fsckfat::CopyPartition(path, part)) return {"<no partition>"};
    platform::RunResult const r = Tool("/usr/sbin/fsck.fat", {"-n", part});
    std::vector<std::string> found =
        fsckfat::Findings(r.output + r.errors, fsckfat::ReadGeometry(part));
    ::unlink(part.c_str());
    return found;
  }
  // The clone as the engine's disk: the project loads from it.
  void LoadFromClone() {
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    disk->volume = theFileSystem->Volume(1);
    ASSERT_NE(disk->volume, nullptr);
    ASSERT_EQ(disk->volume->Mount(0), 0) << log->Text();
    disk->Mount();
    controller->Song()->Reset(1);
    ASSERT_EQ(controller->LoadProject(2, 1, nullptr, 1, 0), 0) << log->Text();
    platform::Clock::Get().SetAutoAdvance(false);
    EXPECT_STREQ(controller->Song()->Name(), "TAKES");
    for (int track : {0, 1}) {
      RegionList* regions = controller->Song()->RegionList(track);
      ASSERT_NE(regions, nullptr) << track;
      ASSERT_EQ(regions->GetCount(), 1) << track;
      std::unique_ptr<AudioFile> file(disk->GetFile(regions->GetHead()->File()));
      EXPECT_NE(file, nullptr) << track;
    }
  }

  // CLONE MORVU DISK from 0 onto 1, the sector-by-sector question answered.
  void Clone(bool exact) {
    Open();
    Settle();
    Key(Digit(1));
    Screen("SOURCE ID: 0", "  COPY ID: 1");
    Key(Buttons::ENTER);
    Then("SECTOR-BY-SECTOR", "COPY?   NO YES");
    if (exact) Key(Letter('Y'));
    Key(Buttons::ENTER);
    Then("ARE YOU SURE?", "     NO YES");
    Key(Letter('Y'));
    CopyingKey(Buttons::ENTER);
    Then("COPY SUCCESSFUL", "PRESS ANY BUTTON");
    EXPECT_EQ(Logged("Can't copy disk"), 0) << log->Text();
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
  }
  // The clone is sound, holds disk 0's files byte for byte and nothing of
  // what disk 1 held, and the project loads from it.
  void ExpectClone(std::map<std::string, std::string> const& audio) {
    // The recorded takes: a header and their clusters of samples each.
    ASSERT_EQ(audio.size(), 2u);
    for (auto const& [name, wave] : audio) {
      EXPECT_GT(wave.size(), 2 * bytes) << name;
      EXPECT_EQ(wave.substr(0, 4), "RIFF") << name;
    }
    EXPECT_EQ(Fsck(copy), std::vector<std::string>());
    std::map<std::string, std::string> const copied = Files(copy, "/AUDIO");
    EXPECT_EQ(copied.size(), audio.size());
    for (auto const& [name, wave] : audio)
      EXPECT_TRUE(copied.count(name) == 1 && copied.at(name) == wave) << name << " differs";
    EXPECT_EQ(Files(copy, "/PROJECTS"), Files(image, "/PROJECTS"));
    EXPECT_FALSE(Tool("/usr/bin/mdir", {"-i", Partition(copy), "::/OLD"}).Succeeded());
    ASSERT_NO_FATAL_FAILURE(LoadFromClone());
  }
};

TEST_F(CloneDiskTest, ACopyFileByFileGivesASoundDiskHoldingTheProject) {
  std::map<std::string, std::string> const audio = Files(image, "/AUDIO");
  Clone(false);
  ExpectClone(audio);
}

TEST_F(CloneDiskTest, ACopySectorBySectorIsTheSourceImage) {
  std::map<std::string, std::string> const audio = Files(image, "/AUDIO");
  Clone(true);
  ExpectClone(audio);
  std::ifstream a(image, std::ios::binary), b(copy, std::ios::binary);
  std::string const source(std::istreambuf_iterator<char>(a), {});
  std::string clone(source.size(), '\0');
  b.read(clone.data(), static_cast<std::streamsize>(clone.size()));
  EXPECT_TRUE(clone == source);
}

// A spare disk smaller than what disk 0 holds (a take of 9 MB onto 8 MB):
// the file copy is refused with the missing size, the sector copy warns
// twice and a NO cancels; neither writes anything.
class SmallSpareTest : public CloneDiskTest {
 protected:
  long long SpareBytes() const override { return 8LL << 20; }
  int TakeUnits() const override { return 100; }
  std::string Spare() const {
    std::ifstream in(copy, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void ToQuestion() {
    Open();
    Settle();
    Key(Digit(1));
    Key(Buttons::ENTER);
    Then("SECTOR-BY-SECTOR", "COPY?   NO YES");
  }
  static bool Missing(std::string const& row) {
    size_t const at = row.find_first_not_of(' ');
    return row.size() == 16 && row.substr(5) == " XTRA REQ'D" && at != std::string::npos &&
           row[at] >= '1' && row[at] <= '9';
  }
};

TEST_F(SmallSpareTest, ACopyThatCannotFitIsRefusedOrWarnedAndWritesNothing) {
  std::string const before = Spare();
  ToQuestion();
  Key(Buttons::ENTER);
  Until("NOT ENOUGH SPACE");
  EXPECT_TRUE(Missing(Row1())) << Row1();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  ToQuestion();
  Key(Letter('Y'));
  Key(Buttons::ENTER);
  Until("NOT ENOUGH SPACE");
  EXPECT_TRUE(Missing(Row1())) << Row1();
  Key(Buttons::ENTER);
  Until(" MAY LOSE AUDIO ");
  // NO first, under the cursor.
  EXPECT_EQ(Row1().substr(0, 9), "PROCEED? ");
  EXPECT_EQ(Row1().substr(10, 5), "O YES");
  Key(Buttons::ENTER);
  Dismiss("CLONE CANCELLED");
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Logged("Can't copy disk"), 0);
  EXPECT_TRUE(Spare() == before);
}

}  // namespace

}  // namespace copy_disks_dialog_test
