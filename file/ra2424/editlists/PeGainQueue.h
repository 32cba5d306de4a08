// A gain queue: (start time, gain, slope) pairs that the mixer steps through
// sample by sample. Forward queues ascend in time, reverse queues descend.
#pragma once

#include "file/ra2424/TwLists.h"

class PeGainPair : public TwDoublyLinkedListNode {
 public:
  PeGainPair(long long start, float gain, float slope)
      : mStartTime(start), mGainStart(gain), mGainSlope(slope) {}
  long long GetStartTime() const { return mStartTime; }
  float GetGainStart() const { return mGainStart; }
  float GetGainSlope() const { return mGainSlope; }

 private:
  long long mStartTime;
  float mGainStart;
  float mGainSlope;
};

class PeGainQueue : public TwDoublyLinkedList {
 public:
  // 0 at the tail, 1 at the head.
  void PutGainPair(PeGainPair* pair, unsigned char where) {
    if (where == 1)
      PutHead(pair);
    else
      PutTail(pair);
  }
  PeGainPair* FirstGainPair() const { return static_cast<PeGainPair*>(Head()); }
  PeGainPair* GetNextGainPair(PeGainPair* pair) const {
    return static_cast<PeGainPair*>(pair->GetNext());
  }
};
