// The edit list that carries gain and mute automation and applies every timeline edit.
#include "file/ra2424/editlists/SoundEventListPlus.h"

#include "file/ra2424/StringCopies.h"

// Keeps a gain list and a mute list beside the audio events and carries edits through to them.
// Either pointer may be null, meaning no automation of that kind: the editing methods then do
// nothing, while the creating and inserting ones make the list first. Insert and Replace measure
// their source with GetNumSamples, so a source holding nothing but automation still has a length.
// The object owns both lists and deletes them here, so a list handed to SetGainList or SetMuteList
// must not be deleted elsewhere.
SoundEventListPlus::~SoundEventListPlus() {
  delete mGainList;
  delete mMuteList;
}

// The span counts both end points: events at 100 and 350 give 350 - 100 + 1 = 251, and a lone
// event gives 1. Mutes are consulted only while the length is still 0, so a list with both kinds
// and no audio is measured by its gains.
SampleLength SoundEventListPlus::GetNumSamples() {
  SampleLength n = GetNumAudioSamples();
  if (n == 0 && mGainList && mGainList->Size())
    n = mGainList->LastGainEvent()->GetGainTime() - mGainList->FirstGainEvent()->GetGainTime() + 1;
  if (n == 0 && mMuteList && mMuteList->Size())
    n = mMuteList->LastMuteEvent()->GetMuteTime() - mMuteList->FirstMuteEvent()->GetMuteTime() + 1;
  return n;
}

void SoundEventListPlus::SetGainList(GainList* list) { ReplaceOwned(mGainList, list); }

void SoundEventListPlus::SetMuteList(MuteList* list) { ReplaceOwned(mMuteList, list); }

// Returns early when a list exists, even an empty one, so callers can use mMuteList straight
// afterwards but cannot count on it holding an event.
void SoundEventListPlus::MakeMuteList() {
  if (mMuteList) return;
  mMuteList = new MuteList;
  mMuteList->AddMuteVal(mStartTime, 0);
}

// A kind of automation the source lacks is left as it is here, flag included. The lists are copied
// because each object deletes its own.
void SoundEventListPlus::CopyAutomationData(SoundEventList* source) {
  if (!source || source == this) return;
  if (GainList* g = source->GetGainList()) {
    SetGainList(g->Copy());
    mGainListEnabled = source->GainListEnabled();
  }
  if (MuteList* m = source->GetMuteList()) {
    SetMuteList(m->Copy());
    mMuteListEnabled = source->MuteListEnabled();
  }
}

SoundEventList* SoundEventListPlus::CopyRange(SampleIndex t, SampleLength len) {
  SoundEventList* out = SoundEventList::CopyRange(t, len);
  if (mGainList) out->SetGainList(mGainList->CopyRange(t, len));
  if (mMuteList) out->SetMuteList(mMuteList->CopyRange(t, len));
  return out;
}

// The result has no audio events, so its GetNumSamples gives the span of the copied gain events,
// which need not equal len.
SoundEventList* SoundEventListPlus::CopyRangeGainOnly(SampleIndex t, SampleLength len) {
  SoundEventList* out = AllocateNewList();
  if (mGainList) out->SetGainList(mGainList->CopyRange(t, len));
  return out;
}

SoundEventList* SoundEventListPlus::CopyRangeMuteOnly(SampleIndex t, SampleLength len) {
  SoundEventList* out = AllocateNewList();
  if (mMuteList) out->SetMuteList(mMuteList->CopyRange(t, len));
  return out;
}

void SoundEventListPlus::Delete(SampleIndex t, SampleLength len) {
  SoundEventList::Delete(t, len);
  DeleteGains(t, len, 1);
  DeleteMutes(t, len, 1);
}

void SoundEventListPlus::DeleteGains(SampleIndex t, SampleLength len, unsigned char ripple) {
  if (mGainList) mGainList->DeleteRange(t, len, ripple);
}

void SoundEventListPlus::DeleteMutes(SampleIndex t, SampleLength len, unsigned char ripple) {
  if (mMuteList) mMuteList->DeleteRange(t, len, ripple);
}

void SoundEventListPlus::ClearGains(SampleIndex t, SampleLength len) {
  if (mGainList) mGainList->ClearGains(t, len);
}

void SoundEventListPlus::ClearMutes(SampleIndex t, SampleLength len) {
  if (mMuteList) mMuteList->ClearMutes(t, len);
}

void SoundEventListPlus::RemoveGainAtPosition(SampleIndex t) {
  if (mGainList) mGainList->RemoveGainAtPosition(t);
}

void SoundEventListPlus::RemoveMuteAtPosition(SampleIndex t) {
  if (mMuteList) mMuteList->RemoveMuteAtPosition(t);
}

void SoundEventListPlus::CreateGainEvent(SampleIndex t, float value) {
  if (!mGainList) mGainList = new GainList;
  mGainList->CreateGainEvent(t, value);
}

void SoundEventListPlus::CreateMuteEvent(SampleIndex t, unsigned char on) {
  MakeMuteList();
  // Covers a mute list that exists but is empty, which MakeMuteList leaves alone. A list made just
  // above already has its starting event and gets no second one.
  if (mMuteList->Size() == 0) mMuteList->AddMuteVal(mStartTime, 0);
  mMuteList->CreateMuteEvent(t, on);
}

void SoundEventListPlus::TrimGainEventAtPosition(SampleIndex t, float dB, SampleIndex shift) {
  if (mGainList) mGainList->TrimGainEventAtPosition(t, dB, shift);
}

void SoundEventListPlus::TrimGainRange(SampleIndex t, SampleLength len, float dB,
                                       SampleIndex shift) {
  if (mGainList) mGainList->TrimRange(t, len, dB, shift);
}

void SoundEventListPlus::TrimMuteEventAtPosition(SampleIndex t, signed char on, SampleIndex shift) {
  if (mMuteList) mMuteList->TrimMuteEventAtPosition(t, on, shift);
}

void SoundEventListPlus::TrimMuteRange(SampleIndex t, SampleLength len, signed char on,
                                       SampleIndex shift) {
  if (mMuteList) mMuteList->TrimRange(t, len, on, shift);
}

// Null gains with an existing list still go through, so that len samples are opened and later gain
// events stay in step with the inserted audio. With neither list there is nothing to move.
void SoundEventListPlus::InsertGains(GainList* gains, SampleIndex t, SampleLength len) {
  if (!mGainList && !gains) return;
  if (!mGainList) mGainList = new GainList;
  mGainList->Insert(gains, t, len);
}

void SoundEventListPlus::InsertMutes(MuteList* mutes, SampleIndex t, SampleLength len) {
  if (!mMuteList && !mutes) return;
  MakeMuteList();
  mMuteList->Insert(mutes, t, len);
}

void SoundEventListPlus::Insert(SoundEventList* source, SampleIndex t) {
  if (!source) return;
  SampleLength const len = source->GetNumSamples();
  // Tests the audio length and not len, because len is also nonzero for a source made of
  // automation alone.
  if (source->GetNumAudioSamples() != 0) {
    SoundEventList::Insert(source, t);
    InsertGains(source->GetGainList(), t, len);
    InsertMutes(source->GetMuteList(), t, len);
    return;
  }
  // Automation only: it replaces what lies there and moves nothing.
  if (GainList* g = source->GetGainList()) {
    if (!mGainList) mGainList = new GainList;
    mGainList->ClearGains(t, len);
    // Source times are taken as offsets from t: an event at 500 inserted at 10000 lands at 10500.
    // New events are made because the source keeps its own.
    for (GainEvent* p = g->FirstGainEvent(); p; p = g->GetNextGainEvent(p))
      mGainList->InsertGainEvent(new GainEvent(p->GetGainTime() + t, p->GetGainVal()));
  } else if (MuteList* m = source->GetMuteList()) {
    MakeMuteList();
    mMuteList->ClearMutes(t, len);
    for (MuteEvent* p = m->FirstMuteEvent(); p; p = m->GetNextMuteEvent(p))
      mMuteList->InsertMuteEvent(new MuteEvent(p->GetMuteTime() + t, p->GetMuteOn()));
  }
}

void SoundEventListPlus::Replace(SoundEventList* source, SampleIndex t) {
  if (!source) return;
  SampleLength const len = source->GetNumSamples();
  if (source->GetNumAudioSamples() != 0) {
    // The base class versions are called on purpose: this class's Delete would also ripple gains
    // and mutes of a kind the source lacks, and nothing below would open that space again.
    SoundEventList::Delete(t, len);
    SoundEventList::Insert(source, t);
  }
  if (GainList* g = source->GetGainList()) {
    // Removing len and opening len again leaves later events where they were: with t 1000 and len
    // 200, an event at 1500 moves to 1300 and back to 1500.
    DeleteGains(t, len, 1);
    InsertGains(g, t, len);
  }
  if (MuteList* m = source->GetMuteList()) {
    DeleteMutes(t, len, 1);
    InsertMutes(m, t, len);
  }
}
