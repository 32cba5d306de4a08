// Turns track-key presses and releases into a set of selected tracks, under
// one of three modes:
//   0  a tap selects its track alone, a tap on the only selected track
//      deselects it, and tracks pressed together while others are held are
//      selected together;
//   1  each tap toggles its track;
//   2  a track is selected only while its key is down.
// Any other mode only keeps track of the keys held.
#pragma once

#include <cstdint>

#include "ChannelMask.h"

class TrackSelector {
 public:
  using Mask = ChannelMaskTemplate<LogicalChannelMaskType>;

  TrackSelector() = default;

  // Empties the selection and forgets the keys held.
  void Mode(int mode);
  int Mode() const { return mode; }
  // One key event: down non-zero for a press, 0 for a release.
  void Select(int track, int down);
  Mask SelectedTracks() const { return selected; }

 private:
  int32_t mode = 0;
  int32_t heldCount = 0;  // keys counted as held in mode 0
  Mask selected;
  Mask pending;  // selected when their key went down: deselected when it comes up
  Mask held;
};
