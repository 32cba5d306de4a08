// The 48 play streams, one per physical track, turn region lists into the
// board's play lists. They live with the controller, above the engine, so
// the engine reaches them through these; the controller installs them.
// Without them a cue only asks the boards for lists and nothing is sent.
#pragma once

#include "SampleNumber.h"

class RegionList;

struct PlayStreamHooks {
  // Cues the track's stream at a position in a direction and sends its
  // first batch; a status.
  int (*initCue)(int track, SampleNumber target, int direction) = nullptr;
  // Tells the board where in the first batch to start.
  int (*cue)(int track) = nullptr;
  // Sends the prepared batch (first: the first one after a cue).
  int (*moreLists)(int track, int first) = nullptr;
  // Restarts the stream in a new direction from the batch being played.
  int (*changeDir)(int track, SampleNumber cue, int direction) = nullptr;
  // Rebuilds the prepared batch after the region list changed.
  int (*reload)(int track) = nullptr;
  // Moves the track's regions by minus the count.
  int (*slip)(int track, int sampleCount) = nullptr;
  // The track's list changed (null: none).
  void (*regionList)(int track, ::RegionList* list) = nullptr;
};
