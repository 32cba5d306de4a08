// The abstract volume: the one interface through which the program uses any
// volume, the recorder's own audio disks, other FAT disks, the floppy, host
// drives, the network drive, optical media and HFS disks.
//
// The operations keep their table order (implementations and callers rely on
// it). Where this class gives a body it is the answer of a volume that does
// not support the operation: 16 "No volume" for mounting, formatting, system
// transfer, update, integrity check and unmount, false for the state
// queries, 0 for sizes and -1 for the waveform file name.
#pragma once

#include <cstdint>

#include "ClusterID.h"

class BootSector;
class BVolume;
class BeDirectory;
class CFileManagementData;
class DirEntry;
class DirMatch;
class Directory;
class FAT;
class Fault;
class FileBuffer;
class FileImage;
class ProgressReporter;
class TrackBuffer;

class FileVolume {
 public:
  // Ids of 10 and above (floppy, host and network drives) are read-only:
  // the host mounts them and the program uses them through host files.
  explicit FileVolume(int id);
  FileVolume(FileVolume const&) = delete;
  FileVolume& operator=(FileVolume const&) = delete;

  int VolumeID() const { return volumeID; }
  ::BootSector* BootSector() const { return bootSector; }
  // The drive letter of the id ("0" to "9", "A" to "J", "N").
  char DriveLetter() const;
  // Device type and sector size as the SCSI drive check reports them (the
  // check resets and waits for the drive: not a cheap query). Without a
  // drive: -1 and 512.
  int DeviceType() const;
  unsigned short SectorSize() const;
  // Copies the volume name (up to 255 characters and a terminator).
  void GetVolumeName(char* name) const;
  unsigned long MaxFileSize() const { return maxFileSize; }
  // A volume whose file system takes smaller files says so after its mount.
  void MaxFileSize(unsigned long size) { maxFileSize = size; }
  void EjectFlag(int flag) { ejectFlag = flag; }
  int ReadOnlyFlag() const { return readOnlyFlag; }
  void ReadOnlyFlag(int flag) { readOnlyFlag = flag; }
  int MediumChangeCount() const { return mediumChangeCount; }

  // 1
  virtual ~FileVolume();

  // Geometry of audio clusters (2 to 10).
  virtual unsigned long BytesPerCluster() const;        // 0x20000
  virtual unsigned long SamplesPerCluster() const;      // 0x10000
  virtual unsigned long UnusedBytesPerCluster() const;  // 0
  virtual bool IsRFSAligned() const;
  virtual bool IsNativeBWAV() const;
  virtual bool HasAudioMegaClusters() const;
  virtual int AudioMegaCount() const;                  // 1
  virtual unsigned long BytesPerAudioCluster() const;  // BytesPerCluster * AudioMegaCount
  virtual void Dump() const;

  // Mounting, formatting and state (11 to 30).
  virtual int Mount(int force);
  virtual int Initialize(char const* label, unsigned short sectorSize);
  virtual int TransferSystem(char const* path);
  virtual int TransferSystem(FileImage const* images);
  virtual int Unmount(int force);
  virtual void UnmountFloppy();
  virtual int Update(int force);
  virtual bool IsDirty() const;
  virtual bool IsMounted() const;
  virtual int CheckIntegrity(Fault* fault);
  virtual long long Capacity();
  virtual void Capacity(long long bytes);
  virtual int GetCapacity();
  // -1 when it cannot be measured.
  virtual long long FreeBytes();
  virtual long long FreeKBytes(int flag);
  // Reads the crash-recovery open mark; true when the volume counts as
  // closed (the mark is empty, unreadable or does not begin with "Qe").
  virtual bool ClosedForCFT(char* mark);
  virtual void CloseForCFT();
  virtual void OpenForCFT();
  virtual int AudioDirMatch();
  virtual void AudioDirMatch(int flag);

  // Structures and host objects (31 to 40): the audio volume's own objects,
  // null on other volumes.
  virtual Directory* RootDir() const = 0;
  virtual ::FAT* FAT() const = 0;
  virtual ::FAT* GetFAT() const = 0;
  virtual ::TrackBuffer* TrackBuffer() const = 0;
  virtual void BeVol(BVolume* volume) = 0;
  virtual BeDirectory* AppDir() = 0;
  virtual BeDirectory* MatchDir() = 0;
  virtual char const* FloppyMountPoint() = 0;
  virtual int UpdateRecoveryDirs() = 0;
  virtual int DeleteRecoveryDirFile() = 0;

  // Files by path (41 to 57); the path is the rest after the drive prefix.
  // File modes: 0 read, 1 write (create or replace), 2 read and write.
  virtual int GetFileBuffer(FileBuffer** out, char const* path, int mode, bool longName,
                            bool viaNetwork) = 0;
  // A failed open frees the buffer it made and leaves *out null; a failed
  // close leaves the buffer to the caller.
  virtual int FileOpen(FileBuffer** out, char const* path, int mode, bool longName,
                       bool viaNetwork) = 0;
  virtual int FileClose(FileBuffer* buffer) = 0;
  virtual int CreateFile(char const* path, unsigned char attributes) = 0;
  virtual int ReserveFile(char const* path, long long size) = 0;
  virtual int RemoveFile(char const* path) = 0;
  virtual int RenameFile(char const* path, char const* newName) = 0;
  virtual int MoveFile(char const* path, char const* newPath) = 0;
  virtual int AttribFile(char const* path, unsigned char attributes, int set) = 0;
  virtual int CopyFile(char const* path, Directory const* dir, DirEntry const* entry,
                       ProgressReporter* reporter) = 0;
  virtual int CopyFile(char const* path, Directory const* dir, DirEntry const* entry,
                       long long from, long long length, ProgressReporter* reporter) = 0;
  virtual int LoadFile(char const* path, unsigned char** data, unsigned long* size) = 0;
  virtual int LoadFile(char const* path, FileImage* image, int chainOnly) = 0;
  virtual int RebuildFile(FileImage const* image) = 0;
  virtual int CopyMorvuFileToHost(char const* hostPath, char const* volumePath,
                                  ProgressReporter* reporter) = 0;
  virtual int CopyVolWaveFileToRecovery() = 0;
  virtual int CompareRecoveryDirs() = 0;

  // Directories and matching (58 to 70).
  virtual int CreateDir(char const* path, int attributes, bool longName) = 0;
  virtual int RemoveDir(char const* path, int recursive, bool viaDirectory) = 0;
  virtual Directory* LoadDir(char const* path) = 0;
  virtual int ChangeDir(char const* path) = 0;
  virtual int CopyDir(char const* from, char const* to, int flag, ProgressReporter* reporter) = 0;
  virtual int CountEntries(char const* path, int* files, int* dirs, long long* bytes,
                           int recursive) = 0;
  virtual int CountMatches(char* pattern, int* count) = 0;
  virtual int InitFindFirst(DirMatch* match, char const* pattern, unsigned char attributes) = 0;
  virtual int InitFindFirst(char const* pattern, unsigned char attributes) = 0;
  virtual int DeInitFindFirst(DirMatch* match) = 0;
  virtual bool IsFile(char const* path, unsigned char attributes) = 0;
  virtual DirEntry* FindFile(char const* path, unsigned char attributes) = 0;
  virtual bool BeFindNext(DirMatch* match, char* name) = 0;

  // Raw clusters and sectors (71 to 77).
  virtual int ReadCluster(void* buffer, unsigned long cluster) = 0;
  virtual int WriteCluster(void const* buffer, unsigned long cluster) const = 0;
  virtual int WriteClusters(void const* buffer, unsigned long cluster,
                            unsigned long count) const = 0;
  virtual int ReadSectors(void* buffer, unsigned long first, unsigned int count) = 0;
  virtual int ReadSectors(void* buffer, unsigned long cluster, unsigned long sector,
                          unsigned int count) = 0;
  virtual int WriteSectors(void const* buffer, unsigned long first, unsigned int count) const = 0;
  virtual int WriteSectors(void const* buffer, unsigned long cluster, unsigned long sector,
                           unsigned long count) const = 0;

  // Cluster bookkeeping of the audio volume (78 to 88).
  virtual unsigned long FirstLogicalCluster() = 0;
  virtual unsigned long NumLogicalClusters() = 0;
  virtual unsigned long LogicalCluster(unsigned long cluster) = 0;
  virtual ClusterID RawAudioCluster(unsigned long cluster) = 0;
  virtual ClusterID ReservedAudioCluster() = 0;
  virtual int ReclaimReservedClusters(int write) = 0;
  virtual void LockFreeClusters(int lock) = 0;
  virtual bool IsBadCluster(unsigned long cluster) = 0;
  virtual unsigned long BadClusterCount() = 0;
  virtual int CheckCache(int flag) = 0;
  virtual int GetDir(Directory** out, DirEntry* entry, Directory* parent) = 0;

  // Explorer cursor of the volume (89 to 107). Names go to the caller's
  // buffer, the selected entry's flags to the last pointer; nothing found is
  // B_ENTRY_NOT_FOUND. Kinds: 0 any entry, 1 files only, 2 folders only.
  virtual int GetShortName(char const* longName, char* shortName) = 0;
  virtual int MakePathName(char* path) = 0;
  virtual int MakeDirName(char* name) = 0;
  virtual int MakeLongFileName(char* name) = 0;
  virtual bool IsSubdir() = 0;
  virtual bool HasDir() = 0;
  virtual bool RootDirFlag() = 0;
  virtual int SetToRootDir() = 0;
  virtual int SetToParentDir(char* name, char const* pattern, char const* leftName,
                             unsigned long* flags) = 0;
  virtual int OpenCurrentDirectory(char* path, char* name, unsigned long* flags) = 0;
  virtual int SelectFile(char* name, char const* wanted, int kind, unsigned long* flags) = 0;
  virtual int SelectFirstFile(char* name, int kind, unsigned long* flags) = 0;
  virtual int SelectLastFile(char* name, int kind, unsigned long* flags) = 0;
  virtual int SelectNextFile(char* name, char letter, int kind, unsigned long* flags) = 0;
  virtual int SelectNextFile(char* name, int kind, unsigned long* flags, bool wrap) = 0;
  virtual int SelectPrevFile(char* name, int kind, unsigned long* flags) = 0;
  virtual int CurDirEntries() = 0;
  virtual bool FindFirst() = 0;
  virtual bool FindNext() = 0;

  // 108: -1 when the file cannot be found.
  virtual long long FileSize(char const* path) = 0;

  // File-management list of the volume id and waveform name (109 to 115).
  virtual int UncacheDir(char const* name) = 0;
  virtual void ClearFileListEntries() = 0;
  virtual int LoadFileListEntries(char const* path, int recurse, int tag) = 0;
  virtual void SetFileListIter() = 0;
  virtual CFileManagementData* GetCurrentFileListEntry() = 0;
  virtual CFileManagementData* GetNextFileListEntry() = 0;
  virtual int RawWaveDataFileName(char* name);  // -1

  // Directory cache of the audio volume (116 to 122).
  virtual int NewFAT(int flag) = 0;
  virtual void ResetCache() = 0;
  virtual int UncacheDir(unsigned long firstCluster) = 0;
  virtual void MarkYoungest(int index) = 0;
  virtual void FlushOldest() = 0;
  virtual int UpdateCache(int force) = 0;
  virtual bool IsCacheDirty() const = 0;

  static constexpr int kVolumeNameSize = 256;
  static constexpr unsigned long kDefaultMaxFileSize = 0x7FF80000UL;

 protected:
  // FileOpen through GetFileBuffer, under the file system's lock: the
  // buffer opened, or freed with *out null when it does not open.
  int OpenThroughBuffer(FileBuffer** out, char const* path, int mode, bool longName,
                        bool viaNetwork);

  int32_t volumeID;
  ::BootSector* bootSector = nullptr;  // null until an implementation reads one
  int32_t cachedDirCount = 0;          // the two state words of the implementations
  int32_t mountCount = 0;
  int32_t ejectFlag = 0;
  int32_t readOnlyFlag;
  int32_t mediumChangeCount = 0;  // raised each time a floppy is given up
  char volumeName[kVolumeNameSize] = {};
  unsigned long maxFileSize = kDefaultMaxFileSize;
};
