// One record of the volume wave-cluster list: an audio cluster copied by a
// whole-disk copy, whose waveform-overview bytes follow it to the new disk.
#pragma once

#include <cstdint>

#include "CDList.h"

class VolumeWaveClusterData : public CDListNode {
 public:
  // One overview byte per kilobyte of audio, for clusters of up to 128 KB.
  static constexpr int kWaveBytes = 128;

  VolumeWaveClusterData() = default;
  VolumeWaveClusterData(uint32_t source, uint32_t destination)
      : srcCluster(source), destCluster(destination) {}
  ~VolumeWaveClusterData() override = default;

  uint32_t srcClusterID() const { return srcCluster; }
  uint32_t destClusterID() const { return destCluster; }
  void srcClusterID(uint32_t cluster) { srcCluster = cluster; }
  void destClusterID(uint32_t cluster) { destCluster = cluster; }
  unsigned char* WaveData() { return waveData; }
  unsigned char const* WaveData() const { return waveData; }

 private:
  uint32_t srcCluster = 0;
  uint32_t destCluster = 0;
  unsigned char waveData[kWaveBytes] = {};
};

// Orders for CDList::sort: the difference of the source (destination)
// cluster numbers, as a signed int.
inline int srcCmpClusterID(VolumeWaveClusterData* a, VolumeWaveClusterData* b) {
  return static_cast<int>(a->srcClusterID() - b->srcClusterID());
}
inline int destCmpClusterID(VolumeWaveClusterData* a, VolumeWaveClusterData* b) {
  return static_cast<int>(a->destClusterID() - b->destClusterID());
}
