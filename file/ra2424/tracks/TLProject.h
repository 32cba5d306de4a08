// The project kinds that know a folder layout on a kind of volume: a Mac
// project (files addressed by folder id and name), the OpenTL mixin with a
// project's own track and punch numbers, and the OpenTL projects on Mac,
// host ("/") and DOS ("\") volumes. Paths inside a project folder:
// "Audio Files" (".wav") and "Track Files" (no extension; ".trk" on DOS).
#pragma once

#include <cstdint>

#include "file/ra2424/OsMutex.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class MacAudioFolderInfo {
 public:
  MacAudioFolderInfo(const char* volumeName, uint32_t folderId);
  MacAudioFolderInfo(const MacAudioFolderInfo&) = delete;
  MacAudioFolderInfo& operator=(const MacAudioFolderInfo&) = delete;
  ~MacAudioFolderInfo();
  uint32_t GetFolderId() const { return mFolderId; }
  void SetFolderId(uint32_t id) { mFolderId = id; }
  const char* GetVolumeName() const { return mVolumeName; }

 private:
  uint32_t mFolderId;
  char* mVolumeName;
};

typedef TwFIFOList<MacAudioFolderInfo> MacAudioFoldersList;

class MacProject : public mxProject {
 public:
  MacProject(const char* projectId, const char* name, FileSpec* spec, uint32_t audioFolderId);
  // Unless an entry with exactly this volume name exists.
  void AddAudioFolder(const char* volumeName, uint32_t folderId);
  void SetUpdated() { mUpdated = 1; }
  bool IsUpdated() const { return mUpdated != 0; }
  uint32_t GetAudioParentId();
  MacAudioFoldersList& GetAudioFolders() { return mAudioFolders; }

  char* GenerateUniqueSoundFileName(const char* volumeName, const char* name,
                                    const char* spare) override;
  char* GenerateUniqueEDLFileName(const char* volumeName, const char* name) override;
  void GenAudioFilePath(const char* source, char* destination) override;
  void UpdateInfo() override;
  SoundFileList* GetProjectSoundFileList(const char* volumeName) override;
  // A data-set name ("%u:%s") not yet taken in that folder: the name cut to
  // 31 characters, ":" made "_", then a letter A to Z (and a to z) in its
  // last place. A new text (free with free()).
  char* GenerateFileName(const char* volumeName, const char* name, uint32_t folderId);

 protected:
  // The folder lookups of UpdateInfo without the flag.
  void LookUpAudioFolder();
  unsigned char mUpdated = 0;

 private:
  MacAudioFoldersList mAudioFolders;
};

// A project's own track and punch numbers, under a lock.
class TLProject {
 public:
  TLProject() : mLock(new CMutex(const_cast<char*>("TLProject"))) {}
  TLProject(const TLProject&) = delete;
  TLProject& operator=(const TLProject&) = delete;
  virtual ~TLProject() { delete mLock; }
  unsigned long NextTrackSeq();
  unsigned long NextPunchSeq();
  unsigned long CurrTrackSeq();
  unsigned long CurrPunchSeq();
  void StoreTrackSeq(unsigned long n);
  void StorePunchSeq(unsigned long n);

 private:
  unsigned long mTrackSeq = 0;
  unsigned long mPunchSeq = 0;
  CMutex* mLock;
};

// The sequence-number slots of the OpenTL kinds: a new punch number makes
// the project dirty so that it is written back; a track number does not.
#define TL_PROJECT_SEQUENCE_SLOTS                                      \
  unsigned long GetNextTrackSeq() override { return NextTrackSeq(); }  \
  unsigned long GetNextPunchSeq() override {                           \
    unsigned long const n = NextPunchSeq();                            \
    SetDirty(true);                                                    \
    return n;                                                          \
  }                                                                    \
  unsigned long GetCurrTrackSeq() override { return CurrTrackSeq(); }  \
  unsigned long GetCurrPunchSeq() override { return CurrPunchSeq(); }  \
  void SetCurrTrackSeq(unsigned long n) override { StoreTrackSeq(n); } \
  void SetCurrPunchSeq(unsigned long n) override { StorePunchSeq(n); } \
  bool SupportsMarkers() override { return true; }                     \
  int GetEDLFormat() override { return 7; }                            \
  void LoadSpecific(unsigned long machine) override { LoadMarkers(machine); }

class TLOnMacProject : public MacProject, public TLProject {
 public:
  TLOnMacProject(const char* projectId, const char* name, FileSpec* spec, uint32_t audioFolderId,
                 uint32_t trackFolderId);
  uint32_t GetTrackFilesParentId() const { return mTrackFolderId; }
  char* GenerateUniqueEDLFileName(const char* volumeName, const char* name) override;
  void GenTrackFilePath(const char* source, char* destination) override;
  void UpdateInfo() override;
  mxProject* MakeCopy() override;
  TL_PROJECT_SEQUENCE_SLOTS

 private:
  uint32_t mTrackFolderId;
};

// An OpenTL project on a natively mounted volume; the separator is "/"
// (TLOnDOSProject: "\").
class TLOnStdVolProject : public mxProject, public TLProject {
 public:
  TLOnStdVolProject(const char* projectId, const char* name, FileSpec* spec);
  ~TLOnStdVolProject() override;
  // The data-set name up to its last separator; empty without one; null
  // without a file spec.
  const char* GetProjectFolder() const { return mFolder; }

  char* GenerateUniqueSoundFileName(const char* volumeName, const char* name,
                                    const char* spare) override;
  char* GenerateUniqueEDLFileName(const char* volumeName, const char* name) override;
  void GenAudioFilePath(const char* source, char* destination) override;
  void GenTrackFilePath(const char* source, char* destination) override;
  SoundFileList* GetProjectSoundFileList(const char* volumeName) override;
  mxProject* MakeCopy() override;
  // "folder/sub-folder/name[_n]extension" not yet taken on the home volume,
  // counting from 2; null when the path would exceed 260 bytes. A new text
  // (free with free()).
  virtual char* GenerateFileName(const char* subFolder, const char* name, const char* extension);
  TL_PROJECT_SEQUENCE_SLOTS

 protected:
  TLOnStdVolProject(const char* projectId, const char* name, FileSpec* spec, char separator,
                    VolumeType volumeType);
  void GenNewFilePath(const char* source, const char* subFolder, char* destination);
  virtual mxProject* NewOfKind();
  char mSeparator;
  char* mFolder = nullptr;
};

class TLOnDOSProject : public TLOnStdVolProject {
 public:
  TLOnDOSProject(const char* projectId, const char* name, FileSpec* spec);
  char* GenerateUniqueSoundFileName(const char* volumeName, const char* name,
                                    const char* spare) override;
  char* GenerateUniqueEDLFileName(const char* volumeName, const char* name) override;
  // Taken names get a blank and a letter from "A" upward.
  char* GenerateFileName(const char* subFolder, const char* name, const char* extension) override;

 protected:
  mxProject* NewOfKind() override;
};
