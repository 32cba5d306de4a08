// Project recovery: the stray files of a project, as the recovery scan lists
// them (track and recorded start from their headers), become the regions of
// a new project "PROJnnnRECOVERED", alone or beside a copy of the project.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "file/filelib/audio/Fat32Volume.h"
#include "MorvuSwitches.h"
#include "tests/support/AudioFileEngine.h"
#include "file/filelib/audio/FAT.h"
#include "platform/storage/HostPaths.h"
#include "file/filelib/records/COrphanFileData.h"
#include "control/inc/RecordStream.h"
#include "control/project/tests/RegionsText.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_recover_test {
namespace {

using projecttest::kBias;

class ProjectRecover : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    EmptyCurrent("R");
    Song* s = controller->Song();
    // Project 7 keeps one region of its own.
    MakeFile(0x70, 2);
    s->RegionList(0)->AddTail(
        new Region(SampleNumber(kBias), FileID(0x70), SampleNumber(0), SampleNumber(2 * spc)), 1);
    ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
    ASSERT_EQ(controller->DoNameProject(7, "KEEP", nullptr, nullptr), 0);
  }
  // A stray of n clusters listed for track t at start (unbiased).
  void Stray(unsigned long id, int n, int t, long long at) {
    MakeFile(id, n);
    Directory* dir = files->AudioDir(0);
    ASSERT_NE(dir, nullptr);
    DirEntry* entry = nullptr;
    for (int i = 0; i < dir->EntryCount() && entry == nullptr; i++) {
      DirEntry* e = dir->Entry(i);
      if (e != nullptr && !e->IsLongFilename() && Name(id).compare(0, 8, e->Name(), 8) == 0)
        entry = e;
    }
    ASSERT_NE(entry, nullptr);
    char* date = new char[11];
    std::strcpy(date, "2026-01-01");
    char* time = new char[9];
    std::strcpy(time, "10:00:00");
    ASSERT_EQ(fs->AddOrphanFileEntry(7, t, date, time, SampleNumber(at), entry), 0);
  }
  std::string Regions(int track) {
    return projecttest::RegionsText(controller->Song()->RegionList(track), kBias, spc, false);
  }
};

TEST_F(ProjectRecover, StrayFilesBecomeANewProjectOnTheirTracks) {
  Stray(0x81, 3, 2, 10 * spc);
  Stray(0x82, 1, 5, 4 * spc);
  int const made = controller->System()->Projects()->NextFreeProject(-1);
  ASSERT_EQ(controller->DoRecoverProject(7, nullptr, 0), 0) << log->Text();
  EXPECT_EQ(controller->Prefs()->CurProject(), made);
  EXPECT_STREQ(controller->System()->Projects()->GetProject(made)->Name(), "PROJ007RECOVERED");
  // The new project as it was saved: only the strays, where they were
  // recorded, each its file's whole length.
  ASSERT_EQ(controller->LoadProject(made, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(Regions(0), "");
  EXPECT_EQ(Regions(2), "10:129:3 ");
  EXPECT_EQ(Regions(5), "4:130:1 ");
  EXPECT_EQ(fs->OrphanFileList()->numberOfItems(), 0);
  // The project itself is left as it was.
  ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(Regions(0), "0:112:2 ");
  EXPECT_EQ(Regions(2), "");
}

TEST_F(ProjectRecover, MergingKeepsTheProjectsRegionsBesideTheStrays) {
  Stray(0x81, 3, 2, 10 * spc);
  int const made = controller->System()->Projects()->NextFreeProject(-1);
  ASSERT_EQ(controller->DoRecoverProject(7, nullptr, 1), 0) << log->Text();
  ASSERT_EQ(controller->LoadProject(made, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(controller->Song()->RegionList(0)->GetCount(), 1);
  EXPECT_EQ(Regions(2), "10:129:3 ");
}

TEST_F(ProjectRecover, NothingListedChangesNothing) {
  int const made = controller->System()->Projects()->NextFreeProject(-1);
  ASSERT_EQ(controller->DoRecoverProject(7, nullptr, 0), 0);
  EXPECT_EQ(controller->Prefs()->CurProject(), 7);
  EXPECT_FALSE(controller->System()->Projects()->GetProject(made)->IsDefined());
}

// After a crash the record lists' partial regions kept on the system disk go
// back on their tracks, once: each its file's whole length, none for a file
// that is not there or one the song already plays.
TEST_F(ProjectRecover, ACrashedTakesPartialRegionsGoBackOnTheirTracksOnce) {
  MakeFile(0x91, 3);
  // The system files' folder where a machine without an archive volume keeps them.
  std::filesystem::create_directories(platform::HostPaths::Map("/boot/home/!MORVU!"));
  std::string const disk = FAT::RecoveryDiskFolder(0);
  ASSERT_FALSE(disk.empty());
  auto record = [](long long start, uint32_t file, int track) {
    std::string r(48, '\0');
    for (int i = 0; i < 8; ++i) r[i] = static_cast<char>(static_cast<uint64_t>(start) >> (8 * i));
    for (int i = 0; i < 4; ++i) r[24 + i] = static_cast<char>(file >> (8 * i));
    r[44] = static_cast<char>(track);
    return r;
  };
  auto list = [&](int n) {
    char leaf[48];
    std::snprintf(leaf, sizeof leaf, "/projects/PartialRecoveryRegionList%02d.REG", n);
    return platform::HostPaths::Map(disk + leaf);
  };
  std::ofstream(list(2), std::ios::binary)
      << record(kBias + 6 * spc, 0x91, 1) << record(kBias, 0x99, 1);  // 0x99: no such file
  std::ofstream(list(1), std::ios::binary) << record(kBias + 4 * spc, 0x70, 0);  // played already
  EXPECT_EQ(controller->RecoverPartialRegions(0), 1) << log->Text();
  EXPECT_EQ(Regions(1), "6:145:3 ");
  EXPECT_EQ(Regions(0), "0:112:2 ");
  EXPECT_EQ(std::filesystem::file_size(list(1)), 0u);
  EXPECT_EQ(std::filesystem::file_size(list(2)), 0u);
  EXPECT_EQ(controller->RecoverPartialRegions(0), 0);
  EXPECT_EQ(Regions(1), "6:145:3 ");
}

// A second punch that continued a file more than a cluster in, after the
// first punch of that file was merged: it goes back from where its image
// says it began in the file, and the first punch stays as it was.
TEST_F(ProjectRecover, APunchThatContinuedAFileGoesBackFromWhereItBeganInIt) {
  MakeFile(0x93, 4);
  std::filesystem::create_directories(platform::HostPaths::Map("/boot/home/!MORVU!"));
  std::string const disk = FAT::RecoveryDiskFolder(0);
  ASSERT_FALSE(disk.empty());
  Song* s = controller->Song();
  s->RegionList(2)->AddTail(
      new Region(SampleNumber(kBias), FileID(0x93), SampleNumber(0), SampleNumber(spc + 100)), 1);
  long long const offset = spc + 300, at = kBias + 8 * spc + 300;
  std::string r(48, '\0');
  for (int i = 0; i < 8; ++i) r[i] = static_cast<char>(static_cast<uint64_t>(at) >> (8 * i));
  for (int i = 0; i < 8; ++i)
    r[8 + i] = static_cast<char>(static_cast<uint64_t>(offset) >> (8 * i));
  r[24] = static_cast<char>(0x93);
  r[44] = 2;
  r[46] = static_cast<char>(RecordStream::kFirst);
  std::ofstream(platform::HostPaths::Map(disk + "/projects/PartialRecoveryRegionList03.REG"),
                std::ios::binary)
      << r;
  EXPECT_EQ(controller->RecoverPartialRegions(0), 1) << log->Text();
  RegionList const* l = s->RegionList(2);
  ASSERT_EQ(l->GetCount(), 2) << Regions(2);
  Region const* head = l->GetHead();
  Region const* tail = l->GetTail();
  EXPECT_EQ(head->FileOffset().Sample(), 0);
  EXPECT_EQ(head->Length().Sample(), spc + 100);
  // At its start it plays that sample of the file (laid on in whole
  // clusters of the file where the track is silent), and on to its end.
  EXPECT_EQ(tail->File(), FileID(0x93));
  EXPECT_EQ(tail->FileOffset().Sample() - (tail->StartSample().Sample() - at), offset);
  EXPECT_LE(tail->StartSample().Sample(), at);
  EXPECT_EQ(tail->EndSample().Sample() + 1, at + 4 * spc - offset);
}

// A disk left open by another unit is not restored from this unit's copies
// (they are older than the disk), and keeps its mark for that unit.
TEST_F(ProjectRecover, AnotherUnitsOpenDiskIsNotRestoredHere) {
  int32_t const savedFlag = MORVU_useCFTFlag;
  char savedUnit[sizeof MORVU_unitIdentifier];
  std::memcpy(savedUnit, MORVU_unitIdentifier, sizeof savedUnit);
  MORVU_useCFTFlag = 1;
  // The open mark lives in the boot region of 32-bit tables only.
  std::string const image32 = temp + "/fat32.img";
  ASSERT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-S", "512", "-n",
                                                     "AUDIOVOL", "-C", image32, "40000"})
                  .Succeeded());
  Mount(image32);
  files->volume = engine->volume;
  auto* volume = dynamic_cast<Fat32Volume*>(Volume());
  ASSERT_NE(volume, nullptr);
  std::snprintf(MORVU_unitIdentifier, sizeof MORVU_unitIdentifier, "QeOTHER");
  volume->OpenForCFT();
  volume->AudioDirMatch(0);
  std::snprintf(MORVU_unitIdentifier, sizeof MORVU_unitIdentifier, "QeTHIS");
  bool const restored = controller->RecoverUnclosedSaveVolume();
  char mark[64] = {};
  bool const closed = volume->ClosedForCFT(mark);
  std::memcpy(MORVU_unitIdentifier, savedUnit, sizeof savedUnit);
  MORVU_useCFTFlag = savedFlag;
  EXPECT_FALSE(restored);
  EXPECT_EQ(log->Count("CFT: Audio volume was recording on 'QeOTHER', not recovered here"), 1)
      << log->Text();
  EXPECT_FALSE(closed);
  EXPECT_STREQ(mark, "QeOTHER");
}

}  // namespace

}  // namespace project_recover_test
