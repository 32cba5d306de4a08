// The maps that project management's walkers hand to every region list of
// a song or the clipboard: which files a project uses and where they go
// (FileMap), how file offsets move when files are compacted (OffsetMap),
// which tracks use which files (TrackMap).
//
// So far what the records pass through: the file map's local track.
#pragma once

#include <cstdint>

class FileMap {
 public:
  // The track that the following region-list mapping belongs to; -1 none.
  void LocalTrack(int track) { localTrack = track; }
  int LocalTrack() const { return localTrack; }

 private:
  int32_t localTrack = -1;
};

class OffsetMap {};

class TrackMap {};
