// The ranked lists of the track layer, with the fields of their items that
// the ranking reads. The track layer completes the item classes.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/volumes/AttributeList.h"
#include "file/ra2424/OsMutex.h"
#include "file/ra2424/TimeCode.h"
#include "file/ra2424/TwLists.h"

class SoundFileList;
// The sound-file type code (FileTypeEnum of the sound classes).
typedef int32_t FileTypeEnumValue;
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

// A browse node: its type, the name shown to the user and a sort text.
class QueryNode : public TwDoublyLinkedListNode {
 public:
  QueryNode() {}
  QueryNode(const QueryNode&) = delete;
  QueryNode& operator=(const QueryNode&) = delete;
  ~QueryNode() override;
  const char* GetDisplayName() const { return mDisplayName; }
  const char* GetSortString() const { return mSortString; }
  // Own copies; null leaves the field empty.
  void SetDisplayName(const char* name);
  void SetSortString(const char* text);
  int32_t GetNodeType() const { return mNodeType; }
  void SetNodeType(int32_t type) { mNodeType = type; }

 private:
  int32_t mNodeType = 0;
  char* mDisplayName = nullptr;
  char* mSortString = nullptr;
};

// Where one copy of a project file lives.
class FileSpec {
 public:
  // Copies both names and takes over the attribute list.
  FileSpec(const char* volumeName, const char* dataSetName, AttributeList* attributes,
           unsigned char onDisk);
  FileSpec(const FileSpec&) = delete;
  FileSpec& operator=(const FileSpec&) = delete;
  virtual ~FileSpec();
  const char* GetVolumeName() const { return mVolumeName; }
  const char* GetDataSetName() const { return mDataSetName; }
  AttributeList* GetAttributeList() const { return mAttributes; }
  void SetVolumeName(const char* name);
  void SetDataSetName(const char* name);
  void SetAttributeList(AttributeList* list);
  unsigned char OnDisk() const { return mOnDisk; }
  void SetOnDisk(unsigned char onDisk) { mOnDisk = onDisk; }
  // Deep copy, owned by the caller.
  FileSpec* MakeCopy() const;

 private:
  char* mVolumeName;
  char* mDataSetName;
  AttributeList* mAttributes;
  unsigned char mOnDisk;
};

typedef TwFIFOList<FileSpec> FileSpecList;

// The file specs of a project, one per volume its project file is on; the
// first is the project's home.
class FileSpecMixin {
 public:
  FileSpecMixin() {}
  FileSpecMixin(const FileSpecMixin&) = delete;
  FileSpecMixin& operator=(const FileSpecMixin&) = delete;
  virtual ~FileSpecMixin() {}
  void AddFileSpec(FileSpec* spec) {
    if (spec) mSpecs.PutTail(spec);
  }
  FileSpec* GetFirstFileSpec() { return mSpecs.Head(); }
  FileSpec* GetNextFileSpec(FileSpec* spec) { return mSpecs.GetNext(spec); }
  // Both names compared exactly.
  FileSpec* FindFileSpec(const char* volumeName, const char* dataSetName);
  // Only that very object; anything else changes nothing.
  void ClearFileSpec(FileSpec* spec);
  void ClearAllFileSpecs() { mSpecs.Truncate(); }
  unsigned char NumberOfFileSpecs() const { return static_cast<unsigned char>(mSpecs.Size()); }
  // True when every file spec is on disk (and for none).
  bool OnDisk();

 private:
  FileSpecList mSpecs;
};

typedef int32_t SampleRate;
typedef int32_t TapeModeState;
typedef int32_t HybRecDestr;
typedef int32_t FadeShapeCode;

// A project of the imported recorder: rates, record file type, tape-mode
// state, markers and the track tables, with the rules that make it differ
// from its project file (dirty). Setters take a notify flag: true for a
// change from the user or another project, false while a file is read.
class mxProject : public QueryNode, public FileSpecMixin {
 public:
  explicit mxProject(const char* displayName = nullptr);
  // The project owns the FileSpec given.
  mxProject(const char* projectId, const char* name, FileSpec* spec);
  ~mxProject() override;

  const char* GetProjectId() const { return mProjectId; }
  void SetProjectId(const char* id);
  virtual int GetEDLFormat() { return 7; }
  bool ContainsVolume(const char* volumeName);

  bool IsDirty() const { return mDirty != 0; }
  // True is kept only while the project is not being loaded.
  void SetDirty(bool dirty);
  // Dirty only for a recordable project.
  void CheckAndSetDirty();
  bool IsLoading() const { return mLoading != 0; }
  void SetLoading(bool on) { mLoading = on; }

  unsigned long GetNumTracks() const { return mNumTracks; }
  void SetNumTracks(unsigned long n) { mNumTracks = n; }
  void IncNumTracks() { ++mNumTracks; }
  void DecNumTracks() {
    if (mNumTracks) --mNumTracks;
  }
  unsigned long GetMaxTracks() const { return 1000; }
  long long GetStartTime() const { return mStartTime; }
  void SetStartTime(long long t) { mStartTime = t; }
  bool IsRecordable() const { return mRecordable != 0; }
  void SetIsRecordable(bool on) { mRecordable = on; }

  SampleRate GetSampleRate() const { return mSampleRate; }
  FpsTct GetFrameRate() const { return mFrameRate; }
  FileTypeEnumValue GetRecFileType() const { return mRecFileType; }
  virtual TapeModeState GetTapeModeState() { return mTapeModeState; }
  virtual void SetSampleRate() { mSampleRate = 4; }
  virtual void SetSampleRate(SampleRate code, bool notify);
  virtual void SetFrameRate() { mFrameRate = 0; }
  virtual void SetFrameRate(FpsTct code, bool notify);
  virtual void SetRecFileType();
  // Stored, then translated for the volume of the first file spec.
  virtual FileTypeEnumValue SetRecFileType(FileTypeEnumValue type, bool notify);
  virtual void SetTapeModeState() { mTapeModeState = 2; }
  virtual void SetTapeModeState(TapeModeState state);
  virtual void SetRecDestrMode(HybRecDestr mode);

  enum { kNumMarkers = 255 };
  // Numbers above 254 are ignored (0 and null read back).
  virtual void SetMarkerPoint(unsigned long marker, long long position, bool notify);
  virtual void SetMarkerName(unsigned long marker, const char* name, bool notify);
  long long GetMarkerPoint(unsigned long marker) const;
  const char* GetMarkerName(unsigned long marker) const;
  // The list stays the caller's.
  void InstallMarkerList(TwFIFOList<ProjectMarker>* list);
  virtual void SetDefaultFadeInShape(FadeShapeCode shape) { mFadeIn = shape; }
  virtual FadeShapeCode GetDefaultFadeInShape() { return mFadeIn; }
  virtual void SetDefaultFadeOutShape(FadeShapeCode shape) { mFadeOut = shape; }
  virtual FadeShapeCode GetDefaultFadeOutShape() { return mFadeOut; }

  // Each returns a new text (free with free()).
  virtual char* GenerateUniqueSoundFileName(const char* volumeName, const char* name,
                                            const char* spare);
  virtual char* GenerateUniqueFadeFileName(const char* volumeName, const char* name);
  virtual char* GenerateUniqueEDLFileName(const char* volumeName, const char* name);
  // Into the destination (at least 272 bytes).
  virtual void GenAudioFilePath(const char* source, char* destination);
  virtual void GenTrackFilePath(const char* source, char* destination);
  // A copy owned by the caller.
  virtual mxProject* MakeCopy();
  virtual void UpdateInfo() {}
  virtual void CopyExportAttributesFrom(mxProject* source);
  virtual void CopyAttributesTo(mxProject* target);
  virtual void CopyMarkersFrom(mxProject* source);
  virtual void LoadMarkers(unsigned long) {}
  virtual bool SupportsMarkers() { return false; }
  virtual void LoadSpecific(unsigned long) {}
  // The machine-wide counters of the track manager here; the OpenTL kinds
  // keep their own.
  virtual unsigned long GetNextTrackSeq();
  virtual unsigned long GetNextPunchSeq();
  virtual unsigned long GetCurrTrackSeq();
  virtual unsigned long GetCurrPunchSeq();
  virtual void SetCurrPunchSeq(unsigned long) {}
  virtual void SetCurrTrackSeq(unsigned long) {}
  // A new list owned by the caller.
  virtual SoundFileList* GetProjectSoundFileList(const char* volumeName);

  VirtualTracksTable* GetVirtualTracksTable() const { return mVTable; }
  UserGroupsTable* GetUserGroupsTable() const { return mUGTable; }
  // Both take the table; a user-group table without groups is dropped.
  void InstallNewVirtualTracks(VirtualTracksTable* table);
  void InstallNewUserGroups(UserGroupsTable* table);
  virtual void CopyVirtualTracksTable(VirtualTracksTable* table);
  virtual void CopyUserGroupsTable(UserGroupsTable* table);
  void SetGroupName(uint32_t group, const char* name);
  void AssignTrackToGroup(uint16_t track, uint32_t group);
  void RemoveTrackFromAllGroups(uint16_t track);
  void DeleteGroup(uint32_t group);
  void CreateDefaultGroups();

 private:
  // Sets a value; with notify, a change marks the project for saving and
  // an unchanged value is left alone (false).
  template <class T>
  bool Change(T& field, T value, bool notify) {
    if (notify && value == field) return false;
    field = value;
    if (notify) CheckAndSetDirty();
    return true;
  }
  void MarkIfOpenTL();
  UserGroupsTable* GroupsForChange();

  char* mProjectId = nullptr;
  unsigned long mNumTracks = 0;
  unsigned char mDirty = 0;
  SampleRate mSampleRate = 4;
  FpsTct mFrameRate = 0;
  FileTypeEnumValue mRecFileType = 4;
  long long mStartTime = 0;
  unsigned char mRecordable = 0;
  ProjectMarker* mMarkers[kNumMarkers];
  TapeModeState mTapeModeState = 2;
  VirtualTracksTable* mVTable;
  UserGroupsTable* mUGTable = nullptr;
  FadeShapeCode mFadeIn = 0;
  FadeShapeCode mFadeOut = 0;
  unsigned char mLoading = 0;
};

// Projects in ascending byte order of display names; a newcomer goes
// before equal names, and projects without a name collect at the end.
class QueryList : public TwRankedList<mxProject> {
 public:
  bool Rank(mxProject* existing, mxProject* newcomer) override {
    const char* a = existing->GetDisplayName();
    const char* b = newcomer->GetDisplayName();
    if (!a || !b) return true;
    return std::strcmp(a, b) < 0;
  }
};

// The separator of track keys and sort strings.
constexpr char kTrackKeySeparator = '\x03';

// Where a track is stored: its 1-based track id, names, project, data set,
// edit-list format and attributes, the slot it is loaded in (255: none) and
// its key: the track id, display name, data set and volume joined by the
// separator, computed when the id is set.
class TrackQueryInfo {
 public:
  explicit TrackQueryInfo(const char* sortString = "")
      : mSortString(sortString ? sortString : "") {}
  TrackQueryInfo(const char* trackId, const char* trackName, const char* projectId,
                 const char* volumeName, const char* dataSetName,
                 AttributeList* attributes = nullptr, int format = 7,
                 const char* sortString = nullptr, unsigned short trackIndex = 255,
                 int queryLevel = 0)
      : mSortString(sortString ? sortString : ""),
        mTrackId(trackId ? trackId : ""),
        mTrackName(trackName ? trackName : ""),
        mProjectId(projectId ? projectId : ""),
        mVolumeName(volumeName ? volumeName : ""),
        mDataSetName(dataSetName ? dataSetName : ""),
        mAttributes(attributes),
        mFormat(format),
        mTrackIndex(trackIndex),
        mQueryLevel(queryLevel) {
    UpdateInfoId();
  }
  TrackQueryInfo(const TrackQueryInfo& o)
      : mInfoId(o.mInfoId),
        mSortString(o.mSortString),
        mTrackId(o.mTrackId),
        mTrackName(o.mTrackName),
        mProjectId(o.mProjectId),
        mVolumeName(o.mVolumeName),
        mDataSetName(o.mDataSetName),
        mOrigTrackIndex(o.mOrigTrackIndex),
        mAttributes(o.mAttributes ? new AttributeList(*o.mAttributes) : nullptr),
        mFormat(o.mFormat),
        mTrackIndex(o.mTrackIndex),
        mQueryLevel(o.mQueryLevel) {}
  TrackQueryInfo& operator=(const TrackQueryInfo&) = delete;
  virtual ~TrackQueryInfo() { delete mAttributes; }
  TrackQueryInfo* CopyTrackQueryInfo() const { return new TrackQueryInfo(*this); }

  const char* GetSortString() const { return mSortString.c_str(); }
  void SetSortString(const char* s) { mSortString = s ? s : ""; }
  const char* GetTrackId() const { return mTrackId.c_str(); }
  void SetTrackId(const char* id) {
    mTrackId = id ? id : "";
    UpdateInfoId();
  }
  const char* GetTrackName() const { return mTrackName.c_str(); }
  const char* GetDisplayName() const { return mTrackName.c_str(); }
  // The leading printable characters of the display name.
  void GetTrackName(char* out) const;
  void SetDisplayName(const char* name) { mTrackName = name ? name : ""; }
  const char* GetProjectId() const { return mProjectId.c_str(); }
  void SetProjectId(const char* id) { mProjectId = id ? id : ""; }
  const char* GetVolumeName() const { return mVolumeName.c_str(); }
  void SetVolumeName(const char* name) { mVolumeName = name ? name : ""; }
  const char* GetDataSetName() const { return mDataSetName.c_str(); }
  void SetDataSetName(const char* name) { mDataSetName = name ? name : ""; }
  unsigned short GetOrigTrackIndex() const { return mOrigTrackIndex; }
  void SetOrigTrackIndex(unsigned short n) { mOrigTrackIndex = n; }
  unsigned short GetTrackIndex() const { return mTrackIndex; }
  void SetTrackIndex(unsigned short n) { mTrackIndex = n; }
  int GetQueryLevel() const { return mQueryLevel; }
  void SetQueryLevel(int level) { mQueryLevel = level; }
  int GetEDLFormat() const { return mFormat; }
  void SetEDLFormat(int format) { mFormat = format; }
  // Made on first use; owned by the record.
  AttributeList* GetAttributeList() {
    if (!mAttributes) mAttributes = new AttributeList;
    return mAttributes;
  }
  // Takes the list (null: a new empty one).
  void SetAttributeList(AttributeList* list) {
    if (list != mAttributes) delete mAttributes;
    mAttributes = list ? list : new AttributeList;
  }

  // The key that names the track (two records of one track have equal keys).
  const char* GetInfoId() const { return mInfoId.c_str(); }
  void SetInfoId(const char* key) { mInfoId = key ? key : ""; }
  std::string GetKey() const { return mInfoId; }
  void UpdateInfoId();

  // Token n (from 1) of the sort string; "" for 0 or past the end.
  void ExtractSortToken(char* out, unsigned char n) const;
  // The first n tokens with the separators between them.
  void ExtractSortCompareString(char* out, unsigned char n) const;

 private:
  std::string mInfoId;
  std::string mSortString;
  std::string mTrackId, mTrackName, mProjectId, mVolumeName, mDataSetName;
  unsigned short mOrigTrackIndex = 0;
  AttributeList* mAttributes = nullptr;
  int mFormat = 7;
  unsigned short mTrackIndex = 255;
  int mQueryLevel = 0;
};

// Sort strings compared in upper case; equal strings keep arrival order.
class TrackQueryList : public TwRankedList<TrackQueryInfo> {
 public:
  explicit TrackQueryList(const char* levelName = nullptr)
      : mLevelName(levelName ? levelName : "") {}
  bool Rank(TrackQueryInfo* existing, TrackQueryInfo* newcomer) override {
    std::string a = existing->GetSortString(), b = newcomer->GetSortString();
    for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::strcmp(a.c_str(), b.c_str()) <= 0;
  }
  void SetLevelName(const char* name) { mLevelName = name ? name : ""; }
  const char* GetLevelName() const { return mLevelName.c_str(); }
  // The first record of that key (null for none).
  TrackQueryInfo* FindQueryInfo(const char* key) {
    for (TrackQueryInfo* r = Head(); r && key; r = GetNext(r))
      if (std::strcmp(r->GetInfoId(), key) == 0) return r;
    return nullptr;
  }
  TrackQueryInfo* FindQueryInfo(unsigned short index) {
    for (TrackQueryInfo* r = Head(); r; r = GetNext(r))
      if (r->GetTrackIndex() == index) return r;
    return nullptr;
  }

 private:
  std::string mLevelName;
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

// Groups in ascending number; a track belongs to one group at most. Every
// operation holds the table's lock.
class UserGroupsTable : public TwRankedList<UserGroup> {
 public:
  UserGroupsTable();
  ~UserGroupsTable() override;
  bool Rank(UserGroup* existing, UserGroup* newcomer) override {
    return existing->GetGroupNum() < newcomer->GetGroupNum();
  }
  UserGroup* FindGroup(uint32_t number);
  bool ContainsTrack(uint16_t track);
  bool ContainsGroupNumber(uint32_t number);
  // False when the number exists.
  bool AddNewGroup(const char* name, uint32_t number);
  void DeleteGroup(uint32_t number);
  // A null name becomes "Group %u".
  void SetGroupName(uint32_t number, const char* name);
  void RemoveTrackIfPresent(uint16_t track);
  void AddTrackToGroup(uint16_t track, uint32_t number);
  UserGroupsTable* Copy();

 private:
  CMutex* mLock;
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
