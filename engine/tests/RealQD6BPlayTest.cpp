// The hardware engine's side of the play streams on the simulated machine:
// which stream operations a cue, the board's requests, a change of
// direction, a slip and a reload call, through the hooks the controller
// installs (here a recorder of the calls).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "RTXSystem.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "tests/support/EngineOnMachine.h"
#include "sim/machine/Machine.h"
#include "sim/t31/Board.h"

namespace real_qd6_b_play_test {

namespace {

using Mask = QD6::PhysMask;

// Every call the engine makes to the streams, in order.
struct Calls {
  std::vector<std::tuple<int, long long, int>> initCues;  // track, target, direction
  std::vector<int> cues;
  std::vector<std::pair<int, int>> moreLists;  // track, first
  std::vector<std::tuple<int, long long, int>> changeDirs;
  std::vector<int> reloads;
  std::vector<std::pair<int, int>> slips;
  std::vector<std::pair<int, RegionList*>> lists;
  std::vector<std::string> order;  // "i", "c", "m" as they came
  int failChangeDirAt = -1;
};
Calls* calls = nullptr;

PlayStreamHooks RecordingHooks() {
  PlayStreamHooks h;
  h.initCue = [](int t, SampleNumber at, int d) {
    calls->initCues.emplace_back(t, at.Sample(), d);
    calls->order.push_back("i");
    return 0;
  };
  // As a stream does: tells the board where to start, so that it asks.
  h.cue = [](int t) {
    calls->cues.push_back(t);
    calls->order.push_back("c");
    return theQD6->CuePlayStream(t, 0, 0);
  };
  h.moreLists = [](int t, int first) {
    calls->moreLists.emplace_back(t, first);
    calls->order.push_back("m");
    return 0;
  };
  h.changeDir = [](int t, SampleNumber at, int d) {
    calls->changeDirs.emplace_back(t, at.Sample(), d);
    return t == calls->failChangeDirAt ? 7 : 0;
  };
  h.reload = [](int t) {
    calls->reloads.push_back(t);
    return 0;
  };
  h.slip = [](int t, int n) {
    calls->slips.emplace_back(t, n);
    return 0;
  };
  h.regionList = [](int t, RegionList* l) { calls->lists.emplace_back(t, l); };
  return h;
}

class RealQD6BPlayTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    storage.Save();
    platform::Clock::Get().SetAutoAdvance(true);
    calls = &recorded;
    RealQD6B::playStreamHooks = RecordingHooks();
    sim::MachineConfig config;
    config.board.cards = 1;
    ASSERT_NO_FATAL_FAILURE(enginetest::StartEngine(config, &engine));
  }
  void TearDown() override {
    timer.Stop();
    RealQD6B::playStreamHooks = PlayStreamHooks();
    RealQD6B::MaxSlipSamplesSource(nullptr);
    calls = nullptr;
    enginetest::TakeDown(timer, engine);
    storage.Restore();
    platform::Clock::Get().SetAutoAdvance(false);
    RuntimeTest::TearDown();
  }
  void StartTimer() { timer.Start(engine); }
  bool Logged(std::string const& text) { return log->Has(text); }
  std::vector<int> Tracks(int n) {
    std::vector<int> v;
    for (int t = 0; t < n; ++t) v.push_back(t);
    return v;
  }

  Calls recorded;
  RealQD6B* engine = nullptr;
  enginetest::EngineTimer timer;
  enginetest::SavedStorage storage;
};

}  // namespace

TEST_F(RealQD6BPlayTest, ACueCuesEveryTracksStreamThenSendsEachRequestedBatch) {
  SampleNumber const at = SampleNumber(48000).Bias();
  ASSERT_EQ(engine->Cue(at), 0);
  // The 24 installed tracks: each stream cued forward at the position, then
  // each told where to start; the board's requests then take the next batch.
  ASSERT_EQ(recorded.initCues.size(), 24u);
  for (int t = 0; t < 24; ++t) EXPECT_EQ(recorded.initCues[t], std::make_tuple(t, at.Sample(), 1));
  EXPECT_EQ(recorded.cues, Tracks(24));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(recorded.order[i], "i");
  for (int i = 24; i < 48; ++i) EXPECT_EQ(recorded.order[i], "c");
  EXPECT_GE(recorded.moreLists.size(), 24u);
  for (auto const& m : recorded.moreLists) EXPECT_EQ(m.second, 0);
  EXPECT_TRUE(engine->CueingMask().IsZero());

  // A request for a track the engine does not serve is not passed on.
  size_t const before = recorded.moreLists.size();
  engine->MoreLists(30, 1);
  EXPECT_EQ(recorded.moreLists.size(), before);
  EXPECT_EQ(engine->MoreLists(4, 1), 0);
  EXPECT_EQ(recorded.moreLists.back(), std::make_pair(4, 0));
}

TEST_F(RealQD6BPlayTest, DirectionChangesReCueEveryStreamAndStopAtTheFirstFailure) {
  engine->FakeCue(SampleNumber(96000).Bias(), 0);
  // The board asks for all tracks at once (track 127).
  EXPECT_EQ(engine->MoreLists(127, 1), 0);
  ASSERT_EQ(recorded.changeDirs.size(), 24u);
  EXPECT_EQ(recorded.changeDirs[5], std::make_tuple(5, SampleNumber(96000).Bias().Sample(), 1));
  recorded.changeDirs.clear();
  recorded.failChangeDirAt = 3;
  EXPECT_EQ(engine->MoreLists(127, 1), 7);
  EXPECT_EQ(recorded.changeDirs.size(), 4u);

  recorded.changeDirs.clear();
  recorded.failChangeDirAt = -1;
  ASSERT_EQ(engine->SetDirection(0), 0);
  ASSERT_EQ(recorded.changeDirs.size(), 24u);
  EXPECT_EQ(std::get<2>(recorded.changeDirs[0]), 0);
  // A cue in reverse is done forward and turns the streams back after it.
  recorded.changeDirs.clear();
  ASSERT_EQ(engine->Cue(SampleNumber(48000).Bias()), 0);
  EXPECT_EQ(std::get<2>(recorded.initCues.front()), 1);
  ASSERT_EQ(recorded.changeDirs.size(), 48u);
  EXPECT_EQ(std::get<2>(recorded.changeDirs.back()), 0);
  EXPECT_EQ(engine->GetDirection(), 0);
}

TEST_F(RealQD6BPlayTest, RegionListsAndReloadsReachTheStreamsOfTheTracksServed) {
  // Only passed on: the lists are the project data's.
  int token = 0;
  auto* list = reinterpret_cast<RegionList*>(&token);
  EXPECT_EQ(engine->SetRegionList(6, list), 0);
  EXPECT_EQ(engine->RegionList(6), list);
  ASSERT_EQ(recorded.lists.size(), 1u);
  EXPECT_EQ(recorded.lists[0], std::make_pair(6, list));
  EXPECT_EQ(engine->Reload(Mask(0x3, 0x1)), 0);  // track 24 has no storage here
  EXPECT_EQ(recorded.reloads, (std::vector<int>{0, 1}));
}

TEST_F(RealQD6BPlayTest, SlipsWithinTheBuffersGoToTheBoardsAndLargerOnesReCue) {
  RealQD6B::MaxSlipSamplesSource([] { return 48000L; });  // 24000 either way
  SampleNumber const at = SampleNumber(480000).Bias();
  ASSERT_EQ(engine->Cue(at), 0);
  recorded = Calls();
  // Small: slipped in the boards' buffers; every stream of the mask moves.
  ASSERT_EQ(engine->Slip(Mask(0x6, 0), 100), 0);
  EXPECT_TRUE(Logged("Audio::SlipNow( 000006 000000 )"));
  EXPECT_EQ(recorded.slips, (std::vector<std::pair<int, int>>{{1, 100}, {2, 100}}));
  EXPECT_TRUE(recorded.initCues.empty());
  EXPECT_EQ(engine->SlipAmount(1), 100);
  EXPECT_EQ(engine->Slip(Mask(0x6, 0), 0), 0);  // nothing
  EXPECT_EQ(recorded.slips.size(), 2u);

  // Beyond half the largest slip at rest: re-cued where the transport is.
  ASSERT_EQ(engine->Slip(Mask(0x2, 0), 30000), 0);
  EXPECT_TRUE(Logged("Audio::SlipPausedRecue( 000002 000000"));
  EXPECT_EQ(recorded.slips.back(), std::make_pair(1, 30000));
  ASSERT_FALSE(recorded.initCues.empty());
  EXPECT_EQ(std::get<1>(recorded.initCues[0]), at.Sample());
  EXPECT_EQ(engine->SlipAmount(1), 0);

  // While playing: a slip-and-cue a cue time and a second ahead, only the
  // slipped track re-cued, cleared once the position has passed it.
  StartTimer();
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  engine->Tick();
  for (int i = 0; i < 50 && !engine->IsGoing(); ++i) RTXTask::Sleep(2);
  ASSERT_TRUE(engine->IsGoing());
  recorded = Calls();
  SampleNumber const cur = engine->CurSample();
  ASSERT_EQ(engine->Slip(Mask(0x8, 0), -30000), 0);
  EXPECT_TRUE(Logged("Audio::SlipAndCue( 000008 000000"));
  EXPECT_EQ(engine->DelayedSlipMask(), Mask(0x8, 0));
  long long const ahead = engine->SlipCueSample().Sample() - cur.Sample();
  EXPECT_GE(ahead, 48000 + 48000 * engine->FixedCueMicroSecs() / 1000000 - 16);
  ASSERT_EQ(recorded.initCues.size(), 1u);
  EXPECT_EQ(std::get<0>(recorded.initCues[0]), 3);
  // The streams are cued behind the boards' delay chain, on the cue grid.
  EXPECT_EQ(
      std::get<1>(recorded.initCues[0]),
      theAudio
          ->CueBoundary(
              SampleNumber(engine->SlipCueSample().Sample() + theAudio->DelayChainSamples()), 0)
          .Sample());
  EXPECT_EQ(recorded.cues, (std::vector<int>{3}));
  EXPECT_TRUE(engine->CueingMask().IsZero());
  EXPECT_FALSE(Logged("CUEING SLIP TIMEOUT"));
  for (int i = 0; i < 400 && engine->SlipCueSample().Sample() != 0; ++i) {
    RTXTask::Sleep(10);
    engine->Tick();
  }
  EXPECT_EQ(engine->SlipCueSample().Sample(), 0);
  EXPECT_TRUE(engine->DelayedSlipMask().IsZero());
  ASSERT_EQ(engine->Pause(SampleNumber::Immediate(), 1), 0);
}

}  // namespace real_qd6_b_play_test
