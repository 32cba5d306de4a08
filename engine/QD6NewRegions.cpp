// The regions recorded in a pass wait here, one queue per track, until the
// controller merges them into the song after the pass.
#include <deque>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "file/filelib/audio/CFTManager.h"
#include "engine/QD6.h"

namespace {

// Holds finished regions between recording and the merge into the song. AddNewRegion queues a copy
// made by a hook, MarkLastNewRegion can still add fade bits to the newest one, and GetNewRegion
// hands the copies out one at a time. The queues own their copies until that handover, or until
// ResetNewRegions or DeleteNewRegions releases them. The hooks must therefore be installed before
// the first region arrives.
QD6::RegionHooks M_regions;
QD6::RecordStreamHooks M_streams;

// A waiting copy, with its fade flags in the low 16 bits.
struct Queued {
  Region* region;
  unsigned fade;
};

}  // namespace

// Created by the first AddNewRegion, so a null newRegions simply means nothing is waiting.
struct QD6::NewRegionQueues {
  std::deque<Queued> track[BaseChannelMask::kTracks];
};

void QD6::NewRegionHooks(RegionHooks const& hooks) { M_regions = hooks; }

// The caller keeps its own region, since the queue takes a copy. Without a region or a copy hook
// nothing is queued and a message is printed.
void QD6::AddNewRegion(Region* region, int track, unsigned int fade) {
  if (track < 0 || track >= BaseChannelMask::kTracks) return;
  // The upper half is cut off: 0x12345 is queued as 0x2345.
  unsigned const low = fade & 0xFFFFu;
  Region* const copy = region != nullptr && M_regions.copy != nullptr
                           ? M_regions.copy(region, track, static_cast<int>(low))
                           : nullptr;
  if (copy == nullptr) {
    Printf("QD6::AddNewRegion(): NULL REGION!");
    return;
  }
  if (newRegions == nullptr) newRegions = new NewRegionQueues;
  newRegions->track[track].push_back({copy, low});
}

void QD6::AddNewPartialRegion(Region* region, int track, int volume) {
  // Partial regions bypass the queues: they go to the CFT manager as a byte image and do not
  // appear in NewRegionCount.
  if (MORVU_useCFTFlag == 0 || region == nullptr || M_regions.image == nullptr) return;
  if (track < 0 || track >= BaseChannelMask::kTracks) return;
  unsigned char image[CFTManager::kRegionBytes];
  M_regions.image(region, track, image);
  // A full queue drops it: the recovery copy of this cluster is not updated.
  CFTManager::PostPartialRegion(image, track, volume);
}

void QD6::MarkLastNewRegion(int track, unsigned int fade) {
  if (newRegions == nullptr || track < 0 || track >= BaseChannelMask::kTracks) return;
  auto& queue = newRegions->track[track];
  // Bits are added and none removed: 0x0001 marked with 0x0100 becomes 0x0101. A region already
  // handed out can no longer be marked.
  if (!queue.empty()) queue.back().fade |= fade & 0xFFFFu;
}

void QD6::RecordStreams(RecordStreamHooks const& hooks) { M_streams = hooks; }
QD6::RecordStreamHooks const& QD6::RecordStreams() { return M_streams; }

int QD6::OpenRecordStreams() { return M_streams.openCount != nullptr ? M_streams.openCount() : 0; }

void QD6::GetNewRegion(Region** region, int* track, unsigned int* fade) {
  // The outputs are cleared first, so a null region tells the caller that nothing is left; track 0
  // alone does not, being a real track.
  if (track != nullptr) *track = 0;
  if (region != nullptr) *region = nullptr;
  if (fade != nullptr) *fade = 0;
  if (newRegions == nullptr) return;
  // The lowest track is drained first, oldest region first. With A on track 0 and B then C on
  // track 3, successive calls return A, B and C.
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    auto& queue = newRegions->track[t];
    if (queue.empty()) continue;
    Queued const head = queue.front();
    queue.pop_front();
    // A copy must still carry the number of the track whose queue it waited in.
    if (M_regions.track != nullptr && M_regions.track(head.region) != t)
      AssertFailedLine("track == ( int )newRegion->TempTrack()", __FILE__, __LINE__, 0);
    if (region != nullptr)
      *region = head.region;  // the caller's now
    else if (M_regions.release != nullptr)
      M_regions.release(head.region);
    if (track != nullptr) *track = t;
    if (fade != nullptr) *fade = head.fade;
    return;
  }
}

// Drops the waiting regions but keeps the queues themselves for the next pass.
void QD6::ResetNewRegions() {
  if (newRegions == nullptr) return;
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    auto& queue = newRegions->track[t];
    if (queue.empty()) continue;
    Printf("QD6::ResetNewRegions(): Aborting punch on track %d", t);
    for (Queued const& q : queue)
      if (M_regions.release != nullptr) M_regions.release(q.region);
    queue.clear();
  }
}

int QD6::IsNewRegions() const {
  if (newRegions == nullptr) return 0;
  for (auto const& queue : newRegions->track)
    if (!queue.empty()) return 1;
  return 0;
}

int QD6::NewRegionCount(int track) const {
  if (newRegions == nullptr || track < 0 || track >= BaseChannelMask::kTracks) return 0;
  return static_cast<int>(newRegions->track[track].size());
}

void QD6::DeleteNewRegions() {
  if (newRegions != nullptr && M_regions.release != nullptr)
    for (auto const& queue : newRegions->track)
      for (Queued const& q : queue) M_regions.release(q.region);
  delete newRegions;
  // The null pointer lets a later AddNewRegion build fresh queues.
  newRegions = nullptr;
}
