// The virtual-track table of a project: 64 slots.
#include "file/ra2424/tracks/VirtualTracks.h"

#include "file/ra2424/MrError.h"
#include "file/ra2424/tracks/TrackLists.h"

// Keeps, for each slot, an ordered group of track numbers, and hands out extra numbers from a
// common pool. Pool numbers begin at the start index, and the flag at (track - start index) tells
// whether a number is free. Creating or adding a track clears its flag and deleting sets it again,
// while moves and swaps only change the groups. The groups do no locking themselves; the table
// takes its lock around its work on them and gives callers copies.
VirtualTrackGroup::VirtualTrackGroup(uint16_t number, bool addOwnTrack) : mNumber(number) {
  if (addOwnTrack) AddEntryToEnd(number);
}

vTrackNode* VirtualTrackGroup::FindTrackEntry(uint16_t track) const {
  for (auto* n = GetFirstEntry(); n; n = static_cast<vTrackNode*>(n->GetNext()))
    if (n->GetTrackNum() == track) return n;
  return nullptr;
}

// Unlinks the entry without deleting it: the caller owns the node, or gets null when the track is
// not in the group.
vTrackNode* VirtualTrackGroup::RemoveEntry(uint16_t track) {
  vTrackNode* n = FindTrackEntry(track);
  if (n) mEntries.Remove(n);
  return n;
}

// On false the node still belongs to the caller. A nonzero placement puts it after the near track,
// zero before it.
bool VirtualTrackGroup::InsertEntry(vTrackNode* node, uint16_t nearTrack, int placement) {
  vTrackNode* near = FindTrackEntry(nearTrack);
  if (!near || !node) return false;
  if (placement)
    mEntries.InsertAfter(near, node);
  else
    mEntries.InsertBefore(near, node);
  return true;
}

bool VirtualTrackGroup::InsertNewEntry(uint16_t track, uint16_t nearTrack, int placement) {
  // Tested before the node is made, so that a missing near track leaves nothing to delete.
  if (!FindTrackEntry(nearTrack)) return false;
  InsertEntry(new vTrackNode(track), nearTrack, placement);
  return true;
}

VirtualTrackGroup* VirtualTrackGroup::Copy() const {
  // The copy starts empty, as its own number comes with the entries and would otherwise be listed
  // twice.
  auto* g = new VirtualTrackGroup(mNumber, false);
  g->mCollapsed = mCollapsed;
  for (auto* n = GetFirstEntry(); n; n = static_cast<vTrackNode*>(n->GetNext()))
    g->AddEntryToEnd(n->GetTrackNum());
  return g;
}

VirtualTracksTable::VirtualTracksTable() : mLock(new CMutex(const_cast<char*>("VirtualTracks"))) {
  // Every number starts free and every slot starts with its own number as the one entry.
  for (unsigned char& f : mFree) f = 1;
  for (int i = 0; i < kNumGroups; ++i) mGroups[i] = new VirtualTrackGroup(uint16_t(i), true);
}

VirtualTracksTable::~VirtualTracksTable() {
  for (VirtualTrackGroup* g : mGroups) delete g;
  delete mLock;
}

VirtualTracksTable* VirtualTracksTable::Copy() {
  CMutexHold hold(mLock);
  auto* t = new VirtualTracksTable;
  t->mStart = mStart;
  t->mNumVirtual = mNumVirtual;
  // Slots from the start index on keep the fresh group the constructor made. The groups below it
  // are replaced, so the new table's own must be deleted first.
  for (int i = 0; i < kNumGroups && i < mStart; ++i) {
    delete t->mGroups[i];
    t->mGroups[i] = mGroups[i]->Copy();
  }
  for (uint32_t i = 0; i < mNumVirtual; ++i) t->mFree[i] = mFree[i];
  return t;
}

uint16_t VirtualTracksTable::GetStartTrackIndex() {
  CMutexHold hold(mLock);
  return mStart;
}

void VirtualTracksTable::SetStartTrackIndex(uint16_t n) {
  CMutexHold hold(mLock);
  // Above the number of groups the slot walks would leave the table.
  mStart = n > kNumGroups ? uint16_t(kNumGroups) : n;
}

unsigned long VirtualTracksTable::GetNumVirtualTracks() {
  CMutexHold hold(mLock);
  return mNumVirtual;
}

void VirtualTracksTable::SetNumVirtualTracks(unsigned long n) {
  CMutexHold hold(mLock);
  if (n > kMaxVirtual) n = kMaxVirtual;
  // Going from 10 to 12 frees flags 10 and 11; going from 12 to 10 clears every flag from 10 up,
  // so those numbers cannot be given out. Entries already in the groups are not touched.
  if (n < mNumVirtual)
    for (unsigned long i = n; i < kMaxVirtual; ++i) mFree[i] = 0;
  else
    for (unsigned long i = mNumVirtual; i < n; ++i) mFree[i] = 1;
  mNumVirtual = static_cast<uint32_t>(n);
}

// With a start index of 16 and 8 virtual tracks, track 18 gives flag 2, while 15 and 24 give -1.
// Callers hold the lock.
int VirtualTracksTable::FlagIndex(uint16_t track) const {
  if (track < mStart) return -1;
  int const i = track - mStart;
  return i < static_cast<int>(mNumVirtual) && i < kMaxVirtual ? i : -1;
}

void VirtualTracksTable::AddVTrackToEnd(uint16_t slot, uint16_t track) {
  CMutexHold hold(mLock);
  if (slot >= kNumGroups) return;
  VirtualTrackGroup* g = mGroups[slot];
  // The slot's own number is not taken from the pool, so it is just moved to the end, or added if
  // it was missing.
  if (track == slot) {
    delete g->RemoveEntry(track);
    g->AddEntryToEnd(track);
    return;
  }
  int const i = FlagIndex(track);
  // A number outside the pool or in use already is ignored, which keeps it from being listed
  // twice.
  if (i < 0 || !mFree[i]) return;
  mFree[i] = 0;
  g->AddEntryToEnd(track);
}

void VirtualTracksTable::SetCollapsedView(uint16_t slot, unsigned char on) {
  CMutexHold hold(mLock);
  if (slot < kNumGroups) mGroups[slot]->SetCollapsedView(on);
}

unsigned char VirtualTracksTable::GetCollapsedView(uint16_t slot) {
  CMutexHold hold(mLock);
  return slot < kNumGroups ? mGroups[slot]->GetCollapsedView() : 0;
}

void VirtualTracksTable::CheckAvailForTrackUsed(uint16_t track) {
  CMutexHold hold(mLock);
  int const i = FlagIndex(track);
  if (i >= 0) mFree[i] = 0;
}

bool VirtualTracksTable::IsVTrackFree(uint16_t track) {
  CMutexHold hold(mLock);
  int const i = FlagIndex(track);
  return i >= 0 && mFree[i];
}

// The caller owns the copy and can walk it without the lock; later changes to the table do not
// show in it.
VirtualTrackGroup* VirtualTracksTable::GetTrackGroupCopy(uint16_t slot) {
  CMutexHold hold(mLock);
  return slot < kNumGroups ? mGroups[slot]->Copy() : nullptr;
}

uint16_t VirtualTracksTable::CreateVTrack(uint16_t slot, uint16_t nearTrack, int placement) {
  CMutexHold hold(mLock);
  // The lowest free number is given out. Its flag is cleared under the same lock, so two callers
  // cannot get the same one.
  for (uint32_t i = 0; i < mNumVirtual; ++i) {
    if (!mFree[i]) continue;
    uint16_t const track = static_cast<uint16_t>(mStart + i);
    mFree[i] = 0;
    if (slot < kNumGroups) mGroups[slot]->InsertNewEntry(track, nearTrack, placement);
    return track;
  }
  MrError::GlobalPointer()->Raise(kMrError2, "Out of virtual tracks");
  // 255 tells the caller that the pool is used up, after the error has been raised.
  return 255;
}

void VirtualTracksTable::MoveVTrack(uint16_t fromSlot, uint16_t track, uint16_t toSlot,
                                    uint16_t nearTrack, int placement) {
  CMutexHold hold(mLock);
  if (fromSlot >= kNumGroups || toSlot >= kNumGroups) return;
  // The entry is unlinked before the near track is looked up, so a track placed next to itself
  // would not be found and would be dropped.
  if (fromSlot == toSlot && nearTrack == track) return;
  vTrackNode* node = mGroups[fromSlot]->RemoveEntry(track);
  // A near track missing from the target drops the entry.
  if (node && !mGroups[toSlot]->InsertEntry(node, nearTrack, placement)) delete node;
}

void VirtualTracksTable::DeleteVTrack(uint16_t slot, uint16_t track) {
  CMutexHold hold(mLock);
  if (slot >= kNumGroups) return;
  delete mGroups[slot]->RemoveEntry(track);
  int const i = FlagIndex(track);
  // The number goes back to the pool. A number below the start index has no flag, and only its
  // entry is removed.
  if (i >= 0) mFree[i] = 1;
}

void VirtualTracksTable::SwapToActive(uint16_t slot, uint16_t track) {
  CMutexHold hold(mLock);
  if (slot >= kNumGroups) return;
  vTrackNode* other = mGroups[slot]->FindTrackEntry(track);
  vTrackNode* own = mGroups[slot]->FindTrackEntry(slot);
  if (!other || !own) return;
  // The numbers change places while the nodes stay where they are: in slot 3 the entries 3, 70
  // become 70, 3. Nothing happens unless both are in the group.
  own->SetTrackNum(track);
  other->SetTrackNum(slot);
}

// Counts the entries of all groups in slot order up to the track. With groups (0, 64) and (1),
// track 64 gives 1 and track 1 gives 2. The count ends at the first empty group, and a track not
// met by then gives its own number.
uint16_t VirtualTracksTable::TrackSlotToIndex(uint16_t track) {
  CMutexHold hold(mLock);
  uint16_t count = 0;
  for (int g = 0; g < kNumGroups; ++g) {
    if (mGroups[g]->GetNumEntries() == 0) break;
    for (auto* n = mGroups[g]->GetFirstEntry(); n; n = static_cast<vTrackNode*>(n->GetNext())) {
      if (n->GetTrackNum() == track) return count;
      ++count;
    }
  }
  return track;
}

ClipMap VirtualTracksTable::GetClipMap(const uint32_t* selection) {
  ClipMap map;
  if (!selection) return map;
  VirtualTrackOrdering order;
  // The selection has one bit per track, 32 to a word, so track 35 is bit 3 of word 1. The table
  // is locked for each lookup and not for the whole loop.
  for (uint16_t t = 0; t < ClipMap::kNumEntries; ++t)
    if (selection[t / 32] & (1u << (t % 32)))
      order.Put(new TrackPosIndexPair{TrackSlotToIndex(t), t});
  uint16_t i = 0;
  // Map entries are filled from 0 without gaps, in the order the pairs are kept.
  for (TrackPosIndexPair* p = order.Head(); p; p = order.GetNext(p)) map.SetClipMap(i++, p->mTrack);
  return map;
}
