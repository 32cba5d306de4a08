// Gain and mute automation of an edit list: points in strictly increasing
// time order (gain values are fader positions), and the edit list that owns
// one list of each.
#pragma once

#include "file/ra2424/SoundEvent.h"

// One gain point; the base class carries the links, so a node can sit in one list at a time.
class GainEvent : public TwDoublyLinkedListNode {
 public:
  GainEvent(SampleIndex time, float value) : mTime(time), mValue(value) {}
  SampleIndex GetGainTime() const { return mTime; }
  // Changes the time in place and does not move the node; the caller must keep the list in
  // strictly increasing order.
  void SetGainTime(SampleIndex t) { mTime = t; }
  float GetGainVal() const { return mValue; }

 private:
  SampleIndex mTime;
  float mValue;
};

class MuteEvent : public TwDoublyLinkedListNode {
 public:
  MuteEvent(SampleIndex time, unsigned char on) : mTime(time), mOn(on) {}
  SampleIndex GetMuteTime() const { return mTime; }
  void SetMuteTime(SampleIndex t) { mTime = t; }
  unsigned char GetMuteOn() const { return mOn; }

 private:
  SampleIndex mTime;
  unsigned char mOn;
};

// The static casts are unchecked, so nothing but GainEvent nodes may be put in this list.
class GainList : public TwDoublyLinkedList {
 public:
  GainEvent* FirstGainEvent() const { return static_cast<GainEvent*>(Head()); }
  GainEvent* LastGainEvent() const { return static_cast<GainEvent*>(Tail()); }
  GainEvent* GetNextGainEvent(GainEvent* p) const { return static_cast<GainEvent*>(p->GetNext()); }
  GainEvent* GetPrevGainEvent(GainEvent* p) const { return static_cast<GainEvent*>(p->GetPrev()); }
  // Links the node at the tail without the time check of AddGainVal, so the order is up to the
  // caller.
  void PutGainEvent(GainEvent* p) { PutTail(p); }
  // Appends only after the last point; anything else is dropped.
  void AddGainVal(SampleIndex t, float value);
  // Returns a new list that the caller owns, with new nodes.
  GainList* Copy() const;
};

class MuteList : public TwDoublyLinkedList {
 public:
  MuteEvent* FirstMuteEvent() const { return static_cast<MuteEvent*>(Head()); }
  MuteEvent* LastMuteEvent() const { return static_cast<MuteEvent*>(Tail()); }
  MuteEvent* GetNextMuteEvent(MuteEvent* p) const { return static_cast<MuteEvent*>(p->GetNext()); }
  MuteEvent* GetPrevMuteEvent(MuteEvent* p) const { return static_cast<MuteEvent*>(p->GetPrev()); }
  void PutMuteEvent(MuteEvent* p) { PutTail(p); }
  // Follows the rule of AddGainVal: a time at or before the last point is ignored.
  void AddMuteVal(SampleIndex t, unsigned char on);
  MuteList* Copy() const;
};

class SoundEventListPlus : public SoundEventList {
 public:
  SoundEventListPlus() {}
  ~SoundEventListPlus() override;

  // Gives code that knows only the base class a new list that can hold automation too.
  SoundEventList* AllocateNewList() override { return new SoundEventListPlus; }
  // Copies the points, so the two edit lists share no nodes; a source that is not a
  // SoundEventListPlus changes nothing.
  void CopyAutomationData(SoundEventList* source) override;

  // The list stays owned by this object and may be null; the pointer is dead once SetGainList
  // replaces the list.
  GainList* GetGainList() const { return mGainList; }
  MuteList* GetMuteList() const { return mMuteList; }
  // Takes the list (null allowed), deleting the one held.
  void SetGainList(GainList* list);
  void SetMuteList(MuteList* list);
  unsigned char GainListEnabled() const { return mGainListEnabled; }
  unsigned char MuteListEnabled() const { return mMuteListEnabled; }
  void SetGainListEnabled(unsigned char on) { mGainListEnabled = on; }
  void SetMuteListEnabled(unsigned char on) { mMuteListEnabled = on; }

 private:
  GainList* mGainList = nullptr;
  MuteList* mMuteList = nullptr;
  // Both flags start at 1 even though no list is held yet, so test the list pointer as well.
  unsigned char mGainListEnabled = 1;
  unsigned char mMuteListEnabled = 1;
};
