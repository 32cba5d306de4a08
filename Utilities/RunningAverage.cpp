// Integer mean over a window of the most recent samples; halves round away from zero.
#include "RunningAverage.h"

RunningAverage::RunningAverage(int windowSize)
    : n(windowSize > 0 ? windowSize : 1), samples(new int[n]()), half(n / 2) {}

RunningAverage::~RunningAverage() { delete[] samples; }

void RunningAverage::Reset() {
  sum = 0;
  index = 0;
  for (int i = 0; i < n; ++i) samples[i] = 0;
}

void RunningAverage::NewSample(int value) {
  sum = sum - samples[index] + value;
  samples[index] = value;
  index = (index + 1) % n;
}

void RunningAverage::Average(int value) {
  for (int i = 0; i < n; ++i) NewSample(value);
}

int RunningAverage::Average() const { return sum >= 0 ? (sum + half) / n : (sum - half) / n; }
