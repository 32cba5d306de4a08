// The virtual-track table of a project: 64 slots, each a group of the
// slot's own track and the virtual tracks (alternative takes) sharing it,
// with a free flag per virtual track. Every operation holds the table's lock.
#pragma once

#include <cstdint>

#include "file/ra2424/OsMutex.h"
#include "file/ra2424/TwLists.h"

class vTrackNode : public TwDoublyLinkedListNode {
 public:
  explicit vTrackNode(uint16_t track) : mTrack(track) {}
  uint16_t GetTrackNum() const { return mTrack; }
  void SetTrackNum(uint16_t track) { mTrack = track; }

 private:
  uint16_t mTrack;
};

class VirtualTrackGroup {
 public:
  VirtualTrackGroup(uint16_t number, bool addOwnTrack);
  VirtualTrackGroup(const VirtualTrackGroup&) = delete;
  VirtualTrackGroup& operator=(const VirtualTrackGroup&) = delete;
  uint16_t GetGroupNum() const { return mNumber; }
  unsigned long GetNumEntries() const { return mEntries.Size(); }
  vTrackNode* GetFirstEntry() const { return static_cast<vTrackNode*>(mEntries.Head()); }
  unsigned char GetCollapsedView() const { return mCollapsed; }
  void SetCollapsedView(unsigned char on) { mCollapsed = on; }
  vTrackNode* FindTrackEntry(uint16_t track) const;
  void AddEntryToEnd(uint16_t track) { mEntries.PutTail(new vTrackNode(track)); }
  // After the near track's entry when the placement is non-zero, before it
  // when 0; nothing (the node stays the caller's) when the near track is
  // not in the group.
  bool InsertEntry(vTrackNode* node, uint16_t nearTrack, int placement);
  bool InsertNewEntry(uint16_t track, uint16_t nearTrack, int placement);
  // Unlinked and handed to the caller, or null.
  vTrackNode* RemoveEntry(uint16_t track);
  VirtualTrackGroup* Copy() const;

 private:
  uint16_t mNumber;
  TwDoublyLinkedList mEntries;
  unsigned char mCollapsed = 1;
};

// Track numbers in display order: entry i holds i until set.
class ClipMap {
 public:
  enum { kNumEntries = 164 };
  ClipMap() {
    for (uint16_t i = 0; i < kNumEntries; ++i) mMap[i] = i;
  }
  void SetClipMap(uint16_t i, uint16_t value) {
    if (i < kNumEntries) mMap[i] = value;
  }
  uint16_t GetClipMap(uint16_t i) const { return i < kNumEntries ? mMap[i] : i; }

 private:
  uint16_t mMap[kNumEntries];
};

class VirtualTracksTable {
 public:
  enum { kNumGroups = 64, kMaxVirtual = 100 };
  VirtualTracksTable();
  VirtualTracksTable(const VirtualTracksTable&) = delete;
  VirtualTracksTable& operator=(const VirtualTracksTable&) = delete;
  virtual ~VirtualTracksTable();
  virtual VirtualTracksTable* Copy();

  uint16_t GetStartTrackIndex();
  void SetStartTrackIndex(uint16_t n);
  unsigned long GetNumVirtualTracks();
  // Limited to 100; numbers dropped become not free, numbers added free.
  void SetNumVirtualTracks(unsigned long n);
  // The slot's own track moves to the end; a free virtual track is taken
  // and appended; anything else changes nothing.
  void AddVTrackToEnd(uint16_t slot, uint16_t track);
  void SetCollapsedView(uint16_t slot, unsigned char on);
  unsigned char GetCollapsedView(uint16_t slot);
  void CheckAvailForTrackUsed(uint16_t track);
  bool IsVTrackFree(uint16_t track);
  // A copy owned by the caller; null for a slot above 63.
  VirtualTrackGroup* GetTrackGroupCopy(uint16_t slot);

  // The lowest free virtual track, placed next to the near track; 255 after
  // "Out of virtual tracks" when none is free.
  uint16_t CreateVTrack(uint16_t slot, uint16_t nearTrack, int placement);
  void MoveVTrack(uint16_t fromSlot, uint16_t track, uint16_t toSlot, uint16_t nearTrack,
                  int placement);
  void DeleteVTrack(uint16_t slot, uint16_t track);
  // The slot's own entry and the track's entry exchange their numbers.
  void SwapToActive(uint16_t slot, uint16_t track);
  // The track's display position (entries counted through the groups); its
  // own number when it is not met.
  uint16_t TrackSlotToIndex(uint16_t track);
  // The selected tracks (bit n of word n / 32) in display order.
  ClipMap GetClipMap(const uint32_t* selection);

 private:
  // Index of a virtual track in the free flags, or -1.
  int FlagIndex(uint16_t track) const;

  uint16_t mStart = 64;
  uint32_t mNumVirtual = kMaxVirtual;
  unsigned char mFree[kMaxVirtual];
  VirtualTrackGroup* mGroups[kNumGroups];
  CMutex* mLock;
};
