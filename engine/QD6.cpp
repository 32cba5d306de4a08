#include "engine/QD6.h"

QD6* theQD6 = nullptr;

ChannelMaskTemplate<PhysicalChannelMaskType> QD6::GroupMask(int group) const {
  ChannelMaskTemplate<PhysicalChannelMaskType> mask;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (Track2Group(t) == group) mask.SetTrack(t);
  }
  return mask;
}
