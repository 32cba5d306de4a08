// The gain envelope of a sub-track: time-ordered nodes, each with the gain
// at its time and the slope that follows, once for forward and once for
// reverse playback (the reverse values describe the segment that ends at
// the node, read right to left). Curves (fade shapes, the fader law) are
// laid down as straight segments.
#pragma once

#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "file/ra2424/TwLists.h"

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
  void PrintGainNode() const;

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
  void InsertBeforeGainNode(MrGainNode* at, MrGainNode* node) { InsertBefore(at, node); }
  void InsertAfterGainNode(MrGainNode* at, MrGainNode* node) { InsertAfter(at, node); }
  void RemoveGainNode(MrGainNode* node) { Remove(node); }
  MrGainNode* FirstGainNode() const { return static_cast<MrGainNode*>(Head()); }
  MrGainNode* GetNextGainNode(MrGainNode* n) const {
    return static_cast<MrGainNode*>(n->GetNext());
  }
  MrGainNode* GetPrevGainNode(MrGainNode* n) const {
    return static_cast<MrGainNode*>(n->GetPrev());
  }
  void PrintGainList() const;
  // Of two neighbours at one time the first stays, with the second's
  // forward values.
  void EliminateDuplicatesAtSameOffset();
  // The envelope's node for any time.
  MrGainNode GetComputedNode(long long time) const;

  // Straight segments from node to end for y(t) = scale * f(x0 + (t -
  // x0Time) * dx), or, with multiply, the node's straight envelope times
  // that. Returns the last slope; node is left on the last node inserted.
  float GenSliderToLinearPoints(MrGainNode*& node, long long end, float x0, float dx,
                                long long x0Time, GainFunction function, bool multiply,
                                float scale = 1.0f);
  // The same with the fader law, multiplied.
  float GenDbToLinearPoints(MrGainNode*& node, long long end, float x0, float dx,
                            long long x0Time) {
    return GenSliderToLinearPoints(node, end, x0, dx, x0Time, GainList::SliderToGain, true);
  }

  // The envelope silenced over the muted stretches.
  void ApplyMuteAutomation(MuteList* mutes);
  // The envelope times the fader curve.
  void ApplyVolumeAutomation(GainList* gains);
};

// The curve of a fade shape; null for linear (and unknown codes).
GainFunction MapFadeShapeToFunc(FadeShape shape);
