// A track's edit list split for rendering: at most two sub-tracks that do
// not overlap themselves, each with a gain envelope carrying the events'
// ramps and gains. For a range, a sub-track answers which samples to read
// (an extent list) and how to scale them (a gain queue); the mixer sums the
// two. Shaped ramps are laid out as straight ramps here.
#pragma once

#include <cstdint>

#include "file/ra2424/MrExtent.h"
#include "file/ra2424/PeGainQueue.h"
#include "file/ra2424/SoundEvent.h"

class MrGainNode : public TwDoublyLinkedListNode {
 public:
  MrGainNode(long long time, float gain, float slopeForward, float slopeReverse)
      : mTime(time),
        mGainForward(gain),
        mSlopeForward(slopeForward),
        mGainReverse(gain),
        mSlopeReverse(slopeReverse) {}
  MrGainNode(const MrGainNode& other) = default;

  long long GetGainNodeTime() const { return mTime; }
  float GetGainForward() const { return mGainForward; }
  float GetSlopeForward() const { return mSlopeForward; }
  float GetGainReverse() const { return mGainReverse; }
  float GetSlopeReverse() const { return mSlopeReverse; }
  void SetGainForward(float g) { mGainForward = g; }
  void SetSlopeForward(float s) { mSlopeForward = s; }
  void SetGainReverse(float g) { mGainReverse = g; }
  void SetSlopeReverse(float s) { mSlopeReverse = s; }
  bool IsInRange(long long start, long long count) const {
    return start <= mTime && mTime < start + count;
  }

 private:
  long long mTime;
  float mGainForward;
  float mSlopeForward;
  float mGainReverse;
  float mSlopeReverse;
};

class MrGainList : public TwDoublyLinkedList {
 public:
  void PutGainNode(MrGainNode* node) { PutTail(node); }
  MrGainNode* FirstGainNode() const { return static_cast<MrGainNode*>(Head()); }
  MrGainNode* GetNextGainNode(MrGainNode* n) const {
    return static_cast<MrGainNode*>(n->GetNext());
  }
  MrGainNode* GetPrevGainNode(MrGainNode* n) const {
    return static_cast<MrGainNode*>(n->GetPrev());
  }
  // Of two neighbours at one time the first stays, with the second's
  // forward values.
  void EliminateDuplicatesAtSameOffset();
  // The envelope's node for any time.
  MrGainNode GetComputedNode(long long time) const;
};

class MrSubtrack {
 public:
  // Takes both.
  MrSubtrack(SoundEventList* list, MrGainList* envelope);
  MrSubtrack(const MrSubtrack&) = delete;
  MrSubtrack& operator=(const MrSubtrack&) = delete;
  ~MrSubtrack();

  SoundEvent* FindFirstEventInRange(long long start, unsigned long count, long long& offset,
                                    unsigned long& leading, unsigned long& trailing);
  MrExtentList* GetExtentList(long long start, unsigned long count, unsigned char reverse,
                              unsigned char create);
  MrGainNode* FindFirstGainNodeInRange(long long start, long long count);
  PeGainQueue* GetGainQueue(long long start, long long slip, unsigned long count,
                            unsigned char reverse, unsigned char create);

  SoundEventList* GetEventList() const { return mList; }
  MrGainList* GetGainList() const { return mEnvelope; }

 private:
  SoundEventList* mList;
  MrGainList* mEnvelope;
  MrGainNode* mCursor;
};

class MrPlayList {
 public:
  MrPlayList() {}
  MrPlayList(const MrPlayList&) = delete;
  MrPlayList& operator=(const MrPlayList&) = delete;
  // One silence extent of the range (none for 0).
  virtual MrExtentList* PL_GetExtentList(unsigned short subtrack, long long start,
                                         unsigned long count, unsigned char reverse,
                                         unsigned char create);
  // One pair: (start, gain 0, slope 0).
  virtual PeGainQueue* PL_GetGainQueue(unsigned short subtrack, long long start, long long slip,
                                       unsigned long count, unsigned char reverse,
                                       unsigned char create);
  virtual ~MrPlayList() {}
};

class MrSubtrackedPlayList : public MrPlayList {
 public:
  // Splits the list into its two sub-tracks; with the flag, muted events
  // are left out.
  MrSubtrackedPlayList(SoundEventList* list, unsigned char muteFlag);
  ~MrSubtrackedPlayList() override;
  MrExtentList* PL_GetExtentList(unsigned short subtrack, long long start, unsigned long count,
                                 unsigned char reverse, unsigned char create) override;
  PeGainQueue* PL_GetGainQueue(unsigned short subtrack, long long start, long long slip,
                               unsigned long count, unsigned char reverse,
                               unsigned char create) override;
  MrSubtrack* GetSubtrack(int i) const { return mSub[i]; }

 private:
  MrSubtrack* mSub[2];
};
