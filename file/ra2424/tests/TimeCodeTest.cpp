/*
 * Checks time-code arithmetic by building values, converting them to label fields and back, and
 * comparing the results with hand-worked numbers. A value in seconds goes in through SetVal, a
 * field struct, a sample index or a film count, and comes out as seconds, frames, samples or
 * fields. Many cases sit on a boundary: the end of a day, a dropped label, half a frame, one frame
 * below zero. Others run the column arithmetic under the labels directly, and one walks every
 * frame of a drop-frame day. The rate code chosen for a value decides its day length and its
 * labels.
 */
#include "file/ra2424/TimeCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Takes days after the subframes, whereas ExpectFields takes them first, so the two argument lists
// can't be copied from one to the other.
TimeCodeData Tc(int h, int m, int s, int f, int sub = 0, int days = 0, unsigned char neg = 0) {
  return {.Days = days,
          .hours = h,
          .minutes = m,
          .seconds = s,
          .frames = f,
          .subframes = sub,
          .negative = neg};
}

// Days, hours, minutes, seconds, frames, subframes, negative.
void ExpectFields(const TimeCodeData& t, int days, int h, int m, int s, int f, int sub, bool neg,
                  const char* what) {
  EXPECT_EQ(std::make_tuple(t.Days, t.hours, t.minutes, t.seconds, t.frames, t.subframes,
                            t.negative != 0),
            std::make_tuple(days, h, m, s, f, sub, neg))
      << what;
}

// The value goes through SetVal and so is wrapped before the caller sees it: Val(176400,
// TC_FPS_30) holds 90000.
TimeCode Val(double v, FpsTct code, unsigned char range12 = 0) {
  TimeCode t(0, range12, code, 0);
  t.SetVal(v);
  return t;
}

TEST(TimeCode, RateTable) {
  struct Case {
    FpsTct code;
    int fps;
    bool drop;
    // Seconds in 24 hours of labels. Drop-frame skips 2 labels in 54 minutes of each hour, 2592 a
    // day, which leaves 2589408 frames; divided by 30 that is 86313.6.
    double day;
    int tct;
    // What GetFpsTct reports. The two TC_FPS_AS_30 codes read as TC_FPS_30, while GetFpsTctActual
    // still returns the code that was stored.
    FpsTct readAs;
  } cases[] = {
      {TC_FPS_30, 30, false, 86400, 0, TC_FPS_30},
      {TC_FPS_30DF, 30, true, 86313.6, 1, TC_FPS_30DF},
      {TC_FPS_25, 25, false, 86400, 2, TC_FPS_25},
      {TC_FPS_24, 24, false, 86400, 3, TC_FPS_24},
      {TC_FPS_30_ALT, 30, false, 86400, 0, TC_FPS_30_ALT},
      {TC_FPS_30DF_ALT, 30, true, 86313.6, 1, TC_FPS_30DF_ALT},
      {TC_FPS_25_ALT, 25, false, 86400, 2, TC_FPS_25_ALT},
      {TC_FPS_24_ALT, 24, false, 86400, 3, TC_FPS_24_ALT},
      {TC_FPS_AS_30_14, 30, false, 86400, 0, TC_FPS_30},
      {TC_FPS_AS_30_15, 30, false, 86400, 0, TC_FPS_30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TimeCode t(0, 0, c.code, 0);
    EXPECT_EQ(t.GetFpsTct(), c.readAs);
    EXPECT_EQ(t.GetFpsTctActual(), c.code);
    EXPECT_EQ(t.GetTctBin(), c.fps);
    EXPECT_EQ(t.IsDropFrame(), c.drop);
    EXPECT_DOUBLE_EQ(t.Get24HrsVal(), c.day);
    EXPECT_EQ(t.ExtractTct(), c.tct);
    EXPECT_DOUBLE_EQ(t.OneFrame(), 1.0 / c.fps);

    // One second and one frame in fields, back and forth.
    TimeCode a(Tc(1, 2, 3, c.fps - 1, 50), 0, 0, c.code, 0);
    TimeCodeData back = a;
    ExpectFields(back, 0, 1, 2, 3, c.fps - 1, 50, false, "fields");
    EXPECT_EQ(a.FrameDiff(a), 0);
    TimeCode b(Tc(0, 0, 1, 0), 0, 0, c.code, 0);
    TimeCode z(Tc(0, 0, 0, 0), 0, 0, c.code, 0);
    // Holds for the drop-frame codes too, because no label is skipped before the first full
    // minute: label 00:00:01;00 is frame 30.
    EXPECT_EQ(b.FrameDiff(z), c.fps);
    TimeCode n = z;
    ++n;
    EXPECT_EQ(n.GetFrameCount(), 1);
    EXPECT_EQ((n + b).GetFrameCount(), c.fps + 1);
    EXPECT_EQ((b - n).GetFrameCount(), c.fps - 1);
    TimeCode old = n++;
    EXPECT_EQ(old.GetFrameCount(), 1);
    EXPECT_EQ(n.GetFrameCount(), 2);
    --n;
    n--;
    EXPECT_TRUE(n.IsZero());
    n.FrameInc(2.5f);
    EXPECT_DOUBLE_EQ(n.GetFrameCountDbl(), 2.5);
    EXPECT_EQ(n.GetFrameCount(), 3);  // halves away from zero
    // A negative count comes out of the extended fields as a magnitude of 3 with the negative flag
    // set, not as negative columns.
    n.PutFrameCount(-3);
    EXPECT_TRUE(n.IsNegative());
    TimeCodeData neg = n.GetExtendedTimeCodeData();
    ExpectFields(neg, 0, 0, 0, 0, 3, 0, true, "extended negative");
  }
}

TEST(TimeCode, PartEdgeCases) {
  // Drop-frame labels.
  TimeCode df(Tc(0, 1, 0, 0), 0, 0, TC_FPS_30DF, 0);
  ExpectFields(df, 0, 0, 1, 0, 2, 0, false, "00:01:00;00 reads as ;02");
  TimeCode ten(Tc(0, 10, 0, 0), 0, 0, TC_FPS_30DF, 0);
  // Ten minutes hold 18000 labels at 30 a second; nine of those minutes skip two each, leaving
  // 17982 frames, and 17982 / 30 is 599.4 seconds.
  EXPECT_NEAR(ten.GetVal(), 599.4, 1e-9);
  EXPECT_EQ(ten.GetFrameCount(), 17982);

  // A drop-frame day wraps.
  TimeCode day(0, 0, TC_FPS_30DF, 0);
  double v = 86313.6;
  // ClampVal rewrites its first argument and returns a day count. Both commands bring one full day
  // to zero, but only TC_CLAMP_EXT reports the day it took off, so v has to be set again between
  // the calls.
  EXPECT_EQ(day.ClampVal(v, TC_CLAMP_DAY, 24), 0);
  EXPECT_DOUBLE_EQ(v, 0.0);
  v = 86313.6;
  EXPECT_EQ(day.ClampVal(v, TC_CLAMP_EXT, 24), 1);
  EXPECT_DOUBLE_EQ(v, 0.0);

  // SetVal keeps [-2 days, 2 days).
  EXPECT_DOUBLE_EQ(Val(176400, TC_FPS_30).GetVal(), 90000);
  EXPECT_DOUBLE_EQ(Val(-176400, TC_FPS_30).GetVal(), -90000);

  // One frame below zero.
  TimeCode m1 = Val(-1.0 / 30, TC_FPS_30);
  // The plain conversion shows a negative value as a time of the previous day, while the extended
  // one keeps the sign. With the 12-hour range set, the plain conversion is signed as well, so 13
  // hours reads as 13 - 24 = -11 hours.
  ExpectFields(static_cast<TimeCodeData>(m1), 0, 23, 59, 59, 29, 0, false, "wrapped into the day");
  ExpectFields(m1.GetExtendedTimeCodeData(), 0, 0, 0, 0, 1, 0, true, "extended");
  TimeCode m12 = Val(-1.0 / 30, TC_FPS_30, 1);
  ExpectFields(static_cast<TimeCodeData>(m12), 0, 0, 0, 0, 1, 0, true, "12-hour range");
  ExpectFields(static_cast<TimeCodeData>(Val(13 * 3600, TC_FPS_30, 1)), 0, 11, 0, 0, 0, 0, true,
               "13 h");

  // Samples round halves away from zero.
  TimeCode s(0, 0, TC_FPS_30, 0);
  EXPECT_EQ(s.ConvertToSampleIndex(0.5 / 48000), 1);
  EXPECT_EQ(s.ConvertToSampleIndex(-0.5 / 48000), -1);

  TimeCode one(Tc(0, 0, 1, 0), 0, 0, TC_FPS_25, 0), zero(Tc(0, 0, 0, 0), 0, 0, TC_FPS_25, 0);
  EXPECT_EQ(one.FrameDiff(zero), 25);

  // Tolerance.
  EXPECT_TRUE(Val(1.0, TC_FPS_30) == Val(1.0 + 1.0 / 4000000, TC_FPS_30));
  EXPECT_FALSE(Val(1.0, TC_FPS_30) != Val(1.0 + 1.0 / 4000000, TC_FPS_30));
  EXPECT_TRUE(Val(1.0, TC_FPS_30) != Val(1.0 + 1.0 / 1000000, TC_FPS_30));
  EXPECT_FALSE(Val(1.0 / 1000000, TC_FPS_30).IsZero());
  EXPECT_TRUE(Val(1.0 / 4000000, TC_FPS_30).IsZero());
  EXPECT_FALSE(Val(-1.0 / 4000000, TC_FPS_30).IsNegative());

  long long n = -3;
  // The count is converted in place: -3 at double rate is -1.5, which rounds away from zero to -2.
  // The return value is the rate, as the RATE_X1 call below shows.
  TimeCode::SampleConvertToX1(n, RATE_X2);
  EXPECT_EQ(n, -2);
  n = 3;
  TimeCode::SampleConvertFromX1(n, RATE_X4);
  EXPECT_EQ(n, 12);
  n = 7;
  EXPECT_EQ(TimeCode::SampleConvertToX1(n, RATE_X1), RATE_X1);
  EXPECT_EQ(n, 7);

  // Film.
  FeetFramesData f;
  f.feet = 1;
  TimeCode foot(f, 0, 0, TC_FPS_25, 0);
  // One foot is 16 frames, and they are counted at 30 a second although the rate code is
  // TC_FPS_25.
  EXPECT_DOUBLE_EQ(foot.GetVal(), 16.0 / 30);
  FeetFramesData f17;
  f17.frames = 17;
  FeetFramesData back = TimeCode(f17, 0, 0, TC_FPS_24, 0);
  EXPECT_EQ(back.feet, 1);
  EXPECT_EQ(back.frames, 1);
  EXPECT_EQ(back.negative, 0);

  // Reader clamp.
  TimeCode r = Val(7 * 3600, TC_FPS_30);
  // With a reader hour of 6, times from 6 hours up belong to the day before: 7 - 24 = -17 hours,
  // while 5 hours stays as it is.
  r.ReaderClamp(6);
  EXPECT_DOUBLE_EQ(r.GetVal(), -17 * 3600);
  TimeCode r5 = Val(5 * 3600, TC_FPS_30);
  r5.ReaderClamp(6);
  EXPECT_DOUBLE_EQ(r5.GetVal(), 5 * 3600);
  TimeCode r0 = Val(-3600, TC_FPS_30);
  r0.ReaderClamp(0);  // hour out of 1..23: the plain day
  EXPECT_DOUBLE_EQ(r0.GetVal(), 23 * 3600);

  // Carries.
  ExpectFields(TimeCode(Tc(0, 0, 75, 0), 0, 0, TC_FPS_30, 0), 0, 0, 1, 15, 0, 0, false, "75 s");
  // Hours beyond 23 carry into the day column and are not lost: 25 hours is 90000 seconds, shown
  // as one day and one hour.
  TimeCode h25(Tc(25, 0, 0, 0), 0, 0, TC_FPS_30, 0);
  EXPECT_DOUBLE_EQ(h25.GetVal(), 86400 + 3600);
  ExpectFields(h25.GetExtendedTimeCodeData(), 1, 1, 0, 0, 0, 0, false, "25 h");
}

// Each row gives a value, the command, the reader hour, the value left behind and the returned day
// count. Ranges are half open, so D / 2 turns into -D / 2 under TC_CLAMP_12HR. TC_CLAMP_EXT keeps
// the sign and returns a positive count even for -1.5 days. An unknown command, here 9, acts like
// TC_CLAMP_DAY.
TEST(TimeCode, ClampCommandsTable) {
  const double D = 86400;
  struct Case {
    double in;
    TcValClampCmd cmd;
    unsigned long h;
    double out;
    long days;
  } cases[] = {
      {-1, TC_CLAMP_DAY, 24, D - 1, 0},
      {D, TC_CLAMP_DAY, 24, 0, 0},
      {3 * D + 5, TC_CLAMP_DAY, 24, 5, 0},
      {D / 2, TC_CLAMP_12HR, 24, -D / 2, 0},
      {-D / 2, TC_CLAMP_12HR, 24, -D / 2, 0},
      {1.5 * D, TC_CLAMP_EXT, 24, 0.5 * D, 1},
      {-1.5 * D, TC_CLAMP_EXT, 24, -0.5 * D, 1},
      {-D, TC_CLAMP_EXT, 24, -D, 0},
      {2 * D, TC_CLAMP_2DAYS, 24, D, 0},
      {7 * 3600, TC_CLAMP_READER, 6, -17 * 3600, 0},
      {-19 * 3600, TC_CLAMP_READER, 6, 5 * 3600, 0},
      {-1, static_cast<TcValClampCmd>(9), 24, D - 1, 0},
  };
  TimeCode t(0, 0, TC_FPS_30, 0);
  for (const Case& c : cases) {
    double v = c.in;
    EXPECT_EQ(t.ClampVal(v, c.cmd, c.h), c.days) << c.in << " cmd " << c.cmd;
    EXPECT_DOUBLE_EQ(v, c.out) << c.in << " cmd " << c.cmd;
  }
  double bad = std::nan("");
  t.ClampVal(bad, TC_CLAMP_DAY, 24);
  EXPECT_DOUBLE_EQ(bad, 0.0);  // not a number: taken as zero
  t.SetVal(INFINITY);
  EXPECT_DOUBLE_EQ(t.GetVal(), 0.0);
}

TEST(TimeCode, ChangingTheCodeRewrapsTheValue) {
  // This is 172791.36 seconds, within two full days of 172800 but beyond two drop-frame days of
  // 172627.2, so the change of code takes off one drop-frame day. The 1.9-day value, 164160
  // seconds, fits under both limits.
  TimeCode t = Val(1.9999 * 86400, TC_FPS_30);
  EXPECT_EQ(t.SetFpsTct(TC_FPS_30DF), TC_FPS_30DF);  // two drop-frame days are shorter
  EXPECT_NEAR(t.GetVal(), 1.9999 * 86400 - 86313.6, 1e-6);
  TimeCode u = Val(1.9 * 86400, TC_FPS_30);
  u.SetFpsTct(TC_FPS_30DF);  // still in range: unchanged
  EXPECT_DOUBLE_EQ(u.GetVal(), 1.9 * 86400);
}

TEST(TimeCode, DropFrameLabelsForEveryFrameOfADay) {
  // Every count gets the standard label, never a dropped one, and reads back.
  long prevMinuteLabel = -1;
  // The bound is the frame count of a drop-frame day. Each count is first split as if no label
  // were dropped, then NdfToDf shifts it: count 1800 splits into 00:01:00:00 and becomes
  // 00:01:00;02.
  for (long n = 0; n < 2589408; ++n) {
    TimeCodeData t = Tc(0, 0, 0, 0);
    t.frames = static_cast<int>(n % 30);
    t.seconds = static_cast<int>(n / 30 % 60);
    t.minutes = static_cast<int>(n / 1800 % 60);
    t.hours = static_cast<int>(n / 108000);
    TimeCodeDataUtil::NdfToDf(t);
    ASSERT_LT(t.hours, 24);
    // Frames 0 and 1 of second 0 must not appear except in minutes divisible by ten. ASSERT ends
    // the test at the first bad label, which avoids a flood of messages from millions of rounds.
    ASSERT_FALSE(t.seconds == 0 && t.minutes % 10 != 0 && t.frames < 2) << n;
    TimeCodeData copy = t;
    TimeCodeDataUtil::DfToNdf(copy);
    long back = ((copy.hours * 60L + copy.minutes) * 60 + copy.seconds) * 30 + copy.frames;
    ASSERT_EQ(back, n);
    // After the loop this holds the minute of the last count, which shows that the walk really
    // reached the end of an hour.
    prevMinuteLabel = t.minutes;
  }
  EXPECT_EQ(prevMinuteLabel, 59);
  // The last frame of the day is 23:59:59;29.
  TimeCode last = Val(2589407.0 / 30, TC_FPS_30DF);
  ExpectFields(static_cast<TimeCodeData>(last), 0, 23, 59, 59, 29, 0, false, "last DF frame");
}

TEST(TimeCode, ColumnArithmetic) {
  TimeCodeData a = Tc(23, 59, 59, 29, 99, 1);
  TimeCodeData one = Tc(0, 0, 0, 0, 1);
  // One subframe ripples through every column. Days holds only 0 or 1, so the arithmetic is modulo
  // two days and the carry out of Days is the return value.
  EXPECT_EQ(TimeCodeDataUtil::UnsignedAdd(a, one, 30), 1);  // out of Days
  ExpectFields(a, 0, 0, 0, 0, 0, 0, false, "wrap two days");

  TimeCodeData c = Tc(0, 0, 0, 1);
  // The complement is two days less the value. Adding it to one hour gives two days and one hour
  // less a frame, and the two days fall off the top.
  TimeCodeDataUtil::UnsignedInvert(c, 30);
  ExpectFields(c, 1, 23, 59, 59, 29, 0, false, "complement of one frame");
  TimeCodeData x = Tc(1, 0, 0, 0);
  TimeCodeDataUtil::UnsignedAdd(x, c, 30);  // adding a complement subtracts
  ExpectFields(x, 0, 0, 59, 59, 29, 0, false, "one hour less a frame");

  int col = 0;
  EXPECT_EQ(TimeCodeDataUtil::InvCol(col, 60, 0), 0);
  EXPECT_EQ(col, 0);
  col = 0;
  // InvCol yields limit - column - borrow and passes a borrow on: 60 - 0 - 1 = 59. Zero without a
  // borrow has to stay zero, not become 60.
  EXPECT_EQ(TimeCodeDataUtil::InvCol(col, 60, 1), 1);
  EXPECT_EQ(col, 59);
  col = 250;
  EXPECT_EQ(TimeCodeDataUtil::AddCol(col, 0, 100, 0), 2);
  EXPECT_EQ(col, 50);
  col = -5;
  // The carry can be negative, and the column still ends within its limit: -5 becomes 55 with one
  // borrowed from the next column.
  EXPECT_EQ(TimeCodeDataUtil::AddCol(col, 0, 60, 0), -1);
  EXPECT_EQ(col, 55);

  TimeCodeData neg = Tc(-1, -2, -3, -4, -5);
  TimeCodeDataUtil::Fix(neg, 25);
  ExpectFields(neg, 0, 1, 2, 3, 4, 5, false, "absolute values");
  TimeCodeData df = Tc(0, 3, 0, 1);
  TimeCodeDataUtil::DfFix(df);
  EXPECT_EQ(df.frames, 2);
  TimeCodeData df10 = Tc(0, 20, 0, 0);
  TimeCodeDataUtil::DfFix(df10);
  EXPECT_EQ(df10.frames, 0);  // tenth minutes keep ;00

  FeetFramesData f;
  f.feet = -2;
  f.frames = 33;
  f.subframes = 150;
  // Signs go first, then carries move up: 150 subframes give 1 frame and 50 left, 34 frames give 2
  // feet and 2 left, and 2 + 2 makes 4 feet.
  FeetFramesDataUtil::Fix(f, 16);
  EXPECT_EQ(f.feet, 4);
  EXPECT_EQ(f.frames, 2);
  EXPECT_EQ(f.subframes, 50);
}

TEST(TimeCode, SamplesAndUtilRate) {
  TimeCode t(48000LL * 3600, 0, 0, TC_FPS_25, 0);
  EXPECT_DOUBLE_EQ(t.GetVal(), 3600);
  EXPECT_EQ(static_cast<long long>(t), 48000LL * 3600);
  EXPECT_EQ(t.GetSyncX1SampleIndex(), 48000LL * 3600);
  TimeCode late = Val(13 * 3600, TC_FPS_30);
  // The offset is signed around midnight, so 13 hours counts as 11 hours before it.
  EXPECT_EQ(late.GetSampleOffset(), -11LL * 3600 * 48000);
  EXPECT_EQ(late.GetSyncX1SampleOffset(), late.GetSampleOffset());
  late.PutSyncX1SampleIndex(96000);
  EXPECT_DOUBLE_EQ(late.GetVal(), 2.0);

  TimeCodeUtil u(2.0, 44100);
  EXPECT_EQ(u.GetFpsTctActual(), TC_FPS_AS_30_15);
  EXPECT_EQ(u.GetFpsTct(), TC_FPS_30);
  EXPECT_DOUBLE_EQ(u.GetSamplesPerSec(), 44100);
  // The conversion to samples uses the object's own rate, 2 * 44100, whereas
  // ConvertFromSampleIndex below ignores that rate.
  EXPECT_EQ(static_cast<long long>(u), 88200);
  long long idx = 48000;
  u.ConvertFromSampleIndex(idx);  // always 48 kHz in
  EXPECT_DOUBLE_EQ(u.GetVal(), 1.0);
  TimeCodeUtil d;
  EXPECT_DOUBLE_EQ(d.GetSamplesPerSec(), 48000);
}

TEST(TimeCode, CopiesCompareAndKeepTheirBytes) {
  TimeCode a(7, 1, TC_FPS_25, 9);
  a.SetVal(10);
  TimeCode b(1, 0, TC_FPS_30, 2);
  b.SetVal(3);
  // The result takes its rate code, range and user bytes from the left operand; the right one
  // gives only its value. CopyVal below likewise changes nothing but the value.
  TimeCode sum = a + b;
  EXPECT_EQ(sum.GetUser1(), 7);
  EXPECT_EQ(sum.GetUserRange12Hr(), 1);
  EXPECT_EQ(sum.GetUser2(), 9);
  EXPECT_EQ(sum.GetFpsTct(), TC_FPS_25);
  EXPECT_DOUBLE_EQ(sum.GetVal(), 13);
  EXPECT_DOUBLE_EQ((-a).GetVal(), -10);
  EXPECT_DOUBLE_EQ((+a).GetVal(), 10);
  TimeCode r = (a -= b);
  EXPECT_DOUBLE_EQ(a.GetVal(), 7);
  EXPECT_DOUBLE_EQ(r.GetVal(), 7);
  a += b;
  EXPECT_DOUBLE_EQ(a.GetVal(), 10);
  TimeCode c = b.CopyVal(a);
  EXPECT_DOUBLE_EQ(b.GetVal(), 10);
  EXPECT_EQ(b.GetFpsTct(), TC_FPS_30);
  EXPECT_EQ(c.GetUser1(), 1);

  // Whole-frame comparison.
  TimeCode x = Val(1.0, TC_FPS_30), y = Val(1.0 + 0.5 / 30, TC_FPS_30);
  // y is at 30.5 frames and x at 30. The second argument decides whether that half frame counts: 0
  // makes them equal, 1 puts x first.
  EXPECT_EQ(x.CompareFrames(y, 0, TC_CLAMP_EXT), 0);
  EXPECT_EQ(x.CompareFrames(y, 1, TC_CLAMP_EXT), -1);
  // Negative values must be ordered by sign and not by magnitude, so -2 seconds comes before -1.
  TimeCode neg1 = Val(-2.0, TC_FPS_30), neg2 = Val(-1.0, TC_FPS_30);
  EXPECT_EQ(neg1.CompareFrames(neg2, 0, TC_CLAMP_EXT), -1);
  EXPECT_EQ(neg2.CompareFrames(neg1, 0, TC_CLAMP_EXT), 1);
  EXPECT_EQ(neg2.CompareFrames(x, 0, TC_CLAMP_EXT), -1);
  EXPECT_EQ(x.CompareFrames(neg2, 0, TC_CLAMP_EXT), 1);
}

}  // namespace
