// The allocation table of a mounted FAT volume: the whole table in memory,
// the chains followed and changed there, a table of previous links beside
// it, and the changed sectors written back to both copies on disk.
//
// Entry values share one scheme built on the variant's reserved base (0xFF0,
// 0xFFF0, 0xFFFF0, 0xFFFFFF0): 0 free, 1 consumed (integrity check), base
// to base + 6 reserved (base + 3 the recorder's audio clusters), base + 7
// bad, base + 8 to base + 15 end of chain (written as base + 15).
//
// Metacluster volumes allocate in units of n consecutive raw clusters: the
// disk keeps the raw table, the working table is indexed by metacluster,
// and every change to the working table is repeated on the raw one. Any
// table width can carry them (a small native disk gets a 16-bit table);
// without metaclusters only the 32-bit table answers the raw-cluster
// operations.
//
// Changes, updates and allocation hold the file system's "fileSyncSem";
// reading single entries takes no lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ClusterID.h"
#include "file/filelib/audio/DirtyMask.h"

class BFile;
class BootSector;
class DirEntry;
class Fault;
class FileVolume;

class FAT {
 public:
  static constexpr int kFreeCacheSize = 128;

  // A dump stops where Abort answers nonzero.
  class DumpAborter {
   public:
    virtual ~DumpAborter() = default;
    virtual int Abort() { return 0; }
  };

  // Makes an empty table for the volume's boot sector; recovery: keep the
  // crash-recovery copy (only while MORVU_useCFTFlag is on).
  FAT(FileVolume* volume, bool recovery);
  virtual ~FAT();
  FAT(FAT const&) = delete;
  FAT& operator=(FAT const&) = delete;

  // Makes the variant the boot sector's system name asks for; null without
  // a boot sector or memory.
  static FAT* Create(FileVolume* volume, bool recovery);

  // ---- variant operations ----
  virtual unsigned long NextCluster(unsigned long n) const;
  virtual void SetNextCluster(unsigned long n, unsigned long value);
  virtual void SetNextRecoveryCluster(unsigned long n, unsigned long value);
  virtual unsigned long PrevCluster(unsigned long n) const;
  virtual void SetPrevCluster(unsigned long n, unsigned long value);
  virtual unsigned long FirstCluster(DirEntry const* entry) const;
  virtual void FirstRealCluster(DirEntry* entry, unsigned long value);
  virtual unsigned long FirstRealCluster(DirEntry const* entry) const;
  virtual void FirstCluster(DirEntry* entry, unsigned long value);
  virtual void SetRealClusterValue(unsigned long n, unsigned long value);
  virtual unsigned long NextRealCluster(unsigned long n, unsigned long count) const;
  virtual unsigned long FirstAudioCluster(DirEntry const* entry) const;
  virtual bool IsValidMetaCluster(unsigned long m) const;
  virtual int CompareRecoveryFat() const;
  virtual unsigned long NextCluster(unsigned long n, unsigned long count) const;
  virtual unsigned long PrevCluster(unsigned long n, unsigned long count) const;
  virtual void InitNext();

  // ---- life ----
  int Initialize();
  int Read();
  int Write();
  int Update();
  // The changed sectors with every entry freed since the disk last had it
  // still holding its old value there; the frees wait for the next
  // Update. A folder written between the two never leads into a cluster
  // that the disk already calls free.
  int UpdateLinks();
  bool IsDirty() const { return dirtyMask.IsDirty() != 0; }
  bool IsValid() const;

  // ---- values ----
  unsigned long FreeValue() const { return 0; }
  unsigned long ConsumedValue() const { return 1; }
  unsigned long ReservedValue() const { return base; }
  unsigned long RFSReservedValue() const { return base + 3; }
  unsigned long BadValue() const { return base + 7; }
  unsigned long LastValue() const { return base + 15; }
  bool IsFree(unsigned long v) const { return v == 0; }
  bool IsConsumed(unsigned long v) const { return v == 1; }
  bool IsUpdate(unsigned long v) const { return v == 1; }
  bool IsReserved(unsigned long v) const { return (v & base) == base && (v & 0xF) < 7; }
  bool IsRFSReserved(unsigned long v) const { return v == base + 3; }
  bool IsBad(unsigned long v) const { return v == base + 7; }
  bool IsLast(unsigned long v) const { return (v & base) == base && (v & 8) != 0; }
  bool IsData(unsigned long v) const { return IsLast(v) || (v >= 2 && v < units); }
  // A cluster number that may be followed.
  bool IsValidCluster(unsigned long v) const {
    return v >= 2 && v < units && !IsBad(v) && !IsReserved(v) && !IsLast(v);
  }

  // ---- chains ----
  unsigned long MetaToRealCluster(unsigned long m) const {
    return m < 2 || meta < 2 ? m : m * meta - k;
  }
  unsigned long RealToMetaCluster(unsigned long r) const {
    return r < 2 || meta < 2 ? r : (r + k) / meta;
  }
  bool IsValidMetaClusterChain(unsigned long m) const;
  // Clusters in the chain from n (0 for an invalid start or a loop).
  unsigned long ChainCount(unsigned long n) const;
  // The disk sector at a sector offset into the chain from cluster.
  unsigned long MapSector(unsigned long cluster, unsigned long sectorOffset) const;
  unsigned long BadClusterCount() const;

  // ---- volume check ----
  // Claims the chain from n in this (check) table: every cluster reached
  // becomes consumed; keepHead leaves the first one reserved (a wave
  // file's header). A chain that runs into a claimed cluster is a
  // cross-link.
  void ConsumeChain(unsigned long n, DirEntry const* entry, Fault* fault, bool keepHead);
  // What the check table shows unclaimed, counted and (with repair) saved
  // as root files or freed in this, the volume's, table.
  int CheckIntegrity(FAT* check, Fault* fault);

  unsigned long NumClusters() const { return units; }
  int FATCount() const { return 2; }
  int NibbleCount() const { return nibbles; }
  unsigned char IDByte() const { return next.empty() ? 0 : next[0]; }
  FileVolume* Volume() const { return volume; }
  unsigned MetaClusters() const { return meta; }
  // Raw entry n as the disk holds it.
  unsigned long RealCluster(unsigned long n) const {
    std::vector<unsigned char> const& t = meta > 1 ? raw : next;
    return ByteOf(n) + SpanOf(n) <= t.size() ? Get(t, n) : 0;
  }
  ::DirtyMask const& DirtyMask() const { return dirtyMask; }
  bool KeepsRecovery() const { return recovery; }
  // A volume mounted still open (a crash's copies waiting for the answer
  // to the unclosed-disk question) writes no copies of its own until it is
  // closed or opened for recording: until then the crashed run's copies are
  // the newest, whatever number of starts end before the answer.
  bool RecoveryHeld() const { return recoveryHeld; }
  // This run's copy begun from the table as the disk now holds it.
  void ReleaseRecovery();

  // ---- table sectors ----
  // Between the disk copy's sectors and the table held for the disk (the
  // raw table on metacluster volumes).
  int ReadSectors(int copy, unsigned long first, unsigned long count);
  int WriteSectors(int copy, unsigned long first, unsigned long count);

  // ---- allocation ----
  // The next free cluster of the cache, 0 when the volume is full; with
  // peek it stays free and cached.
  unsigned long GetNextFreeCluster(bool peek);
  unsigned long NextFreeCluster() { return GetNextFreeCluster(true); }
  unsigned long GetNextFreeAudioCluster(bool peek) { return GetNextFreeCluster(peek); }
  // A free cluster for recorded audio as the recorder's identifier (0 when
  // none); its number in *out; reserve marks it audio-reserved.
  ClusterID GetRawAudioCluster(unsigned long* out, bool reserve);
  ClusterID RawRFSCluster(unsigned long cluster) const;
  unsigned long LogicalCluster(unsigned long raw) const;
  void FillFreeCache(bool restart);
  bool IsInFreeCache(unsigned long cluster) const;
  void ResetFreeClusters(bool reclaim);
  void ReclaimRFSClusters(bool refill);
  // Free clusters less those held for wave headers; without wait 0 when
  // the file system is busy.
  unsigned long FreeClusterCount(bool wait);
  void SetFreeClusterCount(unsigned long n) { freeCount = n; }
  void IncrementWaveHDRClusterCount(unsigned long n);
  void DecrementWaveHDRClusterCount(unsigned long n);
  unsigned long WaveHDRClusterCount() const { return waveHeaderCount; }
  unsigned long ScanStart() const { return scanStart; }
  // A run of free clusters linked as one chain: its first, or 0.
  unsigned long GetContiguous(unsigned long count);
  unsigned long GetContiguous(unsigned long start, unsigned long count);
  unsigned long GetImportNextCluster(unsigned long ignored = 0);
  // One more cluster after last (0: the entry's first); 0 when none.
  unsigned long GrowChain(DirEntry* entry, unsigned long last);
  unsigned long GrowAudioChain(DirEntry* entry, unsigned long last);
  unsigned long GrowImportChain(DirEntry* entry, unsigned long last);
  unsigned long GrowContiguousChain(DirEntry* entry, unsigned long last, unsigned long count);
  // count more clusters at the chain's end: 0, or 33 when the disk is full.
  int ExtendChain(DirEntry* entry, unsigned long last, unsigned long count);
  int ExtendContiguousChain(DirEntry* entry, unsigned long last, unsigned long count);
  void FreeCluster(unsigned long cluster);
  int FreeChain(unsigned long cluster);

  // ---- the crash-recovery copy on the system disk ----
  // The table's .FAT file (a byte image of the table as the disk holds it)
  // in the disk's folder of the crash-recovery folder. Modes: 0 read, 1
  // write anew, 2 read and write the existing file. Statuses 0 or 21.
  int OpenRecoveryFatFile(unsigned int mode);
  void CloseRecoveryFatFile();
  // The whole recovery table into a new file.
  int WriteRecoveryFat();
  // The dirty sectors of the recovery table, in runs: 1 when it was dirty
  // and all was written, else 0 (the dirty marks stay for the next try).
  int UpdateRecoveryFat();
  int RecoveryFatWriteSectors(unsigned long sector, unsigned int count);
  // The newest copy of an earlier run whose size is this table's into the
  // recovery table; 0, 23 when there is none.
  int ReadRecoveryFat();
  // Posts a chain-link change to the crash-recovery task.
  void MessageSetNextCluster(unsigned long n, unsigned long value);
  // After a crash: adds to the table what the recovery table read back
  // knows and the disk does not (clusters the disk holds free or reserved
  // for recording, and chains the disk ends that grew into them); what the
  // disk holds in use stays. A link whose next cluster the copy holds free
  // (a copy interrupted between two of its sectors) ends its chain there.
  // Nothing is written.
  int RestoreRecoveryFat();
  // Before a volume is opened for recording: the recovery table becomes
  // the table as the disk now holds it, written where its copy differs.
  int RestartRecoveryFat();
  std::string const& RecoveryFatName() const { return recoveryFatName; }
  // The disk's folder in the crash-recovery folder (a system path), made
  // with its sub-folders when missing; empty when it cannot be had.
  static std::string RecoveryDiskFolder(int volumeId);

  // Entries first to last (0: to the end) in the log; the entry where it
  // stopped, or the aborter's answer.
  long Dump(unsigned long first, unsigned long last, DumpAborter* aborter, bool header) const;

 protected:
  // The variant's encoding of entry n in a table.
  virtual unsigned long Get(std::vector<unsigned char> const& table, unsigned long n) const = 0;
  virtual void Put(std::vector<unsigned char>& table, unsigned long n, unsigned long v) const = 0;
  // The raw cluster number a directory entry stores.
  virtual unsigned long StoredCluster(DirEntry const* entry) const;
  virtual void StoreCluster(DirEntry* entry, unsigned long value) const;
  static unsigned long StoredSplitCluster(DirEntry const* entry, unsigned highAt);
  static void StoreSplitCluster(DirEntry* entry, unsigned long value, unsigned highAt);
  // The raw-cluster operations mean something: a metacluster volume or a
  // 32-bit table.
  bool HasRawClusters() const { return meta > 1 || version == 3; }
  // The byte where entry n starts, and how many bytes it spans.
  virtual unsigned long ByteOf(unsigned long n) const = 0;
  virtual unsigned SpanOf(unsigned long n) const = 0;

  // Sets the nibbles and cuts the units to the entries the table holds.
  void Limit(unsigned bits);
  // Entries 0 and 1 and the units can be read and written.
  bool InTable(unsigned long n) const;
  // Entry 1 of the table that goes to disk (and of the working table).
  void PutFirst(unsigned long value);
  void MarkDirty(::DirtyMask& mask, unsigned long n) const;
  void KeepDiskValue(unsigned long n);
  void ForgetDiskValues();
  // The table that goes to disk.
  std::vector<unsigned char>& DiskTable() { return meta > 1 ? raw : next; }
  int TransferSectors(bool write, int copy, unsigned long first, unsigned long count);
  int WriteRuns(int copy, ::DirtyMask const& mask);
  int WriteDirtySectors();
  void KeepInRecoveryCopy();
  void InitPrev();
  unsigned long CountFree() const;
  void SetUpRecoveryTree();
  unsigned long GrowWith(DirEntry* entry, unsigned long last, unsigned long c);
  unsigned long ChainEnd(unsigned long last) const;
  ::BootSector* Boot() const;
  // Copies to read and write: both, or the active one when not mirrored.
  int Copies(int* copies) const;
  char const* Variant() const;

  FileVolume* volume;
  ::DirtyMask dirtyMask;
  ::DirtyMask recoveryMask;
  std::vector<unsigned char> next;       // working table
  std::vector<unsigned char> prev;       // previous links
  std::vector<unsigned char> raw;        // raw table (metacluster volumes)
  std::vector<unsigned char> recovered;  // crash-recovery copy
  // Disk-table entries changed since the table last went out, and the
  // value the disk holds of those that it holds in use.
  std::vector<bool> changed;
  std::map<unsigned long, unsigned long> diskValues;
  std::string recoveryFatName;    // its file, a system path
  std::string recoveryFatFolder;  // the disk's folder of table copies
  BFile* recoveryFile = nullptr;  // open during a write burst
  unsigned long units = 0;
  unsigned long freeCount = 0;
  int cacheCount = 0;
  int cachePos = 0;
  unsigned long scanStart = 2;
  unsigned long base = 0xFF0;
  unsigned long dumpMask = 0xFFF;
  int dumpDigits = 3;
  int dumpPerLine = 8;
  int dumpSeparator = 4;
  unsigned long sectorsPerFAT = 0;
  unsigned sectorSize = 512;
  unsigned long cache[kFreeCacheSize] = {};
  bool recovery = false;
  bool recoveryHeld = false;
  unsigned meta = 1;
  unsigned long k = 0;
  unsigned long waveHeaderCount = 0;
  int nibbles = 3;
  int version = 0;
};

// The 12- and 16-bit tables.
class DOSFAT : public FAT {
 public:
  using FAT::FAT;
};

class DOS12FAT : public DOSFAT {
 public:
  DOS12FAT(FileVolume* volume, bool recovery);

 protected:
  unsigned long Get(std::vector<unsigned char> const& t, unsigned long n) const override;
  void Put(std::vector<unsigned char>& t, unsigned long n, unsigned long v) const override;
  unsigned long ByteOf(unsigned long n) const override { return n * 3 / 2; }
  unsigned SpanOf(unsigned long) const override { return 2; }
};

class DOS16FAT : public DOSFAT {
 public:
  DOS16FAT(FileVolume* volume, bool recovery);

 protected:
  unsigned long Get(std::vector<unsigned char> const& t, unsigned long n) const override;
  void Put(std::vector<unsigned char>& t, unsigned long n, unsigned long v) const override;
  unsigned long ByteOf(unsigned long n) const override { return n * 2; }
  unsigned SpanOf(unsigned long) const override { return 2; }
};

class DOS20FAT : public FAT {
 public:
  DOS20FAT(FileVolume* volume, bool recovery);

 protected:
  unsigned long StoredCluster(DirEntry const* entry) const override;
  void StoreCluster(DirEntry* entry, unsigned long value) const override;
  unsigned long Get(std::vector<unsigned char> const& t, unsigned long n) const override;
  void Put(std::vector<unsigned char>& t, unsigned long n, unsigned long v) const override;
  unsigned long ByteOf(unsigned long n) const override { return n * 5 / 2; }
  unsigned SpanOf(unsigned long) const override { return 3; }
};

class DOS32FAT : public FAT {
 public:
  DOS32FAT(FileVolume* volume, bool recovery);

 protected:
  unsigned long StoredCluster(DirEntry const* entry) const override;
  void StoreCluster(DirEntry* entry, unsigned long value) const override;
  unsigned long Get(std::vector<unsigned char> const& t, unsigned long n) const override;
  void Put(std::vector<unsigned char>& t, unsigned long n, unsigned long v) const override;
  unsigned long ByteOf(unsigned long n) const override { return n * 4; }
  unsigned SpanOf(unsigned long) const override { return 4; }
};
