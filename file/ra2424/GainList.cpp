/*
 * Builds, copies and replaces the gain and mute lists of an edit list. Points go in at the tail
 * through the Add methods, and both Copy methods use them too, so a copy holds only points that
 * rise strictly in time. The edit list deletes a list when another replaces it.
 */
#include "file/ra2424/GainList.h"

void GainList::AddGainVal(SampleIndex t, float value) {
  GainEvent* last = LastGainEvent();
  if (last && last->GetGainTime() >= t) return;
  PutTail(new GainEvent(t, value));
}

GainList* GainList::Copy() const {
  auto* out = new GainList;
  for (GainEvent* p = FirstGainEvent(); p; p = GetNextGainEvent(p))
    out->AddGainVal(p->GetGainTime(), p->GetGainVal());
  return out;
}

void MuteList::AddMuteVal(SampleIndex t, unsigned char on) {
  MuteEvent* last = LastMuteEvent();
  if (last && last->GetMuteTime() >= t) return;
  PutTail(new MuteEvent(t, on));
}

MuteList* MuteList::Copy() const {
  auto* out = new MuteList;
  for (MuteEvent* p = FirstMuteEvent(); p; p = GetNextMuteEvent(p))
    out->AddMuteVal(p->GetMuteTime(), p->GetMuteOn());
  return out;
}

SoundEventListPlus::~SoundEventListPlus() {
  delete mGainList;
  delete mMuteList;
}

void SoundEventListPlus::SetGainList(GainList* list) {
  // Setting the list already held must not delete it.
  if (list == mGainList) return;
  delete mGainList;
  mGainList = list;
}

void SoundEventListPlus::SetMuteList(MuteList* list) {
  if (list == mMuteList) return;
  delete mMuteList;
  mMuteList = list;
}

void SoundEventListPlus::CopyAutomationData(SoundEventList* source) {
  auto* from = dynamic_cast<SoundEventListPlus*>(source);
  if (!from) return;
  // A source without a gain list leaves this object's list and enabled flag unchanged.
  if (from->mGainList) {
    SetGainList(from->mGainList->Copy());
    mGainListEnabled = from->mGainListEnabled;
  }
  if (from->mMuteList) {
    SetMuteList(from->mMuteList->Copy());
    mMuteListEnabled = from->mMuteListEnabled;
  }
}
