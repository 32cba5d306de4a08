// The supply of free clusters to the board for one disk group: it reserves
// clusters on the group's current volume, a batch of 64 at a time, and hands
// each batch to the board through the engine. Controller task only.
#pragma once

#include <cstdint>

#include "ClusterID.h"

class FileVolume;

class ClusterStream {
 public:
  ClusterStream();
  ~ClusterStream();
  ClusterStream(ClusterStream const&) = delete;
  ClusterStream& operator=(ClusterStream const&) = delete;

  // Clears the full flag; the batch and the volume stay.
  void Reset() { full = 0; }
  // The volume that later batches are drawn from; null for none. Not owned.
  void Volume(FileVolume* v) { volume = v; }
  FileVolume* Volume() const { return volume; }
  void Group(int g) { group = g; }
  int Group() const { return group; }
  // 1 when the last batch prepared holds no cluster: the group has no room.
  int FullFlag() const { return full; }
  // Prepares the next batch; 0.
  int FillCache();
  // Sends the prepared batch (with first set, a fresh one after giving back
  // what is still reserved, and the board drops what it holds), then
  // prepares the next; 0 or the send's status.
  int MoreClusts(int first);
  ClusterID const* Batch() const { return clusters; }

 private:
  int group = 0;
  FileVolume* volume = nullptr;
  int full = 0;
  ClusterID* clusters = nullptr;
};
