// The strongest frequency of a signal, for the tests that check a pitch.
#pragma once

#include <cmath>
#include <vector>

namespace archivertest {

// The strongest frequency of the samples between 0.2 and 0.8 of their
// length, searched in 1 Hz steps over the band (a Goertzel filter a step).
inline double PeakFrequency(std::vector<double> const& x, double rate, double low, double high) {
  size_t const from = x.size() / 5, to = x.size() * 4 / 5;
  double best = 0, bestPower = -1;
  for (double f = low; f <= high; f += 1.0) {
    double const w = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; i++) {
      double const s0 = x[i] + w * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    double const power = s1 * s1 + s2 * s2 - w * s1 * s2;
    if (power > bestPower) bestPower = power, best = f;
  }
  return best;
}

}  // namespace archivertest
