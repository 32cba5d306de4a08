// The edit list of a track: sound events laid end to end from a start time.
#include "file/ra2424/editlists/SoundEvent.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "file/ra2424/editlists/SoundData.h"

namespace {
// Longest silence that one event made in this file may hold; AppendSilence, Insert and
// ReplaceWithSilence lay a longer gap as several events.
constexpr SampleLength kChunk = SoundEvent::kMaxChunk;
}

// ---- events --------------------------------------------------------------------

SoundEvent::SoundEvent(SoundData* sound, long long offset, unsigned long n, unsigned long rampUp,
                       unsigned long rampDown, unsigned long ruTrap, unsigned long rdTrap)
    : mSoundData(sound ? sound : SoundDataCreator::NewSilenceSoundData(kSample16Bit)),
      mDataSetOffset(offset),
      mNumSamples(static_cast<uint32_t>(n)),
      mRampUp(static_cast<uint32_t>(rampUp)),
      mRampDown(static_cast<uint32_t>(rampDown)),
      mRUTrapOffset(static_cast<uint32_t>(ruTrap)),
      mRDTrapOffset(static_cast<uint32_t>(rdTrap)) {}

// Takes this event's one reference on its sound. The base constructor doesn't do it, so each
// derived constructor must call it once; the destructor gives that reference back through
// mDataRegion.
void SoundEvent::Register() {
  mDataRegion = mSoundData->AddDataReference(GetDataOffset(), GetDataLength());
}

SoundEvent::~SoundEvent() {
  mSoundData->RemoveDataReference(mDataRegion);
  delete[] mName;
}

// First sample of the sound that the event needs, counting the ramp that begins ahead of it. With
// offset 1000, trap 10 and ramp 100 this is 910; with offset 0 it would be -90 and is held at 0.
uint32_t SoundEvent::GetDataOffset() const {
  long long const v =
      mDataSetOffset + static_cast<long long>(mRUTrapOffset) - static_cast<long long>(mRampUp);
  return v < 0 ? 0 : static_cast<uint32_t>(v);
}

// Keeps its own copy of the text; null leaves the event unnamed. The argument must not be this
// event's stored name, which is freed before the copy is made.
void SoundEvent::SE_SetName(const char* name) {
  delete[] mName;
  mName = nullptr;
  if (!name) return;
  mName = new char[std::strlen(name) + 1];
  std::strcpy(mName, name);
}

// Ramp lengths, trap offsets and the selection are not carried over; IntDuplicate copies the
// selection itself.
void SoundEvent::CopyAttributes(const SoundEvent& from) {
  mInitGain = from.mInitGain;
  mFinalGain = from.mFinalGain;
  mCue = from.mCue;
  mMuted = from.mMuted;
  mRampUpShape = from.mRampUpShape;
  mRampDownShape = from.mRampDownShape;
  SE_SetName(from.mName);
}

bool SoundEvent::SoundDataPresent() const { return mSoundData->GetSoundDataFormat() != 0; }

void SoundEvent::ChangeSoundData(SoundData* sound) {
  // Register with the new sound first: the old one may be the same object
  // and must not reach its destructor in between.
  SoundData* const old = mSoundData;
  // Register overwrites mDataRegion, so the old region has to be kept for the release below.
  SoundDataRegion* const oldRegion = mDataRegion;
  mSoundData = sound ? sound : SoundDataCreator::NewSilenceSoundData(kSample16Bit);
  Register();
  old->RemoveDataReference(oldRegion);
  // The event takes the new sound's name. The shared silence reports null, which clears the name.
  SE_SetName(mSoundData->SD_GetName());
}

// Edges that a cut creates get the default fade and trap, while edges that coincide with the
// event's own keep theirs. For 1000 samples, Duplicate(400, 600) gets a default ramp up but keeps
// the ramp down, as 400 + 600 reaches the end. A negative offset, as ExtendList passes, keeps the
// ramp up too.
SoundEvent* SoundEvent::Duplicate(long long offset, unsigned long n) {
  assert(!IsSilence() && "silence events duplicate themselves");
  unsigned long rampUp = mRampUp, rampDown = mRampDown;
  unsigned long ruTrap = mRUTrapOffset, rdTrap = mRDTrapOffset;
  if (offset > 0) {
    rampUp = kDefaultXFadeLen;
    ruTrap = kDefaultTrap;
  }
  if (offset + static_cast<long long>(n) < static_cast<long long>(mNumSamples)) {
    rampDown = kDefaultXFadeLen;
    rdTrap = kDefaultTrap;
  }
  return IntDuplicate(offset, n, rampUp, rampDown, ruTrap, rdTrap);
}

// True when `other` goes on in the sound exactly where this event stops. Both must also share one
// constant gain, because a joined event has only one initial and one final gain and could not
// reproduce a gain change in the middle.
bool SoundEvent::IsAdjacent(SoundEvent* other) {
  if (!other) return false;
  return mSoundData->IsSameData(mDataSetOffset + mNumSamples, other->mSoundData,
                                other->mDataSetOffset) &&
         other->mInitGain == mInitGain && other->mFinalGain == mFinalGain &&
         mInitGain == mFinalGain;
}

void SoundEvent::SetNumSamples(unsigned long n) {
  // The list total must be corrected while mNumSamples still holds the old length: a total of 5000
  // with an event going from 1000 to 1500 becomes 5000 - 1000 + 1500 = 5500.
  if (mEventList)
    mEventList->SetNumSamples(mEventList->GetNumAudioSamples() - mNumSamples +
                              static_cast<long long>(static_cast<uint32_t>(n)));
  mNumSamples = static_cast<uint32_t>(n);
}

// Returns 1 when the sound delivers fewer than n samples, 0 otherwise; `offset` counts from the
// start of the event, not of the sound.
int SoundEvent::GetSamples(void* buffer, long long offset, unsigned long n) {
  return mSoundData->ReadSamples(mDataSetOffset, offset, n, buffer) < n ? 1 : 0;
}

int SoundEvent::PutSamples(void* buffer, unsigned long n) {
  // WriteSamples appends at the end of the sound, whatever the event's own offset is.
  unsigned long const written = mSoundData->WriteSamples(n, buffer, 0);
  SetNumSamples(mNumSamples + n);
  return written < n ? 1 : 0;
}

void SoundEvent::PrintEvent() {
  if (mName) std::printf("  Event Name   = %s\n", mName);
  std::printf("  Event length = %d\n", static_cast<int>(mNumSamples));
  std::printf("  Ramp Up      = %d\n", static_cast<int>(mRampUp));
  std::printf("  Ramp Down    = %d\n", static_cast<int>(mRampDown));
  std::printf("  RU-Trap off  = %d\n", static_cast<int>(mRUTrapOffset));
  std::printf("  RD-Trap off  = %d\n", static_cast<int>(mRDTrapOffset));
  std::printf("  InitGain     = %f\n", static_cast<double>(mInitGain));
  std::printf("  FinalGain    = %f\n", static_cast<double>(mFinalGain));
}

void SilenceEvent::PrintEvent() {
  std::printf("  SILENCE EVENT\n");
  SoundEvent::PrintEvent();
}

void UserSoundEvent::PrintEvent() {
  std::printf("  USER SOUND EVENT\n");
  SoundEvent::PrintEvent();
}

// The null sound makes the base constructor choose the shared 16-bit silence.
SilenceEvent::SilenceEvent(unsigned long n) : SoundEvent(nullptr, 0, n, 0, 0, 0, 0) {
  mInitGain = 0.0f;
  mFinalGain = 0.0f;
  Register();
}

// The offset is ignored, since every stretch of silence is alike. Gains need no copying because
// the constructor sets them to zero.
SoundEvent* SilenceEvent::Duplicate(long long, unsigned long n) {
  auto* e = new SilenceEvent(n);
  e->mCue = mCue;
  e->mMuted = mMuted;
  e->SE_SetName(mName);
  return e;
}

UserSoundEvent::UserSoundEvent(SoundData* sound, long long offset, unsigned long n)
    : SoundEvent(sound, offset, n, kDefaultXFadeLen, kDefaultXFadeLen, kDefaultTrap, kDefaultTrap) {
  mCue = 1;
  Register();
}

UserSoundEvent::UserSoundEvent(SoundData* sound, long long offset, unsigned long n,
                               unsigned long rampUp, unsigned long rampDown, unsigned long ruTrap,
                               unsigned long rdTrap)
    : SoundEvent(sound, offset, n, rampUp, rampDown, ruTrap, rdTrap) {
  mCue = 1;
  Register();
}

UserSoundEvent::UserSoundEvent(SoundData* sound, long long offset, SoundEvent* other)
    : SoundEvent(sound, offset, other->GetNumSamples(), other->GetRampUp(), other->GetRampDown(),
                 other->GetRUTrapOffset(), other->GetRDTrapOffset()) {
  CopyAttributes(*other);
  // Set after CopyAttributes, which would otherwise leave the other event's cue value here.
  mCue = 1;
  Register();
}

SoundEvent* UserSoundEvent::IntDuplicate(long long offset, unsigned long n, unsigned long rampUp,
                                         unsigned long rampDown, unsigned long ruTrap,
                                         unsigned long rdTrap) {
  // `offset` is relative to this event, so a negative one reaches back to earlier samples of the
  // sound.
  auto* e =
      new UserSoundEvent(mSoundData, mDataSetOffset + offset, n, rampUp, rampDown, ruTrap, rdTrap);
  // Also replaces the cue value of 1 set by the constructor with this event's own.
  e->CopyAttributes(*this);
  e->mSelected = mSelected;
  return e;
}

// ---- the list ------------------------------------------------------------------

void SoundEventList::PutHead(SoundEvent* e) {
  // Like the other ways of adding, this sets the event's back pointer and keeps mNumSamples equal
  // to the sum of the event lengths. mStartTime is untouched, so the events already present move
  // later unless the caller adjusts it.
  TwDoublyLinkedList::PutHead(e);
  e->SetEventList(this);
  mNumSamples += e->GetNumSamples();
}

void SoundEventList::PutTail(SoundEvent* e) {
  TwDoublyLinkedList::PutTail(e);
  e->SetEventList(this);
  mNumSamples += e->GetNumSamples();
}

void SoundEventList::InsertBefore(SoundEvent* member, SoundEvent* e) {
  TwDoublyLinkedList::InsertBefore(member, e);
  e->SetEventList(this);
  mNumSamples += e->GetNumSamples();
}

void SoundEventList::InsertAfter(SoundEvent* member, SoundEvent* e) {
  TwDoublyLinkedList::InsertAfter(member, e);
  e->SetEventList(this);
  mNumSamples += e->GetNumSamples();
}

// Shared end of Remove, GetHead and GetTail: takes the length off the total and clears the back
// pointer, so a later SetNumSamples on the event no longer alters this list. The event is not
// deleted; it passes to the caller. Null, from an empty list, goes straight through.
SoundEvent* SoundEventList::Detached(SoundEvent* e) {
  if (e) {
    mNumSamples -= e->GetNumSamples();
    e->SetEventList(nullptr);
  }
  return e;
}

void SoundEventList::Remove(SoundEvent* e) {
  TwDoublyLinkedList::Remove(e);
  Detached(e);
}

SoundEvent* SoundEventList::GetHead() {
  return Detached(static_cast<SoundEvent*>(TwDoublyLinkedList::GetHead()));
}

SoundEvent* SoundEventList::GetTail() {
  return Detached(static_cast<SoundEvent*>(TwDoublyLinkedList::GetTail()));
}

// Finds the event that covers time t and how far into it t lies. With start 100 and lengths 50 and
// 30, t = 160 gives the second event and offset 10. An event's end belongs to its successor, so t
// = 150 gives the second event with offset 0. Outside the list the result is null and the offset
// 0.
SoundEvent* SoundEventList::FindEvent(SampleIndex t, SampleIndex& offset) {
  offset = 0;
  if (t < mStartTime || t >= GetEndTime()) return nullptr;
  SampleIndex start = mStartTime;
  for (SoundEvent* e = HeadEvent(); e; e = e->GetNextEvent()) {
    SampleIndex const end = start + e->GetNumSamples();
    if (t < end) {
      offset = t - start;
      return e;
    }
    start = end;
  }
  return nullptr;
}

// Walks from a known event, whose start time the caller must pass correctly in eStart, forward or
// backward to the one covering t; this spares a search from the head. When the walk runs off
// either end the result is null and the offset does not lie within an event.
SoundEvent* SoundEventList::FindEventFromEvent(SoundEvent* e, SampleIndex eStart, SampleIndex t,
                                               SampleIndex& offset) {
  if (eStart < t) {
    while (e && eStart + static_cast<SampleIndex>(e->GetNumSamples()) <= t) {
      eStart += e->GetNumSamples();
      e = e->GetNextEvent();
    }
  } else {
    while (e && eStart > t) {
      e = e->GetPrevEvent();
      if (e) eStart -= e->GetNumSamples();
    }
  }
  offset = t - eStart;
  return e;
}

void SoundEventList::AppendSilence(SampleLength len) {
  while (len > 0) {
    SampleLength const n = len > kChunk ? kChunk : len;
    PutTail(new SilenceEvent(static_cast<unsigned long>(n)));
    len -= n;
  }
}

// Builds a new event for part of e without changing e or the list. A part that is too small
// becomes silence of equal length, so the times of everything after it hold.
SoundEvent* SoundEventList::Piece(SoundEvent* e, long long offset, unsigned long n) {
  if (EventTooSmall(n)) return new SilenceEvent(n);
  SoundEvent* piece = e->Duplicate(offset, n);
  piece->CheckAndFixEvent();
  return piece;
}

// Needs 0 < off < length. Event e is deleted, so callers must go on with the returned tail, which
// starts at the cut. Both parts go in while e still marks the place, and the total ends up as it
// was.
SoundEvent* SoundEventList::Split(SoundEvent* e, SampleIndex off) {
  unsigned long const length = e->GetNumSamples();
  SoundEvent* head = Piece(e, 0, static_cast<unsigned long>(off));
  SoundEvent* tail = Piece(e, off, static_cast<unsigned long>(length - off));
  InsertBefore(e, head);
  InsertBefore(e, tail);
  Remove(e);
  delete e;
  return tail;
}

SoundEventList* SoundEventList::Copy() {
  SoundEventList* out = AllocateNewList();
  out->mCanXFadeWithSilInMiddle = mCanXFadeWithSilInMiddle;
  for (SoundEvent* e = HeadEvent(); e; e = e->GetNextEvent()) out->Append(e->Copy());
  out->mStartTime = mStartTime;
  out->CopyAutomationData(this);
  return out;
}

// The result is always len samples long for a positive len, with silence wherever the list has
// nothing. For a list from 100 to 150, CopyRange(80, 100) gives 20 samples of silence, the 50 of
// the list and 30 more of silence. Neither the start time nor the automation data is carried over,
// unlike in Copy.
SoundEventList* SoundEventList::CopyRange(SampleIndex t, SampleLength len) {
  SoundEventList* out = AllocateNewList();
  out->mCanXFadeWithSilInMiddle = mCanXFadeWithSilInMiddle;
  if (len <= 0) return out;
  if (t < mStartTime) {
    SampleLength const k = len < mStartTime - t ? len : mStartTime - t;
    out->AppendSilence(k);
    t += k;
    len -= k;
  }
  SampleIndex off = 0;
  SoundEvent* e = len > 0 ? FindEvent(t, off) : nullptr;
  while (e && len > 0) {
    SampleLength n = static_cast<SampleLength>(e->GetNumSamples()) - off;
    bool partial = off != 0;
    if (n > len) {
      n = len;
      partial = true;
    }
    // Only a cut event can turn into silence here; a whole one is duplicated however short it is.
    if (partial && EventTooSmall(static_cast<unsigned long>(n))) {
      out->Append(new SilenceEvent(static_cast<unsigned long>(n)));
    } else {
      SoundEvent* piece = e->Duplicate(off, static_cast<unsigned long>(n));
      piece->CheckAndFixEvent();
      out->Append(piece);
    }
    off = 0;
    e = e->GetNextEvent();
    len -= n;
  }
  out->AppendSilence(len);
  return out;
}

// Removes the range and closes the gap, so later events move earlier by len. A range wholly before
// the list just shifts its start: with start 100, Delete(40, 30) makes it 70. With Delete(80, 50)
// the start becomes 80 and the remaining 30 samples come off the front. Anything past the end is
// ignored.
void SoundEventList::Delete(SampleIndex t, SampleLength len) {
  SampleIndex off = 0;
  if (t < mStartTime) {
    SampleLength const d = mStartTime - t;
    if (d > len) {
      mStartTime -= len;
      return;
    }
    len -= d;
    mStartTime = t;
  }
  if (len <= 0) return;
  SoundEvent* e = FindEvent(t, off);
  assert(off >= 0 && "offset >= (SampleIndex)0L");
  while (e && len > 0) {
    SampleLength const length = e->GetNumSamples();
    if (off != 0) {
      // The tail now starts at the cut, so the next round treats it as an event deleted from its
      // beginning.
      e = Split(e, off);
      off = 0;
    } else if (len < length) {
      // The remainder is made and linked while e still exists, as both its contents and its place
      // come from e.
      SoundEvent* rest = Piece(e, len, static_cast<unsigned long>(length - len));
      InsertAfter(e, rest);
      Remove(e);
      delete e;
      len = 0;
    } else {
      SoundEvent* next = e->GetNextEvent();
      Remove(e);
      delete e;
      len -= length;
      e = next;
    }
  }
}

// Takes over the event and pushes what follows t later by its length. Before the start, the gap
// silence goes behind the new event: with start 100, 10 samples inserted at 60 fill 60 to 70,
// silence runs to 110, and the old events begin there.
void SoundEventList::Insert(SoundEvent* event, SampleIndex t) {
  if (t < mStartTime) {
    SampleLength gap = mStartTime - t;
    while (gap > 0) {
      SampleLength const n = gap > kChunk ? kChunk : gap;
      PutHead(new SilenceEvent(static_cast<unsigned long>(n)));
      gap -= n;
    }
    mStartTime = t;
    PutHead(event);
    return;
  }
  if (t < GetEndTime()) {
    SampleIndex off = 0;
    SoundEvent* e = FindEvent(t, off);
    assert(e != nullptr && "event != NULL");
    if (off > 0) e = Split(e, off);
    InsertBefore(e, event);
    return;
  }
  // Fills the stretch between the end and t; nothing is added when t is exactly the end.
  AppendSilence(t - GetEndTime());
  PutTail(event);
}

// Inserts copies, so the source list stays whole and remains the caller's. Only the first copy has
// to be placed by time; the others are chained behind it, which keeps their order without further
// splitting.
void SoundEventList::Insert(SoundEventList* list, SampleIndex t) {
  if (!list || list->GetNumSamples() == 0) return;
  SoundEvent* src = list->HeadEvent();
  assert(src != nullptr && "srcEvent != NULL");
  SoundEvent* last = src->Copy();
  Insert(last, t);
  for (src = src->GetNextEvent(); src; src = src->GetNextEvent()) {
    SoundEvent* copy = src->Copy();
    InsertAfter(last, copy);
    last = copy;
  }
}

void SoundEventList::InsertSilence(SampleIndex t, SampleLength len) {
  SoundEventList* gap = AllocateNewList();
  gap->AppendSilence(len);
  Insert(gap, t);
  delete gap;
}

// Delete pulls later events forward by the list's length and Insert pushes them back by as much,
// so they keep their times. Unlike Insert, this needs a list that isn't null.
void SoundEventList::Replace(SoundEventList* list, SampleIndex t) {
  Delete(t, list->GetNumSamples());
  Insert(list, t);
}

void SoundEventList::ReplaceWithSilence(SampleIndex t, SampleLength len) {
  Delete(t, len);
  while (len > 0) {
    SampleLength const n = len > kChunk ? kChunk : len;
    SoundEventList* one = AllocateNewList();
    one->Append(new SilenceEvent(static_cast<unsigned long>(n)));
    // Each chunk goes in at the same t, in front of the one before; for silence the order makes no
    // difference.
    Insert(one, t);
    delete one;
    len -= n;
  }
}

// Moves the events over without copying, then deletes the emptied list, so the caller must not use
// `other` again or pass this same list. Its start time is dropped.
void SoundEventList::AppendList(SoundEventList* other) {
  while (SoundEvent* e = other->GetHead()) PutTail(e);
  delete other;
}

namespace {

// Puts one event in place of each two neighbours `merge` joins (it gives the
// joined event for the pair and their summed length, or null to keep both),
// going on from the joined event.
template <class Merge>
void JoinNeighbours(SoundEventList& list, Merge merge) {
  SoundEvent* q = list.HeadEvent();
  while (q) {
    SoundEvent* r = q->GetNextEvent();
    if (!r) break;
    // Summed in 64 bits so that two long events cannot wrap round to a small length and pass the
    // merge limit.
    unsigned long long const sum =
        static_cast<unsigned long long>(q->GetNumSamples()) + r->GetNumSamples();
    if (SoundEvent* merged = merge(q, r, sum)) {
      list.InsertBefore(q, merged);
      list.Remove(q);
      list.Remove(r);
      delete q;
      delete r;
      // Staying on the joined event lets a whole run fold up: 10, 20 and 30 become 30 and 30, then
      // 60.
      q = merged;
    } else {
      q = r;
    }
  }
}

}  // namespace

void SoundEventList::CleanupList() {
  JoinNeighbours(*this, [](SoundEvent* q, SoundEvent* r, unsigned long long sum) -> SoundEvent* {
    if (!q->IsAdjacent(r) || sum >= SoundEvent::kMaxChunk) return nullptr;
    // IntDuplicate is called directly because Duplicate would keep q's ramp down; the joined event
    // must end with r's.
    return q->IntDuplicate(0, static_cast<unsigned long>(sum), q->GetRampUp(), r->GetRampDown(),
                           q->GetRUTrapOffset(), r->GetRDTrapOffset());
  });
}

void SoundEventList::CleanupSilence() {
  JoinNeighbours(*this, [](SoundEvent* q, SoundEvent* r, unsigned long long sum) -> SoundEvent* {
    // Two silences that would not fit one event stay two.
    if (!q->IsSilence() || !r->IsSilence() || sum > SoundEvent::kMaxChunk) return nullptr;
    return new SilenceEvent(static_cast<unsigned long>(sum));
  });
}

// Lengthens the list by len at both ends, reaching into the sound before the first event and after
// the last. mStartTime is left alone.
void SoundEventList::ExtendList(SampleLength len) {
  SoundEvent* first = HeadEvent();
  if (!first) return;
  SoundEvent* longer =
      first->Duplicate(-len, static_cast<unsigned long>(first->GetNumSamples() + len));
  InsertBefore(first, longer);
  Remove(first);
  delete first;
  // Fetched only now because in a list of one event the first replacement is also the last: 1000
  // samples with len 100 become 1100, then 1200.
  SoundEvent* last = TailEvent();
  SoundEvent* longerLast =
      last->Duplicate(0, static_cast<unsigned long>(last->GetNumSamples() + len));
  InsertAfter(last, longerLast);
  Remove(last);
  delete last;
}
