// The address of one cluster on one disk: cluster number in bits 0-27, disk
// in bits 28-31. A cluster id of 0 stands for silence.
#pragma once

#include <cstdint>

#include "PackedWord.h"

class ClusterID : public PackedWord<ClusterID> {
 public:
  static constexpr uint32_t kClusterMask = 0x0FFFFFFF;
  static constexpr int kDiskShift = 28;

  using PackedWord::PackedWord;
  using PackedWord::operator=;
  constexpr ClusterID() = default;
  constexpr ClusterID(unsigned long disk, unsigned long cluster) {
    DiskID(disk);
    RawClusterID(cluster);
  }

  constexpr unsigned long RawCluster() const { return Get(0, kClusterMask); }
  constexpr void RawClusterID(unsigned long cluster) { Set(0, kClusterMask, cluster); }

  constexpr unsigned long DiskID() const { return Get(kDiskShift, 0xFu); }
  constexpr void DiskID(unsigned long disk) { Set(kDiskShift, 0xFu, disk); }

  // The cluster streams take free clusters from a disk this many at a time.
  static constexpr int NumFreeClusters() { return 64; }
};

static_assert(sizeof(ClusterID) == 4);
