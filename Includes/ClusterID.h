// The address of one cluster on one disk: cluster number in bits 0-27, disk
// in bits 28-31. A cluster id of 0 stands for silence.
#pragma once

#include <cstdint>

class ClusterID {
 public:
  static constexpr uint32_t kClusterMask = 0x0FFFFFFF;
  static constexpr int kDiskShift = 28;

  constexpr ClusterID() : m_id(0) {}
  constexpr ClusterID(unsigned long id) : m_id(static_cast<uint32_t>(id)) {}
  constexpr ClusterID(unsigned long disk, unsigned long cluster)
      : m_id(((static_cast<uint32_t>(disk) & 0xFu) << kDiskShift) |
             (static_cast<uint32_t>(cluster) & kClusterMask)) {}
  constexpr ClusterID& operator=(unsigned long id) {
    m_id = static_cast<uint32_t>(id);
    return *this;
  }
  constexpr operator unsigned long() const { return m_id; }

  constexpr unsigned long ID() const { return m_id; }
  constexpr void ID(unsigned long id) { m_id = static_cast<uint32_t>(id); }

  constexpr unsigned long RawCluster() const { return m_id & kClusterMask; }
  constexpr void RawClusterID(unsigned long cluster) {
    m_id = (m_id & ~kClusterMask) | (static_cast<uint32_t>(cluster) & kClusterMask);
  }

  constexpr unsigned long DiskID() const { return m_id >> kDiskShift; }
  constexpr void DiskID(unsigned long disk) {
    m_id = (m_id & kClusterMask) | ((static_cast<uint32_t>(disk) & 0xFu) << kDiskShift);
  }

  // The cluster streams take free clusters from a disk this many at a time.
  static constexpr int NumFreeClusters() { return 64; }

 private:
  uint32_t m_id;
};

static_assert(sizeof(ClusterID) == 4);
