// The allocation table's crash-recovery copy on the system disk: where it
// lies and how it is named, what is written when, the crash-recovery task's
// link messages, reading an earlier run's copy back, and the open flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "file/filelib/audio/CFTManager.h"
#include "tests/support/FatFixture.h"
#include "tests/support/Bytes.h"

namespace {

using testsupport::ReadAll;

namespace stdfs = std::filesystem;

class FatRecoveryTest : public fattest::FatTest {
 protected:
  void SetUp() override {
    fattest::FatTest::SetUp();
    saved = MORVU_useCFTFlag;
    MORVU_useCFTFlag = 1;
    stdfs::create_directories(Host("home/!MORVU!"));
  }
  void TearDown() override {
    MORVU_useCFTFlag = saved;
    CFTManager::InstallPlayOpenVol(nullptr);
    MORVU_unitIdentifier[0] = 0;
    fattest::FatTest::TearDown();
  }

  // A table of the open image that keeps the copy, read from the disk.
  void Keep() {
    delete volume->table;
    volume->table = fat = FAT::Create(volume, true);
    ASSERT_TRUE(fat->KeepsRecovery());
    ASSERT_EQ(fat->Read(), 0) << log->Text();
  }

  std::string Disk(char const* serial) const {
    return Host(std::string("home/!MORVU!/System Files/CFT_MORVU/AudioDiskSerNum_") + serial);
  }
  std::string HostOf(std::string const& system) const { return platform::HostPaths::Map(system); }
  // The first table copy on the image, as the disk holds it.
  std::string TableOnImage() const {
    std::string const image = ReadAll(path);
    return image.substr(boot->FirstFATSector() * 512, boot->SectorsPerFAT() * 512);
  }

  int32_t saved = 0;
};

TEST_F(FatRecoveryTest, CopyIsNamedPerDiskAndWrittenWholeThenByDirtySectors) {
  Open(MakeImage(32, 40000), false);
  target->Serial("");
  Keep();
  std::string const name = fat->RecoveryFatName();
  std::string const fats = "/fats/VOL03_";
  ASSERT_NE(name.find("/AudioDiskSerNum_00" + fats), std::string::npos) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".FAT");
  for (char const* sub : {"fats", "directories", "projects", "wavhdrs"})
    EXPECT_TRUE(stdfs::is_directory(Disk("00") + "/" + sub)) << sub;
  // Read: the whole table as the disk holds it.
  std::string const file = HostOf(name);
  EXPECT_TRUE(ReadAll(file) == TableOnImage());
  EXPECT_EQ(fat->UpdateRecoveryFat(), 0);  // nothing dirty

  // A link change reaches the copy through the task, only while a volume
  // is open for playing or recording.
  CFTManager manager;
  fat->SetNextCluster(700, fat->LastValue());
  EXPECT_EQ(manager.ProcessPending(), 1);
  EXPECT_EQ(fat->CompareRecoveryFat(), -1);
  CFTManager::InstallPlayOpenVol([] { return true; });
  fat->SetNextCluster(700, fat->LastValue());
  fat->SetNextCluster(5000, 5001);
  EXPECT_EQ(manager.ProcessPending(), 2);
  EXPECT_EQ(fat->CompareRecoveryFat(), 0);

  // Only the dirty sectors are written: a sector spoilt in the file stays.
  std::string before = ReadAll(file);
  unsigned long const spoilt = 3;
  {
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(spoilt * 512));
    io << std::string(512, 'J');
  }
  EXPECT_EQ(fat->UpdateRecoveryFat(), 1);
  EXPECT_EQ(fat->UpdateRecoveryFat(), 0);
  std::string const after = ReadAll(file);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(spoilt * 512, 512), std::string(512, 'J'));
  auto entry = [&](std::string const& bytes, unsigned long n) {
    auto const* p = reinterpret_cast<unsigned char const*>(bytes.data() + 4 * n);
    return (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24)) &
           0x0FFFFFFF;
  };
  EXPECT_EQ(entry(after, 700), 0x0FFFFFFFu);
  EXPECT_EQ(entry(after, 5000), 5001u);
  EXPECT_EQ(entry(before, 5000), 0u);
  // Nothing of the volume's own table was written by any of it.
  EXPECT_EQ(entry(TableOnImage(), 5000), 0u);
}

TEST_F(FatRecoveryTest, EachRunHasItsOwnCopyAndFiveAreKept) {
  Open(MakeImage(32, 40000), false);
  target->Serial("WD-7731");
  std::vector<std::string> names;
  for (int run = 0; run < 7; ++run) {
    Keep();
    names.push_back(fat->RecoveryFatName());
  }
  for (size_t i = 1; i < names.size(); ++i) EXPECT_NE(names[i], names[i - 1]);
  int copies = 0;
  for (auto const& f : stdfs::directory_iterator(Disk("WD-7731") + "/fats")) {
    (void)f;
    ++copies;
  }
  EXPECT_EQ(copies, 5);
  EXPECT_TRUE(stdfs::exists(HostOf(names.back())));
}

TEST_F(FatRecoveryTest, AnEarlierRunsCopyIsReadBackAndItsTornLinksEnd) {
  Open(MakeImage(32, 40000), false);
  Keep();
  // The crashed run: its copy knows links the disk never got, one of them
  // into a cluster whose own entry had not been copied yet.
  fat->SetNextRecoveryCluster(10, 11);
  fat->SetNextRecoveryCluster(20, 21);
  fat->SetNextRecoveryCluster(21, fat->LastValue());
  ASSERT_EQ(fat->UpdateRecoveryFat(), 1);
  std::string const crashed = fat->RecoveryFatName();
  size_t const cut = crashed.rfind('/');
  // A copy of another size is no copy of this table.
  std::ofstream(HostOf(crashed.substr(0, cut) + "/VOL03_9999 99 99 Xyz 99_99_99.FAT")) << "short";

  Keep();  // the next start: a copy of its own, as read
  ASSERT_NE(fat->RecoveryFatName(), crashed);
  EXPECT_EQ(fat->CompareRecoveryFat(), 0);
  ASSERT_EQ(fat->ReadRecoveryFat(), 0) << log->Text();
  EXPECT_TRUE(log->Has("CFT: Read recovery table " + crashed));
  EXPECT_EQ(fat->CompareRecoveryFat(), -1);
  ASSERT_EQ(fat->RestoreRecoveryFat(), 0);
  EXPECT_EQ(fat->NextCluster(10), fat->LastValue());
  EXPECT_EQ(fat->NextCluster(20), 21u);
  EXPECT_EQ(fat->NextCluster(21), fat->LastValue());
  EXPECT_TRUE(fat->IsDirty());

  // Without an earlier copy there is nothing to read.
  for (auto const& f : stdfs::directory_iterator(HostOf(crashed.substr(0, cut))))
    if (f.path().string() != HostOf(fat->RecoveryFatName())) stdfs::remove(f.path());
  EXPECT_EQ(fat->ReadRecoveryFat(), ERR_FILE_NOT_FOUND);
}

// The disk was updated after the copy's last second (a take stopped, a file
// saved): what it holds in use stays, and the copy adds only the clusters
// the disk holds free, or a chain the disk ends that the copy saw grow.
TEST_F(FatRecoveryTest, TheRestoreAddsToTheDiskWhatOnlyTheCopyKnew) {
  Open(MakeImage(32, 40000), false);
  Keep();
  unsigned long const end = fat->LastValue();
  // The copy's last second.
  for (auto [n, v] : std::vector<std::pair<unsigned long, unsigned long>>{
           {40, 41}, {41, end}, {50, 51}, {51, end}, {60, 61}, {61, end}})
    fat->SetNextRecoveryCluster(n, v);
  ASSERT_EQ(fat->UpdateRecoveryFat(), 1);
  // Then the disk, never copied: a file saved into clusters the copy holds
  // free, a chain ended where the copy has it go on, another file's chain
  // through a cluster the copy linked to.
  for (auto [n, v] : std::vector<std::pair<unsigned long, unsigned long>>{
           {30, 31}, {31, end}, {50, end}, {61, 62}, {62, end}})
    fat->SetNextCluster(n, v);
  ASSERT_EQ(fat->Update(), 0);

  Keep();  // the next start
  ASSERT_EQ(fat->ReadRecoveryFat(), 0) << log->Text();
  ASSERT_EQ(fat->RestoreRecoveryFat(), 0);
  struct Link {
    unsigned long cluster, next;
  };
  for (Link const l : {Link{30, 31}, Link{31, end}, Link{40, 41}, Link{41, end}, Link{50, 51},
                       Link{51, end}, Link{60, end}, Link{61, 62}, Link{62, end}})
    EXPECT_EQ(fat->NextCluster(l.cluster), l.next) << l.cluster;
}

TEST_F(FatRecoveryTest, OpenFlagLivesInTheBootRegionOfA32BitVolume) {
  Open(MakeImage(32, 40000), false);
  char mark[64] = "x";
  EXPECT_TRUE(volume->ClosedForCFT(mark));
  EXPECT_STREQ(mark, "");
  std::string const unit = "UNIT-0123456789ABCDEFGHIJKLMNOPQRSTUV";  // 37 characters
  std::snprintf(MORVU_unitIdentifier, sizeof MORVU_unitIdentifier, "%s", unit.c_str());
  volume->OpenForCFT();
  EXPECT_TRUE(log->Has("CFT: Writing open flag UNIT-0123456789ABCDEFGHIJKLMNO"));
  // Read again from the disk: at most 32 characters.
  ASSERT_EQ(volume->ReadBoot(), 0);
  EXPECT_FALSE(volume->ClosedForCFT(mark));
  EXPECT_STREQ(mark, "UNIT-0123456789ABCDEFGHIJKLMNOPQ");
  std::string const image = ReadAll(path);
  EXPECT_EQ(image.substr((volume->BootSector()->FirstSector() + 2) * 512 + 448, 5), "UNIT-");
  volume->CloseForCFT();
  ASSERT_EQ(volume->ReadBoot(), 0);
  EXPECT_TRUE(volume->ClosedForCFT(mark));
  // fsck finds the boot region as it was.
  platform::RunResult const r = Fsck();
  EXPECT_EQ(r.exitCode, 0) << r.output;

  // A 16-bit volume has no such field: always closed.
  Open(MakeImage(16, 16384), false);
  volume->OpenForCFT();
  EXPECT_TRUE(volume->ClosedForCFT(nullptr));
}

}  // namespace
