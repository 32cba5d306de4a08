// The loaded tracks of one machine: 164 track slots with a selection flag
// each. Slots 0 to 23 are the playable tracks and keep their play lists.
// No lock of its own: the track manager's callers serialise access.
#pragma once

#include <cstdint>

#include "file/ra2424/tracks/TrackObj.h"

class SoundDocument {
 public:
  enum { kNumSlots = 164, kPlayableSlots = 24, kAllSlots = 65535 };
  explicit SoundDocument(unsigned long number);
  SoundDocument(const SoundDocument&) = delete;
  SoundDocument& operator=(const SoundDocument&) = delete;
  virtual ~SoundDocument();

  unsigned long GetDocNumber() const { return mNumber; }
  AssignedTrackObj* GetTrack(unsigned short n) { return n < kNumSlots ? mSlots[n] : nullptr; }

  // Over the selected slots, or all when none is selected.
  long long GetTimeOfFirstSound();
  long long GetNextStartOfSound(long long t);
  long long GetPrevStartOfSound(long long t);
  long long GetNextCue(long long t);
  long long GetPrevCue(long long t);
  long long GetSoundEndTime();
  bool CaptureEvent(long long t);
  // Over all slots, whatever is selected.
  bool GetTimeOfFirstSelectedEvent(long long& t);
  bool GetEndTimeOfLastSelectedEvent(long long& t);
  void BlankAllTracks();
  bool NoTrackSelected();
  // 65535 commits every slot.
  void CommitSlipOffset(unsigned short n);

  // Saves the slot's track, copies the given one in and deletes it.
  void InstallTrack(unsigned short n, TrackObj* track);
  TrackObj* CopyTrack(unsigned short n);
  void SaveTrack(unsigned short n, unsigned char force);
  void SetEditListFromCopy(unsigned short n, SoundEventList* list);
  void DisplayEditList(unsigned short n);
  void SetTrackSelect(unsigned short n, unsigned char on);
  void ToggleSelectTrack(unsigned short n) { SetTrackSelect(n, !GetTrackSelect(n)); }
  unsigned char GetTrackSelect(unsigned short n) const { return n < kNumSlots ? mSelected[n] : 0; }
  void SetTrackLocked(unsigned short n, unsigned char locked);
  void ToggleTrackLocked(unsigned short n) { SetTrackLocked(n, !IsTrackLocked(n)); }
  bool IsTrackLocked(unsigned short n) { return mSlots[n]->IsLocked() != 0; }
  void SetSlipOffset(unsigned short n, long long slip);

  void ReclaimUnusedSpace(unsigned short n) { mSlots[n]->ReclaimUnusedSpace(); }
  SoundDataStore* GetSoundDataStoreCopy(unsigned short n) {
    return mSlots[n]->GetSoundDataStoreCopy();
  }
  void SetAcknowledgeMutes(unsigned short n, unsigned char on) {
    mSlots[n]->SetAcknowledgeMutes(on);
  }
  void SetVolumeAutoEnable(unsigned short n, unsigned char on) {
    mSlots[n]->SetVolumeAutoEnable(on);
  }
  void SetMuteAutoEnable(unsigned short n, unsigned char on) { mSlots[n]->SetMuteAutoEnable(on); }
  void SetStartTime(unsigned short n, long long t) { mSlots[n]->SetStartTime(t); }
  long long GetStartTime(unsigned short n) { return mSlots[n]->GetStartTime(); }
  long long GetTapeStartTime(unsigned short n) { return mSlots[n]->GetTapeStartTime(); }
  EDLFormat GetTrackEDLFormat(unsigned short n) { return mSlots[n]->GetTrackEDLFormat(); }
  SoundData* GetFirstUserSoundData(unsigned short n) { return mSlots[n]->GetFirstUserSoundData(); }
  bool TrackIsBeingSaved(unsigned short n) {
    return n < kNumSlots && mSlots[n]->IsBeingSaved() != 0;
  }
  SoundEventList* GetEditListCopy(unsigned short n) { return mSlots[n]->GetEditListCopy(); }
  long long GetSlipOffset(unsigned short n) { return mSlots[n]->GetSlipOffset(); }
  bool GetTrackBlank(unsigned short n) { return mSlots[n]->IsEmpty(); }
  bool ContainsSound(unsigned short n) { return mSlots[n]->ContainsSound() != 0; }
  bool IsSameTrack(unsigned short n, TrackQueryInfo* info) { return mSlots[n]->IsSameTrack(info); }
  bool IsSameTrack(unsigned short n, const char* key) { return mSlots[n]->IsSameTrack(key); }
  bool SupportsTapeMode(unsigned short n) { return mSlots[n]->SupportsTapeMode() != 0; }
  bool CanCrossFadeToDisk(unsigned short n) { return mSlots[n]->CanCrossFadeToDisk() != 0; }
  TrackQueryInfo* GetTrackDescrCopy(unsigned short n) { return mSlots[n]->GetTrackDescrCopy(); }
  void SetTrackDescr(unsigned short n, TrackQueryInfo* info) { mSlots[n]->SetTrackDescr(info); }
  void SetTrackName(unsigned short n, const char* name) { mSlots[n]->SetTrackName(name); }
  const char* GetTrackName(unsigned short n) { return mSlots[n]->GetTrackName(); }
  unsigned short GetUserTrackNum(unsigned short n) { return mSlots[n]->GetUserTrackNum(); }
  MrExtentList* GetExtentList(unsigned short n, unsigned short channel, long long start,
                              unsigned long count, unsigned char reverse, unsigned char create) {
    return mSlots[n]->GetExtentList(channel, start, count, reverse, create);
  }
  PeGainQueue* GetGainQueue(unsigned short n, unsigned short channel, long long start,
                            unsigned long count, unsigned char reverse, unsigned char create) {
    return mSlots[n]->GetGainQueue(channel, start, count, reverse, create);
  }
  void InhibitUpdates(unsigned short n) { mSlots[n]->InhibitUpdates(); }
  void AllowUpdates(unsigned short n) { mSlots[n]->AllowUpdates(); }

 private:
  // Whether slot n takes part in a query over the chosen slots.
  bool Chosen(unsigned short n, bool anySelected) const { return !anySelected || mSelected[n]; }
  // The earliest (`earliest` false: the latest) of the times `find` gives
  // for the chosen slots (`chosenOnly` false: all) into `best`; false, and
  // `best` untouched, when none gives one.
  template <class Find>
  bool Nearest(bool chosenOnly, bool earliest, long long& best, Find find);
  // The nearest time after (`earliest`) or before `t` that a track's query
  // finds over the chosen slots; `t` when none finds one.
  long long NearestFrom(long long t, bool earliest, bool (TrackObj::*find)(long long, long long&));

  AssignedTrackObj* mSlots[kNumSlots];
  unsigned char mSelected[kNumSlots];
  uint32_t mNumber;
};
