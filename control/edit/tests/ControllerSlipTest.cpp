// Track slips from the slip dialog: pending until a tick finds the
// transport ready, then one engine request per amount.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"

namespace controltest {
namespace {

// Records the slip requests that reach the engine, so the tests can queue slips on the controller,
// call Tick by hand and compare what came out. The song's own slip changes as soon as one is
// queued, while the engine's request stays pending until a tick; the tests check both sides of
// that gap.
class SlippingEngine : public RecordingEngine {
 public:
  int Slip(PhysMask mask, int delta) override {
    // Just the first mask word is kept, so tracks of the upper word don't show in the recorded
    // pair.
    slips.emplace_back(mask.Mask(0), delta);
    return 0;
  }
  std::vector<std::pair<unsigned long, int>> slips;  // tracks 1-24, amount
};

class SlipTest : public TransportTest {
 protected:
  CountingEngine* MakeEngine() override { return recorder = slipper = new SlippingEngine; }
  void SetUp() override {
    TransportTest::SetUp();
    // Stopped once the base set-up has made the controller, so that pending slips can be checked
    // before the test's own Tick.
    controller->QueueTimer()->Stop();
  }
  static Controller::LogMask Tracks(std::initializer_list<int> tracks) {
    Controller::LogMask mask;
    for (int t : tracks) mask.SetTrack(t);
    return mask;
  }
  SlippingEngine* slipper = nullptr;
};

TEST_F(SlipTest, OneRequestPerAmountSmallestFirst) {
  controller->NPESlip(Tracks({0, 1, 2}), 480);
  controller->NPESlip(Tracks({5, 6}), -960);
  EXPECT_EQ(controller->Song()->SlipSample(1), 480) << "the song takes the slip at once";
  EXPECT_EQ(controller->Song()->SlipSample(6), -960);
  EXPECT_EQ(controller->PendingSlip(6), -960);
  controller->Tick();
  using Slips = std::vector<std::pair<unsigned long, int>>;
  // The -960 request was queued second but comes first, as amounts go out in rising order; tracks
  // 5 and 6 are bits 0x20 and 0x40, together 0x60.
  EXPECT_EQ(slipper->slips, (Slips{{0x60, -960}, {0x07, 480}}));
  EXPECT_TRUE(controller->PendingSlipMask().IsZero());
  EXPECT_EQ(controller->PendingSlip(0), 0);
  EXPECT_NE(controller->DirtyMask() & 1, 0u);
  EXPECT_EQ(controller->SlippedTracksMask().Mask(0), 0x67ul);
  controller->Tick();
  EXPECT_EQ(slipper->slips.size(), 2u) << "nothing pending, nothing sent";
}

TEST_F(SlipTest, SlipsThatCancelOutNeverReachTheEngine) {
  controller->NPESlip(Tracks({3}), 100);
  controller->NPESlip(Tracks({3}), -100);
  // The sum is 0, yet the track stays marked as pending until the tick clears it.
  EXPECT_EQ(controller->PendingSlipMask().Track(3), 1);
  controller->Tick();
  EXPECT_TRUE(slipper->slips.empty());
  EXPECT_TRUE(controller->PendingSlipMask().IsZero());
  EXPECT_EQ(controller->DirtyMask() & 1, 0u);

  // One amount per track, indexed from 0; tracks 0 and 47 share the amount 7 and so must share a
  // single request.
  int amounts[48] = {};
  amounts[0] = 7;
  amounts[47] = 7;
  controller->NPEBatchSlip(amounts);
  EXPECT_EQ(controller->Song()->SlipSample(47), 7);
  controller->Tick();
  ASSERT_EQ(slipper->slips.size(), 1u);
  EXPECT_EQ(slipper->slips[0], std::make_pair(1ul, 7)) << "track 48 is in the upper word";
}

TEST_F(SlipTest, WaitsForATransportThatCanSlip) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->NPESlip(Tracks({2}), 48);
  controller->Record(kNow);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  controller->Tick();
  EXPECT_TRUE(slipper->slips.empty()) << "not while recording";
  EXPECT_EQ(controller->PendingSlip(2), 48);
  controller->Play(1, kNow);
  ASSERT_EQ(controller->State(), Controller::kPlaying);
  controller->Tick();
  ASSERT_EQ(slipper->slips.size(), 1u) << "playing slips";
  // The slip held back during recording arrives unchanged: track 2 is bit 4.
  EXPECT_EQ(slipper->slips[0], std::make_pair(4ul, 48));
}

}  // namespace
}  // namespace controltest
