// Which disk group each of the 48 physical tracks recorded to when a backup
// was made, the tracks of each group, and how those groups map onto the
// disk groups of the machine as it is configured now, so that archived
// audio goes back to the right disks.
//
// The binary form is a fixed 312-byte image (little-endian words):
//   0 track groups (48 words), 192 four unused words, 208 linear-map flag,
//   212 group masks (8 x two words), 276 new groups (8 words),
//   308 cluster size.
#pragma once

#include <cstdint>

#include "ChannelMask.h"

class FileStream;

class TrackConfig {
 public:
  static constexpr int kTracks = BaseChannelMask::kTracks;
  static constexpr int kGroups = 8;
  static constexpr int kImageSize = 312;

  using Mask = ChannelMaskTemplate<PhysicalChannelMaskType>;

  // Unused words and cluster size 0, then Reset(24, 0).
  TrackConfig();

  // Tracks 0 to count - 1 take the group the engine gives them now; then
  // InitMap(count, first).
  void Reset(int count, int first);
  // Rebuilds the group masks, the new groups and the linear-map flag from the
  // track groups of tracks first to first + count - 1.
  void InitMap(int count, int first);

  // The lowest physical track of a group; -1 when none.
  int Group2Track(int group) const;
  // Outside 0 to 47 / 0 to 7: group -1, an empty mask, new group -1.
  int TrackGroup(int track) const;
  Mask GroupMask(int group) const;
  int NewGroup(int group) const;
  int LinearMapFlag() const { return linearMapFlag; }
  unsigned long ClusterSize() const { return clusterSize; }
  void ClusterSize(unsigned long bytes) { clusterSize = static_cast<uint32_t>(bytes); }
  unsigned long Unused(int n) const { return n >= 0 && n < 4 ? unused[n] : 0; }

  // Both forms rebuild the maps after reading, whatever the status, so the
  // masks always match the track groups; a failed read changes nothing else.
  int Export(FileStream* stream) const;
  int Import(FileStream* stream);
  int Write(FileStream* stream) const;
  int Read(FileStream* stream);

 private:
  void ToImage(unsigned char* image) const;
  void FromImage(unsigned char const* image);

  int32_t trackGroup[kTracks] = {};
  uint32_t unused[4] = {};
  int32_t linearMapFlag = 0;
  Mask groupMask[kGroups];
  int32_t newGroup[kGroups] = {};
  uint32_t clusterSize = 0;
};
