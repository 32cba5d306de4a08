// The supply of free clusters to the board for one disk group.
#include "engine/ClusterStream.h"

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileVolume.h"

ClusterStream::ClusterStream() {
  clusters = new ClusterID[ClusterID::NumFreeClusters()];
  for (int i = 0; i < ClusterID::NumFreeClusters(); ++i) clusters[i] = ClusterID();
  Reset();
}

ClusterStream::~ClusterStream() { delete[] clusters; }

int ClusterStream::FillCache() {
  for (int i = 0; i < ClusterID::NumFreeClusters(); ++i) clusters[i] = ClusterID();
  if (volume != nullptr) {
    for (int i = 0; i < ClusterID::NumFreeClusters(); ++i) {
      unsigned long long const reserve = theQD6 != nullptr ? theQD6->ReservedDiskSpace() : 0;
      if (static_cast<unsigned long long>(volume->FreeKBytes(1)) <= reserve) {
        // The volume is at its reserve: the group moves on to another of
        // its volumes (which re-points this stream), or has no room left.
        if (theQD6 == nullptr || theQD6->GetBestVolume(group) < 0) break;
      }
      if (volume == nullptr) break;
      clusters[i] = volume->ReservedAudioCluster();
    }
  }
  full = clusters[0].ID() == 0 ? 1 : 0;
  return 0;
}

int ClusterStream::MoreClusts(int first) {
  int s = 0;
  if (first != 0) {
    if (volume != nullptr) volume->ReclaimReservedClusters(0);
    s = FillCache();
  }
  if (s == 0) {
    if (group >= 0 && group < 32 && ((MORVU_clusterDebug >> group) & 1) != 0) {
      if (first != 0) Printf("MoreClusters(%d): CLEAR ALL", group);
      for (int i = 0; i < ClusterID::NumFreeClusters(); ++i)
        Printf("MoreClusters(%d): CLUSTER=%08xH", group, static_cast<unsigned>(clusters[i].ID()));
    }
    s = theQD6 != nullptr ? theQD6->SendMoreClusters(group, clusters, first) : 0;
    if (s != 0) Printf("MoreClusters(%d): [%04xH] Can't send more clusters!", group, s);
  }
  return s == 0 ? FillCache() : s;
}
