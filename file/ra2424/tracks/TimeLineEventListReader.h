// The OpenTL reader: project files into track lists (track entries with
// their file references, the virtual-track and user-group tables, markers)
// with the project's header values, and track files into tracks with their
// edit lists and automation.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/VirtualTracks.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class mxDataSet;

// A syntax or content error of the text; ends the parse.
class TLTextError : public std::runtime_error {
 public:
  explicit TLTextError(const std::string& text) : std::runtime_error(text) {}
};
// A bad rate or sample size in a project file; no read operation catches it.
class TLConstTextError : public std::runtime_error {
 public:
  explicit TLConstTextError(const char* text) : std::runtime_error(text) {}
};

class TL_FileRef {
 public:
  TL_FileRef() {}
  TL_FileRef(const TL_FileRef&) = delete;
  TL_FileRef& operator=(const TL_FileRef&) = delete;
  virtual ~TL_FileRef();
  void SetVolumeName(const char* name);
  void SetDataSetName(const char* name);
  const char* GetVolumeName() const { return mVolumeName; }
  const char* GetDataSetName() const { return mDataSetName; }
  void SetVolumeType(VolumeType type) { mVolumeType = type; }
  VolumeType GetVolumeType() const { return mVolumeType; }

 private:
  VolumeType mVolumeType = kNativeVolume;
  char* mDataSetName = nullptr;
  char* mVolumeName = nullptr;
};

class TL_TrackInfo {
 public:
  TL_TrackInfo() {}
  TL_TrackInfo(const TL_TrackInfo&) = delete;
  TL_TrackInfo& operator=(const TL_TrackInfo&) = delete;
  virtual ~TL_TrackInfo();
  void SetTrackName(const char* name);
  const char* GetTrackName() const { return mName; }
  void SetTrackNum(uint16_t n) { mTrackNum = n; }
  uint16_t GetTrackNum() const { return mTrackNum; }
  void SetTrackOrigNum(uint16_t n) { mOrigNum = n; }
  uint16_t GetTrackOrigNum() const { return mOrigNum; }
  // Takes the reference, deleting the one held.
  void SetFileRef(TL_FileRef* ref);
  TL_FileRef* GetFileRef() const { return mFileRef; }

 private:
  char* mName = nullptr;
  uint16_t mTrackNum = 0;
  uint16_t mOrigNum = 0;
  TL_FileRef* mFileRef = nullptr;
};

// Entries by track number, then original number; an entry equal to earlier
// ones goes before them.
class TL_TrackList : public TwRankedList<TL_TrackInfo> {
 public:
  TL_TrackList() : mVTable(new VirtualTracksTable) {}
  ~TL_TrackList() override;
  bool Rank(TL_TrackInfo* a, TL_TrackInfo* b) override {
    return a->GetTrackNum() < b->GetTrackNum() ||
           (a->GetTrackNum() == b->GetTrackNum() && a->GetTrackOrigNum() < b->GetTrackOrigNum());
  }
  // Also marks the track number as used in the virtual-track table.
  void Put(TL_TrackInfo* info);
  void SetVTable(VirtualTracksTable* table);
  void SetUserGroupsTable(UserGroupsTable* table);
  VirtualTracksTable* GetVTable() const { return mVTable; }
  UserGroupsTable* GetUserGroupsTable() const { return mUGTable; }
  // Each hands its table to the caller and leaves none in the list.
  VirtualTracksTable* GetAndResetVTable() {
    VirtualTracksTable* t = mVTable;
    mVTable = nullptr;
    return t;
  }
  UserGroupsTable* GetAndResetUserGroupsTable() {
    UserGroupsTable* t = mUGTable;
    mUGTable = nullptr;
    return t;
  }
  void AddMarker(unsigned long number, long long position, const char* name);
  TwFIFOList<ProjectMarker>& GetMarkers() { return mMarkers; }

 private:
  VirtualTracksTable* mVTable;
  UserGroupsTable* mUGTable = nullptr;
  TwFIFOList<ProjectMarker> mMarkers;
};

// What the edit-list formats share: the reader's entries.
class EventListReader {
 public:
  virtual ~EventListReader() {}
  // The formats without a reader read nothing.
  virtual TrackObj* ReadEventInfo(TrackQueryInfo*) { return nullptr; }
  virtual void FillSortString(TrackQueryInfo*) {}
  virtual SoundEventList* CreateNewEventList() { return new SoundEventList; }
};

class TimeLineEventListReader : public EventListReader {
 public:
  TimeLineEventListReader() {}
  TimeLineEventListReader(const TimeLineEventListReader&) = delete;
  TimeLineEventListReader& operator=(const TimeLineEventListReader&) = delete;
  ~TimeLineEventListReader() override;

  TrackObj* ReadEventInfo(TrackQueryInfo* info) override { return TimeLineReadEventInfo(info); }
  SoundEventList* CreateNewEventList() override { return new SoundEventListPlus; }
  // Always a track (empty after an error), owned by the caller.
  TrackObj* TimeLineReadEventInfo(TrackQueryInfo* info);

  // The tracks of a project's track file, with the project's name, rates,
  // sequences, markers, virtual tracks and user groups taken from it; null
  // when the file is unreadable or names no track (its markers are kept).
  static TL_TrackList* sReadProjectTracks(mxProject* project);
  // The project's track list (the caller owns it); an empty one when the
  // project has no file on disk, leaving the outputs untouched.
  static TL_TrackList* sGetTrackValidList(mxProject* project, char* projectName, int& sampleRate,
                                          int& frameRate, FileTypeEnum& fileType, int& tapeMode,
                                          unsigned long& trackSequence,
                                          unsigned long& punchSequence);
  TL_TrackList* GetTrackValidList(const char* dataSetName, const char* volumeName,
                                  char* projectName, int& sampleRate, int& frameRate,
                                  FileTypeEnum& fileType, int& tapeMode,
                                  unsigned long& trackSequence, unsigned long& punchSequence);
  // The process-wide reader and the lock that serialises OpenTL work (its
  // holder may take it again).
  static TimeLineEventListReader* GetReader();
  static CMutex* GetResource();

  void ParseTL_EDL(mxDataSet* dataSet);
  int ParseEDL(mxDataSet* dataSet);
  // A parse of text in memory (the fuzz target and tests).
  int ParseBytes(const unsigned char* bytes, unsigned long size, unsigned char loadEditList);
  void InitTrackInfo();

  void SetProjectName(const char* name);
  void SetSampleRate(long code);
  void SetFrameRate(long code);
  void SetSampleSize(unsigned long size);
  void SetPunchSeq(unsigned long n) { mPunchSeq = n; }
  void SetTrackSeq(unsigned long n) { mTrackSeq = n; }
  void SetTapeModeState(int state) { mTapeModeState = state; }
  void SetRecordType(SoundDataType type) { mRecordType = type; }
  void SetTrackLocked(unsigned char on) { mTrackLocked = on; }
  void SetStartTime(long long t);
  void SetVirtualTrackTable(VirtualTracksTable* table);
  void SetUserGroupsTable(UserGroupsTable* table);
  void AddTrackInfo(TL_TrackInfo* info);
  void AddMarkerInfo(unsigned long number, long long position, const char* name);
  // Takes the event; raises "Improper EditList" when it would overlap.
  void AddClip(long long editPoint, UserSoundEvent* event);
  void AddGainPt(long long position, float level);
  void AddMutePt(long long position, unsigned char on);
  SoundData* FindSoundData(const char* volumeName, const char* dataSetName, SoundDataType type);
  unsigned char ShouldLoadEDL() const { return mLoadEDL; }
  mxDataSet* GetParseInpFile() const { return mInput; }

  // What the last read left (tests and the callers of a project read).
  int GetSampleRateCode() const { return mSampleRate; }
  int GetFrameRateCode() const { return mFrameRate; }
  unsigned long GetSampleSize() const { return mSampleSize; }
  SoundDataType GetRecordType() const { return mRecordType; }
  int GetTapeModeState() const { return mTapeModeState; }
  unsigned long GetTrackSeq() const { return mTrackSeq; }
  unsigned long GetPunchSeq() const { return mPunchSeq; }
  unsigned char GetTrackLocked() const { return mTrackLocked; }
  const char* GetProjectName() const { return mProjectName; }
  TL_TrackList* GetTrackList() const { return mTrackList; }
  // Hands the track list to the caller.
  TL_TrackList* TakeTrackList();
  SoundEventList* GetEventList() const { return mEventList; }

 private:
  void DeleteLists();
  TL_TrackList* TrackList();

  TL_TrackList* mTrackList = nullptr;
  int mSampleRate = 4;
  int mFrameRate = 0;
  unsigned long mTrackSeq = 0;
  unsigned long mPunchSeq = 0;
  unsigned long mSampleSize = 2;
  SoundDataType mRecordType = 6;
  char* mProjectName = nullptr;
  SoundEventList* mEventList = nullptr;
  GainList* mGainList = nullptr;
  MuteList* mMuteList = nullptr;
  TrackQueryInfo* mTrackInfo = nullptr;
  mxDataSet* mInput = nullptr;
  unsigned char mLoadEDL = 0;
  int mTapeModeState = 2;
  unsigned char mTrackLocked = 0;
};

// The parser: 0 when the text was accepted up to its "#". Errors are thrown
// (TLTextError from the text, TLConstTextError from the reader's checks).
// One parse runs at a time in the process.
int TL_EDLparse(TimeLineEventListReader* reader);
int TL_EDLparseBytes(TimeLineEventListReader* reader, const unsigned char* bytes,
                     unsigned long size);
