// The loaded tracks of one machine: 164 track slots with a selection flag each.
#include "file/ra2424/tracks/SoundDocument.h"

#include "file/ra2424/tracks/TLEDLWriter.h"

SoundDocument::SoundDocument(unsigned long number) : mNumber(static_cast<uint32_t>(number)) {
  for (int i = 0; i < kNumSlots; ++i) {
    mSlots[i] = new AssignedTrackObj(1);
    mSlots[i]->SetUserTrackNum(static_cast<unsigned short>(i + 1));
    mSlots[i]->SetSoundDocNum(number);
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

long long SoundDocument::GetTimeOfFirstSound() {
  bool const any = !NoTrackSelected();
  bool found = false;
  long long best = 0;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    long long t = 0;
    if (Chosen(n, any) && mSlots[n]->GetTimeOfFirstSound(t) && (!found || t < best)) {
      best = t;
      found = true;
    }
  }
  return found ? best : 0;
}

long long SoundDocument::GetNextStartOfSound(long long t) {
  bool const any = !NoTrackSelected();
  bool found = false;
  long long best = t;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    long long out = 0;
    if (Chosen(n, any) && mSlots[n]->GetNextStartOfSound(t, out) && (!found || out < best)) {
      best = out;
      found = true;
    }
  }
  return best;
}

long long SoundDocument::GetPrevStartOfSound(long long t) {
  bool const any = !NoTrackSelected();
  bool found = false;
  long long best = t;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    long long out = 0;
    if (Chosen(n, any) && mSlots[n]->GetPrevStartOfSound(t, out) && (!found || out > best)) {
      best = out;
      found = true;
    }
  }
  return best;
}

long long SoundDocument::GetNextCue(long long t) {
  bool const any = !NoTrackSelected();
  bool found = false;
  long long best = t;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    long long out = 0;
    if (Chosen(n, any) && mSlots[n]->GetNextCue(t, out) && (!found || out < best)) {
      best = out;
      found = true;
    }
  }
  return best;
}

long long SoundDocument::GetPrevCue(long long t) {
  bool const any = !NoTrackSelected();
  bool found = false;
  long long best = t;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    long long out = 0;
    if (Chosen(n, any) && mSlots[n]->GetPrevCue(t, out) && (!found || out > best)) {
      best = out;
      found = true;
    }
  }
  return best;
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
  for (unsigned short n = 0; n < kNumSlots; ++n)
    if (Chosen(n, any) && mSlots[n]->CaptureEvent(t)) return true;
  return false;
}

bool SoundDocument::GetTimeOfFirstSelectedEvent(long long& t) {
  t = 0;
  bool found = false;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    long long s = 0;
    if (mSlots[n]->GetTimeOfFirstSelectedEvent(s) && (!found || s < t)) {
      t = s;
      found = true;
    }
  }
  return found;
}

bool SoundDocument::GetEndTimeOfLastSelectedEvent(long long& t) {
  t = 0;
  bool found = false;
  for (unsigned short n = 0; n < kNumSlots; ++n) {
    long long e = 0;
    if (mSlots[n]->GetEndTimeOfLastSelectedEvent(e) && (!found || e > t)) {
      t = e;
      found = true;
    }
  }
  return found;
}

void SoundDocument::BlankAllTracks() {
  for (AssignedTrackObj* s : mSlots) s->BlankTrack();
}

void SoundDocument::CommitSlipOffset(unsigned short n) {
  if (n == kAllSlots) {
    for (AssignedTrackObj* s : mSlots) s->CommitSlipOffset();
  } else if (n < kNumSlots) {
    mSlots[n]->TrackObj::CommitSlipOffset();
  }
}

void SoundDocument::InstallTrack(unsigned short n, TrackObj* track) {
  if (n >= kNumSlots) return;
  SaveTrack(n, 0);
  mSlots[n]->CopyTrack(track);
  delete track;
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
  if (locked && !mSlots[n]->UpdatesInhibited()) {
    mSelected[n] = 0;
    mSlots[n]->DeselectAll();
  }
}

void SoundDocument::SetSlipOffset(unsigned short n, long long slip) {
  if (n < kNumSlots) mSlots[n]->SetSlipOffset(slip);
}
