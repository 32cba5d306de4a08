// One cluster of a flattened file: where it came from, where its chain goes
// next, and what becomes of its waveform-overview entry.
#pragma once

#include <cstdint>

struct FlattenCluster {
  // kind: 0 the overview entry stays; 1 rebuilt (as silence for file 0);
  // 2 / 4 the first of a gap-filled file with / without a filled front;
  // 3 its last.
  FlattenCluster(unsigned long file, unsigned long cluster, unsigned long next, int kind)
      : file(file), cluster(cluster), next(next), kind(kind) {}
  unsigned long file;  // 0 for a new silence cluster
  unsigned long cluster;
  unsigned long next;
  int kind;
};

// Ascending by cluster, as signed 32-bit numbers.
inline int flattenClusterCmp(FlattenCluster const* a, FlattenCluster const* b) {
  return static_cast<int>(static_cast<int32_t>(a->cluster) - static_cast<int32_t>(b->cluster));
}
