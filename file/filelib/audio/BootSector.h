// The boot area of a FAT drive: the partition sector (master boot record)
// and the boot sector with the reserved sectors after it, in the 16-bit
// generation (FAT12, FAT16, FAT20) and the 32-bit one (FAT32). The volume
// manager reads it to tell the kind of a medium; the initialisation lays a
// new one out and writes it.
//
// All multi-byte fields are little-endian; text fields are space-padded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One 16-byte entry of the partition table, a view into the partition
// sector's bytes.
class PartitionEntry {
 public:
  explicit PartitionEntry(unsigned char* bytes) : e(bytes) {}

  unsigned char BootFlag() const { return e[0]; }
  void BootFlag(unsigned char v) { e[0] = v; }
  unsigned char BeginHead() const { return e[1]; }
  void BeginHead(unsigned char v) { e[1] = v; }
  unsigned short BeginCyl() const { return Cyl(2); }
  void BeginCyl(unsigned short v) { Cyl(2, v); }
  unsigned char BeginSect() const { return e[2] & 0x3F; }
  void BeginSect(unsigned char v) { e[2] = static_cast<unsigned char>((e[2] & 0xC0) | (v & 0x3F)); }
  unsigned char SysType() const { return e[4]; }
  void SysType(unsigned char v) { e[4] = v; }
  unsigned char EndHead() const { return e[5]; }
  void EndHead(unsigned char v) { e[5] = v; }
  unsigned short EndCyl() const { return Cyl(6); }
  void EndCyl(unsigned short v) { Cyl(6, v); }
  unsigned char EndSect() const { return e[6] & 0x3F; }
  void EndSect(unsigned char v) { e[6] = static_cast<unsigned char>((e[6] & 0xC0) | (v & 0x3F)); }
  unsigned long BeginRelSect() const;
  void BeginRelSect(unsigned long v);
  unsigned long TotalSects() const;
  void TotalSects(unsigned long v);

  // Boot flag 0 or 0x80 and a FAT type (1, 4, 6, 11, 12).
  bool IsValid() const;
  void Clear();
  void Dump() const;

 private:
  // The 10-bit cylinder of a packed cylinder-sector word.
  unsigned short Cyl(int at) const {
    return static_cast<unsigned short>(e[at + 1] | ((e[at] & 0xC0) << 2));
  }
  void Cyl(int at, unsigned short v) {
    e[at] = static_cast<unsigned char>((e[at] & 0x3F) | ((v >> 2) & 0xC0));
    e[at + 1] = static_cast<unsigned char>(v & 0xFF);
  }

  unsigned char* e;
};

// The partition sector of a drive (one sector of its sector size).
class Partition {
 public:
  static constexpr int kCodeSize = 435;
  static constexpr int kTableOffset = 446;
  static constexpr unsigned char kExtTable = 0xBA;

  // A zero-filled sector with the built-in master boot code.
  Partition(int id, unsigned short sectorSize);

  // Reads sector 0; 37 when the table is not acceptable (bad types or
  // flags, more than one active entry, not exactly one valid entry).
  int Read();
  // Writes sector 0.
  int Write() const;
  void Dump();
  // New master boot code over bytes 0 to 434.
  void UpdateCode(unsigned char const* code);

  PartitionEntry Table(int n = 0) { return PartitionEntry(data.data() + kTableOffset + 16 * n); }
  // The n-th valid entry (from 0), or -1.
  int GetValidEntry(int n) const;
  // BeginRelSect of the first valid entry, or 0.
  unsigned long Bias() const;
  // Sets the first valid entry's BeginRelSect (nothing without one).
  void Bias(unsigned long sectors);

  unsigned char TableType() const { return data[445]; }
  void TableType(unsigned char type) { data[445] = type; }
  // The 8-character OEM name of this system's extended table ("" otherwise).
  char const* OEMName() const;
  void OEMName(char const* name);
  unsigned short BootID() const {
    return static_cast<unsigned short>(data[510] | (data[511] << 8));
  }
  void BootID(unsigned short id);
  bool IsValidPartition() const { return BootID() == 0xAA55; }
  bool IsExtTable() const { return TableType() == kExtTable; }
  unsigned char* DataBytes() { return data.data(); }
  unsigned char const* DataBytes() const { return data.data(); }
  int VolumeID() const { return volumeID; }

 private:
  int32_t volumeID;
  unsigned short sectorSize;
  std::vector<unsigned char> data;
  mutable char oem[9] = {};
};

// The FAT32 file-system information sector (512 bytes): the free cluster
// count and the next free cluster, in raw clusters.
class FreeSpace {
 public:
  static constexpr unsigned long kStartSig = 0x41615252;  // "RRaA"
  static constexpr unsigned long kExtSig = 0x61417272;    // "rrAa"
  static constexpr unsigned long kEndSig = 0xAA550000;

  // A view of 512 bytes (the object's own record without one).
  explicit FreeSpace(unsigned char* bytes = nullptr);
  // Views other bytes (its own record for null).
  void Bind(unsigned char* bytes) { s = bytes != nullptr ? bytes : own; }
  FreeSpace(FreeSpace const&) = delete;
  FreeSpace& operator=(FreeSpace const&) = delete;

  bool IsValid() const;
  void Reset();
  unsigned long FreeClusterCount() const;
  void FreeClusterCount(unsigned long count);
  unsigned long NextFreeCluster() const;
  void NextFreeCluster(unsigned long cluster);
  unsigned char const* DataBytes() const { return s; }

 private:
  unsigned char own[512] = {};
  unsigned char* s;
};

class BootSector {
 public:
  static constexpr int kSize = 512;

  // Reads a drive's boot sector (after its partition table when sector 0
  // holds one) and its reserved sectors, and makes the object of its
  // generation in *out (null when none could be made). Returns the read's
  // status.
  static int Read(int id, BootSector** out, unsigned short sectorSize);
  // A new boot area for a drive: FAT32 (version 3) gets the 32-bit
  // generation, every other version the 16-bit one, each with its code
  // sectors loaded and an empty partition sector. Null without memory.
  static BootSector* Create(int id, int fatVersion, unsigned short bytesPerSector);
  // The FAT version a disk of this size gets: 3 above 0x400000 sectors,
  // 1 above 20740, else 0.
  static int DesiredFATVersion(unsigned long totalSectors);

  virtual ~BootSector();
  BootSector(BootSector const&) = delete;
  BootSector& operator=(BootSector const&) = delete;

  // The sector carries the boot signature and a sane geometry.
  virtual bool IsValid() const;
  // Zeroes the data area; boot id 0xAA550000, extended boot signature 0x29.
  virtual void Reset();

  // ---- fields of the two generations ----
  virtual int DataSize() const = 0;
  virtual bool RootDirFixedFlag() const = 0;
  virtual unsigned long RootDirCluster() const = 0;
  virtual void RootDirCluster(unsigned long cluster) = 0;
  virtual unsigned long RootDirSectors() const = 0;
  virtual void RootDirSectors(unsigned long sectors) = 0;
  virtual unsigned long SectorsPerFAT() const = 0;
  virtual void SectorsPerFAT(unsigned long sectors) = 0;
  // The extended boot record, the same in both generations, where each
  // keeps it.
  unsigned char DriveNumber() const { return data[extended]; }
  void DriveNumber(unsigned char number) { data[extended] = number; }
  unsigned char ExtBootID() const { return data[extended + 2]; }
  void ExtBootID(unsigned char id) { data[extended + 2] = id; }
  unsigned long VolumeNumber() const { return Le32(extended + 3); }
  void VolumeNumber(unsigned long number) { Le32(extended + 3, number); }
  // The volume label (11 characters at most, trailing blanks removed); only
  // an extended boot record (signature 0x29) carries one.
  char const* VolumeLabel() const;
  void VolumeLabel(char const* label) { Text(extended + 7, 11, label); }
  char const* SystemName() const { return Text(extended + 18, 8, systemName); }
  void SystemName(char const* name) { Text(extended + 18, 8, name); }
  virtual unsigned FileSysVersion() const = 0;
  virtual void FileSysVersion(unsigned version) = 0;
  // Bits 0-3 the active table, bit 7 set: only that one is kept.
  virtual unsigned ExtendedFlags() const = 0;
  virtual void ExtendedFlags(unsigned flags) = 0;
  // 0xFFFF: none.
  virtual unsigned FreeSpaceSector() const = 0;
  virtual void FreeSpaceSector(unsigned sector) = 0;
  virtual unsigned BackupBootSector() const = 0;
  virtual void BackupBootSector(unsigned sector) = 0;
  // The crash-recovery open flag: 32 characters in the 32-bit generation's
  // reserved area; the 16-bit one has none ("" and no write).
  virtual char const* UnitSerialNumber() const = 0;
  virtual int UnitSerialNumber(char const* text) = 0;
  // Asked of the mounted volume's allocation table (0 without one); the
  // table keeps them, so the setters do nothing.
  virtual unsigned long FreeClusterCount() const;
  virtual void FreeClusterCount(unsigned long) {}
  virtual unsigned long NextFreeCluster() const;
  virtual void NextFreeCluster(unsigned long) {}
  // The free-space sector in the buffer when the volume has one, else the
  // object's own record.
  virtual ::FreeSpace* FreeSpace();
  virtual ::FreeSpace const* FreeSpace() const;

  // ---- common fields ----
  // The 8-character OEM name, terminated.
  char const* OEMName() const;
  void OEMName(char const* name);
  int VolumeID() const { return volumeID; }
  unsigned short BytesPerSector() const { return static_cast<unsigned short>(Le16(11)); }
  void BytesPerSector(unsigned short bytes) { Le16(11, bytes); }
  // The raw byte 0 stands for 256.
  unsigned SectorsPerCluster() const { return data[13] == 0 ? 256u : data[13]; }
  void SectorsPerCluster(unsigned sectors) {
    data[13] = static_cast<unsigned char>(sectors & 0xFF);
  }
  unsigned long BytesPerCluster() const {
    return static_cast<unsigned long>(BytesPerSector()) * SectorsPerCluster();
  }
  unsigned ReservedSectors() const { return Le16(14); }
  void ReservedSectors(unsigned sectors) { Le16(14, sectors); }
  unsigned TrueFATCount() const { return data[16]; }
  unsigned FATCount() const { return 2; }
  void FATCount(unsigned count) { data[16] = static_cast<unsigned char>(count); }
  // Stored as root-directory sectors; only the 16-bit generation keeps them.
  unsigned long RootDirEntries() const { return RootDirSectors() * BytesPerSector() / 32; }
  void RootDirEntries(unsigned long entries);
  unsigned OldTotalSectors() const { return Le16(19); }
  void OldTotalSectors(unsigned sectors) { Le16(19, sectors); }
  unsigned char MediaDescriptor() const { return data[21]; }
  void MediaDescriptor(unsigned char media) { data[21] = media; }
  unsigned SectorsPerTrack() const { return Le16(24); }
  void SectorsPerTrack(unsigned sectors) { Le16(24, sectors); }
  unsigned HeadCount() const { return Le16(26); }
  void HeadCount(unsigned heads) { Le16(26, heads); }
  unsigned long HiddenSectors() const;
  void HiddenSectors(unsigned long sectors) { Le32(28, sectors); }
  // The 16-bit field when it is not 0, else the 32-bit one; setting puts a
  // value below 65536 into the 16-bit field and 0 into the other, a larger
  // one the other way round.
  unsigned long TotalSectors() const;
  void TotalSectors(unsigned long sectors);
  unsigned long BootID() const { return Le32(508); }
  void BootID(unsigned long id) { Le32(508, id); }
  unsigned MetaClusters() const { return metaClusters; }
  void MetaClusters(unsigned count) { metaClusters = count == 0 ? 1 : count; }

  // ---- geometry ----
  // 0 FAT12, 1 FAT16, 2 FAT20, 3 FAT32, from the system name.
  int FATVersion() const;
  unsigned long SectorsPerCylinder() const {
    return static_cast<unsigned long>(SectorsPerTrack()) * HeadCount();
  }
  // The first sector of the volume on the drive: the partition's bias, or
  // where the boot sector was read.
  unsigned long FirstSector() const;
  unsigned long FirstFATSector(int copy = 0) const {
    return FirstSector() + ReservedSectors() + static_cast<unsigned long>(copy) * SectorsPerFAT();
  }
  unsigned long FirstDirSector() const { return FirstFATSector() + FATCount() * SectorsPerFAT(); }
  unsigned long FirstDataSector() const { return FirstDirSector() + RootDirSectors(); }
  // Sectors of the data area (0 when the tables fill the volume).
  unsigned long TotalDataSectors() const;
  // Raw clusters of the data area plus the two reserved numbers.
  unsigned long NumClusters() const { return TotalDataSectors() / SectorsPerCluster() + 2; }
  // The first sector of a cluster (a metacluster number on metacluster
  // volumes).
  unsigned long MapCluster(unsigned long cluster) const;
  unsigned long FATSectors() const { return 2 * SectorsPerFAT(); }
  // The data area's start in units of one metacluster from sector 0.
  unsigned long FirstRFSDataCluster() const {
    return FirstDataSector() / (static_cast<unsigned long>(SectorsPerCluster()) * metaClusters);
  }
  bool RFSAlignedFlag() const;
  unsigned long SectorCount(unsigned long bytes) const {
    return (bytes + BytesPerSector() - 1) / BytesPerSector();
  }
  unsigned ActiveFAT() const { return ExtendedFlags() & 0x0F; }
  bool IsFATMirrored() const { return (ExtendedFlags() & 0x80) == 0; }
  int DOSVersion() const { return ExtBootID() == 0x29 ? 64 : 48; }
  bool IsFreeSpaceDefined() const { return FreeSpaceSector() != 0xFFFF; }
  bool IsBackupBootDefined() const { return BackupBootSector() != 0xFFFF; }
  void MapBIOSSector(unsigned long sector, unsigned short* cylinder, unsigned short* head,
                     unsigned short* sectorInTrack) const;
  // Also how many sectors from there can move at once: to the end of the
  // track, at most count and at most 21.
  unsigned MapBIOSSectors(unsigned long sector, unsigned count, unsigned short* cylinder,
                          unsigned short* head, unsigned short* sectorInTrack) const;

  // Sets the OEM name "MORVU5.0", the system name and the sectors per FAT
  // for a FAT version; with pad, on a SCSI disk, grows the reserved area so
  // that the data area starts on a metacluster boundary; cuts the total
  // sectors to what the version's cluster limit can address.
  void SetFATVersion(int version, int pad);

  // The partition sector (unless noPartition or the floppy), then the boot
  // area at the partition's first sector (sector 0 with noPartition).
  // 0, 37 without a valid partition entry, or the write's status.
  int Write(int noPartition);
  // Reads the boot sector at the partition's bias (sector 0 without it) and
  // the reserved sectors after it: 37 without a valid entry or on the
  // floppy, 22 for a sector size other than the drive's or reserved
  // sectors 0 or above 511.
  int Read(bool withPartition);
  // Writes buffered sector n of the boot area.
  int UpdateSector(unsigned n);
  // New boot code for buffered sector n: sector 0 keeps the volume's own
  // data area, the free-space sector is never replaced.
  void UpdateCode(unsigned n, unsigned char const* code);
  // The free-space sector's counts (32-bit generation with one); written.
  int UpdateFreeSpace(unsigned long freeClusters, unsigned long nextFree);
  // The same with the counts of the mounted volume's allocation table.
  int UpdateFreeSpace();
  // One line per field in the log.
  void Dump() const;
  // Grows the buffer to n sectors, zero-filled; the old contents stay.
  void Grow(unsigned n);

  Partition* Part() const { return part; }
  unsigned char* DataBytes() { return data.data(); }
  unsigned char const* DataBytes() const { return data.data(); }
  unsigned SectorCount() const { return sectorCount; }
  unsigned short SectorSize() const { return sectorSize; }

 protected:
  BootSector(int id, unsigned short sectorSize, Partition* part, int extendedAt);

  unsigned Le16(int at) const { return data[at] | (data[at + 1] << 8); }
  void Le16(int at, unsigned v);
  unsigned long Le32(int at) const;
  void Le32(int at, unsigned long v);
  void Text(int at, int width, char const* text);
  char const* Text(int at, int width, char* out) const;

  Partition* part;
  int32_t volumeID;
  unsigned sectorCount = 1;
  unsigned short sectorSize;
  std::vector<unsigned char> data;
  unsigned metaClusters = 1;
  unsigned long firstSector = 0;
  mutable char oemName[9] = {};
  mutable char textBuffer[12] = {};
  mutable char systemName[9] = {};
  int const extended;  // the byte the extended boot record starts at
  ::FreeSpace ownFreeSpace;
};

// FAT12, FAT16 and FAT20: the extended record at byte 36 and a fixed root
// region after the tables.
class BootSector16 : public BootSector {
 public:
  BootSector16(int id, unsigned short sectorSize, Partition* part);
  bool IsValid() const override;
  int DataSize() const override { return 59; }
  bool RootDirFixedFlag() const override { return true; }
  unsigned long RootDirCluster() const override { return 0; }
  void RootDirCluster(unsigned long) override {}
  unsigned long RootDirSectors() const override;
  void RootDirSectors(unsigned long sectors) override;
  unsigned long SectorsPerFAT() const override { return Le16(22); }
  void SectorsPerFAT(unsigned long sectors) override { Le16(22, static_cast<unsigned>(sectors)); }
  unsigned FileSysVersion() const override { return 0; }
  void FileSysVersion(unsigned) override {}
  unsigned ExtendedFlags() const override { return 0; }
  void ExtendedFlags(unsigned) override {}
  unsigned FreeSpaceSector() const override { return 0xFFFF; }
  void FreeSpaceSector(unsigned) override {}
  unsigned BackupBootSector() const override { return 0xFFFF; }
  void BackupBootSector(unsigned) override {}
  char const* UnitSerialNumber() const override { return ""; }
  int UnitSerialNumber(char const*) override { return 0; }
};

// FAT32: the extended record at byte 64, the root folder in a cluster
// chain, a free-space sector among the reserved sectors.
class BootSector32 : public BootSector {
 public:
  BootSector32(int id, unsigned short sectorSize, Partition* part);
  bool IsValid() const override;
  ::FreeSpace* FreeSpace() override;
  ::FreeSpace const* FreeSpace() const override;
  int DataSize() const override { return 87; }
  bool RootDirFixedFlag() const override { return false; }
  unsigned long RootDirCluster() const override { return Le32(44); }
  void RootDirCluster(unsigned long cluster) override { Le32(44, cluster); }
  unsigned long RootDirSectors() const override { return 0; }
  void RootDirSectors(unsigned long) override {}
  unsigned long SectorsPerFAT() const override { return Le32(36); }
  void SectorsPerFAT(unsigned long sectors) override { Le32(36, sectors); }
  unsigned FileSysVersion() const override { return Le16(42); }
  void FileSysVersion(unsigned version) override { Le16(42, version); }
  unsigned ExtendedFlags() const override { return Le16(40); }
  void ExtendedFlags(unsigned flags) override { Le16(40, flags); }
  unsigned FreeSpaceSector() const override { return Le16(48); }
  void FreeSpaceSector(unsigned sector) override { Le16(48, sector); }
  unsigned BackupBootSector() const override { return Le16(50); }
  void BackupBootSector(unsigned sector) override { Le16(50, sector); }
  char const* UnitSerialNumber() const override;
  int UnitSerialNumber(char const* text) override;

 private:
  static constexpr size_t kUnitSerialAt = 1472;
  mutable ::FreeSpace sectorView;
  mutable char unitSerial[33] = {};
};
