// The sample rate, the audio format and the timecode rate, and the rate
// arithmetic the transport uses.
#include "Drivers/Synchronize.h"
#include "control/inc/Controller.h"
#include "model/Song.h"

int Controller::SampleRate() const {
  long rate = theSong != nullptr ? theSong->SampleRate() : 48000;
  if (rate < 32000 || rate > 192000) rate = 48000;
  return static_cast<int>(rate / PhysicalTracksPerLogicalTrack(0));
}

bool Controller::MasterChaseRefIsPlaying() const {
  return theSynchronizer != nullptr && theSynchronizer->MasterChaseRefIsPlaying() != 0;
}
