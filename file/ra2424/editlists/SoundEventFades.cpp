// Ramp repair, crossfade events and the rendered events that hold them.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "file/ra2424/StringCopies.h"

namespace {

// The cast gives null for silence, crossfade events and a null pointer alike, so callers test the
// result before using any ramp setter.
UserSoundEvent* User(SoundEvent* e) { return dynamic_cast<UserSoundEvent*>(e); }
RenderedSoundEvent* Rendered(SoundEvent* e) { return dynamic_cast<RenderedSoundEvent*>(e); }

// Ramps, traps and lengths are unsigned 32-bit, so a plain 240 - 480 would wrap to a huge value;
// widened first, it gives -240 and the comparisons below hold.
long long Signed(uint32_t v) { return static_cast<long long>(v); }

// P's fade-out entry against N's fade-in entry at a splice: only one
// crossfade event shared by both, of the crossfade type, stays.
void AgreeEntries(SoundEvent* p, SoundEvent* n) {
  // A side that is not a rendered event counts as having no entry, so an entry facing a plain user
  // event is dropped.
  RenderedSoundEvent* rp = Rendered(p);
  RenderedSoundEvent* rn = Rendered(n);
  XFadeSoundEvent* rd = rp ? rp->GetRDEntry() : nullptr;
  XFadeSoundEvent* ru = rn ? rn->GetRUEntry() : nullptr;
  if (rd && !ru) {
    rp->InvalidateRDEntry();
  } else if (ru && !rd) {
    rn->InvalidateRUEntry();
  } else if (rd && ru && (rd != ru || rd->GetFadeType() != kCrossFade)) {
    rp->InvalidateRDEntry();
    rn->InvalidateRUEntry();
  }
}

// The type of the crossfade entry r on one side of e (before: its fade-in
// side): a crossfade when a sounding event lies that way within the ramp
// (past silences shorter than the `left` of it), else `alone`.
void SetSideFadeType(SoundEvent* e, XFadeSoundEvent* r, long long left, bool before,
                     FadeType alone) {
  auto step = [before](SoundEvent* q) { return before ? q->GetPrevEvent() : q->GetNextEvent(); };
  SoundEvent* q = step(e);
  // The test is strict and `left` shrinks with each silence passed. With 240 left, a silence of
  // 100 leaves 140, and a following silence of 140 ends the search. A ramp that stops at the
  // event's edge has 0 left, so even an empty silence stops it and the fade counts as standing
  // alone.
  while (q && q->IsSilence() && Signed(q->GetNumSamples()) < left) {
    left -= q->GetNumSamples();
    q = step(q);
  }
  if (q && !q->IsSilence()) {
    // Both neighbours must already hold the same entry here, because its type is stored once for
    // the two of them.
    UserSoundEvent* other = User(q);
    assert(other && (before ? other->GetRDEntry() : other->GetRUEntry()) == r &&
           "the crossfade is held on both sides");
    (void)other;
    r->SetFadeType(kCrossFade);
  } else {
    r->SetFadeType(alone);
  }
}
}  // namespace

// ---- crossfade events ----------------------------------------------------------

XFadeSoundEvent::XFadeSoundEvent(SoundData* sound, long long offset, unsigned long n)
    : BaseProtectedRefCount(SoundData::sRefCntMutex), SoundEvent(sound, offset, n, 0, 0, 0, 0) {
  // The member is tested rather than the argument, because a null sound is replaced by the shared
  // silence in the base class.
  assert(mSoundData->GetSoundDataFormat() != kSoundSilence &&
         "soundData->GetSoundDataFormat() != cSilence");
  NamesFromSound();
  Register();
}

// The names come from the caller, since the silence played here says nothing about the sound the
// crossfade belongs to.
XFadeSoundEvent::XFadeSoundEvent(const char* volumeName, const char* dataSetName, long long offset,
                                 unsigned long n)
    : BaseProtectedRefCount(SoundData::sRefCntMutex), SoundEvent(nullptr, offset, n, 0, 0, 0, 0) {
  XF_SetVolumeName(volumeName);
  XF_SetDataSetName(dataSetName);
  Register();
}

// Length, event name and fade type come from the other event, but the volume and data set names
// are taken from the new sound.
XFadeSoundEvent::XFadeSoundEvent(SoundData* sound, long long offset, XFadeSoundEvent* other)
    : BaseProtectedRefCount(SoundData::sRefCntMutex),
      SoundEvent(sound, offset, other->GetNumSamples(), 0, 0, 0, 0) {
  assert(mSoundData->GetSoundDataFormat() != kSoundSilence &&
         "soundData->GetSoundDataFormat() != cSilence");
  SE_SetName(other->SE_GetName());
  mFadeType = other->mFadeType;
  NamesFromSound();
  Register();
}

XFadeSoundEvent::~XFadeSoundEvent() {
  delete[] mVolumeName;
  delete[] mDataSetName;
}

void XFadeSoundEvent::NamesFromSound() {
  mxDataSet* const ds = mSoundData->GetSoundData();
  XF_SetVolumeName(ds ? ds->GetVolumeName() : nullptr);
  XF_SetDataSetName(ds ? ds->GetDataSetName() : nullptr);
}

// The old copy is freed before the text is read, so the argument must not point at the name held
// now. The same goes for the data set name.
void XFadeSoundEvent::XF_SetVolumeName(const char* text) {
  delete[] mVolumeName;
  mVolumeName = CopyText(text);
}

void XFadeSoundEvent::XF_SetDataSetName(const char* text) {
  delete[] mDataSetName;
  mDataSetName = CopyText(text);
}

// The override is needed because the base declares the method pure; with asserts compiled out,
// callers get null.
SoundEvent* XFadeSoundEvent::IntDuplicate(long long, unsigned long, unsigned long, unsigned long,
                                          unsigned long, unsigned long) {
  assert(!"a crossfade event is never duplicated");
  return nullptr;
}

void XFadeSoundEvent::PrintEvent() {
  std::printf("  XFADE SOUND EVENT\n");
  SoundEvent::PrintEvent();
  std::printf("   dataSetName = %s\n", mDataSetName ? mDataSetName : "");
}

// ---- rendered events -------------------------------------------------------------

RenderedSoundEvent::RenderedSoundEvent(SoundData* sound, long long offset, unsigned long n,
                                       unsigned long rampUp, unsigned long rampDown,
                                       unsigned long ruTrap, unsigned long rdTrap,
                                       XFadeSoundEvent* ruEntry, XFadeSoundEvent* rdEntry)
    : UserSoundEvent(sound, offset, n, rampUp, rampDown, ruTrap, rdTrap),
      mRUEntry(ruEntry),
      mRDEntry(rdEntry) {
  // Each side takes its own reference, so a crossfade shared by two neighbours, or by an event and
  // its duplicate, is counted once for every holder.
  if (mRUEntry) mRUEntry->vIncRefCount();
  if (mRDEntry) mRDEntry->vIncRefCount();
}

RenderedSoundEvent::~RenderedSoundEvent() {
  InvalidateRUEntry();
  InvalidateRDEntry();
}

// Clearing the pointer makes a second call harmless, so the setters and the destructor can both
// call this without dropping the reference twice.
void RenderedSoundEvent::InvalidateRUEntry() {
  if (mRUEntry) mRUEntry->vDecRefCount();
  mRUEntry = nullptr;
}

void RenderedSoundEvent::InvalidateRDEntry() {
  if (mRDEntry) mRDEntry->vDecRefCount();
  mRDEntry = nullptr;
}

// An entry is handed on when the piece keeps that edge of the event and the same ramp length. For
// an event of 1000 samples, the piece at 0 for 400 may keep the fade-in entry, and the piece at
// 600 for 400 may keep the fade-out entry, as 1000 - 600 = 400. With neither left, a plain user
// event is enough.
SoundEvent* RenderedSoundEvent::IntDuplicate(long long offset, unsigned long n,
                                             unsigned long rampUp, unsigned long rampDown,
                                             unsigned long ruTrap, unsigned long rdTrap) {
  XFadeSoundEvent* const ru = offset == 0 && rampUp == mRampUp ? mRUEntry : nullptr;
  XFadeSoundEvent* const rd =
      static_cast<long long>(n) == Signed(mNumSamples) - offset && rampDown == mRampDown ? mRDEntry
                                                                                         : nullptr;
  if (!ru && !rd) return UserSoundEvent::IntDuplicate(offset, n, rampUp, rampDown, ruTrap, rdTrap);
  // The offset given is relative to this event, hence the sum; the constructor adds references of
  // its own for the entries passed on.
  auto* e = new RenderedSoundEvent(mSoundData, mDataSetOffset + offset, n, rampUp, rampDown, ruTrap,
                                   rdTrap, ru, rd);
  e->CopyAttributes(*this);
  return e;
}

// The comparison must come before the base call stores the new value. Setting the same offset
// again keeps both entries.
void RenderedSoundEvent::SetDataSetOffset(long long offset) {
  if (offset != mDataSetOffset) {
    InvalidateRUEntry();
    InvalidateRDEntry();
  }
  UserSoundEvent::SetDataSetOffset(offset);
}

void RenderedSoundEvent::SetNumSamples(unsigned long n) {
  // The cast matches the 32-bit field, so where unsigned long is wider the comparison is made on
  // the value that gets stored.
  if (static_cast<uint32_t>(n) != mNumSamples) {
    InvalidateRUEntry();
    InvalidateRDEntry();
  }
  UserSoundEvent::SetNumSamples(n);
}

// A new ramp length affects the entry on its own side and leaves the other one in place.
void RenderedSoundEvent::SetRampUp(unsigned long n) {
  if (static_cast<uint32_t>(n) != mRampUp) InvalidateRUEntry();
  UserSoundEvent::SetRampUp(n);
}

void RenderedSoundEvent::SetRampDown(unsigned long n) {
  if (static_cast<uint32_t>(n) != mRampDown) InvalidateRDEntry();
  UserSoundEvent::SetRampDown(n);
}

void RenderedSoundEvent::PrintEvent() {
  std::printf("  RENDERED SOUND EVENT\n");
  SoundEvent::PrintEvent();
  std::printf("     RU XFadeEntry\n");
  if (mRUEntry)
    mRUEntry->PrintEvent();
  else
    std::printf("      -- NULL\n");
  std::printf("     RD XFadeEntry\n");
  if (mRDEntry)
    mRDEntry->PrintEvent();
  else
    std::printf("      -- NULL\n");
}

// ---- one event's ramps -------------------------------------------------------------

void SoundEvent::CheckAndFixEvent() {
  // By the formula of GetDataLength, ramps overlap when the event is shorter than its two trap
  // offsets together. With 300 samples, ramps of 480 and traps of 240, the data length is 780,
  // less than the 960 the ramps need.
  if (!NeedsFixing()) return;
  uint32_t L = GetDataLength();
  // The fade-out must first fit into the data by itself. Ramp and trap lose the same amount, which
  // cancels out in GetDataLength unless the trap reaches 0 first; the length is therefore read
  // again below.
  if (L < mRampDown) {
    uint32_t const d = mRampDown - L;
    mRDTrapOffset -= mRDTrapOffset < d ? mRDTrapOffset : d;
    mRampDown -= mRampDown < d ? mRampDown : d;
  }
  uint32_t const R = mRampUp, D = mRampDown;
  L = GetDataLength();
  float g =
      R == D ? (mInitGain > mFinalGain ? mInitGain : mFinalGain) : (R > D ? mInitGain : mFinalGain);
  // Every term of the quotient below has g as a factor, so a gain of zero would make it 0/0.
  if (GainList::CompareGain(g, 0.0f)) g = 0.0001f;
  double const Ld = L, gd = g;
  // The fade-in rises to g over R samples and the fade-out falls from g over the last D; they
  // cross at R * L / (R + D). For ramps of 480 and a length of 780 that is sample 390.
  double const xd = static_cast<double>(R) * Ld * gd / (Ld * gd - (Ld - D) * gd + R * gd);
  long long const xn = static_cast<long long>(xd);
  assert(xn >= 0 && xn <= static_cast<long long>(L) && "meeting point inside the data");
  mRampUp = static_cast<uint32_t>(xn);
  // The fade-out takes the remainder, so after rounding down the two ramps still add up to exactly
  // L.
  mRampDown = L - static_cast<uint32_t>(xn);
  assert(mRampUp <= R && "mRampUp <= oldRampUp");
  assert(mRampDown <= D && "mRampDown <= oldRampDown");
  // The trap gives up what the ramp lost, down to 0: 240 - (480 - 390) = 150. With both traps at
  // 150, an event of 300 samples no longer needs fixing.
  long long trap = Signed(mRUTrapOffset) - (Signed(R) - xn);
  if (trap < 0) trap = 0;
  long long const moved = Signed(mRUTrapOffset) - trap;
  long long offset = mDataSetOffset - moved;
  // The virtual setter lets a rendered event drop its entries when the offset moves.
  SetDataSetOffset(offset < 0 ? 0 : offset);
  mRUTrapOffset = static_cast<uint32_t>(trap);
  long long rd = Signed(mRDTrapOffset) - (Signed(D) - (Signed(L) - xn));
  mRDTrapOffset = static_cast<uint32_t>(rd < 0 ? 0 : rd);
  // The level where the two ramps meet; without a fade-in that is the peak.
  float const level = R ? static_cast<float>(static_cast<double>(xn) * g / R) : g;
  mInitGain = level;
  mFinalGain = level;
}

// ---- the whole list ----------------------------------------------------------------

void SoundEventList::ForceCrossFadeToDisk(SoundEvent* s) {
  assert(s && s->IsSilence() && "a silence between two sound events");
  UserSoundEvent* p = User(s->GetPrevEvent());
  UserSoundEvent* n = User(s->GetNextEvent());
  assert(p && n && "a silence between two sound events");
  if (!p || !n) return;
  n->CheckAndFixEvent();
  uint32_t const len = s->GetNumSamples();
  // This is the length of one crossfade spanning the silence and both traps: a silence of 100
  // between traps of 240 gives 580.
  uint32_t const b = len + n->GetRUTrapOffset() + p->GetRDTrapOffset();
  long long const pSound = p->GetEventSoundData()->GetSoundDataLength();
  // A ramp that has to grow needs sound to read outside its event. With b = 580 and a trap of 240,
  // the first event needs 340 samples after its end, and the second must start more than 340
  // samples into its sound. A ramp already long enough is not tested.
  bool possible =
      !((b > p->GetRampDown() &&
         p->GetEventOffset() + Signed(p->GetNumSamples()) + b - Signed(p->GetRDTrapOffset()) >
             pSound) ||
        (b > n->GetRampUp() && n->GetEventOffset() + Signed(n->GetRUTrapOffset()) <= Signed(b)));
  uint32_t h = len / 2;
  if (possible) possible = b - p->GetRDTrapOffset() >= h && b - n->GetRUTrapOffset() >= h;
  if (!possible) {
    // Without enough sound, each fade reaches half way into the silence, which stays: for 100
    // samples both ramps run 50 past their traps, so they meet without overlapping.
    p->SetRampDown(p->GetRDTrapOffset() + h);
    n->SetRampUp(n->GetRUTrapOffset() + h);
    return;
  }
  // Two ramps that already span the silence exactly may keep it between them if the list allows
  // that; then their entries just have to agree.
  if (mCanXFadeWithSilInMiddle && p->GetRampDown() == b && n->GetRampUp() == b) {
    AgreeEntries(p, n);
    return;
  }
  // The silence becomes the middle of one crossfade centred on it.
  p->SetRampDown(b);
  p->SetRDTrapOffset(p->GetRDTrapOffset() + h);
  p->SetNumSamples(p->GetNumSamples() + h);
  // An odd sample goes to the second event: 101 is shared out as 50 and 51. The traps grow by the
  // same amounts, so together they equal b, and the list's total is unchanged once the silence is
  // removed.
  if (len & 1) ++h;
  n->SetRampUp(b);
  n->SetRUTrapOffset(n->GetRUTrapOffset() + h);
  n->SetNumSamples(n->GetNumSamples() + h);
  // The second event now starts h samples earlier on the timeline, so it must start that much
  // earlier in its sound too.
  n->SetDataSetOffset(n->GetEventOffset() - h);
  Remove(s);
  delete s;
}

void SoundEventList::ForceCrossFadeToDisk() {
  CleanupSilence();
  SoundEvent* first = HeadEvent();
  if (!first) return;
  // A fade-in reaches back by its ramp minus its trap, and nothing lies before the list. With no
  // leading silence, a ramp of 480 with a trap of 240 is cut to 240.
  long long const lead = first->IsSilence() ? first->GetNumSamples() : 0;
  SoundEvent* firstSound = first->IsSilence() ? first->GetNextEvent() : first;
  if (!firstSound) return;  // silence only
  assert(!firstSound->IsSilence() && "the first sound event is not silence");
  if (UserSoundEvent* u = User(firstSound))
    if (Signed(u->GetRampUp()) - Signed(u->GetRUTrapOffset()) > lead)
      u->SetRampUp(u->GetRUTrapOffset() + static_cast<unsigned long>(lead));

  // The gap is the part of the current silence not used by the fade-out before it; a silence of
  // 1000 after a fade-out reaching 240 past its event leaves 760.
  long long gap = lead;
  SoundEvent* P = first;
  while (P) {
    SoundEvent* N = P->GetNextEvent();
    if (!N) break;
    // Sound events here are user events; anything else is left alone.
    if ((!P->IsSilence() && !User(P)) || (!N->IsSilence() && !User(N))) {
      P = N;
      continue;
    }
    if (!P->IsSilence() && N->IsSilence()) {
      UserSoundEvent* p = User(P);
      p->CheckAndFixEvent();
      long long const tail = Signed(p->GetRampDown()) - Signed(p->GetRDTrapOffset());
      if (Signed(p->GetRampDown()) > Signed(p->GetRDTrapOffset()) + Signed(N->GetNumSamples())) {
        // The follower is fetched first because the call may delete the silence N; the walk then
        // goes on from the follower.
        if (SoundEvent* after = N->GetNextEvent()) {
          ForceCrossFadeToDisk(N);
          P = after;
          gap = 0;
          continue;
        }
        // A silence at the end of the list has no sound to fade into, so it is lengthened to hold
        // the whole fade-out.
        N->SetNumSamples(static_cast<unsigned long>(tail));
      }
      gap = Signed(N->GetNumSamples()) - tail;
      // An entry not typed as a plain fade-out does not fit a fade into silence. A non-null entry
      // implies a rendered event, so the cast cannot give null.
      if (XFadeSoundEvent* rd = p->GetRDEntry())
        if (rd->GetFadeType() != kFadeOut) Rendered(p)->InvalidateRDEntry();
      P = N;
    } else if (P->IsSilence() && !N->IsSilence()) {
      UserSoundEvent* n = User(N);
      n->CheckAndFixEvent();
      // The fade-in would run into the fade-out before the silence, so the two are resolved
      // together. A leading silence does not get here, as the first ramp was already cut to the
      // lead.
      if (Signed(n->GetRampUp()) > gap + Signed(n->GetRUTrapOffset())) {
        ForceCrossFadeToDisk(P);
      } else if (XFadeSoundEvent* ru = n->GetRUEntry()) {
        if (ru->GetFadeType() != kFadeIn) Rendered(n)->InvalidateRUEntry();
      }
      P = N;
    } else if (!P->IsSilence() && !N->IsSilence()) {
      UserSoundEvent* p = User(P);
      UserSoundEvent* n = User(N);
      n->CheckAndFixEvent();
      // Across a direct splice, neither ramp may reach further into its neighbour than the
      // neighbour's own trap, so both are limited to the sum of the two traps.
      if (Signed(p->GetRampDown()) - Signed(p->GetRDTrapOffset()) > Signed(n->GetRUTrapOffset()))
        p->SetRampDown(p->GetRDTrapOffset() + n->GetRUTrapOffset());
      if (Signed(n->GetRampUp()) - Signed(n->GetRUTrapOffset()) > Signed(p->GetRDTrapOffset()))
        n->SetRampUp(n->GetRUTrapOffset() + p->GetRDTrapOffset());
      if (n->GetRampUp() != p->GetRampDown()) {
        // Unmatched ramps that cannot be made equal fade independently;
        // an empty silence marks the splice.
        if (p->GetRampDown() < n->GetRampUp()) {
          // The fade-out can grow only if the sound has the extra samples after those already
          // read: going from 300 to 480 takes 180 more. Otherwise it is cut to end at the splice.
          long long const need = Signed(n->GetRampUp()) - Signed(p->GetRampDown()) +
                                 Signed(p->GetDataOffset()) + Signed(p->GetDataLength());
          if (need <= p->GetEventSoundData()->GetSoundDataLength()) {
            p->SetRampDown(n->GetRampUp());
          } else {
            p->SetRampDown(p->GetRDTrapOffset());
            InsertAfter(p, new SilenceEvent(0));
          }
        } else {
          long long const d = Signed(p->GetRampDown()) - Signed(n->GetRampUp());
          // Growing the fade-in reads d samples further back, so the event must start more than d
          // samples into its sound.
          if (n->GetEventOffset() > d) {
            n->SetRampUp(p->GetRampDown());
          } else {
            n->SetRampUp(n->GetRUTrapOffset());
            InsertAfter(p, new SilenceEvent(0));
          }
        }
      }
      // This comes after the ramp changes, since those may have dropped the entry on one side and
      // left its partner behind.
      AgreeEntries(p, n);
      P = N;
    } else {
      P = N;
    }
  }
}

bool SoundEventList::CanCrossFadeToDisk() {
  // The cleanup changes the list, so the test runs on a copy, which is deleted at the end. The
  // conditions mirror the repair above without changing any ramp, and a list of fewer than two
  // events passes.
  SoundEventList* copy = Copy();
  copy->CleanupSilence();
  bool ok = true;
  SoundEvent* first = copy->HeadEvent();
  long long gap = first && first->IsSilence() ? first->GetNumSamples() : 0;
  for (SoundEvent* P = first; ok && P && P->GetNextEvent(); P = P->GetNextEvent()) {
    SoundEvent* N = P->GetNextEvent();
    if (!P->IsSilence() && N->IsSilence()) {
      ok = Signed(P->GetRampDown()) <= Signed(P->GetRDTrapOffset()) + Signed(N->GetNumSamples());
      // What the fade-out leaves of this silence is the room for the next fade-in.
      gap = Signed(N->GetNumSamples()) - (Signed(P->GetRampDown()) - Signed(P->GetRDTrapOffset()));
    } else if (!P->IsSilence()) {
      ok = N->GetRampUp() == P->GetRampDown();
    } else if (!N->IsSilence()) {
      ok = Signed(N->GetRampUp()) <= gap + Signed(N->GetRUTrapOffset());
    }
    if (!P->IsSilence()) ok = ok && !P->NeedsFixing();
  }
  delete copy;
  return ok;
}

void SoundEventList::FixFadeTypes() {
  for (SoundEvent* e = HeadEvent(); e; e = e->GetNextEvent()) {
    UserSoundEvent* u = User(e);
    if (!u) continue;
    // The length handed over is the part of the ramp outside the event, so a ramp of 480 with a
    // trap of 240 looks for a sounding neighbour within 240 samples of the edge.
    if (XFadeSoundEvent* r = u->GetRUEntry())
      SetSideFadeType(e, r, Signed(u->GetRampUp()) - Signed(u->GetRUTrapOffset()), true, kFadeIn);
    if (XFadeSoundEvent* r = u->GetRDEntry())
      SetSideFadeType(e, r, Signed(u->GetRampDown()) - Signed(u->GetRDTrapOffset()), false,
                      kFadeOut);
  }
}
