// The film counter: which frame rate the footage is counted at, positions
// from the song's start and the start count (before zero too), text
// formats, frame and position round trips, lengths and running counts.
#include <cstdlib>

#include "Drivers/sync/SMPTE.h"
#include "model/tests/SampleCounterFixture.h"

namespace sample_counter_film_test {
using namespace countertest;

namespace {

class FilmCounterTest : public CounterTest {
 protected:
  // The mode and sync rate go into the shared state before SampleRate is called, so that whatever
  // the counter derives there comes from the new settings.
  void Set(int sampleRate, int calc, int sync) {
    state.frameCalc = calc;
    state.rate = sync;
    counter.SampleRate(sampleRate);
  }
  // Feet sit above bit 16, frames from bit 8 and quarters in the low byte, so Packed(100, 2, 0) is
  // 6553600 + 512. Frames and quarters must stay below 256 or they spill into the field above.
  static int Packed(int feet, int frames, int quarters) {
    return static_cast<int>((static_cast<uint32_t>(feet) << 16) | (frames << 8) | quarters);
  }
  FilmCounter counter;
};

}  // namespace

TEST_F(FilmCounterTest, FilmRateFollowsTheSyncRateOnlyWhenAsked) {
  struct Case {
    int calc, sync, film;
    long long cycle;
  };
  // A cycle is 10000 feet of 16 frames. At 48000 Hz film rate 0 has 2000 samples a frame, so
  // 160000 frames make 320000000; rate 6 has 2002 and gives 320320000. With calc 1 the film rate
  // is the sync rate itself; with calc 0 sync rates 2 and 6 give 6, while 3 and 5 give 0.
  Case const cases[] = {
      {0, 5, 0, 320000000}, {0, 2, 6, 320320000}, {0, 6, 6, 320320000},
      {0, 3, 0, 320000000}, {1, 1, 1, 307200000}, {1, 5, 5, 256000000},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.calc) + " " + std::to_string(c.sync));
    Set(48000, c.calc, c.sync);
    EXPECT_EQ(counter.FilmFrameRate(), c.film);
    EXPECT_EQ(counter.CycleLength().Sample(), c.cycle);
    // The cycle is a fixed number of frames, so the film rate changes its length in samples but
    // not this count.
    EXPECT_EQ(counter.CountUnitsPerCycle(), 160000);
  }
  Set(48000, 0, 5);
  EXPECT_EQ(counter.SamplesPerUnit(), 2000);
}

TEST_F(FilmCounterTest, FormatsOfAPosition) {
  Set(48000, 0, 5);
  long long const s = 32000 * 3 + 2000 * 5 + 500;  // 3 feet, 5 frames, one quarter
  struct Case {
    int format, show;
    char const* text;
  };
  // Formats 0 and 1 follow the show flag. With it off, format 0 puts two blanks in place of the
  // quarter and stays 13 characters wide, while format 1 ends early. Format 8 prints the quarter
  // even with the flag off.
  Case const cases[] = {
      {0, 1, "Feet   3:05.1"}, {0, 0, "Feet   3:05  "}, {1, 1, "   3:05.1"},     {1, 0, "   3:05"},
      {2, 1, "   3:05"},       {3, 1, "   3"},          {5, 1, "   3"},          {6, 0, "   3:05"},
      {7, 1, "   3:05.1"},     {8, 0, "Feet   3:05.1"}, {9, 0, "Feet   3:05  "},
  };
  for (Case const& c : cases) {
    state.show = c.show;
    EXPECT_EQ(Text(counter, s, c.format), c.text) << c.format;
  }
  EXPECT_EQ(counter.TextWidth(0), 13);
  Set(48000, 1, 3);  // drop-frame footage
  state.show = 1;
  // Values are stored lowest field first: quarter, frame, foot, an unused zero and the cycle. This
  // one is foot 3, frame 5, quarter 1; Fields prints the same array from the cycle down.
  int const v[5] = {1, 5, 3, 0, 0};
  EXPECT_EQ(ValueText(counter, v, 1), "   3;05.1");
  EXPECT_EQ(ValueText(counter, v, 2), "   3:05");
}

TEST_F(FilmCounterTest, StartCountShiftsTheSongStart) {
  state.songStart = 48000LL * 60;
  Set(48000, 0, 5);
  int v[5] = {};
  // Ten feet before the start wrap to foot 9990, and only the cycle of -1 tells this from foot
  // 9990 after it.
  counter.SetSample(SampleNumber(state.songStart - 32000 * 10), v, 0);
  EXPECT_EQ(Fields(v), "[-1 0 9990 0 0]");
  EXPECT_EQ(counter.GetSample(v, 0).Sample(), state.songStart - 32000 * 10);

  state.startCount = Packed(100, 2, 0);
  counter.SetSample(SampleNumber(state.songStart), v, 0);
  EXPECT_EQ(Fields(v), "[0 0 100 2 0]");
  EXPECT_EQ(counter.GetSample(v, 0).Sample(), state.songStart);

  // From 9900 feet on a start count stands before zero.
  state.startCount = Packed(9950, 0, 0);
  // A start count of 9950 reads as 50 feet before zero, hence cycle -1 at the song start itself.
  counter.SetSample(SampleNumber(state.songStart), v, 0);
  EXPECT_EQ(Fields(v), "[-1 0 9950 0 0]");
  EXPECT_EQ(counter.GetSample(v, 0).Sample(), state.songStart);
  // Fifty feet of 32000 samples use up the 50 feet before zero, so the count reaches foot 0 of
  // cycle 0.
  counter.SetSample(SampleNumber(state.songStart + 32000 * 50), v, 0);
  EXPECT_EQ(Fields(v), "[0 0 0 0 0]");

  // Lengths use neither the start nor the cycle count.
  int const length[5] = {1, 5, 3, 0, 7};
  // The song start, the start count of 9950 and the 7 in the cycle field are all set here, yet the
  // result is just 96000 + 10000 + 500 samples.
  EXPECT_EQ(counter.GetSample(length, 1).Sample(), 32000 * 3 + 2000 * 5 + 500);
}

TEST_F(FilmCounterTest, PackedValues) {
  Set(48000, 0, 5);
  int v[5] = {};
  counter.IntToValue(Packed(9950, 0, 0), v);
  EXPECT_EQ(Fields(v), "[-1 0 9950 0 0]");
  // This is the last quarter frame below 9900 feet, so it is the highest packed value that still
  // unpacks into cycle 0.
  counter.IntToValue(Packed(9899, 15, 3), v);
  EXPECT_EQ(Fields(v), "[0 0 9899 15 3]");
  EXPECT_EQ(counter.ValueToInt(v), Packed(9899, 15, 3));
}

// Every frame and quarter frame of the first feet, of the end of a cycle
// and of the cycle before zero reads back from its own position, and
// positions read back from the position of their value, at each film rate.
TEST_F(FilmCounterTest, FramesAndPositionsRoundTrip) {
  struct Setting {
    int calc, sync;
  };
  Setting const settings[] = {{0, 5}, {0, 6}, {1, 1}, {1, 3}, {1, 4}};
  // The start is no multiple of a frame's length, so a position counted from sample 0 instead of
  // the song start would show up.
  state.songStart = 4321;
  for (Setting const st : settings) {
    for (int sr : {44100, 48000, 96000}) {
      // The second start count lies above 9900 feet, so the round trips also run with a start that
      // stands before zero.
      for (int start : {0, Packed(9990, 3, 0)}) {
        SCOPED_TRACE(std::to_string(st.calc) + " " + std::to_string(st.sync) + " at " +
                     std::to_string(sr) + " start " + std::to_string(start));
        state.startCount = start;
        Set(sr, st.calc, st.sync);
        int const film = counter.FilmFrameRate();
        struct Span {
          int cycle, fromFoot, feet;
        };
        Span const spans[] = {{0, 0, 3}, {0, 9998, 2}, {-1, 9995, 5}, {1, 0, 1}};
        for (Span const& sp : spans) {
          for (int foot = sp.fromFoot; foot < sp.fromFoot + sp.feet; foot++) {
            for (int frame = 0; frame < 16; frame++) {
              SMPTE label;
              label.SetRate(film);
              // Foot and frame become one frame number, 16 to the foot, so that SMPTE can tell
              // which label it has at the film rate; foot 9998 frame 0 is number 159968.
              label.SetTotalFrames(foot * 16 + frame);
              if ((film == 3 || film == 4) && label.GetSeconds() == 0 && label.GetFrames() < 2 &&
                  label.GetMinutes() % 10 != 0)
                continue;  // a label that drop frame skips has no position
              for (int quarter = 0; quarter < 4; quarter++) {
                int const v[5] = {quarter, frame, foot, 0, sp.cycle};
                long long const s = counter.GetSample(v, 0).Sample();
                int back[5] = {};
                counter.SetSample(SampleNumber(s), back, 0);
                ASSERT_EQ(Fields(back), Fields(v)) << s;
              }
            }
          }
        }
        // One quarter frame in samples, which is 500 at 48000 Hz and 24 frames a second. A value
        // holds nothing finer, so going through it may move a position by up to this much, and the
        // limit below allows one more sample for rounding.
        double const perQuarter = sr / GetExactSMPTEFrequency(film) / 4;
        unsigned long long x = 99;
        for (int i = 0; i < 1000; i++) {
          // The seed is fixed and unsigned arithmetic wraps by definition, so each run tests the
          // same positions.
          x = x * 6364136223846793005ULL + 1442695040888963407ULL;
          // Positions run from one cycle before the song start to two after it. The shift leaves
          // 44 bits, so the cast cannot turn negative and neither can the remainder.
          long long const s =
              state.songStart - counter.CycleLength().Sample() +
              static_cast<long long>(x >> 20) % (3 * counter.CycleLength().Sample());
          int v[5] = {};
          counter.SetSample(SampleNumber(s), v, 0);
          long long const s2 = counter.GetSample(v, 0).Sample();
          ASSERT_LT(std::llabs(s - s2), perQuarter + 1) << s;
          // s2 may differ from s, but it has to read as the same value, or repeated conversions
          // would drift.
          int again[5] = {};
          counter.SetSample(SampleNumber(s2), again, 0);
          ASSERT_EQ(Fields(again), Fields(v)) << s;
        }
      }
    }
  }
}

TEST_F(FilmCounterTest, TheLastSamplesOfACycleReadAsTheNextCycle) {
  Set(48000, 0, 5);
  int v[5] = {};
  counter.SetSample(SampleNumber(counter.CycleLength().Sample() - 1), v, 1);
  EXPECT_EQ(Fields(v), "[1 0 0 0 0]");  // not foot 10000
  // 500 samples are exactly one quarter frame at this rate, so this is where the last quarter of
  // the cycle begins.
  counter.SetSample(SampleNumber(counter.CycleLength().Sample() - 500), v, 1);
  EXPECT_EQ(Fields(v), "[0 0 9999 15 3]");
}

TEST_F(FilmCounterTest, RunningCountsLengthsAndDurations) {
  Set(48000, 0, 5);
  int v[5] = {};
  // 53 frames are 3 feet and 5 frames, and the call returns the feet.
  EXPECT_EQ(counter.SetTotalCount(16 * 3 + 5, v, 0), 3);
  EXPECT_EQ(Fields(v), "[0 0 3 5 0]");
  // One frame below zero is the last frame of the cycle before, and GetTotalCount uses the cycle
  // field to get back to -1.
  counter.SetTotalCount(-1, v, 0);
  EXPECT_EQ(Fields(v), "[-1 0 9999 15 0]");
  EXPECT_EQ(counter.GetTotalCount(v, 0), -1);

  struct Case {
    long long length;
    char const* text;
  };
  // A length of 0 stands for the whole cycle. From a foot up the text rounds to the nearest foot:
  // 8 frames over 2 feet give 3, 7 frames over give 2. Shorter lengths are told in frames, and
  // less than one frame gives 0 Ft.
  Case const cases[] = {
      {0, "10000 Ft"}, {2000, "1 Frm"},  {32000 * 2 + 16000, "3 Ft"}, {32000 * 2 + 14000, "2 Ft"},
      {500, "0 Ft"},   {6000, "3 Frms"},
  };
  for (Case const& c : cases) EXPECT_EQ(Width(counter, c.length), c.text) << c.length;

  char text[SampleCounter::kTextSize];
  // The length is passed in blocks of 1024 samples. Thirty hours at 48000 Hz hold 162000 feet of
  // 32000 samples, and the number is not wrapped at the 10000 feet of a cycle.
  EXPECT_EQ(counter.Samples2Units(30UL * 3600 * 48000 / 1024, text), 162000);
  EXPECT_STREQ(text, "162000:00 ");
  EXPECT_EQ(counter.Samples2Units(32000UL * 20 / 1024, text), 20);
  EXPECT_STREQ(text, "  20:00 ");
}

}  // namespace sample_counter_film_test
