// Gain and mute automation of an edit list.
#include "file/ra2424/editlists/GainList.h"

#include <cassert>
#include <cmath>

namespace {
// Computed once, at start-up.
float const cSliderZeroInverse = static_cast<float>(std::pow(10.0, 0.15));
float const cSliderZeroDB = 1.0f / cSliderZeroInverse;
float const cGainTolerance = static_cast<float>(1e-7);

float Square(float x) { return static_cast<float>(static_cast<double>(x) * x); }
}  // namespace

// ---- the fader scale and the curves ------------------------------------------------

float GainList::SliderToGain(float s) {
  double const v = static_cast<double>(s) * cSliderZeroInverse;
  return static_cast<float>(v * v);
}

float GainList::SliderToDb(float s) {
  return static_cast<float>(40.0 * std::log10(static_cast<double>(s) * cSliderZeroInverse));
}

float GainList::DbToSlider(float db) {
  return static_cast<float>(std::pow(10.0, db / 40.0) * cSliderZeroDB);
}

float GainList::DbToGain(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

float GainList::GainToSlider(float gain) {
  if (!(gain > 0.0f)) return 0.0f;
  return static_cast<float>(std::sqrt(static_cast<double>(gain)) * cSliderZeroDB);
}

float GainList::SliderZero() { return cSliderZeroDB; }

bool GainList::CompareGain(float a, float b) {
  return a + cGainTolerance >= b && a - cGainTolerance <= b;
}

float GainList::MildExponentialFade(float x) { return Square(Square(x)); }
float GainList::ExtremeExponentialFade(float x) { return Square(Square(Square(x))); }
float GainList::MildLogarithmicFade(float x) {
  return static_cast<float>(1.0 - MildExponentialFade(static_cast<float>(1.0 - x)));
}
float GainList::ExtremeLogarithmicFade(float x) {
  return static_cast<float>(1.0 - ExtremeExponentialFade(static_cast<float>(1.0 - x)));
}

float GainList::CalcGain(SampleIndex t1, float g1, SampleIndex t2, float g2, SampleIndex t) {
  uint32_t const span = static_cast<uint32_t>(t2 - t1);
  if (span == 0) return g1;  // two points at one time: no line to follow
  float const slope = (g2 - g1) / static_cast<float>(span);
  return g1 + slope * static_cast<float>(t - t1);
}

// ---- what both kinds of point list share --------------------------------------------

void TimedPointList::InsertPoint(TimedPoint* p) {
  assert(p != nullptr && "newPoint != NULL");
  auto* at = static_cast<TimedPoint*>(Head());
  while (at && at->Time() < p->Time()) at = NextPoint(at);
  if (!at) {
    PutTail(p);
    return;
  }
  InsertBefore(at, p);
  if (at->Time() == p->Time()) Delete(at);
}

TimedPoint* TimedPointList::FirstPointInRange(SampleIndex t, SampleIndex len) const {
  for (auto* p = static_cast<TimedPoint*>(Head()); p; p = NextPoint(p)) {
    if (p->Time() >= t + len) return nullptr;
    if (p->Time() >= t) return p;
  }
  return nullptr;
}

TimedPoint* TimedPointList::LastPointInRange(SampleIndex t, SampleIndex len) const {
  for (auto* p = static_cast<TimedPoint*>(Tail()); p; p = PrevPoint(p)) {
    if (p->Time() < t) return nullptr;
    if (p->Time() < t + len) return p;
  }
  return nullptr;
}

void TimedPointList::ClearPoints(SampleIndex t, SampleIndex len) {
  for (TimedPoint* p = FirstPointInRange(t, len); p && p->Time() < t + len;) {
    TimedPoint* next = NextPoint(p);
    Delete(p);
    p = next;
  }
}

void TimedPointList::MovePoint(TimedPoint* p, SampleIndex shift) {
  if (shift == 0) return;
  SampleIndex const to = p->Time() + shift;
  if (shift > 0) {
    while (TimedPoint* n = NextPoint(p)) {
      if (n->Time() >= to) break;
      Delete(n);
    }
  } else {
    while (TimedPoint* q = PrevPoint(p)) {
      if (q->Time() <= to) break;
      Delete(q);
    }
  }
  Remove(p);
  p->SetTime(to);
  InsertPoint(p);
}

// ---- gain points -------------------------------------------------------------------

void GainList::AddGainVal(SampleIndex t, float value) {
  if (LastGainEvent() && LastGainEvent()->GetGainTime() >= t) return;
  PutGainEvent(new GainEvent(t, value));
}

GainList* GainList::Copy() const {
  auto* out = new GainList;
  for (GainEvent* p = FirstGainEvent(); p; p = GetNextGainEvent(p))
    out->AddGainVal(p->GetGainTime(), p->GetGainVal());
  return out;
}

void GainList::TrimGainEvent(GainEvent* p, float dB, SampleIndex shift) {
  if (dB != 0) {
    float v = DbToSlider(SliderToDb(p->GetGainVal()) + dB);
    if (!(v >= 0.0f)) v = 0.0f;  // also the -inf dB of a closed fader
    if (v > 1.0f) v = 1.0f;
    p->SetGainVal(v);
  }
  MovePoint(p, shift);
}

void GainList::TrimGainEventAtPosition(SampleIndex t, float dB, SampleIndex shift) {
  if (GainEvent* p = FindFirstGainInRange(t, 1)) TrimGainEvent(p, dB, shift);
}

void GainList::TrimRange(SampleIndex t, SampleIndex len, float dB, SampleIndex shift) {
  TrimEach(t, len, shift,
           [&](TimedPoint* p) { TrimGainEvent(static_cast<GainEvent*>(p), dB, shift); });
}

void GainList::CheckAdjacentNodes(GainEvent* p) {
  if (!p) return;
  if (GainEvent* q = GetPrevGainEvent(p))
    if (q->GetGainTime() == p->GetGainTime()) Delete(q);
  GainEvent* q = GetPrevGainEvent(p);
  if (!q) return;
  if (GainEvent* n = GetNextGainEvent(p))
    if (n->GetGainTime() == p->GetGainTime()) Delete(n);
  if (GainEvent* n = GetNextGainEvent(p)) {
    float const onLine = CalcGain(q->GetGainTime(), q->GetGainVal(), n->GetGainTime(),
                                  n->GetGainVal(), p->GetGainTime());
    if (CompareGain(onLine, p->GetGainVal())) Delete(p);
  } else if (CompareGain(q->GetGainVal(), p->GetGainVal())) {
    Delete(p);
  }
}

GainList* GainList::CopyRange(SampleIndex t, SampleIndex len) const {
  auto* out = new GainList;
  if (len == 0) return out;
  float v = FirstGainEvent() ? FirstGainEvent()->GetGainVal() : SliderZero();
  SampleIndex w = 0;
  GainEvent* p = FirstGainEvent();
  for (; p && p->GetGainTime() < t; p = GetNextGainEvent(p)) {
    v = p->GetGainVal();
    w = p->GetGainTime();
  }
  float const atStart =
      p && p->GetGainTime() != t ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t) : v;
  float atEnd = atStart;
  if (p) {
    for (; p && p->GetGainTime() < t + len; p = GetNextGainEvent(p)) {
      out->PutGainEvent(new GainEvent(p->GetGainTime() - t, p->GetGainVal()));
      v = p->GetGainVal();
      w = p->GetGainTime();
    }
    atEnd = p ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t + len - 1) : v;
  }
  out->AnchorEnds<GainEvent>(len, atStart, atEnd);
  // Only a list without automation copies as none. A flat unity stretch of
  // real automation is kept (one or two points at the fader's zero), where
  // dropping it would make the paste take the gain of whatever automation
  // it lands on instead of the unity it was copied at.
  if (!FirstGainEvent()) {
    delete out;
    return nullptr;
  }
  return out;
}

void GainList::DeleteRange(SampleIndex t, SampleIndex len, unsigned char ripple) {
  float v = FirstGainEvent() ? FirstGainEvent()->GetGainVal() : 0.0f;
  SampleIndex w = 0;
  GainEvent* p = FirstGainEvent();
  for (; p && p->GetGainTime() < t; p = GetNextGainEvent(p)) {
    v = p->GetGainVal();
    w = p->GetGainTime();
  }
  if (!p) return;
  GainEvent* before = GetPrevGainEvent(p);
  if (!before || before->GetGainTime() != t - 1) {
    float const value = before ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t - 1) : v;
    before = new GainEvent(t - 1, value);
    InsertBefore(p, before);
  }
  while (p && p->GetGainTime() < t + len) {
    GainEvent* next = GetNextGainEvent(p);
    v = p->GetGainVal();
    w = p->GetGainTime();
    Delete(p);
    p = next;
  }
  GainEvent* after = p;
  GainEvent* firstAfter = p;  // the first point that moves with ripple
  if (!p || p->GetGainTime() != t + len) {
    float const value = p ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t + len) : v;
    after = new GainEvent(ripple ? t : t + len, value);
    LinkBefore(p, after);
  }
  if (ripple) ShiftFrom(firstAfter, -len);
  CheckAdjacentNodes(before);
  if (IsMember(after)) CheckAdjacentNodes(after);
}

void GainList::Insert(const GainList* source, SampleIndex t, SampleIndex len) {
  if (len == 0) return;
  float v = FirstGainEvent() ? FirstGainEvent()->GetGainVal() : SliderZero();
  SampleIndex w = 0;
  GainEvent* a = nullptr;
  GainEvent* p = FirstGainEvent();
  for (; p && p->GetGainTime() < t; p = GetNextGainEvent(p)) {
    v = p->GetGainVal();
    w = p->GetGainTime();
    a = p;
  }
  float const o = p ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t) : v;
  if (t != 0 && (!a || a->GetGainTime() != t - 1)) {
    a = new GainEvent(t - 1, p ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t - 1) : v);
    LinkBefore(p, a);
  }
  GainEvent* firstInserted = nullptr;
  if (source)
    for (GainEvent* s = source->FirstGainEvent(); s; s = source->GetNextGainEvent(s)) {
      auto* e = new GainEvent(s->GetGainTime() + t, s->GetGainVal());
      LinkBefore(p, e);
      if (!firstInserted) firstInserted = e;
    }
  ShiftFrom(p, len);
  if (!p || p->GetGainTime() != t + len) {
    auto* e = new GainEvent(t + len, o);
    LinkBefore(p, e);
    p = e;
  }
  CheckSeams(a, firstInserted, p, t, len,
             [this](TimedPoint* e) { CheckAdjacentNodes(static_cast<GainEvent*>(e)); });
}

// ---- mute points -------------------------------------------------------------------

void MuteList::AddMuteVal(SampleIndex t, unsigned char on) {
  if (LastMuteEvent() && LastMuteEvent()->GetMuteTime() >= t) return;
  PutMuteEvent(new MuteEvent(t, on));
}

MuteList* MuteList::Copy() const {
  auto* out = new MuteList;
  for (MuteEvent* p = FirstMuteEvent(); p; p = GetNextMuteEvent(p))
    out->AddMuteVal(p->GetMuteTime(), p->GetMuteOn());
  return out;
}

void MuteList::TrimMuteEvent(MuteEvent* p, signed char on, SampleIndex shift) {
  if (on > 0) p->SetMuteOn(1);
  if (on < 0) p->SetMuteOn(0);
  MovePoint(p, shift);
}

void MuteList::TrimMuteEventAtPosition(SampleIndex t, signed char on, SampleIndex shift) {
  if (MuteEvent* p = FindFirstMuteInRange(t, 1)) TrimMuteEvent(p, on, shift);
}

void MuteList::TrimRange(SampleIndex t, SampleIndex len, signed char on, SampleIndex shift) {
  TrimEach(t, len, shift,
           [&](TimedPoint* p) { TrimMuteEvent(static_cast<MuteEvent*>(p), on, shift); });
}

void MuteList::CheckAdjacentNodes(MuteEvent* p) {
  if (!p) return;
  if (MuteEvent* q = GetPrevMuteEvent(p))
    if (q->GetMuteTime() == p->GetMuteTime()) Delete(q);
  if (MuteEvent* q = GetPrevMuteEvent(p))
    if (q->GetMuteOn() == p->GetMuteOn()) Delete(p);
}

MuteList* MuteList::CopyRange(SampleIndex t, SampleIndex len) const {
  auto* out = new MuteList;
  if (len == 0) return out;
  unsigned char state = FirstMuteEvent() ? FirstMuteEvent()->GetMuteOn() : 0;
  MuteEvent* p = FirstMuteEvent();
  for (; p && p->GetMuteTime() < t; p = GetNextMuteEvent(p)) state = p->GetMuteOn();
  unsigned char const atStart = state;
  for (; p && p->GetMuteTime() < t + len; p = GetNextMuteEvent(p)) {
    out->PutMuteEvent(new MuteEvent(p->GetMuteTime() - t, p->GetMuteOn()));
    state = p->GetMuteOn();
  }
  out->AnchorEnds<MuteEvent>(len, atStart, state);
  return out;
}

void MuteList::DeleteRange(SampleIndex t, SampleIndex len, unsigned char ripple) {
  unsigned char state = FirstMuteEvent() ? FirstMuteEvent()->GetMuteOn() : 0;
  MuteEvent* p = FirstMuteEvent();
  for (; p && p->GetMuteTime() < t; p = GetNextMuteEvent(p)) state = p->GetMuteOn();
  if (!p) return;
  MuteEvent* before = GetPrevMuteEvent(p);
  if (before && before->GetMuteTime() != t - 1) {
    before = new MuteEvent(t - 1, before->GetMuteOn());
    InsertBefore(p, before);
  }
  while (p && p->GetMuteTime() < t + len) {
    MuteEvent* next = GetNextMuteEvent(p);
    state = p->GetMuteOn();
    Delete(p);
    p = next;
  }
  MuteEvent* after = p;
  MuteEvent* firstAfter = p;
  if (!p || p->GetMuteTime() != t + len) {
    after = new MuteEvent(t, state);
    LinkBefore(p, after);
  }
  if (ripple) ShiftFrom(firstAfter, -len);
  CheckAdjacentNodes(before);
  if (IsMember(after)) CheckAdjacentNodes(after);
}

void MuteList::Insert(const MuteList* source, SampleIndex t, SampleIndex len) {
  if (len == 0) return;
  unsigned char s = FirstMuteEvent() ? FirstMuteEvent()->GetMuteOn() : 0;
  MuteEvent* a = nullptr;
  MuteEvent* p = FirstMuteEvent();
  for (; p && p->GetMuteTime() < t; p = GetNextMuteEvent(p)) {
    s = p->GetMuteOn();
    a = p;
  }
  if (t != 0 && (!a || a->GetMuteTime() != t - 1)) {
    a = new MuteEvent(t - 1, s);
    LinkBefore(p, a);
  }
  MuteEvent* firstInserted = nullptr;
  if (source)
    for (MuteEvent* e = source->FirstMuteEvent(); e; e = source->GetNextMuteEvent(e)) {
      auto* c = new MuteEvent(e->GetMuteTime() + t, e->GetMuteOn());
      LinkBefore(p, c);
      if (!firstInserted) firstInserted = c;
    }
  ShiftFrom(p, len);
  if (!p || p->GetMuteTime() != t + len) {
    auto* e = new MuteEvent(t + len, s);
    LinkBefore(p, e);
    p = e;
  }
  CheckSeams(a, firstInserted, p, t, len,
             [this](TimedPoint* e) { CheckAdjacentNodes(static_cast<MuteEvent*>(e)); });
}
