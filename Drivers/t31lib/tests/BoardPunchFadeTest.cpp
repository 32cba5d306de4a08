// Punch crossfades on the simulated board: a punch where the track plays
// audio is reported with the in-fade flag on its first cluster and the
// out-fade flag on its punch-out, and records on for the punch-out
// crossfade; the standard board fades its input over both, the Plus board
// records it as it comes. A punch into silence stays seamless.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Drivers/t31lib/T31.h"
#include "Drivers/t31lib/tests/SimBoardMachine.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "tests/support/TempMachineRoot.h"

namespace board_punch_fade_test {

namespace {

constexpr unsigned kDisk = 1;
constexpr uint32_t kSamplesPerCluster = 16384;
constexpr long long kIn = 4800, kOut = 24000;  // both on the board's grid
constexpr unsigned long kFade = 240;           // 5 ms at 48 kHz

struct Case {
  int model;
  bool playsAudio;
  bool crossfaded;  // flags and the recorded punch-out crossfade
  bool preFaded;    // the board's own fades in the recorded samples
};

struct Heard {
  std::vector<Playlist> recorded;  // track 0's clusters
  std::vector<Playlist> punchOuts;
  std::vector<int> errors;
  unsigned long nextFree = 100;
};
using BoardTest = testsupport::SimBoardTest<Heard, ::testing::TestWithParam<Case>>;
Heard*& heard = BoardTest::heard;

void Give(int first) { testsupport::SimBoardMachine::GiveClusters(kDisk, &heard->nextFree, first); }
void OnMoreClusters(unsigned char) { Give(0); }
void OnRecorded(unsigned char track, Playlist* entry) {
  if (track != 0) return;
  if (entry->PunchOut() != 0)
    heard->punchOuts.push_back(*entry);
  else if (!entry->IsSilent())
    heard->recorded.push_back(*entry);
}
void OnError(unsigned char code) { heard->errors.push_back(code); }

class BoardPunchFadeTest : public BoardTest {
 protected:
  void SetUp() override {
    sim::MachineConfig config;
    config.board.model = GetParam().model;
    StartBoard("punchfade", kDisk, config, &OnMoreClusters, &OnRecorded, &OnError);
  }
};

TEST_P(BoardPunchFadeTest, AutomaticPunchInAndOut) {
  Case const c = GetParam();
  T31Mask const track0(1, 0);
  theJR37->GroupTracks(kDisk, track0, 0);
  Give(1);
  ASSERT_EQ(theJR37->XfadeTime(kFade, kFade, kFade, kFade, kFade, kFade), 0);
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(0), SampleNumber(0), SampleNumber(0)), 0);
  if (c.playsAudio) {
    // Audio on the track: any recorded cluster will do.
    Playlist batch[4];
    for (int i = 0; i < 4; ++i)
      batch[i] = Playlist(ClusterID(kDisk, 50 + i), 0, kSamplesPerCluster);
    ASSERT_EQ(theJR37->AssignChannels(track0, T31Mask(), 8, 0, 0), 0);
    ASSERT_EQ(theJR37->MorePlaylists(0, batch, 0x80), 0);
    ASSERT_EQ(theJR37->Cue(0, 0, 0), 0);
  }
  ASSERT_EQ(theJR37->Arm(SampleNumber(kIn), track0, T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber(kOut), T31Mask(), track0, T31Mask()), 0);
  theJR37->ReadCommandBuffer();
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  for (int i = 0; i < 100; ++i) {
    platform::Clock::Get().Step(6874);
    theJR37->ReadCommandBuffer();
  }
  EXPECT_TRUE(heard->errors.empty());
  ASSERT_EQ(heard->punchOuts.size(), 1u);
  EXPECT_EQ(heard->punchOuts[0].OutFade() != 0, c.crossfaded);
  ASSERT_FALSE(heard->recorded.empty());
  for (size_t i = 0; i < heard->recorded.size(); ++i) {
    EXPECT_EQ(heard->recorded[i].InFade() != 0, c.crossfaded && i == 0) << "cluster " << i;
    EXPECT_EQ(heard->recorded[i].OutFade(), 0u) << "cluster " << i;
  }

  // The samples as recorded, cluster by cluster from the punch-in on.
  auto const store = sim::t31::InstalledBoard(0)->Store();
  std::vector<int32_t> got;
  for (Playlist const& p : heard->recorded) {
    std::vector<int32_t> const v = store->Get(p.Cluster().ID(), kSamplesPerCluster);
    got.insert(got.end(), v.begin() + (p.InSample() & 0x7FFFFF),
               v.begin() + (p.OutSample() & 0x7FFFFF));
  }
  long long const span = kOut - kIn + (c.crossfaded ? static_cast<long long>(kFade) : 0);
  ASSERT_EQ(static_cast<long long>(got.size()), span);
  long long const step = 0x7FFFFF / kFade + 1;
  for (long long k = 0; k < span; ++k) {
    int64_t gain = 0x7FFFFF;
    if (c.preFaded && k < static_cast<long long>(kFade)) gain = std::min<int64_t>(gain, k * step);
    if (c.preFaded && k >= kOut - kIn)
      gain = (gain * std::max<int64_t>(0, 0x7FFFFF - (k - (kOut - kIn)) * step)) >> 23;
    int32_t const input = sim::t31::CounterSource::Sample(0, static_cast<uint64_t>(kIn + k));
    int32_t const want =
        gain == 0x7FFFFF ? input : static_cast<int32_t>((int64_t(input) * gain) >> 23);
    ASSERT_EQ(got[static_cast<size_t>(k)], want) << "sample " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardPunchFadeTest,
                         ::testing::Values(Case{0, true, true, true}, Case{1, true, true, false},
                                           Case{0, false, false, false}));

}  // namespace

}  // namespace board_punch_fade_test
