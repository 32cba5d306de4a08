// The bars-and-beats counter: tempo, metre and note value, positions from
// the song's start (before it and past 2^32 samples too), text formats,
// clock and position round trips, lengths and snapping to beats.
#include "model/tests/SampleCounterFixture.h"

namespace sample_counter_mtm_test {
using namespace countertest;

namespace {

class MTMCounterTest : public CounterTest {
 protected:
  // The tempo is in beats per ten minutes, so 1200 means 120 a minute. SampleRate comes last, when
  // the tempo, metre and note value it may be combined with are already in place.
  void Set(int sampleRate, int tempo, int beatsPerBar, int noteValue) {
    counter.BeatsPerTenMinutes(tempo);
    counter.BeatsPerBar(beatsPerBar);
    counter.BeatsPerWholeNote(noteValue);
    counter.SampleRate(sampleRate);
  }
  MTMCounter counter;
};

}  // namespace

TEST_F(MTMCounterTest, OneBeatAtTheDefaultTempo) {
  Set(48000, 1200, 4, 4);
  // Ten minutes at 48000 Hz are 28800000 samples, and 1200 beats share them, which gives 24000
  // each. The cycle is 999 bars of 4 such beats.
  EXPECT_EQ(counter.SamplesPerUnit(), 24000);
  EXPECT_EQ(counter.CycleLength().Sample(), 95904000);
  EXPECT_EQ(counter.LowestFieldStart(), 1);
  EXPECT_EQ(counter.TextWidth(0), 8);
  EXPECT_EQ(Text(counter, 0, 0), "  1:1.01");
  EXPECT_EQ(Text(counter, 24000, 0), "  1:2.01");
  // A beat has 96 clocks of 250 samples here. Four beats reach bar 2, and 95 clocks more print as
  // 96 because positions count bars, beats and clocks from 1.
  EXPECT_EQ(Text(counter, 24000 * 4 + 250 * 95, 0), "  2:1.96");
  state.show = 0;
  EXPECT_EQ(Text(counter, 24000, 0), "  1:2   ");
}

TEST_F(MTMCounterTest, NoteValueAndMetreSetTheFieldWidths) {
  Set(48000, 1200, 4, 2);
  // A whole note has 384 clocks, so a half-note beat has 192 and the clock field needs a third
  // digit. A clock is then 24000 / 192 = 125 samples, which is why 125 samples past the beat read
  // as clock 002.
  EXPECT_EQ(counter.ClocksPerBeat(), 192);
  EXPECT_EQ(counter.ClockDigits(), 3);
  EXPECT_EQ(counter.TextWidth(0), 9);
  EXPECT_EQ(Text(counter, 24000 + 125, 0), "  1:2.002");
  int max = 0;
  counter.SetField(0, nullptr, nullptr, nullptr, &max, 0, nullptr);
  EXPECT_EQ(max, 192);
  Set(48000, 1200, 12, 4);
  EXPECT_EQ(counter.BeatDigits(), 2);
  EXPECT_EQ(counter.CountUnitsPerCycle(), 999 * 12);
  // Thirteen beats are one bar of 12 and one beat more, so this is bar 2, beat 2, padded to the
  // two digits that the metre needs.
  EXPECT_EQ(Text(counter, 24000 * 13, 0), "  2:02.01");
  int column = 0, min = 0;
  char const* label = nullptr;
  counter.SetField(1, &column, nullptr, &min, &max, 1, &label);  // length: from 0
  // Column 5 is the last digit of the beat field in a text such as "  2:02.01", counted from 0.
  EXPECT_EQ(column, 5);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 11);
  EXPECT_STREQ(label, "Beats");
}

TEST_F(MTMCounterTest, PositionsCountFromTheSongStartAndWrap) {
  state.songStart = 48000LL * 3600;
  Set(48000, 1200, 4, 4);
  int v[5] = {};
  counter.SetSample(SampleNumber(state.songStart), v, 0);
  EXPECT_EQ(Fields(v), "[0 0 1 1 1]");
  counter.SetSample(SampleNumber(state.songStart - 24000), v, 0);
  EXPECT_EQ(Fields(v), "[-1 0 999 4 1]");  // one beat before the start
  EXPECT_EQ(counter.GetSample(v, 0).Sample(), state.songStart - 24000);
  // Two whole cycles go into the cycle field and only the extra beat shows in the bar and beat.
  counter.SetSample(SampleNumber(state.songStart + 95904000LL * 2 + 24000), v, 0);
  EXPECT_EQ(Fields(v), "[2 0 1 2 1]");
  // The distance from the start is held in 32 bits.
  counter.SetSample(SampleNumber(state.songStart + (1LL << 32) + 24000), v, 0);
  // 2^32 samples are more than 44 cycles of this length, yet they fall away and the position reads
  // as one beat after the start, in cycle 0.
  EXPECT_EQ(Fields(v), "[0 0 1 2 1]");
  // Lengths have no origin.
  counter.SetSample(SampleNumber(24000 * 5), v, 1);
  EXPECT_EQ(Fields(v), "[0 0 1 1 0]");
  EXPECT_EQ(counter.GetSample(v, 1).Sample(), 24000 * 5);
}

TEST_F(MTMCounterTest, FormatsOfOneValue) {
  Set(48000, 1200, 4, 4);
  struct Case {
    int bars, format, show;
    char const* text;
  };
  // Formats 0 and 1 follow the show flag, and format 0 keeps three blanks where the clock was.
  // Format 7 follows it too and gives the bar six places instead of three. Format 8 prints the
  // clock with the flag off.
  Case const cases[] = {
      {12, 0, 1, " 12:3.07"}, {12, 0, 0, " 12:3   "},     {12, 1, 1, " 12:3.07"},
      {12, 1, 0, " 12:3"},    {12, 2, 1, " 12:3"},        {12, 3, 1, " 12"},
      {12, 5, 1, " 12"},      {12, 6, 0, " 12:3   "},     {5, 7, 1, "     5:3.07"},
      {12, 7, 0, "    12:3"}, {123, 7, 1, "   123:3.07"}, {12, 8, 0, " 12:3.07"},
      {12, 9, 0, " 12:3   "},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    state.show = c.show;
    int const v[5] = {7, 3, c.bars, 0, 0};
    EXPECT_EQ(ValueText(counter, v, c.format), c.text);
  }
}

// Every clock of the first bars and around the end of a cycle reads back
// from its own position, which is the first sample that reads as that
// clock; positions read back from the position of their value, at tempi
// whose clocks are not whole numbers of samples too.
TEST_F(MTMCounterTest, ClocksAndPositionsRoundTrip) {
  struct Setting {
    int sampleRate, tempo, beatsPerBar, noteValue;
  };
  // At 44100 Hz and tempo 1200 a clock lasts 229.6875 samples, while 48000 Hz gives exactly 250,
  // so both fractional and whole clocks are covered. The metres and note values also vary the
  // beats in a bar and the clocks in a beat.
  Setting const settings[] = {{48000, 1200, 4, 4}, {44100, 1200, 4, 4},  {44100, 1190, 3, 4},
                              {96000, 1337, 7, 8}, {192000, 1200, 4, 4}, {47952, 1000, 12, 2},
                              {32000, 2400, 5, 16}};
  state.songStart = 12345;
  for (Setting const& st : settings) {
    SCOPED_TRACE(std::to_string(st.sampleRate) + " " + std::to_string(st.tempo) + " " +
                 std::to_string(st.beatsPerBar) + "/" + std::to_string(st.noteValue));
    Set(st.sampleRate, st.tempo, st.beatsPerBar, st.noteValue);
    int const cpb = counter.ClocksPerBeat();
    struct Span {
      int cycle, fromBar, bars;
    };
    Span const spans[] = {{0, 1, 3}, {0, 997, 3}, {1, 1, 1}, {-1, 998, 2}};
    for (Span const& sp : spans) {
      for (int bar = sp.fromBar; bar < sp.fromBar + sp.bars; bar++) {
        for (int beat = 1; beat <= st.beatsPerBar; beat++) {
          for (int clock = 1; clock <= cpb; clock++) {
            int const v[5] = {clock, beat, bar, 0, sp.cycle};
            long long const s = counter.GetSample(v, 0).Sample();
            int back[5] = {};
            counter.SetSample(SampleNumber(s), back, 0);
            ASSERT_EQ(Fields(back), Fields(v)) << s;
            // One sample earlier must read as something else, so GetSample has to round a
            // fractional clock up: clock 2 at 229.6875 samples begins at 230. For the first clock
            // of a cycle the sample before belongs to the previous cycle.
            counter.SetSample(SampleNumber(s - 1), back, 0);
            ASSERT_NE(Fields(back), Fields(v)) << s;
          }
        }
      }
    }
    // The samples in one clock: 600 seconds of samples shared by the beats of ten minutes and the
    // clocks of each beat, or 250 for the first setting.
    double const perClock = st.sampleRate * 600.0 / (static_cast<double>(st.tempo) * cpb);
    unsigned long long x = 777;
    for (int i = 0; i < 3000; i++) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      // Positions lie within two cycles either side of the start. The longest cycle here is
      // 383616000 samples, so the distance stays well inside 32 bits.
      long long const s = state.songStart - 2 * counter.CycleLength().Sample() +
                          static_cast<long long>(x >> 20) % (4 * counter.CycleLength().Sample());
      int v[5] = {};
      counter.SetSample(SampleNumber(s), v, 0);
      long long const s2 = counter.GetSample(v, 0).Sample();
      // A value's position is the first sample of its clock, so unlike the film counter this one
      // may only move a position back, and by less than a clock plus one sample of rounding.
      ASSERT_LE(s2, s);
      ASSERT_LT(s - s2, perClock + 1) << s;
      int again[5] = {};
      counter.SetSample(SampleNumber(s2), again, 0);
      ASSERT_EQ(Fields(again), Fields(v)) << s;
    }
  }
}

TEST_F(MTMCounterTest, RunningCountsInBeats) {
  Set(48000, 1200, 4, 4);
  int v[5] = {};
  // Counts start at 0 but fields at 1: 5 beats are one bar and one beat, which read as bar 2, beat
  // 2, and the bar is returned.
  EXPECT_EQ(counter.SetTotalCount(5, v, 0), 2);
  EXPECT_EQ(Fields(v), "[0 0 2 2 1]");
  EXPECT_EQ(counter.GetTotalCount(v, 0), 5);
  counter.SetTotalCount(-1, v, 0);
  EXPECT_EQ(Fields(v), "[-1 0 999 4 1]");
  EXPECT_EQ(counter.GetTotalCount(v, 0), -1);
  counter.SetTotalCount(5, v, 1);
  EXPECT_EQ(Fields(v), "[0 0 1 1 0]");
  int a[5] = {50, 4, 1, 0, 0};  // bar 1 beat 4, clock 50
  int const two[5] = {0, 2, 0, 0, 0};
  // Beat 4 of bar 1 is count 3, and two more beats make 5, or bar 2, beat 2. The clock of 50 is
  // not carried over but set to the first clock.
  counter.Add(a, two, 0, 1);
  EXPECT_EQ(Fields(a), "[0 0 2 2 1]");
  // A bars value packs to 0 whatever its fields hold, unlike a film value.
  EXPECT_EQ(counter.ValueToInt(a), 0);
}

TEST_F(MTMCounterTest, LengthsAsOneNumberAndField) {
  Set(48000, 1200, 4, 4);
  struct Case {
    long long length;
    char const* text;
  };
  // A length of 0 stands for the whole cycle. 14.5 beats are past the middle of the fourth bar and
  // round up, while 13.5 are 3 bars and 1.5 beats and round down.
  Case const cases[] = {
      {0, "999 Bars"},
      {24000, "1 Beat"},
      {12000, "0 Bars"},               // below one beat
      {24000 * 14 + 12000, "4 Bars"},  // 3 bars 2.5 beats round up
      {24000 * 13 + 12000, "3 Bars"},
      {24000 * 3, "3 Beats"},
  };
  for (Case const& c : cases) EXPECT_EQ(Width(counter, c.length), c.text) << c.length;
  char text[SampleCounter::kTextSize];
  // Long durations are told as clock time, not bars, and the result is in minutes: 30 hours are
  // 1800.
  EXPECT_EQ(counter.Samples2Units(30UL * 3600 * 48000 / 1024, text), 1800);
  EXPECT_STREQ(text, "30:00:00");
}

TEST_F(MTMCounterTest, SnapsToTheFirstSampleOfABeat) {
  state.songStart = 1000;
  Set(44100, 1190, 4, 4);  // 22235.29 samples a beat
  long long const beat5 = counter.SnapBackward(SampleNumber(1000 + 22235 * 5 + 700)).Sample();
  EXPECT_EQ(beat5, 1000 + 111177);  // ceil(5 x 22235.294)
  EXPECT_EQ(Text(counter, beat5, 0), "  2:2.01");
  // The sample before is still in the last clock of the beat before, so beat5 is the first sample
  // of its beat.
  EXPECT_EQ(Text(counter, beat5 - 1, 0), "  2:1.96");
  // Half a beat is about 11118 samples, so 11200 past beat5 is nearer to the next beat, the same
  // one that snapping back from 22300 past it finds.
  EXPECT_EQ(counter.SnapNearest(SampleNumber(beat5 + 11200)).Sample(),
            counter.SnapBackward(SampleNumber(beat5 + 22300)).Sample());
}

TEST_F(MTMCounterTest, UnusableTempoAndMetreAreRaised) {
  // A tempo and metre of 0 become 1, and a note value of 1000 comes down to 384, where a beat
  // still has one whole clock.
  Set(48000, 0, 0, 1000);
  EXPECT_EQ(counter.BeatsPerTenMinutes(), 1);
  EXPECT_EQ(counter.BeatsPerBar(), 1);
  EXPECT_EQ(counter.BeatsPerWholeNote(), 384);
  EXPECT_EQ(counter.ClocksPerBeat(), 1);
  EXPECT_EQ(Text(counter, 0, 0), "  1:1.01");
  EXPECT_EQ(counter.SamplesPerUnit(), 28800000);  // one beat in ten minutes
  // Negative settings are raised as well. With one beat to the bar, three beats of 28800000
  // samples lead to bar 4.
  Set(48000, -5, -2, -4);
  EXPECT_EQ(Text(counter, 28800000LL * 3, 0), "  4:1.001");
}

}  // namespace sample_counter_mtm_test
