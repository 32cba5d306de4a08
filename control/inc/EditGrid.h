// The audio device's edit grid and the file system's cluster size, as the
// edit engine's arithmetic uses them on plain sample counts.
#pragma once

#include "Drivers/audio/Audio.h"
#include "file/filelib/records/FileSystem.h"

class AudioFile;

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

// The samples of silence at the end of the file's first `samples` samples,
// within the cluster that holds the last of them: the silence the board
// leaves after a take's end. Whole steps of the grid; 0 when unreadable.
long long TrailingSilence(AudioFile* audio, long long samples);

}  // namespace editgrid
