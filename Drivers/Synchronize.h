// The chase synchroniser's settings, as its sync masters read them through
// theSynchronizer. The chase itself (states, trigger handling, nudging,
// the eleven masters it owns) is not part of this yet.
#pragma once

#include <cstdint>

class Synchronize {
 public:
  uint32_t sampleRate = 48000;
  uint32_t songSampleRate = 48000;
  uint32_t ioSampleRate = 48000;  // the digital interfaces' rate
  uint32_t playSpeed = 48000;     // the clock when not nudging (varispeed)
  int smpteRate = 5;
  int timecodeSource = 0;  // 0 none, 1 SMPTE, 2 MIDI time code, 3 biphase
  int smpteLockSpeed = 3;
  long long maxFreewheelMicroSecs = 0;
};

extern Synchronize* theSynchronizer;
