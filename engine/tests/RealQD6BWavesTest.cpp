// The waveform overview files on formatted disk images of the simulated
// machine: blocks rebuilt from the audio, saved from and read back into the
// track caches, listed in a wave map at backup and carried over to the
// clusters of restored audio.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file/filelib/records/CWaveClusterData.h"
#include "engine/RealQD6B.h"
#include "tests/support/EngineDiskTest.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "engine/WaveFormCache.h"
#include "sim/machine/Machine.h"

namespace real_qd6_b_waves_test {

namespace {

constexpr long long kMB = 1024LL * 1024;
constexpr unsigned long kClusterBytes = 32768;  // 32 overview bytes a block
constexpr int kW = 32;
constexpr long kSpc = 16384;  // 16-bit samples

// One cluster of samples: every sample of level block i has magnitude
// magnitudes[i % size].
std::string Cluster(std::vector<int> const& magnitudes) {
  std::string out(kClusterBytes, '\0');
  for (unsigned long s = 0; s < kClusterBytes / 2; ++s) {
    int const m = magnitudes[(s / 512) % magnitudes.size()];
    int const v = (s & 1) != 0 ? -m : m;
    uint16_t const u = static_cast<uint16_t>(static_cast<int16_t>(v < -32768 ? -32768 : v));
    out[2 * s] = static_cast<char>(u & 0xFF);
    out[2 * s + 1] = static_cast<char>(u >> 8);
  }
  return out;
}

class RealQD6BWavesTest : public enginetest::EngineDiskTest {
 protected:
  void SetUp() override {
    EngineDiskTest::SetUp();
    saved = QD6::waveHooks;
  }
  void TearDown() override {
    QD6::waveHooks = saved;
    waveFormCache.DeleteTrackBuffers();
    EngineDiskTest::TearDown();
  }
  // The machine with audio disks (formatted with waveform folders) at these
  // ids, mounted as one group each (ids 0 to 2: groups 0 to 2, disk 0
  // each), and the waveform cache on.
  void Boot(std::initializer_list<unsigned> ids) {
    ASSERT_NO_FATAL_FAILURE(EngineDiskTest::Boot(ids, 64 * kMB, kClusterBytes, 1, 1));
    waveFormCache.WaveBytesPerCluster(kClusterBytes);
    ASSERT_NE(waveFormCache.AllocateTrackBuffers(64, kClusterBytes, 1), 0);
  }
  // A new audio file of the group's disk holding these clusters.
  unsigned long WriteAudio(int track, std::vector<std::string> const& clusters) {
    FileID id;
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&id, track, 0, 48000, 2));
    EXPECT_NE(f, nullptr) << log->Text();
    f.reset();
    FileVolume* const v = engine->Volume(engine->File2Volume(id));
    char path[32];
    std::snprintf(path, sizeof path, "\\AUDIO\\%08lX.SND", id.ID());
    FileBuffer* b = nullptr;
    EXPECT_EQ(v->FileOpen(&b, path, 1, false, false), 0) << path;
    if (b == nullptr) return 0;
    for (std::string const& c : clusters) {
      int done = 0;
      EXPECT_EQ(b->Write(c.data(), static_cast<int>(c.size()), &done), 0);
    }
    EXPECT_EQ(v->FileClose(b), 0);
    EXPECT_EQ(v->Update(0), 0);
    return id.ID();
  }
  std::unique_ptr<AudioFile> Open(unsigned long id) {
    return std::unique_ptr<AudioFile>(engine->GetFile(FileID(id)));
  }
  std::vector<unsigned long> Chain(unsigned long id) {
    std::vector<unsigned long> out;
    auto f = Open(id);
    for (unsigned long c = f->FirstAudioCluster(); c != 0 && f->IsValidCluster(c) != 0;
         c = f->NextCluster(c, 1))
      out.push_back(c);
    return out;
  }
  // A take of three silent clusters on group 0's disk, open, and its
  // cluster chain.
  struct Take {
    std::unique_ptr<AudioFile> file;
    std::vector<unsigned long> chain;
  };
  Take SilentTake() {
    unsigned long const id = WriteAudio(0, {Cluster({0}), Cluster({0}), Cluster({0})});
    return {Open(id), Chain(id)};
  }
  std::string Block(std::string const& file, unsigned long cluster) {
    return file.size() >= (cluster + 1) * kW ? file.substr(cluster * kW, kW) : std::string();
  }
  std::string ReadVolumeFile(int v, char const* path) {
    FileBuffer* b = nullptr;
    if (engine->Volume(v)->FileOpen(&b, path, 0, false, false) != 0) return "";
    std::string out(static_cast<size_t>(b->FileSize()), '\0');
    int got = 0;
    b->Read(out.data(), static_cast<int>(out.size()), &got);
    engine->Volume(v)->FileClose(b);
    out.resize(static_cast<size_t>(got));
    return out;
  }
  void WriteVolumeFile(int v, char const* path, std::string const& data, unsigned long at) {
    FileBuffer* b = nullptr;
    ASSERT_EQ(engine->Volume(v)->FileOpen(&b, path, 1, false, false), 0);
    b->TruncateFlag(0);
    b->Seek(at);
    int done = 0;
    ASSERT_EQ(b->Write(data.data(), static_cast<int>(data.size()), &done), 0);
    ASSERT_EQ(engine->Volume(v)->FileClose(b), 0);
  }

  QD6WaveHooks saved;
};

std::string Levels(int level) { return std::string(kW, static_cast<char>(level)); }

}  // namespace

TEST_F(RealQD6BWavesTest, RebuildWritesEveryClusterBlockFromTheAudioAndMendsADamagedFile) {
  Boot({0, 1});
  // Full scale, silence and magnitude 1023 (level 128) in group 0; a quieter
  // file in group 1.
  unsigned long const a =
      WriteAudio(0, {Cluster({32768}), Cluster({0}), Cluster({1023}), Cluster({32768, 0})});
  unsigned long const b = WriteAudio(8, {Cluster({33})});
  ASSERT_EQ(a >> 24, 0u);
  ASSERT_EQ(b >> 24, 1u);
  std::vector<unsigned long> const ca = Chain(a), cb = Chain(b);
  ASSERT_EQ(ca.size(), 4u);
  ASSERT_EQ(cb.size(), 1u);

  // A damaged overview: garbage where the first block belongs.
  WriteVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW", std::string(kW, '\x77'), ca[0] * kW);
  static std::vector<std::string> shown;
  shown.clear();
  QD6::waveHooks.busyText = [](LongOpBlock*, char const* text) { shown.emplace_back(text); };
  int busy = 0;
  ASSERT_EQ(engine->MakeWaves(reinterpret_cast<LongOpBlock*>(&busy), 0), 0) << log->Text();
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown.front(), " MAKING WAVES...");
  EXPECT_EQ(shown[1], " MAKE WAVES 25% ");
  EXPECT_EQ(shown[4], " MAKE WAVES100% ");  // group 0's four clusters
  EXPECT_EQ(shown[5], " MAKE WAVES100% ");  // group 1's one
  EXPECT_EQ(shown.back(), "    WORKING     ");
  EXPECT_TRUE(log->Has("Making waves for 4 clusters"));
  EXPECT_TRUE(log->Has("Write 0:\\WAVEFORM\\WAVE00.RAW"));
  EXPECT_TRUE(log->Has("Write 1:\\WAVEFORM\\WAVE10.RAW"));

  std::string const w0 = ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW");
  EXPECT_EQ(Block(w0, ca[0]), Levels(254));
  EXPECT_EQ(Block(w0, ca[1]), Levels(0));
  EXPECT_EQ(Block(w0, ca[2]), Levels(128));
  std::string alternating;
  for (int i = 0; i < kW; ++i) alternating += static_cast<char>(i % 2 == 0 ? 254 : 0);
  EXPECT_EQ(Block(w0, ca[3]), alternating);
  EXPECT_EQ(Block(ReadVolumeFile(1, "\\WAVEFORM\\WAVE10.RAW"), cb[0]), Levels(2));

  // Deleted, the file is made anew from the audio.
  ASSERT_EQ(engine->Volume(0)->RemoveFile("\\WAVEFORM\\WAVE00.RAW"), 0);
  ASSERT_EQ(engine->MakeWaves(nullptr, 1), 0);  // last clusters only
  std::string const fresh = ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW");
  ASSERT_GE(fresh.size(), (ca[3] + 1) * kW) << fresh.size() << " " << ca[3] << log->Text();
  EXPECT_EQ(Block(fresh, ca[3]), alternating);
  // Blocks before it were never written: no data, not silence.
  EXPECT_EQ(Block(fresh, ca[0]), Levels(255));
}

TEST_F(RealQD6BWavesTest, SavedRegionOverviewsReadBackIntoTheCacheAtTheirPlace) {
  Boot({0});
  Take const take = SilentTake();
  ASSERT_EQ(take.chain.size(), 3u);
  // Track 3's cache shows a recorded level pattern.
  for (int i = 0; i < 200; ++i)
    *waveFormCache.TrackWaveData(3, i) = static_cast<unsigned char>(1 + i % 200);

  // A region from the middle of the file's first cluster (byte 8 of its
  // block) into its third, placed at time line sample 4096 (index 8).
  WaveSpan r;
  r.start = SampleNumber(4096).Bias();
  r.fileOffset = SampleNumber(4096);
  r.length = SampleNumber(2 * kSpc);
  r.file = take.file.get();
  engine->AddSaveWaveEntry(r, 3, 1, 0, 0);
  ASSERT_EQ(engine->SaveWaveEntries(0), 0);
  std::string const file = ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW");
  std::string first = Block(file, take.chain[0]);
  ASSERT_EQ(first.size(), static_cast<size_t>(kW));
  EXPECT_EQ(first.substr(0, 8), std::string(8, '\xFF'));  // before the region: no data
  for (int i = 8; i < kW; ++i) EXPECT_EQ(static_cast<unsigned char>(first[i]), 1 + i) << i;
  std::string const second = Block(file, take.chain[1]);
  for (int i = 0; i < kW; ++i) EXPECT_EQ(static_cast<unsigned char>(second[i]), 33 + i) << i;

  // Read back into another track at the same place: the bytes land where
  // they were taken from, and what lies outside the region stays no data.
  waveFormCache.Reset(5);
  engine->AddReadWaveEntry(r, 5, 0, 0, 0);
  ASSERT_EQ(engine->ReadWaveEntries(), 0);
  for (int i = 8; i < 8 + 2 * kW; ++i) EXPECT_EQ(*waveFormCache.TrackWaveData(5, i), 1 + i) << i;
  EXPECT_EQ(*waveFormCache.TrackWaveData(5, 7), 0xFF);

  // A file cut short inside the first block: what is missing reads as no
  // data, not as what the cache held before.
  ASSERT_EQ(engine->Volume(0)->RemoveFile("\\WAVEFORM\\WAVE00.RAW"), 0);
  WriteVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW", std::string(12, '\x07'), 0);
  WriteVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW", std::string(4, '\x05'), take.chain[0] * kW + 8);
  engine->AddReadWaveEntry(r, 5, 0, 0, 0);
  ASSERT_EQ(engine->ReadWaveEntries(), 0);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(*waveFormCache.TrackWaveData(5, i), 5) << i;
  for (int i = 12; i < 8 + 2 * kW; ++i) EXPECT_EQ(*waveFormCache.TrackWaveData(5, i), 0xFF) << i;

  // A volume whose file is missing keeps its entries until a reset.
  ASSERT_EQ(engine->Volume(0)->RemoveFile("\\WAVEFORM\\WAVE00.RAW"), 0);
  engine->AddReadWaveEntry(r, 5, 0, 0, 0);
  ASSERT_EQ(engine->ReadWaveEntries(), 0);
  EXPECT_EQ(engine->WaveStore().entries[0].numberOfItems(), 3);
  engine->ResetWaveClusterLists();
  EXPECT_TRUE(log->Has("Resetting clusters list 3"));
  EXPECT_EQ(engine->WaveStore().entries[0].numberOfItems(), 0);

  // A recorded region waits for the last record stream to close, then
  // becomes save entries.
  engine->AddNewWaveRegion(r, 3, 1);
  engine->GenerateWaveEntries();
  EXPECT_TRUE(engine->WaveStore().regions.isEmpty());
  EXPECT_EQ(engine->WaveStore().entries[0].numberOfItems(), 3);
  ASSERT_EQ(engine->SaveWaveEntries(0), 0);
  EXPECT_EQ(engine->WaveStore().entries[0].numberOfItems(), 0);
  EXPECT_EQ(Block(ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW"), take.chain[1]), second);

  // A region without a file makes nothing.
  engine->AddSaveWaveEntry(WaveSpan(), 3, 1, 0, 0);
  EXPECT_TRUE(log->Has("AddSaveWaveEntry: No AudioFile - Project has errors??"));
}

// The level polls of a take on a loaded host: none yet at its first
// blocks, one starved for longer than a poll's gap fill, and the last one
// well before STOP. The overview saved for the recorded region still has a
// level for each of its blocks (the nearest one polled before), and none
// outside it.
TEST_F(RealQD6BWavesTest, ARecordedTakesSavedOverviewCoversBlocksThePollsMissed) {
  Boot({0});
  Take const take = SilentTake();
  ASSERT_EQ(take.chain.size(), 3u);
  // Time line indexes 8 to 71: the first cluster's block from byte 8, the
  // second's whole, the third's to byte 7.
  WaveSpan r;
  r.start = SampleNumber(4096).Bias();
  r.fileOffset = SampleNumber(4096);
  r.length = SampleNumber(2 * kSpc);
  r.file = take.file.get();
  waveFormCache.Reset(3);
  auto polled = [](int i) { return (i >= 11 && i < 30) || (i >= 60 && i < 66); };
  for (int i = 8; i < 72; ++i)
    if (polled(i)) *waveFormCache.TrackWaveData(3, i) = static_cast<unsigned char>(100 + i);
  engine->AddNewWaveRegion(r, 3, 1);
  engine->GenerateWaveEntries();
  ASSERT_EQ(engine->SaveWaveEntries(0), 0);
  std::string const file = ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW");
  std::string timeLine;
  for (unsigned long c : take.chain) timeLine += Block(file, c);
  ASSERT_EQ(timeLine.size(), static_cast<size_t>(3 * kW));
  for (int i = 0; i < 3 * kW; ++i) {
    SCOPED_TRACE(i);
    auto const level = static_cast<unsigned char>(timeLine[static_cast<size_t>(i)]);
    if (i < 8 || i >= 72)
      EXPECT_EQ(level, 0xFF);
    else if (polled(i))
      EXPECT_EQ(level, 100 + i);
    else
      EXPECT_EQ(level, i < 11 ? 111 : i < 60 ? 129 : 165);
  }
}

namespace {

// The archive of the test: which files it holds, and where restored files went.
struct Archive {
  unsigned long file = 0;
  long long offset = 0, length = 0;
  unsigned long restoredFrom = 0, restoredTo = 0;
};
Archive archive;

uint32_t Word(std::string const& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

}  // namespace

TEST_F(RealQD6BWavesTest, BackupListsTheArchivedClustersAndRestoreMovesTheirBlocks) {
  Boot({0, 1});
  archive = Archive();
  QD6::waveHooks.backupClusterCount = [](unsigned long bpc) {
    return archive.file == 0 ? 0 : static_cast<int>((archive.length + bpc - 1) / bpc);
  };
  QD6::waveHooks.backupLookup = [](unsigned long file, long long* offset, long long* length) {
    if (file != archive.file) return 0;
    *offset = archive.offset;
    *length = archive.length;
    return 1;
  };
  QD6::waveHooks.fileMapLookup = [](FileMap*, unsigned long oldID, unsigned long* newID) {
    if (oldID != archive.restoredFrom) return 0;
    *newID = archive.restoredTo;
    return 1;
  };
  unsigned long const a =
      WriteAudio(0, {Cluster({32768}), Cluster({1023}), Cluster({33}), Cluster({0})});
  std::vector<unsigned long> const ca = Chain(a);
  ASSERT_EQ(engine->MakeWaves(nullptr, 0), 0);

  // Nothing of the disk archived: no map file.
  CDList<CWaveClusterData> list;
  EXPECT_EQ(engine->MakeBackupClusterList(list, 0, 0), 0);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(engine->BackupWaveClusterData(list, 0, 0), 0);
  EXPECT_FALSE(engine->Volume(0)->IsFile("\\BACKUP\\PWAVE00.BIN", 0));

  // Clusters 1 to 3 of the file are in the archive.
  archive.file = a;
  archive.offset = kClusterBytes;
  archive.length = 3 * kClusterBytes - 100;
  ASSERT_EQ(engine->MakeBackupClusterList(list, 0, 0), 0);
  ASSERT_EQ(list.numberOfItems(), 3);
  ASSERT_EQ(engine->BackupWaveClusterData(list, 0, 0), 0);
  std::string const map = ReadVolumeFile(0, "\\BACKUP\\PWAVE00.BIN");
  ASSERT_EQ(map.size(), 8u + 3 * 32);
  EXPECT_EQ(Word(map, 0), 3u);
  EXPECT_EQ(Word(map, 4), 32u);
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    size_t const at = 8 + 32 * k;
    uint32_t const want[8] = {
        0, 0, static_cast<uint32_t>(a), 0, static_cast<uint32_t>(ca[k + 1]), 0, k, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Word(map, at + 4 * i), want[i]) << i;
  }
  while (CWaveClusterData* r = list.removeFromHead()) delete r;

  // The archive restored onto disk 0 of group 1: its map and overview file
  // in the RESTORE folder, its audio in a new file that is one cluster short.
  WriteVolumeFile(1, "\\RESTORE\\PWAVE00.BIN", map, 0);
  WriteVolumeFile(1, "\\RESTORE\\WAVE00.RAW", ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW"), 0);
  unsigned long const b = WriteAudio(8, {Cluster({0}), Cluster({0})});
  std::vector<unsigned long> const cb = Chain(b);
  ASSERT_EQ(cb.size(), 2u);
  archive.restoredFrom = a;
  archive.restoredTo = b;
  std::string const before = ReadVolumeFile(1, "\\WAVEFORM\\WAVE10.RAW");
  int mapHandle = 0;
  ASSERT_EQ(
      engine->RestoreWaveClusterData(0, engine->Volume(1), reinterpret_cast<FileMap*>(&mapHandle)),
      0);
  EXPECT_TRUE(log->Has("Open 1:\\RESTORE\\PWAVE00.BIN"));
  EXPECT_TRUE(log->Has("Read 1:\\RESTORE\\WAVE00.RAW"));
  std::string const after = ReadVolumeFile(1, "\\WAVEFORM\\WAVE10.RAW");
  EXPECT_EQ(Block(after, cb[0]), Levels(128));  // the archive's first cluster
  EXPECT_EQ(Block(after, cb[1]), Levels(2));
  // The third archived block has no cluster to go to: nothing else changed.
  for (unsigned long c = 0; c * kW < before.size(); ++c)
    if (c != cb[0] && c != cb[1]) {
      EXPECT_EQ(Block(after, c), Block(before, c)) << c;
    }
  for (auto& l : inWaveClusters) EXPECT_TRUE(l.isEmpty());
  for (auto& l : outWaveClusters) EXPECT_TRUE(l.isEmpty());

  // A map of another record size is not read.
  std::string odd = map;
  odd[4] = 31;
  WriteVolumeFile(1, "\\RESTORE\\PWAVE00.BIN", odd, 0);
  WriteVolumeFile(1, "\\WAVEFORM\\WAVE10.RAW", std::string(2 * kW, '\x55'), cb[0] * kW);
  ASSERT_EQ(
      engine->RestoreWaveClusterData(0, engine->Volume(1), reinterpret_cast<FileMap*>(&mapHandle)),
      0);
  EXPECT_TRUE(log->Has("No wave clusters to read from group 0 disk 0"));
  EXPECT_EQ(Block(ReadVolumeFile(1, "\\WAVEFORM\\WAVE10.RAW"), cb[0]), std::string(kW, '\x55'));
}

namespace {

// Stand-ins for the song's region lists: a list is a vector of spans, a
// region one span.
using FakeList = std::vector<WaveSpan*>;
FakeList* clipboardLists[48] = {};
// The file each fake region names; like the song's, they bind no object.
std::map<Region const*, unsigned long> namedFiles;

void InstallFakeLists() {
  QD6::waveHooks.span = [](Region const* r, WaveSpan* out) {
    *out = *reinterpret_cast<WaveSpan const*>(r);
    return true;
  };
  QD6::waveHooks.openFile = [](Region const* r) -> AudioFile* {
    auto const named = namedFiles.find(r);
    return named != namedFiles.end() && theQD6 != nullptr ? theQD6->GetFile(FileID(named->second))
                                                          : nullptr;
  };
  QD6::waveHooks.listCount = [](RegionList* l) {
    return static_cast<int>(reinterpret_cast<FakeList*>(l)->size());
  };
  QD6::waveHooks.listRegion = [](RegionList* l, int i) {
    return reinterpret_cast<Region*>((*reinterpret_cast<FakeList*>(l))[i]);
  };
  QD6::waveHooks.clipboardList = [](int t) {
    return reinterpret_cast<RegionList*>(clipboardLists[t]);
  };
  QD6::waveHooks.listLength = [](RegionList* l) {
    long long n = 0;
    for (WaveSpan* s : *reinterpret_cast<FakeList*>(l)) n += s->length.Sample();
    return n;
  };
}

}  // namespace

TEST_F(RealQD6BWavesTest, EditedClustersClipboardAndFlattenedFilesKeepTheirOverview) {
  Boot({0});
  InstallFakeLists();
  unsigned long const a = WriteAudio(0, {Cluster({0}), Cluster({0}), Cluster({0}), Cluster({0})});
  std::vector<unsigned long> const ca = Chain(a);
  // Track 2 plays the file's first three clusters from time zero; the
  // region names its file and binds no file object, as an edit leaves it.
  WaveSpan r;
  r.start = SampleNumber::ZeroBias();
  r.fileOffset = SampleNumber(0);
  r.length = SampleNumber(3 * kSpc);
  namedFiles[reinterpret_cast<Region*>(&r)] = a;
  FakeList song{&r};
  engine->SetRegionList(2, reinterpret_cast<RegionList*>(&song));
  for (int i = 0; i < 200; ++i)
    *waveFormCache.TrackWaveData(2, i) = static_cast<unsigned char>(10 + i % 7);

  // An edit rendered the second cluster; a cluster no region uses is dropped.
  engine->AddNewWaveCluster(static_cast<int>(ca[1]));
  engine->AddNewWaveCluster(static_cast<int>(ca[3]));
  std::string const before = ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW");
  ASSERT_EQ(engine->SaveWaveEntries(1), 0);
  EXPECT_TRUE(engine->WaveStore().clusters.isEmpty());
  std::string const file = ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW");
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < kW; ++i)
      EXPECT_EQ(static_cast<unsigned char>(Block(file, ca[k])[i]), 10 + (k * kW + i) % 7) << k;
  EXPECT_EQ(Block(file, ca[3]), Block(before, ca[3]));
  // Track 5 plays only the second cluster of another file (an edit's
  // render leaves such regions behind its crossfade): that cluster is found.
  unsigned long const b = WriteAudio(0, {Cluster({0}), Cluster({0})});
  std::vector<unsigned long> const cb = Chain(b);
  WaveSpan tail;
  tail.start = SampleNumber::ZeroBias();
  tail.fileOffset = SampleNumber(kSpc + 100);
  tail.length = SampleNumber(kSpc - 100);
  namedFiles[reinterpret_cast<Region*>(&tail)] = b;
  FakeList other{&tail};
  engine->SetRegionList(5, reinterpret_cast<RegionList*>(&other));
  for (int i = 0; i < kW; ++i) *waveFormCache.TrackWaveData(5, i) = 77;
  engine->AddNewWaveCluster(static_cast<int>(cb[1]));
  ASSERT_EQ(engine->SaveWaveEntries(1), 0);
  EXPECT_EQ(Block(ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW"), cb[1]).substr(1, 20),
            std::string(20, '\x4D'));
  engine->SetRegionList(5, nullptr);
  // A project change reloads the track from the file.
  waveFormCache.Reset(2);
  ASSERT_EQ(engine->GetWaveData(), 0);
  for (int i = 0; i < 3 * kW; ++i) EXPECT_EQ(*waveFormCache.TrackWaveData(2, i), 10 + i % 7) << i;
  EXPECT_EQ(*waveFormCache.TrackWaveData(2, 3 * kW), 0xFF);

  // The clipboard holds the same region: its overview has room for it, 20
  // seconds and a block, and reads the saved bytes.
  FakeList clip{&r};
  clipboardLists[4] = &clip;
  ASSERT_EQ(engine->GetClipBoardWaveData(), 0);
  clipboardLists[4] = nullptr;
  CByteArray& board = waveFormCache.WaveClipboard(4);
  ASSERT_EQ(board.GetSize(), 3 * kW + 48000 * 20 / 512 + kW);
  for (int i = 0; i < 3 * kW; ++i) EXPECT_EQ(board[i], 10 + i % 7) << i;
  EXPECT_EQ(board[3 * kW + 5], 0xFF);

  // Flattening: the front cluster keeps its no-data bytes before the front
  // offset, other audio blocks lose theirs, a silent cluster is silence and
  // kind 0 is left alone.
  std::string holes(kW, '\xFF');
  holes[10] = 9;
  WriteVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW", holes + holes, ca[0] * kW);
  WriteVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW", holes + holes, ca[2] * kW);
  EXPECT_EQ(engine->GetFirstRegionFillOffset(reinterpret_cast<Region*>(&r)), 10);
  WaveFlattenBlock const blocks[] = {{a, ca[0], 2}, {a, ca[1], 1}, {0, ca[2], 3}, {a, ca[3], 0}};
  ASSERT_EQ(engine->SaveFlattenedWaveEntries(blocks, 4, engine->Volume(0), 4), 0);
  std::string const flat = ReadVolumeFile(0, "\\WAVEFORM\\WAVE00.RAW");
  std::string front(kW, '\0');
  front.replace(0, 4, 4, '\xFF');
  front[10] = 9;
  std::string whole(kW, '\0');
  whole[10] = 9;
  EXPECT_EQ(Block(flat, ca[0]), front);
  EXPECT_EQ(Block(flat, ca[1]), whole);
  EXPECT_EQ(Block(flat, ca[2]), std::string(kW, '\0'));
  EXPECT_EQ(Block(flat, ca[3]), holes);
  EXPECT_TRUE(log->Has("Processing  front cluster for offset 4"));

  // A hole in the cache shows in the cluster's check; with the cache off
  // there is nothing to check.
  EXPECT_EQ(engine->CheckClusterForFFs(reinterpret_cast<Region*>(&r), 2, 0, 1), 0);
  *waveFormCache.TrackWaveData(2, kW + 3) = 0xFF;
  EXPECT_EQ(engine->CheckClusterForFFs(reinterpret_cast<Region*>(&r), 2, 0, 1), 1);
  waveFormCache.MakeInactive();
  EXPECT_EQ(engine->CheckClusterForFFs(reinterpret_cast<Region*>(&r), 2, 0, 1), 0);
  engine->SetRegionList(2, nullptr);
  namedFiles.clear();
  EXPECT_FALSE(log->Has("No AudioFile")) << log->Text();
}

}  // namespace real_qd6_b_waves_test
