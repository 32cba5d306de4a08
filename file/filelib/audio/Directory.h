// One folder of a FAT volume in memory: the root or a subdirectory, read
// whole and written back sector by sector. Entries are held in units (one
// cluster, or the whole fixed root region of a 12- or 16-bit volume); the
// same index addresses the same slot in the working table the recorder
// reads and, on a native Broadcast-WAV volume's AUDIO folder, in the disk
// table that is written (".WAV" files with their header cluster in front).
//
// A directory made from a path alone is a detached listing: entries are
// added by hand and it never touches a disk.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirtyMask.h"

class BwavHeaderInfo;
class FAT;
class Fault;
class FileBuffer;
class FileVolume;
class ProgressReporter;

class Directory {
 public:
  Directory(FileVolume* volume, DirEntry* entry, Directory* parent, unsigned int recoveryActive);
  // A detached listing; path is the folder's own path (drive letter, colon,
  // backslash-separated).
  Directory(FileVolume* volume, std::string path);
  ~Directory();
  Directory(Directory const&) = delete;
  Directory& operator=(Directory const&) = delete;

  FileVolume* Volume() const { return volume; }
  // The own entry in the parent (the private "~ROOT.DIR" of a FAT32 root);
  // null for a fixed root region.
  DirEntry* Entry() const { return entry; }
  Directory* Parent() const { return parent; }

  // ---- life ----
  int Initialize(int audioDir, int userSubDir);
  int Read();
  int Write();
  int Update(int force);
  int ReadSectors(unsigned long first, unsigned int count);
  int WriteSectors(unsigned long first, unsigned int count);
  // The volume sector of a directory sector (0 when the chain has none).
  unsigned long MapSector(unsigned long sector) const;
  int Grow(int units);
  int GrowReal(int units);
  int UnitCount(int units);
  void ResetUnit(DirEntry* unit);
  void SetDirty(DirEntry const* entry);
  void SetDirty(int unit);
  bool IsDirty() const { return dirty.IsDirty() != 0; }
  void IncLockCount() { ++lockCount; }
  void DecLockCount() {
    if (lockCount > 0) --lockCount;
  }
  bool IsLocked() const { return lockCount > 0; }
  int LockCount() const { return lockCount; }
  int CheckHotSwap(int fix);
  bool BadChain() const { return badChain; }

  // ---- volume check: entries against the chains, claimed in check ----
  int CheckIntegrity(::FAT* check, Fault* fault);
  int CheckFile(::DirEntry* e, ::FAT* check, Fault* fault);
  int CheckNormalFile(::DirEntry* e, ::FAT* check, Fault* fault);
  int CheckSubdirFile(::DirEntry* e, ::FAT* check, Fault* fault);
  // Size := clusters x cluster bytes, the chain ended after that many in
  // both tables (freed for 0).
  int TruncateFile(::DirEntry* e, ::FAT* check, unsigned long clusters);
  // On a native Broadcast-WAV volume: an entry from index 2 on (of the disk
  // table when there is one) with a printable name starts at the cluster;
  // its 8-character name goes to nameOut (9 bytes, may be null).
  bool IsClusterCrossLinked(unsigned long cluster, char* nameOut);

  // ---- access ----
  ::DirEntry* Entry(int index);
  ::DirEntry* RealEntry(int index);
  int EntryCount() const { return detached ? listed : entryCount; }
  int EntriesPerUnit() const { return static_cast<int>(unitSize / 32); }
  int EntryIndex(::DirEntry const* e) const;
  int NumEntries();
  unsigned long SectorCount() const { return sectorCount; }
  int Units() const { return static_cast<int>(units.size()); }
  unsigned long ClusterCount(::DirEntry const* e) const;
  unsigned long FirstCluster() const;
  unsigned long FirstCluster(::DirEntry const* e) const;
  void FirstCluster(::DirEntry* e, unsigned long cluster);
  unsigned long FirstRealCluster(::DirEntry const* e) const;
  void FirstRealCluster(::DirEntry* e, unsigned long cluster);
  bool HasRealEntries() const { return !real.empty(); }
  bool RootDirFlag() const { return entry == nullptr || entry == &rootEntry; }
  bool SubDirFlag() const { return !RootDirFlag(); }
  bool AnAudioDir() const { return audioDir; }
  void AnAudioDir(int flag) { audioDir = flag != 0; }
  bool AUserSubDir() const { return userSubDir; }
  void AUserSubDir(int flag) { userSubDir = flag != 0; }

  // ---- entries ----
  ::DirEntry* NewEntry(int atEnd);
  ::DirEntry* NewRealEntry(int atEnd);
  ::DirEntry* CreateEntry(char const* name, char const* ext, unsigned char attrib, int atEnd);
  ::DirEntry* CreateEntry(char const* pattern, unsigned char attrib);
  ::DirEntry* ResetEntry(char const* name, char const* ext, unsigned char attrib);
  ::DirEntry* ResetEntry(char const* pattern, unsigned char attrib);
  int FreeClusterChain(::DirEntry* e);
  int RemoveEntry(::DirEntry* e, int freeChain);
  int NameEntry(::DirEntry* e, char const* name);
  int RenameEntry(::DirEntry* e, char const* pattern);
  int Pattern(::DirEntry* e, char const* pattern);
  int MoveEntry(::DirEntry* dst, Directory* srcDir, ::DirEntry* src);
  int MoveEntry(Directory* srcDir, ::DirEntry* src);
  int MoveAudioEntry(::DirEntry* dst, Directory* srcDir, ::DirEntry* src);

  // ---- long names ----
  ::DirEntry* CreateLFNEntry(char const* longName, char const* ext, unsigned char attrib,
                             bool force);
  ::DirEntry* CreateLFNEntries(char const* shortName11, char const* utf16, int utf16Bytes);
  int UniqueShortName(char const* name, char const* ext, char* out);
  int FindShortName(unsigned char const* shortName11);
  static unsigned char CreateLFNCheckSum(char const* shortName11);
  int GetLongFileName(unsigned char* firstLfnEntry, char* out);
  ::DirEntry* RenameLFNEntry(::DirEntry* e, char const* longName, char const* ext,
                             unsigned char attrib);
  int RenameLFNEntries(::DirEntry* e, char const* shortName11, char const* utf16, int utf16Bytes);
  // A UTF-8 name that may be stored at all: no "/", "\", control
  // characters, "." or "..".
  static bool IsAcceptableName(char const* name);

  // ---- Broadcast-WAV header cluster ----
  int InsertWaveHeader(BwavHeaderInfo* info);
  // Whether a waiting header's file has no audio cluster yet (and no
  // header on disk): the header then waits for the next update.
  bool HeaderWaitsForAudio(BwavHeaderInfo const* info);
  unsigned long WriteBWAVHeader(BwavHeaderInfo* info, int useRecordCluster);
  // The RIFF and data sizes of a header on disk: those of a file restored
  // to its chain, or (cutOnly) of one cut shorter than its header says.
  int BWAVHeaderNewSize(unsigned long cluster, unsigned long dataBytes, bool cutOnly);
  // A wave file written through its working entry (an import) whose header
  // is already on disk: its disk entry and its header take the working
  // entry's size. 0 also when there is no header yet (it takes the size
  // when it is written).
  int WaveFollowsWorkingSize(::DirEntry* work);
  int BWAVHeaderNewInfo(unsigned long cluster, unsigned long dataBytes,
                        unsigned long long timeReference, char* description, int kind);
  unsigned long GetBWAVHeaderCluster(unsigned long index, int* isNew);
  int FixDirAndFatForWaveHdr(unsigned long headerCluster, unsigned long index);
  int GetBWAVHeaderProjectNumber(unsigned long cluster);
  int GetBWAVHeaderTrackNumber(unsigned long cluster);
  void GetBWAVHeaderDate(unsigned long cluster, char* out);
  void GetBWAVHeaderTime(unsigned long cluster, char* out);
  long long GetBWAVHeaderStartSample(unsigned long cluster);
  // The data size a header on disk gives; 0 without a header there.
  unsigned long GetBWAVHeaderDataBytes(unsigned long cluster);
  static void DumpBWAVHeader(unsigned char* header);
  // The header bytes of a cluster of C bytes into a zeroed buffer of C.
  static void BuildBWAVHeader(unsigned char* header, unsigned long clusterBytes,
                              BwavHeaderInfo const* info, bool wholeTimeReference,
                              unsigned long long timeReference);

  // ---- copies into this directory (statuses: 3, 18, 19, 21, 24, 25, 33 or
  // what the transfers answer); a failed copy leaves dst with the clusters
  // written so far for the caller to remove ----
  int CopyEntry(Directory const* src, DirEntry const* srcEntry, ProgressReporter* reporter);
  int CopyEntry(DirEntry* dst, Directory const* src, DirEntry const* srcEntry,
                ProgressReporter* reporter);
  // The cluster copy of a byte range between cluster-aligned audio volumes.
  int CopyEntry(DirEntry* dst, Directory const* src, DirEntry const* srcEntry, long long offset,
                long long count, ProgressReporter* reporter, int makeWave, int withHeader);
  static int CopyEntry(FileBuffer* dst, FileBuffer* src, long long offset, long long count,
                       unsigned char* buffer, int bufferBytes, ProgressReporter* reporter);
  // From a host file (a system path) or, with ftp, a network file.
  int CopyEntry(DirEntry* dst, char const* path, unsigned char* buffer, int bufferBytes, bool ftp,
                ProgressReporter* reporter);
  int CopyAudioEntry(DirEntry* dst, Directory const* src, DirEntry const* srcEntry,
                     ProgressReporter* reporter);
  int CopyAudioEntry(DirEntry* dst, char const* path, unsigned char* buffer, int bufferBytes,
                     bool ftp, ProgressReporter* reporter);
  int BackupEntry(int tape, DirEntry const* e, long long offset, long long count, int exactBlocks,
                  ProgressReporter* reporter, int withHeader) const;
  int RestoreEntry(int tape, DirEntry* dst, unsigned long bytes, int exactBlocks,
                   ProgressReporter* reporter);
  int RestoreAudioEntry(int tape, DirEntry* dst, unsigned long bytes, int exactBlocks,
                        ProgressReporter* reporter);
  // The whole folder on tape and back, in the older tape format: its own
  // image first, then its files.
  int Backup(int tape, ProgressReporter* reporter);
  int Restore(int tape, ProgressReporter* reporter);
  // ---- the audio folder's crash-recovery copy (a .DIR file on the system
  // disk, the disk table's sectors in order) ----
  // This run's file whole; 0 or 21, 19.
  int WriteRecoveryDir();
  // The sectors that changed since the last write; 1 when something was
  // written, else 0.
  int UpdateRecoveryDir();
  // 1 when the newest copy of the previous run holds what the folder
  // holds, else 0.
  int CompareRecoveryDir();
  int DeleteRecoveryDirFile();
  std::string const& RecoveryDirName() const { return recoveryDirName; }
  // After a crash: the files of the previous run's copy that were being
  // recorded and whose entries never reached the disk get them back, with
  // the header their records give; the count restored.
  // `usable` says whether a restored entry may take a first cluster (one
  // in use that no other file reaches).
  int RestoreRecordedEntries(std::function<bool(unsigned long)> const& usable);
  // The size the folder's copy gives the entry of that index when it names
  // the same file (its header cluster counted); 0 otherwise.
  unsigned long CopiedEntrySize(int index, ::DirEntry const* e);
  // Before the volume is opened for recording: the folder's copy as the
  // folder is now, no header records and no partial regions of an earlier
  // pass left in the copies.
  void RestartRecoveryCopies();
  // This run's copy begun, once the volume no longer holds its copies back.
  void BeginRecoveryCopy() {
    if (recoveryActive && audioDir && readFlag) StartRecoveryCopy();
  }
  // The header records of files being recorded (.HDR, 304 bytes a record:
  // 48 of the record, 256 of its description), started afresh by the
  // folder's Update(1). A new file starts with the records whose headers
  // are not on the disk yet.
  int WriteRecoveryWavHeaderFile();
  // The headers reached the disk: the header file emptied, no record kept.
  int DestroyRecoveryWavHeaders() {
    unsavedHeaders.clear();
    return WriteRecoveryWavHeaderFile();
  }
  // The crash-recovery task's changes of the copy, written at its next
  // second: a unit to take again from the folder, the copy grown to (or
  // set at) a unit count, a recorded file's entry at its file number.
  void SetRecoveryDirty(int unit);
  int GrowRecovery(int units);
  int RecoveryUnitCount(int units);
  int CopyRecoveryEntry(::DirEntry const* copy, int index);
  // Tells the crash-recovery task of a change (a message type of its
  // folder notices) of a folder that keeps a copy.
  void PostRecoveryNotice(int type, int value);
  // A record is kept until its file's header is on the disk (or the file
  // is gone): a restart of the header file meanwhile writes it again.
  int AddRecoveryWavHeader(BwavHeaderInfo* info, int unused);
  // A record that no volume open for recording let the task write: only
  // kept, for the header file's next start.
  void KeepRecoveryWavHeader(BwavHeaderInfo const* info);
  void TruncateRecoveryWavHeaders() { headerCount = 0; }
  int RecoveryWavHeaderCount() const { return headerCount; }
  std::string const& RecoveryWavHeaderName() const { return recoveryHdrName; }
  // The partial regions of the record lists (24 .REG files of 48-byte
  // records), written from their start again after the folder's Update(1).
  static constexpr int kRecoveryRegionLists = 24;
  int AddRecoveryRegion(int index, char const* record, int bytes);
  void TruncateRecoveryRegListFiles();
  std::string RecoveryRegionName(int index) const;
  // The file name of record list index's partial regions (in the disk's
  // recovery "projects" folder).
  static std::string RecoveryRegionLeaf(int index);
  // One cluster a call between memory and a file of dir, for the network
  // transfers: chunk 0 opens the file, lastChunk closes it (after writing,
  // the entry gets attribute 0 and the time of the write).
  int NetReadEntry(unsigned char* cluster, Directory* dir, ::DirEntry* e, int chunk, int lastChunk);
  int NetWriteEntry(unsigned char* cluster, Directory* dir, ::DirEntry* e, int chunk,
                    int lastChunk);
  // This directory's tree into dst; the first failure ends the walk.
  int CopyDir(Directory* dst, ProgressReporter* reporter, int makeWave);

  // ---- names ----
  void MakePathName(char* out, int index) const;
  void MakeDirName(char* out) const;
  int MakeFileName(char* shortName, char* longName, int index) const;
  void Dump() const;

  // ---- detached listings ----
  ::DirEntry* AddEntry();
  void LongName(int index, char const* name);

 private:
  // Reads or writes the whole folder, a unit a transfer.
  int AllSectors(int (Directory::*transfer)(unsigned long, unsigned int));
  ::FAT* Table() const;
  unsigned long BytesPerSector() const;
  unsigned long BytesPerClusterOfVolume() const;
  int AllocateUnits(int count);
  ::DirEntry* Slot(std::vector<std::unique_ptr<::DirEntry[]>> const& table, int index) const;
  ::DirEntry* Twin(::DirEntry const* e);
  // The entry with the attributes, stamped now, without size or clusters,
  // and marked dirty.
  ::DirEntry* StartedAnew(::DirEntry* e, unsigned char attrib);
  // Deletes the long-name pieces that stand directly before entry `index`
  // (back to the one flagged 0x40) and their twins, and marks them dirty.
  void EmptyLongNamePieces(int index);
  unsigned char* SectorBytes(std::vector<std::unique_ptr<::DirEntry[]>>& table,
                             unsigned long sector);
  // How many of the `most` sectors from `first` on (at disk `sector` and
  // at `bytes` of the table) lie one after the other in both; at least 1.
  unsigned int RunLength(std::vector<std::unique_ptr<::DirEntry[]>>& table, unsigned long first,
                         unsigned int most, unsigned long sector, unsigned char const* bytes);
  void TranslateDiskTable();
  bool IsFixedRoot() const { return entry == nullptr; }
  int ReadHeaderSectors(unsigned long cluster, unsigned char* out);
  int HeaderNumber(unsigned long cluster, int at, int width, char const* format);
  void HeaderText(unsigned long cluster, int at, int width, char* out);
  int ReadHeaderCluster(unsigned long cluster, std::unique_ptr<unsigned char[]>* out,
                        unsigned long* size);
  // The working entry of a copied twin: "SND", size less the header,
  // first audio cluster.
  int FinishAudioEntry(::DirEntry* dst);
  bool MapSharedAudio(Directory* dst, ::DirEntry* d, ::DirEntry const* e);
  // Names this run's copy, compares the previous one, writes this one.
  void StartRecoveryCopy();
  // The disk table's bytes as they would be written.
  std::vector<unsigned char> DiskImage();
  // Ends the chain after that many clusters in both tables (frees it for 0).
  void CutChain(::DirEntry* e, ::FAT* check, unsigned long clusters);

  FileVolume* volume;
  ::DirEntry* entry;
  Directory* parent;
  ::DirEntry rootEntry;
  unsigned long unitSize = 512;
  int entryCount = 0;
  unsigned long sectorCount = 0;
  ::DirtyMask dirty;
  std::vector<std::unique_ptr<::DirEntry[]>> units;
  std::vector<std::unique_ptr<::DirEntry[]>> real;
  int lockCount = 0;
  int nextNewEntry = 0;
  int nextNewRealEntry = 0;
  unsigned long firstSectorMark = 0;
  bool readFlag = false;
  bool recoveryActive = false;
  bool audioDir = false;
  bool userSubDir = false;
  bool badChain = false;
  // The crash-recovery copy: its file, the previous run's, what it holds.
  std::string recoveryDirName;
  std::string previousDirName;
  std::vector<unsigned char> recoveryImage;
  // Units of the copy to write at the next second; of them, the ones to
  // take from the folder first.
  std::vector<bool> recoveryWrite;
  std::vector<bool> recoveryStale;
  bool recoveryTruncate = false;
  std::string recoveryHdrName;
  int headerCount = 0;
  // Packed header records by file number, until the header is on the disk.
  std::map<uint32_t, std::vector<unsigned char>> unsavedHeaders;
  void ForgetSavedHeaders();
  int WriteHeaderRecord(std::vector<unsigned char> const& record);
  std::string recoveryRegDir;
  long regionOffsets[kRecoveryRegionLists] = {};
  // The file a network transfer has open between its calls.
  std::shared_ptr<void> netTransfer;
  // Detached listings.
  bool detached = false;
  std::string path;
  int listed = 0;
  std::vector<std::string> longNames;
};
