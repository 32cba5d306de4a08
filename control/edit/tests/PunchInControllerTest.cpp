// The controller merges a recording pass when the stop completes: the
// engine's queued regions reach the song as one RECORD level, seamless
// passes only reload the tracks they changed, and an abandoned pass changes
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/TransportFixture.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "tests/support/RegionFixture.h"

namespace controltest {
namespace punch_in_controller_test {
namespace {

using regiontest::Describe;
using regiontest::Fill;
using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

class PunchEngine : public RecordingEngine {
 public:
  int Reload(PhysMask mask) override {
    reloads.push_back(mask);
    return 0;
  }
  int SetRegionList(int track, ::RegionList* list) override {
    loaded.push_back(track);
    return QD6::SetRegionList(track, list);
  }
  std::vector<PhysMask> reloads;
  std::vector<int> loaded;
};

class PunchInControllerTest : public TransportTest {
 protected:
  CountingEngine* MakeEngine() override { return recorder = punch = new PunchEngine; }
  void TearDown() override {
    theQD6->ResetNewRegions();
    TransportTest::TearDown();
  }
  RegionList* Track(int t) { return controller->Song()->RegionList(t); }
  std::string Tracks() {
    return Describe(*Track(0)) + " | " + Describe(*Track(1)) + " | " + Describe(*Track(2));
  }
  // A region of the pass, unbiased start.
  void Queue(int track, long long start, long long length, unsigned long file, unsigned fade) {
    Region r(SampleNumber(start).Bias(), FileID(file), SampleNumber(0), SampleNumber(length));
    theQD6->AddNewRegion(&r, track, fade);
  }
  int Level() { return controller->Song()->UndoLevel(); }

  PunchEngine* punch = nullptr;
};

TEST_F(PunchInControllerTest, StopMergesThePassAsOneRecordLevel) {
  Fill(Track(0), {{0, 48000, 1, 0}});
  Fill(Track(1), {{0, 48000, 2, 0}});
  std::string const before = Tracks();
  int const level = Level();
  Queue(0, 4800, 9600, 0x30, 3);   // seamless
  Queue(1, 9600, 4800, 0x31, 15);  // crossfaded at both ends
  EXPECT_EQ(controller->Stop(), 0);

  EXPECT_EQ(theQD6->IsNewRegions(), 0);
  EXPECT_EQ(Describe(*Track(0)), "0+4800:1@0 4800+9600:30@0 14400+33600:1@14400");
  EXPECT_NE(Describe(*Track(1)).find("9600+4800:31@0"), std::string::npos) << Tracks();
  EXPECT_NE(Level(), level);
  EXPECT_EQ(controller->Song()->UndoOperation(Level()), 1);
  // A crossfaded punch in the pass: the changed tracks go to the engine and
  // the transport locates.
  EXPECT_EQ(punch->loaded, (std::vector<int>{0, 1}));
  EXPECT_TRUE(punch->reloads.empty());

  std::string const after = Tracks();
  EXPECT_EQ(controller->UndoEdit(), 0);
  EXPECT_EQ(Tracks(), before);
  EXPECT_EQ(controller->RedoEdit(), 0);
  EXPECT_EQ(Tracks(), after);

  // A seamless pass renders nothing and reloads only the track it changed.
  punch->loaded.clear();
  Queue(2, 0, 4800, 0x32, 3);
  EXPECT_EQ(controller->Stop(), 0);
  EXPECT_TRUE(punch->loaded.empty());
  ASSERT_EQ(punch->reloads.size(), 1u);
  EXPECT_EQ(punch->reloads[0], PhysMask(4, 0));
  EXPECT_EQ(Describe(*Track(2)).find("0+4800:32@0"), 0u) << Tracks();

  // A stop with nothing waiting opens no level.
  int const merged = Level();
  EXPECT_EQ(controller->Stop(), 0);
  EXPECT_EQ(Level(), merged);
}

TEST_F(PunchInControllerTest, AbandonedPassChangesNothing) {
  Fill(Track(0), {{0, 48000, 1, 0}});
  std::string const before = Tracks();
  int const level = Level();
  Queue(0, 4800, 9600, 0x30, 15);
  Queue(1, 0, 4800, 0x31, 3);
  controller->AbortRecordFlag(1);
  EXPECT_EQ(controller->Stop(), 0);
  EXPECT_EQ(theQD6->IsNewRegions(), 0);
  EXPECT_EQ(controller->AbortRecordFlag(), 0);
  EXPECT_EQ(Tracks(), before);
  EXPECT_EQ(Level(), level);
  EXPECT_EQ(controller->Song()->UndoOperation(level), 0);
  PhysMask all;
  all.SetAllTracks();
  ASSERT_EQ(punch->reloads.size(), 1u);
  EXPECT_EQ(punch->reloads[0], all);
  EXPECT_EQ(Lines("***Aborting Record!***"), 1);
}

// The engine's pause-and-wait ends a pass as a stop does.
TEST_F(PunchInControllerTest, PauseAndWaitMergesThePass) {
  Queue(0, 4800, 9600, 0x30, 3);
  QD6::Listener()->EngineNewRegions();
  EXPECT_EQ(theQD6->IsNewRegions(), 0);
  EXPECT_EQ(Describe(*Track(0)), "4800+9600:30@0");
  EXPECT_EQ(controller->Song()->UndoOperation(Level()), 1);
}

// Standing still in a synchronised jog, the engine pauses, the pass is
// merged, the engine seeks again and chasing restarts.
TEST_F(PunchInControllerTest, SyncJogAtRestMergesThePunches) {
  ASSERT_EQ(controller->SyncJog(1, 1, kNow), 0);
  ASSERT_EQ(controller->SyncJogFlag(), 1);
  Queue(0, 4800, 9600, 0x30, 3);
  recorder->calls.clear();
  StepTicks(16);  // the tick steps the jog
  EXPECT_EQ(theQD6->IsNewRegions(), 0);
  EXPECT_EQ(Describe(*Track(0)), "4800+9600:30@0");
  EXPECT_EQ(controller->Song()->UndoOperation(Level()), 1);
  Calls const& calls = recorder->calls;
  auto const pause = std::find(calls.begin(), calls.end(), "Pause");
  ASSERT_NE(pause, calls.end());
  EXPECT_NE(std::find(pause, calls.end(), "Seek"), calls.end()) << "seeks after the merge";
  EXPECT_EQ(Lines("SyncJog: Process punches"), 1);
  EXPECT_EQ(Lines("SyncJog: Rechasing"), 1);
  // Nothing waiting: the jog goes on without a merge.
  StepTicks(16);
  EXPECT_EQ(Lines("SyncJog: Process punches"), 1);
}

}  // namespace
}  // namespace punch_in_controller_test
}  // namespace controltest
