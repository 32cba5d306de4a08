// Gain and mute automation of an edit list: fader points (time, fader
// position) joined by straight lines, and mute points (time, on or off)
// that hold until the next. Every operation but the plain appends keeps
// the points in strictly increasing time, one point per time. Also the
// fader scale (position, decibels, linear gain) and the fade curves.
#pragma once

#include <cstdint>

#include "file/ra2424/TwLists.h"

typedef long long SampleIndex;

class GainEvent : public TwDoublyLinkedListNode {
 public:
  GainEvent(SampleIndex t, float value) : mTime(t), mValue(value) {}
  SampleIndex GetGainTime() const { return mTime; }
  void SetGainTime(SampleIndex t) { mTime = t; }
  float GetGainVal() const { return mValue; }
  void SetGainVal(float v) { mValue = v; }

 private:
  SampleIndex mTime;
  float mValue;
};

class MuteEvent : public TwDoublyLinkedListNode {
 public:
  MuteEvent(SampleIndex t, unsigned char on) : mTime(t), mOn(on) {}
  SampleIndex GetMuteTime() const { return mTime; }
  void SetMuteTime(SampleIndex t) { mTime = t; }
  unsigned char GetMuteOn() const { return mOn; }
  void SetMuteOn(unsigned char on) { mOn = on; }

 private:
  SampleIndex mTime;
  unsigned char mOn;
};

// A shape or fader law: position 0..1 along a ramp (or fader) to a factor.
typedef float (*GainFunction)(float);

class GainList : public TwDoublyLinkedList {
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
  void InsertGainEvent(GainEvent* p);
  void CreateGainEvent(SampleIndex t, float value) { InsertGainEvent(new GainEvent(t, value)); }
  GainEvent* FindFirstGainInRange(SampleIndex t, SampleIndex len) const;
  GainEvent* FindLastGainInRange(SampleIndex t, SampleIndex len) const;
  void ClearGains(SampleIndex t, SampleIndex len);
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

 private:
  void Delete(GainEvent* p) {
    Remove(p);
    delete p;
  }
};

class MuteList : public TwDoublyLinkedList {
 public:
  MuteEvent* FirstMuteEvent() const { return static_cast<MuteEvent*>(Head()); }
  MuteEvent* LastMuteEvent() const { return static_cast<MuteEvent*>(Tail()); }
  MuteEvent* GetNextMuteEvent(MuteEvent* p) const { return static_cast<MuteEvent*>(p->GetNext()); }
  MuteEvent* GetPrevMuteEvent(MuteEvent* p) const { return static_cast<MuteEvent*>(p->GetPrev()); }
  void PutMuteEvent(MuteEvent* p) { PutTail(p); }

  void AddMuteVal(SampleIndex t, unsigned char on);
  MuteList* Copy() const;
  void InsertMuteEvent(MuteEvent* p);
  void CreateMuteEvent(SampleIndex t, unsigned char on) { InsertMuteEvent(new MuteEvent(t, on)); }
  MuteEvent* FindFirstMuteInRange(SampleIndex t, SampleIndex len) const;
  MuteEvent* FindLastMuteInRange(SampleIndex t, SampleIndex len) const;
  void ClearMutes(SampleIndex t, SampleIndex len);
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

 private:
  void Delete(MuteEvent* p) {
    Remove(p);
    delete p;
  }
};
