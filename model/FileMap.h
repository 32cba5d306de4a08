// The maps that project management's walkers hand to every region list of
// a song or the clipboard: which files a project uses and where they go
// (FileMap), how file offsets move when files are compacted (OffsetMap),
// which tracks use which files (TrackMap).
//
// So far the file map's pairs and the local track the records pass through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FileMap {
 public:
  struct Pair {
    uint32_t oldID;  // the first word of an entry
    uint32_t newID;
  };

  FileMap() = default;
  explicit FileMap(int mode) : mode(mode) {}

  void Add(unsigned long oldID, unsigned long newID) {
    entries.push_back({static_cast<uint32_t>(oldID), static_cast<uint32_t>(newID)});
  }
  int Count() const { return static_cast<int>(entries.size()); }
  // Null past the end.
  Pair const* Entry(int i) const {
    return i >= 0 && i < Count() ? &entries[static_cast<std::size_t>(i)] : nullptr;
  }
  void Reset() { entries.clear(); }

  // The track that the following region-list mapping belongs to; -1 none.
  void LocalTrack(int track) { localTrack = track; }
  int LocalTrack() const { return localTrack; }

 private:
  int32_t localTrack = -1;
  int32_t mode = 0;
  std::vector<Pair> entries;
};

class OffsetMap {};

class TrackMap {};
