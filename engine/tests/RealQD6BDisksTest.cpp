// The hardware engine's audio disks on the simulated machine: disk modes,
// mounting formatted disk images with their folders, the disk-slot check,
// and unmounting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ErrorCodes.h"
#include "Drivers/storage/Storage.h"
#include "MorvuSwitches.h"
#include "RTXSemaphore.h"
#include "engine/RealQD6B.h"
#include "tests/support/EngineDiskTest.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileImage.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "sim/machine/Machine.h"

namespace real_qd6_b_disks_test {

namespace {

constexpr long long kMB = 1024LL * 1024;

class RealQD6BDisksTest : public enginetest::EngineDiskTest {
 protected:
  // The machine with recorder-formatted disks at these ids, the file
  // system and the engine.
  void Boot(std::initializer_list<unsigned> ids) {
    ASSERT_NO_FATAL_FAILURE(Format(ids, 256 * kMB, 32768, 1, 1, 0));
  }
  // A file of the audio folder, written through the volume.
  void WriteAudioFile(int id, char const* name) {
    WriteFile(id, (std::string("\\AUDIO\\") + name).c_str());
  }
  void WriteFile(int id, char const* path) {
    FileVolume* v = theFileSystem->Volume(id);
    ASSERT_NE(v, nullptr);
    bool const mounted = v->IsMounted();
    if (!mounted) {
      ASSERT_EQ(v->Mount(0), 0);
    }
    FileBuffer* buffer = nullptr;
    ASSERT_EQ(v->FileOpen(&buffer, path, 1, false, false), 0) << log->Text();
    int written = 0;
    ASSERT_EQ(buffer->Write("x", 1, &written), 0);
    ASSERT_EQ(v->FileClose(buffer), 0);
    ASSERT_EQ(v->Update(0), 0);
  }
};

}  // namespace

TEST_F(RealQD6BDisksTest, DiskModesAssignVolumesToGroupsAndDisks) {
  RealQD6B e;
  struct Row {
    int mode;
    int tracksPerDisk;
    int id, group, disk;
  } const rows[] = {
      {0, 8, 2, 2, 0}, {0, 8, 3, -1, -1}, {1, 8, 4, 1, 0},  {1, 8, 0, -1, -1}, {2, 8, 5, 2, 1},
      {3, 8, 4, 0, 4}, {4, 24, 6, 0, 6},  {6, 24, 3, 1, 1}, {6, 24, 4, 0, 2},  {6, 24, 7, -1, -1},
  };
  for (Row const& r : rows) {
    e.ConfigDisks(r.mode);
    SCOPED_TRACE("mode " + std::to_string(r.mode) + " id " + std::to_string(r.id));
    EXPECT_EQ(e.TracksPerDisk(), r.tracksPerDisk);
    EXPECT_EQ(e.Volume2Group(r.id), r.group);
    EXPECT_EQ(e.Volume2Disk(r.id), r.disk);
    if (r.group >= 0) {
      FileID f;
      f.GroupID(static_cast<unsigned long>(r.group));
      f.DiskID(static_cast<unsigned long>(r.disk));
      EXPECT_EQ(e.File2Volume(f), r.id);
    }
  }
  EXPECT_EQ(MORVU_stressTracks, 24);

  // One chosen disk spans everything; custom groups come from the masks.
  RealQD6B::diskPrefs.singleDiskConfigID = 5;
  e.ConfigDisks(4);
  EXPECT_EQ(e.GroupFirstVolume(0), 5);
  EXPECT_EQ(e.Volume2Group(0), -1);
  RealQD6B::diskPrefs = RealQD6B::DiskPrefs();
  RealQD6B::diskPrefs.customTracksPerDisk = 12;
  RealQD6B::diskPrefs.customGroupMask[1] = 0x2C;  // ids 2, 3, 5
  e.ConfigDisks(5);
  EXPECT_EQ(e.TracksPerDisk(), 12);
  EXPECT_EQ(e.Volume2Group(5), 1);
  EXPECT_EQ(e.Volume2Disk(5), 2);
  EXPECT_EQ(e.Volume2Group(4), -1);
  RealQD6B::diskPrefs = RealQD6B::DiskPrefs();

  // Ids outside the tables find no volume.
  e.ConfigDisks(7);
  EXPECT_EQ(e.GroupFirstVolume(0), -1);
  EXPECT_EQ(e.File2Volume(FileID(0x08000001)), 7);  // group digit 8
  EXPECT_EQ(e.File2Volume(FileID(0x01000001)), -1);
}

TEST_F(RealQD6BDisksTest, MountTakesTheGroupedDisksWithTheirFoldersAndUnmountLetsThemGo) {
  Boot({0, 1, 3});
  engine->ConfigDisks(0);  // INT: ids 0 to 2, one group each
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Ignoring ID=3. No valid group"));
  EXPECT_TRUE(log->Has("Save volume ID=0"));
  EXPECT_EQ(engine->MountedFlag(), 1);
  EXPECT_EQ(engine->Volume(3), nullptr);
  for (int id : {0, 1}) {
    SCOPED_TRACE(id);
    ASSERT_NE(engine->Volume(id), nullptr);
    EXPECT_EQ(engine->InstalledFlag(id), 1);
    EXPECT_EQ(engine->Group2Volume(id), id);
    EXPECT_GT(engine->DiskTotal(id), 200u * 1024);
    EXPECT_GT(engine->DiskFree(id), 0u);
    ASSERT_NE(engine->AudioDir(id), nullptr);
    EXPECT_TRUE(engine->AudioDir(id)->AnAudioDir());
    EXPECT_NE(engine->ProjectDir(id), nullptr);
    EXPECT_NE(engine->RecoveryDir(id), nullptr);
    EXPECT_EQ(engine->IsMountedAudioVolume(id), 1);
    FileVolume* v = engine->Volume(id);
    EXPECT_TRUE(v->IsFile("\\USER", DirMatch::kSubdir));
    EXPECT_TRUE(v->IsFile("\\BACKUP\\DUMMY", 0));
    EXPECT_FALSE(v->IsFile("\\WAVEFORM", DirMatch::kSubdir));  // only when formatting
    EXPECT_EQ(engine->ClusterStreamOf(id).Volume(), v);
  }
  EXPECT_EQ(engine->SaveVolume(), engine->Volume(0));
  EXPECT_EQ(engine->StorageTracksMask(), engine->GroupMask(0) | engine->GroupMask(1));
  EXPECT_EQ(engine->WrongDiskID(), -1);

  ASSERT_EQ(engine->Unmount(0), 0);
  EXPECT_EQ(engine->MountedFlag(), 0);
  EXPECT_EQ(engine->Volume(0), nullptr);
  EXPECT_EQ(engine->AudioDir(0), nullptr);
  EXPECT_EQ(engine->InstalledFlag(0), 0);
  EXPECT_EQ(engine->Group2Volume(0), -1);
  EXPECT_TRUE(engine->StorageTracksMask().IsZero());

  // The same disks give the same tables; an audio file of disk 5 on disk 0
  // of its group stops the mount with the slot named.
  WriteAudioFile(1, "01000002.SND");
  WriteAudioFile(0, "50000002.SND");
  EXPECT_EQ(engine->Mount(), 10) << log->Text();
  EXPECT_TRUE(log->Has("Wrong Disk Slot! 0:\\AUDIO\\50000002.SND fileIndex=5 diskIndex=0"));
  EXPECT_EQ(engine->WrongDiskID(), 0);
  EXPECT_EQ(engine->Group2Volume(1), 1);
  EXPECT_NE(engine->AudioDir(1), nullptr);
}

TEST_F(RealQD6BDisksTest, FormattingMakesTheWaveformFolderAndFilesOnlyWhenAsked) {
  Boot({3});               // formatted without waveforms
  engine->ConfigDisks(1);  // EXT: id 3 is group 0, disk 0
  FileVolume* v = theFileSystem->Volume(3);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->Mount(0), 0);
  EXPECT_TRUE(v->IsFile("\\RESTORE", DirMatch::kSubdir));
  EXPECT_TRUE(v->IsFile("\\BACKUP\\DUMMY", 0));
  EXPECT_FALSE(v->IsFile("\\WAVEFORM", DirMatch::kSubdir));
  EXPECT_EQ(v->FileSize("\\BACKUP\\DUMMY"), 512);

  ASSERT_EQ(engine->InitDisk(3, 32768, 1, 1, 1, 0), 0) << log->Text();
  v = theFileSystem->Volume(3);
  ASSERT_EQ(v->Mount(0), 0);
  EXPECT_TRUE(v->IsFile("\\WAVEFORM", DirMatch::kSubdir));
  // One byte for every free kilobyte of the new (256 MB) volume.
  long long const wave = v->FileSize("\\WAVEFORM\\WAVE00.RAW");
  EXPECT_NEAR(static_cast<double>(wave), 256.0 * 1024, 2000);
  long long const copy = v->FileSize("\\RESTORE\\WAVE00.RAW");
  EXPECT_EQ(copy, wave);  // sized from the same free figure
  v->Unmount(0);

  // Mounted through the engine, the volume keeps its folders.
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  EXPECT_EQ(engine->Volume(3), theFileSystem->Volume(3));
  EXPECT_NE(engine->WaveformDir(3), nullptr);
  EXPECT_EQ(Storage::ChannelsPerDisk(), 8);  // 32 KB clusters: no extra channels
  EXPECT_TRUE(log->Has("SCSI: 8 channels per disk"));
}

TEST_F(RealQD6BDisksTest, AKindThatCannotBeWrittenIsRefusedAndTheVolumeKept) {
  Boot({3});
  FileVolume* const before = theFileSystem->Volume(3);
  ASSERT_NE(before, nullptr);
  for (int kind : {0, 2, 65}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(engine->InitDisk(3, 32768, 1, kind, 0, 0), ERR_CANT_EXECUTE);
    EXPECT_EQ(theFileSystem->Volume(3), before);
  }
  // The old volume is still there, with its folders.
  ASSERT_EQ(before->Mount(0), 0) << log->Text();
  EXPECT_TRUE(before->IsFile("\\RESTORE", DirMatch::kSubdir));
  before->Unmount(0);
}

TEST_F(RealQD6BDisksTest, NewFilesAreNamedAfterTheirEntryAndCanBeOpenedAndDeleted) {
  Boot({0, 5});
  engine->ConfigDisks(2);  // INT+EXT: id 5 is disk 1 of group 2
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  FileID id;
  std::unique_ptr<AudioFile> made(engine->GetNewFile(&id, 16, 0, 48000, 2));
  ASSERT_NE(made, nullptr) << log->Text();
  EXPECT_EQ(id.ID(), 0x12000002ul);  // entries 0 and 1 are the folder's own
  EXPECT_TRUE(engine->Volume(5)->IsFile("\\AUDIO\\12000002.SND", DirMatch::kNormal));
  FileID second;
  std::unique_ptr<AudioFile> next(engine->GetNewFile(&second, 17, 0, 48000, 2));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(second.ID(), 0x12000003ul);

  std::unique_ptr<AudioFile> opened(engine->GetFile(id));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Volume(), engine->Volume(5));
  EXPECT_EQ(engine->GetFile(FileID(0x18000002)), nullptr);  // group digit 8
  EXPECT_EQ(engine->GetFile(FileID(0x12000001)), nullptr);  // the parent's entry

  opened.reset();
  made.reset();
  EXPECT_EQ(engine->DeleteFile(id, 0), 0);
  EXPECT_FALSE(engine->Volume(5)->IsFile("\\AUDIO\\12000002.SND", DirMatch::kNormal));
  EXPECT_EQ(engine->GetFile(id), nullptr);
  EXPECT_EQ(engine->DeleteFile(id, 1), 0);  // a free slot inside the folder: quiet
  EXPECT_FALSE(log->Has("Can't delete 12000002.SND"));
  EXPECT_EQ(engine->DeleteFile(id, 0), 0);
  EXPECT_TRUE(log->Has("Can't delete 12000002.SND"));
  // The folder entry of the second file is still there on the disk.
  ASSERT_EQ(engine->UpdateVolumes(), 0);
  EXPECT_TRUE(engine->Volume(5)->IsFile("\\AUDIO\\12000003.SND", DirMatch::kNormal));
}

TEST_F(RealQD6BDisksTest, AGroupMovesToItsNextDiskWhenTheCurrentOneHasNoRoom) {
  Boot({0, 3});
  engine->ConfigDisks(2);  // INT+EXT: ids 0 and 3 are disks 0 and 1 of group 0
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  ASSERT_EQ(engine->Group2Volume(0), 0);
  long long const reserve = static_cast<long long>(engine->ReservedDiskSpace());
  FileVolume* first = engine->Volume(0);
  long long const free3 = engine->Volume(3)->FreeKBytes(1);
  EXPECT_EQ(engine->GetBestVolume(0, 32 * kMB), 0);

  // Disk 0 fills up to 16 MB above the reserve.
  long long const fill = first->FreeKBytes(1) - reserve - 16 * 1024;
  ASSERT_EQ(first->ReserveFile("\\TEMP\\FILL", fill * 1024), 0) << log->Text();
  EXPECT_EQ(engine->GetBestVolume(0, 8 * kMB), 0);
  EXPECT_EQ(engine->GetBestVolume(0, 32 * kMB), 3);
  EXPECT_EQ(engine->Group2Volume(0), 3);
  EXPECT_EQ(engine->ClusterStreamOf(0).Volume(), engine->Volume(3));
  EXPECT_EQ(log->Count("Switching group A from disk 0: to disk 3:"), 1);
  EXPECT_EQ(engine->GetBestVolume(0, 32 * kMB), 3);
  EXPECT_EQ(log->Count("Switching group A from disk"), 1);

  unsigned long const tooBig = static_cast<unsigned long>(free3 * 1024);
  EXPECT_EQ(engine->GetBestVolume(0, tooBig), -1);
  FileID id = 0x1234;
  EXPECT_EQ(engine->GetNewFile(&id, 0, tooBig, 0, 0), nullptr);
  EXPECT_TRUE(log->Has("No space in group A for"));
  EXPECT_EQ(id.ID(), 0ul);

  // The group's figure counts what both disks have above the reserve.
  engine->UpdateDiskFull(1);
  long long const above =
      first->FreeKBytes(1) - reserve + engine->Volume(3)->FreeKBytes(1) - reserve;
  EXPECT_EQ(engine->DiskFree(0), static_cast<unsigned long>(above));
  EXPECT_TRUE(engine->OutOfSpaceMask().IsZero());
  // With disk 0 below the reserve its share counts -1.
  ASSERT_EQ(first->ReserveFile("\\TEMP\\FILL2", 20 * kMB), 0) << log->Text();
  engine->UpdateDiskFull(1);
  EXPECT_EQ(engine->DiskFree(0),
            static_cast<unsigned long>(engine->Volume(3)->FreeKBytes(1) - reserve - 1));
}

// The tick reads the boards' messages (the GO's answer, their requests for
// play lists) and must not wait behind another task's file work: its pass
// over the free space is skipped while the file lock is busy. A tick that
// waited there left the boards without lists for as long as the lock was
// held.
TEST_F(RealQD6BDisksTest, TheTickReadsTheBoardsWhileAnotherTaskHoldsTheFileLock) {
  Boot({0});
  engine->ConfigDisks(0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  ASSERT_EQ(engine->Cue(SampleNumber(48000).Bias()), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  ASSERT_FALSE(log->Has("Delayed GO detected"));  // the answer waits for a tick

  std::promise<void> held, release;
  std::thread holder([&] {
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  std::future<void> tick = std::async(std::launch::async, [this] { engine->Tick(); });
  bool const ticked = tick.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  bool const read = log->Has("Delayed GO detected");
  release.set_value();
  holder.join();
  tick.get();
  EXPECT_TRUE(ticked) << "the tick waited for the file lock";
  EXPECT_TRUE(read) << "the GO's answer was not read while the lock was held";
}

namespace {

// The engine sees regions only through the hooks.
struct FakeRegion {
  FileID file;
};
struct Renames {
  std::vector<std::pair<unsigned long, unsigned long>> pairs;
};

}  // namespace

class RealQD6BMarksTest : public RealQD6BDisksTest {
 protected:
  void SetUp() override {
    RealQD6BDisksTest::SetUp();
    RealQD6B::fileHooks.regionFile = [](Region const* r) {
      return reinterpret_cast<FakeRegion const*>(r)->file;
    };
    RealQD6B::fileHooks.setRegionFile = [](Region* r, FileID f) {
      reinterpret_cast<FakeRegion*>(r)->file = f;
    };
    RealQD6B::fileHooks.mapFile = [](FileMap* m, unsigned long a, unsigned long b) {
      reinterpret_cast<Renames*>(m)->pairs.emplace_back(a, b);
    };
    Boot({0});
    engine->ConfigDisks(0);
    ASSERT_EQ(engine->Mount(), 0) << log->Text();
    for (int i = 0; i < 3; ++i) {
      FileID id;
      std::unique_ptr<AudioFile> f(engine->GetNewFile(&id, 0, 0, 48000, 2));
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(id.ID(), static_cast<unsigned long>(2 + i));
    }
    WriteAudioFile(0, "00000002.SND");  // some audio in the first
    ASSERT_EQ(engine->UpdateVolumes(), 0);
  }
  void TearDown() override {
    RealQD6B::fileHooks = RealQD6B::FileHooks();
    RealQD6BDisksTest::TearDown();
  }
  static Region* R(FakeRegion* r) { return reinterpret_cast<Region*>(r); }
  static FileMap* M(Renames* r) { return reinterpret_cast<FileMap*>(r); }
  DirEntry* Entry(int n) { return engine->GetEntry(engine->AudioDir(0), n); }
  bool Has(char const* name) { return engine->Volume(0)->IsFile(name, DirMatch::kNormal); }
};

TEST_F(RealQD6BMarksTest, MarksFindSharedFilesAndReclaimDeletesTheUnmarked) {
  FakeRegion a{FileID(2)}, b{FileID(3)}, missing{FileID(9)};
  ASSERT_EQ(engine->ClearMarks(), 0);
  EXPECT_EQ(engine->MarkRegion(R(&a), 0, 1, nullptr), 0);  // project 1
  EXPECT_EQ(engine->MarkRegion(R(&a), 0, 2, nullptr), 0);  // and project 2
  EXPECT_EQ(engine->MarkRegion(R(&b), 1, 0x0102, nullptr), 0);
  EXPECT_EQ(engine->MarkRegion(R(&missing), 0, 1, nullptr), 23);
  EXPECT_TRUE(log->Has("MarkFile( 00000009 ): FILE NOT FOUND!"));
  ASSERT_NE(Entry(2), nullptr);
  EXPECT_TRUE(Entry(2)->IsArchive());
  EXPECT_EQ(Entry(2)->Extra(1), 0xFF);
  EXPECT_EQ(Entry(2)->Extra(2), 0xFF);
  EXPECT_EQ(Entry(2)->Extra(0), 16);
  EXPECT_EQ(Entry(3)->Extra(1), 1);
  EXPECT_EQ(Entry(3)->Extra(2), 2);
  EXPECT_EQ(Entry(3)->Extra(0), 0);  // format 1 leaves the width
  EXPECT_FALSE(Entry(4)->IsArchive());
  EXPECT_EQ(engine->BlockCount(), static_cast<int>(Entry(2)->SectorCount() + 1 + 1));

  Renames renames;
  EXPECT_EQ(engine->MapSharedFiles(M(&renames)), 0);
  ASSERT_EQ(renames.pairs.size(), 1u);
  EXPECT_EQ(renames.pairs[0], std::make_pair(2ul, 0x800002ul));
  EXPECT_TRUE(log->Has("MapFiles: 00000002.SND -> 00800002.SND [File is now shared]"));

  EXPECT_EQ(engine->ReclaimSpace(), 0) << log->Text();
  EXPECT_TRUE(log->Has("ReclaimSpace: Delete 00000004.SND"));
  EXPECT_FALSE(Has("\\AUDIO\\00000004.SND"));
  EXPECT_TRUE(Has("\\AUDIO\\00800002.SND"));
  EXPECT_TRUE(Has("\\AUDIO\\00000003.SND"));
  EXPECT_FALSE(Entry(3)->IsArchive());

  // Only project 1 still uses the shared file: it becomes local again.
  FakeRegion shared{FileID(0x800002)};
  ASSERT_EQ(engine->ClearMarks(), 0);
  EXPECT_EQ(Entry(2)->Extra(1), 0);
  ASSERT_EQ(engine->MarkRegion(R(&shared), 0, 1, nullptr), 0);
  renames.pairs.clear();
  engine->MapSharedFiles(M(&renames));
  ASSERT_EQ(renames.pairs.size(), 1u);  // the unmarked third is local already
  EXPECT_EQ(renames.pairs[0], std::make_pair(0x800002ul, 2ul));

  // Sharing one region renames its file and gives the region the new id.
  renames.pairs.clear();
  EXPECT_EQ(engine->ShareRegion(R(&b), M(&renames)), 0);
  EXPECT_EQ(b.file.ID(), 0x800003ul);
  EXPECT_TRUE(Has("\\AUDIO\\00800003.SND"));
  ASSERT_EQ(renames.pairs.size(), 1u);
}

// A kill between a table write and the folder writes that lead into it
// (a save during an import) leaves a chain in use that no entry reaches:
// the reclaim gives it back and keeps the files a project uses.
TEST_F(RealQD6BMarksTest, ReclaimFreesAChainNoFileReaches) {
  FileVolume* v = engine->Volume(0);
  ::FAT* fat = v->FAT();
  ASSERT_NE(fat, nullptr);
  unsigned long const lost = fat->GetContiguous(2);
  ASSERT_NE(lost, 0u);
  ASSERT_EQ(v->Update(0), 0);
  Directory* dir = engine->AudioDir(0);
  unsigned long const kept = dir->FirstCluster(Entry(2));
  ASSERT_TRUE(fat->IsValidCluster(kept));
  ASSERT_EQ(engine->ClearMarks(), 0);
  FakeRegion used{FileID(2)};
  ASSERT_EQ(engine->MarkRegion(R(&used), 0, 1, nullptr), 0);

  EXPECT_EQ(engine->ReclaimSpace(), 0) << log->Text();
  // Free, or reserved again for recording: in no chain.
  EXPECT_FALSE(fat->IsData(fat->NextCluster(lost)));
  EXPECT_FALSE(fat->IsData(fat->NextCluster(lost + 1)));
  EXPECT_TRUE(Has("\\AUDIO\\00000002.SND"));
  EXPECT_EQ(dir->FirstCluster(Entry(2)), kept);
  EXPECT_TRUE(fat->IsData(fat->NextCluster(kept)));
}

TEST_F(RealQD6BMarksTest, PortableDisksSetUnmarkedFilesAsideAndConversionBringsThemBack) {
  FakeRegion a{FileID(2)};
  ASSERT_EQ(engine->ClearMarks(), 0);
  ASSERT_EQ(engine->MarkRegion(R(&a), 0, 1, nullptr), 0);
  ASSERT_EQ(engine->MakePortable(), 0) << log->Text();
  EXPECT_TRUE(Has("\\AUDIO\\00000002.SND"));
  EXPECT_TRUE(Has("\\AUDIO\\00000003.~ND"));
  EXPECT_TRUE(Has("\\AUDIO\\00000004.~ND"));
  EXPECT_FALSE(Entry(2)->IsArchive());
  Renames renames;
  ASSERT_EQ(engine->ConvertAll(M(&renames)), 0) << log->Text();
  EXPECT_TRUE(Has("\\AUDIO\\00000003.SND"));
  EXPECT_TRUE(Has("\\AUDIO\\00000004.SND"));
  EXPECT_TRUE(renames.pairs.empty());  // every name already agrees with its slot

  // Project folders keep only the system files and projects 1 to 999.
  for (char const* name : {"\\PROJECTS\\PROJ12.BIN", "\\PROJECTS\\SYSTEM.TXT",
                           "\\PROJECTS\\PROJ12.TMP", "\\PROJECTS\\PROJ1000.TXT"})
    WriteFile(0, name);
  EXPECT_EQ(engine->CleanupProjects(), 0);
  EXPECT_TRUE(Has("\\PROJECTS\\PROJ12.BIN"));
  EXPECT_TRUE(Has("\\PROJECTS\\SYSTEM.TXT"));
  EXPECT_FALSE(Has("\\PROJECTS\\PROJ12.TMP"));
  EXPECT_FALSE(Has("\\PROJECTS\\PROJ1000.TXT"));
  EXPECT_TRUE(log->Has("Deleting \\PROJECTS\\PROJ12.TMP ..."));

  // Erasing leaves an empty audio folder that new files go to.
  ASSERT_EQ(engine->EraseAll(), 0) << log->Text();
  EXPECT_FALSE(Has("\\AUDIO\\00000002.SND"));
  EXPECT_FALSE(Has("\\PROJECTS\\PROJ12.BIN"));
  ASSERT_NE(engine->AudioDir(0), nullptr);
  FileID id;
  std::unique_ptr<AudioFile> f(engine->GetNewFile(&id, 0, 0, 48000, 2));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(id.ID(), 2ul);
}

TEST_F(RealQD6BDisksTest, SystemFilesLoadIntoImagesAndTheBootImageIsRebuiltFromTheDisk) {
  Boot({0});
  WriteFile(0, "\\JR37.BIN");
  FileVolume* v = theFileSystem->Volume(0);
  ASSERT_EQ(v->Mount(0), 0);
  std::string const boot(reinterpret_cast<char const*>(v->BootSector()->DataBytes()), 512);
  unsigned const reserved = v->BootSector()->ReservedSectors();
  v->Unmount(0);
  char const path[] = {FileSystem::VolumeToLetter(0), ':', 0};
  {
    FileImage images[FileImage::kSystemFileCount];
    engine->LoadSystem(path, images, 0, 0);
    EXPECT_EQ(images[2].Size(), 1u);  // JR37.BIN
    EXPECT_EQ(images[3].Size(), 0u);  // missing, quietly
    ASSERT_EQ(images[0].BlockCount(), static_cast<int>(reserved));
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(images[0].Block(0)), 512), boot);
    EXPECT_EQ(images[1].BlockCount(), 1);  // the partition table sector
    EXPECT_FALSE(log->Has("Can't load"));
  }
  FileImage bootOnly[FileImage::kSystemFileCount];
  engine->LoadSystem(path, bootOnly, 1, 0);
  EXPECT_EQ(bootOnly[2].Size(), 0u);
  EXPECT_EQ(bootOnly[0].BlockCount(), static_cast<int>(reserved));
}

}  // namespace real_qd6_b_disks_test
