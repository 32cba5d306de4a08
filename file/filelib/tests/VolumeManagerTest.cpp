#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "tests/support/VolumeFixture.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileVolume.h"

namespace volume_manager_test {
using voltest::MemoryDisk;
using voltest::VolumeTest;

namespace {

struct IdRow {
  int id;
  char letter;
  unsigned char bios;
};

IdRow const kIdTable[] = {
    {0, '0', 0xF0},  {1, '1', 0xF1},  {2, '2', 0xF2},  {3, '3', 0xF3},  {4, '4', 0xF4},
    {5, '5', 0xF5},  {6, '6', 0xF6},  {7, '7', 0xF7},  {8, 'B', 0xF8},  {9, '9', 0xF9},
    {10, 'A', 0x00}, {11, 'B', 0x01}, {12, 'C', 0x80}, {13, 'D', 0x81}, {14, 'E', 0xFF},
    {15, 'F', 0xFF}, {16, 'G', 0xFF}, {17, 'H', 0xFF}, {18, 'I', 0xFF}, {19, 'J', 0xFF},
    {20, 'N', 0xFF},
};

}  // namespace

TEST_F(VolumeTest, IdsLettersAndBiosNumbersFollowTheTable) {
  for (IdRow const& row : kIdTable) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(FileSystem::VolumeToLetter(row.id), row.letter);
    EXPECT_EQ(FileSystem::VolumeToBIOS(row.id), row.bios);
    // Every slot exists; ids 10 to 20 hold a volume from the start, 0 to 9 none.
    ASSERT_NE(fs->SysVolume(row.id), nullptr);
    EXPECT_EQ(fs->SysVolume(row.id)->VolumeID(), row.id);
    EXPECT_EQ(fs->Volume(row.id) != nullptr, row.id >= 10);
    if (row.id != 8) {
      EXPECT_EQ(FileSystem::LetterToVolume(row.letter), row.id);
    }
  }
  EXPECT_EQ(FileSystem::LetterToVolume('c'), 12);
  EXPECT_EQ(FileSystem::LetterToVolume('8'), 8);
  EXPECT_EQ(FileSystem::LetterToVolume('K'), 10);  // not in the table
  EXPECT_EQ(fs->SysVolume(21), nullptr);           // the web id has no slot
  EXPECT_TRUE(FileSystem::IsWebID(21));
  EXPECT_TRUE(FileSystem::IsSCSI(0) && FileSystem::IsSCSI(9) && !FileSystem::IsSCSI(-1));
  EXPECT_TRUE(FileSystem::IsDOSHardDrive(12) && !FileSystem::IsDOSHardDrive(10));
  EXPECT_FALSE(FileSystem::IsHardDrive(10));
}

TEST_F(VolumeTest, PathPrefixesSelectTheVolumeOrAreRefused) {
  struct Row {
    char const* path;
    int id;  // -1: refused
  };
  Row const rows[] = {{"C:\\PROJECTS", 12},
                      {"c:/boot", 12},
                      {"D:x", 13},
                      {"J:x", 19},
                      {"N:/boot/ftp", 20},
                      {"A:x", 10},
                      {"b:x", 11},
                      {"8:x", -1},
                      {"K:x", -1},
                      {"?:x", -1},
                      {"C", -1},
                      {"Cx", -1},
                      {"", -1},
                      {"0:x", -1} /* no volume until ResetVolume */};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.path);
    char const* rest = "untouched";
    FileVolume* volume = fs->GetVolume(row.path, &rest, false);
    if (row.id < 0) {
      EXPECT_EQ(volume, nullptr);
    } else {
      ASSERT_NE(volume, nullptr);
      EXPECT_EQ(volume->VolumeID(), row.id);
      EXPECT_STREQ(rest, row.path + 2);
    }
  }
  char const* rest = "untouched";
  EXPECT_EQ(fs->GetVolume("Cx", &rest, false), nullptr);
  EXPECT_STREQ(rest, "untouched");
  // Refused paths give each operation's "no volume" answer.
  EXPECT_EQ(fs->RemoveFile("K:\\X.TXT"), ERR_NO_VOLUME);
  EXPECT_EQ(fs->CreateDir("8:\\X", 0, false), ERR_NO_VOLUME);
  EXPECT_FALSE(fs->IsFile("?:\\X", 0));
  EXPECT_EQ(fs->FindFile("K:\\X", 0), nullptr);
  EXPECT_EQ(fs->FileSize("K:\\X"), -1);
  EXPECT_EQ(fs->Capacity("K:"), -1);
  EXPECT_EQ(fs->FreeBytes("K:"), -1);
  EXPECT_EQ(fs->LoadDir("K:\\X"), nullptr);
  FileBuffer* buffer = reinterpret_cast<FileBuffer*>(1);
  EXPECT_EQ(fs->FileOpen(&buffer, "K:\\X", 0), ERR_NO_VOLUME);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(VolumeTest, DriveBReachesTheRecordersOwnAccessForDvdRamAndBdRe) {
  EXPECT_EQ(fs->GetVolume("B:x", nullptr, false)->VolumeID(), 11);
  Disk(8, 1024, 2048, SCSIDevice::kOptical, "MATSHITA", "LF-D100");
  fs->ResetVolume(8);
  ASSERT_NE(fs->Volume(8), nullptr);
  EXPECT_EQ(fs->GetVolume("B:x", nullptr, false)->VolumeID(), 8);
  EXPECT_EQ(fs->GetVolume("b:x", nullptr, false)->VolumeID(), 8);
  // The BD-RE rule needs its model and a BD-RE disc; a plain DVD drive is not.
  Disk(8, 1024, 2048, SCSIDevice::kOptical, "PIONEER", "DVD-RW DVR-111");
  EXPECT_EQ(fs->GetVolume("B:x", nullptr, false)->VolumeID(), 11);
}

TEST_F(VolumeTest, BootVolumePathsReachTheMachineRoot) {
  ASSERT_EQ(fs->CreateDir("C:\\PROJECTS", 0, false), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Host("PROJECTS")));
  EXPECT_TRUE(log->Has("Create Dir \\PROJECTS rc 0"));

  FileBuffer* buffer = nullptr;
  ASSERT_EQ(fs->FileOpen(&buffer, "C:\\PROJECTS\\SYSTEM.TXT", 1), 0);
  ASSERT_NE(buffer, nullptr);
  int written = 0;
  ASSERT_EQ(buffer->Write("system record\n", 14, &written), 0);
  EXPECT_EQ(written, 14);
  ASSERT_EQ(fs->FileClose(buffer), 0);
  EXPECT_EQ(ReadHostFile(Host("PROJECTS/SYSTEM.TXT")), "system record\n");

  // The same file by the platform's own path form, and read back.
  EXPECT_TRUE(fs->IsFile("C:/boot/PROJECTS/SYSTEM.TXT", 0));
  EXPECT_EQ(fs->FileSize("C:\\PROJECTS\\SYSTEM.TXT"), 14);
  ASSERT_EQ(fs->FileOpen(&buffer, "c:/boot/PROJECTS/SYSTEM.TXT", 0), 0);
  char text[32] = {};
  int got = 0;
  ASSERT_EQ(buffer->Read(text, sizeof text, &got), 0);
  EXPECT_EQ(got, 14);
  EXPECT_STREQ(text, "system record\n");
  EXPECT_EQ(fs->FileClose(buffer), 0);

  MakeHostFile(Host("home/config/settings/x.cfg"), "abc");
  EXPECT_EQ(fs->FileSize("C:/boot/home/config/settings/x.cfg"), 3);

  // A failed open frees the buffer it made: nothing is left to the caller.
  struct Refused {
    char const* path;
    int mode;
  } const refused[] = {{"C:\\PROJECTS\\NONE.TXT", 0}, {"C:\\NOFOLDER\\X.TXT", 1}};
  for (Refused const& r : refused) {
    SCOPED_TRACE(r.path);
    buffer = reinterpret_cast<FileBuffer*>(1);
    EXPECT_NE(fs->FileOpen(&buffer, r.path, r.mode), 0);
    EXPECT_EQ(buffer, nullptr);
  }
}

TEST_F(VolumeTest, HostDrivesDToJMapToTheirFoldersOfTheVolumesFolder) {
  std::string const volumes = platform::HostPaths::VolumesDir();
  for (char letter = 'D'; letter <= 'J'; ++letter) {
    SCOPED_TRACE(letter);
    std::string const folder = volumes + "/" + letter;
    MakeHostFile(folder + "/AUDIO/TAKE.WAV", std::string(1, letter));
    std::string const path = std::string(1, letter) + ":\\AUDIO\\TAKE.WAV";
    EXPECT_EQ(fs->FileSize(path.c_str()), 1);
    EXPECT_TRUE(fs->IsFile((std::string(1, letter) + ":/AUDIO").c_str(), 0x20));
    EXPECT_EQ(fs->RemoveFile(path.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/AUDIO/TAKE.WAV"));
  }
  // An attached host volume replaces the letter's folder.
  auto* d = static_cast<Fat32Volume*>(fs->Volume(13));
  d->AttachHostFolder("/Archive", "Archive");
  MakeHostFile(volumes + "/Archive/System Files/x", "12");
  EXPECT_EQ(fs->FileSize("D:/Archive/System Files/x"), 2);
  EXPECT_EQ(fs->FileSize("D:\\System Files\\x"), 2);
  char name[FileVolume::kVolumeNameSize];
  d->GetVolumeName(name);
  EXPECT_STREQ(name, "Archive");
}

TEST_F(VolumeTest, PathsCannotLeaveTheMachineRoot) {
  std::string const outside = temp + "/outside.txt";
  MakeHostFile(outside, "secret");
  char const* const attempts[] = {
      "C:\\..\\outside.txt",
      "C:/boot/../outside.txt",
      "C:../outside.txt",
      "C:\\PROJECTS\\..\\..\\outside.txt",
      "D:\\..\\..\\..\\outside.txt",
  };
  for (char const* path : attempts) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fs->FileSize(path), -1);
    EXPECT_FALSE(fs->IsFile(path, 0));
    EXPECT_EQ(fs->RemoveFile(path), ERR_FILE_NOT_FOUND);
    FileBuffer* buffer = nullptr;
    EXPECT_EQ(fs->FileOpen(&buffer, path, 2), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(buffer, nullptr);
  }
  EXPECT_NE(fs->CreateDir("C:\\..\\evil", 0, false), 0);
  EXPECT_FALSE(std::filesystem::exists(temp + "/evil"));
  EXPECT_EQ(fs->RenameFile("C:\\..\\outside.txt", "x"), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadHostFile(outside), "secret");

  // An absolute host path is a path inside the drive's folder, never the host's.
  std::string const absolute = std::string("C:") + outside;
  EXPECT_EQ(fs->FileSize(absolute.c_str()), -1);
  MakeHostFile(root + outside, "inside");
  EXPECT_EQ(fs->FileSize(absolute.c_str()), 6);
  EXPECT_EQ(fs->RemoveFile(absolute.c_str()), 0);
  EXPECT_EQ(ReadHostFile(outside), "secret");

  // A new name is a name, not a path.
  MakeHostFile(Host("A.TXT"), "a");
  EXPECT_EQ(fs->RenameFile("C:\\A.TXT", "../../outside.txt"), B_BAD_VALUE);
  EXPECT_EQ(fs->RenameFile("C:\\A.TXT", "sub\\B.TXT"), B_BAD_VALUE);
  EXPECT_TRUE(std::filesystem::exists(Host("A.TXT")));
}

TEST_F(VolumeTest, HostFileOperationsAnswerTheProgramsStatuses) {
  EXPECT_EQ(fs->RemoveFile("C:\\MISSING.TXT"), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(fs->RenameFile("C:\\MISSING.TXT", "X.TXT"), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(fs->AttribFile("C:\\MISSING.TXT", 0x02, 1), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(fs->FileSize("C:\\MISSING.TXT"), -1);
  unsigned char* data = nullptr;
  unsigned long size = 99;
  EXPECT_EQ(fs->LoadFile("C:\\MISSING.TXT", &data, &size), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);

  ASSERT_EQ(fs->CreateFile("C:\\NEW.TXT", 0), 0);
  EXPECT_EQ(fs->CreateFile("C:\\NEW.TXT", 0), ERR_DUPLICATE_FILENAME);
  MakeHostFile(Host("OLD.TXT"), "old");
  EXPECT_EQ(fs->RenameFile("C:\\NEW.TXT", "OLD.TXT"), ERR_DUPLICATE_FILENAME);
  EXPECT_EQ(ReadHostFile(Host("OLD.TXT")), "old");
  EXPECT_EQ(fs->RenameFile("C:\\NEW.TXT", "RENAMED.TXT"), 0);
  EXPECT_TRUE(std::filesystem::exists(Host("RENAMED.TXT")));

  ASSERT_EQ(fs->ReserveFile("C:\\RESERVED.BIN", 5000), 0);
  EXPECT_EQ(std::filesystem::file_size(Host("RESERVED.BIN")), 5000u);

  MakeHostFile(Host("LOAD.TXT"), std::string(600, 'x'));
  ASSERT_EQ(fs->LoadFile("C:\\LOAD.TXT", &data, &size), 0);
  EXPECT_EQ(size, 1024u);  // whole sectors
  EXPECT_EQ(data[599], 'x');
  EXPECT_EQ(data[600], 0);
  delete[] data;

  // Folders.
  EXPECT_EQ(fs->RemoveDir("C:\\NODIR", 1, false), ERR_DIR_NOT_FOUND);
  MakeHostFile(Host("DIR/SUB/F.TXT"), "12345");
  MakeHostFile(Host("DIR/G.TXT"), "12");
  int files = 0;
  long long bytes = 0;
  ASSERT_EQ(fs->CountEntries("C:\\DIR", &files, nullptr, &bytes, 1), 0);
  EXPECT_EQ(files, 4);  // G.TXT, SUB, SUB/F.TXT and the folder itself
  EXPECT_EQ(bytes, 7);
  EXPECT_EQ(fs->CountEntries("C:\\NODIR", &files, nullptr, &bytes, 1), ERR_DIR_NOT_FOUND);
  EXPECT_EQ(fs->RemoveDir("C:\\DIR", 0, false), ERR_DIR_NOT_EMPTY);
  EXPECT_TRUE(std::filesystem::exists(Host("DIR/G.TXT")));
  EXPECT_EQ(fs->RemoveDir("C:\\DIR", 1, false), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("DIR")));
  // Removing the drive's own folder empties it but keeps it.
  std::string const eFile = platform::HostPaths::VolumesDir() + "/E/SUB/X.TXT";
  MakeHostFile(eFile, "x");
  EXPECT_EQ(fs->RemoveDir("E:\\", 1, false), 0);
  EXPECT_TRUE(std::filesystem::is_directory(platform::HostPaths::VolumesDir() + "/E"));
  EXPECT_FALSE(std::filesystem::exists(eFile));
}

TEST_F(VolumeTest, WildcardRemovalAndMatchCounting) {
  MakeHostFile(Host("AUDIO/A.SND"), "1");
  MakeHostFile(Host("AUDIO/B.SND"), "2");
  MakeHostFile(Host("AUDIO/C.WAV"), "3");
  char pattern[64] = "C:/boot/AUDIO/*.SND";
  int count = 0;
  ASSERT_EQ(fs->CountMatches(pattern, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(pattern, "/boot/AUDIO/*.SND");        // the drive prefix is dropped
  EXPECT_EQ(fs->RemoveFile("C:\\AUDIO\\A.SND"), 0);  // no wildcard: that file only
  EXPECT_TRUE(std::filesystem::exists(Host("AUDIO/B.SND")));
  EXPECT_EQ(fs->RemoveFile("C:\\AUDIO\\*.SND"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("AUDIO/B.SND")));
  EXPECT_TRUE(std::filesystem::exists(Host("AUDIO/C.WAV")));
  EXPECT_EQ(fs->RemoveFile("C:\\AUDIO\\*.SND"), ERR_FILE_NOT_FOUND);
}

TEST_F(VolumeTest, ScsiIdsWithoutADriveAnswerNoVolume) {
  // Before ResetVolume a SCSI slot holds no volume.
  EXPECT_EQ(fs->RemoveFile("3:\\AUDIO\\X.SND"), ERR_NO_VOLUME);
  fs->ResetVolume(3);  // no drive on id 3
  ASSERT_NE(fs->Volume(3), nullptr);
  EXPECT_EQ(FileSystem::VolFileSysType(3), FileSystem::kNoMedium);
  EXPECT_NE(dynamic_cast<Fat32Volume*>(fs->Volume(3)), nullptr);
  EXPECT_FALSE(fs->Volume(3)->IsMounted());
  EXPECT_EQ(fs->Volume(3)->Mount(0), ERR_NO_SCSI_DEVICE);
  FileBuffer* buffer = nullptr;
  EXPECT_EQ(fs->FileOpen(&buffer, "3:\\PROJECTS\\SYSTEM.TXT", 0), ERR_NO_VOLUME);
  EXPECT_EQ(fs->CreateDir("3:\\AUDIO", 0x02, false), ERR_NO_VOLUME);
  EXPECT_EQ(fs->Capacity("3:"), -1);
  EXPECT_FALSE(fs->IsFormatted(3));
  EXPECT_EQ(fs->Lock(3), 0);
  unsigned char sector[512];
  EXPECT_EQ(fs->ReadSector(3, sector, 0, 0, 0, 0, 512), ERR_FILE_READ);
  EXPECT_EQ(fs->WriteSector(3, sector, 0, 0, 0, 0, 512), ERR_FILE_WRITE);
}

TEST_F(VolumeTest, CapacityDoesNotMountAndFreeBytesDoes) {
  MemoryDisk* disk = Disk(3);
  fs->ResetVolume(3);
  int const before = disk->testUnitReadyCount;
  EXPECT_EQ(fs->Capacity("3:"), -1);  // not measured, and not mounted to measure it
  EXPECT_EQ(disk->testUnitReadyCount, before);
  fs->FreeBytes("3:");
  EXPECT_GT(disk->testUnitReadyCount, before);  // the mount asked the drive
  EXPECT_EQ(fs->Capacity("3:"), 4096LL * 512);
}

// Records what the volume manager tells the storage engine of mirroring.
class MirrorStorage : public Storage {
 public:
  bool CanMirrorDisks() const override { return canMirror; }
  int SetRecordMirror(int source, int dest) override {
    calls.emplace_back(source, dest);
    return 0;
  }
  bool canMirror = false;
  std::vector<std::pair<int, int>> calls;
};

TEST_F(VolumeTest, MirroringAsksAndTellsTheStorageEngine) {
  EXPECT_FALSE(fs->CanMirrorDisks());  // no engine
  MirrorStorage storage;
  theStorage = &storage;
  EXPECT_FALSE(fs->CanMirrorDisks());
  storage.canMirror = true;
  EXPECT_TRUE(fs->CanMirrorDisks());
  fs->SetMirrorParameters(2, 6);
  fs->MirrorActive(1);
  fs->MirrorActive(0);
  theStorage = nullptr;
  std::vector<std::pair<int, int>> const expected = {{2, 6}, {-1, -1}};
  EXPECT_EQ(storage.calls, expected);
}

TEST_F(VolumeTest, TheRatioAndTheMirrorChangeWhileOtherTasksReadThem) {
  // A screen sets them on the dialog task while the controller's tick and
  // the display's renderer read them (a race the thread sanitizer reports).
  FileSystem::BytesPerCluster(131072);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      SampleNumber const s = FileSystem::Bytes2Samples(131072 * 2);
      EXPECT_TRUE(s == SampleNumber(2 * 65536) || s == SampleNumber(2 * 43690));
      int const on = fs->MirrorActive();
      EXPECT_TRUE(on == 0 || on == 1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    FileSystem::ByteRatio(i % 2 == 0 ? 3 : 2);
    fs->MirrorActive(i % 2);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(FileSystem::ByteRatio(), 2);
  EXPECT_EQ(fs->MirrorActive(), 1);
  fs->MirrorActive(0);
}

TEST_F(VolumeTest, SectorRoutingMirrorsTheSourceAndSparesReadOnlyVolumes) {
  MemoryDisk* three = Disk(3);
  MemoryDisk* four = Disk(4);
  MemoryDisk* five = Disk(5);
  for (int id : {3, 4, 5}) fs->ResetVolume(id);
  unsigned char data[512];
  std::memset(data, 0x5A, sizeof data);

  fs->SetMirrorParameters(3, 5);
  EXPECT_EQ(fs->MirrorActive(1), 0);
  EXPECT_TRUE(log->Has("FileSystem: Turning Mirror ON (source = 3, dest = 5)"));
  ASSERT_EQ(fs->WriteSector(3, data, 7, 0, 0, 0, 512), 0);
  EXPECT_EQ(three->Block(7)[0], 0x5A);
  EXPECT_EQ(five->Block(7)[0], 0x5A);
  ASSERT_EQ(fs->WriteSector(4, data, 9, 0, 0, 0, 512), 0);
  EXPECT_EQ(five->Block(9)[0], 0);  // id 4 is not the source

  // The destination's status is the answer.
  five->ready = false;
  EXPECT_EQ(fs->WriteSector(3, data, 8, 0, 0, 0, 512), ERR_FILE_WRITE);
  five->ready = true;

  fs->SetMirrorParameters(3, -1);
  int const writes = five->writeCount;
  ASSERT_EQ(fs->WriteSector(3, data, 10, 0, 0, 0, 512), 0);
  EXPECT_EQ(five->writeCount, writes);
  fs->MirrorActive(0);
  EXPECT_TRUE(log->Has("FileSystem: Turning Mirror OFF (source = -1, dest = -1)"));

  // A read-only volume: nothing written, 0 answered.
  fs->Volume(4)->ReadOnlyFlag(1);
  std::memset(data, 0x77, sizeof data);
  EXPECT_EQ(fs->WriteSector(4, data, 11, 0, 0, 0, 512), 0);
  EXPECT_EQ(four->Block(11)[0], 0);
  // Reads come back; ids outside 0 to 9 have no sectors.
  unsigned char back[512];
  ASSERT_EQ(fs->ReadSector(3, back, 7, 0, 0, 0, 512), 0);
  EXPECT_EQ(back[0], 0x5A);
  EXPECT_EQ(fs->ReadSector(12, back, 0, 0, 0, 0, 512), ERR_NO_VOLUME);
  EXPECT_EQ(fs->WriteSector(12, back, 0, 0, 0, 0, 512), 0);  // host volumes are read-only
  EXPECT_EQ(fs->WriteSector(21, back, 0, 0, 0, 0, 512), ERR_NO_VOLUME);
}

TEST_F(VolumeTest, ResetVolumeChoosesTheClassByTheMediumsKind) {
  struct Row {
    char const* oem;
    int kind;
    char const* logLine;
  };
  Row const rows[] = {
      {"MORVU5.0", FileSystem::kAudioFAT32, "Drive 3 is a FAT32_AUDIO_VOL"},
      {"ZOVIDO4", FileSystem::kAudioFAT32, "Drive 3 is a 4 metaCluster FAT32_AUDIO_VOL"},
      {"DUZERE01", FileSystem::kAudioFAT32, "Drive 3 is a new-and-improved FAT32_AUDIO_VOL"},
      {"MSWIN4.1", FileSystem::kFAT32, "Drive 3 is a FAT32_VOLUME"},
      {"mkfs.fat", FileSystem::kFAT32, "Drive 3 is a FAT32_VOLUME 'mkfs.fat'"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.oem);
    MemoryDisk* disk = Disk(3);
    voltest::WriteBootSector(disk->Block(0), row.oem, "!MORVU!");
    char label[64] = "junk";
    EXPECT_EQ(fs->GetFileSystemType(3, label), row.kind);
    EXPECT_STREQ(label, "!MORVU!");
    EXPECT_TRUE(log->Has(row.logLine));
    fs->ResetVolume(3);
    EXPECT_EQ(FileSystem::VolFileSysType(3), row.kind);
    EXPECT_NE(dynamic_cast<Fat32Volume*>(fs->Volume(3)), nullptr);
  }

  // Behind a partition table, the first partition's boot sector counts.
  MemoryDisk* disk = Disk(3);
  unsigned char* mbr = disk->Block(0);
  mbr[446 + 4] = 0x0C;
  mbr[446 + 8] = 63;
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  voltest::WriteBootSector(disk->Block(63), "MSWIN4.1", "EXPORT");
  char label[64];
  EXPECT_EQ(fs->GetFileSystemType(3, label), FileSystem::kFAT32);
  EXPECT_STREQ(label, "EXPORT");

  // An empty drive and a drive that does not get ready.
  disk = Disk(3);
  disk->ready = false;
  fs->ResetVolume(3);
  EXPECT_EQ(FileSystem::VolFileSysType(3), FileSystem::kNoMedium);
  EXPECT_NE(dynamic_cast<Fat32Volume*>(fs->Volume(3)), nullptr);
  SCSI::InstallDevice(3, nullptr);
  EXPECT_EQ(fs->GetFileSystemType(3, label), FileSystem::kNoMedium);
  EXPECT_EQ(fs->GetFileSystemType(12, label), FileSystem::kNotSCSI);
}

TEST_F(VolumeTest, LockAndUnlockReachOnlyExistingDevices) {
  MemoryDisk* disk = Disk(8, 1024, 2048, SCSIDevice::kOptical, "MATSHITA", "LF-D200");
  EXPECT_EQ(fs->Lock(11), 0);  // 11 counts as 8
  EXPECT_TRUE(disk->locked);
  EXPECT_EQ(fs->UnLock(8), 0);
  EXPECT_FALSE(disk->locked);
  EXPECT_EQ(fs->Lock(12), 0);
  EXPECT_TRUE(fs->IsFormatted(11));
  EXPECT_FALSE(fs->IsFormatted(12));
}

TEST_F(VolumeTest, UnmountAllAndTheFileListsOfNewVolumes) {
  EXPECT_FALSE(fs->IsDirty());
  EXPECT_EQ(fs->UnmountAll(1), 0);
  // Host hard drives count as mounted, the floppy does not.
  EXPECT_TRUE(fs->Volume(12)->IsMounted());
  EXPECT_FALSE(fs->Volume(10)->IsMounted());
  fs->FileList(3)->addToTail(new CFileManagementData);
  fs->ResetVolume(3);
  EXPECT_TRUE(fs->FileList(3)->isEmpty());
  EXPECT_EQ(fs->Volume(3)->GetCurrentFileListEntry(), nullptr);
}

}  // namespace volume_manager_test
