#include "engine/QD6.h"

#include "RTXDebug.h"

QD6* theQD6 = nullptr;

ChannelMaskTemplate<PhysicalChannelMaskType> QD6::GroupMask(int group) const {
  ChannelMaskTemplate<PhysicalChannelMaskType> mask;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (Track2Group(t) == group) mask.SetTrack(t);
  }
  return mask;
}

void QD6::Create() {
  if (theQD6 == nullptr) theQD6 = new QD6;
}

void QD6::Quit() {
  delete theQD6;
  theQD6 = nullptr;
}

void QD6::ShowDebugStatus() {
  RTXDebug::Printf("QD6: %d tracks, disk config %d", NumTracks(), static_cast<int>(diskConfig));
}

int QD6::ReadLastCounter(unsigned long* counter) {
  if (counter != nullptr) *counter = 0;
  return 0;
}

int QD6::ConfigDisks(int config) {
  diskConfig = config;
  return 0;
}

int QD6::TrackCount(ChannelMaskTemplate<LogicalChannelMaskType> mask) {
  int n = 0;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) n += mask.Track(t);
  return n;
}
