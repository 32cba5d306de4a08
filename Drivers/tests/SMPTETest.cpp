// The timecode value: label to position and back on both conversion paths,
// drop-frame counting, pull-down sample rates, the day's wrap (before zero
// too) and the clamping of out-of-range fields.
#include <gtest/gtest.h>

#include <string>

#include "Drivers/SMPTE.h"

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
