// The engine's interface to the audio hardware. This base device stands for
// a machine without DSP boards: every operation answers a neutral value and
// touches nothing; the board's device derives from it.
#pragma once

#include "SampleNumber.h"

class Audio {
 public:
  // The new device becomes theAudio.
  Audio();
  // Clears theAudio.
  virtual ~Audio();
  Audio(Audio const&) = delete;
  Audio& operator=(Audio const&) = delete;

  // The nearest position at which the hardware can cue; the base device has
  // no grid and answers the sample unchanged.
  virtual SampleNumber CueBoundary(SampleNumber sample, int mode) const;
  // The nearest position at which an edit or mark can sit; unchanged here.
  virtual SampleNumber EditBoundary(SampleNumber sample, int mode) const {
    (void)mode;
    return sample;
  }

  // Channels that carry one track at the sample rate; the base device
  // answers 1.
  virtual int InterleaveFactor(unsigned long sampleRate) const;
  // Bits of a sample in the audio files (16 or 24).
  int SampleSize() const { return sampleSize; }
  void SampleSize(int bits) { sampleSize = bits; }

 private:
  int sampleSize = 16;
};

// Null until the engine has created the device.
extern Audio* theAudio;
