// The edit list that carries gain and mute automation and applies every
// timeline edit to its events and its automation alike.
#pragma once

#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundEvent.h"

class SoundEventListPlus : public SoundEventList {
 public:
  SoundEventListPlus() {}
  ~SoundEventListPlus() override;

  SoundEventList* AllocateNewList() override { return new SoundEventListPlus; }
  // The events' total, else the span of the automation.
  SampleLength GetNumSamples() override;
  SoundEventList* CopyRange(SampleIndex t, SampleLength len) override;
  SoundEventList* CopyRangeGainOnly(SampleIndex t, SampleLength len) override;
  SoundEventList* CopyRangeMuteOnly(SampleIndex t, SampleLength len) override;
  void Delete(SampleIndex t, SampleLength len) override;
  using SoundEventList::Insert;
  void Insert(SoundEventList* source, SampleIndex t) override;
  void Replace(SoundEventList* source, SampleIndex t) override;

  void SetGainList(GainList* list) override;
  GainList* GetGainList() override { return mGainList; }
  unsigned char GainListEnabled() override { return mGainListEnabled; }
  void SetGainListEnabled(unsigned char on) override { mGainListEnabled = on; }
  void SetMuteList(MuteList* list) override;
  MuteList* GetMuteList() override { return mMuteList; }
  unsigned char MuteListEnabled() override { return mMuteListEnabled; }
  void SetMuteListEnabled(unsigned char on) override { mMuteListEnabled = on; }
  void CopyAutomationData(SoundEventList* source) override;

  void DeleteGains(SampleIndex t, SampleLength len, unsigned char ripple);
  void DeleteMutes(SampleIndex t, SampleLength len, unsigned char ripple);
  void CutGains(SampleIndex t, SampleLength len) override { DeleteGains(t, len, 0); }
  void CutMutes(SampleIndex t, SampleLength len) override { DeleteMutes(t, len, 0); }
  void ClearGains(SampleIndex t, SampleLength len) override;
  void ClearMutes(SampleIndex t, SampleLength len) override;
  void RemoveGainAtPosition(SampleIndex t) override;
  void RemoveMuteAtPosition(SampleIndex t) override;
  void CreateGainEvent(SampleIndex t, float value) override;
  void CreateMuteEvent(SampleIndex t, unsigned char on) override;
  void TrimGainEventAtPosition(SampleIndex t, float dB, SampleIndex shift) override;
  void TrimGainRange(SampleIndex t, SampleLength len, float dB, SampleIndex shift) override;
  void TrimMuteEventAtPosition(SampleIndex t, signed char on, SampleIndex shift) override;
  void TrimMuteRange(SampleIndex t, SampleLength len, signed char on, SampleIndex shift) override;
  // Opens len samples at t in the automation and fills them from the source.
  void InsertGains(GainList* gains, SampleIndex t, SampleLength len);
  void InsertMutes(MuteList* mutes, SampleIndex t, SampleLength len);

 private:
  // A new mute list starts unmuted at the list's start.
  void MakeMuteList();

  GainList* mGainList = nullptr;
  MuteList* mMuteList = nullptr;
  unsigned char mGainListEnabled = 1;
  unsigned char mMuteListEnabled = 1;
};
