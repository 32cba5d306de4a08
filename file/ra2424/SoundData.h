// Sound data as the runtime layer sees it: reference-counted under one
// class-wide priority mutex, with its region list, the class-wide table of
// sound data and the page-granular buffers. The sound-data layer builds on it.
#pragma once

#include <cstdint>

#include "file/ra2424/OsMutex.h"
#include "file/ra2424/RefCount.h"
#include "file/ra2424/TwHashTable.h"
#include "file/ra2424/TwLists.h"

class SoundData : public BaseProtectedRefCount {
 public:
  SoundData();
  ~SoundData() override {}

  // Shared by every sound's reference count (ceiling 5).
  static PriorityMutex* sRefCntMutex;
};

class MappedSoundData : public SoundData {
 public:
  static PriorityMutex* sMapResource;  // ceiling 5
};

class SoundDataCreator {
 public:
  static TwStringHashTable* sSoundDataTable;  // 997 buckets, not owning
};

struct SoundDataRegion {
  int64_t mOffset = 0;
};

// Ascending offsets; a newcomer goes before regions of equal offset.
class SoundDataRegionList : public TwRankedList<SoundDataRegion> {
 public:
  bool Rank(SoundDataRegion* existing, SoundDataRegion* newcomer) override {
    return existing->mOffset < newcomer->mOffset;
  }
};

// A buffer in its own memory area (whole 4096-byte pages).
class BufAlloc : public RefCount {
 public:
  explicit BufAlloc(unsigned long size);
  ~BufAlloc() override;
  void* GetBuffer() const { return mBuffer; }
  unsigned long GetSize() const { return mSize; }

 private:
  void* mBuffer;  // null when no area could be made
  unsigned long mSize;
};
