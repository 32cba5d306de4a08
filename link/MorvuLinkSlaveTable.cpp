// The machine link's table of slaves: which units are active, their track counts and
// masks, and the tracks each one holds on the master's track list.
#include "link/MorvuLinkTask.h"

#include <algorithm>

#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXSemaphore.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkPacket.h"
#include "link/LinkShared.h"

namespace {

using namespace link_task;

// The parameter that sets a slave's first track and viewable tracks.
constexpr int kFirstTrackParameter = 55;

}  // namespace

// ---- the active slaves and the slave table ---------------------------------------------

bool MorvuLinkTask::SlaveActive(int unit) const {
  // Bit n of slaveActive stands for unit n, so unit 5 is tested with 0x20. The range test comes
  // first because shifting by a negative count or by 32 or more is undefined.
  return unit >= 0 && unit < 32 && (slaveActive.load() & (1u << unit)) != 0;
}

void MorvuLinkTask::SlaveActive(int unit, bool on) {
  if (unit < 0 || unit >= 32) return;
  uint32_t const bit = 1u << unit;
  // fetch_or and fetch_and return the mask from before the change, so slaveCount moves only when
  // the bit flips and activating a unit twice counts it once.
  uint32_t const before = on ? slaveActive.fetch_or(bit) : slaveActive.fetch_and(~bit);
  if (on && (before & bit) == 0) slaveCount.fetch_add(1);
  if (!on && (before & bit) != 0) slaveCount.fetch_sub(1);
}

// Callers hold tableLock. Rows count from 0 here but from 1 in the published state.
void MorvuLinkTask::PublishTable() {
  for (int i = 0; i < mvlink::kNumSlaves; ++i) state->ActiveSlaveEntry(i + 1, table[i].unit);
}

void MorvuLinkTask::ResetLowestActiveSlave() {
  std::lock_guard<std::mutex> hold(tableLock);
  for (SlaveEntry& e : table) e = SlaveEntry{};
  PublishTable();
}

void MorvuLinkTask::ResetSlaveStatus() {
  slaveActive.store(0);
  slaveCount.store(0);
  duplicates.store(0);
  ResetLowestActiveSlave();
  for (MorvuLinkSlaveStatus& r : records) r.Reset();
}

// Keeps the rows in ascending unit order, with the free ones (unit 0) at the end. With 2 and 5 in
// the table, 3 stops at row 1, moves 5 to row 2 and takes its place. A unit already present keeps
// its row and counts. No unit drops off the end in the move: units lie in 1 to kNumSlaves and
// appear once, so a new one finds a free row.
void MorvuLinkTask::InsertActiveSlave(int unit) {
  if (unit < 1 || unit > mvlink::kNumSlaves) return;
  std::lock_guard<std::mutex> hold(tableLock);
  for (int i = 0; i < mvlink::kNumSlaves; ++i) {
    if (table[i].unit == 0) {
      table[i].unit = unit;
      break;
    }
    if (table[i].unit == unit) break;
    if (table[i].unit > unit) {
      for (int j = mvlink::kNumSlaves - 1; j > i; --j) table[j] = table[j - 1];
      table[i] = SlaveEntry{unit, 0, 0, 1};
      break;
    }
  }
  PublishTable();
}

void MorvuLinkTask::FindLowestActiveSlave() {
  for (int unit = 1; unit <= mvlink::kNumSlaves; ++unit)
    if (SlaveActive(unit)) InsertActiveSlave(unit);
}

int MorvuLinkTask::FindLowestActiveSlave(int unit) const {
  std::lock_guard<std::mutex> hold(tableLock);
  for (int i = 0; i < mvlink::kNumSlaves; ++i)
    if (table[i].unit == unit && unit != 0) return i;
  return -1;
}

// An index outside the table returns 1 and leaves entry alone, so a caller passing a fresh
// SlaveEntry then reads its defaults.
int MorvuLinkTask::LowestActiveSlave(int index, SlaveEntry* entry) const {
  if (index < 0 || index >= mvlink::kNumSlaves) return 1;
  std::lock_guard<std::mutex> hold(tableLock);
  if (entry != nullptr) *entry = table[index];
  return 0;
}

int MorvuLinkTask::ActiveSlave(int n) const {
  if (n < 1 || n > mvlink::kNumSlaves) return -1;
  std::lock_guard<std::mutex> hold(tableLock);
  return table[n - 1].unit;
}

int MorvuLinkTask::ActiveSlaveNumPhysicalTracks(int n) const {
  if (!LinkOn() || n < 1 || n > mvlink::kNumSlaves) return -1;
  std::lock_guard<std::mutex> hold(tableLock);
  return table[n - 1].physical;
}

int MorvuLinkTask::ActiveSlaveNumLogicalTracks(int n) const {
  if (!LinkOn() || n < 1 || n > mvlink::kNumSlaves) return -1;
  std::lock_guard<std::mutex> hold(tableLock);
  return table[n - 1].logical;
}

// Adds up the rows before the nth slave: n = 1 gives 0, and with two slaves of 24 tracks ahead n =
// 3 gives 48.
int MorvuLinkTask::CumulativeNumPhysicalSlaveTracks(int n) const {
  if (!LinkOn() || n <= 0 || n > slaveCount.load()) return -1;
  std::lock_guard<std::mutex> hold(tableLock);
  int sum = 0;
  for (int i = 0; i < n - 1 && i < mvlink::kNumSlaves; ++i)
    if (table[i].unit != 0) sum += table[i].physical;
  return sum;
}

void MorvuLinkTask::StoreNumPhysicalTracksForSlave(int unit, int count, int interleave) {
  // The lookup takes and releases tableLock itself. A std::mutex cannot be locked twice by one
  // thread, so the block below locks only afterwards.
  int const i = FindLowestActiveSlave(unit);
  if (i < 0) return;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    table[i].physical = count;
    table[i].interleave = interleave;
  }
  Printf("MVLINK: Found slave #%d :  ID = %d  #Physical Tracks = %d  AudioInterleave = %d", i + 1,
         unit, count, interleave);
}

void MorvuLinkTask::StoreNumLogicalTracksForSlave(int unit, int count) {
  int const i = FindLowestActiveSlave(unit);
  if (i < 0) return;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    table[i].logical = count;
  }
  Printf("MVLINK: Found slave #%d :  ID = %d  #Logical Tracks = %d", i + 1, unit, count);
}

int MorvuLinkTask::PhysicalToLogicalTrackCount(int index) const {
  SlaveEntry e;
  if (LowestActiveSlave(index, &e) != 0) return 0;
  // Either count may still be 0, which would otherwise reach the division below. 24 physical and
  // 12 logical tracks give 2.
  if (e.physical == 0 || e.logical == 0) return 0;
  if (e.interleave == 0) return 1;
  return e.physical / e.logical;
}

int MorvuLinkTask::OwnTracks(bool logical) {
  // The tracks this unit shows of its own: where it tells its slaves their
  // tracks begin (SetSlavesFirstTrack), so both sides map a track alike.
  if (theController == nullptr) return 0;
  int const shown = theController->NumViewableTracks();
  return logical ? shown : shown * std::max(1, theController->PhysicalTracksPerLogicalTrack(0));
}

int MorvuLinkTask::WhichSlave(int track, int& out) const {
  out = -1;
  if (!LinkOn() || theController == nullptr) return 0;
  bool const logical = theController->IsCompactGroupingOnAndAllowed();
  // c[i] is the number of tracks ahead of the ith slave found, c[k] the total. With 24 own tracks
  // and slaves 2 and 5 of 24 each, c is 24, 48, 72; track 30 becomes t = 31, lies above 24 but not
  // 48, and gives unit 2 with out = 6.
  int c[mvlink::kNumSlaves + 1] = {};
  int units[mvlink::kNumSlaves] = {};
  c[0] = OwnTracks(logical);
  int k = 0;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    int const count = slaveCount.load();
    for (int i = 0; i < count && i < mvlink::kNumSlaves; ++i) {
      if (table[i].unit == 0) continue;
      c[k + 1] = c[k] + (logical ? table[i].logical : table[i].physical);
      units[k] = table[i].unit;
      ++k;
    }
  }
  int const t = track + 1;
  if (t > c[k] || t <= 0) return 0;
  // Searching from the top passes over a slave with no tracks: its bound equals the next one, so a
  // t above it has already matched further up.
  for (int i = k - 1; i >= 0; --i) {
    if (c[i] < t) {
      out = t - c[i] - 1;
      return units[i];
    }
  }
  return 0;  // this unit's own track
}

int MorvuLinkTask::SlaveWithoutCount() const {
  for (int n = 0; n < mvlink::kNumSlaves; ++n) {
    SlaveEntry e;
    LowestActiveSlave(n, &e);
    if (e.unit != 0 && SlaveActive(e.unit) && e.logical == 0) return e.unit;
  }
  return 0;
}

// Lays the slaves' logical tracks end to end after the master's own: with 24 shown here and slaves
// of 24 and 12, the first tracks sent are 24 and 48 and the sum is 60. Outside master broadcast
// mode the sum is this unit's count alone.
void MorvuLinkTask::SetSlavesFirstTrack() {
  int first = theController != nullptr ? theController->NumViewableTracks() : 24;
  if (IsMaster() && IsBroadcastMode()) {
    RTXSemaphoreBlock hold(syncSem);
    for (int n = 1; n <= mvlink::kNumSlaves; ++n) {
      SlaveEntry e;
      LowestActiveSlave(n - 1, &e);
      if (e.unit == 0) continue;
      auto* p = new MorvuLinkPacket(static_cast<unsigned char>(e.unit), mvlink::kSetParameter);
      p->SetData8(kFirstTrackParameter);
      p->SetData32(static_cast<unsigned long>(first));
      p->SetData32(static_cast<unsigned long>(e.logical));
      Send(p);
      Printf("MVLINK: Slave %d first track %d viewable %d", e.unit, first, e.logical);
      first += e.logical;
    }
  }
  viewableTracks.store(first > 96 ? 96 : first);
}

// Walks the same layout as SetSlavesFirstTrack, so the two must change together. With 24 tracks
// here and two slaves of 24, track 50 falls in 48 to 71 and gives the second slave with out = 2.
// When 0 is returned, out is left as it was.
int MorvuLinkTask::GetSlaveIDFromTrack(int track, int& out) {
  if (!IsMaster() || !IsBroadcastMode() || theController == nullptr) return 0;
  RTXSemaphoreBlock hold(syncSem);
  int start = theController->NumViewableTracks();
  for (int n = 1; n <= mvlink::kNumSlaves; ++n) {
    SlaveEntry e;
    LowestActiveSlave(n - 1, &e);
    if (e.unit == 0) continue;
    if (start <= track && track < start + e.logical) {
      out = track - start;
      return e.unit;
    }
    start += e.logical;
  }
  return 0;
}

MorvuLinkSlaveStatus& MorvuLinkTask::SlaveStatus(int unit) {
  return records[unit >= 0 && unit < mvlink::kNumUnits ? unit : 0];
}

void MorvuLinkTask::SlaveCompleted() {
  if (pending.load() <= 0) return;
  // fetch_sub returns the count from before, so 1 means this was the last completion awaited.
  if (pending.fetch_sub(1) == 1) commandComplete->Signal();
}

int MorvuLinkTask::MetersWanted(int unit) const {
  if (theController == nullptr) return 0;
  int const more = theController->RequestMoreTracks();
  int index = -1;
  for (int n = 1; n <= 3; ++n)
    if (ActiveSlave(n) == unit && unit != 0) index = n;
  if (index < 0) return 0;
  // The display mode decides which of the first three slaves count: with the upper flag the second
  // and third, in compact grouping all three, otherwise the first. The upper flag wins over
  // compact grouping, as it does in GetSlaveTrackMasks.
  bool const upper = theController->Tracks49_96Flag() != 0;
  if (theController->IsCompactGroupingOnAndAllowed() && !upper) return more;
  if (upper) return index >= 2 ? more : 0;
  return index == 1 ? more : 0;
}

void MorvuLinkTask::GetSlaveTrackMasks(PhysMask* first, PhysMask* second) const {
  if (theController == nullptr) return;
  // Which set and word each of the first three active slaves lands in
  // (-1 nowhere): by the display mode.
  struct Place {
    int set, word;
  };
  // Both arrays need kSlaveMaskKinds elements. Words in which no slave is placed keep what the
  // caller had there.
  Place places[3] = {{1, 0}, {-1, 0}, {-1, 0}};
  if (theController->Tracks49_96Flag() != 0)
    places[0] = {-1, 0}, places[1] = {0, 0}, places[2] = {1, 0};
  else if (theController->IsCompactGroupingOnAndAllowed())
    places[0] = {0, 1}, places[1] = {1, 0}, places[2] = {1, 1};
  for (int n = 1; n <= 3; ++n) {
    int const unit = ActiveSlave(n);
    Place const at = places[n - 1];
    if (unit <= 0 || at.set < 0) continue;
    PhysMask* set = at.set == 0 ? first : second;
    MorvuLinkSlaveStatus const& record = records[unit < mvlink::kNumUnits ? unit : 0];
    for (int k = 0; k < kSlaveMaskKinds; ++k) set[k].Mask(at.word, record.GetMask(k));
  }
}

MorvuLinkTask::PhysMask MorvuLinkTask::SlaveArmMask(int unit) const {
  if (unit <= 0 || unit >= mvlink::kNumUnits) return PhysMask();
  return PhysMask(records[unit].GetMask(MorvuLinkSlaveStatus::kArm), 0);
}

bool MorvuLinkTask::CombinedSlaveBlinkRecordFlag() const {
  if (!IsMaster() || !IsBroadcastMode()) return true;
  // MorvuLinkSlaveStatus::Reset sets bit 0 of the flags, so a slave that has not answered yet does
  // not hold the blink off.
  for (int u = 1; u <= mvlink::kNumSlaves; ++u)
    if (SlaveActive(u) && (records[u].Flags() & 1) == 0) return false;
  return true;
}

bool MorvuLinkTask::CombinedSlaveRecordingFlag() const {
  if (!IsMaster() || !IsBroadcastMode()) return false;
  for (int u = 1; u <= mvlink::kNumSlaves; ++u)
    if (SlaveActive(u) && records[u].GetMask(MorvuLinkSlaveStatus::kRec) != 0) return true;
  return false;
}

bool MorvuLinkTask::CombinedSlaveTracksArmedFlag() const {
  if (!IsMaster() || !IsBroadcastMode()) return false;
  for (int u = 1; u <= mvlink::kNumSlaves; ++u)
    if (SlaveActive(u) && records[u].GetMask(MorvuLinkSlaveStatus::kArm) != 0) return true;
  return false;
}

void MorvuLinkTask::LocalLockedFlag(int locked) {
  // exchange hands back the previous state, so the message prints on the change and not at each
  // unlocked call. The master's Tick acts on realignFlag once the lock is back; a slave sends it
  // as bit 0x40 of its next poll answer.
  int const was = localLocked.exchange(locked);
  if (IsMaster() && !IsSoloed() && masterRealignFlag.load() != 0 && locked == 0) {
    if (was != 0) Printf("Master is not locked!");
    realignFlag.store(1);
    StopRealign();
  } else if (IsSlave() && !IsSoloed() && locked == 0) {
    if (was != 0) Printf("Slave is not locked!");
    realignFlag.store(1);
  }
}
