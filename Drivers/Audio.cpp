/*
 * Keeps theAudio on the newest device, so destroying an older one leaves it set.
 */
#include "Drivers/Audio.h"

Audio* theAudio = nullptr;

Audio::Audio() { theAudio = this; }

Audio::~Audio() {
  if (theAudio == this) theAudio = nullptr;
}

SampleNumber Audio::CueBoundary(SampleNumber sample, int) const { return sample; }

int Audio::InterleaveFactor(unsigned long) const { return 1; }
