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
  // Brings up the DSP board driver and the clock chip (each unless it
  // exists) and makes the device: forcedChoice 1 the board's, any other
  // non-zero value this default, 0 the board's when a board was found
  // (AudioVelmoretta.cpp).
  static Audio* Create(int forcedChoice);
  // What the bring-up answered: 0, or the first failure.
  int CreateStatus() const { return createStatus; }
  void CreateStatus(int status) { createStatus = status; }
  // The shut-down both devices share: the clock chip, then the board
  // driver, each deleted when it exists.
  static void ShutdownHardware();

  // Bits of a sample in the audio files (16 or 24).
  int SampleSize() const { return sampleSize; }
  void SampleSize(int bits) { sampleSize = bits; }

 private:
  int sampleSize = 16;
  int createStatus = 0;
};

// Null until the engine has created the device.
extern Audio* theAudio;
