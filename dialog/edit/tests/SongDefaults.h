// The song class's defaults for new songs, put back after every test of a
// file that includes this: the settings screens and project loads change
// them, and later tests of the program must not start from those.
#pragma once

#include "model/Song.h"
#include "tests/support/ProcessState.h"

namespace dialogtest {

struct SongDefaults {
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

inline SongDefaults const songDefaultsAtStart;
inline testsupport::AtEachTestEnd const restoreSongDefaults([] { songDefaultsAtStart.Restore(); });

}  // namespace dialogtest
