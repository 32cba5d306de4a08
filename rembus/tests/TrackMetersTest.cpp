/*
 * Feeds levels and lamp masks to the meter model, moves time on by hand one pulse at a time, and
 * compares bars, peaks and bus bytes with worked-out values. Every call that pulses passes a
 * number above the index of the track it then reads. The last test sends meters through the bus
 * and reads the packets back from the simulated panel.
 */
#include <gtest/gtest.h>

#include "rembus/Display.h"
#include "rembus/tests/RemoteBusFixture.h"

namespace track_meters_test {
namespace {

int gPeakHold = 0;
int gClipHold = 0;
int PeakHold() { return gPeakHold; }
int ClipHold() { return gClipHold; }

// The destructor removes the source, so the object must outlive the pulses that depend on it, and
// a nested one would leave the outer test without its hold times.
struct HoldTimes {
  HoldTimes(int peak, int clip) {
    gPeakHold = peak;
    gClipHold = clip;
    TrackMeters::HoldTimeSource(PeakHold, ClipHold);
  }
  ~HoldTimes() { TrackMeters::HoldTimeSource(nullptr, nullptr); }
};

}  // namespace

TEST(TrackMeters, SegmentLawAtItsEdges) {
  struct Case {
    int level, segments;
  };
  // The pairs sit on both sides of a step: 36 lights nothing and 37 the first segment, 27569 gives
  // 19 and 27570 the full 20.
  for (Case c : {Case{0, 0},
                 {36, 0},
                 {37, 1},
                 {46, 1},
                 {47, 2},
                 {1036, 7},
                 {1037, 8},
                 {27569, 19},
                 {27570, 20},
                 {32767, 20},
                 {-5, 0}})
    EXPECT_EQ(TrackMeters::Segments(c.level), c.segments) << c.level;
}

TEST(TrackMeters, BarFallsTwoSegmentsAPulseAndPeaksHold) {
  HoldTimes holds(1, 2);
  TrackMeters m;
  m.Level(0, 0, 32000);
  EXPECT_EQ(m.Power(0), 20);
  m.Level(0, 0, 200);  // 5 segments
  std::vector<int> fall;
  for (int i = 0; i < 8; ++i) {
    m.PulseMeters(1);
    fall.push_back(m.Power(0));
  }
  // Two segments go per pulse, but the last step is only one, from 6 to 5, because the bar stops
  // at the present level.
  EXPECT_EQ(fall, (std::vector<int>{18, 16, 14, 12, 10, 8, 6, 5}));
  EXPECT_EQ(m.Peak(0), 20) << "held for 18 pulses";
  // With the 8 pulses above this makes 19, one past the hold of 1 times 18.
  for (int i = 0; i < 11; ++i) m.PulseMeters(1);
  EXPECT_EQ(m.Peak(0), 5);

  // Full scale: the clip mark for 18 pulses, then the clip lamp for the
  // clip hold, then the present level.
  m.Level(1, 0, 0x7FFF);
  EXPECT_EQ(m.Peak(1), TrackMeters::kClip);
  m.Level(1, 0, 1000);
  EXPECT_EQ(m.Peak(1), TrackMeters::kClip) << "a lower level leaves the clip mark";
  for (int i = 0; i < 19; ++i) m.PulseMeters(2);
  EXPECT_EQ(m.Peak(1), 21);
  // The clip hold of 2 lasts 36 pulses; the 37th lets the peak drop to the 7 segments of level
  // 1000.
  for (int i = 0; i < 37; ++i) m.PulseMeters(2);
  EXPECT_EQ(m.Peak(1), 7);

  m.BallisticsFlag(0);
  m.Level(2, 0, 32000);
  m.Level(2, 0, 0);
  m.PulseMeters(3);
  EXPECT_EQ(m.Power(2), 20) << "no ballistics on test screens";
}

// A hold time in seconds beyond what the pulse count holds keeps the peak
// as long as a shorter one would.
TEST(TrackMeters, AHoldTooLongToCountIsHeld) {
  HoldTimes holds(238609295, 238609295);  // times 18 wraps to 14 in 32 bits
  TrackMeters m;
  m.Level(5, 0, 5000);
  m.Level(5, 0, 0);
  // Far more pulses than 14, so a wrapped count would have let the peak fall to 0 by now.
  for (int i = 0; i < 100; ++i) m.PulseMeters(6);
  EXPECT_EQ(m.Peak(5), TrackMeters::Segments(5000));
}

TEST(TrackMeters, PeakHeldForEverUntilReset) {
  HoldTimes holds(-1, -1);
  TrackMeters m;
  m.Level(4, 0, 5000);
  m.Level(4, 0, 0);
  for (int i = 0; i < 500; ++i) m.PulseMeters(48);
  EXPECT_EQ(m.Peak(4), 11);
  m.ResetPeak(4);
  EXPECT_EQ(m.Peak(4), 0);
}

TEST(TrackMeters, BitmasksInBusLayout) {
  TrackMeters m;
  // A clear bit is a lit lamp, so mask 0 lights all 21.
  m.Bitmask(0, 0);
  EXPECT_EQ(m.Bitmask(0), 0u);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(m.RawByte(0, p) & 0x80, 0) << "bit 7 stays clear";
  // Lamp 8 alone: logical bit 7 travels in bit 5 of the third byte.
  m.Bitmask(1, 0x1FFFFF & ~(1ul << 7));
  EXPECT_EQ(m.RawByte(1, 0), 0x7F);
  EXPECT_EQ(m.RawByte(1, 1), 0x7F);
  EXPECT_EQ(m.RawByte(1, 2), 0x5F);
  m.Bitmask(2, 0x1FFFFF & ~(1ul << 15));  // lamp 16: bit 6
  EXPECT_EQ(m.RawByte(2, 2), 0x3F);
  for (unsigned long logical : {0x0ul, 0x1FFFFFul, 0x12345ul, 0x080808ul})
    EXPECT_EQ(TrackMeters::LogicalBitmask(TrackMeters::RawBitmask(logical)), logical);
}

using rbustest::RemoteBusTest;

TEST_F(RemoteBusTest, MetersReachTheBridgeAsLevelsOrBitmasks) {
  OpenPanel(0);
  TrackMeters* meters = display->Meters();
  meters->Level(0, 0, 200);    // 5 segments, peak 5
  meters->Level(30, 0, 5000);  // track 31: 11
  display->BitmaskFlag(0);
  Cycle();
  std::vector<uint8_t> low = panel->Packet(0xC3), high = panel->Packet(0xA3);
  ASSERT_EQ(low.size(), 48u);
  ASSERT_EQ(high.size(), 48u);
  EXPECT_EQ(low[0], 5);
  // The first 24 bytes are bars and the next 24 peaks. Track index 30 is the seventh of the upper
  // packet, hence bytes 6 and 30.
  EXPECT_EQ(low[24], 5);
  EXPECT_EQ(high[6], 11);
  EXPECT_EQ(high[30], 11);
  EXPECT_EQ(low[1] + high[0], 0);

  display->BitmaskFlag(1);
  Cycle();
  std::vector<uint8_t> bits = panel->Packet(0xC4);
  // Three bytes for each of 24 tracks, grouped by byte position: track 1 has bytes 0, 24 and 48.
  ASSERT_EQ(bits.size(), 72u);
  // Track 1: lamps 1-5 lit, the peak is lamp 5.
  EXPECT_EQ(bits[0], 0x60);
  EXPECT_EQ(bits[24], 0x7F);
  EXPECT_EQ(bits[48], 0x7F) << "lamps 17-21, 8 and 16 dark";
}

}  // namespace track_meters_test
