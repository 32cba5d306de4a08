// Record streams over real audio volumes: two FAT image disks (made by
// mkfs.vfat, read back by mtools) at ids 3 and 4, an engine that creates and
// opens the recorded files on them, and the board's recorded entries made by
// hand: each audio entry takes a cluster the volume reserved (as the cluster
// stream does for the board) and its samples are written into that cluster
// first, a 16-bit counter of the time-line position.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "MorvuSwitches.h"
#include "Playlist.h"
#include "RecordStream.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/SystemVolume.h"
#include "tests/support/FatFixture.h"
#include "model/FileMap.h"
#include "model/Region.h"

namespace rstest {

constexpr long long S = 1024;  // samples per cluster (2 KB of 16-bit samples)
constexpr long long kBias = SampleNumber::kBias;

// A volume whose file size limit the test can lower.
class LimitVolume : public Fat32Volume {
 public:
  explicit LimitVolume(int id) : Fat32Volume(id, 0) {}
  void Limit(unsigned long bytes) { maxFileSize = bytes; }
};

// The engine's file side over the mounted volumes, by volume id.
class StreamEngine : public QD6 {
 public:
  FileVolume* Volume(int v) const override {
    auto it = volumes.find(v);
    return it != volumes.end() ? it->second : nullptr;
  }
  AudioFile* GetNewVolumeFile(int v, FileID* id, int track, unsigned long, int, int,
                              SampleNumber start) override {
    created.push_back({v, track, start.Sample()});
    Fat32Volume* volume = volumes.count(v) != 0 ? volumes[v] : nullptr;
    if (full || volume == nullptr) return nullptr;
    FileID made;
    made.DiskID(static_cast<unsigned long>(v));
    made.FileNum(next++);
    if (volume->CreateFile(Name(made).c_str(), 0) != 0) return nullptr;
    *id = made;
    return GetFile(made);
  }
  AudioFile* GetFile(FileID id) override {
    Fat32Volume* volume = static_cast<Fat32Volume*>(Volume(static_cast<int>(id.DiskID())));
    if (volume == nullptr) return nullptr;
    DirMatch m;
    if (volume->InitFindFirst(&m, Name(id).c_str(), 0) != 0) return nullptr;
    DirEntry* e = m.FindFirst(0);
    AudioFile* f = e != nullptr ? new AudioFile(volume, m.Dir(), e) : nullptr;
    volume->DeInitFindFirst(&m);
    return f;
  }
  int DeleteFile(FileID id, int) override {
    deleted.push_back(id.ID());
    return static_cast<Fat32Volume*>(Volume(static_cast<int>(id.DiskID())))
        ->RemoveFile(Name(id).c_str());
  }
  void UpdateFileInfo(AudioFile*, unsigned long dataBytes, unsigned long offsetBytes,
                      SampleNumber start, int track, int, int, int) override {
    infos.push_back({static_cast<long long>(dataBytes), static_cast<long long>(offsetBytes),
                     start.Sample(), track});
  }
  void At(SampleNumber s) { SetCurSample(s); }
  // With `real`, crossfades are rendered: fade files on the first volume,
  // their renders handed to the board through the storage front end.
  int IsReal() const override { return real; }
  AudioFile* GetNewFile(FileID* id, int track, unsigned long bytes, int a, int b) override {
    if (!real || volumes.empty()) return QD6::GetNewFile(id, track, bytes, a, b);
    return GetNewVolumeFile(volumes.begin()->first, id, track, bytes, a, b, SampleNumber(0));
  }
  int MungeClusters(MungeOp const* ops, int count, int spc) override {
    if (!real || theStorage == nullptr) return 0;
    return theStorage->ComputeMungeBlock(ops, static_cast<unsigned short>(count), spc);
  }
  static std::string Name(FileID id) {
    char name[40];
    std::snprintf(name, sizeof name, "\\AUDIO\\%08lX.SND", id.ID());
    return name;
  }

  struct Call {
    long long a, b, c;
    int track;
  };
  std::map<int, Fat32Volume*> volumes;
  unsigned long next = 1;
  bool full = false;
  std::vector<Call> infos;
  struct Made {
    int volume, track;
    long long start;
  };
  std::vector<Made> created;
  std::vector<unsigned long> deleted;
  int real = 0;
};

// One region as the engine queued it.
struct NewRegion {
  long long start;  // unbiased
  unsigned long file;
  long long offset, length;
  int track;
  unsigned fade;
};

// A merged region of the track, described as the new regions are.
inline NewRegion MergedRegion(Region const* r, int track) {
  return NewRegion{r->StartSample().Unbias().Sample(),
                   r->File().ID(),
                   r->FileOffset().Sample(),
                   r->Length().Sample(),
                   track,
                   0};
}

class RecordStreamTest : public fattest::FatTest {
 protected:
  static constexpr int kSecondId = 4;

  // The engine's new regions as copies that keep their track and fade flags.
  static QD6::RegionHooks RegionHooks() {
    QD6::RegionHooks hooks;
    hooks.copy = [](Region const* r, int track, int fade) {
      auto* copy = new Region(*r);
      copy->TempTrack(static_cast<unsigned short>(track));
      copy->TempFade(static_cast<unsigned short>(fade));
      return copy;
    };
    hooks.release = [](Region* r) { delete r; };
    hooks.track = [](Region const* r) { return static_cast<int>(r->TempTrack()); };
    hooks.image = &RecordStream::RegionImage;
    return hooks;
  }

  void SetUp() override {
    FatTest::SetUp();
    savedBytes = FileSystem::BytesPerCluster();
    FileSystem::BytesPerCluster(static_cast<int>(S * FileSystem::ByteRatio()));
    savedEngine = theQD6;
    theQD6 = &engine;
    QD6::NewRegionHooks(RegionHooks());
    RecordStream::InstallStreams(true);
    RecordStream::ResetStreams();
    RecordStream::ResetNewFiles();
    MORVU_recordDebug = ChannelMaskTemplate<PhysicalChannelMaskType>(0xFFFFFF, 0xFFFFFF);
    for (int id : {static_cast<int>(kId), kSecondId}) {
      images[id] = temp + "/audio" + std::to_string(id) + ".img";
      ASSERT_TRUE(
          fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "16", "-s", "4", "-n", "!MORVU!",
                                                 "-S", "512", "-C", images[id], "16384"})
              .Succeeded());
      ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", images[id], "::AUDIO"}).Succeeded());
    }
  }
  void TearDown() override {
    RecordStream::ResetStreams();
    Region* r = nullptr;
    int t = 0;
    unsigned f = 0;
    for (engine.GetNewRegion(&r, &t, &f); r != nullptr; engine.GetNewRegion(&r, &t, &f)) delete r;
    RecordStream::InstallStreams(false);
    QD6::NewRegionHooks(QD6::RegionHooks());
    MORVU_recordDebug = ChannelMaskTemplate<PhysicalChannelMaskType>();
    MORVU_stressFlag = 0;
    for (int id : mountedIds) FileSystem::VolFileSysType(id, savedKinds[id]);
    theQD6 = savedEngine;
    FileSystem::BytesPerCluster(static_cast<int>(savedBytes));
    FatTest::TearDown();
  }

  // Serves an image at its id as an audio volume and mounts it.
  LimitVolume* MountAudio(int id) {
    SCSI::InstallDevice(static_cast<unsigned>(id),
                        new fattest::RecordingTarget(static_cast<unsigned>(id), images[id]));
    fs->ResetVolume(id);
    SystemVolume* slot = fs->SysVolume(id);
    EXPECT_NE(slot, nullptr);
    if (slot == nullptr) return nullptr;
    FileVolume* old = slot->GetFileVolume();
    auto* v = new LimitVolume(id);  // the volume manager deletes it
    slot->SetFileVolume(v);
    delete old;
    savedKinds[id] = FileSystem::VolFileSysType(id);
    mountedIds.push_back(id);
    FileSystem::VolFileSysType(id, FileSystem::kAudioFAT32);
    EXPECT_EQ(v->Mount(0), 0) << log->Text();
    EXPECT_EQ(v->SamplesPerCluster(), static_cast<unsigned long>(S));
    engine.volumes[id] = v;
    return v;
  }
  void MountBoth() {
    first = MountAudio(static_cast<int>(kId));
    second = MountAudio(kSecondId);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
  }

  RecordStream& Stream() { return RecordStream::Stream(track); }
  void Give(Playlist entry) { Stream().RecClust(&entry); }

  // The board's entries. A punch-in carries the position in its two words.
  void PunchIn(long long at) {
    pos = at;
    long long const biased = at + kBias;
    engine.At(SampleNumber(biased));
    Give(Playlist(ClusterID(), static_cast<unsigned long>(biased >> 24),
                  static_cast<unsigned long>(biased & 0xFFFFFF)));
  }
  void PunchOut(bool fade = false, unsigned long filled = 0) {
    Playlist e(ClusterID(), 0, filled);
    e.PunchOut(1);
    e.OutFade(fade);
    Give(e);
  }
  // A punch at 5000 that ends 500 samples into its second cluster, then a
  // second punch-in into that cluster, 200 samples after the first ended
  // (at `SecondPunch()`): the cluster the two share.
  static constexpr long long SecondPunch() { return 5000 + S + 700; }
  ClusterID PunchTwiceIntoOneCluster() {
    PunchIn(5000);
    Recorded(first, 0, S);
    ClusterID const shared = Recorded(first, 0, 500);
    PunchOut(false, 500);
    PunchIn(SecondPunch());
    return shared;
  }
  // A recorded cluster of the volume holding samples in..out of it; the
  // samples continue the counter from the stream's position.
  ClusterID Recorded(LimitVolume* v, unsigned long in, unsigned long out, bool inFade = false,
                     bool outFade = false) {
    ClusterID const c = v->ReservedAudioCluster();
    EXPECT_NE(c.ID(), 0u);
    WriteCounter(v, c, in, out);
    Playlist e(c, in, out);
    e.InFade(inFade);
    e.OutFade(outFade);
    Give(e);
    return c;
  }
  void WriteCounter(LimitVolume* v, ClusterID c, unsigned long in, unsigned long out) {
    std::vector<uint16_t> data(S, 0);
    for (unsigned long i = in; i < out; ++i)
      data[i] = Counter(pos + static_cast<long long>(i - in));
    ASSERT_EQ(v->WriteClusters(data.data(), v->LogicalCluster(c.RawCluster()),
                               S * 2 / v->BootSector()->BytesPerSector()),
              0);
    pos += static_cast<long long>(out - in);
    engine.At(SampleNumber(pos + kBias));
  }
  static uint16_t Counter(long long at) { return static_cast<uint16_t>((at * 3 + 7) & 0xFFFF); }

  std::vector<NewRegion> Regions() {
    std::vector<NewRegion> out;
    Region* r = nullptr;
    int t = 0;
    unsigned f = 0;
    for (engine.GetNewRegion(&r, &t, &f); r != nullptr; engine.GetNewRegion(&r, &t, &f)) {
      out.push_back({r->StartSample().Unbias().Sample(), r->File().ID(), r->FileOffset().Sample(),
                     r->Length().Sample(), t, f});
      delete r;
    }
    return out;
  }

  // The file as mtools reads it from the image. The volumes are written
  // first, with their reserved clusters given back as after a stop.
  std::string FileBytes(FileID id) {
    for (auto& v : engine.volumes) {
      EXPECT_EQ(v.second->ReclaimReservedClusters(0), 0);
      EXPECT_EQ(v.second->Update(1), 0);
    }
    int const vol = static_cast<int>(id.DiskID());
    char name[16];
    std::snprintf(name, sizeof name, "%08lX.SND", id.ID());
    std::string const host = temp + "/" + name;
    platform::RunResult r =
        Tool("/usr/bin/mcopy", {"-o", "-i", images[vol], std::string("::AUDIO/") + name, host});
    EXPECT_TRUE(r.Succeeded()) << r.errors;
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // What a region plays, sample by sample, from its file's bytes.
  std::vector<uint16_t> Played(NewRegion const& r) {
    std::string const bytes = FileBytes(FileID(r.file));
    std::vector<uint16_t> out;
    for (long long i = 0; i < r.length; ++i) {
      size_t const at = static_cast<size_t>((r.offset + i) * 2);
      if (at + 2 > bytes.size()) break;
      out.push_back(static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8));
    }
    return out;
  }
  static std::vector<uint16_t> Expected(long long start, long long n) {
    std::vector<uint16_t> out;
    for (long long i = 0; i < n; ++i) out.push_back(Counter(start + i));
    return out;
  }

  StreamEngine engine;
  QD6* savedEngine = nullptr;
  unsigned long savedBytes = 0;
  std::map<int, std::string> images;
  std::map<int, int> savedKinds;
  std::vector<int> mountedIds;
  LimitVolume* first = nullptr;
  LimitVolume* second = nullptr;
  int track = 2;
  long long pos = 0;
};

}  // namespace rstest
