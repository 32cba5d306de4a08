// A volume whose free space and free clusters a test sets.
#pragma once

#include <gtest/gtest.h>

#include "ClusterID.h"
#include "file/filelib/audio/Fat32Volume.h"

// A volume whose free space and free clusters the test sets: it hands out
// raw clusters from `next` on, 128 KB each, and takes back what is still
// reserved.
class PoolVolume : public Fat32Volume {
 public:
  PoolVolume(int disk, long long freeKBytes) : Fat32Volume(disk, 0), disk(disk), free(freeKBytes) {}
  long long FreeKBytes(int) override { return free; }
  ClusterID ReservedAudioCluster() override {
    free -= 128;
    ++reserved;
    return ClusterID(disk, next++);
  }
  int ReclaimReservedClusters(int write) override {
    EXPECT_EQ(write, 0);  // the table is not written
    next -= reserved;
    free += 128LL * reserved;
    reserved = 0;
    return 0;
  }
  int disk;
  long long free;
  unsigned long next = 100;
  unsigned long reserved = 0;
};
