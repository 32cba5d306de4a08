// Track slips: the slip dialog adds to a pending amount per track, and the
// tick hands what is pending to the engine once the transport allows it,
// one engine request per distinct amount.
#include <cstdlib>

#include "RTXSemaphore.h"
#include "control/inc/SongLock.h"
#include "control/inc/Controller.h"
#include "iface/Grafix.h"
#include "model/Song.h"

namespace {

// Collects track slips and passes them to the engine later. NPESlip and NPEBatchSlip add to
// pendingSlips under slipSemaphore and change the song's own slip figure at once, so the song runs
// ahead of the engine until SlipAudio gets through. SlipAudio leaves everything pending while the
// transport or the chase does not allow a slip.
struct SlipItem {
  int track;
  int amount;
};

}  // namespace

int M_CompareSlip(void const* a, void const* b) {
  int const first = static_cast<SlipItem const*>(a)->amount;
  int const second = static_cast<SlipItem const*>(b)->amount;
  // Compares instead of subtracting, since the difference of two large amounts of opposite sign
  // would overflow an int.
  return first < second ? -1 : first > second ? 1 : 0;
}

void Controller::NPESlip(LogMask tracks, int amount) {
  PhysMask const physical = Logical2PhysicalMask(tracks);
  RTXSemaphoreBlock hold(slipSemaphore);
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (physical.Track(t) == 0) continue;
    // Amounts add up: +100 and then -30 leave 70 pending. +100 and then -100 leave 0 with the mask
    // bit still set, which SlipAudio clears before it looks for work.
    pendingSlips[t] += amount;
    theSong->SlipSample(t, theSong->SlipSample(t) + amount);
  }
  if (amount != 0) pendingSlipMask |= physical;
}

void Controller::NPEBatchSlip(int const* amounts) {
  RTXSemaphoreBlock hold(slipSemaphore);
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    pendingSlips[t] += amounts[t];
    theSong->SlipSample(t, theSong->SlipSample(t) + amounts[t]);
    if (amounts[t] != 0) pendingSlipMask.SetTrack(t);
  }
}

int Controller::PendingSlip(int track) const {
  RTXSemaphoreBlock hold(slipSemaphore);
  return track >= 0 && track < BaseChannelMask::kTracks ? pendingSlips[track] : 0;
}

Controller::PhysMask Controller::PendingSlipMask() const {
  RTXSemaphoreBlock hold(slipSemaphore);
  return pendingSlipMask;
}

void Controller::SlipAudio() {
  {
    RTXSemaphoreBlock hold(slipSemaphore);
    if (pendingSlipMask.IsZero()) return;
  }
  bool const scrubbing = state == kShuttling || state == kJogging;
  bool const atRest = scrubbing && theQD6->SeekSpeed() == 0;
  // The engine takes a slip only from a transport at rest or playing.
  if (state == kStopped && theQD6->DelayedGoFlag() != 0) return;
  if (scrubbing && !atRest) return;
  if (state != kStopped && state != kPlaying && !scrubbing) return;
  // During a chase the slip waits until the low two bits of syncLockFlag are exactly 2, unless a
  // shuttle or jog stands at speed zero.
  if (slaveChaseFlag != 0 && (syncLockFlag & 3) != 2 && !atRest) return;

  SlipItem items[BaseChannelMask::kTracks];
  {
    RTXSemaphoreBlock hold(slipSemaphore);
    for (int t = 0; t < BaseChannelMask::kTracks; t++)
      if (pendingSlips[t] == 0) pendingSlipMask.ClearTrack(t);
    if (pendingSlipMask.IsZero()) return;
    for (int t = 0; t < BaseChannelMask::kTracks; t++) {
      items[t] = {t, pendingSlips[t]};
      pendingSlips[t] = 0;
    }
  }
  // Sorting brings equal amounts together. If tracks 0 to 3 hold 5, 0, 5 and -2 and the rest 0,
  // the loop makes two engine calls: -2 for track 3, then 5 for tracks 0 and 2.
  std::qsort(items, BaseChannelMask::kTracks, sizeof items[0], &M_CompareSlip);
  for (int i = 0; i < BaseChannelMask::kTracks;) {
    int const amount = items[i].amount;
    PhysMask run;
    for (; i < BaseChannelMask::kTracks && items[i].amount == amount; i++)
      run.SetTrack(items[i].track);
    if (amount == 0) continue;
    // Song semaphore before the slip semaphore, always.
    RTXSemaphoreBlock song(SongSem());
    theQD6->Slip(run, amount);
    if (theGrafix != nullptr) theGrafix->ChangeTracks(Physical2LogicalMask(run));
    RTXSemaphoreBlock hold(slipSemaphore);
    pendingSlipMask &= ~run;
  }
  DoDirtyState(1);
}
