// One cluster of an archived or rebuilt audio file on its way to an
// overview file: where its audio came from, where it lives now, and its
// overview block. The record does not own the block.
#pragma once

#include <cstdint>

#include "CDList.h"

class CWaveClusterData : public CDListNode {
 public:
  CWaveClusterData(int sourceDisk, int targetDisk, unsigned long sourceFile,
                   unsigned long targetFile, unsigned long sourceCluster,
                   unsigned long targetCluster, unsigned long clusterIndex, unsigned char* buffer);
  ~CWaveClusterData() override;

  unsigned long ClusterID() const { return sourceCluster; }
  // Orders by source cluster.
  static int clusterIDCmp(CWaveClusterData* a, CWaveClusterData* b);

  int32_t sourceDisk;
  int32_t targetDisk;
  uint32_t sourceFile;
  uint32_t targetFile;
  uint32_t sourceCluster;
  uint32_t targetCluster;
  uint32_t clusterIndex;
  unsigned char* buffer;
};
