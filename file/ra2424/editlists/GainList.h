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
  // Appends when later than the last point; otherwise the point is dropped.
  template <class Event, class Value>
  void AppendPoint(SampleIndex t, Value v) {
    if (Tail() && static_cast<TimedPoint*>(Tail())->Time() >= t) return;
    PutTail(new Event(t, v));
  }
  // A new list of the same points.
  template <class List, class Event, class Value>
  List* CopyPoints(Value (Event::*value)() const) const;
  // The first point at or after t, or null.
  TimedPoint* FirstPointFrom(SampleIndex t) const {
    auto* p = static_cast<TimedPoint*>(Head());
    while (p && p->Time() < t) p = NextPoint(p);
    return p;
  }
  // The point before p, or the last one when there is no p.
  TimedPoint* PointBefore(TimedPoint* p) const {
    return p ? PrevPoint(p) : static_cast<TimedPoint*>(Tail());
  }
  TimedPoint* FirstPointInRange(SampleIndex t, SampleIndex len) const;
  TimedPoint* LastPointInRange(SampleIndex t, SampleIndex len) const;
  void ClearPoints(SampleIndex t, SampleIndex len);
  // Deletes p and the points after it that are earlier than end, showing
  // each to `seen` before it goes; returns the first point left, or null.
  template <class Seen>
  TimedPoint* DeletePointsBefore(TimedPoint* p, SampleIndex end, Seen seen) {
    while (p && p->Time() < end) {
      TimedPoint* next = NextPoint(p);
      seen(p);
      Delete(p);
      p = next;
    }
    return p;
  }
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
  // Opens len samples at t, before p (the first point at or after t), and
  // fills them with copies of the source's points (copy makes one at a time). The gap's edges get
  // points of their own unless the list has some there: at t - 1 the value before the gap, at t +
  // len the value at t.
  // After the points of len samples at t went (before: the point before
  // them; p: the first one after, or null): a point `at` holds `atEnd`
  // unless p stands at t + len, ripple moves the later points back by len,
  // and the points at both seams are checked.
  template <class Event, class Value, class Check>
  void CloseRange(TimedPoint* before, TimedPoint* p, SampleIndex at, SampleIndex t, SampleIndex len,
                  unsigned char ripple, Value atEnd, Check check);
  template <class Event, class Value, class Copy, class Check>
  void PasteGap(const TimedPointList* source, TimedPoint* p, SampleIndex t, SampleIndex len,
                Value beforeGap, Value atGapEnd, Copy copy, Check check);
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

template <class List, class Event, class Value>
List* TimedPointList::CopyPoints(Value (Event::*value)() const) const {
  auto* out = new List;
  for (auto* p = static_cast<TimedPoint*>(Head()); p; p = NextPoint(p))
    static_cast<TimedPointList*>(out)->AppendPoint<Event>(p->Time(),
                                                          (static_cast<Event*>(p)->*value)());
  return out;
}

template <class Event, class Value, class Check>
void TimedPointList::CloseRange(TimedPoint* before, TimedPoint* p, SampleIndex at, SampleIndex t,
                                SampleIndex len, unsigned char ripple, Value atEnd, Check check) {
  TimedPoint* after = p;
  if (!p || p->Time() != t + len) {
    after = new Event(at, atEnd);
    LinkBefore(p, after);
  }
  if (ripple) ShiftFrom(p, -len);
  check(before);
  if (IsMember(after)) check(after);
}

template <class Event, class Value, class Copy, class Check>
void TimedPointList::PasteGap(const TimedPointList* source, TimedPoint* p, SampleIndex t,
                              SampleIndex len, Value beforeGap, Value atGapEnd, Copy copy,
                              Check check) {
  TimedPoint* a = PointBefore(p);
  if (t != 0 && (!a || a->Time() != t - 1)) {
    a = new Event(t - 1, beforeGap);
    LinkBefore(p, a);
  }
  TimedPoint* firstPasted = nullptr;
  if (source)
    for (auto* s = static_cast<TimedPoint*>(source->Head()); s; s = NextPoint(s)) {
      TimedPoint* e = copy(static_cast<Event*>(s), s->Time() + t);
      LinkBefore(p, e);
      if (!firstPasted) firstPasted = e;
    }
  ShiftFrom(p, len);
  if (!p || p->Time() != t + len) {
    TimedPoint* e = new Event(t + len, atGapEnd);
    LinkBefore(p, e);
    p = e;
  }
  CheckSeams(a, firstPasted, p, t, len, check);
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
  void AddGainVal(SampleIndex t, float value) { AppendPoint<GainEvent>(t, value); }
  GainList* Copy() const { return CopyPoints<GainList>(&GainEvent::GetGainVal); }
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
  void TrimGainEventAtPosition(SampleIndex t, float dB, SampleIndex shift) {
    if (GainEvent* p = FindFirstGainInRange(t, 1)) TrimGainEvent(p, dB, shift);
  }
  void TrimRange(SampleIndex t, SampleIndex len, float dB, SampleIndex shift) {
    TrimEach(t, len, shift,
             [&](TimedPoint* p) { TrimGainEvent(static_cast<GainEvent*>(p), dB, shift); });
  }
  // Removes points made redundant around p (p itself may go).
  void CheckAdjacentNodes(GainEvent* p);
  // The range relative to t; null for a flat unity stretch.
  GainList* CopyRange(SampleIndex t, SampleIndex len) const;
  void DeleteRange(SampleIndex t, SampleIndex len, unsigned char ripple = 1);
  // Opens len samples at t and fills them with the source's points.
  void Insert(const GainList* source, SampleIndex t, SampleIndex len);

 private:
  // The first point at or after t; v and w take the value and time of the
  // last point before t (with none: the first point's value, or `none`, at 0).
  GainEvent* Seek(SampleIndex t, float none, float& v, SampleIndex& w) const;
};

class MuteList : public TimedPointList {
 public:
  MuteEvent* FirstMuteEvent() const { return static_cast<MuteEvent*>(Head()); }
  MuteEvent* LastMuteEvent() const { return static_cast<MuteEvent*>(Tail()); }
  MuteEvent* GetNextMuteEvent(MuteEvent* p) const { return static_cast<MuteEvent*>(p->GetNext()); }
  MuteEvent* GetPrevMuteEvent(MuteEvent* p) const { return static_cast<MuteEvent*>(p->GetPrev()); }
  void PutMuteEvent(MuteEvent* p) { PutTail(p); }

  void AddMuteVal(SampleIndex t, unsigned char on) { AppendPoint<MuteEvent>(t, on); }
  MuteList* Copy() const { return CopyPoints<MuteList>(&MuteEvent::GetMuteOn); }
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
  void TrimMuteEventAtPosition(SampleIndex t, signed char on, SampleIndex shift) {
    if (MuteEvent* p = FindFirstMuteInRange(t, 1)) TrimMuteEvent(p, on, shift);
  }
  void TrimRange(SampleIndex t, SampleIndex len, signed char on, SampleIndex shift) {
    TrimEach(t, len, shift,
             [&](TimedPoint* p) { TrimMuteEvent(static_cast<MuteEvent*>(p), on, shift); });
  }
  void CheckAdjacentNodes(MuteEvent* p);
  // Never null: the head and tail states are always there.
  MuteList* CopyRange(SampleIndex t, SampleIndex len) const;
  void DeleteRange(SampleIndex t, SampleIndex len, unsigned char ripple = 1);
  void Insert(const MuteList* source, SampleIndex t, SampleIndex len);

 private:
  // The first point at or after t; state takes the flag of the last point
  // before t (with none: the first point's, or off).
  MuteEvent* Seek(SampleIndex t, unsigned char& state) const;
};
