// The volume of an HFS disk on a SCSI id, over the HFS engine: mounting,
// files and folders by path, the explorer's listing and cursor. Operations
// that only the recorder's own audio volumes have give fixed answers.
#pragma once

#include <string>

#include "CDList.h"
#include "file/filelib/host/HFSDirEntry.h"
#include "file/filelib/records/FileVolume.h"
#include "file/hfs/hfs.h"

class HFSDirMatch;

// One listed entry with everything the engine told of it.
class HFSListEntry : public HFSDirEntry {
 public:
  // The base class gets what a listing shows: name, folder or file, and the Finder flags narrowed
  // to 16 bits. The engine's record is copied whole, so the entry does not depend on the caller's
  // buffer.
  explicit HFSListEntry(hfsdirent const& e)
      : HFSDirEntry(e.name, (e.flags & HFS_ISDIR) != 0, static_cast<unsigned short>(e.fdflags)),
        entry(e) {}
  // Kept for its ids: MakePathName uses cnid for a folder and parid for a file to find where the
  // walk to the root starts.
  hfsdirent entry;
};

// A volume is constructed with an id, then mounted, then listed with GetDirectory or
// InitFindFirst, after which the Select and Find methods move a cursor through that listing. The
// engine pointer tells whether it is mounted, and the methods that reach the disk through the
// engine test it first. The FAT, cache and cluster calls of the base class have no counterpart
// here and answer with constants.
class HFSVolume : public FileVolume {
 public:
  explicit HFSVolume(int id);
  ~HFSVolume() override;

  // Makes the engine known to the volume manager (FileSystem::RegisterHFS).
  static void Register();

  // Null while nothing is mounted. The volume keeps ownership, and the pointer is dead after
  // Unmount.
  hfsvol* EngineVolume() const { return engine; }

  unsigned long BytesPerCluster() const override;
  unsigned long SamplesPerCluster() const override;
  unsigned long UnusedBytesPerCluster() const override;
  void Dump() const override;

  int Mount(int force) override;
  int Initialize(char const* label, unsigned short sectorSize) override;
  int TransferSystem(char const* path) override;
  int TransferSystem(FileImage const* images) override;
  int Unmount(int force) override;
  void UnmountFloppy() override {}
  // Does not track writes: it says true even just after Update.
  bool IsDirty() const override { return true; }
  bool IsMounted() const override { return engine != nullptr; }
  int CheckIntegrity(Fault*) override { return 1; }
  // The stored figure, -1 until Mount or GetCapacity has worked it out. It is not cleared by
  // Unmount.
  long long Capacity() override { return capacity; }
  void Capacity(long long bytes) override { capacity = bytes; }
  int GetCapacity() override;
  long long FreeBytes() override;
  long long FreeKBytes(int flag) override;

  // An HFS volume has no directory, FAT or track buffer objects, so code that works on volumes in
  // general must be ready for null here.
  Directory* RootDir() const override { return nullptr; }
  ::FAT* FAT() const override { return nullptr; }
  ::FAT* GetFAT() const override { return nullptr; }
  ::TrackBuffer* TrackBuffer() const override { return nullptr; }
  void BeVol(BVolume*) override {}
  BeDirectory* AppDir() override { return nullptr; }
  BeDirectory* MatchDir() override { return nullptr; }
  char const* FloppyMountPoint() override { return nullptr; }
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
  int RenameFile(char const* from, char const* to) override;
  int MoveFile(char const* from, char const* to) override;
  int AttribFile(char const* path, unsigned char attributes, int set) override;
  int CopyFile(char const* path, Directory const* dir, DirEntry const* entry,
               ProgressReporter* reporter) override;
  // The end of both CopyFile forms, as the shorter one forwards to it.
  int CopyFile(char const*, Directory const*, DirEntry const*, long long, long long,
               ProgressReporter*) override {
    return -1;
  }
  int LoadFile(char const*, unsigned char**, unsigned long*) override { return -1; }
  int LoadFile(char const*, FileImage*, int) override { return -1; }
  int RebuildFile(FileImage const*) override { return -1; }
  int CopyMorvuFileToHost(char const*, char const*, ProgressReporter*) override { return -1; }
  int CopyVolWaveFileToRecovery() override;
  int CompareRecoveryDirs() override;

  int CreateDir(char const* path, int attributes, bool longName) override;
  int RemoveDir(char const* path, int recursive, bool viaDirectory) override;
  Directory* LoadDir(char const*) override { return nullptr; }
  int ChangeDir(char const* path) override;
  int CopyDir(char const* from, char const* to, int flag, ProgressReporter* reporter) override;
  int CountEntries(char const* path, int* files, int* dirs, long long* bytes,
                   int recursive) override;
  int CountMatches(char* pattern, int* count) override;
  // A plain DirMatch is refused; the overload for HFSDirMatch further down does the work.
  int InitFindFirst(DirMatch*, char const*, unsigned char) override { return -1; }
  int InitFindFirst(char const* pattern, unsigned char attributes) override;
  int DeInitFindFirst(DirMatch*) override { return 0; }
  bool IsFile(char const* path, unsigned char attributes) override;
  DirEntry* FindFile(char const*, unsigned char) override { return nullptr; }
  bool BeFindNext(DirMatch*, char*) override { return false; }

  int ReadCluster(void* buffer, unsigned long cluster) override;
  int WriteCluster(void const* buffer, unsigned long cluster) const override;
  int WriteClusters(void const* buffer, unsigned long cluster, unsigned long count) const override;
  int ReadSectors(void* buffer, unsigned long first, unsigned int count) override;
  int ReadSectors(void*, unsigned long, unsigned long, unsigned int) override { return 0; }
  int WriteSectors(void const* buffer, unsigned long first, unsigned int count) const override;
  int WriteSectors(void const*, unsigned long, unsigned long, unsigned long) const override {
    return -1;
  }

  unsigned long FirstLogicalCluster() override { return 0; }
  unsigned long NumLogicalClusters() override { return 0; }
  unsigned long LogicalCluster(unsigned long) override { return 0; }
  ClusterID RawAudioCluster(unsigned long) override { return ClusterID(0); }
  ClusterID ReservedAudioCluster() override { return ClusterID(0); }
  int ReclaimReservedClusters(int) override { return 0; }
  void LockFreeClusters(int) override {}
  bool IsBadCluster(unsigned long) override { return false; }
  unsigned long BadClusterCount() override { return 0; }
  int CheckCache(int flag) override;
  int GetDir(Directory** out, DirEntry* entry, Directory* parent) override;

  int GetShortName(char const* longName, char* shortName) override;
  int MakePathName(char* path) override;
  int MakeDirName(char* name) override;
  int MakeLongFileName(char* name) override;
  bool IsSubdir() override;
  bool HasDir() override { return true; }
  // Id 2 is the root in HFS. Before the first listing the id is 0, so this is false until a folder
  // is listed or SetToRootDir is called.
  bool RootDirFlag() override { return currentDirId == 2; }
  int SetToRootDir() override;
  int SetToParentDir(char* name, char const* pattern, char const* childName,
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

  // The size is not looked up by path; -1 stands apart from an empty file.
  long long FileSize(char const*) override { return -1; }

  int UncacheDir(char const*) override { return 0; }
  void ClearFileListEntries() override {}
  int LoadFileListEntries(char const*, int, int) override { return 0; }
  void SetFileListIter() override {}
  CFileManagementData* GetCurrentFileListEntry() override { return nullptr; }
  CFileManagementData* GetNextFileListEntry() override { return nullptr; }

  int NewFAT(int flag) override;
  void ResetCache() override;
  int UncacheDir(unsigned long firstCluster) override;
  void MarkYoungest(int index) override;
  void FlushOldest() override;
  int UpdateCache(int flag) override;
  bool IsCacheDirty() const override;

  // Flushes the engine volume; 0 when none is mounted. The manager's
  // Update(int) (at unmount-all) flushes the same way rather than failing.
  int Update();
  // The argument is ignored. Both forms have to be declared here, since an Update in this class
  // hides the inherited ones.
  int Update(int) override { return Update(); }
  // Lists a folder (caller's path, "\" or "/" separated) as the current one.
  int GetDirectory(char* path, int, int);
  // The same listing into a match object, leaving this volume's own alone.
  int GetDirectory(HFSDirMatch* match, char* path, int, int);
  // Lists the pattern's folder into the match's own list, so a search can run while the explorer's
  // cursor stays where it is.
  int InitFindFirst(HFSDirMatch* match, char const* pattern, unsigned char attributes);
  // These two move the same cursor as FindFirst and FindNext but stop at folders, so mixing the
  // two pairs continues from wherever the other left it.
  bool FindFirstDir();
  bool FindNextDir();
  bool IsValidDir(DirEntry*) { return true; }
  void SetNodeToRoot() {}
  // A caller's path as the engine's: X:\DIR\FILE becomes ::DIR:FILE.
  static std::string ConvertPathName(char const* source);
  int InitForHFSData();

  // Points into the listing, so it is valid only until the next GetDirectory for this volume
  // empties that.
  HFSListEntry const* Cursor() const { return cursor; }
  unsigned long ListedDirId() const { return listedDirId; }
  unsigned long CurrentDirId() const { return currentDirId; }

 private:
  // The one status for a selection that finds nothing, B_ENTRY_NOT_FOUND, distinct from the -1 of
  // a folder that cannot be listed.
  static int NotFound();
  // Adds to the tail of into without emptying it; both GetDirectory forms empty theirs beforehand.
  // It also moves the engine's current folder to the one listed.
  int List(CDList<HFSDirEntry>* into, char* path, unsigned long* id);
  // The engine path of a caller's path, with the engine's directory set to
  // the root for paths that start at the drive.
  std::string EnginePath(char const* path);
  // These four search the listing by kind, 1 for files, 2 for folders, others for both. They
  // return null at either end and leave the cursor alone; Select moves it.
  HFSListEntry* First(int kind) const;
  HFSListEntry* Last(int kind) const;
  HFSListEntry* After(HFSListEntry const* e, int kind) const;
  HFSListEntry* Before(HFSListEntry const* e, int kind) const;
  int Select(HFSListEntry* e, char* name, unsigned long* flags);

  // Owned by this object: set by Mount, released and cleared by Unmount, which the destructor
  // calls if need be. Null means not mounted.
  hfsvol* engine = nullptr;
  // The divisor that turns the engine's block size into a sector count, so it must not be 0; 4096
  // bytes make 8 sectors.
  unsigned sectorSize = 512;
  // Holds HFSListEntry objects only, as List creates them all. The static_casts in the cursor
  // methods depend on this.
  CDList<HFSDirEntry> listing;
  // Either null or an entry of listing, so it has to be reset whenever the listing is emptied.
  HFSListEntry* cursor = nullptr;
  // The caller's path as given, before EnginePath, cut to 255 characters. CreateDir lists from it
  // again.
  char currentPath[256] = {};
  // The folder the listing came from, 0 before the first one. IsFile puts the engine back to it.
  unsigned long listedDirId = 0;
  // Set together with listedDirId by GetDirectory, but SetToRootDir changes this one alone, so the
  // two can differ.
  unsigned long currentDirId = 0;
  long long capacity = -1;
};
