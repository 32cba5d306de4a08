// The storage engine over the simulated machine: the device kinds the probe
// chooses, clusters moving between the disk images and the board or the
// host card, the fall-backs, faults in the middle of a transfer, and the
// host play-list path under its switch.
#include "Drivers/storage/Storage.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <algorithm>
#include <chrono>
#include <vector>

#include "Drivers/storage/StorageDevice.h"
#include "Drivers/t31lib/T31.h"
#include "tests/support/TestLog.h"
#include "tests/support/BoardCallbacksRestore.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "tests/support/ProcessState.h"
#include "tests/support/TempMachineRoot.h"

namespace storage_test {

namespace {

using Target = sim::MachineConfig::ScsiTarget;
constexpr unsigned long kCluster = 0x20000;

testsupport::AtEachTestEnd restoreStorage([] {
  Storage::hadi = 0;
  Storage::TracksPerGroup(8);
  Storage::ChannelsPerDisk(8);
  Storage::UseATAPI_MMC2(false);
});

std::vector<unsigned char> Pattern(size_t n, int seed) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 31 + seed * 7) ^ (i >> 9));
  return v;
}

// What a test hears of the engine's callbacks; the host path's thread
// reports through them, so a test waits on them, never on time.
struct Heard {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Playlist> recorded;
  std::vector<int> errors;
  std::vector<std::pair<int, int>> moreLists;
  std::vector<int> moreClusters;

  template <typename P>
  bool Await(P done) {
    std::unique_lock<std::mutex> lk(lock);
    // A bound only against a hung test; the wait ends on the event.
    return changed.wait_for(lk, std::chrono::seconds(20), done);
  }
};
Heard* heard = nullptr;

// Until the host path's thread has done what `done` looks for (a bound
// only against a hung test).
template <typename P>
bool Until(P done) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

void OnDone(unsigned char) {}
void OnMoreLists(unsigned char track, unsigned char forward) {
  std::lock_guard<std::mutex> lk(heard->lock);
  heard->moreLists.push_back({track, forward});
}
void OnMoreClusters(unsigned char disk) {
  std::lock_guard<std::mutex> lk(heard->lock);
  heard->moreClusters.push_back(disk);
}
void OnRecorded(unsigned char, Playlist* entry) {
  {
    std::lock_guard<std::mutex> lk(heard->lock);
    heard->recorded.push_back(*entry);
  }
  heard->changed.notify_all();
}
void OnError(unsigned char code) {
  {
    std::lock_guard<std::mutex> lk(heard->lock);
    heard->errors.push_back(code);
  }
  heard->changed.notify_all();
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.Make("storage"));
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
    heard = new Heard;
    Log()->Clear();
  }
  void TearDown() override {
    if (theStorage != nullptr) {
      theStorage->Shutdown();
      delete theStorage;
    }
    if (theJR37 != nullptr) {
      theJR37->Shutdown();
      delete theJR37;
    }
    sim::Machine::Teardown();
    delete heard;
    heard = nullptr;
    cardCount = 0;
    platform::Clock::Get().SetAutoAdvance(false);
    platform::Clock::Get().SetReal();
    root.Remove();
  }

  void Disk(unsigned id, std::vector<sim::ScsiFault> faults = {}) {
    config.scsi[id] = {Target::kDisk, Image(id), 256 * kCluster, "", std::move(faults)};
  }
  std::string Image(unsigned id) const { return root.Path("disk" + std::to_string(id) + ".img"); }
  // Bytes of an image read as a file, beside the recorder's own paths.
  std::vector<unsigned char> ImageBytes(unsigned id, unsigned long offset, size_t n) const {
    std::ifstream in(Image(id), std::ios::binary);
    std::vector<unsigned char> v(n);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n));
    if (in.gcount() != static_cast<std::streamsize>(n)) v.clear();
    return v;
  }
  void Build(int boards) {
    config.board.cards = boards;
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  }
  // The engine made and brought up as the recording engine does.
  int Start(int forcedType) {
    Storage::Create(forcedType);
    int const status = theStorage->Initialize();
    theStorage->InstallCallbackFunctions(&OnDone, &OnMoreLists, &OnMoreClusters, &OnRecorded,
                                         &OnError);
    if (theJR37 != nullptr)
      theJR37->InstallCallbackFunctions(&OnDone, &OnMoreLists, &OnMoreClusters, &OnRecorded,
                                        &OnError);
    return status;
  }
  // Plain disk images at `disks`, a machine of `boards` boards, and the
  // engine brought up with the devices it chooses.
  void StartWith(std::initializer_list<unsigned> disks, int boards) {
    for (unsigned id : disks) Disk(id);
    ASSERT_NO_FATAL_FAILURE(Build(boards));
    ASSERT_EQ(Start(0), 0);
  }
  int WriteCluster(unsigned char id, unsigned long cluster, std::vector<unsigned char> const& d) {
    unsigned char sense[32];
    return theStorage->WriteSectors(id, cluster * 256, 256, d.data(), sense, 512, 5);
  }

  testsupport::TempMachineRoot root;
  sim::MachineConfig config;
};

enum Kind { kDefault, kBoard, kCard };

Kind KindOf(StorageDevice* d) {
  if (dynamic_cast<StorageVelmoretta*>(d) != nullptr) return kBoard;
  if (dynamic_cast<StorageSCSI*>(d) != nullptr) return kCard;
  return kDefault;
}

}  // namespace

TEST_F(StorageTest, TheProbeChoosesOneKindForIdsZeroToSeven) {
  struct Case {
    char const* name;
    int boards;
    bool disk;
    int forced, hadi;
    Kind kind;
    char const* line;
    bool initialises;
  };
  Case const cases[] = {
      {"nothing", 0, false, 0, 0, kDefault, "Storage: Using default (no adapters found)\n", false},
      {"board and card", 1, true, 0, 0, kBoard, "Storage: Using Velmoretta\n", true},
      {"board and card, forced card", 1, true, 2, 0, kCard, "Storage: Using SCSI Card\n", true},
      {"board and card, host path", 1, true, 0, 1, kCard, "Storage: Using SCSI Card\n", true},
      {"card alone", 0, true, 0, 0, kCard, "Storage: Using SCSI Card\n", true},
      {"board alone", 1, false, 0, 0, kBoard, "Storage: Using Velmoretta\n", true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    config = sim::MachineConfig();
    if (c.disk) Disk(0);
    Build(c.boards);
    Storage::hadi = c.hadi;
    Log()->Clear();
    int const status = Start(c.forced);
    EXPECT_EQ(status == 0, c.initialises);
    for (int id = 0; id < 8; ++id) EXPECT_EQ(KindOf(theStorage->Device(id)), c.kind) << id;
    for (int id = 8; id < 16; ++id) EXPECT_EQ(KindOf(theStorage->Device(id)), kDefault) << id;
    EXPECT_EQ(Log()->Count(c.line), 1);
    EXPECT_EQ(Log()->Has("Storage: SCSI Card found\n"), c.disk);
    EXPECT_EQ(Log()->Has("Storage: Velmoretta found\n"), c.boards > 0);
    // The switch set at construction starts the thread; nothing else does.
    EXPECT_EQ(theStorage->ThreadRunning(), c.initialises && c.hadi != 0);
    TearDown();
    SetUp();
  }
}

TEST_F(StorageTest, ClustersMoveBetweenTheBoardAndTheDiskImages) {
  ASSERT_NO_FATAL_FAILURE(StartWith({1, 2}, 1));
  ASSERT_EQ(KindOf(theStorage->Device(1)), kBoard);
  auto const data = Pattern(kCluster, 1);
  ASSERT_EQ(WriteCluster(1, 3, data), 0);
  EXPECT_EQ(ImageBytes(1, 3 * kCluster, kCluster), data);  // on the image itself

  std::vector<unsigned char> back(kCluster);
  unsigned char sense[32];
  ASSERT_EQ(theStorage->Device(1)->ReadCluster(1, 3, back.data(), sense, 5), 0);
  EXPECT_EQ(back, data);

  // The board copies and zeroes by itself, across disks, whole clusters.
  ClusterID const from[2] = {ClusterID(1, 3), ClusterID(1, 4)},
                  to[2] = {ClusterID(2, 9), ClusterID(2, 10)};
  ASSERT_EQ(WriteCluster(1, 4, Pattern(kCluster, 2)), 0);
  ASSERT_EQ(theStorage->CopyClusters(from, to, 2, sense, 5), 0);
  EXPECT_EQ(ImageBytes(2, 9 * kCluster, kCluster), data);
  EXPECT_EQ(ImageBytes(2, 10 * kCluster, kCluster), Pattern(kCluster, 2));
  ASSERT_EQ(theStorage->ZeroClusters(to, 1, sense, 5), 0);
  EXPECT_EQ(ImageBytes(2, 9 * kCluster, kCluster), std::vector<unsigned char>(kCluster, 0));

  // The geometry reaches the board; a slot without a disk answers no device.
  EXPECT_EQ(theStorage->SetSectorSize(1, 512, 1), 0);
  EXPECT_EQ(theStorage->SetClusterSize(1, 256, 0, 1), 0);
  EXPECT_EQ(theStorage->ReadSectors(9, 0, 1, back.data(), sense, 512, 5), 13);
}

TEST_F(StorageTest, TheHostCardCopiesAndZeroesThroughItsBufferedFallBack) {
  ASSERT_NO_FATAL_FAILURE(StartWith({2, 3}, 0));
  ASSERT_EQ(KindOf(theStorage->Device(2)), kCard);
  auto const a = Pattern(kCluster, 3), b = Pattern(kCluster, 4);
  ASSERT_EQ(WriteCluster(2, 5, a), 0);
  ASSERT_EQ(WriteCluster(2, 6, b), 0);
  unsigned char sense[32];
  ClusterID const from[2] = {ClusterID(2, 5), ClusterID(2, 6)};
  ClusterID const to[2] = {ClusterID(3, 7), ClusterID(3, 8)};
  ASSERT_EQ(theStorage->CopyClusters(from, to, 2, sense, 5), 0);
  EXPECT_EQ(ImageBytes(3, 7 * kCluster, kCluster), a);
  EXPECT_EQ(ImageBytes(3, 8 * kCluster, kCluster), b);

  // A disk id above 7 is never asked to copy: the default device there
  // has no disk.
  ClusterID const beyond[1] = {ClusterID(9, 1)};
  EXPECT_EQ(theStorage->CopyClusters(from, beyond, 1, sense, 5), 13);

  ASSERT_EQ(theStorage->ZeroClusters(to, 1, sense, 5), 0);
  EXPECT_EQ(ImageBytes(3, 7 * kCluster, kCluster), std::vector<unsigned char>(kCluster, 0));
  EXPECT_EQ(ImageBytes(3, 8 * kCluster, kCluster), b);
}

TEST_F(StorageTest, AMediumErrorInTheMiddleOfACopyStopsItThere) {
  ASSERT_NO_FATAL_FAILURE(StartWith({2, 3}, 0));
  for (unsigned long c = 4; c < 8; ++c) ASSERT_EQ(WriteCluster(2, c, Pattern(kCluster, int(c))), 0);
  // Cluster 6 of disk 2 cannot be read any more, every time.
  sim::Machine::Target(2)->AddFault({sim::ScsiFault::kMediumError, 6 * 256 + 10, 6 * 256 + 10, -1});
  ClusterID from[4], to[4];
  for (int i = 0; i < 4; ++i) from[i] = ClusterID(2, 4 + i), to[i] = ClusterID(3, 20 + i);
  unsigned char sense[32];
  Log()->Clear();
  EXPECT_EQ(theStorage->CopyClusters(from, to, 4, sense, 5), 14);
  EXPECT_EQ(sense[2] & 0x0F, 3);  // the caller sees the medium error's sense
  EXPECT_TRUE(Log()->Has("--retrying command\n"));
  EXPECT_EQ(ImageBytes(3, 20 * kCluster, kCluster), Pattern(kCluster, 4));
  EXPECT_EQ(ImageBytes(3, 21 * kCluster, kCluster), Pattern(kCluster, 5));
  auto const zero = std::vector<unsigned char>(kCluster, 0);
  EXPECT_EQ(ImageBytes(3, 22 * kCluster, kCluster), zero);
  EXPECT_EQ(ImageBytes(3, 23 * kCluster, kCluster), zero);
}

TEST_F(StorageTest, ARecordedClusterTheDiskRefusesIsReportedNotAnnounced) {
  // The second cluster handed to the board cannot be written.
  Disk(1, {{sim::ScsiFault::kMediumError, 101 * 256, 101 * 256 + 255, -1}});
  Build(1);
  ASSERT_EQ(Start(0), 0);
  ClusterID free[64];
  for (int i = 0; i < 64; ++i) free[i] = ClusterID(1, 100 + i);
  ASSERT_EQ(theStorage->MoreClusters(0, free, 0), 0);
  Storage::Mask const track2(1u << 2, 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber(500), track2, Storage::Mask(), Storage::Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  platform::Clock::Get().Step(1100000);  // 52800 samples: three full clusters of 16384
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);

  EXPECT_EQ(heard->errors, std::vector<int>{14});
  std::vector<unsigned long> announced;
  std::vector<unsigned long> firstSample;  // where the take's audio begins in it
  for (auto const& e : heard->recorded)
    if (!e.IsSilent()) {
      announced.push_back(e.Cluster().RawCluster());
      firstSample.push_back(e.InSample() & 0x7FFFFF);
    }
  EXPECT_EQ(std::count(announced.begin(), announced.end(), 101ul), 0);
  ASSERT_GE(announced.size(), 2u);
  // Every announced cluster is on the image, counter pattern and all.
  for (size_t k = 0; k < announced.size(); ++k) {
    unsigned long const raw = announced[k];
    auto const bytes = ImageBytes(1, raw * kCluster + 4 * firstSample[k], 4);
    int32_t const first = int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                                  uint32_t(bytes[2]) << 8 | bytes[3]);
    EXPECT_EQ(first & 0xFC0000, sim::t31::CounterSource::Sample(2, 0) & 0xFC0000) << raw;
  }
}

TEST_F(StorageTest, GroupTracksKeepsTheGroupsAndWidensTheDisks) {
  Build(0);
  Start(0);
  Storage::Mask twelve(0xFFF000, 0);
  ASSERT_EQ(theStorage->GroupTracks(3, twelve, 0), 0);
  EXPECT_EQ(Storage::TracksPerGroup(), 12);
  EXPECT_EQ(Storage::ChannelsPerDisk(), 24);
  EXPECT_EQ(theStorage->TrackGroup(12), 3);
  EXPECT_EQ(theStorage->TrackGroup(11), 0);
  EXPECT_TRUE(Log()->Has("Storage: 12 tracks per group\n"));
  theStorage->GroupTracks(1, Storage::Mask(), 0);  // nothing counted: nothing changes
  EXPECT_EQ(Storage::TracksPerGroup(), 12);
  EXPECT_EQ(Storage::ChannelsPerDisk(), 24);
  theStorage->GroupTracks(0, twelve, 1);
  EXPECT_EQ(theStorage->TrackGroup(12), 0);
}

// ---- the host play-list path -----------------------------------------------------------------

class HostPathTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    Storage::hadi = 1;
  }
  void Free(unsigned char disk, unsigned long first) {
    ClusterID ids[64];
    for (int i = 0; i < 64; ++i) ids[i] = ClusterID(disk, first + i);
    ASSERT_EQ(theStorage->MoreClusters(disk, ids, 1), 0);
  }
};

TEST_F(HostPathTest, RecordedClustersReachTheDiskBeforeTheyAreAnnounced) {
  Disk(2, {{sim::ScsiFault::kMediumError, 41 * 256, 41 * 256, -1}});
  Build(0);
  ASSERT_EQ(Start(0), 0);
  ASSERT_TRUE(theStorage->ThreadRunning());
  theStorage->GroupTracks(2, Storage::Mask(1u << 4, 0), 0);
  Free(2, 40);
  auto const data = Pattern(kCluster, 9);
  std::copy(data.begin(), data.end(), theStorage->HostBuffer(4, 1));
  unsigned char const write = Storage::kWriteCluster | Storage::kReport;
  ASSERT_EQ(theStorage->WriteRequest(4, 1, write, 0, 0), 0);
  ASSERT_TRUE(heard->Await([] { return heard->recorded.size() == 1; }));
  EXPECT_EQ(heard->recorded[0].Cluster().ID(), ClusterID(2, 40).ID());
  EXPECT_EQ(ImageBytes(2, 40 * kCluster, kCluster), data);

  // The next free cluster cannot be written: an error, and no announcement.
  ASSERT_EQ(theStorage->WriteRequest(4, 2, write, 0, 0), 0);
  ASSERT_TRUE(heard->Await([] { return !heard->errors.empty(); }));
  EXPECT_EQ(heard->errors, std::vector<int>{14});
  EXPECT_EQ(heard->recorded.size(), 1u);

  // Start words and punch-outs are reported at once.
  ASSERT_EQ(theStorage->WriteRequest(4, 0, Storage::kStartWord, 0, 0x05000123), 0);
  std::lock_guard<std::mutex> lk(heard->lock);
  ASSERT_EQ(heard->recorded.size(), 2u);
  EXPECT_TRUE(heard->recorded[1].IsSilent());
  EXPECT_EQ(heard->recorded[1].InSample(), 5u);
  EXPECT_EQ(heard->recorded[1].OutSample(), 0x123u);
}

TEST_F(HostPathTest, ACueReadsThreeBuffersAheadAndAsksForMoreLists) {
  ASSERT_NO_FATAL_FAILURE(StartWith({1}, 0));
  for (unsigned long c = 10; c < 14; ++c)
    ASSERT_EQ(WriteCluster(1, c, Pattern(kCluster, int(c))), 0);
  Playlist lists[4];
  for (int i = 0; i < 4; ++i) lists[i] = Playlist(ClusterID(1, 10 + i), 0, 1000);
  lists[3] = Playlist(ClusterID(), 0, 1000);  // silence is not read
  ASSERT_EQ(theStorage->MorePlaylists(0, lists, 1), 0);
  EXPECT_EQ(theStorage->ListState(0).half, 1);
  EXPECT_EQ(theStorage->Track(0).step, 2);
  ASSERT_EQ(theStorage->Cue(0, 1, 0), 0);
  // The first request crossed into the half just copied: more lists asked.
  ASSERT_EQ(heard->moreLists.size(), 1u);
  EXPECT_EQ(heard->moreLists[0], std::make_pair(0, 1));
  EXPECT_EQ(theStorage->ListState(0).half, 0);
  EXPECT_EQ(theStorage->ListState(0).index, 3);
  EXPECT_EQ(theStorage->Track(0).flags[3] & 0x01, 0x01);  // silent
  // Buffers 1 and 2 hold entries 1 and 2 once the thread has read them.
  ASSERT_TRUE(Until([] { return theStorage->PendingRequests() == 0; }));
  EXPECT_TRUE(std::equal(theStorage->HostBuffer(0, 1), theStorage->HostBuffer(0, 1) + kCluster,
                         Pattern(kCluster, 11).begin()));
  EXPECT_TRUE(std::equal(theStorage->HostBuffer(0, 2), theStorage->HostBuffer(0, 2) + kCluster,
                         Pattern(kCluster, 12).begin()));

  // The board asks for more audio: entry 1 (1000 samples) is passed, the
  // next one goes on from its in sample, and the buffer just finished is
  // refilled from the next list, which is asked for.
  heard->moreLists.clear();
  EXPECT_EQ(theStorage->RequestMoreAudio(), 0);
  EXPECT_EQ(theStorage->Track(0).entry, 2);
  EXPECT_EQ(theStorage->Track(0).position, 0x10000ul - 1000);
  EXPECT_EQ(theStorage->ListState(0).half, 1);
  EXPECT_EQ(std::count(heard->moreLists.begin(), heard->moreLists.end(), std::make_pair(0, 1)), 1);
}

namespace {

// A bus in place of the host's: sees every command the engine issues.
class RecordingBus : public Storage {
 public:
  int DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long count, void*, unsigned char*,
             int, int) override {
    seen.push_back({id, cdb[0], count});
    return 0;
  }
  struct Seen {
    unsigned char id, opcode;
    unsigned long count;
  };
  std::vector<Seen> seen;
};

}  // namespace

TEST_F(StorageTest, ABusOnlyEnginesSectorsAreCommandsOfItsOwnBus) {
  RecordingBus bus;
  EXPECT_EQ(theStorage, &bus);
  unsigned char data[1024] = {}, sense[32];
  EXPECT_EQ(bus.WriteSectors(4, 10, 2, data, sense, 512, 5), 0);
  EXPECT_EQ(bus.ReadSectors(4, 10, 2, data, sense, 512, 5), 0);
  ASSERT_EQ(bus.seen.size(), 2u);
  EXPECT_EQ(bus.seen[0].opcode, 0x2A);
  EXPECT_EQ(bus.seen[0].count, 1024u | 0x80000);
  EXPECT_EQ(bus.seen[1].opcode, 0x28);
  EXPECT_EQ(bus.seen[1].count, 1024u);
  // More than one command carries is refused, not cut short.
  EXPECT_EQ(bus.ReadSectors(4, 0, 1024, data, sense, 512, 5), 12);
  EXPECT_EQ(bus.seen.size(), 2u);

  Log()->Clear();
  bus.Dump(1);
  EXPECT_TRUE(Log()->Has("SCSI ID   Sector Size     Cluster Size     Allow Tags   \n"));
  EXPECT_EQ(Log()->Count("        0512         00131072          Yes      \n"), 16);
  EXPECT_EQ(bus.InitializeID(16), 13);
}

}  // namespace storage_test
