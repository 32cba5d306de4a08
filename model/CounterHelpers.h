// Small helpers shared by the three counters.
#pragma once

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

}  // namespace counter
