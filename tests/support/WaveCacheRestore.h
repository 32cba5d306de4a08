// After every test of a program whose tests mount audio disks (which turns
// the waveform cache on): the cache off and without buffers again, its
// noise floor and memory probe as the program started.
#pragma once

#include "MorvuSwitches.h"
#include "RTXSystem.h"
#include "engine/WaveFormCache.h"
#include "tests/support/ProcessState.h"

namespace testsupport {

inline AtEachTestEnd const kWaveCacheRestore{[] {
  if (waveFormCache.TrackBuffers() != 0 || waveFormCache.Active() != 0) {
    waveFormCache.DeleteTrackBuffers();
    waveFormCache.MakeInactive();
  }
  MORVU_grafixWaveFlag = 0;
  waveFormCache.NoiseFloorThreshold(2);
  WaveFormCache::installedMemory = &RTXMemory::InstalledMemory;
}};

}  // namespace testsupport
