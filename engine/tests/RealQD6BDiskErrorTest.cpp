// Recording on the simulated board onto a disk image whose medium fails
// under one cluster: the board reports the check condition, the engine
// counts it and puts the drive's sense on the front panel, and the board
// keeps recording, its later clusters announced at their own positions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "Playlist.h"
#include "RTXSystem.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "tests/support/EngineOnMachine.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "sim/machine/Machine.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"

namespace {

constexpr unsigned kDisk = 1;
constexpr uint32_t kBad = 5;  // the raw cluster the medium refuses

struct Entry {
  int track;
  uint32_t cluster, in, out;
  bool punchOut;
};
std::vector<Entry> gEntries;
std::vector<std::string> gMessages;

class RealQD6BDiskErrorTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    storage.Save();
    platform::Clock::Get().SetAutoAdvance(true);
    gEntries.clear();
    gMessages.clear();
    QD6::RecordStreamHooks hooks;
    hooks.recClust = [](int track, Playlist* e) {
      gEntries.push_back({track, static_cast<uint32_t>(e->Cluster().ID()),
                          static_cast<uint32_t>(e->InSample()),
                          static_cast<uint32_t>(e->OutSample()), e->PunchOut() != 0});
    };
    QD6::RecordStreams(hooks);
    QD6::ioHooks.message = [](char const* top, char const* bottom) {
      gMessages.push_back(std::string(top) + "|" + bottom);
    };
  }
  void TearDown() override {
    enginetest::TakeDown(timer, engine);
    QD6::RecordStreams(QD6::RecordStreamHooks());
    QD6::ioHooks.message = nullptr;
    QD6::Listener(nullptr);
    storage.Restore();
    platform::Clock::Get().SetAutoAdvance(false);
    RuntimeTest::TearDown();
  }
  // One board and a disk whose medium fails over the sectors of one cluster
  // (the board keeps 256 sectors a cluster from sector 0 on a disk the host
  // set no geometry for).
  // With `full` the disk has no room from that cluster on, as when the host
  // file system holding the image is full.
  void Boot(bool full = false) {
    sim::MachineConfig config;
    config.board.cards = 1;
    image = machine.Path("audio1.img");
    sim::ScsiFault fault;
    fault.kind = full ? sim::ScsiFault::kFull : sim::ScsiFault::kMediumError;
    fault.first = kBad * 256;
    fault.last = full ? ~0ULL : kBad * 256 + 255;
    config.scsi[kDisk] = {
        sim::MachineConfig::ScsiTarget::kDisk, image, 64 * 0x20000LL, "", {fault}};
    ASSERT_NO_FATAL_FAILURE(enginetest::StartEngine(config, &engine));
    timer.Start(engine);
  }
  // Clusters 1 to 12 of the disk for group 0, as a cluster stream sends them.
  void Supply() {
    ClusterID ids[ClusterID::NumFreeClusters()] = {};
    for (uint32_t i = 0; i < 12; ++i) ids[i] = ClusterID((kDisk << 28) | (i + 1));
    ASSERT_EQ(theStorage->MoreClusters(0, ids, 1), 0);
  }
  // A cluster's samples as the image holds them (the store's layout: 16-bit
  // samples are the top of the 24 bits, little-endian; otherwise 32-bit
  // big-endian words).
  std::vector<int32_t> OnImage(uint32_t raw, uint32_t n, int bytes) const {
    std::ifstream f(image, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(raw) * 256 * 512);
    std::vector<unsigned char> b(static_cast<size_t>(n) * bytes);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    std::vector<int32_t> out(n);
    for (uint32_t i = 0; i < n; ++i) {
      unsigned char const* p = &b[static_cast<size_t>(i) * bytes];
      uint32_t v = bytes == 2
                       ? (uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8)
                       : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
      out[i] = static_cast<int32_t>(v);
    }
    return out;
  }

  RealQD6B* engine = nullptr;
  enginetest::EngineTimer timer;
  std::string image;
  enginetest::SavedStorage storage;
};

}  // namespace

TEST_F(RealQD6BDiskErrorTest, AMediumErrorIsCountedShownAndLeavesLaterClustersInPlace) {
  Boot();
  using Mask = QD6::PhysMask;
  ASSERT_EQ(theStorage->GroupTracks(0, Mask(0x1, 0), 0), 0);
  Supply();
  SampleNumber const at = SampleNumber(48000).Bias();
  ASSERT_EQ(engine->Cue(at), 0);
  engine->Arm(Mask(0x1, 0), Mask(0x1, 0), SampleNumber::Immediate());
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  ASSERT_EQ(engine->State(), QD6::kRolling);
  auto announced = [] {
    int n = 0;
    for (Entry const& e : gEntries) n += e.cluster != 0 ? 1 : 0;
    return n;
  };
  for (int i = 0; i < 400 && announced() < 8; ++i) {
    RTXTask::Sleep(5);
    engine->Tick();
  }
  ASSERT_EQ(engine->Pause(SampleNumber::Immediate(), 1), 0);
  engine->Tick();

  // The drive's sense reached the front panel, counted as the boards'
  // check condition while rolling.
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "SCSI ERROR ID1|K03 ASC0c ASQ00");
  // (Tracks without play lists also report playback too slow: those count
  // in the per-group table as well, the check condition does not.)
  int underruns = 0;
  for (int g = 0; g < RealQD6B::kGroups; ++g) underruns += engine->ErrorCount(128, g);
  EXPECT_EQ(engine->ErrorHostPlay(), underruns + 1);
  EXPECT_GE(engine->ErrorCritical(), engine->ErrorHostPlay());  // a critical error

  // The board went on: punch-in, clusters 1-4, a punch-out where the disk
  // refused cluster 5, a punch-in after it, clusters 6 on; the refused one
  // is never announced.
  ASSERT_GE(gEntries.size(), 8u);
  auto position = [](Entry const& e) {
    return static_cast<long long>(e.in) * 0x1000000LL + static_cast<long long>(e.out);
  };
  ASSERT_EQ(gEntries[0].cluster, 0u);
  long long const start = position(gEntries[0]);
  uint32_t const S = gEntries[1].out;  // the first cluster is filled to its end
  ASSERT_GT(S, 0u);
  // Clusters lie on the song's time grid: cluster r (numbered from 1 in the
  // order the board took them) begins at grid + (r - 1) x S, and the take
  // starts at its place in the first.
  long long const grid = start - (start - SampleNumber::kBias) % S;
  long long expected = start;
  bool ended = false, resumed = false;
  for (size_t i = 1; i < gEntries.size(); ++i) {
    Entry const& e = gEntries[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_NE(e.cluster & 0x0FFFFFFF, kBad);
    if (e.punchOut && (ended || resumed)) break;
    if (e.punchOut) {  // the punch ends with the last cluster on the disk
      EXPECT_EQ(expected, grid + static_cast<long long>(kBad - 1) * S);
      ended = true;
      continue;
    }
    if (e.cluster == 0) {  // the resumption, right after the lost cluster
      EXPECT_TRUE(ended);
      EXPECT_FALSE(resumed);
      resumed = true;
      EXPECT_EQ(position(e), grid + static_cast<long long>(kBad) * S);
      expected = position(e);
      continue;
    }
    uint32_t const raw = e.cluster & 0x0FFFFFFF;
    EXPECT_EQ(e.in, i == 1 ? static_cast<uint32_t>(start - grid) : 0u);
    EXPECT_EQ(grid + static_cast<long long>(raw - 1) * S + e.in, expected);
    // On the image as the engine's 16-bit format keeps it: silence before
    // the take, then the top 16 of the 24 bits of the counter at the
    // cluster's own positions.
    std::vector<int32_t> want(e.out, 0);
    for (uint32_t k = e.in; k < e.out; ++k)
      want[k] =
          sim::t31::CounterSource::Sample(0, static_cast<uint64_t>(expected + k - e.in)) & 0xFFFF00;
    std::vector<int32_t> got = OnImage(raw, e.out, 2);
    EXPECT_EQ(got, want);
    expected += e.out - e.in;
  }
  EXPECT_TRUE(resumed);
}

// A disk without room from one cluster on: no SCSI error on the panel, the
// group is out of space, and the engine tells the controller while it rolls
// (which stops the take with its disk-full message).
TEST_F(RealQD6BDiskErrorTest, ADiskWithoutRoomPutsItsGroupOutOfSpace) {
  struct OutOfSpace : QD6Listener {
    void EngineSample(SampleNumber) override {}
    void EngineDirection(int) override {}
    void EngineOutOfSpace() override { ++count; }
    int count = 0;
  } heard;
  QD6::Listener(&heard);
  Boot(true);
  engine->GroupVolume(kDisk, 0, 0);  // the disk of group 0
  using Mask = QD6::PhysMask;
  ASSERT_EQ(theStorage->GroupTracks(0, Mask(0x1, 0), 0), 0);
  Supply();
  ASSERT_EQ(engine->Cue(SampleNumber(48000).Bias()), 0);
  engine->Arm(Mask(0x1, 0), Mask(0x1, 0), SampleNumber::Immediate());
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  for (int i = 0; i < 400 && heard.count == 0; ++i) {
    RTXTask::Sleep(5);
    engine->Tick();
  }
  EXPECT_GE(heard.count, 1);
  EXPECT_FALSE(
      (engine->OutOfSpaceMask() & engine->GroupMask(engine->Volume2Group(kDisk))).IsZero());
  EXPECT_EQ(gMessages, std::vector<std::string>());
  ASSERT_EQ(engine->Pause(SampleNumber::Immediate(), 1), 0);
  engine->Tick();
  // The clusters before the full one were announced, none after it.
  int before = 0;
  for (Entry const& e : gEntries) {
    uint32_t const raw = e.cluster & 0x0FFFFFFF;
    if (e.cluster == 0) continue;
    EXPECT_LT(raw, kBad);
    ++before;
  }
  EXPECT_EQ(before, static_cast<int>(kBad) - 1);
}

// A punch at a position outside the valid range: beyond its end the boards
// stop at the limit before they get there, so nothing is recorded; behind
// the rolling position the arm is moved to just ahead of it.
TEST_F(RealQD6BDiskErrorTest, APunchOutsideTheValidRangeRecordsNothingOutsideIt) {
  struct Stops : QD6Listener {
    void EngineSample(SampleNumber) override {}
    void EngineDirection(int) override {}
    void EngineEndOfTape(int) override { ++ends; }
    int ends = 0;
  } stops;
  QD6::Listener(&stops);
  Boot();
  using Mask = QD6::PhysMask;
  ASSERT_EQ(theStorage->GroupTracks(0, Mask(0x1, 0), 0), 0);
  Supply();
  auto position = [](Entry const& e) {
    return static_cast<long long>(e.in) * 0x1000000LL + static_cast<long long>(e.out);
  };
  auto roll = [this](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      RTXTask::Sleep(5);
      engine->Tick();
    }
  };

  SampleNumber const nearEnd(engine->LastValidSample() - 24000);
  ASSERT_EQ(engine->Cue(nearEnd), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  ASSERT_EQ(engine->PunchIn(Mask(0x1, 0), SampleNumber(engine->LastValidSample() + 4800)), 0);
  for (int i = 0; i < 400 && stops.ends == 0; ++i) roll(1);
  EXPECT_EQ(stops.ends, 1);  // stopped at the limit on its own
  EXPECT_LE(engine->CurSample(), engine->LastValidSample());
  EXPECT_TRUE(gEntries.empty());
  engine->Pause(SampleNumber::Immediate(), 1);
  engine->CancelAutoPunch();
  engine->Arm(Mask(), Mask(), SampleNumber::Immediate());

  SampleNumber const nearStart(engine->FirstValidSample() + 48000);
  ASSERT_EQ(engine->Cue(nearStart), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  roll(20);
  SampleNumber const armedAt = engine->CurSample();
  ASSERT_EQ(engine->PunchIn(Mask(0x1, 0), SampleNumber(engine->FirstValidSample() - 4800)), 0);
  roll(40);
  engine->Pause(SampleNumber::Immediate(), 1);
  QD6::Listener(nullptr);
  bool moved = false;
  for (std::string const& line : log->Strings())
    moved |= line.find("ARM ERROR") != std::string::npos;
  EXPECT_TRUE(moved);
  ASSERT_FALSE(gEntries.empty());
  ASSERT_EQ(gEntries[0].cluster, 0u);
  EXPECT_GE(position(gEntries[0]), static_cast<long long>(armedAt));
  EXPECT_LE(position(gEntries[0]), static_cast<long long>(engine->LastValidSample()));
}
