// A one-track sector buffer of a floppy volume. The recorder never fills it:
// its update writes nothing and answers -1.
#pragma once

#include <cstdint>
#include <vector>

#include "file/filelib/audio/DirtyMask.h"

class FileVolume;

class TrackBuffer {
 public:
  // Sectors per track from the volume's boot sector (1 without one).
  explicit TrackBuffer(FileVolume* volume);

  int32_t IsDirty() const { return mask.IsDirty(); }
  int Update() { return -1; }
  ::DirtyMask& DirtyMask() { return mask; }
  unsigned SectorsPerTrack() const { return sectorsPerTrack; }

 private:
  [[maybe_unused]] FileVolume* volume;
  unsigned sectorsPerTrack;
  ::DirtyMask mask;
  [[maybe_unused]] int32_t track = -1;
  [[maybe_unused]] int32_t head = -1;
  [[maybe_unused]] int32_t flags = 0;
  std::vector<unsigned char> buffer;
};
