// The SMPTE counter: positions to text at every timecode rate, the text
// formats, label and position round trips, lengths, long durations and
// snapping to frames.
#include <cstdlib>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "RTXDebug.h"
#include "tests/support/ModelFixture.h"
#include "model/tests/SampleCounterFixture.h"

namespace sample_counter_smpte_test {
using namespace countertest;

namespace {

class SMPTECounterTest : public CounterTest {
 protected:
  SMPTECounter counter;
};

}  // namespace

TEST_F(SMPTECounterTest, PositionsReadAsTimecodeOfTheSyncRate) {
  struct Case {
    int rate;
    int sampleRate;
    long long sample;
    char const* text;
  };
  Case const cases[] = {
      {5, 48000, 0, "00:00:00:00.00"},
      {5, 48000, 1600, "00:00:00:01.00"},
      {5, 48000, 48000LL * 3723 + 1600 * 4 + 80, "01:02:03:04.05"},
      {0, 48000, 2000, "00:00:00:01.00"},
      {1, 44100, 1764 * 24, "00:00:00:24.00"},
      {2, 48000, 1602, "00:00:00:01.00"},
      {3, 48000, 2882880, "00;01;00;02.00"},  // drop frame: ';'
      {3, 48000, 28799971, "00;10;00;00.00"},
      {4, 48000, 48000LL * 60, "00;01;00;02.00"},  // 30 drop frame labels like 29.97 drop
      {6, 48000, 2002 * 24, "00:00:01:00.00"},
      {7, 48000, 2002 * 1440, "00;01;00;00.00"},  // ';' without dropped labels
      {5, 96000, 96000, "00:00:01:00.00"},
      {5, 48000, -1600, "23:59:59:29.00"},  // before zero: the end of the day
      {3, 48000, -1602, "23;59;59;29.00"},
      {5, 48000, 48000LL * 86400 + 1600, "00:00:00:01.00"},  // a day on: the start again
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    state.rate = c.rate;
    counter.SampleRate(c.sampleRate);
    EXPECT_EQ(Text(counter, c.sample, 0), c.text);
  }
}

TEST_F(SMPTECounterTest, FormatsOfOneValue) {
  counter.SampleRate(48000);
  int const v[5] = {5, 4, 3, 2, 1};  // 01:02:03:04.05
  struct Case {
    int format, show, jog;
    char const* text;
  };
  Case const cases[] = {
      {0, 1, 0, "01:02:03:04.05"}, {0, 0, 0, "01:02:03:04   "}, {0, 0, 1, "01:02:03:04.05"},
      {1, 1, 0, "01:02:03:04.05"}, {1, 0, 0, "01:02:03:04"},    {2, 0, 0, "01:02:03"},
      {3, 1, 0, "03:04"},          {4, 1, 0, "02:03"},          {5, 1, 0, "01:02"},
      {6, 0, 0, "02:03:04.05"},    {7, 0, 0, "01:02:03:04"},    {8, 0, 0, "01:02:03:04.05"},
      {9, 0, 0, "01:02:03:04   "},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.format);
    state.show = c.show;
    state.jog = c.jog;
    EXPECT_EQ(ValueText(counter, v, c.format), c.text);
  }
  state.rate = 3;
  EXPECT_EQ(ValueText(counter, v, 6), "02;03;04.05");
  EXPECT_EQ(ValueText(counter, v, 2), "01:02:03");  // short formats keep ':'
  EXPECT_EQ(counter.TextWidth(0), 14);
  EXPECT_EQ(counter.TextWidth(6), 11);
  EXPECT_EQ(counter.FieldCount(6), 4);
}

TEST_F(SMPTECounterTest, FieldsAndTheirRanges) {
  counter.SampleRate(48000);
  int column = 0, width = 0, min = -1, max = 0;
  char const* label = nullptr;
  counter.SetField(1, &column, &width, &min, &max, 0, &label);
  EXPECT_EQ(column, 10);
  EXPECT_EQ(max, 29);
  EXPECT_STREQ(label, "Frms");
  state.rate = 1;
  counter.SetField(1, &column, &width, &min, &max, 6, &label);
  EXPECT_EQ(column, 7);  // format 6 has no hours
  EXPECT_EQ(max, 24);
  counter.SetField(4, &column, &width, &min, &max, 0, &label);
  EXPECT_EQ(max, 23);
  EXPECT_STREQ(label, "Hrs");
  counter.SetField(5, &column, &width, &min, &max, 0, &label);
  EXPECT_STREQ(label, "");
}

TEST_F(SMPTECounterTest, RecalcSetsUnitAndCycle) {
  counter.SampleRate(48000);
  EXPECT_EQ(counter.SamplesPerUnit(), 1600);
  EXPECT_EQ(counter.CycleLength().Sample(), 48000LL * 86400);
  EXPECT_EQ(counter.CountUnitsPerCycle(), 30 * 86400);
  EXPECT_EQ(counter.TopUnitsPerCycle(), 24);
  EXPECT_EQ(counter.LowestFieldStart(), 0);
  state.rate = 0;
  counter.Recalc();
  EXPECT_EQ(counter.SamplesPerUnit(), 2000);
  EXPECT_EQ(counter.CountUnitsPerCycle(), 24 * 86400);
  state.rate = 2;
  counter.SampleRate(44100);
  EXPECT_EQ(counter.SamplesPerUnit(), 1471);  // 1471.47
}

// Every frame label of the minutes around the drop-frame minutes reads back
// from its own position, and positions read back from the position of their
// value, at each rate and sample rate.
TEST_F(SMPTECounterTest, LabelsAndPositionsRoundTrip) {
  int const minutes[] = {0, 1, 2, 9, 10, 11, 59, 60, 61, 1439};
  for (int rate = 0; rate < 8; rate++) {
    state.rate = rate;
    bool const drop = rate == 3 || rate == 4;
    for (int sr : {44100, 48000, 47952, 96000}) {
      SCOPED_TRACE("rate " + std::to_string(rate) + " at " + std::to_string(sr));
      counter.SampleRate(sr);
      int const fps = counter.CountUnitsPerCycle() / 86400;
      for (int minute : minutes) {
        for (int second = 0; second < 60; second++) {
          for (int frame = 0; frame < fps; frame++) {
            if (drop && second == 0 && frame < 2 && minute % 10 != 0) continue;
            int const v[5] = {0, frame, second, minute % 60, minute / 60};
            SampleNumber const s = counter.GetSample(v, 0);
            int back[5] = {};
            counter.SetSample(s, back, 0);
            ASSERT_EQ(Fields(back), Fields(v)) << s.Sample();
          }
        }
      }
      // Positions: the value's own position reads as the same value and lies
      // within half a hundredth of a frame.
      double const perHundredth = sr / (100.0 * GetExactSMPTEFrequency(rate));
      unsigned long long x = 12345;
      for (int i = 0; i < 2000; i++) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        long long const s = static_cast<long long>(x >> 30) % (static_cast<long long>(sr) * 86000);
        int v[5] = {};
        counter.SetSample(SampleNumber(s), v, 0);
        long long const s2 = counter.GetSample(v, 0).Sample();
        ASSERT_LE(std::llabs(s2 - s), perHundredth / 2 + 1) << s;
        int again[5] = {};
        counter.SetSample(SampleNumber(s2), again, 0);
        ASSERT_EQ(Fields(again), Fields(v)) << s;
      }
    }
  }
}

TEST_F(SMPTECounterTest, GetSampleTakesALargeSecondArgumentAsTheSampleRate) {
  counter.SampleRate(48000);
  int const second[5] = {0, 0, 1, 0, 0};
  EXPECT_EQ(counter.GetSample(second, 0).Sample(), 48000);
  EXPECT_EQ(counter.GetSample(second, 1).Sample(), 48000);
  EXPECT_EQ(counter.GetSample(second, 96000).Sample(), 96000);
  EXPECT_EQ(counter.GetSample(second, 31999).Sample(), 48000);
  // Fields beyond their range are clamped, not wrapped into other fields.
  int const wild[5] = {250, 99, 75, 75, 30};
  int back[5] = {};
  counter.SetSample(counter.GetSample(wild, 0), back, 0);
  EXPECT_EQ(Fields(back), "[23 59 59 29 99]");
}

TEST_F(SMPTECounterTest, RunningCountsAndPackedValues) {
  counter.SampleRate(48000);
  int a[5] = {50, 29, 59, 0, 0};  // 00:00:59:29.50
  int const one[5] = {0, 1, 0, 0, 0};
  EXPECT_EQ(counter.GetTotalCount(a, 0), 59 * 30 + 29);
  counter.Add(a, one, 0, 1);
  EXPECT_EQ(Fields(a), "[0 1 0 0 0]");  // 00:01:00:00, subframes dropped
  int back[5] = {};
  counter.SetTotalCount(-1, back, 0);
  EXPECT_EQ(Fields(back), "[23 59 59 29 0]");

  int const v[5] = {7, 4, 3, 2, 1};
  int const packed = counter.ValueToInt(v);
  EXPECT_EQ(packed, 0x01020304);
  counter.IntToValue(packed, back);
  EXPECT_EQ(Fields(back), "[1 2 3 4 0]");
}

TEST_F(SMPTECounterTest, LengthsAsOneNumberAndField) {
  counter.SampleRate(48000);
  struct Case {
    long long length;
    char const* text;
  };
  Case const cases[] = {
      {0, "24 Hrs"},  // no length: the whole cycle
      {48000LL * 86400, "24 Hrs"},
      {1600, "1 Frm"},  // one of a unit: no plural
      {5, "0 Hrs"},     // below the lowest field
      {1600 * 7 + 800, "7 Frms"},
      {48000 * 89, "1 Min"},   // 1:29 rounds down
      {48000 * 90, "2 Mins"},  // 1:30 rounds up
      {48000LL * 3600 * 5 + 48000 * 1799, "5 Hrs"},
      {48000LL * 3600 * 5 + 48000 * 1800, "6 Hrs"},
  };
  for (Case const& c : cases) EXPECT_EQ(Width(counter, c.length), c.text) << c.length;
}

TEST_F(SMPTECounterTest, LongDurationsAsClockTime) {
  counter.SampleRate(48000);
  char text[SampleCounter::kTextSize];
  unsigned long const thirtyHours = 30UL * 3600 * 48000 / 1024;
  EXPECT_EQ(counter.Samples2Units(thirtyHours, text), 1800);
  EXPECT_STREQ(text, "30:00:00");
  EXPECT_EQ(counter.Samples2Units(3720UL * 48000 / 1024, text), 62);
  EXPECT_STREQ(text, "01:02:00");
  // An hour of 29.97 labels without drop frame falls short of the hour.
  state.rate = 2;
  counter.Recalc();
  EXPECT_EQ(counter.Samples2Units(3600UL * 48000 / 1024, text), 59);
  EXPECT_STREQ(text, "00:59:56");
  state.rate = 3;
  counter.Recalc();
  EXPECT_EQ(counter.Samples2Units(3600UL * 48000 / 1024, text), 60);
  EXPECT_STREQ(text, "01;00;00");
}

TEST_F(SMPTECounterTest, SnappingToFrames) {
  auto* log = testsupport::NewCaptureDevice();
  RTXDebug::DebugDevice(log);
  RTXDebug::DebugFlag(1);
  counter.SampleRate(48000);
  // The last samples of a frame round up to the next label's hundredth.
  EXPECT_EQ(counter.SnapBackward(SampleNumber(3190)).Sample(), 1600);
  EXPECT_EQ(counter.SnapBackward(SampleNumber(3199)).Sample(), 3200);
  EXPECT_TRUE(log->Has("SnapBack: +++ 000000c76 [00 00 00 01 99]")) << log->Text();
  EXPECT_TRUE(log->Has("SnapBack: --- 000000640 [00 00 00 01 00]")) << log->Text();
  EXPECT_EQ(counter.SnapNearest(SampleNumber(2380)).Sample(), 1600);
  EXPECT_EQ(counter.SnapNearest(SampleNumber(2400)).Sample(), 3200);
  // Without an audio device the cue margin is a unit less 16 samples.
  EXPECT_EQ(counter.SnapForward(SampleNumber(1600)).Sample(), 1600);
  EXPECT_EQ(counter.SnapForward(SampleNumber(1300)).Sample(), 1600);
  EXPECT_EQ(counter.SnapForward(SampleNumber(1700)).Sample(), 3200);
  EXPECT_EQ(counter.SnapFrom(SampleNumber(5000), SampleNumber(1000)).Sample(), 5800);
  EXPECT_EQ(counter.SnapFrom(SampleNumber(5500), SampleNumber(1000)).Sample(), 5800);

  // A device whose cue grid is coarser widens the margin.
  struct Coarse : Audio {
    SampleNumber CueBoundary(SampleNumber s, int) const override {
      return SampleNumber(s.Sample() + 400);
    }
  } coarse;
  EXPECT_EQ(counter.SnapForward(SampleNumber(1300)).Sample(), 3200);
  EXPECT_EQ(counter.SnapFrom(SampleNumber(5500), SampleNumber(1000)).Sample(), 7400);
}

}  // namespace sample_counter_smpte_test
