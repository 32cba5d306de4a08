// Regions bounced onto another disk group on the simulated machine: two
// recorder-formatted image disks, one group each, under the hardware
// engine. A bounced list plays the same bytes from its new files (read back
// through the engine, and again after a new mount), the destination loses
// exactly the clusters copied, and what cannot be copied stays where it was.
// Pastes and moves across groups bounce their material. On native wave disks
// the copies are wave files with their headers, there after a remount.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EditCommands.h"
#include "EditUndo.h"
#include "Fade.h"
#include "MorvuSwitches.h"
#include "SongEditHost.h"
#include "engine/RealQD6B.h"
#include "tests/support/EngineDiskTest.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "tests/support/FatTools.h"
#include "file/scsi/SCSI.h"
#include "model/Clipboard.h"
#include "model/ControllerHooks.h"
#include "model/FileMap.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"
#include "sim/machine/Machine.h"

namespace region_copy_test {

namespace {

constexpr long long kMB = 1024LL * 1024;
constexpr long long kZero = SampleNumber::kBias;

using regiontest::Describe;
using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

Prefs* M_Prefs = nullptr;

class RegionCopyTest : public enginetest::EngineDiskTest {
 protected:
  void SetUp() override {
    EngineDiskTest::SetUp();
    // One group a disk: tracks 0-7 on id 0, 8-15 on id 1.
    ASSERT_NO_FATAL_FAILURE(Boot({0u, 1u}, diskMB * kMB, 32768, metaClusters, kind));
    for (int id : {0, 1}) ASSERT_EQ(engine->Volume(id)->IsNativeBWAV(), kind == 64);
    engine->UpdateDiskFull(1);
    FileSystem::BytesPerCluster(static_cast<int>(engine->Volume(0)->BytesPerAudioCluster()));
    bytes = engine->Volume(0)->BytesPerAudioCluster();
    ratio = FileSystem::ByteRatio();
    spc = static_cast<long long>(FileSystem::SamplesPerCluster(static_cast<unsigned>(ratio)));
    ASSERT_GT(spc, 0);
    live = Region::GlobalCount();
    savedWave = MORVU_grafixWaveFlag;
  }
  void TearDown() override {
    MORVU_grafixWaveFlag = savedWave;
    EXPECT_EQ(Region::GlobalCount(), live) << "regions leaked or deleted twice";
    EngineDiskTest::TearDown();
  }

  // Byte k of a recording: distinct enough that any misplaced cluster or
  // sample shows.
  static unsigned char Byte(int seed, long long k) {
    uint32_t v = static_cast<uint32_t>(k) * 2654435761u + static_cast<uint32_t>(seed) * 40503u;
    return static_cast<unsigned char>((v >> 13) ^ (v >> 5));
  }
  // A recording of n clusters on a track's group.
  FileID Recorded(int track, int clusters, int seed) {
    FileID id;
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&id, track, 0, 48000, ratio));
    EXPECT_NE(f, nullptr) << log->Text();
    if (f == nullptr) return id;
    std::vector<unsigned char> data(bytes);
    for (int c = 0; c < clusters; c++) {
      unsigned long cluster = 0;
      int flags = 0;
      EXPECT_EQ(f->AddCluster(&cluster, 0, &flags), 0);
      for (unsigned long i = 0; i < bytes; i++) data[i] = Byte(seed, c * bytes + i);
      EXPECT_EQ(f->Volume()->WriteClusters(data.data(), f->Tail(), bytes / 512), 0);
    }
    f.reset();
    EXPECT_EQ(engine->UpdateVolumes(), 0);
    return id;
  }
  // A file's bytes along its chain, through the engine.
  std::string FileBytes(FileID id) {
    std::string out;
    std::unique_ptr<AudioFile> f(engine->GetFile(id));
    if (f == nullptr) {
      ADD_FAILURE() << "no file " << std::hex << id.ID();
      return out;
    }
    std::vector<char> buffer(bytes);
    for (unsigned long c = f->FirstAudioCluster(); c != 0 && f->IsValidCluster(c);
         c = f->NextCluster(c, 1)) {
      EXPECT_EQ(f->Volume()->ReadCluster(buffer.data(), c), 0);
      out.append(buffer.data(), buffer.size());
      if (out.size() > 64 * bytes) break;
    }
    out.resize(std::min<size_t>(out.size(), f->Size()));
    return out;
  }
  // What a list plays over [first, first + n), one sample's bytes each.
  std::vector<std::string> Play(RegionList const& list, long long first, long long n) {
    std::vector<std::string> out(static_cast<size_t>(n), std::string(ratio, '\0'));
    for (RegionList::Position p = list.GetHeadPosition(); p != nullptr;) {
      Region const* r = list.GetNext(p);
      std::string const data = FileBytes(r->File());
      for (long long s = r->StartSample().Sample(); s <= r->EndSample().Sample(); ++s) {
        if (s < first || s >= first + n) continue;
        size_t const at = static_cast<size_t>(r->Sample2Offset(SampleNumber(s)).Sample()) * ratio;
        out[static_cast<size_t>(s - first)] = at + ratio <= data.size()
                                                  ? data.substr(at, static_cast<size_t>(ratio))
                                                  : std::string("past the file");
      }
    }
    return out;
  }
  unsigned long FreeClusters(int id) { return engine->Volume(id)->FAT()->FreeClusterCount(true); }
  // The groups the list's files lie in.
  static std::set<int> Groups(RegionList const& list) {
    std::set<int> out;
    for (RegionList::Position p = list.GetHeadPosition(); p != nullptr;)
      out.insert(static_cast<int>(list.GetNext(p)->File().GroupID()));
    return out;
  }
  Region* Over(FileID id, long long start, long long offset, long long length) {
    return new Region(SampleNumber(kZero + start), id, SampleNumber(offset), SampleNumber(length));
  }
  // A file's clusters in chain order.
  std::vector<unsigned long> Chain(FileID id) {
    std::vector<unsigned long> out;
    std::unique_ptr<AudioFile> f(engine->GetFile(id));
    for (unsigned long c = f != nullptr ? f->FirstAudioCluster() : 0;
         c != 0 && f->IsValidCluster(c) && out.size() < 64; c = f->NextCluster(c, 1))
      out.push_back(c);
    return out;
  }
  // The volume's waveform overview file, read or written at a cluster's
  // entry.
  std::string WavePath(int id) {
    DirMatch m;
    FileVolume* v = engine->Volume(id);
    EXPECT_EQ(v->InitFindFirst(&m, "\\WAVEFORM\\WAVE*.RAW", 0), 0);
    char name[16] = {};
    if (m.FindFirst(0) != nullptr) m.GetFileName(name, nullptr);
    v->DeInitFindFirst(&m);
    EXPECT_NE(name[0], 0) << "no overview file on " << id;
    return std::string("\\WAVEFORM\\") + name;
  }
  std::string WaveEntry(int id, unsigned long cluster, std::string const* write = nullptr) {
    FileVolume* v = engine->Volume(id);
    unsigned long const n = std::min<unsigned long>(v->BytesPerCluster() / 1024, 128);
    FileBuffer* f = nullptr;
    EXPECT_EQ(v->FileOpen(&f, WavePath(id).c_str(), write != nullptr ? 1 : 0, false, false), 0);
    if (f == nullptr) return "";
    std::string out(n, '\0');
    int done = 0;
    if (write != nullptr) f->TruncateFlag(0);
    f->Seek(cluster * n);
    if (write != nullptr)
      EXPECT_EQ(f->Write(write->data(), static_cast<int>(n), &done), 0);
    else
      EXPECT_EQ(f->Read(out.data(), static_cast<int>(n), &done), 0);
    EXPECT_EQ(v->FileClose(f), 0);
    return out;
  }

  // The disks' format: the recorder's plain audio disk unless a test asks
  // for another.
  long long diskMB = 64;
  int metaClusters = 1;
  int kind = 1;
  int savedWave = 0;
  unsigned long bytes = 0;
  int ratio = 2;
  long long spc = 0;
  int live = 0;
};

}  // namespace

// Two regions sharing clusters of one file and a region of a second file,
// bounced together: every region then plays from group 1, byte for byte
// what it played before; the shared clusters are copied once.
TEST_F(RegionCopyTest, ABouncedListPlaysTheSameBytesFromCopiesOnTheOtherGroup) {
  FileID const a = Recorded(0, 6, 1), b = Recorded(1, 3, 2);
  RegionList list(10);
  struct Destroy {
    RegionList& list;
    ~Destroy() { list.DestroyAll(); }
  } destroy{list};
  // a's clusters 0-3, then 2-4 (after a gap), then b's 1-2.
  list.AddTail(Over(a, 0, spc / 2, 3 * spc - spc / 4), 1);
  list.AddTail(Over(a, 4 * spc, 2 * spc + 100, 2 * spc + 300), 1);
  list.AddTail(Over(b, 7 * spc, spc + 7, spc), 1);
  long long const window = 10 * spc;
  std::vector<std::string> const before = Play(list, kZero, window);
  unsigned long const free0 = FreeClusters(0), free1 = FreeClusters(1);

  list.BounceRegions(0, 8);
  EXPECT_EQ(Groups(list), std::set<int>{1});
  EXPECT_EQ(list.Integrity(0, 0, 0, nullptr), 1);
  EXPECT_TRUE(Play(list, kZero, window) == before);
  // a: clusters 0-3 for the first region, 4 for the rest of the second; b: 1-2.
  EXPECT_EQ(free1 - FreeClusters(1), 5u + 2u);
  EXPECT_EQ(FreeClusters(0), free0);
  // The second region's start lies in the first copy.
  RegionList::Position p = list.GetHeadPosition();
  FileID const first = list.GetNext(p)->File();
  EXPECT_EQ(list.GetNext(p)->File(), first);

  // On the disks: mounted again, the copy of b holds b's clusters 1-2.
  std::string const source = FileBytes(b);
  ASSERT_EQ(engine->UpdateVolumes(), 0);
  ASSERT_EQ(engine->Unmount(0), 0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  std::string const copied = FileBytes(list.GetTail()->File());
  ASSERT_EQ(copied.size(), 2 * bytes);
  EXPECT_TRUE(copied == source.substr(bytes, 2 * bytes));
  EXPECT_TRUE(Play(list, kZero, window) == before);
  EXPECT_EQ(list.GetTail()->FileOffset().Sample(), 7);
}

// With waveforms on, the overview entries of the copied clusters go along
// to the destination's overview file.
TEST_F(RegionCopyTest, WithWaveformsTheCopiedClustersTakeTheirOverviewAlong) {
  FileID const a = Recorded(0, 4, 9);
  std::vector<unsigned long> const from = Chain(a);
  ASSERT_EQ(from.size(), 4u);
  for (size_t i = 0; i < from.size(); i++) {
    std::string const entry(32, static_cast<char>('A' + i));
    WaveEntry(0, from[i], &entry);
  }
  MORVU_grafixWaveFlag = 1;
  RegionList list(10);
  list.AddTail(Over(a, 0, spc + 5, 2 * spc), 1);  // clusters 1 to 3
  list.BounceRegions(0, 8);
  ASSERT_EQ(list.GetCount(), 1);
  std::vector<unsigned long> const to = Chain(list.GetHead()->File());
  ASSERT_EQ(to.size(), 3u);
  for (size_t i = 0; i < to.size(); i++)
    EXPECT_EQ(WaveEntry(1, to[i]), std::string(32, static_cast<char>('B' + i))) << i;
  list.DestroyAll();
}

// No room on the destination, a source that is gone, a copy that fails on
// the disk: the region stays on its old audio and the destination keeps
// every cluster.
TEST_F(RegionCopyTest, WhatCannotBeCopiedStaysOnItsOldAudio) {
  FileID const a = Recorded(0, 4, 3);
  struct Case {
    char const* what;
    std::function<void()> setup, undo;
    FileID file;
    char const* logged;
  } const cases[] = {
      {"no room",
       [this] {
         FileVolume* v = engine->Volume(1);
         long long const fill =
             v->FreeKBytes(1) - static_cast<long long>(engine->ReservedDiskSpace()) - 32;
         ASSERT_EQ(v->ReserveFile("\\TEMP\\FILL", fill * 1024), 0) << log->Text();
       },
       [this] { ASSERT_EQ(engine->Volume(1)->RemoveFile("\\TEMP\\FILL"), 0); }, a,
       "CopyRegion: OLDID=%08xH Can't create new file"},
      {"source gone", nullptr, nullptr, FileID(a.ID() + 7), "CopyRegion: Can't find OLDID=%08x"},
      {"medium error on the source disk",
       [] {
         sim::ScsiFault fault;
         sim::Machine::Target(0)->AddFault(fault);
       },
       [] { sim::Machine::Target(0)->ClearFaults(); }, a, "CopyRegion: OLD=%08xH NEW=%08xH ["},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    RegionList list(10);
    list.AddTail(Over(c.file, 0, 10, 3 * spc), 1);
    std::string const described = Describe(list);
    if (c.setup) c.setup();
    unsigned long const free1 = FreeClusters(1);
    log->Clear();
    list.BounceRegions(0, 8);
    EXPECT_EQ(Describe(list), described);
    EXPECT_EQ(FreeClusters(1), free1);
    if (c.undo) c.undo();
    char expect[80];
    std::snprintf(expect, sizeof expect, c.logged, static_cast<unsigned>(c.file.ID()), 0u);
    std::string const wanted = std::string(expect).substr(0, std::string(expect).find("NEW="));
    EXPECT_TRUE(log->Has(wanted.c_str())) << log->Text();
    list.DestroyAll();
  }
  // Nothing half copied is left in group 1's folder.
  ASSERT_EQ(engine->UpdateVolumes(), 0);
  EXPECT_FALSE(engine->Volume(1)->IsFile("\\AUDIO\\*.SND", 0));
}

// A paste from a track of group 0 onto group 1 plays the clipboard's audio
// from a bounce copy on group 1, which the next paste there reuses; a move
// across the groups takes its audio along. (The clusters at the joins are
// the board's renders, which their own tests check.)
TEST_F(RegionCopyTest, PastesAndMovesOntoAnotherGroupPlayFromCopiesThere) {
  Prefs prefs;
  M_Prefs = &prefs;
  ControllerHooks hooks;
  hooks.prefs = [] { return M_Prefs; };
  SetControllerHooks(&hooks);
  System system;
  std::unique_ptr<Song> song(new Song(SampleNumber(0), 0, "BOUNCE"));
  song->UndoDimension(10);
  SongEditHost host;
  host.project = 3;
  host.song = song.get();
  host.system = &system;
  EditUndo undo{&host};
  EditCommands edits{&host, &undo};
  struct Restore {
    Song* song;
    System* system;
    ~Restore() {
      for (int l = 0; l < Song::kUndoLevels; l++) song->UndoReset(l);
      for (int t = 0; t < 48; t++) song->RegionList(t)->DestroyAll();
      system->Clip()->Reset(SampleNumber(0));
      SetControllerHooks(nullptr);
      M_Prefs = nullptr;
    }
  } restore{song.get(), &system};

  FileID const a = Recorded(0, 8, 5);
  song->RegionList(0)->AddRawRegion(Over(a, 0, 0, 8 * spc), nullptr, 1);
  RegionList const original(*song->RegionList(0));
  std::vector<std::string> const recorded = Play(original, kZero, 8 * spc);
  long long const from = kZero + spc + 160, to = kZero + 4 * spc + 320, len = to - from;
  NPEData* npe = system.NPE();
  npe->EditXfadeCount(0);
  npe->EditMode(1);  // overwrite
  npe->FromTracks(PhysMask(1, 0));
  npe->FromStart(SampleNumber(from));
  npe->FromEnd(SampleNumber(to));
  ASSERT_EQ(edits.DoNPECopy(), 0);

  // The destination plays [from, to) of the recording at T and silence
  // elsewhere, all of it from group 1's files.
  long long const T = kZero + 2 * spc + 48;
  auto expectPasted = [&](int track) {
    SCOPED_TRACE("track " + std::to_string(track));
    RegionList const& list = *song->RegionList(track);
    EXPECT_EQ(Groups(list), std::set<int>{1});
    std::vector<std::string> const got = Play(list, kZero, 10 * spc);
    int bad = 0;
    for (long long i = 0; i < 10 * spc && bad < 5; i++) {
      long long const p = kZero + i;
      // The joins play from the clusters the board renders for them.
      if ((p >= T - spc && p < T + spc) || (p >= T + len - spc && p < T + len + spc)) continue;
      std::string const want = p >= T && p < T + len
                                   ? recorded[static_cast<size_t>(from - kZero + p - T)]
                                   : std::string(ratio, '\0');
      if (got[static_cast<size_t>(i)] != want) {
        ADD_FAILURE() << "sample " << i;
        bad++;
      }
    }
  };
  unsigned long free = FreeClusters(1);
  std::vector<unsigned long> drops;
  for (int track : {8, 9}) {
    npe->ToTracks(PhysMask(1u << track, 0));
    npe->PointCount(0);
    npe->AddPoint(SampleNumber(T), 0);
    ASSERT_EQ(edits.DoNPEPaste(), 0) << log->Text();
    drops.push_back(free - FreeClusters(1));
    free = FreeClusters(1);
    expectPasted(track);
  }
  ASSERT_NE(system.Clip()->GroupList(1, 0), nullptr);
  EXPECT_EQ(Groups(*system.Clip()->GroupList(1, 0)), std::set<int>{1});
  // Each paste renders its joins into new files of the group; only the
  // first copies the clipboard's audio.
  EXPECT_EQ(drops[0] - drops[1],
            static_cast<unsigned long>(system.Clip()->GroupList(1, 0)->ClusterCount()));
  EXPECT_TRUE(Play(*song->RegionList(0), kZero, 8 * spc) == recorded);  // the source as it was

  // A move from track 0 to track 10 (group 1), overwriting.
  npe->ToTracks(PhysMask(1u << 10, 0));
  npe->ToStart(SampleNumber(T));
  npe->PointCount(0);
  npe->AddPoint(SampleNumber(T), 0);
  ASSERT_EQ(edits.DoNPEMove(), 0) << log->Text();
  expectPasted(10);
  EXPECT_EQ(Groups(*song->RegionList(0)), std::set<int>{0});
  std::vector<std::string> const left = Play(*song->RegionList(0), kZero, 8 * spc);
  for (long long p = from; p < to; p += 97)
    EXPECT_EQ(left[static_cast<size_t>(p - kZero)], std::string(ratio, '\0'));
  EXPECT_EQ(left[0], recorded[0]);
}

namespace {

// The recorder's first-use disks: native wave files, three metaclusters a
// unit, large enough that other computers take them for FAT32.
class NativeRegionCopyTest : public RegionCopyTest {
 protected:
  NativeRegionCopyTest() {
    diskMB = 8192;
    metaClusters = 3;
    kind = 64;
  }
};

}  // namespace

// A region bounced onto the other group's disk is a wave file there: the
// engine's unmount alone puts it on the disk, another computer reads it
// with its header in front of the copied audio, and after a new mount the
// list plays the same bytes from it.
TEST_F(NativeRegionCopyTest, ABouncedRegionOutlivesARemount) {
  ASSERT_EQ(bytes, 3u * 32768u);
  FileID const a = Recorded(0, 5, 4);
  std::string const source = FileBytes(a);
  ASSERT_EQ(source.size(), 5 * bytes);
  RegionList list(10);
  struct Destroy {
    RegionList& list;
    ~Destroy() { list.DestroyAll(); }
  } destroy{list};
  list.AddTail(Over(a, spc, spc + 9, 2 * spc + 50), 1);  // clusters 1 to 3
  long long const window = 4 * spc;
  std::vector<std::string> const before = Play(list, kZero, window);

  list.BounceRegions(0, 8);
  ASSERT_EQ(list.GetCount(), 1);
  ASSERT_EQ(Groups(list), std::set<int>{1}) << log->Text();
  FileID const copy = list.GetHead()->File();
  std::string const copied = source.substr(bytes, 3 * bytes);
  ASSERT_TRUE(FileBytes(copy) == copied);
  ASSERT_EQ(engine->Unmount(0), 0);

  char name[32];
  std::snprintf(name, sizeof name, "%08lx.WAV", copy.ID());
  platform::RunResult const dir = Mtools(1, "/usr/bin/mdir", {"-b", "::/AUDIO"});
  ASSERT_TRUE(dir.Succeeded()) << dir.errors;
  EXPECT_NE(dir.output.find(name), std::string::npos) << dir.output;
  std::string const out = machine.Path(name);
  platform::RunResult const taken =
      Mtools(1, "/usr/bin/mcopy", {"-n", std::string("::/AUDIO/") + name, out});
  ASSERT_TRUE(taken.Succeeded()) << taken.errors;
  std::string const wav = HostFile(out);
  ASSERT_EQ(wav.size(), copied.size() + bytes);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_TRUE(wav.substr(bytes) == copied);
  // Its header gives the copy's length, and as time reference the place of
  // the copy's first sample: 9 samples before the region, which begins
  // that far into the copied cluster.
  platform::RunResult const info = fattools::Tool("/usr/bin/soxi", {"-s", out});
  ASSERT_TRUE(info.Succeeded()) << info.errors;
  EXPECT_EQ(info.output, std::to_string(copied.size() / ratio) + "\n");
  uint64_t reference = 0;
  for (int i = 7; i >= 0; --i)
    reference = reference << 8 | static_cast<unsigned char>(wav[382 + i]);
  EXPECT_EQ(static_cast<long long>(reference), list.GetHead()->StartSample().Unbias().Sample() - 9);

  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  std::unique_ptr<AudioFile> f(engine->GetFile(copy));
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->BWAVHeaderCluster(), 0u);
  EXPECT_TRUE(FileBytes(copy) == copied);
  EXPECT_TRUE(Play(list, kZero, window) == before);
}

// A copy whose header cannot be written would be gone at the next mount: the
// region stays on its old audio and the destination keeps its clusters.
TEST_F(NativeRegionCopyTest, ACopyWithoutItsHeaderIsNotKept) {
  FileID const a = Recorded(0, 2, 6);
  RegionList list(10);
  struct Destroy {
    RegionList& list;
    ~Destroy() { list.DestroyAll(); }
  } destroy{list};
  list.AddTail(Over(a, 0, 10, spc / 2), 1);  // within cluster 0
  std::string const described = Describe(list);
  // The copy takes the destination's next free cluster, the header the one
  // after it: its sectors fail.
  FileVolume* v = engine->Volume(1);
  unsigned long const data = v->FAT()->GetNextFreeCluster(true);
  ASSERT_NE(data, 0u);
  ASSERT_TRUE(v->FAT()->IsFree(v->FAT()->NextCluster(data + 1)));
  unsigned long const unit = v->BootSector()->SectorsPerCluster() * 3ul;
  sim::ScsiFault fault;
  fault.first = v->BootSector()->MapCluster(data + 1);
  fault.last = fault.first + unit - 1;
  sim::Machine::Target(1)->AddFault(fault);
  unsigned long const free1 = FreeClusters(1);
  log->Clear();
  list.BounceRegions(0, 8);
  sim::Machine::Target(1)->ClearFaults();
  EXPECT_EQ(Describe(list), described);
  EXPECT_TRUE(log->Has("CopyRegion: OLD=")) << log->Text();
  // Counted afresh by the next mount: no cluster went astray.
  ASSERT_EQ(engine->Unmount(0), 0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  EXPECT_EQ(FreeClusters(1), free1);
  EXPECT_FALSE(engine->Volume(1)->IsFile("\\AUDIO\\*.SND", 0));
}

}  // namespace region_copy_test
