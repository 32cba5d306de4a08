// The audio device's edit grid and the file system's cluster size, as the
// edit engine's arithmetic uses them on plain sample counts.
#pragma once

#include "Drivers/Audio.h"
#include "file/filelib/records/FileSystem.h"

namespace editgrid {

// Mode 0 rounds down, 1 up; without a device there is no grid.
inline long long EditBoundary(long long x, int mode) {
  return theAudio != nullptr ? theAudio->EditBoundary(SampleNumber(x), mode).Sample() : x;
}

// Samples per cluster of the file system's byte ratio.
inline long long Spc() {
  return static_cast<long long>(
      FileSystem::SamplesPerCluster(static_cast<unsigned>(FileSystem::ByteRatio())));
}

}  // namespace editgrid
