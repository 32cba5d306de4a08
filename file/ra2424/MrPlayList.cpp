/*
 * Splits an edit list whose events may overlap into two layers without overlaps, and answers range
 * requests for sound extents and gain. The constructor deals the events out to two lists and
 * writes four gain nodes for each event it places; each MrSubtrack then owns one list and its
 * envelope. Extent requests walk the events and fill the outside with silence, while gain requests
 * walk the envelope nodes. Gain requests also move a cursor kept in the subtrack, so they change
 * state.
 */
#include "file/ra2424/MrPlayList.h"

#include "file/ra2424/MrError.h"
#include "file/ra2424/SoundData.h"

// ---- envelopes -------------------------------------------------------------------

void MrGainList::EliminateDuplicatesAtSameOffset() {
  // Of two nodes at one time, the first keeps its reverse gain and slope and takes the second's
  // forward ones. One node then describes a jump from both sides.
  MrGainNode* n = FirstGainNode();
  while (n) {
    MrGainNode* next = GetNextGainNode(n);
    if (next && next->GetGainNodeTime() == n->GetGainNodeTime()) {
      n->SetGainForward(next->GetGainForward());
      n->SetSlopeForward(next->GetSlopeForward());
      Remove(next);
      delete next;
    } else {
      // Advances only when nothing was merged, so a third node at the same time is folded in too.
      n = next;
    }
  }
}

MrGainNode MrGainList::GetComputedNode(long long time) const {
  MrGainNode* left = nullptr;
  MrGainNode* right = nullptr;
  // The nodes must be in ascending time order: the search stops at the first one later than the
  // time asked for.
  for (MrGainNode* n = FirstGainNode(); n; n = GetNextGainNode(n)) {
    if (n->GetGainNodeTime() == time) return *n;
    if (n->GetGainNodeTime() < time) {
      left = n;
    } else {
      right = n;
      break;
    }
  }
  // An empty envelope means gain 0. Outside the nodes the nearest gain is held with slope 0.
  if (!left && !right) return MrGainNode(time, 0, 0, 0);
  if (!left) return MrGainNode(time, right->GetGainReverse(), 0, 0);
  if (!right) return MrGainNode(time, left->GetGainForward(), 0, 0);
  // A left node at 100 with gain 0.5 and slope 0.01 gives 0.6 at time 110.
  float const gain = left->GetGainForward() +
                     static_cast<float>(time - left->GetGainNodeTime()) * left->GetSlopeForward();
  return MrGainNode(time, gain, left->GetSlopeForward(), right->GetSlopeReverse());
}

// ---- sub-tracks --------------------------------------------------------------------

MrSubtrack::MrSubtrack(SoundEventList* list, MrGainList* envelope)
    : mList(list), mEnvelope(envelope) {
  mEnvelope->EliminateDuplicatesAtSameOffset();
  // Gain searches resume from this node, so no node may be deleted from the envelope while the
  // cursor can point to it.
  mCursor = mEnvelope->FirstGainNode();
}

MrSubtrack::~MrSubtrack() {
  delete mList;
  delete mEnvelope;
}

SoundEvent* MrSubtrack::FindFirstEventInRange(long long start, unsigned long count,
                                              long long& offset, unsigned long& leading,
                                              unsigned long& trailing) {
  offset = 0;
  leading = trailing = 0;
  long long const listStart = mList->GetStartTime();
  long long const listEnd = mList->GetEndTime();
  // Taken before start is moved up to the list's start, because trailing depends on the range as
  // requested.
  long long const end = start + static_cast<long long>(count);
  if (count == 0 || mList->GetNumSamples() == 0 || end <= listStart || start >= listEnd) {
    // A range wholly outside the list, or an empty list, is all leading silence.
    leading = count;
    return nullptr;
  }
  // For a list from 100 to 200, a request of 200 samples at 50 gives leading 50 and trailing 50,
  // and the event is looked up at 100.
  if (start < listStart) {
    leading = static_cast<unsigned long>(listStart - start);
    start = listStart;
  }
  if (end > listEnd) trailing = static_cast<unsigned long>(end - listEnd);
  return mList->FindEvent(start, offset);
}

MrExtentList* MrSubtrack::GetExtentList(long long start, unsigned long count, unsigned char reverse,
                                        unsigned char create) {
  // The caller owns the list. Events are walked in time order for both directions, and reverse is
  // only passed on.
  auto* list = new MrExtentList;
  long long offset = 0;
  unsigned long leading = 0, trailing = 0;
  SoundEvent* e = FindFirstEventInRange(start, count, offset, leading, trailing);
  if (leading) list->PutExtent(new MrSilenceExtent(leading), reverse);
  // Without an event the leading silence already covers the whole count, so nothing remains.
  unsigned long remaining = e ? count - leading - trailing : 0;
  for (; e && remaining > 0; e = e->GetNextEvent()) {
    long long const inEvent = static_cast<long long>(e->GetNumSamples()) - offset;
    unsigned long const n = inEvent < static_cast<long long>(remaining)
                                ? static_cast<unsigned long>(inEvent)
                                : remaining;
    // The event's own signed offset, so a ramp that reaches before the
    // sound's start reads silence there.
    e->GetEventSoundData()->SD_GetExtentList(e->GetEventOffset() + offset, n, list, reverse,
                                             create);
    remaining -= n;
    // Only the first event is entered partway; the later ones are read from their beginning.
    offset = 0;
  }
  if (trailing) list->PutExtent(new MrSilenceExtent(trailing), reverse);
  // The extents must add up to exactly count. A mismatch is reported, but the list is still
  // returned.
  if (remaining > 0 || list->TotalLength() != count)
    Global<MrError>::GlobalPointer()->Raise(kMrError1, "Playlist Internal Error");
  return list;
}

MrGainNode* MrSubtrack::FindFirstGainNodeInRange(long long start, long long count) {
  // Starts at the last hit, which keeps successive nearby requests short.
  MrGainNode* n = mCursor ? mCursor : mEnvelope->FirstGainNode();
  if (n && !n->IsInRange(start, count)) {
    bool const forward = n->GetGainNodeTime() < start;
    while (n && !n->IsInRange(start, count))
      n = forward ? mEnvelope->GetNextGainNode(n) : mEnvelope->GetPrevGainNode(n);
  }
  if (!n) return nullptr;
  // A backward walk enters the range at its far end, and the cursor may already lie inside it, so
  // step back to the earliest node in range.
  while (MrGainNode* prev = mEnvelope->GetPrevGainNode(n)) {
    if (!prev->IsInRange(start, count)) break;
    n = prev;
  }
  mCursor = n;
  return n;
}

PeGainQueue* MrSubtrack::GetGainQueue(long long start, long long slip, unsigned long count,
                                      unsigned char reverse, unsigned char) {
  auto* q = new PeGainQueue;
  // slip shifts the caller's time to envelope time: start 1000 with slip 50 reads at 1050, and
  // each pair has the 50 taken off again.
  long long const p = start + slip;
  long long const n = static_cast<long long>(count);
  MrGainNode* first = FindFirstGainNodeInRange(p, n);
  if (reverse != 1) {
    // A forward queue needs a pair at the very start of the range, so one is computed unless a
    // node lies exactly there.
    if (!first || first->GetGainNodeTime() != p) {
      MrGainNode const c = mEnvelope->GetComputedNode(p);
      q->PutGainPair(new PeGainPair(p - slip, c.GetGainForward(), c.GetSlopeForward()), 0);
    }
    for (MrGainNode* node = first; node && node->IsInRange(p, n);
         node = mEnvelope->GetNextGainNode(node))
      q->PutGainPair(new PeGainPair(node->GetGainNodeTime() - slip, node->GetGainForward(),
                                    node->GetSlopeForward()),
                     0);
    return q;
  }
  for (MrGainNode* node = first; node && node->IsInRange(p, n);
       node = mEnvelope->GetNextGainNode(node))
    q->PutGainPair(new PeGainPair(node->GetGainNodeTime() - slip, node->GetGainReverse(),
                                  node->GetSlopeReverse()),
                   1);
  // A reverse reading begins at the last sample: p 1000 and n 100 give a pair computed at 1099.
  MrGainNode const c = mEnvelope->GetComputedNode(p + n - 1);
  q->PutGainPair(new PeGainPair(p + n - 1 - slip, c.GetGainReverse(), c.GetSlopeReverse()), 1);
  return q;
}

// ---- play lists --------------------------------------------------------------------

MrExtentList* MrPlayList::PL_GetExtentList(unsigned short, long long, unsigned long count,
                                           unsigned char, unsigned char) {
  auto* list = new MrExtentList;
  // The base play list holds no sound, so it answers with silence of the full length, or an empty
  // list for count 0.
  if (count) list->PutExtent(new MrSilenceExtent(count), 0);
  return list;
}

PeGainQueue* MrPlayList::PL_GetGainQueue(unsigned short, long long start, long long, unsigned long,
                                         unsigned char, unsigned char) {
  auto* q = new PeGainQueue;
  // One pair with gain 0 and slope 0 keeps the whole range silent.
  q->PutGainPair(new PeGainPair(start, 0, 0), 0);
  return q;
}

MrSubtrackedPlayList::MrSubtrackedPlayList(SoundEventList* source, unsigned char muteFlag) {
  SoundEventList* lists[2];
  MrGainList* envelopes[2];
  for (int i = 0; i < 2; ++i) {
    lists[i] = new SoundEventList;
    lists[i]->SetStartTime(source->GetStartTime());
    envelopes[i] = new MrGainList;
  }
  long long p = source->GetStartTime();
  for (SoundEvent* e = source->HeadEvent(); e; e = e->GetNextEvent()) {
    long long s = e->GetEventStart(p);
    // Moves on before the silence and mute tests, so a skipped event still takes up its time and
    // later ones keep their places.
    p += e->GetNumSamples();
    if (e->IsSilence() || (muteFlag && e->IsMuted())) continue;
    long long const end0 = lists[0]->GetEndTime(), end1 = lists[1]->GetEndTime();
    bool const empty0 = lists[0]->Size() == 0, empty1 = lists[1]->Size() == 0;
    int i;
    SoundEvent* cut = nullptr;
    // The first layer is preferred whenever it is free. Events at 0 to 110, 100 to 210 and 200 to
    // 300 go to layers 0, 1 and 0.
    if (empty0 || end0 <= s) {
      i = 0;
    } else if (empty1 || end1 <= s) {
      i = 1;
    } else {
      // Both layers still sound: the one that ends first takes the event's
      // rest, or the event is dropped when nothing of it is left.
      i = end0 <= end1 ? 0 : 1;
      long long const endI = i == 0 ? end0 : end1;
      if (endI >= s + static_cast<long long>(e->GetDataLength())) continue;
      // If the layer ends at 150 and the event starts at 120, d is 30: the copy begins 30 samples
      // further into the sound, is 30 shorter and goes in at 150. The source event stays
      // unchanged.
      long long const d = endI - s;
      cut = e->Copy();
      cut->SetDataSetOffset(cut->GetEventOffset() + d);
      cut->SetNumSamples(static_cast<unsigned long>(e->GetNumSamples() - d));
      s += d;
    }
    SoundEvent* chosen = cut ? cut : e;
    SoundEvent* fresh = nullptr;
    if (chosen->NeedsFixing()) {
      delete cut;
      cut = nullptr;
      fresh = e->Copy();
      chosen = fresh;
    }
    // The subtraction is signed because the ramp can reach before the sound's start: trap offset
    // 100 with a ramp of 250 gives -150.
    auto* placed = static_cast<UserSoundEvent*>(
        chosen->Duplicate(static_cast<long long>(chosen->GetRUTrapOffset()) -
                              static_cast<long long>(chosen->GetRampUp()),
                          chosen->GetDataLength()));
    placed->SetRUTrapOffset(placed->GetRampUp());
    placed->SetRDTrapOffset(placed->GetRampDown());
    if (placed->GetNumSamples() > 0) {
      lists[i]->Insert(placed, s);
      // The ramp up runs from a to u, the body from u to w and the ramp down from w to z. Start
      // 1000, length 500 and ramps of 100 and 50 give 1000, 1100, 1450 and 1500.
      long long const a = s, z = s + placed->GetNumSamples();
      long long const u = a + placed->GetRampUp(), w = z - placed->GetRampDown();
      float const g0 = placed->GetInitGain(), g1 = placed->GetFinalGain();
      // Slopes are gain per sample; a stretch of zero length gets slope 0 instead of a division by
      // zero.
      float const up = placed->GetRampUp() ? g0 / static_cast<float>(placed->GetRampUp()) : 0.0f;
      float const mid = u == w ? 0.0f : (g1 - g0) / static_cast<float>(w - u);
      float const down = w == z ? 0.0f : -g1 / static_cast<float>(z - w);
      // The last argument is the slope met when reading backwards: the negated slope of the
      // stretch before the node.
      envelopes[i]->PutGainNode(new MrGainNode(a, 0.0f, up, 0.0f));
      envelopes[i]->PutGainNode(new MrGainNode(u, g0, mid, -up));
      envelopes[i]->PutGainNode(new MrGainNode(w, g1, down, -mid));
      envelopes[i]->PutGainNode(new MrGainNode(z, 0.0f, 0.0f, -down));
    } else {
      // It was never inserted, so it must be deleted here.
      delete placed;
    }
    // Both were only templates for the duplicate, which is a separate object.
    delete cut;
    delete fresh;
  }
  // The subtracks take over the lists and envelopes. This waits until all nodes are in, because
  // the MrSubtrack constructor merges nodes that share a time.
  for (int i = 0; i < 2; ++i) mSub[i] = new MrSubtrack(lists[i], envelopes[i]);
}

MrSubtrackedPlayList::~MrSubtrackedPlayList() {
  delete mSub[0];
  delete mSub[1];
}

MrExtentList* MrSubtrackedPlayList::PL_GetExtentList(unsigned short subtrack, long long start,
                                                     unsigned long count, unsigned char reverse,
                                                     unsigned char create) {
  // Only subtracks 0 and 1 exist; a higher number gets silence from the base class and never
  // indexes mSub.
  if (subtrack > 1) return MrPlayList::PL_GetExtentList(subtrack, start, count, reverse, create);
  return mSub[subtrack]->GetExtentList(start, count, reverse, create);
}

PeGainQueue* MrSubtrackedPlayList::PL_GetGainQueue(unsigned short subtrack, long long start,
                                                   long long slip, unsigned long count,
                                                   unsigned char reverse, unsigned char create) {
  if (subtrack > 1)
    return MrPlayList::PL_GetGainQueue(subtrack, start, slip, count, reverse, create);
  return mSub[subtrack]->GetGainQueue(start, slip, count, reverse, create);
}
