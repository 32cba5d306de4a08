// A track of an imported project: a name, the record of where it is stored,
// an edit list with its automation, a slip offset and the store of the sound
// files it plays. PlayableTrackObj adds the play list the mixer reads;
// AssignedTrackObj is the kind that sits in a machine's track slot. Times
// given and returned are the track's own: the edit list is asked at
// (time + slip) and answers come back minus the slip.
#pragma once

#include <cstdint>

#include "file/ra2424/editlists/MrExtent.h"
#include "file/ra2424/editlists/MrPlayList.h"
#include "file/ra2424/OsMutex.h"
#include "file/ra2424/editlists/PeGainQueue.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/TwLists.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class SoundData;
struct SoundDataRegion;
class PlayableTrackObj;
class TrackBackupServer;
class Volume;

// One sound a track uses, held by a data reference while listed.
class SoundDataReference {
 public:
  explicit SoundDataReference(SoundData* sound);
  SoundDataReference(const SoundDataReference&) = delete;
  SoundDataReference& operator=(const SoundDataReference&) = delete;
  virtual ~SoundDataReference();
  SoundData* GetSoundData() const { return mSound; }

 private:
  SoundData* mSound;
  SoundDataRegion* mRegion;
};

class SoundDataStore : public TwFIFOList<SoundDataReference> {
 public:
  ~SoundDataStore() override { EmptySoundStore(); }
  // Nothing for null or a sound listed already.
  void AddSoundStore(SoundData* sound);
  bool AlreadyInStore(SoundData* sound);
  SoundDataStore* CopySoundStore();
  void EmptySoundStore() { Truncate(); }
  unsigned long NumUniqueSounds() { return static_cast<unsigned long>(Size()); }
  // Each listed sound frees the regions no event reads.
  void ReclaimUnusedSpace();
};

class TrackObj {
 public:
  TrackObj();
  TrackObj(const TrackObj&) = delete;
  TrackObj& operator=(const TrackObj&) = delete;
  virtual ~TrackObj();
  // Takes the list; the flag marks the track dirty.
  virtual void InstallNewEditList(SoundEventList* list, unsigned char dirty);
  virtual void Update();
  virtual void SetSlipOffset(long long slip);

  void SetTrackName(const char* name);
  const char* GetTrackName() const { return mName; }
  // Takes the record (null clears it).
  void SetTrackDescr(TrackQueryInfo* info);
  TrackQueryInfo* GetTrackDescrCopy();
  const TrackQueryInfo* GetTrackDescr() const { return mDescr; }
  // 7 (OpenTL) without a record.
  EDLFormat GetTrackEDLFormat();
  // A new copy of the record's key (delete[]), null without a record.
  char* GetTrackDescrKey();
  void SetEventList(SoundEventList* list);
  SoundEventList* GetEditListCopy();
  SoundDataStore* GetSoundDataStoreCopy();
  void ReclaimUnusedSpace();
  void SetVolumeAutoEnable(unsigned char on);
  void SetMuteAutoEnable(unsigned char on);
  // Imported tracks are never locked.
  void SetLocked(unsigned char) {}
  unsigned char IsLocked() const { return mLocked; }

  unsigned char IsBeingSaved() const { return mBeingSaved; }
  unsigned char ContainsSound() const { return mContainsSound; }
  unsigned char SupportsTapeMode() const { return mSupportsTapeMode; }
  unsigned char CanCrossFadeToDisk() const { return mCanXFadeToDisk; }
  unsigned char IsDirty() const { return mDirty; }
  SoundData* GetFirstUserSoundData();
  bool IsEmpty();
  bool IsSameTrack(const char* key);
  bool IsSameTrack(TrackQueryInfo* info);
  void CopyTrack(TrackObj* other);

  void SetStartTime(long long t);
  long long GetStartTime();
  long long GetSlipOffset();
  bool GetTimeOfFirstSound(long long& t);
  long long GetSoundEndTime();
  bool GetNextStartOfSound(long long t, long long& out);
  bool GetPrevStartOfSound(long long t, long long& out);
  bool GetNextCue(long long t, long long& out);
  bool GetPrevCue(long long t, long long& out);
  bool CaptureEvent(long long t);
  bool GetTimeOfFirstSelectedEvent(long long& t);
  bool GetEndTimeOfLastSelectedEvent(long long& t);
  void DeselectAll();
  long long GetTapeStartTime();
  long long GetTapeStartOffset() { return GetTapeStartTime() - GetStartTime(); }

  // Renders the whole track into one sound file on the destination and
  // saves it as a track of a new project there ("_TAPE" appended to the
  // source project's name when asked); false when the work was aborted.
  bool MakeTapeCopy(Volume* destination, TrackBackupServer* server, unsigned char suffix);
  // A new track that plays the rendered file, or null.
  PlayableTrackObj* MakeTapeCopyUtil(Volume* destination, mxProject* project,
                                     TrackBackupServer* server);

  // Writes the track file when the track has a name and a record whose
  // volume and project exist; Save only when dirty.
  void ForceSave();
  void Save();
  void CommitSlipOffset();

 private:
  // Turns the volume or the mute automation on or off.
  void SetAutomationEnabled(unsigned char on, bool mute);

 protected:
  char* mName = nullptr;
  SoundEventList* mEditList;
  long long mSlip = 0;
  CMutex* mLock;
  PriorityMutex* mSlipLock;
  TrackQueryInfo* mDescr = nullptr;
  unsigned char mDirty = 0;
  SoundDataStore mStore;
  unsigned char mBeingSaved = 0;
  unsigned char mContainsSound = 0;
  unsigned char mSupportsTapeMode = 0;
  unsigned char mCanXFadeToDisk = 1;
  SoundData* mFirstSound = nullptr;
  long long mTimeOfFirstSound = 0;
  unsigned char mLocked = 0;
};

// What the mixer reads: extents and gain queues of a range, per sub-track.
class PlayableTrackObj : public TrackObj {
 public:
  explicit PlayableTrackObj(unsigned char acknowledgeMutes = 1);
  ~PlayableTrackObj() override;
  void Update() override;
  virtual void ClearEdits();
  void SetAcknowledgeMutes(unsigned char on);
  void SetPlayListNeeded(unsigned char on) { mPlayListNeeded = on; }
  unsigned char PlayListNeeded() const { return mPlayListNeeded; }
  // The caller owns what comes back.
  virtual MrExtentList* GetExtentList(unsigned short subtrack, long long start, unsigned long count,
                                      unsigned char reverse, unsigned char create);
  virtual PeGainQueue* GetGainQueue(unsigned short subtrack, long long start, unsigned long count,
                                    unsigned char reverse, unsigned char create);
  void BlankTrack();

 protected:
  MrPlayList* mPlayList;
  unsigned char mAcknowledgeMutes;
  PriorityMutex* mPlayListLock;
  unsigned char mPlayListNeeded = 1;
};

class AssignedTrackObj : public PlayableTrackObj {
 public:
  explicit AssignedTrackObj(unsigned char acknowledgeMutes) : PlayableTrackObj(acknowledgeMutes) {}
  void Update() override;
  void SetSlipOffset(long long slip) override;
  void ClearEdits() override;
  void SetUserTrackNum(unsigned short n) { mUserTrackNum = n; }
  unsigned short GetUserTrackNum() const { return mUserTrackNum; }
  void SetSoundDocNum(unsigned long n) { mSoundDocNum = static_cast<uint32_t>(n); }
  unsigned long GetSoundDocNum() const { return mSoundDocNum; }
  void InhibitUpdates() { mInhibited = 1; }
  void AllowUpdates() {
    mInhibited = 0;
    DoNetUpdate();
  }
  unsigned char UpdatesInhibited() const { return mInhibited; }
  // The point where a slot change would be passed on.
  void DoNetUpdate() {}
  bool OkToChangeSlip() const { return true; }
  void CommitSlipOffset();

 private:
  uint16_t mUserTrackNum = 0;
  uint32_t mSoundDocNum = 0;
  unsigned char mInhibited = 0;
};

// Owns its tracks.
class TrackList : public TwFIFOList<TrackObj> {};
