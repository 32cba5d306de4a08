// The gain envelope of a sub-track: time-ordered nodes.
#include "file/ra2424/editlists/MrGainList.h"

#include <cstdio>
#include <vector>

// Holds the operations that build a time-ordered gain envelope and change it in place. Curves
// become straight segments, and mutes and fader moves are written into the nodes instead of being
// evaluated during playback. Both automation passes work on the same node list: muting cuts nodes
// out and puts silent edges in, while volume adds a node at fader corners, scales the nodes and
// then rebuilds the reverse slopes. Lookups take the first node they meet at a time, so nodes
// sharing a time should be merged before either pass runs.
void MrGainNode::PrintGainNode() const {
  std::printf("GainNode at time %d\n", static_cast<int>(mTime));
  std::printf("  ForwardGain   = %f\n", static_cast<double>(mGainForward));
  std::printf("  ForwardSlope  = %0.8f\n", static_cast<double>(mSlopeForward));
  std::printf("  ReverseGain   = %f\n", static_cast<double>(mGainReverse));
  std::printf("  ReverseSlope  = %0.8f\n", static_cast<double>(mSlopeReverse));
}

void MrGainList::PrintGainList() const {
  for (MrGainNode* n = FirstGainNode(); n; n = GetNextGainNode(n)) {
    n->PrintGainNode();
    std::printf("\n");
  }
}

GainFunction MapFadeShapeToFunc(FadeShape shape) {
  switch (shape) {
    case kFadeMildExponential: return GainList::MildExponentialFade;
    case kFadeExtremeExponential: return GainList::ExtremeExponentialFade;
    case kFadeMildLogarithmic: return GainList::MildLogarithmicFade;
    case kFadeExtremeLogarithmic: return GainList::ExtremeLogarithmicFade;
    default: return nullptr;
  }
}

// After a merge n stays where it is, so a run of equal times collapses into one node. With forward
// gains 0.2, 0.5 and 0.8 at time 100, one node with 0.8 is left. It keeps the first node's reverse
// values, which describe the segment arriving from the left.
void MrGainList::EliminateDuplicatesAtSameOffset() {
  MrGainNode* n = FirstGainNode();
  while (n) {
    MrGainNode* next = GetNextGainNode(n);
    if (next && next->GetGainNodeTime() == n->GetGainNodeTime()) {
      n->SetGainForward(next->GetGainForward());
      n->SetSlopeForward(next->GetSlopeForward());
      Remove(next);
      delete next;
    } else {
      n = next;
    }
  }
}

// An exact hit returns a copy of that node. Outside the nodes the nearest gain is held flat, and
// an empty list gives gain 0.
MrGainNode MrGainList::GetComputedNode(long long time) const {
  MrGainNode* left = nullptr;
  MrGainNode* right = nullptr;
  for (MrGainNode* n = FirstGainNode(); n; n = GetNextGainNode(n)) {
    if (n->GetGainNodeTime() == time) return *n;
    if (n->GetGainNodeTime() < time) {
      left = n;
    } else {
      right = n;
      break;
    }
  }
  if (!left && !right) return MrGainNode(time, 0, 0, 0);
  if (!left) return MrGainNode(time, right->GetGainReverse(), 0, 0);
  if (!right) return MrGainNode(time, left->GetGainForward(), 0, 0);
  // With a left node at 100, gain 0.5 and slope 0.001, time 300 gives 0.5 + 200 * 0.001 = 0.7. The
  // reverse slope comes from the right node, because that is where the segment's reverse values
  // are kept.
  float const gain = left->GetGainForward() +
                     static_cast<float>(time - left->GetGainNodeTime()) * left->GetSlopeForward();
  return MrGainNode(time, gain, left->GetSlopeForward(), right->GetSlopeReverse());
}

float MrGainList::GenSliderToLinearPoints(MrGainNode*& node, long long end, float x0, float dx,
                                          long long x0Time, GainFunction function, bool multiply,
                                          float scale) {
  // The starting gain and slope are saved because the code below overwrites them in the node,
  // while the multiplied curve still needs the original straight line.
  float const g0 = node->GetGainForward();
  float const s0 = node->GetSlopeForward();
  long long const t0 = node->GetGainNodeTime();
  float const x = x0 + static_cast<float>(t0 - x0Time) * dx;
  // Without multiply the start node's gain is left alone, so the caller must already have given it
  // the curve's first value.
  if (multiply) {
    float const f = function(x);
    node->SetGainForward(node->GetGainForward() * f);
    node->SetGainReverse(node->GetGainReverse() * f);
  }
  // One segment per started 1,024 samples, at most 51. A span of 3000 gives 3000 / 1024 = 2, plus
  // 1 = 3 segments of 1000. The added 1 also keeps the division below from dividing by zero.
  long long const span = end - t0;
  long long segments = span / 1024;
  if (segments > 50) segments = 50;
  segments += 1;
  long long const step = span / segments;
  float slope = 0.0f;
  for (long long i = 1; i <= segments; ++i) {
    long long const ti = t0 + i * step;
    float v = function(x + static_cast<float>(i * step) * dx) * scale;
    if (multiply) v *= g0 + static_cast<float>(i * step) * s0;
    long long const dt = ti - node->GetGainNodeTime();
    // A zero span gives a step of 0, hence dt 0, and the slope is then set flat instead of
    // dividing.
    slope = dt ? (v - node->GetGainForward()) / static_cast<float>(dt) : 0.0f;
    node->SetSlopeForward(slope);
    if (i < segments) {
      // The forward slope given here is provisional: the next pass replaces it once the following
      // point is known. No node is inserted for the last point, which belongs to whatever node
      // stands at the end.
      auto* n = new MrGainNode(ti, v, slope, -slope);
      InsertAfter(node, n);
      node = n;
    }
  }
  // Only a node exactly at the end gets the matching reverse slope; its gains are not touched.
  MrGainNode* after = GetNextGainNode(node);
  if (after && after->GetGainNodeTime() == end) after->SetSlopeReverse(-slope);
  return slope;
}

// ---- mute automation -----------------------------------------------------------------

void MrGainList::ApplyMuteAutomation(MuteList* mutes) {
  if (!FirstGainNode() || !mutes) return;
  unsigned char state = 0;
  for (MuteEvent* p = mutes->FirstMuteEvent(); p; p = mutes->GetNextMuteEvent(p)) {
    // The envelope starts out unmuted, and an event that repeats the current state changes
    // nothing.
    if (p->GetMuteOn() == state) continue;
    state = p->GetMuteOn();
    if (!state) continue;  // mute-offs are taken with their mute-on
    long long const m = p->GetMuteTime();
    MuteEvent* off = mutes->GetNextMuteEvent(p);
    while (off && off->GetMuteOn()) off = mutes->GetNextMuteEvent(off);
    // What the envelope was at the mute-off, before the mute changes it.
    MrGainNode const before = off ? GetComputedNode(off->GetMuteTime()) : MrGainNode(0, 0, 0, 0);

    // Stops at the first node at or after the mute-on, or at null when the mute-on lies past the
    // last node.
    MrGainNode* at = FirstGainNode();
    while (at && at->GetGainNodeTime() < m) at = GetNextGainNode(at);
    MrGainNode* on;
    if (at && at->GetGainNodeTime() == m) {
      on = at;
      // Only the forward side is silenced. The reverse values belong to the segment before the
      // mute, which still sounds.
      on->SetGainForward(0);
      on->SetSlopeForward(0);
    } else {
      MrGainNode* left = at ? GetPrevGainNode(at) : static_cast<MrGainNode*>(Tail());
      on = new MrGainNode(m, 0, 0, 0);
      if (left) {
        // The reverse gain is the envelope's value just before the mute, so the node is a step:
        // full level on its left, zero on its right.
        on->SetGainReverse(left->GetGainForward() +
                           static_cast<float>(m - left->GetGainNodeTime()) *
                               left->GetSlopeForward());
        on->SetSlopeReverse(-left->GetSlopeForward());
      } else {
        on->SetGainReverse(at ? at->GetGainReverse() : 0.0f);
      }
      if (at)
        InsertBefore(at, on);
      else
        PutTail(on);
    }
    long long const f = off ? off->GetMuteTime() : 0;
    MrGainNode* n = GetNextGainNode(on);
    // Nodes strictly inside the mute go. One exactly at the mute-off survives, as its forward
    // values start the sounding part.
    while (n && (!off || n->GetGainNodeTime() < f)) {
      MrGainNode* next = GetNextGainNode(n);
      Remove(n);
      delete n;
      n = next;
    }
    if (!off) return;  // muted to the end
    if (n && n->GetGainNodeTime() == f) {
      n->SetGainReverse(0);
      n->SetSlopeReverse(0);
    } else if (n) {
      // The nodes that defined the level here may just have been deleted, so the forward side
      // comes from the node computed beforehand.
      auto* back = new MrGainNode(f, before.GetGainForward(), before.GetSlopeForward(), 0);
      back->SetGainReverse(0);
      InsertBefore(n, back);
    } else {
      // With no node left after the mute-on, its zero gain and slope hold to the end.
      return;
    }
    // The mute-off is already handled, so the loop goes on after it, with the state cleared so
    // that the next mute-on counts as a change.
    state = 0;
    p = off;
  }
}

// ---- volume automation ---------------------------------------------------------------

namespace {
// The fader as parallel arrays of event times and slider values, straight between events in slider
// units. At() needs at least one event, and times must not decrease.
struct SliderCurve {
  std::vector<long long> t;
  std::vector<float> s;

  float At(long long time) const {
    if (time <= t.front()) return s.front();
    if (time >= t.back()) return s.back();
    // The time is strictly between first and last here, so the search ends inside the array.
    // Events of 10 at 0 and 20 at 100 give 15 at time 50.
    size_t j = 1;
    while (t[j] < time) ++j;
    return s[j - 1] + static_cast<float>(time - t[j - 1]) * Slope(j - 1);
  }
  // Slope of the slider from event j to the next (0 after the last).
  float Slope(size_t j) const {
    if (j + 1 >= t.size()) return 0.0f;
    return (s[j + 1] - s[j]) / static_cast<float>(t[j + 1] - t[j]);
  }
};

// A zero gain with a rising slope is the start of a ramp and does not count as silent.
bool Silent(const MrGainNode* n) { return n->GetGainForward() == 0 && n->GetSlopeForward() == 0; }

void Scale(MrGainNode* n, float factor, bool all) {
  if (GainList::CompareGain(factor, 1.0f)) return;
  n->SetGainForward(n->GetGainForward() * factor);
  n->SetSlopeForward(n->GetSlopeForward() * factor);
  n->SetGainReverse(n->GetGainReverse() * factor);
  if (all) n->SetSlopeReverse(n->GetSlopeReverse() * factor);
}
}  // namespace

void MrGainList::ApplyVolumeAutomation(GainList* gains) {
  if (!FirstGainNode() || !gains || !gains->FirstGainEvent()) return;
  SliderCurve c;
  for (GainEvent* p = gains->FirstGainEvent(); p; p = gains->GetNextGainEvent(p)) {
    c.t.push_back(p->GetGainTime());
    c.s.push_back(p->GetGainVal());
  }
  size_t const m = c.t.size();
  // A gain event between two nodes where the envelope sounds gets a node of
  // its own first, with the envelope's value and slope there, so every
  // fader corner is a node before any value is scaled.
  for (size_t j = 0; j < m; ++j) {
    MrGainNode* left = nullptr;
    MrGainNode* right = FirstGainNode();
    while (right && right->GetGainNodeTime() < c.t[j]) {
      left = right;
      right = GetNextGainNode(right);
    }
    // Nothing is inserted outside the nodes, on top of an existing node or in a silent stretch.
    if (!left || !right || right->GetGainNodeTime() == c.t[j] || Silent(left)) continue;
    float const g = left->GetGainForward() +
                    static_cast<float>(c.t[j] - left->GetGainNodeTime()) * left->GetSlopeForward();
    InsertBefore(right,
                 new MrGainNode(c.t[j], g, left->GetSlopeForward(), -left->GetSlopeForward()));
  }
  size_t j = 0;  // the first gain event after the node
  for (MrGainNode* node = FirstGainNode(); node;) {
    // Taken before the curve is laid down, so the nodes inserted in between, which already carry
    // the fader, are not scaled again.
    MrGainNode* next = GetNextGainNode(node);
    long long const t = node->GetGainNodeTime();
    while (j < m && c.t[j] <= t) ++j;
    // Flat before the first event and after the last.
    float const slope = j == 0 || j >= m ? 0.0f : c.Slope(j - 1);
    // A flat fader needs one factor. A silent node takes this way too, because its reverse gain
    // may still be nonzero, as at a mute-on.
    if (slope == 0.0f || Silent(node)) {
      Scale(node, GainList::SliderToGain(c.At(t)), true);
    } else {
      long long const end =
          next && next->GetGainNodeTime() < c.t[j] ? next->GetGainNodeTime() : c.t[j];
      // The call moves the pointer it is given, so it gets a copy.
      MrGainNode* cur = node;
      GenDbToLinearPoints(cur, end, c.At(t), slope, t);
    }
    node = next;
  }
  // Each segment's reverse slope is the forward slope that leads into it.
  for (MrGainNode* n = GetNextGainNode(FirstGainNode()); n; n = GetNextGainNode(n))
    n->SetSlopeReverse(-GetPrevGainNode(n)->GetSlopeForward());
}
