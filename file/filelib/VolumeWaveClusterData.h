// One record of the volume wave-cluster list: an audio cluster copied by a
// whole-disk copy, whose waveform overview follows it.
#pragma once

#include "CDList.h"

class VolumeWaveClusterData : public CDListNode {
 public:
  VolumeWaveClusterData() = default;
  ~VolumeWaveClusterData() override = default;
};
