// Small helpers shared by the three counters.
#pragma once

#include <cstdio>

#include "Drivers/sync/SMPTE.h"
#include "model/SampleCounter.h"

namespace counter {

// The separator of counter text: ";" for the drop-frame codes 3, 4 and 7.
inline char Separator(int rate) { return rate == 3 || rate == 4 || rate == 7 ? ';' : ':'; }

// Subframes are shown by preference and always while jogging.
inline bool ShowingSubframes() {
  SampleCounterSource const& source = SampleCounter::Source();
  return source.ShowSubframes() != 0 || source.JogFlag() != 0;
}

// Floored division and its remainder (the remainder is never negative).
inline long long FloorDiv(long long n, long long m) {
  long long q = n / m;
  if ((n % m != 0) && ((n < 0) != (m < 0))) q--;
  return q;
}
inline long long FloorMod(long long n, long long m) { return n - FloorDiv(n, m) * m; }

// The song's start without its bias.
inline long long SongStart() { return SampleCounter::Source().SongStartTime().Unbias().Sample(); }

// A day and an hour in units of 1024 samples, for lengths beyond a day.
inline void SplitLongLength(long long daySamples, long long sampleRate, unsigned long* kiloSamples,
                            long long* extraHours) {
  long long const day = daySamples / 1024;
  long long const hour = sampleRate * 3600 / 1024;
  *extraHours = 0;
  long long ks = static_cast<long long>(*kiloSamples);
  if (hour > 0 && ks >= day) {
    *extraHours = (ks - day) / hour + 1;
    ks -= *extraHours * hour;
  }
  *kiloSamples = static_cast<unsigned long>(ks);
}

// The whole cycles of perCycle count units in *n (none without a cycle),
// floored: what is left in *n is never negative.
inline long long TakeCycles(long long* n, long long perCycle) {
  if (perCycle <= 0) return 0;
  long long const cycles = FloorDiv(*n, perCycle);
  *n -= cycles * perCycle;
  return cycles;
}

// "HH:MM:SS" at the time code rate for kiloSamples plus extraHours; hours
// x 60 + minutes.
inline int HoursMinutesSeconds(unsigned long kiloSamples, long long extraHours, int rate,
                               long long sampleRate, char* text) {
  SMPTE const tc(rate, static_cast<unsigned long>(sampleRate),
                 SampleNumber(static_cast<long long>(kiloSamples) * 1024), 1);
  int const hours = static_cast<int>(tc.GetHours() + extraHours);
  char const sep = Separator(rate);
  std::snprintf(text, SampleCounter::kTextSize, "%02d%c%02d%c%02d", hours, sep, tc.GetMinutes(),
                sep, tc.GetSeconds());
  return hours * 60 + tc.GetMinutes();
}

}  // namespace counter
