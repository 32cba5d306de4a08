// One cluster of an archived or rebuilt audio file on its way to an overview file.
#include "file/filelib/records/CWaveClusterData.h"

CWaveClusterData::CWaveClusterData(int sd, int td, unsigned long sf, unsigned long tf,
                                   unsigned long sc, unsigned long tc, unsigned long ci,
                                   unsigned char* b)
    : sourceDisk(sd),
      targetDisk(td),
      sourceFile(static_cast<uint32_t>(sf)),
      targetFile(static_cast<uint32_t>(tf)),
      sourceCluster(static_cast<uint32_t>(sc)),
      targetCluster(static_cast<uint32_t>(tc)),
      clusterIndex(static_cast<uint32_t>(ci)),
      buffer(b) {}

CWaveClusterData::~CWaveClusterData() = default;

int CWaveClusterData::clusterIDCmp(CWaveClusterData* a, CWaveClusterData* b) {
  return a->sourceCluster > b->sourceCluster ? 1 : a->sourceCluster < b->sourceCluster ? -1 : 0;
}
