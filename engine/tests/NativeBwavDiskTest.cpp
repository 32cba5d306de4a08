// Audio files on a recorder-formatted native Broadcast-WAV disk (three
// metaclusters, the kind a first use formats) through the hardware engine:
// what was created, grown and recorded is still there after the engine
// unmounts and mounts again, and a disk the engine let go is a plain FAT
// volume that mtools reads, its audio files standard wave files. The plain
// audio disk keeps its files over an unmount too.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MorvuSwitches.h"
#include "engine/RealQD6B.h"
#include "tests/support/EngineDiskTest.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "tests/support/FatTools.h"
#include "engine/WaveFormCache.h"

namespace {

constexpr long long kMB = 1024LL * 1024;
constexpr int kId = 0;

class NativeBwavDiskTest : public enginetest::EngineDiskTest {
 protected:
  void SetUp() override {
    EngineDiskTest::SetUp();
    savedWaveBlock = waveFormCache.WaveBytesPerCluster();
    // As a first use formats a blank disk; INT: id 0 is group 0.
    ASSERT_NO_FATAL_FAILURE(Boot({kId}, diskBytes, 0x8000, metaClusters, kind));
    ASSERT_EQ(engine->Volume(kId)->IsNativeBWAV(), kind == 64);
    ASSERT_EQ(engine->Volume(kId)->BootSector()->MetaClusters(),
              static_cast<unsigned>(metaClusters));
    bytes = engine->Volume(kId)->BytesPerCluster();
  }
  void TearDown() override {
    waveFormCache.WaveBytesPerCluster(savedWaveBlock * 1024);
    EngineDiskTest::TearDown();
  }

  static std::string ClusterData(int seed, int c, unsigned long n) {
    std::string out(n, '\0');
    for (unsigned long i = 0; i < n; ++i)
      out[i] = static_cast<char>((seed * 131 + c * 29 + static_cast<int>(i * 7 + i / 251)) & 0xFF);
    return out;
  }

  // A take of four clusters recorded as the record streams do it: clusters
  // reserved for recording, the header record updated when it ends. Its
  // bytes; the file's identifier in *recorded.
  std::string RecordTake(FileID* recorded, int seed) {
    FileVolume* v = engine->Volume(kId);
    std::string data;
    std::unique_ptr<AudioFile> f(engine->GetNewFile(recorded, 1, 0, 48000, 2));
    EXPECT_NE(f, nullptr) << log->Text();
    if (f == nullptr) return data;
    for (int c = 0; c < 4; ++c) {
      unsigned long cluster = v->ReservedAudioCluster().ID();
      EXPECT_NE(cluster, 0u);
      int flags = RFATFile::kReserved;
      EXPECT_EQ(f->AddCluster(&cluster, 0, &flags), 0) << log->Text();
      std::string const d = ClusterData(seed, c, bytes);
      EXPECT_EQ(v->WriteCluster(d.data(), f->Tail()), 0);
      data += d;
    }
    engine->UpdateFileInfo(f.get(), static_cast<unsigned long>(data.size()), 0,
                           SampleNumber::ZeroBias(), 1, 0, 0, 0);
    return data;
  }

  // A file's bytes along its chain, through the engine.
  std::string FileBytes(FileID id) {
    std::unique_ptr<AudioFile> f(engine->GetFile(id));
    if (f == nullptr) return "no file";
    std::string out;
    std::vector<char> buffer(bytes);
    for (unsigned long c = f->FirstAudioCluster(); c != 0 && f->IsValidCluster(c);
         c = f->NextCluster(c, 1)) {
      if (f->Volume()->ReadCluster(buffer.data(), c) != 0) return "read error";
      out.append(buffer.data(), buffer.size());
      if (out.size() > 64 * bytes) break;
    }
    out.resize(std::min<size_t>(out.size(), f->Size()));
    return out;
  }

  int kind = 64;  // native wave files
  int metaClusters = 3;
  long long diskBytes = 8192 * kMB;
  unsigned long bytes = 0;
  unsigned long savedWaveBlock = 0;
};

}  // namespace

// Recorded as the record streams do it. The engine's unmount alone (no
// UpdateVolumes before it) puts the folder, the header and the table on the
// disk.
TEST_F(NativeBwavDiskTest, RecordedFilesOutliveAnUnmount) {
  FileID recorded;
  std::string const recordedData = RecordTake(&recorded, 2);
  if (HasFailure()) return;
  ASSERT_EQ(engine->Unmount(0), 0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  std::unique_ptr<AudioFile> f(engine->GetFile(recorded));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), recordedData.size());
  EXPECT_NE(f->BWAVHeaderCluster(), 0u);
  EXPECT_TRUE(FileBytes(recorded) == recordedData);
}

// Renders, copies and edits fill a new file from free clusters, one at a
// time (AddCluster) or grown behind the last (GrowFile), and may never update
// its header: the file still leads to its audio after the next mount.
TEST_F(NativeBwavDiskTest, FilesGrownClusterByClusterOutliveAnUnmount) {
  FileVolume* v = engine->Volume(kId);
  struct Made {
    FileID id;
    std::string data;
  } added, grown;
  {
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&added.id, 0, 0, 48000, 2));
    ASSERT_NE(f, nullptr) << log->Text();
    for (int c = 0; c < 3; ++c) {
      unsigned long cluster = 0;
      int flags = 0;
      ASSERT_EQ(f->AddCluster(&cluster, 0, &flags), 0) << log->Text();
      added.data += ClusterData(1, c, bytes);
      ASSERT_EQ(v->WriteCluster(added.data.data() + c * bytes, f->Tail()), 0);
    }
  }
  {
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&grown.id, 2, 0, 48000, 2));
    ASSERT_NE(f, nullptr) << log->Text();
    unsigned long last = 0;
    for (int c = 0; c < 2; ++c) {
      last = f->GrowFile(last);
      ASSERT_NE(last, 0u) << log->Text();
      grown.data += ClusterData(3, c, bytes);
      ASSERT_EQ(v->WriteCluster(grown.data.data() + c * bytes, last), 0);
    }
  }
  ASSERT_EQ(engine->Unmount(0), 0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  for (Made const* m : {&added, &grown}) {
    SCOPED_TRACE(m == &added ? "added" : "grown");
    std::unique_ptr<AudioFile> f(engine->GetFile(m->id));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Size(), m->data.size());
    EXPECT_NE(f->BWAVHeaderCluster(), 0u);
    EXPECT_TRUE(FileBytes(m->id) == m->data);
  }
}

// Once the engine has let the disk go, another computer reads it as a FAT
// volume: each audio file is a wave file whose header cluster stands in
// front of the audio, and a recorded one says what it holds.
TEST_F(NativeBwavDiskTest, AnUnmountedDiskHoldsStandardWaveFiles) {
  FileVolume* v = engine->Volume(kId);
  FileID recorded, grown;
  std::string recordedData, grownData;
  unsigned long const samples = 3 * bytes / 2 - 100;  // the last cluster not full
  {
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&recorded, 1, 0, 48000, 2));
    ASSERT_NE(f, nullptr) << log->Text();
    for (int c = 0; c < 3; ++c) {
      unsigned long cluster = v->ReservedAudioCluster().ID();
      int flags = RFATFile::kReserved;
      ASSERT_EQ(f->AddCluster(&cluster, 0, &flags), 0) << log->Text();
      recordedData += ClusterData(4, c, bytes);
      ASSERT_EQ(v->WriteCluster(recordedData.data() + c * bytes, f->Tail()), 0);
    }
    engine->UpdateFileInfo(f.get(), samples * 2, 0, SampleNumber(SampleNumber::kBias + 4800), 1, 0,
                           0, 0);
  }
  {
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&grown, 2, 0, 48000, 2));
    ASSERT_NE(f, nullptr) << log->Text();
    unsigned long const c = f->GrowFile(0);
    ASSERT_NE(c, 0u);
    grownData = ClusterData(5, 0, bytes);
    ASSERT_EQ(v->WriteCluster(grownData.data(), c), 0);
  }
  ASSERT_EQ(engine->Unmount(0), 0);

  char name[32];
  std::snprintf(name, sizeof name, "%08lx.WAV", recorded.ID());
  std::string const recordedName = name;
  std::snprintf(name, sizeof name, "%08lx.WAV", grown.ID());
  std::string const grownName = name;
  platform::RunResult const dir = Mtools(kId, "/usr/bin/mdir", {"-b", "::/AUDIO"});
  ASSERT_TRUE(dir.Succeeded()) << dir.errors;
  EXPECT_NE(dir.output.find(recordedName), std::string::npos) << dir.output;
  EXPECT_NE(dir.output.find(grownName), std::string::npos) << dir.output;

  struct Case {
    std::string const& name;
    std::string const& data;
  } const cases[] = {{recordedName, recordedData}, {grownName, grownData}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const out = machine.Path(c.name);
    platform::RunResult const copy =
        Mtools(kId, "/usr/bin/mcopy", {"-n", "::/AUDIO/" + c.name, out});
    ASSERT_TRUE(copy.Succeeded()) << copy.errors;
    std::string const wav = HostFile(out);
    ASSERT_EQ(wav.size(), c.data.size() + bytes);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_TRUE(wav.substr(bytes) == c.data);
  }
  // A standard reader takes the recorded take's format and length from it.
  std::string const take = machine.Path(recordedName);
  for (auto const& [option, expected] : std::vector<std::pair<std::string, std::string>>{
           {"-r", "48000"}, {"-c", "1"}, {"-b", "16"}, {"-s", std::to_string(samples)}}) {
    platform::RunResult const info = fattools::Tool("/usr/bin/soxi", {option, take});
    ASSERT_TRUE(info.Succeeded()) << info.errors;
    EXPECT_EQ(info.output, expected + "\n") << option;
  }
}

// The waveform overview keeps one byte a kilobyte of the save volume's
// clusters: the mount sets the block size from the disk it found.
TEST_F(NativeBwavDiskTest, MountSizesTheWaveformBlocksFromTheSaveVolume) {
  ASSERT_EQ(engine->Unmount(0), 0);
  waveFormCache.WaveBytesPerCluster(0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  ASSERT_NE(engine->WaveformDir(kId), nullptr);
  EXPECT_EQ(waveFormCache.WaveBytesPerCluster(), bytes / 1024);
  EXPECT_EQ(bytes / 1024, 96u);  // three clusters of 32 KB a unit
  EXPECT_TRUE(log->Has("***WaveBytesPerCluster = 60H"));
}

// The recorder's plain audio disk: its folders too reach the disk when the
// engine unmounts, with no UpdateVolumes before.
class PlainAudioDiskTest : public NativeBwavDiskTest {
 protected:
  PlainAudioDiskTest() {
    kind = 1;
    metaClusters = 1;
  }
};

TEST_F(PlainAudioDiskTest, FilesMadeThroughTheEngineOutliveAnUnmount) {
  FileVolume* v = engine->Volume(kId);
  FileID id;
  std::string data;
  {
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&id, 0, 0, 48000, 2));
    ASSERT_NE(f, nullptr) << log->Text();
    for (int c = 0; c < 2; ++c) {
      unsigned long cluster = 0;
      int flags = 0;
      ASSERT_EQ(f->AddCluster(&cluster, 0, &flags), 0) << log->Text();
      data += ClusterData(6, c, bytes);
      ASSERT_EQ(v->WriteCluster(data.data() + c * bytes, f->Tail()), 0);
    }
  }
  ASSERT_EQ(engine->Unmount(0), 0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  EXPECT_TRUE(FileBytes(id) == data);
}

// A native disk of 2 GB gets a 16-bit table (the size rule) and still
// allocates in units of three clusters: a recorded take outlives an unmount
// and is a wave file to other computers.
class SmallNativeBwavDiskTest : public NativeBwavDiskTest {
 protected:
  SmallNativeBwavDiskTest() { diskBytes = 2048 * kMB; }
};

TEST_F(SmallNativeBwavDiskTest, RecordedTakeOutlivesAnUnmountAndIsAWaveFile) {
  FileVolume* v = engine->Volume(kId);
  EXPECT_STREQ(v->BootSector()->SystemName(), "FAT16");
  EXPECT_EQ(bytes, 3u * 32768);
  FileID recorded;
  std::string const data = RecordTake(&recorded, 7);
  if (HasFailure()) return;
  ASSERT_EQ(engine->Unmount(0), 0);

  char name[32];
  std::snprintf(name, sizeof name, "%08lx.WAV", recorded.ID());
  std::string const out = machine.Path(name);
  platform::RunResult const copy =
      Mtools(kId, "/usr/bin/mcopy", {"-n", std::string("::/AUDIO/") + name, out});
  ASSERT_TRUE(copy.Succeeded()) << copy.errors;
  std::string const wav = HostFile(out);
  ASSERT_EQ(wav.size(), data.size() + bytes);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_TRUE(wav.substr(bytes) == data);

  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  std::unique_ptr<AudioFile> f(engine->GetFile(recorded));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), data.size());
  EXPECT_TRUE(FileBytes(recorded) == data);
  EXPECT_FALSE(log->Has("Bad metacluster chain")) << log->Text();
}
