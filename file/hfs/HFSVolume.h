// The volume of an HFS or HFS+ disk on a SCSI or ATAPI id. Mounting opens the
// disk through the HFS engine; every file and folder operation needs the
// open engine volume and answers 16 "No volume" without it.
#pragma once

#include "file/filelib/FileVolume.h"

struct hfsvol;

class HFSVolume : public FileVolume {
 public:
  explicit HFSVolume(int id);
  ~HFSVolume() override;

  // Makes the engine known to the volume manager (FileSystem::RegisterHFS).
  static void Register();

  hfsvol* EngineVolume() const { return engine; }

  int Mount(int force) override;
  int Unmount(int force) override;
  int Update(int force) override;
  bool IsMounted() const override { return engine != nullptr; }
  int GetCapacity() override;
  long long Capacity() override { return capacity; }
  void Capacity(long long bytes) override { capacity = bytes; }

  Directory* RootDir() const override { return nullptr; }
  ::FAT* FAT() const override { return nullptr; }
  ::FAT* GetFAT() const override { return nullptr; }
  ::TrackBuffer* TrackBuffer() const override { return nullptr; }
  void BeVol(BVolume*) override {}
  BeDirectory* AppDir() override { return nullptr; }
  BeDirectory* MatchDir() override { return nullptr; }
  char const* FloppyMountPoint() override { return ""; }
  int UpdateRecoveryDirs() override { return 0; }
  int DeleteRecoveryDirFile() override { return 0; }

  int GetFileBuffer(FileBuffer** out, char const* path, int mode, bool longName,
                    bool viaNetwork) override;
  int FileOpen(FileBuffer** out, char const* path, int mode, bool longName,
               bool viaNetwork) override;
  int FileClose(FileBuffer* buffer) override;
  int CreateFile(char const*, unsigned char) override { return NoVolume(); }
  int ReserveFile(char const*, long long) override { return NoVolume(); }
  int RemoveFile(char const*) override { return NoVolume(); }
  int RenameFile(char const*, char const*) override { return NoVolume(); }
  int MoveFile(char const*, char const*) override { return NoVolume(); }
  int AttribFile(char const*, unsigned char, int) override { return NoVolume(); }
  int CopyFile(char const*, Directory const*, DirEntry const*, ProgressReporter*) override {
    return NoVolume();
  }
  int CopyFile(char const*, Directory const*, DirEntry const*, long long, long long,
               ProgressReporter*) override {
    return NoVolume();
  }
  int LoadFile(char const*, unsigned char** data, unsigned long* size) override;
  int LoadFile(char const*, FileImage*, int) override { return NoVolume(); }
  int RebuildFile(FileImage const*) override { return NoVolume(); }
  int CopyMorvuFileToHost(char const*, char const*, ProgressReporter*) override {
    return NoVolume();
  }
  int CopyVolWaveFileToRecovery() override { return 0; }
  int CompareRecoveryDirs() override { return 0; }

  int CreateDir(char const*, int, bool) override { return NoVolume(); }
  int RemoveDir(char const*, int, bool) override { return NoVolume(); }
  Directory* LoadDir(char const*) override { return nullptr; }
  int ChangeDir(char const*) override { return NoVolume(); }
  int CopyDir(char const*, char const*, int, ProgressReporter*) override { return 0; }
  int CountEntries(char const*, int*, int*, long long*, int) override { return NoVolume(); }
  int CountMatches(char*, int*) override { return NoVolume(); }
  int InitFindFirst(DirMatch*, char const*, unsigned char) override { return NoVolume(); }
  int InitFindFirst(char const*, unsigned char) override { return NoVolume(); }
  int DeInitFindFirst(DirMatch*) override { return 0; }
  bool IsFile(char const*, unsigned char) override { return false; }
  DirEntry* FindFile(char const*, unsigned char) override { return nullptr; }
  bool BeFindNext(DirMatch*, char*) override { return false; }

  int ReadCluster(void*, unsigned long) override { return NoVolume(); }
  int WriteCluster(void const*, unsigned long) const override { return 16; }
  int WriteClusters(void const*, unsigned long, unsigned long) const override { return 16; }
  int ReadSectors(void* buffer, unsigned long first, unsigned int count) override;
  int ReadSectors(void*, unsigned long, unsigned long, unsigned int) override { return 16; }
  int WriteSectors(void const* buffer, unsigned long first, unsigned int count) const override;
  int WriteSectors(void const*, unsigned long, unsigned long, unsigned long) const override {
    return 16;
  }

  unsigned long FirstLogicalCluster() override { return 0; }
  unsigned long NumLogicalClusters() override { return 0; }
  unsigned long LogicalCluster(unsigned long cluster) override { return cluster; }
  ClusterID RawAudioCluster(unsigned long) override { return ClusterID(); }
  ClusterID ReservedAudioCluster() override { return ClusterID(); }
  int ReclaimReservedClusters(int) override { return 0; }
  void LockFreeClusters(int) override {}
  bool IsBadCluster(unsigned long) override { return false; }
  unsigned long BadClusterCount() override { return 0; }
  int CheckCache(int) override { return 0; }
  int GetDir(Directory**, DirEntry*, Directory*) override { return NoVolume(); }

  // The explorer cursor over the HFS folder listing: nothing is listed
  // without an open engine volume.
  int GetShortName(char const*, char*) override { return NotFound(); }
  int MakePathName(char*) override { return NotFound(); }
  int MakeDirName(char*) override { return NotFound(); }
  int MakeLongFileName(char*) override { return NotFound(); }
  bool IsSubdir() override { return false; }
  bool HasDir() override { return false; }
  bool RootDirFlag() override { return false; }
  int SetToRootDir() override { return NotFound(); }
  int SetToParentDir(char*, char const*, char const*, unsigned long* flags) override;
  int OpenCurrentDirectory(char*, char*, unsigned long* flags) override;
  int SelectFile(char*, char const*, int, unsigned long* flags) override;
  int SelectFirstFile(char*, int, unsigned long* flags) override;
  int SelectLastFile(char*, int, unsigned long* flags) override;
  int SelectNextFile(char*, char, int, unsigned long* flags) override;
  int SelectNextFile(char*, int, unsigned long* flags, bool) override;
  int SelectPrevFile(char*, int, unsigned long* flags) override;
  int CurDirEntries() override { return 0; }
  bool FindFirst() override { return false; }
  bool FindNext() override { return false; }

  long long FileSize(char const*) override { return -1; }

  int UncacheDir(char const*) override { return 24; }
  void ClearFileListEntries() override;
  int LoadFileListEntries(char const*, int, int) override { return 0; }
  void SetFileListIter() override {}
  CFileManagementData* GetCurrentFileListEntry() override { return nullptr; }
  CFileManagementData* GetNextFileListEntry() override { return nullptr; }

  int NewFAT(int) override { return 0; }
  void ResetCache() override {}
  int UncacheDir(unsigned long) override { return 24; }
  void MarkYoungest(int) override {}
  void FlushOldest() override {}
  int UpdateCache(int) override { return 0; }
  bool IsCacheDirty() const override { return false; }

 private:
  int NoVolume() const { return 16; }
  static int NotFound();

  hfsvol* engine = nullptr;
  long long capacity = -1;
};
