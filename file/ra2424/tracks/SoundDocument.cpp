// The loaded tracks of one machine: 164 track slots with a selection flag each.
#include "file/ra2424/tracks/SoundDocument.h"

#include "file/ra2424/tracks/TLEDLWriter.h"

// Owns 164 track objects in a fixed array, with a parallel array of selection flags, and answers
// time queries over them. Most queries go through Nearest, which keeps the earliest or latest time
// that a per-track lookup reports; those that follow the selection fall back to all slots when no
// flag is set. Edits by index are forwarded to the track object in that slot. Selection and
// locking are tied together here: a locked slot cannot be selected, and locking a slot clears its
// selection unless its updates are inhibited.
SoundDocument::SoundDocument(unsigned long number) : mNumber(static_cast<uint32_t>(number)) {
  for (int i = 0; i < kNumSlots; ++i) {
    mSlots[i] = new AssignedTrackObj(1);
    mSlots[i]->SetUserTrackNum(static_cast<unsigned short>(i + 1));
    mSlots[i]->SetSoundDocNum(number);
    // Indexes 24 to 163 lie past the playable tracks, so they go without a play list.
    if (i >= kPlayableSlots) mSlots[i]->SetPlayListNeeded(0);
    mSelected[i] = 0;
  }
}

SoundDocument::~SoundDocument() {
  for (int i = kNumSlots - 1; i >= 0; --i) delete mSlots[i];
}

bool SoundDocument::NoTrackSelected() {
  for (unsigned char s : mSelected)
    if (s) return false;
  return true;
}

template <class Find>
bool SoundDocument::Nearest(bool chosenOnly, bool earliest, long long& best, Find find) {
  bool const any = chosenOnly && !NoTrackSelected();
  bool found = false;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    long long at = 0;
    // The first hit is taken whatever `best` held before, and a tie keeps the lower slot: times
    // 500, 200, 200 with `earliest` give the 200 of the second.
    if (Chosen(n, any) && find(mSlots[n], at) && (!found || (earliest ? at < best : at > best))) {
      best = at;
      found = true;
    }
  }
  return found;
}

long long SoundDocument::GetTimeOfFirstSound() {
  long long best = 0;
  Nearest(true, true, best,
          [](AssignedTrackObj* s, long long& at) { return s->GetTimeOfFirstSound(at); });
  return best;
}

long long SoundDocument::NearestFrom(long long t, bool earliest,
                                     bool (TrackObj::*find)(long long, long long&)) {
  // Starting from `t` makes it the answer when no track reports a time.
  long long best = t;
  Nearest(true, earliest, best,
          [t, find](AssignedTrackObj* s, long long& at) { return (s->*find)(t, at); });
  return best;
}

long long SoundDocument::GetNextStartOfSound(long long t) {
  return NearestFrom(t, true, &TrackObj::GetNextStartOfSound);
}

long long SoundDocument::GetPrevStartOfSound(long long t) {
  return NearestFrom(t, false, &TrackObj::GetPrevStartOfSound);
}

long long SoundDocument::GetNextCue(long long t) {
  return NearestFrom(t, true, &TrackObj::GetNextCue);
}

long long SoundDocument::GetPrevCue(long long t) {
  return NearestFrom(t, false, &TrackObj::GetPrevCue);
}

long long SoundDocument::GetSoundEndTime() {
  bool const any = !NoTrackSelected();
  long long end = 0;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    if (!Chosen(n, any) || mSlots[n]->IsEmpty()) continue;
    long long const e = mSlots[n]->GetSoundEndTime();
    if (e > end) end = e;
  }
  return end;
}

bool SoundDocument::CaptureEvent(long long t) {
  bool const any = !NoTrackSelected();
  // The first slot that captures ends the search, so at most one track takes the event.
  for (unsigned short n = 0; n < kNumSlots; ++n)
    if (Chosen(n, any) && mSlots[n]->CaptureEvent(t)) return true;
  return false;
}

bool SoundDocument::GetTimeOfFirstSelectedEvent(long long& t) {
  t = 0;
  return Nearest(false, true, t, [](AssignedTrackObj* s, long long& at) {
    return s->GetTimeOfFirstSelectedEvent(at);
  });
}

bool SoundDocument::GetEndTimeOfLastSelectedEvent(long long& t) {
  t = 0;
  return Nearest(false, false, t, [](AssignedTrackObj* s, long long& at) {
    return s->GetEndTimeOfLastSelectedEvent(at);
  });
}

void SoundDocument::BlankAllTracks() {
  for (AssignedTrackObj* s : mSlots) s->BlankTrack();
}

void SoundDocument::CommitSlipOffset(unsigned short n) {
  if (n == kAllSlots) {
    for (AssignedTrackObj* s : mSlots) s->CommitSlipOffset();
  } else if (n < kNumSlots) {
    // The qualified call runs TrackObj's own version, even if AssignedTrackObj has another.
    mSlots[n]->TrackObj::CommitSlipOffset();
  }
}

void SoundDocument::InstallTrack(unsigned short n, TrackObj* track) {
  if (n >= kNumSlots) return;
  // The old contents are saved before the copy replaces them. Afterwards `track` is deleted, so
  // the caller must not use it again.
  SaveTrack(n, 0);
  mSlots[n]->CopyTrack(track);
  delete track;
  // Applying the lock again clears the slot's flag and the selection inside the new contents.
  if (mSlots[n]->IsLocked()) SetTrackLocked(n, 1);
}

TrackObj* SoundDocument::CopyTrack(unsigned short n) {
  auto* t = new TrackObj;
  t->CopyTrack(mSlots[n]);
  return t;
}

void SoundDocument::SaveTrack(unsigned short n, unsigned char force) {
  if (force)
    mSlots[n]->ForceSave();
  else
    mSlots[n]->Save();
}

void SoundDocument::SetEditListFromCopy(unsigned short n, SoundEventList* list) {
  // The track gets its own copy; `list` stays with the caller.
  mSlots[n]->InstallNewEditList(list->Copy(), 1);
  if (mSlots[n]->IsLocked()) mSlots[n]->DeselectAll();
}

void SoundDocument::DisplayEditList(unsigned short n) {
  SoundEventList* copy = mSlots[n]->GetEditListCopy();
  copy->PrintEventList();
  delete copy;
}

void SoundDocument::SetTrackSelect(unsigned short n, unsigned char on) {
  if (n >= kNumSlots) return;
  mSelected[n] = on && !mSlots[n]->IsLocked() ? 1 : 0;
}

void SoundDocument::SetTrackLocked(unsigned short n, unsigned char locked) {
  if (n >= kNumSlots) return;
  mSlots[n]->SetLocked(locked);
  // While updates are inhibited the lock is set but the selection stays.
  if (locked && !mSlots[n]->UpdatesInhibited()) {
    mSelected[n] = 0;
    mSlots[n]->DeselectAll();
  }
}

void SoundDocument::SetSlipOffset(unsigned short n, long long slip) {
  if (n < kNumSlots) mSlots[n]->SetSlipOffset(slip);
}
