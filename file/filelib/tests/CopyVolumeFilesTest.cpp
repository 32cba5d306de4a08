// The copy of an audio disk by files: a filled disk made by the recorder is
// copied onto a second one, which is then read back by the volume and by
// mtools file for file, with the waveform overview bytes following their
// clusters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/ProgressReporter.h"
#include "file/filelib/tests/RecordedCluster.h"
#include "tests/support/FatTools.h"
#include "tests/support/VolumeFixture.h"
#include "tests/support/scsi/ImageTarget.h"

namespace copy_volume_files_test {

namespace {

namespace stdfs = std::filesystem;
constexpr long long kMB = 1024LL * 1024;

class Phases : public ProgressReporter {
 public:
  int Report(DirEntry const* entry, int phase) override {
    if (entry == nullptr)
      nullPhases.push_back(phase);
    else
      ++filePhases[phase];
    return 0;
  }
  int Report(unsigned long total, DirEntry const* entry, unsigned int blocks, unsigned int done,
             long long microseconds) override {
    clusterBlocks += blocks;
    return ProgressReporter::Report(total, entry, blocks, done, microseconds);
  }
  using ProgressReporter::Report;
  std::vector<int> nullPhases;
  std::map<int, int> filePhases;
  unsigned long clusterBlocks = 0;
};

class CopyVolumeFilesTest : public voltest::VolumeTest {
 protected:
  std::string Disk(unsigned id, long long bytes) {
    std::string const path = temp + "/disk" + std::to_string(id) + ".img";
    EXPECT_TRUE(sim::ImageTarget::CreateImage(path, bytes));
    SCSI::InstallDevice(id, new sim::ImageTarget(id, path, {}));
    fs->ResetVolume(static_cast<int>(id));
    return path;
  }

  static std::string Pattern(std::string const& name, size_t bytes) {
    std::string out;
    for (size_t i = 0; out.size() < bytes; ++i) out += name + "#" + std::to_string(i * 7919) + ";";
    out.resize(bytes);
    return out;
  }

  void Write(FileVolume* v, std::string const& path, std::string const& bytes, bool longName) {
    WriteThroughBuffer(v, path, bytes, longName);
  }
  static std::string Read(FileVolume* v, std::string const& path) {
    return ReadThroughBuffer(v, path, true);
  }

  // The first-cluster chain of a file, in allocation units.
  std::vector<unsigned long> Chain(FileVolume* v, std::string const& path) {
    DirMatch m;
    std::vector<unsigned long> chain;
    if (v->InitFindFirst(&m, path.c_str(), 0) != 0) return chain;
    DirEntry* e = m.FindFirst(0);
    ::FAT* fat = v->FAT();
    for (unsigned long c = e != nullptr ? m.Dir()->FirstCluster(e) : 0;
         fat->IsValidCluster(c) && chain.size() < 100000; c = fat->NextCluster(c))
      chain.push_back(c);
    v->DeInitFindFirst(&m);
    return chain;
  }

  // Every file below the partition as mtools copies it out.
  std::map<std::string, std::string> Extract(std::string const& image, unsigned long start) {
    std::string const out = temp + "/out" + std::to_string(++extracts);
    stdfs::create_directories(out);
    platform::RunResult r = fattools::Tool(
        "/usr/bin/mcopy",
        {"-s", "-n", "-i", image + "@@" + std::to_string(start * 512), "::/", out + "/"},
        "C.UTF-8");
    EXPECT_TRUE(r.Succeeded()) << r.errors;
    std::map<std::string, std::string> files;
    for (auto const& e : stdfs::recursive_directory_iterator(out))
      if (e.is_regular_file())
        files[stdfs::relative(e.path(), out).string()] = ReadHostFile(e.path().string());
    return files;
  }
  int extracts = 0;
};

TEST_F(CopyVolumeFilesTest, FilledDiskIsCopiedFileForFileWithItsOverviews) {
  std::string const srcImage = Disk(2, 48 * kMB);
  std::string const destImage = Disk(3, 64 * kMB);
  ASSERT_EQ(fs->Initialize(2, 3, 8192, "!MORVU!", nullptr, 0, 0, 1), 0) << log->Text();
  ASSERT_EQ(fs->Initialize(3, 3, 4096, "OTHER", nullptr, 0, 0, 1), 0) << log->Text();
  fs->Volume(3)->Unmount(1);
  // Known as an audio disk, the volume names new files 8.3 only.
  fs->ResetVolume(2);
  ASSERT_EQ(FileSystem::VolFileSysType(2), FileSystem::kAudioFAT32);
  FileVolume* src = fs->Volume(2);
  ASSERT_EQ(src->Mount(0), 0);
  unsigned long const c = src->BytesPerCluster();
  ASSERT_EQ(c, 8192u);

  std::map<std::string, std::string> files = {
      {"/EMPTY.TXT", ""},
      {"/ONE.BIN", "x"},
      {"/EXACT.BIN", Pattern("exact", 3 * c)},
      {"/HUNDRED.DAT", Pattern("hundred", 100000)},
      {"/PROJECTS/SYSTEM.TXT", Pattern("system", 5000)},
      {"/PROJECTS/PROJ01.BIN", Pattern("proj", 70000)},
      {"/Session Notes/A rather long name for notes.text", Pattern("notes", 12345)},
      {"/Session Notes/Deeper/Größe.txt", Pattern("tief", 40000)},
      {"/AUDIO/00000001.WAV", Pattern("take1", 9 * c + 17)},
      {"/AUDIO/00000002.WAV", Pattern("take2", 4 * c)},
      {"/AUDIO/00000003.WAV", Pattern("take3", 300000)},
  };
  for (char const* folder : {"/PROJECTS", "/Session Notes", "/Session Notes/Deeper", "/AUDIO"})
    ASSERT_EQ(src->CreateDir(folder, 0, true), 0) << folder << log->Text();
  for (auto const& [path, bytes] : files)
    Write(src, path, bytes, path.find("Session") != std::string::npos);
  // A gap in the audio folder: the copy keeps the indices.
  Write(src, "/AUDIO/GONE.WAV", Pattern("gone", 20000), false);
  Write(src, "/AUDIO/00000004.WAV", Pattern("take4", 50000), false);
  files["/AUDIO/00000004.WAV"] = Pattern("take4", 50000);
  ASSERT_EQ(src->RemoveFile("/AUDIO/GONE.WAV"), 0);

  // The overview file: 8 bytes per cluster, each cluster's slice its number.
  unsigned long long const dataKB =
      static_cast<unsigned long long>(src->BootSector()->TotalDataSectors()) / 2;
  ASSERT_EQ(src->CreateDir("/WAVEFORM", 0, false), 0);
  std::string overview(static_cast<size_t>(dataKB), '\0');
  for (size_t i = 0; i < overview.size(); ++i) overview[i] = static_cast<char>(i / 8 * 13 + i % 8);
  Write(src, "/WAVEFORM/WAVE0001.RAW", overview, false);
  std::map<std::string, std::vector<unsigned long>> srcChains;
  for (auto const& [path, bytes] : files)
    if (path.rfind("/AUDIO/", 0) == 0) srcChains[path] = Chain(src, path);
  unsigned long const srcFree = src->FAT()->FreeClusterCount(true);
  unsigned long const srcClusters = src->BootSector()->NumClusters();
  ASSERT_EQ(src->Unmount(1), 0);
  std::string const srcBytes = ReadHostFile(srcImage);

  Phases phases;
  ASSERT_EQ(fs->CopyVolume(2, 3, &phases, 1), 0) << log->Text();
  EXPECT_FALSE(fs->Volume(2)->IsMounted());
  EXPECT_FALSE(fs->Volume(3)->IsMounted());
  EXPECT_EQ(ReadHostFile(srcImage), srcBytes);
  EXPECT_EQ(phases.TotalBlocks(), 16 * (srcClusters - srcFree));
  EXPECT_EQ(phases.nullPhases, std::vector<int>{-7});
  EXPECT_EQ(phases.filePhases[-2], phases.filePhases[-1]);
  EXPECT_GE(phases.filePhases[-2], static_cast<int>(files.size()));
  EXPECT_GT(phases.clusterBlocks, 0u);

  // The destination took the source's geometry and label, and holds every
  // file byte for byte, read by the volume and by mtools.
  FileVolume* dest = fs->Volume(3);
  ASSERT_EQ(dest->Mount(0), 0) << log->Text();
  EXPECT_EQ(dest->BytesPerCluster(), c);
  EXPECT_STREQ(dest->BootSector()->VolumeLabel(), "!MORVU!");
  for (auto const& [path, bytes] : files) EXPECT_TRUE(Read(dest, path) == bytes) << path;
  EXPECT_EQ(Read(dest, "/AUDIO/GONE.WAV"), "<missing>");
  DirMatch m;
  ASSERT_EQ(dest->InitFindFirst(&m, "/AUDIO/00000004.WAV", 0), 0);
  DirEntry* fourth = m.FindFirst(0);
  ASSERT_NE(fourth, nullptr);
  DirMatch srcMatch;
  ASSERT_EQ(fs->Volume(2)->Mount(0), 0);
  ASSERT_EQ(fs->Volume(2)->InitFindFirst(&srcMatch, "/AUDIO/00000004.WAV", 0), 0);
  DirEntry* srcFourth = srcMatch.FindFirst(0);
  ASSERT_NE(srcFourth, nullptr);
  EXPECT_EQ(m.Dir()->EntryIndex(fourth), srcMatch.Dir()->EntryIndex(srcFourth));
  fs->Volume(2)->DeInitFindFirst(&srcMatch);
  dest->DeInitFindFirst(&m);

  std::string const destOverview = Read(dest, "/WAVEFORM/WAVE0001.RAW");
  for (auto const& [path, chain] : srcChains) {
    std::vector<unsigned long> const copied = Chain(dest, path);
    ASSERT_EQ(copied.size(), chain.size()) << path;
    for (size_t i = 0; i < chain.size(); ++i)
      EXPECT_EQ(destOverview.substr(copied[i] * 8, 8), overview.substr(chain[i] * 8, 8))
          << path << " cluster " << i;
  }
  unsigned long const start = dest->BootSector()->FirstSector();
  ASSERT_EQ(dest->Unmount(1), 0);
  fs->Volume(2)->Unmount(1);

  std::map<std::string, std::string> const extracted = Extract(destImage, start);
  for (auto const& [path, bytes] : files) {
    auto const it = extracted.find(path.substr(1));
    ASSERT_NE(it, extracted.end()) << path;
    EXPECT_TRUE(it->second == bytes) << path;
  }
  EXPECT_EQ(extracted.size(), files.size() + 1);  // and the overview file
}

TEST_F(CopyVolumeFilesTest, TooSmallADestinationIsInitialisedAndRefused) {
  Disk(4, 40 * kMB);
  std::string const destImage = Disk(5, 8 * kMB);
  ASSERT_EQ(fs->Initialize(4, 3, 8192, "!MORVU!", nullptr, 0, 0, 1), 0) << log->Text();
  ASSERT_EQ(fs->Initialize(5, 3, 8192, "SMALL", nullptr, 0, 0, 1), 0) << log->Text();
  fs->Volume(5)->Unmount(1);
  FileVolume* src = fs->Volume(4);
  Write(src, "/BIG.BIN", Pattern("big", 12 * kMB), false);
  src->Unmount(1);
  EXPECT_EQ(fs->CopyVolume(4, 5, nullptr, 0), ERR_DISK_FULL);
  // Initialised with the source's label before the refusal.
  char label[32];
  EXPECT_EQ(fs->GetFileSystemType(5, label), FileSystem::kAudioFAT32);
  EXPECT_STREQ(label, "!MORVU!");
  EXPECT_FALSE(fs->Volume(4)->IsMounted());
  EXPECT_FALSE(fs->Volume(5)->IsMounted());
}

// A metacluster disk (units of two clusters) with one file whose chain is
// broken inside its first unit: the folder copy to the host and the copy of
// the disk take every other file and leave that one.
TEST_F(CopyVolumeFilesTest, DamagedFilesAreSkippedAndTheRestIsCopied) {
  Disk(6, 2200 * kMB);
  ASSERT_EQ(fs->Initialize(6, 3, 32768, "!MORVU!", nullptr, 0, 0, 2), 0) << log->Text();
  fs->ResetVolume(6);
  FileVolume* src = fs->Volume(6);
  ASSERT_EQ(src->Mount(0), 0) << log->Text();
  ASSERT_EQ(src->CreateDir("/TAKES", 0, false), 0);
  std::string const one = Pattern("one", 200000);
  std::string const two = Pattern("two", 5);
  Write(src, "/TAKES/TAKE1.BIN", one, false);
  Write(src, "/TAKES/BAD.BIN", Pattern("bad", 100000), false);
  Write(src, "/TAKES/TAKE2.BIN", two, false);
  std::vector<unsigned long> const bad = Chain(src, "/TAKES/BAD.BIN");
  ASSERT_FALSE(bad.empty());
  ::FAT* fat = src->FAT();
  static_cast<DOS32FAT*>(fat)->SetRealClusterValue(fat->MetaToRealCluster(bad[0]), fat->BadValue());
  ASSERT_EQ(fat->Update(), 0);
  ASSERT_FALSE(fat->IsValidMetaClusterChain(bad[0]));

  EXPECT_EQ(fs->CopyDir("C:/out", "6:/TAKES", false, false, nullptr), ERR_INVALID_CLUSTER);
  EXPECT_TRUE(ReadHostFile(Host("out/TAKE1.BIN")) == one);
  EXPECT_EQ(ReadHostFile(Host("out/TAKE2.BIN")), two);
  EXPECT_FALSE(stdfs::exists(Host("out/BAD.BIN")));
  EXPECT_TRUE(log->Has("Skipping damaged /TAKES/BAD.BIN"));

  ASSERT_EQ(src->Unmount(1), 0);
  Disk(7, 2200 * kMB);
  ASSERT_EQ(fs->Initialize(7, 3, 32768, "SPARE", nullptr, 0, 0, 2), 0) << log->Text();
  fs->Volume(7)->Unmount(1);
  EXPECT_EQ(fs->CopyVolume(6, 7, nullptr, 0), 0) << log->Text();
  EXPECT_TRUE(log->Has("Skipping BAD.BIN"));
  FileVolume* dest = fs->Volume(7);
  ASSERT_EQ(dest->Mount(0), 0);
  EXPECT_TRUE(Read(dest, "/TAKES/TAKE1.BIN") == one);
  EXPECT_EQ(Read(dest, "/TAKES/TAKE2.BIN"), two);
  EXPECT_EQ(Read(dest, "/TAKES/BAD.BIN"), "<missing>");
  dest->Unmount(1);
}

// A recorder-format disk (units of three clusters, every audio file a
// Broadcast-WAV file with its header cluster): the audio folder's wave
// files arrive byte for byte, headers and all, at the same indices.
TEST_F(CopyVolumeFilesTest, RecordedWaveFilesOfARecorderDiskAreCopiedWithTheirHeaders) {
  std::string const srcImage = Disk(2, 2200 * kMB);
  std::string const destImage = Disk(3, 2200 * kMB);
  ASSERT_EQ(fs->Initialize(2, 3, 32768, "!MORVU!", nullptr, 0, 0, 3), 0) << log->Text();
  ASSERT_EQ(fs->Initialize(3, 3, 32768, "SPARE", nullptr, 0, 0, 3), 0) << log->Text();
  fs->Volume(3)->Unmount(1);
  fs->ResetVolume(2);
  FileVolume* src = fs->Volume(2);
  ASSERT_EQ(src->Mount(0), 0);
  ASSERT_TRUE(src->IsNativeBWAV());
  ASSERT_EQ(src->CreateDir("\\AUDIO", 0, false), 0);
  unsigned long const unit = src->BytesPerCluster();
  std::map<std::string, std::string> pcm;
  for (int n = 1; n <= 3; ++n) {
    std::string const name = "\\AUDIO\\0000000" + std::to_string(n) + ".SND";
    ASSERT_EQ(src->CreateFile(name.c_str(), 0), 0);
    DirMatch m;
    ASSERT_EQ(src->InitFindFirst(&m, name.c_str(), 0), 0);
    DirEntry* e = m.FindFirst(0);
    ASSERT_NE(e, nullptr);
    AudioFile file(src, m.Dir(), e);
    char description[] = "PROJ001 Copied take       TRK001";
    file.CreateBWAVHeader(static_cast<unsigned long>(n), 48000, 3, 0, 0, 0, n, 0, description);
    std::string data;
    for (int k = 0; k < n + 1; ++k) {
      std::string const bytes = Pattern("take" + std::to_string(n) + "/" + std::to_string(k), unit);
      ASSERT_EQ(audiotest::RecordCluster(src, file, bytes, unit), 0) << log->Text();
      data += bytes;
    }
    file.UpdateBWAVHeader(1000 * n, 0, static_cast<unsigned long>(data.size()), n, 0, description,
                          0);
    pcm[name] = data;
    src->DeInitFindFirst(&m);
  }
  Write(src, "/NOTES.TXT", Pattern("notes", 5000), false);
  ASSERT_EQ(src->Update(1), 0);
  std::map<std::string, std::string> srcRead;
  for (auto const& [name, data] : pcm) {
    srcRead[name] = Read(src, name);
    EXPECT_TRUE(srcRead[name] == data) << name;
  }
  unsigned long const srcStart = src->BootSector()->FirstSector();
  ASSERT_EQ(src->Unmount(1), 0);

  ASSERT_EQ(fs->CopyVolume(2, 3, nullptr, 0), 0) << log->Text();
  EXPECT_TRUE(log->Has("Copying 00000002.SND"));
  FileVolume* dest = fs->Volume(3);
  ASSERT_EQ(dest->Mount(0), 0);
  for (auto const& [name, data] : pcm) EXPECT_TRUE(Read(dest, name) == data) << name;
  EXPECT_TRUE(Read(dest, "/NOTES.TXT") == Pattern("notes", 5000));
  unsigned long const destStart = dest->BootSector()->FirstSector();
  ASSERT_EQ(dest->Unmount(1), 0);

  // What other computers see: the same wave files, headers included.
  std::map<std::string, std::string> const before = Extract(srcImage, srcStart);
  std::map<std::string, std::string> const after = Extract(destImage, destStart);
  for (int n = 1; n <= 3; ++n) {
    std::string const wav = "AUDIO/0000000" + std::to_string(n) + ".WAV";
    ASSERT_EQ(before.count(wav), 1u) << wav;
    ASSERT_EQ(after.count(wav), 1u) << wav;
    EXPECT_TRUE(after.at(wav) == before.at(wav)) << wav;
    EXPECT_EQ(before.at(wav).substr(0, 4), "RIFF");
  }
}

}  // namespace

}  // namespace copy_volume_files_test
