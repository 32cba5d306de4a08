// The HFS+ engine's mount table: detection of the volume kind of a disk, the
// Apple partition map, mounting (volume header, allocation bitmap, B-trees),
// unmounting and the transfer of the volume header.
#include <cstring>
#include <utility>
#include <vector>

#include "file/hfs/BigEndianFields.h"
#include "file/hfs/HPlus.h"
#include "file/scsi/SCSI.h"

// Keeps one record per bus, id and partition, and carries it from detection through mounting to
// unmounting. GetPartInfo fills in where each partition lies, DetectVolType decides the kind, and
// MountPart reads the volume header, checks it and then builds the bitmap and B-trees. Each step
// uses record fields set by the one before, so the order matters: sector size and start before any
// read, and a checked header before the trees. Callers number partitions from 1, while the table
// counts from 0. InitHPlus resets the table and must run before the first mount.
HMNT_RECORD hmountrec[kMountBuses][kMountIds][kMountParts];

namespace {

bool InTable(unsigned char bus, unsigned char id) { return bus < kMountBuses && id < kMountIds; }

// 512-byte sectors of the whole device; 0 when unknown.
unsigned long DeviceSectors(unsigned char id, unsigned long sectorSize) {
  unsigned long blocks = 0, length = 0;
  if (SCSI::GetDriveSize(id, &blocks, &length) != 0 || length == 0) return 0;
  // Scales device blocks to 512-byte sectors: 1000 blocks of 2048 bytes give 4000. Results beyond
  // 32 bits are held at the maximum, because 0 already means unknown.
  unsigned long long const n = static_cast<unsigned long long>(blocks) * (sectorSize / 512);
  return n > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<unsigned long>(n);
}

template <class Io, class Mdb>
void MdbFields(Io& io, Mdb& d) {
  // One list serves both reading and writing, so the two directions cannot drift apart. The order
  // of the fields is their order on disk; moving one shifts everything after it.
  bigendian::Walk(io, d.signature, d.createDate, d.modifyDate, d.attributes, d.filesInRoot,
                  d.bitmapStart, d.allocPtr, d.numAllocBlocks, d.allocBlockSize, d.clumpSize,
                  d.firstAllocBlock, d.nextCatalogID, d.freeBlocks, d.volumeName, d.backupDate,
                  d.sequence, d.writeCount, d.extentsClump, d.catalogClump, d.foldersInRoot,
                  d.fileCount, d.folderCount, d.finderInfo, d.embedSignature, d.embedStart,
                  d.embedCount, d.extentsSize, d.extentsExtents, d.catalogSize, d.catalogExtents);
}

// The volume header up to its forks, which start at byte 112.
template <class Io, class Header>
void VHFields(Io& io, Header& v) {
  // The field order is the disk layout here as well, shared by ReadVH and WriteVH.
  bigendian::Walk(io, v.signature, v.version, v.attributes, v.lastMountedVersion,
                  v.journalInfoBlock, v.createDate, v.modifyDate, v.backupDate, v.checkedDate,
                  v.fileCount, v.folderCount, v.blockSize, v.totalBlocks, v.freeBlocks,
                  v.nextAllocation, v.rsrcClumpSize, v.dataClumpSize, v.nextCatalogID, v.writeCount,
                  v.encodingsHigh, v.encodingsLow, v.finderInfo);
}

void ReadMdb(HFSMdbFields& d, unsigned char const* b) {
  bigendian::Reader io{b};
  MdbFields(io, d);
}

void WriteMdb(HFSMdbFields const& d, unsigned char* b) {
  bigendian::Writer io{b};
  MdbFields(io, d);
}

void ReadVH(HMNT_RECORD* m, unsigned char* b) {
  bigendian::Reader io{b};
  VHFields(io, m->vh);
  unsigned char* p = b + 112;
  // GetForkData returns the position 80 bytes further on, so the forks are read from bytes 112,
  // 192, 272 and so on.
  for (auto& fork : m->forks) p = GetForkData(&fork, p, 8);
}

void WriteVH(HMNT_RECORD* m, unsigned char* b) {
  bigendian::Writer io{b};
  VHFields(io, std::as_const(m->vh));
  // The startup file's fork keeps the bytes the disk holds.
  int at = 112;
  // Each call returns where the next fork starts. Extents beyond extentsPerRecord are not written
  // and keep what the buffer already holds.
  for (int i = 0; i < 4; ++i) at = PutForkData(b, at, &m->forks[i], m->extentsPerRecord);
}

// Sanity of an HFS+ volume header before anything is built on it.
int CheckVolumeHeader(HMNT_RECORD* m) {
  // Run after ReadVolInfo and before MountTrees. The tests are ordered so that the block size is
  // known to be at least 512 before it is divided.
  HPlusVHFields const& v = m->vh;
  if (v.signature != 0x482B) return cNotHFSDisk;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000 & 2999 is
  // not.
  if (v.blockSize < 512 || (v.blockSize & (v.blockSize - 1)) != 0 || v.totalBlocks == 0)
    return cInvalidValue;
  unsigned long long const sectors =
      static_cast<unsigned long long>(v.totalBlocks) * (v.blockSize / 512);
  if (m->limitSectors != 0 && sectors > m->limitSectors) return cPartitionTooBig;
  // Narrows the limit from the partition to the volume itself, so later transfers through this
  // record stop at the volume's end: 1000 blocks of 4096 bytes allow 8000 sectors.
  if (sectors <= 0xFFFFFFFFull) m->limitSectors = static_cast<unsigned long>(sectors);
  // Every fork the engine relies on lies inside the volume.
  for (int f = 0; f < 3; ++f)
    for (auto const& e : m->forks[f].extents)
      if (static_cast<unsigned long long>(e.startBlock) + e.blockCount > v.totalBlocks)
        return cBadExtent;
  return 0;
}

// The bitmap's result does not fail the mount; B-trees that cannot be read
// do, and what was built goes again.
int MountTrees(HMNT_RECORD* m) {
  BMapMount(m);
  if (int const s = BTreeMount(m); s != 0) {
    BMapUnMount(m);
    m->catalog = BT_HEADER{};
    m->extents = BT_HEADER{};
    return s;
  }
  // The mounted flag is set last, so a failure above leaves a record that MountPart does not take
  // for a mounted one.
  m->hash.assign(kHashBuckets, nullptr);
  m->mounted = true;
  return 0;
}

}  // namespace

// Decodes one 80-byte fork: logical size, clump size, total blocks and eight extents. Only the
// first count extents are taken; the rest are zeroed so no stale extent remains. Returns the
// position just after the fork.
unsigned char* GetForkData(UForkData* fork, unsigned char* p, long count) {
  if (fork == nullptr || p == nullptr) return nullptr;
  unsigned long high, low;
  GetLogicalSize(p, &high, &low);
  fork->logicalSizeHigh = static_cast<uint32_t>(high);
  fork->logicalSizeLow = static_cast<uint32_t>(low);
  fork->clumpSize = static_cast<uint32_t>(Get32BitWord(p + 8));
  fork->totalBlocks = static_cast<uint32_t>(Get32BitWord(p + 12));
  for (long i = 0; i < 8; ++i) {
    if (i < count) {
      // Each extent takes 8 bytes from offset 16, start before count, so extent 2 is at bytes 32
      // and 36.
      fork->extents[i].startBlock = static_cast<uint32_t>(Get32BitWord(p + 16 + 8 * i));
      fork->extents[i].blockCount = static_cast<uint32_t>(Get32BitWord(p + 20 + 8 * i));
    } else {
      fork->extents[i] = {0, 0};
    }
  }
  return p + 80;
}

int PutForkData(unsigned char* p, int position, UForkData const* fork, long count) {
  if (p == nullptr || fork == nullptr) return 12;
  unsigned char* q = p + position;
  PutLogicalSize(fork->logicalSizeHigh, fork->logicalSizeLow, q);
  Put32BitWord(fork->clumpSize, q + 8);
  Put32BitWord(fork->totalBlocks, q + 12);
  // With a count below 8 the remaining extent bytes of the buffer stay as they were.
  for (long i = 0; i < count && i < 8; ++i) {
    Put32BitWord(fork->extents[i].startBlock, q + 16 + 8 * i);
    Put32BitWord(fork->extents[i].blockCount, q + 20 + 8 * i);
  }
  return position + 80;
}

// Takes the partition number counted from 1 and returns null for anything outside the table.
HMNT_RECORD* MountRecord(unsigned char bus, unsigned char id, int partition) {
  if (!InTable(bus, id) || partition < 1 || partition > kMountParts) return nullptr;
  return &hmountrec[bus][id][partition - 1];
}

// Replaces the record with a default one and writes nothing to disk, so pending header changes in
// it are dropped. The index counts from 0, unlike MountRecord's partition.
void InitMountrec(unsigned char bus, unsigned char id, unsigned short index) {
  if (!InTable(bus, id) || index >= kMountParts) return;
  hmountrec[bus][id][index] = HMNT_RECORD{};
}

int InitHPlus() {
  for (int b = 0; b < kMountBuses; ++b)
    for (int i = 0; i < kMountIds; ++i)
      for (int p = 0; p < kMountParts; ++p)
        InitMountrec(static_cast<unsigned char>(b), static_cast<unsigned char>(i),
                     static_cast<unsigned short>(p));
  InitByteMaskArray();
  InitDirectoryCache();
  return InitOpenCatRecTable();
}

// Loads the volume's sector 2, its byte 1024, into the record. Only kVolHFS selects the HFS layout
// with 3 extents per record; other kinds are read as an HFS+ header with 8. A caller's buffer must
// hold 512 bytes and receives the raw sector.
int ReadVolInfo(unsigned long kind, HMNT_RECORD* m, unsigned char* buffer) {
  if (m == nullptr) return cInvalidValue;
  if (m->sectorSize == 0) {
    int status = 0;
    unsigned long const size = GetSectorSize(m->bus, m->id, &status);
    // Transfer works in 512-byte units, so a device sector that is not a multiple of that cannot
    // be addressed.
    if (size == 0 || size % 512 != 0) return status != 0 ? status : cSectorSizeMismatch;
    m->sectorSize = static_cast<unsigned short>(size);
  }
  unsigned char local[512];
  unsigned char* b = buffer != nullptr ? buffer : local;
  int const s = MacReadSector(m, 2, 1, b, nullptr);
  if (s != 0) return s;
  if (kind == kVolHFS) {
    m->extentsPerRecord = 3;
    ReadMdb(m->mdb, b);
  } else {
    m->extentsPerRecord = 8;
    ReadVH(m, b);
  }
  return 0;
}

// Reads the sector before overlaying the fields, so bytes the field lists do not cover are
// preserved. With nothing changed it succeeds without touching the disk.
int WriteVolInfo(HMNT_RECORD* m) {
  if (m == nullptr) return cInvalidValue;
  if (!m->headerDirty) return 0;
  unsigned char b[512];
  if (MacReadSector(m, 2, 1, b, nullptr) != 0) return m->kind == kVolHFS ? -1 : cScsiReadError;
  if (m->kind == kVolHFS)
    WriteMdb(m->mdb, b);
  else
    WriteVH(m, b);
  if (int const s = MacWriteSector(m, 2, 1, b, nullptr); s != 0) return s;
  // Cleared only after the write succeeds, so a failed write can be tried again.
  m->headerDirty = 0;
  return 0;
}

// Returns how many Apple_HFS partitions it found and fills records 0 upward for them. A read error
// part way returns the number found so far with status set, so callers need to look at both
// values.
int GetPartInfo(unsigned char bus, unsigned char id, int* status) {
  int local = 0;
  if (status == nullptr) status = &local;
  *status = 0;
  if (!InTable(bus, id)) {
    *status = cInvalidValue;
    return 0;
  }
  int s = 0;
  unsigned long const size = GetSectorSize(bus, id, &s);
  if (size == 0 || size % 512 != 0) {
    *status = s != 0 ? s : cSectorSizeMismatch;
    return 0;
  }
  std::vector<unsigned char> b(size);
  if (ReadAbsoluteSector(bus, id, 0, 1, b.data(), nullptr) != 0) {
    *status = cScsiReadError;
    return 0;
  }
  if (Get16BitWord(b.data()) != 0x4552) {
    *status = cNotHFSDisk;
    return 0;
  }
  // Block 0 states the block size the map was made with. It must equal the device's, because the
  // map's positions are counted in those blocks.
  if (Get16BitWord(b.data() + 2) != size) {
    *status = cSectorSizeMismatch;
    return 0;
  }
  unsigned long const deviceSectors = DeviceSectors(id, size);
  int found = 0;
  // Starts at 1 so that the first entry is read; that entry then supplies the real number of
  // entries.
  unsigned long entries = 1;
  // A damaged map count must not walk the whole disk.
  for (unsigned long i = 1; i <= entries && i <= 256; ++i) {
    if (ReadAbsoluteSector(bus, id, i, 1, b.data(), nullptr) != 0) {
      *status = cScsiReadError;
      return found;
    }
    if (i == 1) entries = Get32BitWord(b.data() + 4);
    if (Get16BitWord(b.data()) != 0x504D) {
      *status = cBadPartitionTable;
      return 0;
    }
    // The type field may fill all 32 bytes with no terminator; the extra zeroed byte ends the
    // string for strcmp.
    char type[33] = {};
    std::memcpy(type, b.data() + 48, 32);
    if (std::strcmp(type, "Apple_HFS") != 0) continue;
    if (found >= kMountParts) {
      *status = cPartitionTooBig;
      return found;
    }
    HMNT_RECORD& r = hmountrec[bus][id][found];
    r.bus = bus;
    r.id = id;
    r.partition = static_cast<unsigned char>(found);
    // The start stays in device sectors, whereas limitSectors below counts 512-byte sectors.
    // Mixing the two shows up only on devices with larger sectors.
    r.partitionStart = Get32BitWord(b.data() + 8);
    r.extentsPerRecord = 3;
    r.sectorSize = static_cast<unsigned short>(size);
    unsigned long long const count =
        static_cast<unsigned long long>(Get32BitWord(b.data() + 12)) * (size / 512);
    unsigned long long limit = count;
    // A partition that claims more than the disk holds is cut at its end.
    if (deviceSectors != 0) {
      unsigned long long const startSectors =
          static_cast<unsigned long long>(r.partitionStart) * (size / 512);
      // With 2048-byte sectors, a start of 64 is 256 small sectors. On a disk of 4000 that leaves
      // 3744, so a claimed 4000 is cut to 3744.
      limit = startSectors >= deviceSectors ? 0 : deviceSectors - startSectors;
      if (count < limit) limit = count;
    }
    // A limit of 0 would mean "no limit" to Transfer, so a partition with no room gets 1. That
    // keeps the header at sector 2 out of reach and the read fails.
    r.limitSectors =
        limit == 0 ? 1 : static_cast<unsigned long>(limit > 0xFFFFFFFFull ? 0xFFFFFFFFull : limit);
    ++found;
  }
  return found;
}

// Looks for an HFS+ header at byte 1024 of the whole disk first, and only then for a partition
// map. A single HFS partition is examined further; with several, kVolHFS is returned without
// reading inside them.
unsigned long DetectVolType(unsigned char bus, unsigned char id, int* status) {
  if (status == nullptr) return 12;
  *status = 0;
  if (!InTable(bus, id)) {
    *status = cInvalidValue;
    return kVolUnknown;
  }
  int s = 0;
  unsigned long const size = GetSectorSize(bus, id, &s);
  if (size == 0 || size % 512 != 0) {
    *status = s != 0 ? s : cSectorSizeMismatch;
    return kVolUnknown;
  }
  std::vector<unsigned char> b;
  try {
    b.assign(size > 1024 ? size : 1024, 0);
  } catch (...) {
    *status = cOutOfMemory;
    return kVolUnknown;
  }
  // Finds the device sector that contains byte 1024: sector 2 at offset 0 with 512-byte sectors,
  // sector 0 at offset 1024 with 2048-byte ones.
  if (ReadAbsoluteSector(bus, id, 1024 / size, 1, b.data(), nullptr) != 0) {
    *status = cScsiReadError;
    return kVolUnknown;
  }
  if (Get16BitWord(b.data() + 1024 % size) == 0x482B) return kVolHPlus;
  if ((s = ReadAbsoluteSector(bus, id, 0, 1, b.data(), nullptr)) != 0) {
    *status = s;
    return kVolUnknown;
  }
  if (Get16BitWord(b.data()) != 0x4552) return kVolUnknown;
  int const parts = GetPartInfo(bus, id, status);
  if (parts > 1) return kVolHFS;
  if (parts == 0) {
    // A map without an HFS partition holds no volume of this engine.
    if (*status == 0) *status = cNoPartitionInfo;
    return kVolUnknown;
  }
  HMNT_RECORD& r = hmountrec[bus][id][0];
  unsigned char header[512];
  // Read with the HFS layout whatever the partition holds; the decision below uses the raw
  // signatures in header.
  if ((s = ReadVolInfo(kVolHFS, &r, header)) != 0) {
    *status = s;
    return kVolUnknown;
  }
  // An HFS volume whose master block names an embedded HFS+ volume is a wrapper. The partition's
  // own signature being 0x482B means there is no wrapper.
  if (Get16BitWord(header + 124) == 0x482B && Get16BitWord(header) == 0x4244) {
    r.kind = kVolHPlusWrapped;
    return kVolHPlusWrapped;
  }
  if (Get16BitWord(header) == 0x482B) {
    r.kind = kVolHPlusPartition;
    return kVolHPlusPartition;
  }
  return kVolHFS;
}

// Returns 1 when the volume is mounted, including when it already was, and 0 with the reason in
// status.
int MountPart(unsigned char bus, unsigned char id, int partition, int* status) {
  int local = 0;
  if (status == nullptr) status = &local;
  *status = 0;
  HMNT_RECORD* m = MountRecord(bus, id, partition);
  if (m == nullptr) {
    *status = cInvalidValue;
    return 0;
  }
  if (m->mounted) return 1;
  if (m->kind == kVolUnknown) {
    unsigned long const kind = DetectVolType(bus, id, status);
    if (kind == kVolUnknown) return 0;
    m->kind = kind;
  }
  m->bus = bus;
  m->id = id;
  if (m->kind == kVolHPlus) {
    // The whole disk is the volume.
    m = &hmountrec[bus][id][0];
    // A whole-disk volume uses the first record, whichever partition number was asked for.
    m->kind = kVolHPlus;
    m->bus = bus;
    m->id = id;
    m->partitionStart = 0;
    // Zero makes ReadVolInfo ask the device for its sector size again.
    m->sectorSize = 0;
    int s = 0;
    unsigned long const size = GetSectorSize(bus, id, &s);
    if (size == 0) {
      *status = s != 0 ? s : cSectorSizeMismatch;
      return 0;
    }
    m->limitSectors = DeviceSectors(id, size);
    if ((*status = ReadVolInfo(kVolHPlus, m, nullptr)) != 0) return 0;
    if ((*status = CheckVolumeHeader(m)) != 0) return 0;
    return (*status = MountTrees(m)) == 0 ? 1 : 0;
  }
  if (m->kind == kVolHPlusPartition) {
    if ((*status = ReadVolInfo(kVolHPlus, m, nullptr)) != 0) return 0;
    if ((*status = CheckVolumeHeader(m)) != 0) return 0;
    return (*status = MountTrees(m)) == 0 ? 1 : 0;
  }
  if (m->kind == kVolHPlusWrapped) {
    if ((*status = ReadVolInfo(kVolHFS, m, nullptr)) != 0) return 0;
    HFSMdbFields const& d = m->mdb;
    // The block size is checked before it is divided by 512 below.
    if (d.embedSignature != 0x482B || d.allocBlockSize < 512 || d.allocBlockSize % 512 != 0) {
      *status = cNotHFSDisk;
      return 0;
    }
    unsigned long const per = m->sectorSize / 512;
    // firstAllocBlock counts 512-byte sectors, but embedStart counts allocation blocks. With
    // firstAllocBlock 16, embedStart 10 and 4096-byte blocks the offset is 16 + 80 = 96, which is
    // 24 device sectors of 2048 bytes.
    unsigned long long const offset512 =
        d.firstAllocBlock +
        static_cast<unsigned long long>(d.embedStart) * (d.allocBlockSize / 512);
    unsigned long long const embedded512 =
        static_cast<unsigned long long>(d.embedCount) * (d.allocBlockSize / 512);
    // partitionStart counts device sectors, so an offset that falls inside one cannot be
    // expressed.
    if (offset512 % per != 0 ||
        (m->limitSectors != 0 && offset512 + embedded512 > m->limitSectors)) {
      *status = cPartitionTooBig;
      return 0;
    }
    // Start and limit move before the next read, because sector 2 must now be the embedded
    // volume's header and not the wrapper's.
    m->partitionStart += static_cast<unsigned long>(offset512 / per);
    m->limitSectors = static_cast<unsigned long>(embedded512);
    if ((*status = ReadVolInfo(kVolHPlusWrapped, m, nullptr)) != 0) return 0;
    if ((*status = CheckVolumeHeader(m)) != 0) return 0;
    return (*status = MountTrees(m)) == 0 ? 1 : 0;
  }
  // Plain HFS volumes are the other engine's.
  *status = cWrongVolType;
  return 0;
}

// Runs every step even if an earlier one fails, and the record ends up unmounted in any case.
// Returns 1 only when the bitmap, the trees and the header all succeeded, and 0 for a null or
// unmounted record.
int UnMountPart(HMNT_RECORD* m) {
  if (m == nullptr || !m->mounted) return 0;
  DeleteHashTable(m);
  ForgetDirectoryCache(m);
  int const bitmap = DeAllocateBitMapCache(m);
  BMapUnMount(m);
  int const trees = BTreeUnmount(m);
  int const header = WriteVolInfo(m);
  m->mounted = false;
  return bitmap == 0 && trees == 0 && header == 0 ? 1 : 0;
}
