// A one-track sector buffer of a floppy volume.
#include "file/filelib/audio/TrackBuffer.h"

#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/FileVolume.h"

namespace {
unsigned PerTrack(FileVolume* volume) {
  ::BootSector const* boot = volume != nullptr ? volume->BootSector() : nullptr;
  unsigned const n = boot != nullptr ? boot->SectorsPerTrack() : 1;
  // At least one sector, so the mask and the buffer never get size zero.
  return n == 0 ? 1 : n;
}
}  // namespace

TrackBuffer::TrackBuffer(FileVolume* v)
    : volume(v),
      sectorsPerTrack(PerTrack(v)),
      mask(static_cast<long>(sectorsPerTrack)),
      buffer(static_cast<size_t>(sectorsPerTrack) * 512, 0) {}
