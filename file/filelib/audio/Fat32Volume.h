// The volume of every FAT drive the recorder sees: its own audio disks and
// plain FAT32 disks on the SCSI and ATAPI ids 0 to 9, and the host drives
// (floppy, host-connected optical drive, boot volume, host drives, network
// drive) whose files the platform's own file system serves.
//
// Host drives. The rest of a path ("\PROJECTS\SYSTEM.TXT" or
// "/boot/home/x") names a file inside the drive's host folder, a system path
// (SystemPaths): "/boot" for the boot volume "C", the floppy's mount point
// "/boot/floppy" for "A", "/boot" for the network drive (mounted in a folder
// of the boot volume), and for "B" and "D" to "J" the folder of the attached
// host volume, "/<letter>" (a folder of the machine root's volumes folder)
// until one is attached. A rest that already lies inside that folder is taken
// as it stands; any other rest is taken relative to it. Backslashes separate
// components like slashes. A path that would leave the folder (through "..")
// or holds a NUL byte is refused: it names nothing.
//
// SCSI drives are read through the SCSI layer and the volume manager's
// sector routing; without a drive every operation answers that there is no
// volume.
#pragma once

#include <string>
#include <vector>

#include "CDList.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/FileVolume.h"

class BFile;

class Fat32Volume : public FileVolume {
 public:
  // device: the platform device number of the host volume to attach (host
  // drives other than "C" and the floppy); 0 for none.
  Fat32Volume(int id, int device);
  ~Fat32Volume() override;

  bool IsHostDrive() const { return volumeID >= 10; }
  // The drive's host folder (a system path); empty for SCSI ids.
  std::string const& HostRoot() const { return hostRoot; }
  // The platform device of the bound host volume, -1 when none.
  int BeDevice() const { return beDevice; }
  // Attaches the host folder of a mounted host volume and its name.
  void AttachHostFolder(char const* systemRoot, char const* name);
  // The system path a rest names on this host drive: 0, or
  // B_PERMISSION_DENIED for a path that would leave the drive's folder,
  // B_BAD_VALUE for a null or malformed one, 16 on a SCSI id.
  int HostPath(char const* rest, std::string* systemPath) const;

  unsigned long BytesPerCluster() const override;
  unsigned long SamplesPerCluster() const override;
  unsigned long UnusedBytesPerCluster() const override;
  bool IsRFSAligned() const override;
  bool IsNativeBWAV() const override;
  bool HasAudioMegaClusters() const override;
  int AudioMegaCount() const override;
  void Dump() const override;

  int Mount(int force) override;
  int Initialize(char const* label, unsigned short sectorSize) override;
  int TransferSystem(char const* path) override;
  int TransferSystem(FileImage const* images) override;
  int Unmount(int force) override;
  void UnmountFloppy() override;
  int Update(int force) override;
  bool IsDirty() const override;
  bool IsMounted() const override;
  int CheckIntegrity(Fault* fault) override;
  long long Capacity() override { return capacity; }
  void Capacity(long long bytes) override { capacity = bytes; }
  int GetCapacity() override;
  long long FreeBytes() override;
  long long FreeKBytes(int flag) override;
  bool ClosedForCFT(char* mark) override;
  void CloseForCFT() override;
  // The copies a mount of the volume still open held back, begun.
  void ReleaseRecoveryCopies();
  void OpenForCFT() override;
  // After a crash, with the volume mounted: the newest earlier copy of the
  // table is taken when it differs, file sizes follow their chains and
  // clusters nothing reaches are freed; the volume is then closed. 0 also
  // when the copy matched; 23 without a copy.
  int RecoverFromCFT();
  // Frees the clusters in use that no file or folder reaches (a crash
  // between a table write and the folder writes that lead into it leaves
  // them); audio-reserved clusters stay. The count freed; nothing written.
  int FreeLostClusters();
  int AudioDirMatch() override { return audioDirMatch; }
  void AudioDirMatch(int flag) override { audioDirMatch = flag; }

  Directory* RootDir() const override { return root; }
  ::FAT* FAT() const override { return table; }
  ::FAT* GetFAT() const override { return table; }
  ::TrackBuffer* TrackBuffer() const override { return nullptr; }
  void BeVol(BVolume* volume) override;
  BeDirectory* AppDir() override { return nullptr; }
  BeDirectory* MatchDir() override { return nullptr; }
  char const* FloppyMountPoint() override { return floppyMountPoint; }
  // The cached audio folders' crash-recovery copies: written where they
  // changed, or this run's files removed.
  int UpdateRecoveryDirs() override;
  int DeleteRecoveryDirFile() override;

  int GetFileBuffer(FileBuffer** out, char const* path, int mode, bool longName,
                    bool viaNetwork) override;
  int FileOpen(FileBuffer** out, char const* path, int mode, bool longName,
               bool viaNetwork) override;
  int FileClose(FileBuffer* buffer) override;
  int CreateFile(char const* path, unsigned char attributes) override;
  int ReserveFile(char const* path, long long size) override;
  int RemoveFile(char const* path) override;
  int RenameFile(char const* path, char const* newName) override;
  int MoveFile(char const* path, char const* newPath) override;
  int AttribFile(char const* path, unsigned char attributes, int set) override;
  int CopyFile(char const* path, Directory const* dir, DirEntry const* entry,
               ProgressReporter* reporter) override;
  int CopyFile(char const* path, Directory const* dir, DirEntry const* entry, long long from,
               long long length, ProgressReporter* reporter) override;
  int LoadFile(char const* path, unsigned char** data, unsigned long* size) override;
  int LoadFile(char const* path, FileImage* image, int chainOnly) override;
  int RebuildFile(FileImage const* image) override;
  int CopyMorvuFileToHost(char const* hostPath, char const* volumePath,
                          ProgressReporter* reporter) override;
  int CopyVolWaveFileToRecovery() override;
  int CompareRecoveryDirs() override;

  int CreateDir(char const* path, int attributes, bool longName) override;
  int RemoveDir(char const* path, int recursive, bool viaDirectory) override;
  Directory* LoadDir(char const* path) override;
  int ChangeDir(char const* path) override;
  int CopyDir(char const* from, char const* to, int flag, ProgressReporter* reporter) override;
  int CountEntries(char const* path, int* files, int* dirs, long long* bytes,
                   int recursive) override;
  int CountMatches(char* pattern, int* count) override;
  int InitFindFirst(DirMatch* match, char const* pattern, unsigned char attributes) override;
  int InitFindFirst(char const* pattern, unsigned char attributes) override;
  int DeInitFindFirst(DirMatch* match) override;
  bool IsFile(char const* path, unsigned char attributes) override;
  DirEntry* FindFile(char const* path, unsigned char attributes) override;
  bool BeFindNext(DirMatch* match, char* name) override;

  int ReadCluster(void* buffer, unsigned long cluster) override;
  int WriteCluster(void const* buffer, unsigned long cluster) const override;
  int WriteClusters(void const* buffer, unsigned long cluster, unsigned long count) const override;
  int ReadSectors(void* buffer, unsigned long first, unsigned int count) override;
  int ReadSectors(void* buffer, unsigned long cluster, unsigned long sector,
                  unsigned int count) override;
  int WriteSectors(void const* buffer, unsigned long first, unsigned int count) const override;
  int WriteSectors(void const* buffer, unsigned long cluster, unsigned long sector,
                   unsigned long count) const override;

  unsigned long FirstLogicalCluster() override { return 2; }
  unsigned long NumLogicalClusters() override;
  unsigned long LogicalCluster(unsigned long cluster) override;
  ClusterID RawAudioCluster(unsigned long cluster) override;
  ClusterID ReservedAudioCluster() override;
  int ReclaimReservedClusters(int write) override;
  void LockFreeClusters(int lock) override;
  bool IsBadCluster(unsigned long cluster) override;
  unsigned long BadClusterCount() override;
  int CheckCache(int flag) override;
  int GetDir(Directory** out, DirEntry* entry, Directory* parent) override;

  int GetShortName(char const* longName, char* shortName) override;
  int MakePathName(char* path) override;
  int MakeDirName(char* name) override;
  int MakeLongFileName(char* name) override;
  bool IsSubdir() override;
  bool HasDir() override { return match.Dir() != nullptr; }
  bool RootDirFlag() override;
  int SetToRootDir() override;
  int SetToParentDir(char* name, char const* pattern, char const* leftName,
                     unsigned long* flags) override;
  int OpenCurrentDirectory(char* path, char* name, unsigned long* flags) override;
  int SelectFile(char* name, char const* wanted, int kind, unsigned long* flags) override;
  int SelectFirstFile(char* name, int kind, unsigned long* flags) override;
  int SelectLastFile(char* name, int kind, unsigned long* flags) override;
  int SelectNextFile(char* name, char letter, int kind, unsigned long* flags) override;
  int SelectNextFile(char* name, int kind, unsigned long* flags, bool wrap) override;
  int SelectPrevFile(char* name, int kind, unsigned long* flags) override;
  int CurDirEntries() override;
  bool FindFirst() override;
  bool FindNext() override;
  // The explorer's questions about the current entry (or a given one).
  bool IsValidDir();
  bool IsValidDir(DirMatch* m, DirEntry* e);
  // A "DSET<n>" folder of folder holding DSETnn.TXT, .TMP or .BYE.
  bool IsDSET(char const* folder, char const* name);
  bool IsHiddenEntry();
  bool IsHiddenEntry(DirMatch* m, DirEntry* e);
  bool IsValidEntry(int type);
  int GetValidEntry(char* name, int* flags);
  int GetValidEntry(char* name, int* flags, DirEntry* e);

  long long FileSize(char const* path) override;

  int UncacheDir(char const* name) override;
  void ClearFileListEntries() override;
  int LoadFileListEntries(char const* path, int recurse, int tag) override;
  void SetFileListIter() override;
  CFileManagementData* GetCurrentFileListEntry() override;
  CFileManagementData* GetNextFileListEntry() override;
  int RawWaveDataFileName(char* name) override;

  int NewFAT(int noRecovery) override;
  void ResetCache() override;
  int UncacheDir(unsigned long firstCluster) override;
  void MarkYoungest(int index) override;
  void FlushOldest() override;
  int UpdateCache(int force) override;
  bool IsCacheDirty() const override;

  static constexpr int kCacheSize = 99;
  int CachedDirCount() const { return cachedDirCount; }
  Directory* CachedDir(int index) const {
    return index >= 0 && index < cachedDirCount ? cache[index] : nullptr;
  }
  // The entry found by the own cursor's last lookup.
  DirEntry* CurrentEntry() const { return currentEntry; }

 private:
  // A host path that names a folder (a host drive's files live in one).
  static bool IsHostFolder(std::string const& path);
  CDList<CFileManagementData>* OwnFileList() const;
  // Per table cluster, whether a file or folder of the disk reaches it;
  // with resize, the sizes of files shorter than their chains (and of wave
  // files longer) follow the chains.
  std::vector<bool> ReachedClusters(bool resize);
  // Frees what is in use and not reached; the count.
  int FreeUnreachedClusters(std::vector<bool> const& reached);
  int MountSCSI();
  // A new volume's empty allocation tables (both copies) and its root
  // folder holding only the label, laid after the boot sector just read.
  int WriteEmptyTables();
  int WriteEmptyRoot(char const* label);
  // Marks the clusters of the drive's primary and grown defects bad in the
  // table; a drive that cannot list them is left as it is.
  void MarkDefects();
  static constexpr int kDefectRoom = 1024;
  // Reads the boot sector when the volume holds none (readHere then set).
  int HoldBootSector(bool* readHere);
  // Host-drive halves of the path operations.
  int HostStatus(int status) const;
  int NewHostFile(char const* path, BFile* created);
  // 0 when a cluster may be moved by the named call: the volume mounted and
  // not a host drive, and the cluster inside the table (one outside it
  // would reach outside the data area).
  int CheckCluster(char const* call, unsigned long cluster) const;
  // The path lookup behind InitFindFirst; current receives the first match
  // of each folder on the way when given.
  int Lookup(DirMatch* m, char const* path, unsigned char filter, DirEntry** current);
  int LookupFirst(DirMatch* m, char const* path, unsigned char filter, int missing, DirEntry** e);
  // Removes one cache slot (the directory destroyed), and first the
  // folders cached below it.
  void DropCached(int index);
  bool IsEvictable(Directory const* dir) const;
  // A new file entry in the cursor's folder named by the path's last
  // component: 8.3 only on an audio volume unless longName, else with a
  // long name.
  DirEntry* CreateNamedEntry(DirMatch* m, char const* path, unsigned char attrib, bool longName);
  // The SCSI-volume halves of the path operations.
  int AudioGetFileBuffer(FileBuffer** out, char const* path, int mode, bool longName);
  int AudioCreateFile(char const* path, unsigned char attributes);
  int AudioReserveFile(char const* path, long long size);
  int AudioRemoveFile(char const* path);
  int AudioRenameFile(char const* path, char const* newName);
  int AudioMoveFile(char const* path, char const* newPath);
  int AudioAttribFile(char const* path, unsigned char attributes, int set);
  int AudioLoadFile(char const* path, unsigned char** data, unsigned long* size);
  int AudioLoadFile(char const* path, FileImage* image, int chainOnly);
  int AudioRebuildFile(FileImage const* image);
  int AudioCreateDir(char const* path, int attributes, bool longName);
  int AudioRemoveDir(char const* path, int recursive, bool viaDirectory);
  int AudioCountEntries(char const* path, int* files, int* damaged, long long* bytes,
                        int recursive);
  int AudioCountMatches(char const* pattern, int* count);
  int HostInitFindFirst(char const* pattern);
  // The explorer cursor's steps on the own match.
  bool IsDamaged(DirMatch const* m, DirEntry const* e) const;
  int EnterOwn(char const* pattern);
  void SelectOwn(DirEntry* e, char* out, unsigned long* flags);
  void RestoreOwn(DirEntry* e, int index, char* out, unsigned long* flags);
  std::string OwnName() const;
  long long HostFileSize(char const* path);

  std::string hostRoot;  // system path of a host drive's folder
  int beDevice = -1;     // platform device number of the bound host volume
  bool floppyMounted = false;
  char floppyMountPoint[256] = "/boot/floppy";
  void ReleaseHostFloppy();
  long long capacity = -1;
  int32_t audioDirMatch = 1;
  CGenDListIterator fileListIter;
  bool fileListIterSet = false;
  Directory* root = nullptr;
  ::FAT* table = nullptr;
  ::TrackBuffer* trackBuffer = nullptr;
  Directory* cache[kCacheSize] = {};
  int recoveryFlag = 0;
  DirMatch match;
  DirEntry* currentEntry = nullptr;
};
