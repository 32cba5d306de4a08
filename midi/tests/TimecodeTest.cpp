// The frame counter both ways at every rate, across the drop-frame minutes,
// with the 24-hour wrap and the result codes.
#include <gtest/gtest.h>

#include <string>

#include "midi/Timecode.h"

namespace timecode_test {

namespace {

std::string Text(Timecode const& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", t.Hours(), t.Minutes(), t.Seconds(),
                t.Frames());
  return text;
}

struct Case {
  int fps, drop;
  int h, m, s, f;
  long total;
};

// Totals worked out by hand: drop frame skips frames 0 and 1 of every minute
// but each tenth.
Case const kCases[] = {
    {24, 0, 0, 0, 0, 0, 0},
    {24, 0, 0, 0, 59, 23, 1439},
    {24, 0, 0, 1, 0, 0, 1440},
    {24, 0, 1, 0, 0, 0, 86400},
    {24, 0, 23, 59, 59, 23, 2073599},
    {25, 0, 0, 0, 1, 0, 25},
    {25, 0, 0, 10, 0, 0, 15000},
    {25, 0, 10, 0, 0, 0, 900000},
    {25, 0, 23, 59, 59, 24, 2159999},
    {30, 0, 0, 1, 0, 0, 1800},
    {30, 0, 0, 59, 59, 29, 107999},
    {30, 0, 23, 59, 59, 29, 2591999},
    {30, 1, 0, 0, 59, 29, 1799},
    {30, 1, 0, 1, 0, 2, 1800},
    {30, 1, 0, 1, 59, 29, 3597},
    {30, 1, 0, 2, 0, 2, 3598},
    {30, 1, 0, 9, 59, 29, 17981},
    {30, 1, 0, 10, 0, 0, 17982},
    {30, 1, 0, 10, 0, 1, 17983},
    {30, 1, 0, 11, 0, 2, 19782},
    {30, 1, 1, 0, 0, 0, 107892},
    {30, 1, 10, 39, 0, 2, 10 * 107892L + 3 * 17982 + 1800 + 8 * 1798},
    {30, 1, 23, 59, 59, 29, 2589407},
};

TEST(TimecodeTest, ConvertsBothWaysAtEveryRate) {
  for (Case const& c : kCases) {
    SCOPED_TRACE(std::to_string(c.fps) + (c.drop ? " drop " : " ") + std::to_string(c.h) + ":" +
                 std::to_string(c.m) + ":" + std::to_string(c.s) + ":" + std::to_string(c.f));
    Timecode t;
    EXPECT_EQ(t.SetTimecode(static_cast<unsigned char>(c.h), static_cast<unsigned char>(c.m),
                            static_cast<unsigned char>(c.s), static_cast<unsigned char>(c.f),
                            static_cast<unsigned char>(c.fps), static_cast<unsigned short>(c.drop),
                            0, 0, 1),
              0);
    EXPECT_EQ(t.TotalFrames(), c.total);
    EXPECT_EQ(t.Hours(), c.h);
    EXPECT_EQ(t.Minutes(), c.m);
    EXPECT_EQ(t.Seconds(), c.s);
    EXPECT_EQ(t.Frames(), c.f);
  }
}

// Stepping one frame at a time through the first eleven minutes of drop
// frame visits every label once, in order, and never a dropped one.
TEST(TimecodeTest, StepsThroughDropFrameLabelsInOrder) {
  Timecode t;
  t.SetTimecode(0, 0, 0, 0, 30, 1, 0, 1, 1);
  long previous = -1;
  for (long n = 1; n <= 11 * 1800; ++n) {
    ASSERT_EQ(t.AddStep(), 0);
    long const label = ((t.Hours() * 60L + t.Minutes()) * 60 + t.Seconds()) * 30 + t.Frames();
    ASSERT_GT(label, previous) << Text(t);
    bool const dropped = t.Minutes() % 10 != 0 && t.Seconds() == 0 && t.Frames() < 2;
    ASSERT_FALSE(dropped) << Text(t);
    // The label read back as input gives the same count.
    Timecode back;
    back.SetTimecode(t.Hours(), t.Minutes(), t.Seconds(), t.Frames(), 30, 1, 0, 0, 0);
    ASSERT_EQ(back.TotalFrames(), n) << Text(t);
    previous = label;
  }
}

TEST(TimecodeTest, ResultCodes) {
  Timecode t;
  EXPECT_EQ(t.SetTimecode(0, 1, 0, 0, 30, 1, 0, 0, 1), Timecode::kDroppedFrame);
  EXPECT_EQ(t.SetTimecode(0, 1, 0, 1, 30, 1, 0, 0, 1), Timecode::kDroppedFrame);
  EXPECT_EQ(t.SetTimecode(0, 10, 0, 0, 30, 1, 0, 0, 1), 0);
  EXPECT_EQ(t.SetTimecode(10, 0, 0, 30, 30, 0, 0, 0, 1), Timecode::kInvalidTime);
  EXPECT_EQ(t.SetTimecode(24, 0, 0, 0, 25, 0, 0, 0, 1) & Timecode::kInvalidTime,
            Timecode::kInvalidTime);
  EXPECT_EQ(t.SetTimecode(0, 60, 0, 0, 25, 0, 0, 0, 1), Timecode::kInvalidTime);
  EXPECT_EQ(t.SetTimecode(0, 0, 0, 24, 24, 0, 0, 0, 1), Timecode::kInvalidTime);
  // An offset below the start of the day wraps, as a step does.
  EXPECT_EQ(t.SetTimecode(0, 0, 0, 0, 25, 0, -1, 0, 1), Timecode::kBelowZero);
  EXPECT_EQ(Text(t), "23:59:59:24");
}

TEST(TimecodeTest, RollsOverOrClampsAtTheDay) {
  struct Roll {
    int fps, drop, h, m, s, f;
    long step;
    int rollOver;
    char const* after;
    int code;
  } const rolls[] = {
      {25, 0, 0, 0, 0, 0, -1, 1, "23:59:59:24", Timecode::kBelowZero},
      {25, 0, 0, 0, 0, 0, -1, 0, "00:00:00:00", Timecode::kBelowZero},
      {24, 0, 23, 59, 59, 23, 1, 1, "00:00:00:00", Timecode::kPastDay},
      {24, 0, 23, 59, 59, 23, 1, 0, "23:59:59:23", Timecode::kPastDay},
      {30, 1, 23, 59, 59, 29, 2, 1, "00:00:00:01", Timecode::kPastDay},
      {30, 1, 0, 0, 0, 1, -2, 1, "23:59:59:29", Timecode::kBelowZero},
      {30, 0, 23, 59, 59, 28, 1, 0, "23:59:59:29", 0},
  };
  for (Roll const& r : rolls) {
    Timecode t;
    t.SetTimecode(static_cast<unsigned char>(r.h), static_cast<unsigned char>(r.m),
                  static_cast<unsigned char>(r.s), static_cast<unsigned char>(r.f),
                  static_cast<unsigned char>(r.fps), static_cast<unsigned short>(r.drop), 0, r.step,
                  static_cast<unsigned short>(r.rollOver));
    EXPECT_EQ(t.AddStep(), r.code) << r.after;
    EXPECT_EQ(Text(t), r.after);
  }
}

// A rate without a day (not 24, 25 or 30) neither wraps nor crashes; a rate
// of 0 frames gives no time at all.
TEST(TimecodeTest, OddRatesStaySafe) {
  Timecode t;
  EXPECT_EQ(t.SetTimecode(0, 0, 0, 0, 0, 0, 0, 1, 1) & Timecode::kInvalidTime,
            Timecode::kInvalidTime);
  EXPECT_EQ(t.AddStep(), 0);
  EXPECT_EQ(Text(t), "00:00:00:00");
  EXPECT_EQ(t.SetTimecode(0, 0, 1, 0, 50, 0, 0, -100, 1), 0);
  EXPECT_EQ(t.AddStep(), 0);
  EXPECT_EQ(t.TotalFrames(), -50);
}

}  // namespace

}  // namespace timecode_test
