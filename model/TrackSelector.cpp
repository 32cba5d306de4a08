// Turns track-key presses and releases into a set of selected tracks, under one of three modes.
#include "model/TrackSelector.h"

void TrackSelector::Mode(int m) {
  mode = m;
  selected.ClearAllTracks();
  pending.ClearAllTracks();
  held.ClearAllTracks();
  heldCount = 0;
}

void TrackSelector::Select(int track, int down) {
  if (down != 0) {
    held.SetTrack(track);
    switch (mode) {
      case 0:
        if (selected.Track(track)) {
          pending.SetTrack(track);
        } else {
          if (heldCount == 0) {
            selected.ClearAllTracks();
            pending.ClearAllTracks();
          }
          selected.SetTrack(track);
          pending.ClearTrack(track);
        }
        if (heldCount != 0) {
          // Tracks pressed together stay selected together.
          Mask others = held;
          others.ClearTrack(track);
          pending &= ~others;
        }
        heldCount++;
        break;
      case 1:
        if (!selected.Track(track)) {
          selected.SetTrack(track);
          // A pending mark outlives the release that used it, so it must go here, or releasing
          // this key would deselect the track again.
          pending.ClearTrack(track);
        } else {
          pending.SetTrack(track);
        }
        break;
      case 2: selected.SetTrack(track); break;
      default: break;
    }
    return;
  }

  held.ClearTrack(track);
  switch (mode) {
    case 0:
      // With tracks 3 and 5 selected, a tap on 3 clears 3 here, finds 5 still selected and ends
      // with 3 alone; had 3 been the only one, the selection would stay empty.
      if (pending.Track(track)) {
        selected.ClearTrack(track);
        if (heldCount == 1 && !selected.IsZero()) {
          selected.ClearAllTracks();
          selected.SetTrack(track);
        }
      }
      // Mode can zero the count while a key is down, so the release of that key must not take the
      // count below zero.
      if (heldCount > 0) heldCount--;
      break;
    case 1:
      if (pending.Track(track)) selected.ClearTrack(track);
      break;
    case 2: selected.ClearTrack(track); break;
    default: break;
  }
}
