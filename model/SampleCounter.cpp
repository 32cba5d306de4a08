// The counters that turn sample positions into the numbers people read and type.
#include "model/SampleCounter.h"

#include <cstdio>
#include <cstring>

#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"

namespace {

// Supplies the conversions shared by the concrete counters, built on the virtual calls that split
// a position into fields and join them again. Recalc has to follow a change of rate or tempo,
// because snapping relies on the unit size and lowest field start it stores. Snapping splits a
// position, resets the lowest field and converts back. One installed source serves all counters at
// once.
SampleCounterSource const kDefaultSource;
SampleCounterSource const* installedSource = nullptr;

}  // namespace

SampleCounter::SampleCounter() = default;

SampleCounter::~SampleCounter() = default;

// Installing a source recalculates nothing: samplesPerUnit keeps its value until the next Recalc.
void SampleCounter::Source(SampleCounterSource const* source) { installedSource = source; }

SampleCounterSource const& SampleCounter::Source() {
  return installedSource != nullptr ? *installedSource : kDefaultSource;
}

void SampleCounter::Initialize() {}

void SampleCounter::SampleRate(int rate) {
  sampleRate = rate;
  Recalc();
}

void SampleCounter::Recalc() {
  Initialize();
  int min = 0;
  SetField(0, nullptr, nullptr, &min, nullptr, 0, nullptr);
  lowestFieldStart = min;
  // One unit is converted as a length (zeroBased 1), so the song's start stays out of the result.
  int unit[kFields] = {0, 1, 0, 0, 0};
  samplesPerUnit = static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(GetSample(unit, 1).Sample())));
}

void SampleCounter::Format(char* text, SampleNumber sample, int format, int zeroBased) {
  int value[kFields] = {};
  SetSample(sample, value, zeroBased);
  ValueToText(text, value, format, zeroBased);
}

void SampleCounter::Add(int* a, int const* b, int zeroBasedA, int zeroBasedB) {
  // Unsigned, so a sum past the int range wraps instead of being undefined.
  uint32_t const sum = static_cast<uint32_t>(GetTotalCount(a, zeroBasedA)) +
                       static_cast<uint32_t>(GetTotalCount(b, zeroBasedB));
  SetTotalCount(static_cast<int>(sum), a, zeroBasedA);
}

void SampleCounter::FormatWidth(SampleNumber length, char* text) {
  int v[kFields] = {};
  int const highest = FieldCount(0) - 1;
  int top = highest;
  // A length of zero counts as a whole cycle, like one that fills or exceeds the cycle.
  bool const whole = length.Sample() == 0 || length.Sample() >= cycleLength.Sample();
  if (!whole) {
    SetSample(length, v, 1);
    int i = -1;
    for (int k = highest; k >= 0; k--) {
      if (v[k] != 0) {
        i = k;
        break;
      }
    }
    if (i >= 0) {
      // Round by half a unit of the largest field.
      int u[kFields] = {};
      u[i] = 1;
      int const half = GetTotalCount(u, 1) / 2;
      SetTotalCount(half, u, 1);
      Add(v, u, 1, 1);
      // Rounding can carry upward, so the top field is searched again: 59 min 40 s plus half a
      // minute is 1 h 0 min 10 s, shown in hours.
      for (int k = highest; k >= 0; k--) {
        if (v[k] != 0) {
          top = k;
          break;
        }
      }
    }
  }
  int max = 0;
  char const* label = "";
  SetField(top, nullptr, nullptr, nullptr, &max, 1, &label);
  if (whole || v[top] > max + 1) v[top] = max + 1;
  std::snprintf(text, kTextSize, "%d %s", v[top], label != nullptr ? label : "");
  size_t const n = std::strlen(text);
  // Drops the plural for a value of one: "1 Mins" becomes "1 Min".
  if (v[top] == 1 && n > 0 && text[n - 1] == 's') text[n - 1] = 0;
}

SampleNumber SampleCounter::SnapBackward(SampleNumber sample) {
  int v[kFields] = {};
  SetSample(sample, v, 0);
  Printf("SnapBack: +++ %09llx [%02d %02d %02d %02d %02d]",
         static_cast<unsigned long long>(sample.Sample()), v[4], v[3], v[2], v[1], v[0]);
  v[0] = lowestFieldStart;
  SampleNumber const result = GetSample(v, 0);
  Printf("SnapBack: --- %09llx [%02d %02d %02d %02d %02d]",
         static_cast<unsigned long long>(result.Sample()), v[4], v[3], v[2], v[1], v[0]);
  return result;
}

SampleNumber SampleCounter::SnapNearest(SampleNumber sample) {
  // With 1600 samples per unit, 799 past a boundary goes back to it and 800 goes on to the next.
  return SnapBackward(SampleNumber(sample.Sample() + samplesPerUnit / 2));
}

long long SampleCounter::CueMargin() const {
  SampleNumber const unit(static_cast<long long>(samplesPerUnit));
  long long const cue =
      theAudio != nullptr ? theAudio->CueBoundary(unit, 0).Sample() : unit.Sample();
  // If the cue boundary is 1600, the margin is 1584: a position on a unit boundary, or up to 15
  // samples past it, stays there, and 16 past moves on.
  return cue - 16;
}

SampleNumber SampleCounter::SnapForward(SampleNumber sample) {
  return SnapBackward(SampleNumber(sample.Sample() + CueMargin()));
}

SampleNumber SampleCounter::SnapFrom(SampleNumber sample, SampleNumber from) {
  int v[kFields] = {};
  SetSample(SampleNumber(sample.Sample() - from.Sample() + CueMargin()), v, 1);
  // A length counts from zero, so the lowest field is cleared rather than set to lowestFieldStart.
  v[0] = 0;
  return SampleNumber(from.Sample() + GetSample(v, 1).Sample());
}
