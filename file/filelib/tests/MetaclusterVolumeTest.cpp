// The recorder's own volume format, allocating in metaclusters of three raw
// clusters: made by Initialize, filled through the volume's files and
// folders, and read back by mtools, fsck.vfat and libsndfile (whose FAT
// view is the raw table) and by a new mount.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/audio/Fault.h"
#include "file/filelib/tests/RecordedCluster.h"
#include "tests/support/FatFixture.h"
#include "file/filelib/tests/WaveReadBack.h"

namespace {

class MetaclusterVolumeTest : public fattest::FatTest {
 protected:
  // A FAT32 image of 512-byte clusters given the recorder's maker name for
  // three-cluster units, initialised by the recorder.
  Fat32Volume* Initialized() {
    std::string const image = MakeRecorderImage();
    target = new fattest::RecordingTarget(kId, image);
    SCSI::InstallDevice(kId, target);
    fs->ResetVolume(kId);
    auto* v = new Fat32Volume(kId, 0);  // the volume manager deletes it
    FileVolume* old = fs->SysVolume(kId)->GetFileVolume();
    fs->SysVolume(kId)->SetFileVolume(v);
    delete old;
    savedKind = FileSystem::VolFileSysType(kId);
    kindSaved = true;
    FileSystem::VolFileSysType(kId, FileSystem::kAudioFAT32);
    EXPECT_EQ(v->Initialize("RECORDER", 512), 0) << log->Text();
    return v->IsMounted() ? v : nullptr;
  }

  // fsck.vfat's complaints, less what the unit of three raw clusters
  // makes it see: a free count of whole units only, and chains longer than
  // the size needs by less than a unit (their lengths are checked apart).
  std::vector<std::string> Complaints() {
    platform::RunResult const r = Fsck();
    std::vector<std::string> lines;
    size_t at = r.output.find("sectors total\n");
    if (at == std::string::npos) return {"no report: " + r.output + r.errors};
    at = r.output.find('\n', at) + 1;
    for (size_t end; at < r.output.size(); at = end + 1) {
      end = r.output.find('\n', at);
      if (end == std::string::npos) end = r.output.size();
      lines.push_back(r.output.substr(at, end - at));
    }
    std::vector<std::string> found;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string const& line = lines[i];
      unsigned long size = 0, beyond = 0;
      if (i + 2 < lines.size() && !line.empty() && line[0] == '/' &&
          std::sscanf(lines[i + 1].c_str(),
                      "  File size is %lu bytes, cluster chain length is > %lu", &size,
                      &beyond) == 2 &&
          (size + 1535) / 1536 * 1536 > beyond) {
        i += 2;  // the path, the finding, "Truncating file to"
        continue;
      }
      if (line.empty() || line.rfind("Checking", 0) == 0 ||
          line == "Leaving filesystem unchanged." || line.find(" files, ") != std::string::npos ||
          line.rfind("Free cluster summary wrong", 0) == 0 || line == "  Auto-correcting.")
        continue;
      found.push_back(line);
    }
    return found;
  }

  // A file's raw chain holds whole units, as many as its size needs.
  void ExpectWholeUnits(std::string const& rel, size_t size) {
    size_t const units = (size + 1535) / 1536;
    std::vector<unsigned long> const chain = ShownChain(rel);
    EXPECT_EQ(chain.size(), units * 3) << rel;
    for (size_t i = 0; i < chain.size(); i += 3)
      EXPECT_TRUE(chain[i] + 1 == chain[i + 1] && chain[i] + 2 == chain[i + 2]) << rel;
  }

  void Write(Fat32Volume* v, std::string const& file, std::string const& bytes) {
    WriteThroughBuffer(v, file, bytes);
  }
  std::string Read(Fat32Volume* v, std::string const& file) {
    return ReadCleanly(v, file, false, 4096);
  }

  static std::string Bytes(size_t n, int seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
      s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) >> 3);
    return s;
  }
};

TEST_F(MetaclusterVolumeTest, FilesAndFoldersReadBackInMtoolsAndANewMount) {
  Fat32Volume* v = Initialized();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->FAT()->MetaClusters(), 3u);
  ASSERT_EQ(v->BytesPerCluster(), 1536u);
  EXPECT_EQ(Complaints(), std::vector<std::string>());

  ASSERT_EQ(v->CreateDir("\\PROJECTS", 0, false), 0);
  ASSERT_EQ(v->CreateDir("\\PROJECTS\\OLD", 0, false), 0);
  std::map<std::string, std::string> files;
  int seed = 0;
  for (size_t size : {0ul, 1ul, 1536ul, 1537ul, 10000ul, 50000ul}) {
    std::string const name = "F" + std::to_string(size) + ".BIN";
    files["PROJECTS/" + name] = Bytes(size, ++seed);
    files["PROJECTS/OLD/" + name] = Bytes(size + 7, ++seed);
  }
  // Enough entries to grow a folder past its first unit (48 entries).
  for (int i = 0; i < 60; ++i) files["PROJECTS/OLD/N" + std::to_string(i) + ".TXT"] = Bytes(100, i);
  for (auto const& [rel, bytes] : files) {
    std::string dos = "\\" + rel;
    for (char& c : dos)
      if (c == '/') c = '\\';
    Write(v, dos, bytes);
  }
  std::string const out = temp + "/copied";
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-s", "-n", "-i", path, "::PROJECTS", out}).Succeeded());
  for (auto const& [rel, bytes] : files) {
    EXPECT_EQ(ReadHostFile(out + "/" + rel.substr(std::strlen("PROJECTS/"))), bytes) << rel;
    if (rel.find("/F") != std::string::npos) ExpectWholeUnits(rel, bytes.size());
  }
  EXPECT_EQ(Complaints(), std::vector<std::string>());

  ASSERT_EQ(v->RenameFile("\\PROJECTS\\F10000.BIN", "RENAMED.BIN"), 0);
  files["PROJECTS/RENAMED.BIN"] = files["PROJECTS/F10000.BIN"];
  files.erase("PROJECTS/F10000.BIN");
  ASSERT_EQ(v->RemoveFile("\\PROJECTS\\OLD\\N1*.TXT"), 0);
  for (auto it = files.begin(); it != files.end();)
    it = it->first.rfind("PROJECTS/OLD/N1", 0) == 0 ? files.erase(it) : std::next(it);
  ASSERT_EQ(v->MoveFile("\\PROJECTS\\RENAMED.BIN", "\\PROJECTS\\OLD\\"), 0);
  files["PROJECTS/OLD/RENAMED.BIN"] = files["PROJECTS/RENAMED.BIN"];
  files.erase("PROJECTS/RENAMED.BIN");
  std::string const listing = Tool("/usr/bin/mdir", {"-b", "-/", "-i", path, "::"}).output;
  for (auto const& [rel, bytes] : files)
    EXPECT_NE(listing.find(rel), std::string::npos) << rel << "\n" << listing;
  EXPECT_EQ(listing.find("N1"), std::string::npos) << listing;
  EXPECT_EQ(Complaints(), std::vector<std::string>());

  // A new mount reads what the volume wrote, and the check finds nothing.
  ASSERT_EQ(v->Unmount(1), 0);
  v = MountImage(path, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  for (auto const& [rel, bytes] : files) {
    std::string dos = "\\" + rel;
    for (char& c : dos)
      if (c == '/') c = '\\';
    EXPECT_EQ(Read(v, dos), bytes) << rel;
  }
  Fault fault(0);
  ASSERT_EQ(v->CheckIntegrity(&fault), 0);
  EXPECT_EQ(fault.TotalCount(), 0) << log->Text();
}

// A folder's unit (three sectors here) is read and written in one
// transfer, not a sector at a time, and a new mount finds every file of a
// folder of three units.
TEST_F(MetaclusterVolumeTest, FolderUnitsCrossTheBusWhole) {
  Fat32Volume* v = Initialized();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("\\LOTS", 0, false), 0);
  for (int i = 0; i < 100; ++i) Write(v, "\\LOTS\\N" + std::to_string(i) + ".TXT", Bytes(10, i));
  auto transfers = [](std::vector<std::pair<unsigned long, int>> const& all, int sectors) {
    return std::count_if(all.begin(), all.end(), [&](std::pair<unsigned long, int> const& t) {
      return t.second == sectors;
    });
  };
  target->writes.clear();
  ASSERT_EQ(v->CreateDir("\\NEW", 0, false), 0);
  EXPECT_GE(transfers(target->writes, 3), 1);  // the new folder's unit

  ASSERT_EQ(v->Unmount(1), 0);
  v = MountImage(path, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  // The first look-up reads the root's unit and the folder's three.
  target->reads.clear();
  EXPECT_EQ(Read(v, "\\LOTS\\N99.TXT"), Bytes(10, 99));
  EXPECT_EQ(transfers(target->reads, 1), 0);
  EXPECT_GE(transfers(target->reads, 3), 4);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(Read(v, "\\LOTS\\N" + std::to_string(i) + ".TXT"), Bytes(10, i)) << i;
}

// Recording on the native metacluster volume: the header cluster in front,
// the raw chain running from it into the audio, as libsndfile reads it.
TEST_F(MetaclusterVolumeTest, RecordedFileIsAWaveFileOnTheRawTable) {
  Fat32Volume* v = Initialized();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->IsNativeBWAV());
  ASSERT_EQ(v->CreateDir("\\AUDIO", 0, false), 0);
  ASSERT_EQ(v->CreateFile("\\AUDIO\\00000001.SND", 0), 0);
  DirMatch m;
  ASSERT_EQ(v->InitFindFirst(&m, "\\AUDIO\\00000001.SND", 0), 0);
  DirEntry* e = m.FindFirst(0);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(m.Dir()->HasRealEntries());
  FAT* fat = v->FAT();
  unsigned long const b = v->BytesPerCluster();
  AudioFile file(v, m.Dir(), e);
  char description[] = "PROJ001 Metaclusters      TRK005";
  file.CreateBWAVHeader(1, 44100, 2, 0, 0, 0, 5, 0, description);
  std::string pcm;
  for (int k = 0; k < 6; ++k) {
    std::string const data = Bytes(b, k);
    unsigned long const bytes = k == 5 ? 700 : b;
    pcm += data.substr(0, bytes);
    ASSERT_EQ(audiotest::RecordCluster(v, file, data, bytes), 0) << log->Text();
  }
  file.UpdateBWAVHeader(123456, 0, static_cast<unsigned long>(pcm.size()), 5, 0, description, 0);
  ASSERT_EQ(v->Update(1), 0);
  std::string const wav = Extract("AUDIO/00000001.WAV");
  ASSERT_EQ(wav.size(), pcm.size() + b);
  EXPECT_EQ(wav.substr(b), pcm);
  ExpectWholeUnits("AUDIO/00000001.WAV", wav.size());
  std::string const host = temp + "/meta.wav";
  MakeHostFile(host, wav);
  audiotest::WaveReadBack wave;
  ASSERT_NO_FATAL_FAILURE(audiotest::ReadBackWave(host, &wave));
  EXPECT_EQ(wave.info.samplerate, 44100);
  EXPECT_EQ(wave.info.frames, static_cast<sf_count_t>(pcm.size() / 2));
  ASSERT_TRUE(wave.hasBext);
  EXPECT_EQ(wave.bext.time_reference_low, 123456u);
  EXPECT_EQ(Complaints(), std::vector<std::string>());

  // Flattened: a new chain behind the kept header, the old one freed.
  unsigned long const header = file.BWAVHeaderCluster();
  ASSERT_NE(header, 0u);
  unsigned long const old = file.FirstAudioCluster();
  unsigned long const flat = fat->GetContiguous(2);
  ASSERT_NE(flat, 0u);
  std::string const flatData = Bytes(2 * b, 99);
  ASSERT_EQ(v->WriteClusters(flatData.data(), flat, 2 * b / 512), 0);
  ASSERT_EQ(file.FlattenCluster(flat), 0);
  fat->FreeChain(old);
  file.Size(2 * b);
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_EQ(Extract("AUDIO/00000001.WAV").substr(b), flatData);
  EXPECT_EQ(fat->NextCluster(header), flat);
  EXPECT_EQ(Complaints(), std::vector<std::string>());
  Fault fault(0);
  ASSERT_EQ(v->CheckIntegrity(&fault), 0);
  EXPECT_EQ(fault.TotalCount(), 0) << log->Text();
}

}  // namespace
