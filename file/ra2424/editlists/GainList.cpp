// Gain and mute automation of an edit list.
#include "file/ra2424/editlists/GainList.h"

#include <cassert>
#include <cmath>

namespace {
// Computed once, at start-up.
float const cSliderZeroInverse = static_cast<float>(std::pow(10.0, 0.15));
// The position of unity gain, about 0.708. It must be defined after the inverse (about 1.413),
// since start-up initialisation within a file follows declaration order.
float const cSliderZeroDB = 1.0f / cSliderZeroInverse;
float const cGainTolerance = static_cast<float>(1e-7);

float Square(float x) { return static_cast<float>(static_cast<double>(x) * x); }
}  // namespace

// ---- the fader scale and the curves ------------------------------------------------

float GainList::SliderToGain(float s) {
  // Gain is the square of the scaled position: 0.708 gives 1, and a fully open fader at 1 gives
  // 10^0.3, about 1.995.
  double const v = static_cast<double>(s) * cSliderZeroInverse;
  return static_cast<float>(v * v);
}

float GainList::SliderToDb(float s) {
  // The factor is 40 rather than 20 because gain is the square of the scaled position. Position 1
  // gives 40 * 0.15 = 6 dB, and position 0 gives minus infinity.
  return static_cast<float>(40.0 * std::log10(static_cast<double>(s) * cSliderZeroInverse));
}

float GainList::DbToSlider(float db) {
  return static_cast<float>(std::pow(10.0, db / 40.0) * cSliderZeroDB);
}

float GainList::DbToGain(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

float GainList::GainToSlider(float gain) {
  // Written as a negated test so that NaN also ends up at 0 and never reaches the square root.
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
  // Between 0.2 at time 100 and 0.6 at time 200 the slope is 0.004 per sample, which gives 0.4 at
  // time 150.
  float const slope = (g2 - g1) / static_cast<float>(span);
  return g1 + slope * static_cast<float>(t - t1);
}

// ---- what both kinds of point list share --------------------------------------------

void TimedPointList::InsertPoint(TimedPoint* p) {
  assert(p != nullptr && "newPoint != NULL");
  TimedPoint* at = FirstPointFrom(p->Time());
  if (!at) {
    PutTail(p);
    return;
  }
  InsertBefore(at, p);
  // The list owns p from here on, and a point it replaces is deleted, so pointers to the old point
  // must not be kept.
  if (at->Time() == p->Time()) Delete(at);
}

TimedPoint* TimedPointList::FirstPointInRange(SampleIndex t, SampleIndex len) const {
  for (auto* p = static_cast<TimedPoint*>(Head()); p; p = NextPoint(p)) {
    // The range is half open, t up to but not including t + len. Times increase along the list, so
    // the first point past the end settles the search.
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
  DeletePointsBefore(FirstPointInRange(t, len), t + len, [](TimedPoint*) {});
}

void TimedPointList::MovePoint(TimedPoint* p, SampleIndex shift) {
  if (shift == 0) return;
  SampleIndex const to = p->Time() + shift;
  if (shift > 0) {
    while (TimedPoint* n = NextPoint(p)) {
      // Points strictly between the old and new time go here; one exactly at the new time is left
      // for InsertPoint to replace. Moving 10 by 20 among 10, 20, 30 deletes 20 here and 30 there.
      if (n->Time() >= to) break;
      Delete(n);
    }
  } else {
    while (TimedPoint* q = PrevPoint(p)) {
      if (q->Time() <= to) break;
      Delete(q);
    }
  }
  // Unlink before changing the time: InsertPoint searches by time and relies on the order, which a
  // re-timed point still in its old place would break.
  Remove(p);
  p->SetTime(to);
  InsertPoint(p);
}

// ---- gain points -------------------------------------------------------------------

void GainList::TrimGainEvent(GainEvent* p, float dB, SampleIndex shift) {
  if (dB != 0) {
    // A closed fader is minus infinity dB and stays closed whatever finite trim is added. Unity
    // plus 10 dB comes to about 1.26 and is cut to 1, the +6 dB top of the scale.
    float v = DbToSlider(SliderToDb(p->GetGainVal()) + dB);
    if (!(v >= 0.0f)) v = 0.0f;  // also the -inf dB of a closed fader
    if (v > 1.0f) v = 1.0f;
    p->SetGainVal(v);
  }
  MovePoint(p, shift);
}

void GainList::CheckAdjacentNodes(GainEvent* p) {
  if (!p) return;
  // On a shared time p wins and its neighbour goes. This must precede the line test, which needs
  // neighbours at other times.
  if (GainEvent* q = GetPrevGainEvent(p))
    if (q->GetGainTime() == p->GetGainTime()) Delete(q);
  GainEvent* q = GetPrevGainEvent(p);
  // A first point is kept whatever its value, as there is nothing before it that could make it
  // redundant.
  if (!q) return;
  if (GainEvent* n = GetNextGainEvent(p))
    if (n->GetGainTime() == p->GetGainTime()) Delete(n);
  if (GainEvent* n = GetNextGainEvent(p)) {
    float const onLine = CalcGain(q->GetGainTime(), q->GetGainVal(), n->GetGainTime(),
                                  n->GetGainVal(), p->GetGainTime());
    // A point on the straight line between its neighbours adds nothing: 0.4 at 50 goes when 0.2
    // stands at 0 and 0.6 at 100. Callers must not use p afterwards without checking that it is
    // still a member.
    if (CompareGain(onLine, p->GetGainVal())) Delete(p);
  } else if (CompareGain(q->GetGainVal(), p->GetGainVal())) {
    // The last value holds to the end, so a last point that repeats its predecessor is redundant.
    Delete(p);
  }
}

GainList* GainList::CopyRange(SampleIndex t, SampleIndex len) const {
  auto* out = new GainList;
  if (len == 0) return out;
  float v;
  SampleIndex w;
  GainEvent* p = Seek(t, SliderZero(), v, w);
  // If a point stands exactly at t, its copy lands at 0 and AnchorEnds has no use for this value.
  float const atStart =
      p && p->GetGainTime() != t ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t) : v;
  float atEnd = atStart;
  if (p) {
    for (; p && p->GetGainTime() < t + len; p = GetNextGainEvent(p)) {
      out->PutGainEvent(new GainEvent(p->GetGainTime() - t, p->GetGainVal()));
      v = p->GetGainVal();
      w = p->GetGainTime();
    }
    // The end value belongs to the last sample inside the range. Copying 50 samples from 25 on a
    // line from 0 at time 0 to 1 at time 100 gives 0.25 at 0 and 0.74 at 49.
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

GainEvent* GainList::Seek(SampleIndex t, float none, float& v, SampleIndex& w) const {
  v = FirstGainEvent() ? FirstGainEvent()->GetGainVal() : none;
  // With no point before t, time 0 is paired with the first point's own value, so CalcGain sees a
  // flat line up to that point.
  w = 0;
  GainEvent* p = FirstGainEvent();
  for (; p && p->GetGainTime() < t; p = GetNextGainEvent(p)) {
    v = p->GetGainVal();
    w = p->GetGainTime();
  }
  return p;
}

void GainList::DeleteRange(SampleIndex t, SampleIndex len, unsigned char ripple) {
  float v;
  SampleIndex w;
  GainEvent* p = Seek(t, 0.0f, v, w);
  // With no point at or after t the last value already holds throughout, so there is nothing to
  // take out.
  if (!p) return;
  GainEvent* before = GetPrevGainEvent(p);
  // A point at t - 1 pins the curve left of the cut; without it, removing the points would bend
  // the line leading up to t.
  if (!before || before->GetGainTime() != t - 1) {
    float const value = before ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t - 1) : v;
    before = new GainEvent(t - 1, value);
    InsertBefore(p, before);
  }
  // Each deleted point leaves its value and time in v and w, so the value at t + len can still be
  // worked out after the points are gone.
  p = static_cast<GainEvent*>(DeletePointsBefore(p, t + len, [&](TimedPoint* e) {
    v = static_cast<GainEvent*>(e)->GetGainVal();
    w = e->Time();
  }));
  float const atEnd = p ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), t + len) : v;
  // On a line from 0 at time 0 to 1 at time 100, cutting 20 samples at 40 with ripple leaves 0.39
  // at 39, 0.6 at 40 and the last point at 80.
  CloseRange<GainEvent>(before, p, ripple ? t : t + len, t, len, ripple, atEnd,
                        [this](TimedPoint* e) { CheckAdjacentNodes(static_cast<GainEvent*>(e)); });
}

void GainList::Insert(const GainList* source, SampleIndex t, SampleIndex len) {
  if (len == 0) return;
  float v;
  SampleIndex w;
  GainEvent* p = Seek(t, SliderZero(), v, w);
  auto at = [&](SampleIndex when) {
    return p ? CalcGain(w, v, p->GetGainTime(), p->GetGainVal(), when) : v;
  };
  // Both edge values are computed before the call, because PasteGap then shifts p. Opening 10
  // samples at 50 on a line from 0 at time 0 to 1 at time 100 puts 0.49 at 49 and 0.5 at 60.
  PasteGap<GainEvent>(
      source, p, t, len, at(t - 1), at(t),
      [](GainEvent* s, SampleIndex when) { return new GainEvent(when, s->GetGainVal()); },
      [this](TimedPoint* e) { CheckAdjacentNodes(static_cast<GainEvent*>(e)); });
}

// ---- mute points -------------------------------------------------------------------

void MuteList::TrimMuteEvent(MuteEvent* p, signed char on, SampleIndex shift) {
  // Zero leaves the flag as it is and only moves the point.
  if (on > 0) p->SetMuteOn(1);
  if (on < 0) p->SetMuteOn(0);
  MovePoint(p, shift);
}

void MuteList::CheckAdjacentNodes(MuteEvent* p) {
  if (!p) return;
  if (MuteEvent* q = GetPrevMuteEvent(p))
    if (q->GetMuteTime() == p->GetMuteTime()) Delete(q);
  // A flag holds until the next point, so one that repeats its predecessor changes nothing. The
  // point after p is not compared.
  if (MuteEvent* q = GetPrevMuteEvent(p))
    if (q->GetMuteOn() == p->GetMuteOn()) Delete(p);
}

MuteList* MuteList::CopyRange(SampleIndex t, SampleIndex len) const {
  auto* out = new MuteList;
  if (len == 0) return out;
  unsigned char state;
  MuteEvent* p = Seek(t, state);
  unsigned char const atStart = state;
  for (; p && p->GetMuteTime() < t + len; p = GetNextMuteEvent(p)) {
    out->PutMuteEvent(new MuteEvent(p->GetMuteTime() - t, p->GetMuteOn()));
    state = p->GetMuteOn();
  }
  // With on at 10 and off at 30, copying 20 samples from 20 gives on at 0, off at 10 and off at
  // 19.
  out->AnchorEnds<MuteEvent>(len, atStart, state);
  return out;
}

MuteEvent* MuteList::Seek(SampleIndex t, unsigned char& state) const {
  state = FirstMuteEvent() ? FirstMuteEvent()->GetMuteOn() : 0;
  MuteEvent* p = FirstMuteEvent();
  for (; p && p->GetMuteTime() < t; p = GetNextMuteEvent(p)) state = p->GetMuteOn();
  return p;
}

void MuteList::DeleteRange(SampleIndex t, SampleIndex len, unsigned char ripple) {
  unsigned char state;
  MuteEvent* p = Seek(t, state);
  if (!p) return;
  MuteEvent* before = GetPrevMuteEvent(p);
  // The added point keeps the earlier flag up to the cut. With no point before p, before stays
  // null, which CheckAdjacentNodes accepts.
  if (before && before->GetMuteTime() != t - 1) {
    before = new MuteEvent(t - 1, before->GetMuteOn());
    InsertBefore(p, before);
  }
  // The last flag deleted is the one in force at t + len, so it is saved for the point that closes
  // the cut.
  p = static_cast<MuteEvent*>(DeletePointsBefore(
      p, t + len, [&](TimedPoint* e) { state = static_cast<MuteEvent*>(e)->GetMuteOn(); }));
  CloseRange<MuteEvent>(before, p, t, t, len, ripple, state,
                        [this](TimedPoint* e) { CheckAdjacentNodes(static_cast<MuteEvent*>(e)); });
}

void MuteList::Insert(const MuteList* source, SampleIndex t, SampleIndex len) {
  if (len == 0) return;
  unsigned char state;
  MuteEvent* p = Seek(t, state);
  // Flags do not slope, so one state serves both edges of the gap. A point standing at t moves to
  // t + len and marks the far edge itself.
  PasteGap<MuteEvent>(
      source, p, t, len, state, state,
      [](MuteEvent* s, SampleIndex when) { return new MuteEvent(when, s->GetMuteOn()); },
      [this](TimedPoint* e) { CheckAdjacentNodes(static_cast<MuteEvent*>(e)); });
}
