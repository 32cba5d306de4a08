// Gain and mute automation of an edit list: fader points (time, fader
// position) joined by straight lines, and mute points (time, on or off)
// that hold until the next. Every operation but the plain appends keeps
// the points in strictly increasing time, one point per time. Also the
// fader scale (position, decibels, linear gain) and the fade curves.
#pragma once

#include <cassert>
#include <cstdint>
#include <initializer_list>

#include "file/ra2424/TwLists.h"

typedef long long SampleIndex;

// A point on an automation time line; the list keeps it in time order.
class TimedPoint : public TwDoublyLinkedListNode {
 public:
  explicit TimedPoint(SampleIndex t) : mTime(t) {}
  SampleIndex Time() const { return mTime; }
  void SetTime(SampleIndex t) { mTime = t; }

 private:
  SampleIndex mTime;
};

class GainEvent : public TimedPoint {
 public:
  GainEvent(SampleIndex t, float value) : TimedPoint(t), mValue(value) {}
  SampleIndex GetGainTime() const { return Time(); }
  void SetGainTime(SampleIndex t) { SetTime(t); }
  float GetGainVal() const { return mValue; }
  void SetGainVal(float v) { mValue = v; }

 private:
  float mValue;
};

class MuteEvent : public TimedPoint {
 public:
  MuteEvent(SampleIndex t, unsigned char on) : TimedPoint(t), mOn(on) {}
  SampleIndex GetMuteTime() const { return Time(); }
  void SetMuteTime(SampleIndex t) { SetTime(t); }
  unsigned char GetMuteOn() const { return mOn; }
  void SetMuteOn(unsigned char on) { mOn = on; }

 private:
  unsigned char mOn;
};

// What gain and mute lists do alike: placing, finding, clearing and moving
// points by time alone; the value rules stay with each list.
class TimedPointList : public TwDoublyLinkedList {
 protected:
  static TimedPoint* NextPoint(TimedPoint* p) { return static_cast<TimedPoint*>(p->GetNext()); }
  static TimedPoint* PrevPoint(TimedPoint* p) { return static_cast<TimedPoint*>(p->GetPrev()); }

  // Replaces a point at the same time.
  void InsertPoint(TimedPoint* p);
  TimedPoint* FirstPointInRange(SampleIndex t, SampleIndex len) const;
  TimedPoint* LastPointInRange(SampleIndex t, SampleIndex len) const;
  void ClearPoints(SampleIndex t, SampleIndex len);
  // Moves p by shift; the points it passes go.
  void MovePoint(TimedPoint* p, SampleIndex shift);
  // Calls trim on each point of the range, latest first when the points
  // move later, so a moved point never takes away one still to be trimmed.
  template <class Trim>
  void TrimEach(SampleIndex t, SampleIndex len, SampleIndex shift, Trim trim);
  // Moves p and every later point by `by`.
  static void ShiftFrom(TimedPoint* p, SampleIndex by) {
    for (; p; p = NextPoint(p)) p->SetTime(p->Time() + by);
  }
  void Delete(TimedPoint* p) {
    Remove(p);
    delete p;
  }
  // Links e before p, or last when there is no p.
  void LinkBefore(TimedPoint* p, TimedPoint* e) {
    if (p)
      InsertBefore(p, e);
    else
      PutTail(e);
  }
  // Gives a copied range of len samples its first and last points.
  template <class Event, class Value>
  void AnchorEnds(SampleIndex len, Value atStart, Value atEnd);
  // After len samples were opened at t: checks the points at both seams
  // (a before the gap, the first pasted point, p after the gap and the
  // point before it), each only while still in the list.
  template <class Check>
  void CheckSeams(TimedPoint* a, TimedPoint* firstPasted, TimedPoint* p, SampleIndex t,
                  SampleIndex len, Check check);
};

template <class Event, class Value>
void TimedPointList::AnchorEnds(SampleIndex len, Value atStart, Value atEnd) {
  if (!Head() || static_cast<TimedPoint*>(Head())->Time() != 0) PutHead(new Event(0, atStart));
  if (static_cast<TimedPoint*>(Tail())->Time() != len - 1) PutTail(new Event(len - 1, atEnd));
}

template <class Check>
void TimedPointList::CheckSeams(TimedPoint* a, TimedPoint* firstPasted, TimedPoint* p,
                                SampleIndex t, SampleIndex len, Check check) {
  assert(Tail() != nullptr && "lastEv != NULL");
  if (firstPasted && firstPasted->Time() != t) firstPasted = nullptr;
  TimedPoint* pPrev = PrevPoint(p);
  if (pPrev && pPrev->Time() != t + len - 1) pPrev = nullptr;
  TimedPoint* pOn = p;
  if (a == p) pOn = pPrev = nullptr;
  // An earlier check may take a later point away.
  for (TimedPoint* e : {a, firstPasted, pOn, pPrev})
    if (e && IsMember(e)) check(e);
}

template <class Trim>
void TimedPointList::TrimEach(SampleIndex t, SampleIndex len, SampleIndex shift, Trim trim) {
  bool const backwards = shift > 0;
  TimedPoint* p = backwards ? LastPointInRange(t, len) : FirstPointInRange(t, len);
  while (p && p->Time() >= t && p->Time() < t + len) {
    TimedPoint* following = backwards ? PrevPoint(p) : NextPoint(p);
    trim(p);
    p = following;
  }
}

// A shape or fader law: position 0..1 along a ramp (or fader) to a factor.
typedef float (*GainFunction)(float);

class GainList : public TimedPointList {
 public:
  // The fader scale: position s in 0..1, unity gain at SliderZero().
  static float SliderToGain(float s);
  static float SliderToDb(float s);
  static float DbToSlider(float db);
  static float DbToGain(float db);
  // The fader position of a linear factor (0 for none or less).
  static float GainToSlider(float gain);
  static float SliderZero();
  // Equal within 1e-7.
  static bool CompareGain(float a, float b);

  static float MildExponentialFade(float x);
  static float ExtremeExponentialFade(float x);
  static float MildLogarithmicFade(float x);
  static float ExtremeLogarithmicFade(float x);

  static float CalcGain(SampleIndex t1, float g1, SampleIndex t2, float g2, SampleIndex t);

  GainEvent* FirstGainEvent() const { return static_cast<GainEvent*>(Head()); }
  GainEvent* LastGainEvent() const { return static_cast<GainEvent*>(Tail()); }
  GainEvent* GetNextGainEvent(GainEvent* p) const { return static_cast<GainEvent*>(p->GetNext()); }
  GainEvent* GetPrevGainEvent(GainEvent* p) const { return static_cast<GainEvent*>(p->GetPrev()); }
  void PutGainEvent(GainEvent* p) { PutTail(p); }

  // Appends when later than the last point; otherwise the point is dropped.
  void AddGainVal(SampleIndex t, float value);
  GainList* Copy() const;
  // Replaces a point at the same time.
  void InsertGainEvent(GainEvent* p) { InsertPoint(p); }
  void CreateGainEvent(SampleIndex t, float value) { InsertGainEvent(new GainEvent(t, value)); }
  GainEvent* FindFirstGainInRange(SampleIndex t, SampleIndex len) const {
    return static_cast<GainEvent*>(FirstPointInRange(t, len));
  }
  GainEvent* FindLastGainInRange(SampleIndex t, SampleIndex len) const {
    return static_cast<GainEvent*>(LastPointInRange(t, len));
  }
  void ClearGains(SampleIndex t, SampleIndex len) { ClearPoints(t, len); }
  void RemoveGainAtPosition(SampleIndex t) { ClearGains(t, 1); }
  void TrimGainEvent(GainEvent* p, float dB, SampleIndex shift);
  void TrimGainEventAtPosition(SampleIndex t, float dB, SampleIndex shift);
  void TrimRange(SampleIndex t, SampleIndex len, float dB, SampleIndex shift);
  // Removes points made redundant around p (p itself may go).
  void CheckAdjacentNodes(GainEvent* p);
  // The range relative to t; null for a flat unity stretch.
  GainList* CopyRange(SampleIndex t, SampleIndex len) const;
  void DeleteRange(SampleIndex t, SampleIndex len, unsigned char ripple = 1);
  // Opens len samples at t and fills them with the source's points.
  void Insert(const GainList* source, SampleIndex t, SampleIndex len);
};

class MuteList : public TimedPointList {
 public:
  MuteEvent* FirstMuteEvent() const { return static_cast<MuteEvent*>(Head()); }
  MuteEvent* LastMuteEvent() const { return static_cast<MuteEvent*>(Tail()); }
  MuteEvent* GetNextMuteEvent(MuteEvent* p) const { return static_cast<MuteEvent*>(p->GetNext()); }
  MuteEvent* GetPrevMuteEvent(MuteEvent* p) const { return static_cast<MuteEvent*>(p->GetPrev()); }
  void PutMuteEvent(MuteEvent* p) { PutTail(p); }

  void AddMuteVal(SampleIndex t, unsigned char on);
  MuteList* Copy() const;
  void InsertMuteEvent(MuteEvent* p) { InsertPoint(p); }
  void CreateMuteEvent(SampleIndex t, unsigned char on) { InsertMuteEvent(new MuteEvent(t, on)); }
  MuteEvent* FindFirstMuteInRange(SampleIndex t, SampleIndex len) const {
    return static_cast<MuteEvent*>(FirstPointInRange(t, len));
  }
  MuteEvent* FindLastMuteInRange(SampleIndex t, SampleIndex len) const {
    return static_cast<MuteEvent*>(LastPointInRange(t, len));
  }
  void ClearMutes(SampleIndex t, SampleIndex len) { ClearPoints(t, len); }
  void RemoveMuteAtPosition(SampleIndex t) { ClearMutes(t, 1); }
  // A positive on sets the flag, a negative one clears it.
  void TrimMuteEvent(MuteEvent* p, signed char on, SampleIndex shift);
  void TrimMuteEventAtPosition(SampleIndex t, signed char on, SampleIndex shift);
  void TrimRange(SampleIndex t, SampleIndex len, signed char on, SampleIndex shift);
  void CheckAdjacentNodes(MuteEvent* p);
  // Never null: the head and tail states are always there.
  MuteList* CopyRange(SampleIndex t, SampleIndex len) const;
  void DeleteRange(SampleIndex t, SampleIndex len, unsigned char ripple = 1);
  void Insert(const MuteList* source, SampleIndex t, SampleIndex len);
};
