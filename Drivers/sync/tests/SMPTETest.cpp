// The timecode value: label to position and back on both conversion paths,
// drop-frame counting, pull-down sample rates, the day's wrap (before zero
// too) and the clamping of out-of-range fields.
#include <gtest/gtest.h>

#include <string>

#include "Drivers/sync/SMPTE.h"

namespace {

std::string Text(SMPTE const& tc) {
  char s[32];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d:%02d.%02d", tc.GetHours(), tc.GetMinutes(),
                tc.GetSeconds(), tc.GetFrames(), tc.GetSubFrames());
  return s;
}

struct Label {
  int h, m, s, f, sf;
};

}  // namespace

// Position of a label, and the label a position reads as, on both paths.
TEST(SMPTETest, KnownPositionsOnBothPaths) {
  struct Case {
    int rate;
    unsigned long sampleRate;
    Label label;
    long long sample;
  };
  Case const cases[] = {
      {5, 48000, {0, 0, 0, 1, 0}, 1600},
      {2, 48000, {0, 0, 0, 1, 0}, 1602},       // 1601.6 rounded
      {3, 48000, {0, 1, 0, 2, 0}, 2882880},    // first label of minute 1
      {3, 48000, {0, 10, 0, 0, 0}, 28799971},  // tenth minutes keep 00 and 01
      {3, 48000, {1, 0, 0, 0, 0}, 172799827},
      {5, 47952, {0, 0, 1, 0, 0}, 47952},  // pull-down 48000
      {2, 44056, {0, 0, 0, 1, 0}, 1470},   // the two 1001s cancel
      {5, 48000, {23, 59, 59, 29, 99}, 4147199984},
      {0, 48000, {0, 0, 1, 0, 0}, 48000},
      {1, 44100, {0, 0, 0, 1, 0}, 1764},
      {6, 48000, {0, 0, 0, 1, 0}, 2002},
      {7, 48000, {0, 1, 0, 0, 0}, 2882880},  // 23.976 "DF" drops nothing
  };
  for (Case const& c : cases) {
    for (int fp : {1, 0}) {
      SCOPED_TRACE("rate " + std::to_string(c.rate) + " at " + std::to_string(c.sampleRate) +
                   " path " + std::to_string(fp));
      SMPTE tc(static_cast<unsigned char>(c.label.h), static_cast<unsigned char>(c.label.m),
               static_cast<unsigned char>(c.label.s), static_cast<unsigned char>(c.label.f),
               static_cast<unsigned char>(c.label.sf), c.rate);
      SMPTE flag(c.rate, c.sampleRate, SampleNumber(0), fp);
      flag = tc;  // keeps the path of the target
      EXPECT_EQ(flag.FloatingPoint(), fp);
      EXPECT_EQ(flag.GetSample(c.sampleRate).Sample(), c.sample);
      SMPTE const back(c.rate, c.sampleRate, SampleNumber(c.sample), fp);
      EXPECT_EQ(Text(back), Text(tc));
    }
  }
}

TEST(SMPTETest, PositionsReadRoundedHalfUpToHundredths) {
  struct Case {
    int rate;
    long long sample;
    char const* text;
  };
  Case const cases[] = {
      {5, 799, "00:00:00:00.50"},  // 49.94 hundredths
      {5, 800, "00:00:00:00.50"},
      {3, 2882879, "00:01:00:02.00"},  // 179999.94 rounds up past the skipped labels
      {3, 2881800, "00:00:59:29.33"},
      {5, 4147200000LL, "00:00:00:00.00"},  // a day wraps
  };
  for (Case const& c : cases) {
    for (int fp : {1, 0}) {
      SCOPED_TRACE(std::to_string(c.sample) + " path " + std::to_string(fp));
      EXPECT_EQ(Text(SMPTE(c.rate, 48000, SampleNumber(c.sample), fp)), c.text);
    }
  }
}

// Before zero the value counts back from the end of the day, with drop frame
// too; beyond a day it goes on from the start of the next.
TEST(SMPTETest, PositionsOutsideTheDayWrapWithinIt) {
  for (int fp : {1, 0}) {
    SCOPED_TRACE(fp);
    EXPECT_EQ(Text(SMPTE(5, 48000, SampleNumber(-1600), fp)), "23:59:59:29.00");
    EXPECT_EQ(Text(SMPTE(3, 48000, SampleNumber(-1602), fp)), "23:59:59:29.00");
    EXPECT_EQ(Text(SMPTE(0, 48000, SampleNumber(-48000LL * 3600), fp)), "23:00:00:00.00");
    for (int rate = 0; rate < 8; rate++) {
      SCOPED_TRACE(rate);
      // Five days of labels, a whole number of samples at every code.
      long long const realFramesPerDay =
          rate == 3 || rate == 4 ? 2589408LL : GetMaxSMPTEFrames(rate) * 86400LL;
      long long const num = rate == 2 || rate == 3 || rate == 6 || rate == 7 ? 1001 : 1;
      long long const den = rate == 2 || rate == 3   ? 30000
                            : rate == 6 || rate == 7 ? 24000
                                                     : GetMaxSMPTEFrames(rate);
      long long const fiveDays = 5 * realFramesPerDay * 48000 * num / den;
      ASSERT_EQ(5 * realFramesPerDay * 48000 * num % den, 0);
      for (long long s : {0LL, 123456LL, 2882880LL, 172799827LL}) {
        EXPECT_EQ(Text(SMPTE(rate, 48000, SampleNumber(s + fiveDays), fp)),
                  Text(SMPTE(rate, 48000, SampleNumber(s), fp)))
            << s;
        EXPECT_EQ(Text(SMPTE(rate, 48000, SampleNumber(s - fiveDays), fp)),
                  Text(SMPTE(rate, 48000, SampleNumber(s), fp)))
            << s;
      }
    }
  }
}

// Every label of the first minutes, and of the minutes around each tenth
// minute and hour, reads back from its own position at every sample rate;
// consecutive labels lie one frame apart, so no label is skipped or doubled.
TEST(SMPTETest, EveryLabelRoundTripsThroughItsPosition) {
  unsigned long const sampleRates[] = {32000, 44100, 44056, 47952, 48000, 88200, 96000, 192000};
  struct Window {
    int fromMinute, minutes;
  };
  Window const windows[] = {{0, 3}, {9, 2}, {59, 2}, {599, 2}, {1438, 2}};
  for (int rate = 0; rate < 8; rate++) {
    bool const drop = rate == 3 || rate == 4;
    int const fps = GetMaxSMPTEFrames(rate);
    for (unsigned long sr : sampleRates) {
      for (int fp : {1, 0}) {
        SCOPED_TRACE("rate " + std::to_string(rate) + " at " + std::to_string(sr) + " path " +
                     std::to_string(fp));
        double const perFrame = sr / GetExactSMPTEFrequency(rate);
        for (Window const w : windows) {
          long long previous = -1;
          for (int minute = w.fromMinute; minute < w.fromMinute + w.minutes; minute++) {
            for (int second = 0; second < 60; second++) {
              for (int frame = 0; frame < fps; frame++) {
                if (drop && second == 0 && frame < 2 && minute % 10 != 0) continue;
                SMPTE label(static_cast<unsigned char>(minute / 60),
                            static_cast<unsigned char>(minute % 60),
                            static_cast<unsigned char>(second), static_cast<unsigned char>(frame),
                            0, rate);
                SMPTE typed(rate, sr, SampleNumber(0), fp);
                typed = label;
                long long const s = typed.GetSample(sr).Sample();
                SMPTE const back(rate, sr, SampleNumber(s), fp);
                ASSERT_EQ(Text(back), Text(label)) << s;
                if (previous >= 0) {
                  ASSERT_NEAR(static_cast<double>(s - previous), perFrame, 1.0) << Text(label);
                }
                previous = s;
              }
            }
          }
        }
      }
    }
  }
}

TEST(SMPTETest, FrameCountsWrapWithinTheDay) {
  SMPTE tc;
  tc.SetTotalFrames(-1);
  EXPECT_EQ(Text(tc), "23:59:59:29.00");
  EXPECT_EQ(tc.GetTotalFrames(), 30L * 86400 - 1);
  tc.SetTotalFrames(30L * 86400 + 31);
  EXPECT_EQ(Text(tc), "00:00:01:01.00");
  // Nominal labels: drop frame is not counted.
  EXPECT_EQ(SMPTE(0, 1, 0, 2, 0, 3).GetTotalFrames(), 1802);
  tc.SetRate(1);
  tc.SetTotalFrames(25);
  EXPECT_EQ(Text(tc), "00:00:01:00.00");
}

TEST(SMPTETest, FieldsOutOfRangeAreClamped) {
  SMPTE const tc(25, 61, 61, 40, 120, 1);
  EXPECT_EQ(Text(tc), "23:59:59:24.99");
  EXPECT_TRUE(tc.IsValid());
  SMPTE unknown(0, 0, 0, 29, 0, 42);  // codes outside 0-7 read as 30 fps
  EXPECT_EQ(unknown.GetMaxFrames(), 30);
  EXPECT_EQ(unknown.GetFrames(), 29);
  unknown.SetSubFrames(150);
  EXPECT_EQ(unknown.GetSubFrames(), 99);
  // A valid label that drop frame never produces still converts.
  EXPECT_EQ(SMPTE(0, 1, 0, 0, 0, 3).GetSample(48000).Sample(),
            SMPTE(0, 0, 59, 28, 0, 3).GetSample(48000).Sample());
}

TEST(SMPTETest, CopiesConvertInFloatingPoint) {
  SMPTE const integer(5, 48000, SampleNumber(1600), 0);
  EXPECT_EQ(integer.FloatingPoint(), 0);
  SMPTE const copy(integer);
  EXPECT_EQ(copy.FloatingPoint(), 1);
  EXPECT_EQ(Text(copy), "00:00:00:01.00");
  EXPECT_EQ(GetMaxSMPTEFrames(-1), 30);
  EXPECT_EQ(SMPTE(5, 0, SampleNumber(1600), 1).GetSample(0).Sample(), 0);  // no rate, no crash
}

// Drop-frame labels against the standard's own arithmetic: real frame n gets
// 18 labels per ten-minute block and 2 per further minute added. Code 3 at
// 47952 Hz and code 4 at 48000 Hz both have exactly 1600 samples per frame.
TEST(SMPTETest, DropFrameLabelsFollowTheStandard) {
  for (int const code : {3, 4}) {
    unsigned long const sr = code == 3 ? 47952 : 48000;
    for (long n : {0L, 1L, 1799L, 1800L, 1801L, 3597L, 3598L, 17981L, 17982L, 17983L, 107891L,
                   107892L, 1078919L, 2589407L}) {
      long const d = n / 17982, m = n % 17982;
      long label = n + 18 * d + (m >= 2 ? 2 * ((m - 2) / 1798) : 0);
      SMPTE expect;
      expect.SetTotalFrames(label);  // code 5 split of the label count
      for (int fp : {0, 1}) {
        SMPTE const tc(code, sr, SampleNumber(n * 1600), fp);
        EXPECT_EQ(Text(tc), Text(expect)) << "code " << code << " frame " << n << " fp " << fp;
        EXPECT_EQ(tc.GetSample(sr).Sample(), n * 1600) << "code " << code << " frame " << n;
      }
    }
  }
}

TEST(SMPTETest, RateTablesOfEveryCode) {
  struct Row {
    int fps;
    double exact, coarse;
  } const rows[8] = {
      {24, 24, 24}, {25, 25, 25}, {30, 30000.0 / 1001, 29.97},  {30, 30000.0 / 1001, 29.97},
      {30, 30, 30}, {30, 30, 30}, {24, 24000.0 / 1001, 23.976}, {24, 24000.0 / 1001, 23.976}};
  for (int code = 0; code < 8; ++code) {
    EXPECT_EQ(GetMaxSMPTEFrames(code), rows[code].fps) << code;
    EXPECT_DOUBLE_EQ(GetExactSMPTEFrequency(code), rows[code].exact) << code;
    EXPECT_DOUBLE_EQ(GetCoarseSMPTEFrequency(code), rows[code].coarse) << code;
    // One second of the code's real rate at 48 kHz reads as one second of labels
    // (drop frame only starts to skip at the minute).
    SMPTE const tc(code, 48000, SampleNumber(48000 * 10), 0);
    double const frames = 10 * rows[code].exact;
    SMPTE expect(0, 0, 0, 0, 0, code);
    expect.AddSubFrame(static_cast<long>(frames * 100 + 0.5));
    EXPECT_EQ(Text(tc), Text(expect)) << code;
  }
  EXPECT_DOUBLE_EQ(GetCoarseSMPTEFrequency(9), 30.0);
  EXPECT_EQ(SMPTE(0, 0, 0, 29, 0, 7).GetFrames(), 23);  // 23.976 "DF" drops nothing
}

TEST(SMPTETest, ArithmeticWrapsAndKeepsOrClearsSubframes) {
  SMPTE tc(23, 59, 59, 29, 0, 5);
  tc.AddFrame(1);
  EXPECT_EQ(Text(tc), "00:00:00:00.00");
  SMPTE sub(0, 0, 0, 5, 40, 5);
  sub.IncFrame();
  EXPECT_EQ(Text(sub), "00:00:00:06.00");
  SMPTE df(0, 0, 59, 29, 0, 3);
  df.AddFrame(1);
  EXPECT_EQ(Text(df), "00:01:00:00.00");  // a label drop frame skips; it still converts
  SMPTE a(0, 0, 1, 10, 30, 5);
  a.AddSubFrame(-80);
  EXPECT_EQ(Text(a), "00:00:01:09.50");
  SMPTE b(0, 0, 0, 0, 60, 5);
  b.AddSubFrame(150);
  EXPECT_EQ(Text(b), "00:00:00:02.10");
  SMPTE c(0, 0, 0, 0, 10, 5);
  c.AddSubFrame(-20);
  EXPECT_EQ(Text(c), "23:59:59:29.90");
  SMPTE h(22, 0, 0, 0, 0, 1);
  h.AddHour(3);
  h.AddMinute(-1);
  h.AddSecond(2);
  EXPECT_EQ(Text(h), "00:59:02:00.00");

  // b's fields are counted at the left operand's code.
  SMPTE const x(0, 0, 0, 20, 50, 1), y(0, 0, 1, 28, 60, 5);
  EXPECT_EQ(Text(x + y), "00:00:02:24.10");  // 20.50 + 25 + 28.60 frames at 25 fps
  EXPECT_EQ(Text(x - y), "23:59:58:16.90");
  SMPTE z(0, 0, 0, 0, 0, 5);
  z -= SMPTE(0, 0, 0, 0, 1, 5);
  EXPECT_EQ(Text(z), "23:59:59:29.99");

  SMPTE const fl(5, 48000, SampleNumber(1600), 0);
  SMPTE other(0, 0, 0, 1, 0, 5);
  EXPECT_FALSE(fl != other);  // the path is not compared
  other.SetRate(4);
  EXPECT_TRUE(fl != other);
  SMPTE count(30L * 3600 + 31);
  EXPECT_EQ(Text(count), "01:00:01:01.00");
  count.SetMinutes(75);
  EXPECT_EQ(count.GetMinutes(), 59);
}
