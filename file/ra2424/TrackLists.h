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

// A project as the lists and the volume layer know it: display name, the
// project key and its file specs. The track layer completes it.
class mxProject {
 public:
  explicit mxProject(const char* displayName = nullptr);
  // The project owns the FileSpec given.
  mxProject(const char* projectId, const char* name, FileSpec* spec);
  virtual ~mxProject();
  const char* GetDisplayName() const { return mDisplayName; }
  const char* GetProjectId() const { return mProjectId; }
  virtual int GetEDLFormat() { return 255; }
  virtual bool IsDirty() { return false; }
  unsigned long GetNumTracks() const { return mNumTracks; }
  void IncNumTracks() { ++mNumTracks; }
  FileSpec* GetFirstFileSpec() { return mSpecs.Head(); }
  FileSpec* GetNextFileSpec(FileSpec* spec) { return mSpecs.GetNext(spec); }
  void AddFileSpec(FileSpec* spec) { mSpecs.PutTail(spec); }
  // Rate codes 0 to 2 are 44.1 kHz, the others 48 kHz; 4 at creation.
  int GetSampleRate() const { return mSampleRate; }
  void SetSampleRate(int code, bool) { mSampleRate = code; }
  // A new text (free with free()): the name followed by ".wav".
  virtual char* GenerateUniqueSoundFileName(const char* volumeName, const char* name,
                                            const char* spare);

 private:
  char* mDisplayName;
  char* mProjectId = nullptr;
  unsigned long mNumTracks = 0;
  int mSampleRate = 4;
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

class TrackQueryInfo {
 public:
  explicit TrackQueryInfo(const char* sortString = "")
      : mSortString(sortString ? sortString : "") {}
  virtual ~TrackQueryInfo() {}
  const char* GetSortString() const { return mSortString.c_str(); }

 private:
  std::string mSortString;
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

struct TL_TrackInfo {
  uint32_t mOrder1 = 0;
  uint32_t mOrder2 = 0;
};

// By the first ordering number, then the second; full ties rank the newcomer first.
class TL_TrackList : public TwRankedList<TL_TrackInfo> {
 public:
  bool Rank(TL_TrackInfo* existing, TL_TrackInfo* newcomer) override {
    if (existing->mOrder1 != newcomer->mOrder1) return existing->mOrder1 < newcomer->mOrder1;
    return existing->mOrder2 < newcomer->mOrder2;
  }
};

struct UserTrack {
  uint16_t mTrack = 0;
};

class UserGroup : public TwRankedList<UserTrack> {
 public:
  explicit UserGroup(uint16_t groupNum = 0) : mGroupNum(groupNum) {}
  uint16_t GetGroupNum() const { return mGroupNum; }
  bool Rank(UserTrack* existing, UserTrack* newcomer) override {
    return existing->mTrack < newcomer->mTrack;
  }

 private:
  uint16_t mGroupNum;
};

class UserGroupsTable : public TwRankedList<UserGroup> {
 public:
  bool Rank(UserGroup* existing, UserGroup* newcomer) override {
    return existing->GetGroupNum() < newcomer->GetGroupNum();
  }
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
