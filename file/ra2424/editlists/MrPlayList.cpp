// A track's edit list split for rendering.
#include "file/ra2424/editlists/MrPlayList.h"

#include "file/ra2424/MrError.h"
#include "file/ra2424/editlists/SoundData.h"

// ---- sub-tracks --------------------------------------------------------------------

MrSubtrack::MrSubtrack(SoundEventList* list, MrGainList* envelope)
    : mList(list), mEnvelope(envelope) {
  // Back-to-back events leave the end node of one and the start node of the next at the same time.
  // Merging them keeps the reverse side of the ending event and the forward side of the starting
  // one.
  mEnvelope->EliminateDuplicatesAtSameOffset();
  mCursor = mEnvelope->FirstGainNode();
}

// The sub-track owns both the list and the envelope given to its constructor.
MrSubtrack::~MrSubtrack() {
  delete mList;
  delete mEnvelope;
}

// Two recently used places are remembered. A time inside a remembered event or its direct
// neighbour is answered without a search, which suits reading on in either direction.
SoundEvent* MrSubtrack::Locate(long long t, long long& offset) {
  for (int i = 0; i < 2; ++i) {
    EventLocation& slot = mLocations[i];
    if (!slot.mEvent) continue;
    // The event's start on the timeline: a remembered position of 1500 at offset 500 means it
    // starts at 1000.
    long long const start = slot.mPosition - slot.mOffset;
    SoundEvent* const e = slot.mEvent;
    long long const end = start + static_cast<long long>(e->GetNumSamples());
    SoundEvent* hit = nullptr;
    long long hitStart = 0;
    if (t >= start && t < end) {
      hit = e;
      hitStart = start;
    } else if (SoundEvent* n = e->GetNextEvent();
               n && t >= end && t < end + static_cast<long long>(n->GetNumSamples())) {
      hit = n;
      hitStart = end;
    } else if (SoundEvent* q = e->GetPrevEvent();
               q && t < start && t >= start - static_cast<long long>(q->GetNumSamples())) {
      hit = q;
      hitStart = start - static_cast<long long>(q->GetNumSamples());
    }
    if (hit) {
      offset = t - hitStart;
      slot = {hit, t, offset};
      mLastUsed = i;
      return hit;
    }
  }
  // On a miss the slot not used last is replaced, so the most recent place stays remembered.
  int const k = 1 - mLastUsed;
  EventLocation& slot = mLocations[k];
  SampleIndex off = 0;
  SoundEvent* e =
      slot.mEvent ? mList->FindEventFromEvent(slot.mEvent, slot.mPosition - slot.mOffset, t, off)
                  : mList->FindEvent(t, off);
  offset = off;
  // A failed search leaves the slot as it was.
  if (e) {
    slot = {e, t, off};
    mLastUsed = k;
  }
  return e;
}

// Splits a range into silence before the list, the part covered by events and silence after it.
// For a list from 1000 to 5000, start 800 and count 5000 give leading 200 and trailing 800, and
// the event is looked up at 1000.
SoundEvent* MrSubtrack::FindFirstEventInRange(long long start, unsigned long count,
                                              long long& offset, unsigned long& leading,
                                              unsigned long& trailing) {
  offset = 0;
  leading = trailing = 0;
  long long const listStart = mList->GetStartTime();
  long long const listEnd = mList->GetEndTime();
  long long const end = start + static_cast<long long>(count);
  if (count == 0 || mList->GetNumSamples() == 0 || end <= listStart || start >= listEnd) {
    // With no overlap the whole count is reported as leading, so the caller fills the range with
    // silence and needs no special case.
    leading = count;
    return nullptr;
  }
  if (start < listStart) {
    leading = static_cast<unsigned long>(listStart - start);
    start = listStart;
  }
  if (end > listEnd) trailing = static_cast<unsigned long>(end - listEnd);
  return Locate(start, offset);
}

MrExtentList* MrSubtrack::GetExtentList(long long start, unsigned long count, unsigned char reverse,
                                        unsigned char create) {
  auto* list = new MrExtentList;
  long long offset = 0;
  unsigned long leading = 0, trailing = 0;
  SoundEvent* e = FindFirstEventInRange(start, count, offset, leading, trailing);
  if (leading) list->PutExtent(new MrSilenceExtent(leading), reverse);
  // Only the part covered by events; zero when none was found.
  unsigned long remaining = e ? count - leading - trailing : 0;
  // The offset applies to the first event only; later ones are read from their beginning.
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
    offset = 0;
  }
  if (trailing) list->PutExtent(new MrSilenceExtent(trailing), reverse);
  // The pieces must add up to exactly the requested count. Running out of events early, or extents
  // of a different total, raises the error.
  if (remaining > 0 || list->TotalLength() != count)
    Global<MrError>::GlobalPointer()->Raise(kMrError1, "Playlist Internal Error");
  return list;
}

// The search starts at the node found last time and walks towards the range, so successive
// neighbouring requests take few steps. When no node lies in the range the result is null and the
// cursor stays.
MrGainNode* MrSubtrack::FindFirstGainNodeInRange(long long start, long long count) {
  MrGainNode* n = mCursor ? mCursor : mEnvelope->FirstGainNode();
  if (n && !n->IsInRange(start, count)) {
    bool const forward = n->GetGainNodeTime() < start;
    while (n && !n->IsInRange(start, count))
      n = forward ? mEnvelope->GetNextGainNode(n) : mEnvelope->GetPrevGainNode(n);
  }
  if (!n) return nullptr;
  // The cursor may have been in the middle of the range, or the walk may have entered it from the
  // right, so this goes back to the earliest node still inside.
  while (MrGainNode* prev = mEnvelope->GetPrevGainNode(n)) {
    if (!prev->IsInRange(start, count)) break;
    n = prev;
  }
  mCursor = n;
  return n;
}

PeGainQueue* MrSubtrack::GetForwardGainQueue(long long start, long long slip, unsigned long count) {
  auto* q = new PeGainQueue;
  // The slip converts the caller's time to envelope time and is subtracted again in the pairs.
  // With start 0 and slip 1000, a node at 1200 comes out at 200.
  long long const p = start + slip;
  long long const n = static_cast<long long>(count);
  MrGainNode* first = FindFirstGainNodeInRange(p, n);
  // The queue needs a value at its very first sample. If no node stands exactly there, one is
  // computed from the envelope.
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

// The mirror of the forward queue: it uses the reverse gains and slopes and passes 1 to
// PutGainPair(). Nodes are still visited in rising time.
PeGainQueue* MrSubtrack::GetReverseGainQueue(long long start, long long slip, unsigned long count) {
  auto* q = new PeGainQueue;
  long long const p = start + slip;
  long long const n = static_cast<long long>(count);
  for (MrGainNode* node = FindFirstGainNodeInRange(p, n); node && node->IsInRange(p, n);
       node = mEnvelope->GetNextGainNode(node))
    q->PutGainPair(new PeGainPair(node->GetGainNodeTime() - slip, node->GetGainReverse(),
                                  node->GetSlopeReverse()),
                   1);
  // Reverse playback begins at the last sample of the range, p + n - 1, so the envelope's value
  // there is added after the nodes.
  MrGainNode const c = mEnvelope->GetComputedNode(p + n - 1);
  q->PutGainPair(new PeGainPair(p + n - 1 - slip, c.GetGainReverse(), c.GetSlopeReverse()), 1);
  return q;
}

PeGainQueue* MrSubtrack::GetGainQueue(long long start, long long slip, unsigned long count,
                                      unsigned char reverse, unsigned char) {
  // Exactly 1 selects reverse; any other value gives the forward queue.
  return reverse == 1 ? GetReverseGainQueue(start, slip, count)
                      : GetForwardGainQueue(start, slip, count);
}

void MrSubtrack::ApplyMuteAutomation(MuteList* mutes) {
  mEnvelope->ApplyMuteAutomation(mutes);
  mCursor = mEnvelope->FirstGainNode();  // it may have pointed at a removed node
}

void MrSubtrack::ApplyVolumeAutomation(GainList* gains) {
  mEnvelope->ApplyVolumeAutomation(gains);
  // Volume automation adds nodes but removes none, so an existing cursor stays valid and only a
  // null one is replaced.
  if (!mCursor) mCursor = mEnvelope->FirstGainNode();
}

// ---- play lists --------------------------------------------------------------------

MrExtentList* MrPlayList::PL_GetExtentList(unsigned short, long long, unsigned long count,
                                           unsigned char, unsigned char) {
  // The base play list has no material: it returns silence of the requested length, and an empty
  // list for a count of 0.
  auto* list = new MrExtentList;
  if (count) list->PutExtent(new MrSilenceExtent(count), 0);
  return list;
}

PeGainQueue* MrPlayList::PL_GetGainQueue(unsigned short, long long start, long long, unsigned long,
                                         unsigned char, unsigned char) {
  auto* q = new PeGainQueue;
  // One pair with gain and slope 0 keeps the whole range silent.
  q->PutGainPair(new PeGainPair(start, 0, 0), 0);
  return q;
}

namespace {
// The four nodes of one placed event (its ramps spanning whole), shaped
// ramps longer than 1,024 samples as curves of straight segments.
void AddEventNodes(MrGainList* envelope, UserSoundEvent* placed, long long s) {
  // The nodes stand at the start a, the end of the ramp up u, the start of the ramp down w and the
  // end z. With s 1000, 5000 samples, ramps of 500 and 1000 and gains 0.8 and 0.4, they are at
  // 1000, 1500, 5000 and 6000, with slopes of 0.0016 up and -0.0004 down.
  long long const a = s, z = s + placed->GetNumSamples();
  unsigned long const R = placed->GetRampUp(), D = placed->GetRampDown();
  long long const u = a + R, w = z - D;
  float const g0 = placed->GetInitGain(), g1 = placed->GetFinalGain();
  // A ramp of zero length puts two nodes at one time. The slope is set to 0 to avoid a division by
  // zero, and the later merge leaves a plain step.
  float const up = R ? g0 / static_cast<float>(R) : 0.0f;
  float const mid = u == w ? 0.0f : (g1 - g0) / static_cast<float>(w - u);
  float const down = w == z ? 0.0f : -g1 / static_cast<float>(z - w);
  auto* na = new MrGainNode(a, 0.0f, up, 0.0f);
  // The reverse slope belongs to the segment ending at the node, so it is the negated slope of the
  // part before.
  auto* nu = new MrGainNode(u, g0, mid, -up);
  auto* nw = new MrGainNode(w, g1, down, -mid);
  auto* nz = new MrGainNode(z, 0.0f, 0.0f, -down);
  envelope->PutGainNode(na);
  envelope->PutGainNode(nu);
  envelope->PutGainNode(nw);
  envelope->PutGainNode(nz);
  // x runs 0..1 along the ramp and the curve is scaled to the plateau
  // gain, so a shaped ramp ends where the plateau begins whatever its gain.
  if (GainFunction f = MapFadeShapeToFunc(placed->GetRampUpShape()); f && R > 1024) {
    // This has to come after the four nodes are in the list: points are inserted behind na, and
    // the node at u gets its reverse slope from the curve. The local copy takes the pointer
    // changes.
    MrGainNode* node = na;
    envelope->GenSliderToLinearPoints(node, u, 0.0f, 1.0f / static_cast<float>(R), a, f, false, g0);
  }
  if (GainFunction f = MapFadeShapeToFunc(placed->GetRampDownShape()); f && D > 1024) {
    // Here x runs from 1 down to 0, so the same fade function is read backwards, starting at the
    // gain g1.
    MrGainNode* node = nw;
    envelope->GenSliderToLinearPoints(node, z, 1.0f, -1.0f / static_cast<float>(D), w, f, false,
                                      g1);
  }
}
}  // namespace

MrSubtrackedPlayList::MrSubtrackedPlayList(SoundEventList* source, unsigned char muteFlag) {
  SoundEventList* lists[2];
  MrGainList* envelopes[2];
  // Two layers are enough to let neighbouring events overlap in their ramps. Both begin at the
  // source's start time, so they share one timeline.
  for (int i = 0; i < 2; ++i) {
    lists[i] = new SoundEventList;
    lists[i]->SetStartTime(source->GetStartTime());
    envelopes[i] = new MrGainList;
  }
  long long p = source->GetStartTime();
  for (SoundEvent* e = source->HeadEvent(); e; e = e->GetNextEvent()) {
    // The nominal position moves on for skipped events too; otherwise everything after a silence
    // or a muted event would shift to the left.
    long long const nominal = p;
    p += e->GetNumSamples();
    if (e->IsSilence() || (muteFlag && e->IsMuted())) continue;
    // Overlapping ramps are repaired before anything is cut from the event.
    SoundEvent* fresh = nullptr;
    SoundEvent* base = e;
    if (e->NeedsFixing()) {
      // The repair is done on a copy so that the source list is left as it was. The copy must be
      // deleted on each way out of this pass.
      fresh = e->Copy();
      fresh->CheckAndFixEvent();
      base = fresh;
    }
    long long s = base->GetEventStart(nominal);
    unsigned long const dataLength = base->GetDataLength();
    long long const end0 = lists[0]->GetEndTime(), end1 = lists[1]->GetEndTime();
    bool const empty0 = lists[0]->Size() == 0, empty1 = lists[1]->Size() == 0;
    int i;
    long long cut = 0;
    // An event goes to the first layer that is empty or has ended by s, with layer 0 preferred.
    if (empty0 || end0 <= s) {
      i = 0;
    } else if (empty1 || end1 <= s) {
      i = 1;
    } else {
      // Both layers still sound: the one that ends first takes the event's
      // rest, or the event is dropped when nothing of it is left.
      i = end0 <= end1 ? 0 : 1;
      long long const endI = i == 0 ? end0 : end1;
      // Nothing of the event would reach past the layer's end.
      if (endI >= s + static_cast<long long>(dataLength)) {
        delete fresh;
        continue;
      }
      // With layers ending at 5000 and 7000 and an event of 3000 samples at 4000, layer 0 is
      // chosen and the first 1000 samples are cut, leaving 2000 from 5000.
      cut = endI - s;
    }
    // Both values are made signed before subtracting, because a ramp longer than its trap offset
    // gives a negative start.
    auto* placed = static_cast<UserSoundEvent*>(base->Duplicate(
        static_cast<long long>(base->GetRUTrapOffset()) - static_cast<long long>(base->GetRampUp()),
        dataLength));
    if (cut > 0) {
      unsigned long const n = dataLength - static_cast<unsigned long>(cut);
      unsigned long ru = placed->GetRampUp(), rd = placed->GetRampDown();
      // The ramps of what is left meet where they would cross.
      if (ru + rd > n) {
        // Ramps of 600 and 600 in 800 remaining samples cross at 600 * 800 / 1200 = 400, so both
        // become 400. The product is formed in double, which keeps it from overflowing, and rd
        // takes the remainder so that the two add up to n.
        unsigned long const x = static_cast<unsigned long>(static_cast<double>(ru) * n / (ru + rd));
        ru = x;
        rd = n - x;
      }
      auto* rest = static_cast<UserSoundEvent*>(placed->IntDuplicate(cut, n, ru, rd, ru, rd));
      delete placed;
      placed = rest;
      // What is left now begins exactly where the layer ended, so events within a layer do not
      // overlap.
      s += cut;
    }
    // With the trap offsets equal to the ramps, the ramps lie wholly inside the event's sample
    // count, which AddEventNodes() relies on when it measures from both ends.
    placed->SetRUTrapOffset(placed->GetRampUp());
    placed->SetRDTrapOffset(placed->GetRampDown());
    // An event without samples gets neither a place in the list nor nodes, keeping list and
    // envelope in step.
    if (placed->GetNumSamples() > 0) {
      lists[i]->Insert(placed, s);
      AddEventNodes(envelopes[i], placed, s);
    } else {
      delete placed;
    }
    delete fresh;
  }
  for (int i = 0; i < 2; ++i) {
    // The sub-track takes over list and envelope and merges duplicate nodes, which must happen
    // before the automation is applied. Mutes come before volume so that the fader pass finds the
    // muted stretches silent and lays no curves there.
    mSub[i] = new MrSubtrack(lists[i], envelopes[i]);
    if (source->GetMuteList() && source->MuteListEnabled())
      mSub[i]->ApplyMuteAutomation(source->GetMuteList());
    if (source->GetGainList() && source->GainListEnabled())
      mSub[i]->ApplyVolumeAutomation(source->GetGainList());
  }
}

MrSubtrackedPlayList::~MrSubtrackedPlayList() {
  delete mSub[0];
  delete mSub[1];
}

MrExtentList* MrSubtrackedPlayList::PL_GetExtentList(unsigned short subtrack, long long start,
                                                     unsigned long count, unsigned char reverse,
                                                     unsigned char create) {
  // Only sub-tracks 0 and 1 exist; higher numbers fall back to the base class's silence.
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

// ---- crossfaded play lists -----------------------------------------------------------

namespace {
// An event playing a crossfade's own sound, without ramps.
SoundEvent* PlayEntry(XFadeSoundEvent* x) {
  // The new event belongs to the caller until it is appended to a list.
  return new UserSoundEvent(x->GetEventSoundData(), x->GetEventOffset(), x->GetNumSamples(), 0, 0,
                            0, 0);
}
}  // namespace

SoundEventList* MrCrossfadedPlayList::GetCrossfadedList(SoundEventList* list,
                                                        unsigned char muteFlag) {
  SoundEventList* out = list->AllocateNewList();
  out->SetStartTime(list->GetStartTime());
  // Samples that the previous event's ramp down claimed beyond its own end, to be taken from a
  // silence directly after it.
  unsigned long trim = 0;
  for (SoundEvent* e = list->HeadEvent(); e; e = e->GetNextEvent()) {
    if (e->IsSilence()) {
      SoundEvent* c = e->Copy();
      // A trim of 300 turns a silence of 1000 into 700, while a silence of 200 is dropped.
      if (trim && c->GetNumSamples() < trim) {
        delete c;
      } else {
        if (trim) c->SetNumSamples(c->GetNumSamples() - trim);
        out->Append(c);
      }
      trim = 0;
      continue;
    }
    // A sounding event is not shortened by the previous event's trim, so the amount is forgotten.
    trim = 0;
    auto* c = static_cast<UserSoundEvent*>(e->Copy());
    // Held while c's own changes drop its entries.
    XFadeSoundEvent* const ru = c->GetRUEntry();
    XFadeSoundEvent* const rd = c->GetRDEntry();
    if (ru) ru->vIncRefCount();
    if (rd) rd->vIncRefCount();
    SoundEvent* entry = nullptr;
    SoundEvent* exit = nullptr;
    // A kCrossFade entry is passed over on this side. The ramp-down side below does not test the
    // type, so it is placed from there.
    if (ru && ru->SoundDataPresent() && ru->GetFadeType() != kCrossFade) {
      entry = PlayEntry(ru);
      // Ramp and trap are read first, since the setters below clear them.
      unsigned long const rampUp = c->GetRampUp(), trap = c->GetRUTrapOffset();
      c->SetRampUp(0);
      c->SetRUTrapOffset(0);
      // The trap samples leave the front, and the data offset moves by the same amount, so the
      // remaining samples still play from their own place in the sound. A trap of 200 turns 1000
      // samples at offset 0 into 800 at offset 200.
      c->SetNumSamples(c->GetNumSamples() - trap);
      c->SetDataSetOffset(c->GetEventOffset() + static_cast<long long>(trap));
      if (ru->GetFadeType() == kFadeIn)
        if (SoundEvent* last = out->TailEvent()) {
          // The part of the fade in that lies before the event is taken from the event already
          // placed ahead of it, down to length 0 at the least. The comparison prevents an unsigned
          // wrap.
          unsigned long const less = rampUp - trap;
          last->SetNumSamples(last->GetNumSamples() > less ? last->GetNumSamples() - less : 0);
        }
    }
    if (rd && rd->SoundDataPresent()) {
      exit = PlayEntry(rd);
      unsigned long const rampDown = c->GetRampDown(), trap = c->GetRDTrapOffset();
      c->SetRampDown(0);
      c->SetRDTrapOffset(0);
      c->SetNumSamples(c->GetNumSamples() - trap);
      // With a ramp down of 1000 and a trap of 400, the event gives up its last 400 samples and a
      // following silence the other 600.
      trim = rampDown - trap;
    }
    if (ru) ru->vDecRefCount();
    if (rd) rd->vDecRefCount();
    if (muteFlag && c->IsMuted()) {
      // A muted event and its fades become a single silence of the same total length, so later
      // events keep their positions.
      unsigned long n = c->GetNumSamples();
      if (entry) n += entry->GetNumSamples();
      if (exit) n += exit->GetNumSamples();
      delete entry;
      delete c;
      delete exit;
      out->Append(new SilenceEvent(n));
      continue;
    }
    // The order in the list is the playing order: fade into the event, its body, fade out of it.
    if (entry) out->Append(entry);
    out->Append(c);
    if (exit) out->Append(exit);
  }
  // The sub-tracks read their mute and gain lists from this new list, so the automation has to
  // come along.
  out->CopyAutomationData(list);
  return out;
}

MrCrossfadedPlayList::MrCrossfadedPlayList(SoundEventList* list, unsigned char muteFlag) {
  SoundEventList* copy = GetCrossfadedList(list, muteFlag);
  mPlayList = new MrSubtrackedPlayList(copy, muteFlag);
  // The play list has placed duplicates of the events and written the automation into its
  // envelopes, so the intermediate list is released here.
  delete copy;
}

MrCrossfadedPlayList::~MrCrossfadedPlayList() { delete mPlayList; }

MrExtentList* MrCrossfadedPlayList::PL_GetExtentList(unsigned short subtrack, long long start,
                                                     unsigned long count, unsigned char reverse,
                                                     unsigned char create) {
  return mPlayList->PL_GetExtentList(subtrack, start, count, reverse, create);
}

PeGainQueue* MrCrossfadedPlayList::PL_GetGainQueue(unsigned short subtrack, long long start,
                                                   long long slip, unsigned long count,
                                                   unsigned char reverse, unsigned char create) {
  return mPlayList->PL_GetGainQueue(subtrack, start, slip, count, reverse, create);
}
