// The wheel counter's steps and limits and the static mappings.
#include <gtest/gtest.h>

#include "dialog/frame/WheelCounter.h"

TEST(WheelCounter, StepsByRangeAndClampsAtBothEnds) {
  struct Case {
    long min, max;
    int shift;
  };
  // The wider the range, the fewer ticks a value takes (1 << shift): 16 up to a range of 100, 8 up
  // to 500, 4 up to 2000 and 2 beyond. -5 to 3000 spans 3005.
  for (Case c : {Case{0, 9, 4}, Case{0, 100, 4}, Case{0, 101, 3}, Case{0, 500, 3}, Case{0, 501, 2},
                 Case{0, 2000, 2}, Case{0, 2001, 1}, Case{-5, 3000, 1}}) {
    SCOPED_TRACE(c.max);
    WheelCounter w(c.min, c.max, 7);
    EXPECT_EQ(w.Shift(), c.shift);
    EXPECT_EQ(w.Value(), c.min) << "a new counter shows its minimum";
  }

  WheelCounter w(0, 9, 0);
  // The count starts on the last tick of the minimum's step, 15, so one tick makes 16, and 16 >> 4
  // is 1.
  w.Add(1);
  EXPECT_EQ(w.Value(), 1) << "one tick up from the minimum";
  w.Add(1000);
  EXPECT_EQ(w.Value(), 9);
  // The top is the last tick of its step, 9 * 16 + 15, so 8 comes only after 16 ticks down, at
  // 143. The lower limit is 15, not 0.
  EXPECT_EQ(w.Count(), 159);
  w.Add(-1);
  EXPECT_EQ(w.Value(), 9) << "leaving the maximum takes a whole step";
  w.Add(-15);
  EXPECT_EQ(w.Value(), 8);
  w.Add(-100000);
  EXPECT_EQ(w.Count(), 15);
  EXPECT_EQ(w.Value(), 0);

  // 5 * 16 + 8 = 88. Eight ticks down, 80 still belongs to 5, and 79 is 4.
  w.Value(5);
  EXPECT_EQ(w.Count(), 88) << "the middle of the step";
  w.Add(-8);
  EXPECT_EQ(w.Value(), 5);
  w.Add(-1);
  EXPECT_EQ(w.Value(), 4);

  WheelCounter wide(0, 3000, 4);
  wide.Add(2);
  EXPECT_EQ(wide.Value(), 1) << "two ticks a step";
  wide.Add(2);
  EXPECT_EQ(wide.Value(), 2);
  wide.Add(1 << 30);
  EXPECT_EQ(wide.Value(), 3000) << "a huge turn stops at the maximum";
}

TEST(Map, WheelStripAndRange) {
  struct Case {
    char const* what;
    long got, want;
  };
  // Wheel speeds are clamped to -33..33. An empty input range gives the output's minimum, as there
  // is no span to divide by. The strip's top is 127 of 128 parts: 0x7000000 * 127 / 128 =
  // 0x6F20000, whose product does not fit in 32 bits.
  Case const cases[] = {
      {"wheel 0..1000 slowest", Map::Wheel(-33, 0, 1000, 0), 0},
      {"wheel 0..1000 still", Map::Wheel(0, 0, 1000, 0), 25},
      {"wheel 0..1000 fastest", Map::Wheel(33, 0, 1000, 0), 50},
      {"wheel 0..10 narrows to -1..1", Map::Wheel(0, 0, 10, 0), 0},
      {"wheel 0..10 fastest", Map::Wheel(33, 0, 10, 0), 1},
      {"wheel 0..10 slowest", Map::Wheel(-33, 0, 10, 0), -1},
      {"wheel exact, speed clamped", Map::Wheel(50, 0, 1000, 1), 1000},
      {"wheel exact, negative speed clamped", Map::WheelLong(-99, -10, 10, 1), -10},
      {"strip clamped high", Map::Strip(200, 0, 9), 9},
      {"strip clamped low", Map::Strip(-5, 0, 9), 0},
      {"strip middle", Map::Strip(64, 0, 9), 5},
      {"strip over sample positions", Map::StripLong(127, 0, 0x7000000), 0x6F20000},
      {"range single output", Map::Range(7, 0, 0, 5, 5), 5},
      {"range empty input", Map::Range(7, 3, 3, 0, 10), 0},
      {"range clamped", Map::Range(20, 0, 10, 100, 200), 200},
      {"range inside", Map::Range(5, 0, 10, 100, 200), 150},
      {"range reversed output", Map::RangeLong(2, 0, 10, 100, 0), 80},
  };
  for (Case const& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}
