// The music counter: positions as bars, beats and clocks under the song's tempo map.
#include <cmath>
#include <cstdio>

#include "Drivers/sync/SMPTE.h"
#include "model/CounterHelpers.h"
#include "model/SampleCounter.h"

namespace {

// Turns sample positions into bars, beats and clocks and back under one constant tempo and metre.
// Initialize derives the units per beat, bar and ten minutes from the settings, and the
// conversions and texts work from those numbers, so it has to run again after a setting changes. A
// value is an int array: clocks in 0, beats in 1, bars in 2, zero in 3 and whole cycles of 999
// bars in 4. The zeroBased flag selects both the origin and whether counting starts at 0 or 1.
constexpr int kClocksPerWholeNote = 384;
constexpr int kBars = 999;

// n / m rounded up, for any sign of n (m > 0).
long long CeilDiv(__int128 n, long long m) {
  // Division truncates toward zero, which already rounds a negative n up: -7 / 2 gives -3. A
  // positive n with a remainder needs one more: 7 / 2 gives 3, then 4.
  __int128 q = n / m;
  if (n % m != 0 && n > 0) q++;
  return static_cast<long long>(q);
}

}  // namespace

// The cycle of 4/4 at 120 beats a minute and 48000 samples a second: 250 samples a clock * 384
// clocks a bar * 999 bars, as Initialize works it out for those settings.
MTMCounter::MTMCounter() { cycleLength = SampleNumber(95904000); }

long long MTMCounter::SamplesPerTenMinutes() const { return std::llround(samplesPerTenMinutes); }

long long MTMCounter::ClocksPerTenMinutes() const { return std::llround(clocksPerTenMinutes); }

long long MTMCounter::Origin(int zeroBased) const {
  return zeroBased != 0 ? 0 : counter::SongStart();
}

// Three bar digits, a colon and a dot make the 5: with 1 beat digit and 2 clock digits the text is
// 8 wide.
int MTMCounter::TextWidth(int) { return clockDigits + beatDigits + 5; }

int MTMCounter::FieldCount(int) { return 3; }

// The column is that of the field's last character: with 1 beat digit and 2 clock digits, bars,
// beats and clocks end at 2, 4 and 7. An output pointer may be null. An unknown field sets just
// the label, to an empty text.
void MTMCounter::SetField(int field, int* column, int* width, int* min, int* max, int zeroBased,
                          char const** label) {
  int c = 0, w = 0, lo = 1, hi = 0;
  char const* name = "";
  switch (field) {
    case 2: c = 2, w = 3, hi = kBars, name = "Bars"; break;
    case 1: c = beatDigits + 3, w = beatDigits, hi = beatsPerBar, name = "Beats"; break;
    case 0:
      c = beatDigits + clockDigits + 4, w = clockDigits, hi = clocksPerBeat, name = "Clks";
      break;
    default:
      if (label != nullptr) *label = "";
      return;
  }
  if (zeroBased != 0) {
    lo -= 1;
    hi -= 1;
  }
  if (column != nullptr) *column = c;
  if (width != nullptr) *width = w;
  if (min != nullptr) *min = lo;
  if (max != nullptr) *max = hi;
  if (label != nullptr) *label = name;
}

void MTMCounter::Initialize() {
  // A tempo, metre or note value that would divide by zero is raised to the
  // nearest usable one.
  if (beatsPerTenMinutes < 1) beatsPerTenMinutes = 1;
  if (beatsPerBar < 1) beatsPerBar = 1;
  if (beatsPerWholeNote < 1) beatsPerWholeNote = 1;
  // Above 384 the division below would give 0 clocks per beat, and SetSample divides by that
  // number.
  if (beatsPerWholeNote > kClocksPerWholeNote) beatsPerWholeNote = kClocksPerWholeNote;

  clocksPerBeat = kClocksPerWholeNote / beatsPerWholeNote;
  clocksPerBar = clocksPerBeat * beatsPerBar;
  topUnitsPerCycle = kBars;
  countUnitsPerCycle = kBars * beatsPerBar;
  beatDigits = beatsPerBar > 9 ? 2 : 1;
  clockDigits = clocksPerBeat > 99 ? 3 : 2;
  clocksPerTenMinutes = static_cast<double>(beatsPerTenMinutes) * clocksPerBeat;
  samplesPerTenMinutes = static_cast<double>(sampleRate) * 600;
  long long const clocks = ClocksPerTenMinutes();
  cycleLength = SampleNumber(clocks > 0 ? static_cast<long long>(samplesPerTenMinutes) * kBars *
                                              clocksPerBar / clocks
                                        : 0);
}

void MTMCounter::SetSample(SampleNumber sample, int* value, int zeroBased) {
  int const one = zeroBased != 0 ? 0 : 1;
  // The distance from the song's start is held in 32 bits.
  long long d = static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(sample.Sample() - Origin(zeroBased))));
  long long cycles = 0;
  long long const length = cycleLength.Sample();
  if (length > 0) {
    // Floor division also handles a position before the origin: at 250 samples a clock, d = -250
    // becomes cycle -1 and the last clock of its last bar.
    cycles = counter::FloorDiv(d, length);
    d -= cycles * length;
  }
  long long const perTen = SamplesPerTenMinutes();
  // The product goes through 128 bits. At 250 samples a clock in 4/4, d = 120250 gives 481 clocks
  // = 384 + 96 + 1, which reads as bar 2, beat 2, clock 2 counted from 1.
  long long clocks =
      perTen > 0 ? static_cast<long long>(static_cast<__int128>(d) * ClocksPerTenMinutes() / perTen)
                 : 0;
  long long const bars = clocks / clocksPerBar;
  clocks %= clocksPerBar;
  long long const beats = clocks / clocksPerBeat;
  clocks %= clocksPerBeat;
  value[4] = static_cast<int>(cycles);
  value[3] = 0;
  value[2] = static_cast<int>(bars + one);
  value[1] = static_cast<int>(beats + one);
  value[0] = static_cast<int>(clocks + one);
}

SampleNumber MTMCounter::GetSample(int const* value, int zeroBased) {
  int const one = zeroBased != 0 ? 0 : 1;
  long long const clocks = (static_cast<long long>(value[0]) - one) +
                           (static_cast<long long>(value[1]) - one) * clocksPerBeat +
                           (static_cast<long long>(value[2]) - one) * clocksPerBar;
  // At 44100 samples a second, 120 beats a minute and 96 clocks a beat, a clock lasts 229.6875
  // samples. Clock 1 therefore starts at sample 230, since SetSample still reads 229 as clock 0.
  long long const perTen = ClocksPerTenMinutes();
  // The first sample that reads as this clock, so that a value read back
  // from its own position is the same value.
  long long const offset =
      perTen > 0 ? CeilDiv(static_cast<__int128>(clocks) * SamplesPerTenMinutes(), perTen) : 0;
  return SampleNumber(Origin(zeroBased) + offset +
                      static_cast<long long>(value[4]) * cycleLength.Sample());
}

// Counts beats from 0 in either numbering and drops the clocks: bar 3, beat 2 of 4/4 is 2 + 8 - 1
// = 9.
int MTMCounter::GetTotalCount(int const* value, int zeroBased) {
  int const one = zeroBased != 0 ? 0 : 1;
  long long const count = static_cast<long long>(value[1]) +
                          (static_cast<long long>(value[2]) - one) * beatsPerBar +
                          static_cast<long long>(value[4]) * countUnitsPerCycle - one;
  return static_cast<int>(count);
}

// Undoes GetTotalCount: 9 in 4/4 gives bar 3, beat 2 at the beat's first clock. The return value
// is the bar number, in the numbering asked for.
int MTMCounter::SetTotalCount(int count, int* value, int zeroBased) {
  int const one = zeroBased != 0 ? 0 : 1;
  long long n = count;
  value[4] = static_cast<int>(counter::TakeCycles(&n, countUnitsPerCycle));
  value[3] = 0;
  value[2] = static_cast<int>(n / beatsPerBar + one);
  value[1] = static_cast<int>(n % beatsPerBar + one);
  value[0] = one;
  return value[2];
}

int MTMCounter::Samples2Units(unsigned long kiloSamples, char* text) {
  long long extra = 0;
  counter::SplitLongLength(static_cast<long long>(sampleRate) * 86400, sampleRate, &kiloSamples,
                           &extra);
  return counter::HoursMinutesSeconds(kiloSamples, extra,
                                      SampleCounter::Source().SyncTimecodeRate(), sampleRate, text);
}

int MTMCounter::ValueToInt(int const*) { return 0; }

void MTMCounter::IntToValue(int, int*) {}

void MTMCounter::ValueToText(char* text, int const* v, int format, int) {
  bool const subs = counter::ShowingSubframes();
  int const bars = v[2], beats = v[1], clocks = v[0];
  int const bd = beatDigits, cd = clockDigits;
  switch (format) {
    case 1:
      if (subs)
        std::snprintf(text, kTextSize, "%3d:%0*d.%0*d", bars, bd, beats, cd, clocks);
      else
        std::snprintf(text, kTextSize, "%3d:%0*d", bars, bd, beats);
      break;
    case 2: std::snprintf(text, kTextSize, "%3d:%0*d", bars, bd, beats); break;
    case 3:
    case 4:
    case 5: std::snprintf(text, kTextSize, "%3d", bars); break;
    case 7: {
      char const* lead = bars < 10 ? "     " : bars < 100 ? "    " : "   ";
      if (subs)
        std::snprintf(text, kTextSize, "%s%d:%0*d.%0*d", lead, bars, bd, beats, cd, clocks);
      else
        std::snprintf(text, kTextSize, "%s%d:%0*d", lead, bars, bd, beats);
      break;
    }
    case 8: std::snprintf(text, kTextSize, "%3d:%0*d.%0*d", bars, bd, beats, cd, clocks); break;
    default:  // 0, 6 and anything above 8
      // Without clocks, blanks take the place of the dot and the digits, so the text keeps the
      // width TextWidth gives.
      if (subs)
        std::snprintf(text, kTextSize, "%3d:%0*d.%0*d", bars, bd, beats, cd, clocks);
      else
        std::snprintf(text, kTextSize, "%3d:%0*d %.*s", bars, bd, beats, cd, "   ");
      break;
  }
}
