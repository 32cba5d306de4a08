// Meter levels, real-time error counters and the start-trigger claim: small
// services of the engine that the status poll, the streams, the dialogs and
// the chase slave share.
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RunningAverage.h"
#include "engine/QD6.h"
#include "iface/MorvuLink.h"
#include "rembus/Display.h"

namespace {

// Collects meter levels and error counts in atomics and hands the start trigger to one task at a
// time. StoreLevels leaves the newest levels per physical track, and SendLevels takes them,
// averages the power and passes them to the display by logical track. Taking a level clears it, so
// the meters suit a single reader. The error counters just add up until they are reset, while
// trigger ownership is guarded by a semaphore.
std::atomic<int (*)()> tracksPerLogicalTrack{nullptr};

bool InsideTrack(int track) { return track >= 0 && track < BaseChannelMask::kTracks; }
bool InsideGroup(int group) { return group >= 0 && group < QD6::kErrorGroups; }

// Relaxed order keeps each count exact but promises nothing between counters: a reader may see the
// total raised before the group.
void Inc(std::atomic<int32_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

QD6::QD6() : triggerLock(new RTXSemaphore("QD6::Trigger")) {
  for (auto& average : levelAverages) average = new RunningAverage(8);
}

QD6::~QD6() {
  // Queued region copies are given back through the release hook here, before the members go.
  DeleteNewRegions();
  for (auto* average : levelAverages) delete average;
  delete triggerLock;
  delete waveStore;
}

// ---- trigger ----

int QD6::ClaimTrigger(int task) {
  // The lock spans the test and the assignment, so two tasks cannot both find the trigger free.
  RTXSemaphoreBlock hold(triggerLock);
  // Owner 0 means free, so a task must claim with a nonzero identifier.
  if (triggerOwner == 0) {
    triggerOwner = task;
    return 1;
  }
  // A repeated claim succeeds but is not counted; a single release frees the trigger.
  if (triggerOwner == task) {
    RTXDebug::Printf("ClaimTrigger: Called when you already own it! ID=%04xH", task);
    return 1;
  }
  RTXDebug::Printf("ClaimTrigger: ID=%04xH denied by Owner=%04xH", task,
                   static_cast<int>(triggerOwner));
  return 0;
}

void QD6::ReleaseTrigger(int task) {
  RTXSemaphoreBlock hold(triggerLock);
  if (triggerOwner == task) {
    triggerOwner = 0;
    return;
  }
  RTXDebug::Printf("ReleaseTrigger: ID=%04xH denied by Owner=%04xH", task,
                   static_cast<int>(triggerOwner));
}

int QD6::TriggerOwner() const {
  RTXSemaphoreBlock hold(triggerLock);
  return triggerOwner;
}

std::atomic<int32_t> QD6_PeakLevel[BaseChannelMask::kTracks] = {};

// ---- meters ----

void QD6::TracksPerLogicalTrackSource(int (*source)()) { tracksPerLogicalTrack.store(source); }

// The count is at least 1, because SendLevels divides by it.
int QD6::TracksPerLogicalTrack() {
  int (*source)() = tracksPerLogicalTrack.load();
  int const n = source != nullptr ? source() : 1;
  return n < 1 ? 1 : n;
}

// A newer level replaces an unread one; the larger of the two is not kept.
void QD6::StoreLevels(int track, short power, short peak) {
  if (!InsideTrack(track)) return;
  powerLevels[track].store(power, std::memory_order_relaxed);
  peakLevels[track].store(peak, std::memory_order_relaxed);
}

// Reading takes the level and leaves 0, so a second reader gets 0 until the next store.
short QD6::PeakLevel(int track) {
  return InsideTrack(track) ? peakLevels[track].exchange(0, std::memory_order_relaxed) : 0;
}

short QD6::PowerLevel(int track) {
  return InsideTrack(track) ? powerLevels[track].exchange(0, std::memory_order_relaxed) : 0;
}

void QD6::ResetLevel(int track) { StoreLevels(track, 0, 0); }

void QD6::ResetLevels() {
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) ResetLevel(t);
  // The averages are not touched here. SendLevels resets them before adding samples, so the same
  // caller both clears and feeds them.
  averagesReset.store(true, std::memory_order_release);
}

int QD6::SendLevels() {
  TrackMeters* meters = theDisplay != nullptr ? theDisplay->Meters() : nullptr;
  // Leaving here takes nothing: the levels and a pending reset of the averages wait for a later
  // call.
  if (meters == nullptr || meters->BallisticsFlag() == 0) return 0;
  if (averagesReset.exchange(false, std::memory_order_acquire))
    for (auto* average : levelAverages) average->Reset();
  int const n = TracksPerLogicalTrack();
  // Every physical track is read and averaged, but a logical track shows just its first one. With
  // two per logical track, tracks 0, 2 and 4 feed meters 0, 1 and 2, and the levels of track 1 are
  // taken without being shown.
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    short const peak = PeakLevel(t);
    levelAverages[t]->NewSample(PowerLevel(t));
    if (t % n == 0) meters->Level(t / n, static_cast<short>(levelAverages[t]->Average()), peak);
  }
  return theMorvuLink != nullptr ? theMorvuLink->UpdateTrackMeters() : 0;
}

// ---- errors ----

void QD6::IncErrorHostSlow() {
  Inc(errorTotal);
  Inc(errorCritical);
  Inc(errorHostSlow);
}

void QD6::IncErrorDiskWrite(int group) {
  // The overall counts rise even when the group is out of range; only the group's own count is
  // skipped.
  Inc(errorTotal);
  Inc(errorCritical);
  Inc(errorDiskWrite);
  if (InsideGroup(group)) Inc(groupDiskWrite[group]);
}

// A read error adds to the total but, unlike the other kinds here, not to the critical count.
void QD6::IncErrorDiskRead(int group) {
  Inc(errorTotal);
  Inc(errorDiskRead);
  if (InsideGroup(group)) Inc(groupDiskRead[group]);
}

void QD6::IncErrorHostPlay(int group) {
  Inc(errorTotal);
  Inc(errorCritical);
  Inc(errorHostPlay);
  if (InsideGroup(group)) Inc(groupHostPlay[group]);
}

void QD6::IncErrorHostRecord(int group) {
  Inc(errorTotal);
  Inc(errorCritical);
  Inc(errorHostRecord);
  if (InsideGroup(group)) Inc(groupHostRecord[group]);
}

void QD6::IncErrorAssert() {
  Inc(errorTotal);
  Inc(errorCritical);
  Inc(errorAssert);
}

void QD6::ResetErrors() {
  // Counters are cleared one by one, so an error counted meanwhile may survive in some of them.
  for (auto* c : {&errorTotal, &errorCritical, &errorDiskRead, &errorDiskWrite, &errorHostPlay,
                  &errorHostRecord, &errorHostSlow, &errorAssert})
    c->store(0, std::memory_order_relaxed);
  ResetGroupErrors();
}

void QD6::ResetGroupErrors() {
  for (int g = 0; g < kErrorGroups; ++g) {
    for (auto* a : {groupDiskRead, groupDiskWrite, groupHostPlay, groupHostRecord})
      a[g].store(0, std::memory_order_relaxed);
  }
}

// A result of -1 marks a group out of range, distinct from a group with 0 errors.
int32_t QD6::ErrorHostPlay(int group) const {
  return InsideGroup(group) ? Load(groupHostPlay[group]) : -1;
}

int32_t QD6::ErrorHostRecord(int group) const {
  return InsideGroup(group) ? Load(groupHostRecord[group]) : -1;
}

int32_t QD6::ErrorDiskRead(int group) const {
  return InsideGroup(group) ? Load(groupDiskRead[group]) : -1;
}

int32_t QD6::ErrorDiskWrite(int group) const {
  return InsideGroup(group) ? Load(groupDiskWrite[group]) : -1;
}
