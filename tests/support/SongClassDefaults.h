// The song class's defaults for new songs (which the settings screens,
// project loads and applying the preferences change), kept to be put back.
#pragma once

#include "model/Song.h"

namespace testsupport {

struct SongClassDefaults {
  long sampleRate = Song::DefaultSampleRate();
  int smpteRate = Song::DefaultSmpteRate();
  int videoRate = Song::DefaultVideoRate();
  int audioFormat = Song::DefaultAudioFormat();
  unsigned long startMask = Song::DefaultStartMask();
  int timecodeFormat = Song::DefaultTimecodeFormat();
  int biphaseRate = Song::DefaultBiphaseRate();
  int ffoaOffset = Song::DefaultFFOAOffset();
  int undoDimension = Song::DefaultUndoDimension();
  unsigned char waveNoiseFloor = Song::DefaultWaveNoiseFloor();
  int clusterFillRatio = Song::DefaultClusterFillRatio();

  void Restore() const {
    Song::DefaultSampleRate(sampleRate);
    Song::DefaultSmpteRate(smpteRate);
    Song::DefaultVideoRate(videoRate);
    Song::DefaultAudioFormat(audioFormat);
    Song::DefaultStartMask(startMask);
    Song::DefaultTimecodeFormat(timecodeFormat);
    Song::DefaultBiphaseRate(biphaseRate);
    Song::DefaultFFOAOffset(ffoaOffset);
    Song::DefaultUndoDimension(undoDimension);
    Song::DefaultWaveNoiseFloor(waveNoiseFloor);
    Song::DefaultClusterFillRatio(clusterFillRatio);
  }
};

}  // namespace testsupport
