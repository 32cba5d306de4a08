// The waveform overview file of a volume, found by its pattern; single
// files copied off the volume onto the host, and ranges of files copied
// between volumes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileBuffer.h"
#include "tests/support/FatFixture.h"
#include "tests/support/scsi/ImageTarget.h"

namespace {

class WaveformFileTest : public fattest::FatTest {
 protected:
  std::string Image() {
    std::string const image = temp + "/wave.img";
    ::unlink(image.c_str());
    EXPECT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat",
                               {"--mbr=y", "-F", "16", "-s", "2", "-S", "512", "-C", image, "8192"})
                    .Succeeded());
    path = image;
    return image;
  }
};

TEST_F(WaveformFileTest, OverviewFileIsFoundByItsPattern) {
  std::string const image = Image();
  char name[64] = "unchanged";
  Fat32Volume* v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->RawWaveDataFileName(name), ERR_DIR_NOT_FOUND);
  EXPECT_STREQ(name, "unchanged");
  ASSERT_EQ(v->Unmount(1), 0);

  ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::WAVEFORM"}).Succeeded());
  Copy("WAVEFORM/OTHER.RAW", 10, 'o');
  v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->RawWaveDataFileName(name), 0);
  EXPECT_STREQ(name, "unchanged");
  ASSERT_EQ(v->Unmount(1), 0);

  Copy("WAVEFORM/WAVE31.RAW", 2000, 'w');
  v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->RawWaveDataFileName(name), 0);
  EXPECT_STREQ(name, "\\WAVEFORM\\WAVE31.RAW");
}

}  // namespace

namespace {

// A file of the volume copied onto the host as it stands; the overview
// file copied into the disk's crash-recovery folder.
TEST_F(WaveformFileTest, FilesCopyOntoTheHostByteForByte) {
  std::string const image = Image();
  ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::WAVEFORM"}).Succeeded());
  std::string overview;
  for (int i = 0; i < 9000; ++i) overview += static_cast<char>(i * 7 + i / 251);
  std::string const host = temp + "/WAVE31.RAW";
  MakeHostFile(host, overview);
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", image, host, "::WAVEFORM/WAVE31.RAW"}).Succeeded());
  Fat32Volume* v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);

  std::string const out = root + "/copied.raw";
  ASSERT_EQ(v->CopyMorvuFileToHost("/boot/copied.raw", "\\WAVEFORM\\WAVE31.RAW", nullptr), 0)
      << log->Text();
  EXPECT_EQ(ReadHostFile(out), overview);
  EXPECT_TRUE(log->Has("COPY WAVE31.RAW [000002328]"));
  EXPECT_EQ(v->CopyMorvuFileToHost("/boot/x.raw", "\\WAVEFORM\\NONE.RAW", nullptr),
            ERR_FILE_NOT_FOUND);
  EXPECT_EQ(v->CopyMorvuFileToHost("/boot/no/such/folder/x.raw", "\\WAVEFORM\\WAVE31.RAW", nullptr),
            ERR_FILE_OPEN);
  EXPECT_TRUE(log->Has("/boot/no/such/folder/x.raw open error"));

  // Into <system folder>/CFT_MORVU/AudioDiskSerNum_<serial>/waves, once
  // the program's home folder gives a system folder.
  EXPECT_EQ(v->CopyVolWaveFileToRecovery(), ERR_DIR_NOT_FOUND);
  std::filesystem::create_directories(Host("home/!MORVU!"));
  ASSERT_EQ(v->CopyVolWaveFileToRecovery(), 0) << log->Text();
  std::string found;
  for (auto const& f : std::filesystem::recursive_directory_iterator(temp))
    if (f.path().filename() == "WAVE31.RAW" && f.path().parent_path().filename() == "waves")
      found = f.path();
  ASSERT_FALSE(found.empty()) << log->Text();
  EXPECT_NE(found.find("/CFT_"), std::string::npos) << found;
  EXPECT_NE(found.find("/AudioDiskSerNum_"), std::string::npos) << found;
  EXPECT_EQ(ReadHostFile(found), overview);
}

}  // namespace

namespace {

// Two recorder disks of the same cluster size, as the cluster copy needs.
class VolumeFileCopyTest : public voltest::VolumeTest {
 protected:
  FileVolume* Volume(unsigned id) {
    std::string const image = temp + "/disk" + std::to_string(id) + ".img";
    EXPECT_TRUE(sim::ImageTarget::CreateImage(image, 24LL << 20));
    SCSI::InstallDevice(id, new sim::ImageTarget(id, image, {}));
    fs->ResetVolume(static_cast<int>(id));
    EXPECT_EQ(fs->Initialize(static_cast<int>(id), 3, 32768, "!MORVU!", nullptr, 0, 0, 1), 0)
        << log->Text();
    fs->ResetVolume(static_cast<int>(id));
    FileVolume* v = fs->Volume(static_cast<int>(id));
    EXPECT_EQ(v->Mount(0), 0) << log->Text();
    return v;
  }

  static std::string Read(FileVolume* v, char const* path) { return ReadThroughBuffer(v, path); }
};

TEST_F(VolumeFileCopyTest, RangesCopyIntoNewAndExistingFiles) {
  FileVolume* src = Volume(2);
  FileVolume* dest = Volume(3);
  std::string data;
  for (int i = 0; data.size() < 200000; ++i) data += "take" + std::to_string(i * 31) + ",";
  data.resize(200000);
  ASSERT_NO_FATAL_FAILURE(WriteThroughBuffer(src, "\\TAKE.BIN", data));
  DirMatch m;
  ASSERT_EQ(src->InitFindFirst(&m, "\\TAKE.BIN", 0), 0);
  DirEntry* take = m.FindFirst(0);
  ASSERT_NE(take, nullptr);
  Directory* takeDir = m.Dir();
  ASSERT_EQ(dest->CreateDir("\\COPIES", 0, false), 0);
  unsigned long const freeBefore = dest->FAT()->FreeClusterCount(true);

  // A range from its first whole cluster on, on the disk when it returns.
  ASSERT_EQ(dest->CopyFile("\\COPIES\\PART.BIN", takeDir, take, 2 * 32768, 50000, nullptr), 0)
      << log->Text();
  ASSERT_EQ(dest->Unmount(1), 0);
  ASSERT_EQ(dest->Mount(0), 0);
  EXPECT_EQ(Read(dest, "\\COPIES\\PART.BIN"), data.substr(2 * 32768, 50000));
  // The whole file over it: the old clusters go back.
  ASSERT_EQ(dest->CopyFile("\\COPIES\\PART.BIN", takeDir, take, nullptr), 0) << log->Text();
  EXPECT_EQ(Read(dest, "\\COPIES\\PART.BIN"), data);
  EXPECT_EQ(dest->FAT()->FreeClusterCount(true), freeBefore - 7);

  EXPECT_EQ(dest->CopyFile("\\NONE\\X.BIN", takeDir, take, nullptr), ERR_DIR_NOT_FOUND);
  // Onto itself: refused, the file kept.
  EXPECT_EQ(src->CopyFile("\\TAKE.BIN", takeDir, take, nullptr), ERR_DUPLICATE_FILENAME);
  EXPECT_EQ(Read(src, "\\TAKE.BIN"), data);
}

}  // namespace
