// Whether a move copies its audio from track to track: every source track
// and its destination in one disk group (eight tracks a group here).
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/TransportFixture.h"

namespace controltest {
namespace track_bounce_test {
namespace {

using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

LogMask Tracks(std::vector<int> const& tracks) {
  LogMask m;
  for (int t : tracks) m.SetTrack(t - 1);
  return m;
}

using TrackBounceTest = TransportTest;

TEST_F(TrackBounceTest, AMoveWithinOneDiskGroupIsABounce) {
  engine->TracksPerDisk(8);
  struct Case {
    std::vector<int> from, to;
    bool bounce;
  } const cases[] = {
      {{1}, {2}, true},         // one group
      {{1}, {9}, false},        // the next group
      {{1, 2}, {7, 8}, true},   // pairwise in group 1
      {{1, 9}, {2, 10}, true},  // each pair in its own group
      {{1, 2}, {8, 9}, false},  // the second pair crosses
      {{3}, {3}, false},        // in time on the same track: nothing copied
      {{}, {}, false},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    Case const& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(controller->IsTrackBounce(Tracks(c.from), Tracks(c.to)), c.bounce);
  }
}

}  // namespace
}  // namespace track_bounce_test
}  // namespace controltest
