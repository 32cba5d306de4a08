// The ranked lists of the track layer, with the fields of their items that
// the ranking reads. The track layer completes the item classes.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/TwLists.h"

class FileSpec;
class VirtualTracksTable;
class UserGroupsTable;

// One of a project's 255 markers; position 0 means not set.
class ProjectMarker {
 public:
  ProjectMarker(unsigned long number, long long position = 0, const char* name = nullptr);
  ProjectMarker(const ProjectMarker&) = delete;
  ProjectMarker& operator=(const ProjectMarker&) = delete;
  virtual ~ProjectMarker();
  unsigned long GetMarkerNumber() const { return mNumber; }
  long long GetMarkerPoint() const { return mPosition; }
  const char* GetMarkerName() const { return mName; }
  // Position 0 also clears the name.
  void SetMarkerPoint(long long position);
  void SetMarkerName(const char* name);

 private:
  long long mPosition;
  char* mName = nullptr;
  unsigned long mNumber;
};

// A project as the lists and the volume layer know it: display name, the
// project key and its file specs. The track layer completes it.
class mxProject {
 public:
  explicit mxProject(const char* displayName = nullptr);
  // The project owns the FileSpec given.
  mxProject(const char* projectId, const char* name, FileSpec* spec);
  virtual ~mxProject();
  const char* GetDisplayName() const { return mDisplayName; }
  void SetDisplayName(const char* name) {
    char* const copy = name ? strdup(name) : nullptr;
    std::free(mDisplayName);
    mDisplayName = copy;
  }
  const char* GetProjectId() const { return mProjectId; }
  virtual int GetEDLFormat() { return 255; }
  virtual bool IsDirty() { return mDirty != 0; }
  void SetDirty(unsigned char dirty) { mDirty = dirty; }
  unsigned long GetNumTracks() const { return mNumTracks; }
  void IncNumTracks() { ++mNumTracks; }
  FileSpec* GetFirstFileSpec() { return mSpecs.Head(); }
  FileSpec* GetNextFileSpec(FileSpec* spec) { return mSpecs.GetNext(spec); }
  void AddFileSpec(FileSpec* spec) { mSpecs.PutTail(spec); }
  // Rate codes 0 to 2 are 44.1 kHz, the others 48 kHz; 4 at creation.
  int GetSampleRate() const { return mSampleRate; }
  void SetSampleRate(int code, bool) { mSampleRate = code; }
  int GetFrameRate() const { return mFrameRate; }
  void SetFrameRate(int code, bool) { mFrameRate = code; }
  int32_t GetRecFileType() const { return mRecFileType; }
  void SetRecFileType(int32_t type, bool) { mRecFileType = type; }
  int GetTapeModeState() const { return mTapeModeState; }
  void SetTapeModeState(int state) { mTapeModeState = state; }
  unsigned long GetCurrTrackSeq() const { return mTrackSeq; }
  unsigned long GetCurrPunchSeq() const { return mPunchSeq; }
  void SetCurrTrackSeq(unsigned long n) { mTrackSeq = n; }
  void SetCurrPunchSeq(unsigned long n) { mPunchSeq = n; }

  enum { kNumMarkers = 255 };
  // Numbers above 254 are ignored (0 and null read back).
  void SetMarkerPoint(unsigned long marker, long long position, bool notify);
  void SetMarkerName(unsigned long marker, const char* name, bool notify);
  long long GetMarkerPoint(unsigned long marker) const;
  const char* GetMarkerName(unsigned long marker) const;
  void InstallMarkerList(TwFIFOList<ProjectMarker>* list);

  VirtualTracksTable* GetVirtualTracksTable() const { return mVTable; }
  UserGroupsTable* GetUserGroupsTable() const { return mUGTable; }
  // Both take the table; a user-group table without groups is dropped.
  void InstallNewVirtualTracks(VirtualTracksTable* table);
  void InstallNewUserGroups(UserGroupsTable* table);
  // A new text (free with free()): the name followed by ".wav".
  virtual char* GenerateUniqueSoundFileName(const char* volumeName, const char* name,
                                            const char* spare);

 private:
  char* mDisplayName;
  char* mProjectId = nullptr;
  unsigned long mNumTracks = 0;
  int mSampleRate = 4;
  int mFrameRate = 0;
  int32_t mRecFileType = 4;
  int mTapeModeState = 2;
  unsigned long mTrackSeq = 0;
  unsigned long mPunchSeq = 0;
  unsigned char mDirty = 0;
  ProjectMarker* mMarkers[kNumMarkers];
  VirtualTracksTable* mVTable;
  UserGroupsTable* mUGTable = nullptr;
  TwFIFOList<FileSpec> mSpecs;
};

// Projects by display name; a project without one ranks ahead.
class QueryList : public TwRankedList<mxProject> {
 public:
  bool Rank(mxProject* existing, mxProject* newcomer) override {
    const char* a = existing->GetDisplayName();
    const char* b = newcomer->GetDisplayName();
    if (!a || !b) return true;
    return std::strcmp(a, b) < 0;
  }
};

// Where a track is stored: its 1-based track id, names, project and data
// set. The track-query layer completes it.
class TrackQueryInfo {
 public:
  explicit TrackQueryInfo(const char* sortString = "")
      : mSortString(sortString ? sortString : "") {}
  TrackQueryInfo(const char* trackId, const char* trackName, const char* projectId,
                 const char* volumeName, const char* dataSetName)
      : mTrackId(trackId ? trackId : ""),
        mTrackName(trackName ? trackName : ""),
        mProjectId(projectId ? projectId : ""),
        mVolumeName(volumeName ? volumeName : ""),
        mDataSetName(dataSetName ? dataSetName : "") {}
  virtual ~TrackQueryInfo() {}
  const char* GetSortString() const { return mSortString.c_str(); }
  void SetSortString(const char* s) { mSortString = s ? s : ""; }
  const char* GetTrackId() const { return mTrackId.c_str(); }
  void SetTrackId(const char* id) { mTrackId = id ? id : ""; }
  const char* GetTrackName() const { return mTrackName.c_str(); }
  void SetDisplayName(const char* name) { mTrackName = name ? name : ""; }
  const char* GetProjectId() const { return mProjectId.c_str(); }
  const char* GetVolumeName() const { return mVolumeName.c_str(); }
  const char* GetDataSetName() const { return mDataSetName.c_str(); }
  unsigned short GetOrigTrackIndex() const { return mOrigTrackIndex; }
  void SetOrigTrackIndex(unsigned short n) { mOrigTrackIndex = n; }
  // The key that names the track: volume, data set and track id.
  std::string GetKey() const { return mVolumeName + ":" + mDataSetName + ":" + mTrackId; }

 private:
  std::string mSortString;
  std::string mTrackId, mTrackName, mProjectId, mVolumeName, mDataSetName;
  unsigned short mOrigTrackIndex = 0;
};

// Sort strings compared in upper case; equal strings keep arrival order.
class TrackQueryList : public TwRankedList<TrackQueryInfo> {
 public:
  bool Rank(TrackQueryInfo* existing, TrackQueryInfo* newcomer) override {
    std::string a = existing->GetSortString(), b = newcomer->GetSortString();
    for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::strcmp(a.c_str(), b.c_str()) <= 0;
  }
};

struct UserTrack {
  uint16_t mTrack = 0;
};

class UserGroup : public TwRankedList<UserTrack> {
 public:
  explicit UserGroup(uint32_t groupNum = 0, const char* name = nullptr);
  ~UserGroup() override;
  uint32_t GetGroupNum() const { return mGroupNum; }
  const char* GetGroupName() const { return mName; }
  void SetGroupName(const char* name);
  bool ContainsTrack(uint16_t track);
  // False when the track is in the group already.
  bool AddTrack(uint16_t track);
  UserGroup* Copy();
  bool Rank(UserTrack* existing, UserTrack* newcomer) override {
    return existing->mTrack < newcomer->mTrack;
  }

 private:
  char* mName = nullptr;
  uint32_t mGroupNum;
};

// Groups in ascending number; a track belongs to one group at most.
class UserGroupsTable : public TwRankedList<UserGroup> {
 public:
  bool Rank(UserGroup* existing, UserGroup* newcomer) override {
    return existing->GetGroupNum() < newcomer->GetGroupNum();
  }
  UserGroup* FindGroup(uint32_t number);
  // A null name becomes "Group %u".
  void SetGroupName(uint32_t number, const char* name);
  void RemoveTrackIfPresent(uint16_t track);
  void AddTrackToGroup(uint16_t track, uint32_t number);
  UserGroupsTable* Copy();
};

struct TrackPosIndexPair {
  uint16_t mPosition = 0;
  uint16_t mTrack = 0;
};

class VirtualTrackOrdering : public TwRankedList<TrackPosIndexPair> {
 public:
  bool Rank(TrackPosIndexPair* existing, TrackPosIndexPair* newcomer) override {
    return existing->mPosition < newcomer->mPosition;
  }
};
