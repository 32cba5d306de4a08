// Free clusters on the simulated board: the 24 tracks of a disk group take
// their clusters at the same sample, and one batch of 64 a request keeps
// them all recording; a first batch drops what the board still held. Where
// the board punches in and out, and a cancelled automatic punch.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Drivers/t31lib/T31.h"
#include "Drivers/t31lib/tests/SimBoardMachine.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "tests/support/TempMachineRoot.h"

namespace board_cluster_pool_test {

namespace {

constexpr unsigned kDisk = 1;
constexpr uint32_t kSamplesPerCluster = 16384;  // the simulated board's

struct Heard {
  std::vector<std::vector<Playlist>> recorded = std::vector<std::vector<Playlist>>(24);
  std::vector<int> punchedOut;     // tracks of the silent punch-out entries
  std::vector<Playlist> punchIns;  // track 0's silent punch-in entries
  std::vector<int> errors;
  unsigned long nextFree = 100;
  int asked = 0;
  bool answer = true;
};
using BoardTest = testsupport::SimBoardTest<Heard>;
Heard*& heard = BoardTest::heard;

void Give(int first) { testsupport::SimBoardMachine::GiveClusters(kDisk, &heard->nextFree, first); }
void OnMoreClusters(unsigned char) {
  ++heard->asked;
  if (heard->answer) Give(0);
}
void OnRecorded(unsigned char track, Playlist* entry) {
  if (track < 24 && entry->PunchOut() != 0) heard->punchedOut.push_back(track);
  if (track == 0 && entry->IsSilent() && entry->PunchOut() == 0) heard->punchIns.push_back(*entry);
  if (track < 24 && !entry->IsSilent()) heard->recorded[track].push_back(*entry);
}
void OnError(unsigned char code) { heard->errors.push_back(code); }

class BoardClusterPoolTest : public BoardTest {
 protected:
  void SetUp() override {
    sim::MachineConfig config;
    config.board.output = "capture";
    StartBoard("pool", kDisk, config, &OnMoreClusters, &OnRecorded, &OnError);
  }
  // Records every track of the board for `us` of machine time from where
  // the transport stands (position 0, on the cluster grid), the engine
  // reading the board every two ticks.
  void Record(bigtime_t us, T31Mask tracks = T31Mask(0xFFFFFF, 0)) {
    theJR37->Arm(SampleNumber::Immediate(), tracks, T31Mask(), T31Mask());
    theJR37->ReadCommandBuffer();
    theJR37->Go(0xFFFFFFFF);
    for (bigtime_t t = 0; t < us; t += 6874) {
      platform::Clock::Get().Step(6874);
      theJR37->ReadCommandBuffer();
    }
    theJR37->Pause(SampleNumber::Immediate());
    theJR37->ReadCommandBuffer();
  }
  // Cues track 0 on the first two clusters it recorded, then silence.
  void CueRecorded() {
    auto const& lists = heard->recorded[0];
    ASSERT_GE(lists.size(), 2u);
    Playlist batch[4];
    for (int i = 0; i < 4; ++i)
      batch[i] =
          i < 2 ? lists[static_cast<size_t>(i)] : Playlist(ClusterID(), 0, kSamplesPerCluster);
    ASSERT_EQ(theJR37->MorePlaylists(0, batch, 0x80), 0);
    ASSERT_EQ(theJR37->Cue(0, 0, 0), 0);
  }
};

TEST_F(BoardClusterPoolTest, OneBatchARequestKeepsAGroupOf24TracksRecording) {
  theJR37->GroupTracks(kDisk, T31Mask(0xFFFFFF, 0), 0);
  Give(1);
  Record(2000000);  // six clusters a track at 48 kHz
  EXPECT_TRUE(heard->errors.empty()) << heard->errors.size() << " errors";
  EXPECT_GE(heard->asked, 2);
  std::set<uint32_t> used;
  for (int t = 0; t < 24; ++t) {
    SCOPED_TRACE(t);
    auto const& lists = heard->recorded[t];
    ASSERT_GE(lists.size(), 5u);
    for (Playlist const& p : lists) {
      EXPECT_TRUE(used.insert(p.Cluster().ID()).second) << "a cluster recorded twice";
      if (&p != &lists.back()) {
        EXPECT_EQ(p.OutSample() - p.InSample(), kSamplesPerCluster);
      }
    }
  }
}

TEST_F(BoardClusterPoolTest, AFirstBatchDropsTheClustersTheBoardStillHeld) {
  theJR37->GroupTracks(kDisk, T31Mask(1, 0), 0);
  heard->answer = false;
  Give(1);         // clusters 100-163, then a new first batch:
  Give(1);         // 164-227 only
  Record(500000);  // one cluster and a part
  ASSERT_FALSE(heard->recorded[0].empty());
  for (Playlist const& p : heard->recorded[0])
    EXPECT_GE(p.Cluster().RawCluster(), 164u) << "a dropped cluster was recorded into";
}

// The arm command's first mask is what records; the monitor mask beside it
// starts and ends nothing.
TEST_F(BoardClusterPoolTest, TheFirstArmMaskRecordsAndTheMonitorMaskDoesNot) {
  theJR37->GroupTracks(kDisk, T31Mask(0xFFFFFF, 0), 0);
  Give(1);
  theJR37->Arm(SampleNumber::Immediate(), T31Mask(), T31Mask(0xF, 0), T31Mask(0xF, 0));
  theJR37->Arm(SampleNumber::Immediate(), T31Mask(0x3, 0), T31Mask(0xF, 0), T31Mask(0xF, 0));
  theJR37->ReadCommandBuffer();
  theJR37->Go(0xFFFFFFFF);
  for (int i = 0; i < 100; ++i) {
    platform::Clock::Get().Step(6874);
    theJR37->ReadCommandBuffer();
  }
  EXPECT_TRUE(heard->punchedOut.empty()) << "a track that never recorded punched out";
  theJR37->Arm(SampleNumber::Immediate(), T31Mask(), T31Mask(0xF, 0), T31Mask(0xF, 0));
  theJR37->ReadCommandBuffer();
  EXPECT_EQ(heard->punchedOut, (std::vector<int>{0, 1}));
  EXPECT_FALSE(heard->recorded[0].empty());
  EXPECT_FALSE(heard->recorded[1].empty());
  EXPECT_TRUE(heard->recorded[2].empty());
}

// The host's cluster geometry and 24-bit samples: a cluster holds what the
// volume's cluster holds, little-endian three bytes a sample where the
// volume has it.
TEST_F(BoardClusterPoolTest, ClustersFollowTheHostsGeometryAndSampleSize) {
  constexpr uint32_t kSectors = 192;  // 96 KB: 32768 samples of three bytes
  ASSERT_EQ(theJR37->SetSCSIDeviceParameters(kDisk, 3, kSectors * 512, 512, 64, 0), 0);
  ASSERT_EQ(theJR37->SampleSize(24), 0);
  theJR37->GroupTracks(kDisk, T31Mask(0x1, 0), 0);
  Give(1);
  Record(1000000, T31Mask(0x1, 0));  // 48000 samples
  auto const& lists = heard->recorded[0];
  ASSERT_GE(lists.size(), 2u);
  EXPECT_EQ(lists[0].OutSample() - lists[0].InSample(), 32768u);
  std::ifstream image(machine.root.Path("audio1.img"), std::ios::binary);
  std::vector<unsigned char> bytes(kSectors * 512);
  image.seekg(static_cast<std::streamoff>((64 + lists[0].Cluster().RawCluster() * kSectors) * 512));
  ASSERT_TRUE(image.read(reinterpret_cast<char*>(bytes.data()), bytes.size()));
  uint32_t const first = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
  for (uint32_t i = 0; i < 32768; ++i) {
    uint32_t const v = bytes[3 * i] | bytes[3 * i + 1] << 8 | bytes[3 * i + 2] << 16;
    ASSERT_EQ(static_cast<int32_t>(v), sim::t31::CounterSource::Sample(0, first + i)) << i;
  }
}

// A track that recorded left the play set when its recording stopped; the
// channel assignment that starts it playing brings it back, so the take
// plays.
TEST_F(BoardClusterPoolTest, ATrackThatRecordedPlaysAgainOnceAssigned) {
  T31Mask const track0(0x1, 0);
  theJR37->GroupTracks(kDisk, track0, 0);
  Give(1);
  ASSERT_EQ(theJR37->AssignChannels(T31Mask(), track0, 8, 0, 0), 0);
  Record(1000000, track0);
  ASSERT_EQ(theJR37->AssignChannels(T31Mask(), T31Mask(), 8, 0, 0), 0);
  ASSERT_EQ(theJR37->AssignChannels(track0, T31Mask(), 8, 0, 0), 0);
  CueRecorded();
  if (HasFatalFailure()) return;
  auto const capture =
      std::dynamic_pointer_cast<sim::t31::CaptureSink>(sim::t31::InstalledBoard(0)->Output());
  ASSERT_NE(capture, nullptr);
  capture->Clear();
  theJR37->ReadCommandBuffer();
  theJR37->Go(0xFFFFFFFF);
  for (int i = 0; i < 110; ++i) {
    platform::Clock::Get().Step(6874);
    theJR37->ReadCommandBuffer();
  }
  std::vector<int32_t> const played = capture->Channel(0);
  ASSERT_GE(played.size(), 2 * kSamplesPerCluster);
  uint32_t const first = static_cast<uint32_t>(played[0]) & 0x3FFFF;
  for (uint32_t i = 0; i < 2 * kSamplesPerCluster; ++i)
    ASSERT_EQ(played[i], sim::t31::CounterSource::Sample(0, first + i)) << i;
}

// An output put in place while the board plays takes over at that moment:
// what played before went to the old one, and between them no sample is
// lost or doubled.
TEST_F(BoardClusterPoolTest, AnOutputPutInPlaceWhilePlayingTakesOverWhereTheOldOneStopped) {
  T31Mask const track0(0x1, 0);
  theJR37->GroupTracks(kDisk, track0, 0);
  Give(1);
  Record(1000000, track0);
  ASSERT_EQ(theJR37->AssignChannels(track0, T31Mask(), 8, 0, 0), 0);
  CueRecorded();
  if (HasFatalFailure()) return;
  auto const board = sim::t31::InstalledBoard(0);
  auto const before = std::dynamic_pointer_cast<sim::t31::CaptureSink>(board->Output());
  ASSERT_NE(before, nullptr);
  before->Clear();
  auto const after = std::make_shared<sim::t31::CaptureSink>();
  theJR37->ReadCommandBuffer();
  theJR37->Go(0xFFFFFFFF);
  bigtime_t switchedAt = 0;
  for (int i = 0; i < 110; ++i) {
    platform::Clock::Get().Step(6874);
    if (i == 30) {  // between two reads of the board
      board->SetOutput(after);
      switchedAt = platform::Clock::Get().Now();
    }
    theJR37->ReadCommandBuffer();
  }
  // The new output has what played from the switch on, at 48 kHz.
  double const since = static_cast<double>(platform::Clock::Get().Now() - switchedAt) * 0.048;
  EXPECT_NEAR(static_cast<double>(after->Channel(0).size()), since, 1.0);
  std::vector<int32_t> played = before->Channel(0);
  size_t const first = played.size();
  std::vector<int32_t> const rest = after->Channel(0);
  played.insert(played.end(), rest.begin(), rest.end());
  ASSERT_GT(first, 0u);
  ASSERT_GE(played.size(), first + kSamplesPerCluster);
  uint32_t const start = static_cast<uint32_t>(played[0]) & 0x3FFFF;
  for (uint32_t i = 0; i < 2 * kSamplesPerCluster; ++i)
    ASSERT_EQ(played[i], sim::t31::CounterSource::Sample(0, start + i)) << i;
}

// A long recording does not live in memory: the store keeps a bounded
// cache, and what it let go reads back from the disk image.
TEST_F(BoardClusterPoolTest, TheBoardsKeepABoundedCacheOfTheDisksClusters) {
  auto const store = sim::t31::InstalledBoard(0)->Store();
  constexpr size_t kWritten = 2 * sim::t31::ClusterStore::kCachedClusters + 10;
  std::vector<int32_t> samples(kSamplesPerCluster);
  for (size_t c = 0; c < kWritten; ++c) {
    for (uint32_t i = 0; i < kSamplesPerCluster; ++i)
      samples[i] = sim::t31::CounterSource::Sample(static_cast<int>(c % 48), c * 7 + i);
    ASSERT_TRUE(store->Write(ClusterID(kDisk, 100 + c).ID(), 0, samples.data(), samples.size()));
  }
  EXPECT_LE(store->CachedClusters(), sim::t31::ClusterStore::kCachedClusters);
  for (size_t c : {size_t{0}, size_t{1}, kWritten / 2, kWritten - 1}) {
    std::vector<int32_t> back(kSamplesPerCluster);
    store->Read(ClusterID(kDisk, 100 + c).ID(), 0, back.data(), back.size());
    for (uint32_t i = 0; i < kSamplesPerCluster; ++i)
      ASSERT_EQ(back[i], sim::t31::CounterSource::Sample(static_cast<int>(c % 48), c * 7 + i))
          << "cluster " << c << " sample " << i;
  }
}

}  // namespace

// Where a silent punch-in entry says recording began.
long long PunchInPosition(Playlist const& e) {
  return static_cast<long long>(e.InSample()) << 24 | static_cast<long long>(e.OutSample());
}

// An arm and a pause for "now" that find the board between grid points take
// effect at the end of its 16-sample block: the punch-in lies on the edit
// grid and so does every length recorded up to the stop. The samples run
// ahead of the clock are made good: the counter stays with the time.
TEST_F(BoardClusterPoolTest, PunchesForNowLandOnTheEditGrid) {
  struct Case {
    bigtime_t toArm, toStop;  // µs of machine time before each command
    long long punchIn;        // the grid point after the arm
  };
  // 1000 µs are 48 samples, 21 µs one more; 1 s is 48000 samples.
  for (Case const c :
       {Case{1021, 1000000 + 21, 64}, Case{1000, 1000000, 48}, Case{1000 + 15 * 21, 999979, 64}}) {
    SCOPED_TRACE(c.toArm);
    TearDown();
    SetUp();
    heard->punchIns.clear();
    theJR37->GroupTracks(kDisk, T31Mask(1, 0), 0);
    Give(1);
    ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(0), SampleNumber(0), SampleNumber(0)), 0);
    bigtime_t const start = platform::Clock::Get().Now();
    ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
    platform::Clock::Get().Step(c.toArm);
    ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), T31Mask(1, 0), T31Mask(), T31Mask()), 0);
    platform::Clock::Get().Step(c.toStop);
    ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
    theJR37->ReadCommandBuffer();
    EXPECT_TRUE(heard->errors.empty());

    ASSERT_EQ(heard->punchIns.size(), 1u);
    EXPECT_EQ(PunchInPosition(heard->punchIns[0]), c.punchIn);
    long long recorded = 0;
    for (Playlist const& p : heard->recorded[0]) recorded += p.OutSample() - p.InSample();
    EXPECT_EQ(recorded % 16, 0) << recorded;
    long long const now = static_cast<long long>(platform::Clock::Get().Now() - start) * 48 / 1000;
    EXPECT_GE(c.punchIn + recorded, now);
    EXPECT_LT(c.punchIn + recorded, now + 16);
    EXPECT_EQ(heard->punchedOut, (std::vector<int>{0}));

    platform::Clock::Get().Step(2000);
    unsigned long counter = 0;
    ASSERT_EQ(theJR37->ReadCounter(&counter), 0);
    EXPECT_EQ(static_cast<long long>(counter),
              static_cast<long long>(platform::Clock::Get().Now() - start) * 48 / 1000);
  }
}

// Cancelling the automatic punch forgets an arm the board holds for later:
// the transport passes its position and nothing records.
TEST_F(BoardClusterPoolTest, ACancelledAutomaticPunchRecordsNothing) {
  theJR37->GroupTracks(kDisk, T31Mask(1, 0), 0);
  Give(1);
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(0), SampleNumber(0), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber(4800), T31Mask(1, 0), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->CancelAutoPunch(), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  for (int i = 0; i < 20; ++i) {
    platform::Clock::Get().Step(6874);
    theJR37->ReadCommandBuffer();
  }
  EXPECT_TRUE(heard->punchIns.empty());
  EXPECT_TRUE(heard->recorded[0].empty());

  // The same arm not cancelled punches in at its position.
  ASSERT_EQ(theJR37->Arm(SampleNumber(9600), T31Mask(1, 0), T31Mask(), T31Mask()), 0);
  for (int i = 0; i < 20; ++i) {
    platform::Clock::Get().Step(6874);
    theJR37->ReadCommandBuffer();
  }
  ASSERT_EQ(heard->punchIns.size(), 1u);
  EXPECT_EQ(PunchInPosition(heard->punchIns[0]), 9600);
}

// An automatic punch-in and the punch-out after it are both kept: the track
// records from the one to the other.
TEST_F(BoardClusterPoolTest, AnAutomaticPunchInAndOutRecordBetweenTheirPositions) {
  theJR37->GroupTracks(kDisk, T31Mask(1, 0), 0);
  Give(1);
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(0), SampleNumber(0), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber(4800), T31Mask(1, 0), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber(24000), T31Mask(), T31Mask(1, 0), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  for (int i = 0; i < 100; ++i) {
    platform::Clock::Get().Step(6874);
    theJR37->ReadCommandBuffer();
  }
  ASSERT_EQ(heard->punchIns.size(), 1u);
  EXPECT_EQ(PunchInPosition(heard->punchIns[0]), 4800);
  EXPECT_EQ(heard->punchedOut, (std::vector<int>{0}));
  long long recorded = 0;
  for (Playlist const& p : heard->recorded[0]) recorded += p.OutSample() - p.InSample();
  EXPECT_EQ(recorded, 24000 - 4800);
}

}  // namespace board_cluster_pool_test
