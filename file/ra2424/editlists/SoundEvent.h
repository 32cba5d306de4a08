// The edit list of a track: sound events laid end to end from a start
// time. An event plays a stretch of one sound (or silence) with a fade-in
// and a fade-out ramp; the trap offsets say how much of each ramp lies
// inside the event. Positions are implicit: an event starts where the one
// before it ends. Every new cut gets the default 480-sample crossfade.
#pragma once

#include <cstdint>

#include "file/ra2424/RefCount.h"
#include "file/ra2424/TwLists.h"

class SoundData;
struct SoundDataRegion;
class SoundEventList;
class GainList;
class MuteList;
class XFadeSoundEvent;

typedef long long SampleIndex;
typedef long long SampleLength;
typedef int32_t FadeShape;  // 0 linear ... 4 extreme logarithmic
enum : FadeShape {
  kFadeLinear = 0,
  kFadeMildExponential = 1,
  kFadeExtremeExponential = 2,
  kFadeMildLogarithmic = 3,
  kFadeExtremeLogarithmic = 4,
};
// The kind of a crossfade event.
typedef int32_t FadeType;
enum : FadeType { kFadeIn = 0, kFadeOut = 1, kCrossFade = 2 };

class SoundEvent : public TwDoublyLinkedListNode {
 public:
  enum : uint32_t { kDefaultXFadeLen = 480, kDefaultTrap = 240, kMaxChunk = 0xFFFFFFFFu };

  // A null sound plays the shared 16-bit silence. Registers with the sound.
  SoundEvent(SoundData* sound, long long offset, unsigned long n, unsigned long rampUp,
             unsigned long rampDown, unsigned long ruTrap, unsigned long rdTrap);
  ~SoundEvent() override;

  virtual SoundEvent* IntDuplicate(long long offset, unsigned long n, unsigned long rampUp,
                                   unsigned long rampDown, unsigned long ruTrap,
                                   unsigned long rdTrap) = 0;
  // The piece from offset for n samples; a new cut gets the default fade.
  virtual SoundEvent* Duplicate(long long offset, unsigned long n);
  virtual SoundEvent* Copy() { return Duplicate(0, mNumSamples); }
  virtual long long GetEventOffset() { return mDataSetOffset; }
  virtual void SetDataSetOffset(long long offset) { mDataSetOffset = offset; }
  virtual bool IsAdjacent(SoundEvent* other);
  virtual bool IsSilence() { return false; }
  // Keeps the list's total in step when the event is linked.
  virtual void SetNumSamples(unsigned long n);
  // 1 when fewer than n were read or written, else 0.
  virtual int GetSamples(void* buffer, long long offset, unsigned long n);
  virtual int PutSamples(void* buffer, unsigned long n);
  virtual void PrintEvent();
  virtual long GetSelected() { return 0; }
  virtual void SetSelected(long) {}

  SoundData* GetEventSoundData() const { return mSoundData; }
  unsigned long GetNumSamples() const { return mNumSamples; }
  unsigned long GetRampUp() const { return mRampUp; }
  unsigned long GetRampDown() const { return mRampDown; }
  FadeShape GetRampUpShape() const { return mRampUpShape; }
  FadeShape GetRampDownShape() const { return mRampDownShape; }
  unsigned long GetRUTrapOffset() const { return mRUTrapOffset; }
  unsigned long GetRDTrapOffset() const { return mRDTrapOffset; }
  float GetInitGain() const { return mInitGain; }
  void SetInitGain(float g) { mInitGain = g; }
  float GetFinalGain() const { return mFinalGain; }
  void SetFinalGain(float g) { mFinalGain = g; }
  const char* SE_GetName() const { return mName; }
  void SE_SetName(const char* name);
  bool IsMuted() const { return mMuted != 0; }
  void SetMuted() { mMuted = 1; }
  bool IsCue() const { return mCue != 0; }
  SoundEventList* GetEventList() const { return mEventList; }
  void SetEventList(SoundEventList* list) { mEventList = list; }
  SoundEvent* GetNextEvent() const { return static_cast<SoundEvent*>(GetNext()); }
  SoundEvent* GetPrevEvent() const { return static_cast<SoundEvent*>(GetPrev()); }
  bool SoundDataPresent() const;
  void ChangeSoundData(SoundData* sound);

  // Sound samples read, ramps included, and the first of them.
  uint32_t GetDataLength() const {
    return mNumSamples + mRampUp + mRampDown - mRDTrapOffset - mRUTrapOffset;
  }
  uint32_t GetDataOffset() const;
  SampleIndex GetEventStart(SampleIndex pos) const {
    return pos - static_cast<SampleIndex>(mRampUp - mRUTrapOffset);
  }
  bool NeedsFixing() const { return GetDataLength() < mRampUp + mRampDown; }
  // Cuts two overlapping ramps at their meeting point.
  void CheckAndFixEvent();
  static unsigned long GetDefaultXFadeLen() { return kDefaultXFadeLen; }

 protected:
  // Copies gains, flags, shapes and name from the event given.
  void CopyAttributes(const SoundEvent& from);
  void Register();

  SoundData* mSoundData;
  SoundDataRegion* mDataRegion = nullptr;
  long long mDataSetOffset;
  uint32_t mNumSamples;
  SoundEventList* mEventList = nullptr;
  float mInitGain = 1.0f;
  float mFinalGain = 1.0f;
  uint32_t mRampUp;
  uint32_t mRampDown;
  FadeShape mRampUpShape = 0;
  FadeShape mRampDownShape = 0;
  uint32_t mRUTrapOffset;
  uint32_t mRDTrapOffset;
  char* mName = nullptr;
  unsigned char mCue = 0;
  unsigned char mMuted = 0;
};

class SilenceEvent : public SoundEvent {
 public:
  explicit SilenceEvent(unsigned long n);
  SoundEvent* IntDuplicate(long long offset, unsigned long n, unsigned long, unsigned long,
                           unsigned long, unsigned long) override {
    return Duplicate(offset, n);
  }
  SoundEvent* Duplicate(long long offset, unsigned long n) override;
  bool IsSilence() override { return true; }
  void PrintEvent() override;
};

class UserSoundEvent : public SoundEvent {
 public:
  UserSoundEvent(SoundData* sound, long long offset, unsigned long n);
  UserSoundEvent(SoundData* sound, long long offset, unsigned long n, unsigned long rampUp,
                 unsigned long rampDown, unsigned long ruTrap, unsigned long rdTrap);
  UserSoundEvent(SoundData* sound, long long offset, SoundEvent* other);

  SoundEvent* IntDuplicate(long long offset, unsigned long n, unsigned long rampUp,
                           unsigned long rampDown, unsigned long ruTrap,
                           unsigned long rdTrap) override;
  long GetSelected() override { return mSelected; }
  void SetSelected(long s) override { mSelected = static_cast<int32_t>(s); }

  virtual void SetRampUp(unsigned long n) { mRampUp = static_cast<uint32_t>(n); }
  virtual void SetRampDown(unsigned long n) { mRampDown = static_cast<uint32_t>(n); }
  virtual void SetRampUpShape(FadeShape s) { mRampUpShape = s; }
  virtual void SetRampDownShape(FadeShape s) { mRampDownShape = s; }
  virtual void SetRUTrapOffset(unsigned long n) { mRUTrapOffset = static_cast<uint32_t>(n); }
  virtual void SetRDTrapOffset(unsigned long n) { mRDTrapOffset = static_cast<uint32_t>(n); }
  virtual bool IsSessionEvent() { return false; }
  virtual XFadeSoundEvent* GetRUEntry() { return nullptr; }
  virtual XFadeSoundEvent* GetRDEntry() { return nullptr; }
  void PrintEvent() override;

 protected:
  int32_t mSelected = 0;
};

// A crossfade held by counted reference from rendered events; it cannot be
// duplicated.
class XFadeSoundEvent : public BaseProtectedRefCount, public SoundEvent {
 public:
  // The sound must not be silence.
  XFadeSoundEvent(SoundData* sound, long long offset, unsigned long n);
  // Plays the shared 16-bit silence.
  XFadeSoundEvent(const char* volumeName, const char* dataSetName, long long offset,
                  unsigned long n);
  XFadeSoundEvent(SoundData* sound, long long offset, XFadeSoundEvent* other);
  ~XFadeSoundEvent() override;

  SoundEvent* IntDuplicate(long long, unsigned long, unsigned long, unsigned long, unsigned long,
                           unsigned long) override;
  void PrintEvent() override;
  void XF_SetVolumeName(const char* text);
  void XF_SetDataSetName(const char* text);
  const char* XF_GetVolumeName() const { return mVolumeName; }
  const char* XF_GetDataSetName() const { return mDataSetName; }
  void SetFadeType(FadeType t) { mFadeType = t; }
  FadeType GetFadeType() const { return mFadeType; }
  bool IsSessionXFade() { return false; }

 private:
  void NamesFromSound();

  FadeType mFadeType = kFadeIn;
  char* mDataSetName = nullptr;
  char* mVolumeName = nullptr;
};

// A user event whose ramps are backed by crossfade events; a change of a
// ramp, the length or the offset drops the entries it makes untrue.
class RenderedSoundEvent : public UserSoundEvent {
 public:
  // One counted reference on each non-null entry.
  RenderedSoundEvent(SoundData* sound, long long offset, unsigned long n, unsigned long rampUp,
                     unsigned long rampDown, unsigned long ruTrap, unsigned long rdTrap,
                     XFadeSoundEvent* ruEntry, XFadeSoundEvent* rdEntry);
  ~RenderedSoundEvent() override;

  SoundEvent* IntDuplicate(long long offset, unsigned long n, unsigned long rampUp,
                           unsigned long rampDown, unsigned long ruTrap,
                           unsigned long rdTrap) override;
  void SetDataSetOffset(long long offset) override;
  void SetNumSamples(unsigned long n) override;
  void PrintEvent() override;
  void SetRampUp(unsigned long n) override;
  void SetRampDown(unsigned long n) override;
  XFadeSoundEvent* GetRUEntry() override { return mRUEntry; }
  XFadeSoundEvent* GetRDEntry() override { return mRDEntry; }
  void InvalidateRUEntry();
  void InvalidateRDEntry();

 private:
  XFadeSoundEvent* mRUEntry;
  XFadeSoundEvent* mRDEntry;
};

class SoundEventList : public TwDoublyLinkedList {
 public:
  SoundEventList() {}
  explicit SoundEventList(SoundEvent* event) { Append(event); }
  ~SoundEventList() override {}

  virtual SoundEventList* AllocateNewList() { return new SoundEventList; }
  virtual SampleLength GetNumSamples() { return mNumSamples; }
  virtual SoundEventList* Copy();
  virtual SoundEventList* CopyRange(SampleIndex t, SampleLength len);
  virtual void Delete(SampleIndex t, SampleLength len);
  virtual void Insert(SoundEventList* list, SampleIndex t);
  virtual void Replace(SoundEventList* list, SampleIndex t);
  virtual SoundEventList* CopyRangeGainOnly(SampleIndex, SampleLength) { return AllocateNewList(); }
  virtual SoundEventList* CopyRangeMuteOnly(SampleIndex, SampleLength) { return AllocateNewList(); }
  // Reads n samples of the timeline from t; 1 when a read came up short.
  virtual int GetSamples(void* buffer, SampleIndex t, unsigned long n);
  // Automation: nothing here, see SoundEventListPlus.
  virtual void SetGainList(GainList*) {}
  virtual GainList* GetGainList() { return nullptr; }
  virtual unsigned char GainListEnabled() { return 0; }
  virtual void SetGainListEnabled(unsigned char) {}
  virtual void SetMuteList(MuteList*) {}
  virtual MuteList* GetMuteList() { return nullptr; }
  virtual unsigned char MuteListEnabled() { return 0; }
  virtual void SetMuteListEnabled(unsigned char) {}
  virtual void CopyAutomationData(SoundEventList*) {}
  virtual void PrintEventList();
  virtual void CutGains(SampleIndex, SampleLength) {}
  virtual void ClearGains(SampleIndex, SampleLength) {}
  virtual void CutMutes(SampleIndex, SampleLength) {}
  virtual void ClearMutes(SampleIndex, SampleLength) {}
  virtual void RemoveGainAtPosition(SampleIndex) {}
  virtual void RemoveMuteAtPosition(SampleIndex) {}
  virtual void CreateGainEvent(SampleIndex, float) {}
  virtual void CreateMuteEvent(SampleIndex, unsigned char) {}
  virtual void TrimGainEventAtPosition(SampleIndex, float, SampleIndex) {}
  virtual void TrimGainRange(SampleIndex, SampleLength, float, SampleIndex) {}
  virtual void TrimMuteEventAtPosition(SampleIndex, signed char, SampleIndex) {}
  virtual void TrimMuteRange(SampleIndex, SampleLength, signed char, SampleIndex) {}

  SoundEvent* HeadEvent() const { return static_cast<SoundEvent*>(Head()); }
  SoundEvent* TailEvent() const { return static_cast<SoundEvent*>(Tail()); }
  void PutHead(SoundEvent* e);
  void PutTail(SoundEvent* e);
  void Append(SoundEvent* e) { PutTail(e); }
  void InsertBefore(SoundEvent* member, SoundEvent* e);
  void InsertAfter(SoundEvent* member, SoundEvent* e);
  void Remove(SoundEvent* e);
  SoundEvent* GetHead();
  SoundEvent* GetTail();
  bool IsMember(SoundEvent* e) const { return e && e->GetEventList() == this; }

  SampleIndex GetStartTime() const { return mStartTime; }
  void SetStartTime(SampleIndex t) { mStartTime = t; }
  SampleLength GetNumAudioSamples() const { return mNumSamples; }
  void SetNumSamples(SampleLength total) { mNumSamples = total; }
  SampleIndex GetEndTime() { return mStartTime + GetNumSamples(); }
  void SetCanXFadeWithSilInMiddle(unsigned char on) { mCanXFadeWithSilInMiddle = on; }
  unsigned char GetCanXFadeWithSilInMiddle() const { return mCanXFadeWithSilInMiddle; }

  // The event covering t, and t minus its start; null outside the list.
  SoundEvent* FindEvent(SampleIndex t, SampleIndex& offset);
  SoundEvent* FindEventFromEvent(SoundEvent* e, SampleIndex eStart, SampleIndex t,
                                 SampleIndex& offset);

  void Insert(SoundEvent* event, SampleIndex t);
  void InsertSilence(SampleIndex t, SampleLength len);
  void ReplaceWithSilence(SampleIndex t, SampleLength len);
  // Moves the other list's events to the end and deletes the other list.
  void AppendList(SoundEventList* other);
  void CleanupList();
  void CleanupSilence();
  void ExtendList(SampleLength len);

  // Ramp repair before rendering.
  void ForceCrossFadeToDisk();
  // Resolves a silence between two sound events too short for their fades.
  void ForceCrossFadeToDisk(SoundEvent* silence);
  bool CanCrossFadeToDisk();
  void FixFadeTypes();

  // Navigation; positions on the timeline.
  SampleIndex GetSoundEndTime();
  bool GetNextStartOfSound(SampleIndex t, SampleIndex& out);
  bool GetPrevStartOfSound(SampleIndex t, SampleIndex& out);
  bool GetNextCue(SampleIndex t, SampleIndex& out);
  bool GetPrevCue(SampleIndex t, SampleIndex& out);
  // A preview: extractLength of every chunkLength, each after silenceLength
  // of silence.
  SoundEventList* CreateSynopsizedList(SampleLength chunkLength, SampleLength extractLength,
                                       SampleLength silenceLength, SampleLength targetLength,
                                       unsigned char reverse);

  static bool EventTooSmall(unsigned long n) { return n < SoundEvent::kDefaultXFadeLen; }
  // Appends silence of len samples in chunks of at most 0xFFFFFFFF.
  void AppendSilence(SampleLength len);

 protected:
  // The piece of e from offset for n samples, silence when too small.
  static SoundEvent* Piece(SoundEvent* e, long long offset, unsigned long n);
  // Splits e at off (0 < off < length): head and tail linked before e, e
  // deleted; returns the tail.
  SoundEvent* Split(SoundEvent* e, SampleIndex off);
  // e (when not null), taken out of the list already, no longer counted
  // or owned by it; returns e.
  SoundEvent* Detached(SoundEvent* e);

  SampleLength mNumSamples = 0;
  SampleIndex mStartTime = 0;
  unsigned char mCanXFadeWithSilInMiddle = 0;
};
