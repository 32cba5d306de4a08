// The DSP board's edit grid of 16 samples, for the tests that edit on it;
// whether a non-seamless punch fades in first is the test's to set.
#pragma once

#include "Drivers/audio/Audio.h"
#include "SampleNumber.h"

namespace controltest {

class GridAudio : public Audio {
 public:
  int PreFadeNonSeamlessPunch() const override { return preFade; }
  int preFade = 0;
  SampleNumber EditBoundary(SampleNumber s, int mode) const override {
    long long const v = s.Sample();
    long long const down = v - (v % 16 + 16) % 16;
    return SampleNumber(mode == 1 && down != v ? down + 16 : down);
  }
};

}  // namespace controltest
