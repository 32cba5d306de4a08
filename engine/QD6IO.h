// What the timecode output and the audio I/O configuration ask of the
// controller, the song and the preferences above the engine; the controller
// installs them. Without them: 48 logical tracks, SDQ factor 1, start-up
// complete, a still timecode display on stop, no digital-input tracks and
// no message.
#pragma once

#include "ChannelMask.h"

struct QD6IOHooks {
  int (*syncTimecodeRate)() = nullptr;  // the sync timecode rate code (5)
  int (*staticSmpteOut)() = nullptr;    // preference: a still time on stop
  int (*sdqFactor)() = nullptr;         // physical channels a logical track
  int (*startupComplete)() = nullptr;
  int (*eightBusMode)() = nullptr;  // the song's
  int (*digitalInAllTracks)() = nullptr;
  ChannelMaskTemplate<LogicalChannelMaskType> (*digitalInTracksPref)() = nullptr;
  ChannelMaskTemplate<LogicalChannelMaskType> (*validAudioTracks)() = nullptr;
  // The song's AES input left and right and output left and right tracks.
  void (*aesTracks)(int* inLeft, int* inRight, int* outLeft, int* outRight) = nullptr;
  int (*numLogicalTracks)() = nullptr;
  int (*tdifRephase)() = nullptr;  // either TDIF rephase preference
  void (*syncReset)() = nullptr;   // resynchronises the linked machines
  void (*message)(char const* top, char const* bottom) = nullptr;
  // The song's input feeding a track and the track feeding an output.
  int (*inputRouting)(int track) = nullptr;
  int (*outputRouting)(int output) = nullptr;
  int (*soloZoomAudio)() = nullptr;  // preference: zoom solo is heard
  int (*trackSoloFlag)() = nullptr;  // the controller's track solo is on
};
