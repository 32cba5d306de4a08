// HFS volumes: the list of mounted volumes, mounting, flushing and
// unmounting, volume statistics, formatting, the Apple partition map, the
// volume bitmap with block allocation, and the scavenger that mends the
// bitmap of a volume that was not cleanly unmounted.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "file/hfs/HfsEngine.h"
#include "file/hfs/FieldCopy.h"

// Describes the last failure together with errno. It is null where hfs_fail was given no text, so
// check it before printing.
char const* hfs_error = "no error";
// Head of a doubly linked list, newest mount first.
hfsvol* hfs_mounts = nullptr;
hfsvol* curvol = nullptr;

// Returns -1 so that a caller can fail in one statement. The pointer is stored, not the text, so
// the message must outlive the call, as a string literal does.
int hfs_fail(int error, char const* message) {
  hfs_error = message;
  errno = error;
  return -1;
}

namespace {

// ---- the master directory block -------------------------------------------------

template <class Io, class Mdb>
void MdbFields(Io& io, Mdb& m) {
  // Packing and unpacking share this one list, so the order here is the order on disk; moving a
  // field shifts all that follow it.
  bigendian::Walk(io, m.drSigWord, m.drCrDate, m.drLsMod, m.drAtrb, m.drNmFls, m.drVBMSt,
                  m.drAllocPtr, m.drNmAlBlks, m.drAlBlkSiz, m.drClpSiz, m.drAlBlSt, m.drNxtCNID,
                  m.drFreeBks);
  io.Text(m.drVN, 28);
  bigendian::Walk(io, m.drVolBkUp, m.drVSeqNum, m.drWrCnt, m.drXTClpSiz, m.drCTClpSiz, m.drNmRtDirs,
                  m.drFilCnt, m.drDirCnt, m.drFndrInfo, m.drVCSize, m.drVBMCSize, m.drCtlCSize,
                  m.drXTFlSize);
  ExtentFields(io, m.drXTExtRec);
  io(m.drCTFlSize);
  ExtentFields(io, m.drCTExtRec);
}

void UnpackMdb(unsigned char const* b, MDB* m) {
  HfsFetch io{{b}};
  MdbFields(io, *m);
}

void PackMdb(MDB const* m, unsigned char* b) {
  // The fields fill only the start of the sector, so the rest must be cleared or stack contents
  // would reach the disk.
  std::memset(b, 0, kHfsBlockSize);
  HfsStore io{{b}};
  MdbFields(io, *m);
}

// Block 2 (and the copy at the end of the volume), with the trees' sizes
// and extents taken back from their file records.
int WriteMdb(hfsvol* vol, bool alternate) {
  MDB& m = vol->mdb;
  m.drLsMod = d_mtime(std::time(nullptr));
  // Inverse of SetupTreeFile: the trees may have grown since the mount, and the master directory
  // block is where their size and extents are recorded.
  m.drXTFlSize = vol->ext.f.cat.fil.filPyLen;
  std::memcpy(m.drXTExtRec, vol->ext.f.cat.fil.filExtRec, sizeof m.drXTExtRec);
  m.drCTFlSize = vol->cat.f.cat.fil.filPyLen;
  std::memcpy(m.drCTExtRec, vol->cat.f.cat.fil.filExtRec, sizeof m.drCTExtRec);
  unsigned char block[kHfsBlockSize];
  PackMdb(&m, block);
  if (b_writelb(vol, 2, block) == -1) return -1;
  // The copy sits in the last sector but one: sector 1598 on a 1600-sector volume.
  if (alternate && b_writelb(vol, vol->vlen - 2, block) == -1) return -1;
  return 0;
}

// ---- the bitmap -----------------------------------------------------------------

void SetBit(hfsvol* vol, unsigned b) {
  // Bits run from the high end of each byte, so block 10 is mask 0x20 in byte 1. A number past the
  // last block is ignored, which keeps damaged extents from writing outside the bitmap.
  if (b < vol->mdb.drNmAlBlks) vol->vbm[b / 8] |= static_cast<unsigned char>(0x80 >> (b % 8));
}

// Whether the bit was set.
bool ClearBit(hfsvol* vol, unsigned b) {
  if (b >= vol->mdb.drNmAlBlks || !v_bitset(vol, b)) return false;
  vol->vbm[b / 8] &= static_cast<unsigned char>(~(0x80 >> (b % 8)));
  return true;
}

void MarkExtents(hfsvol* vol, ExtDescriptor const* e) {
  // Unused descriptors have a count of 0 and mark nothing.
  for (int i = 0; i < 3; ++i)
    for (unsigned k = 0; k < e[i].xdrNumABlks; ++k) SetBit(vol, e[i].xdrStABN + k);
}

// ---- the record, open and geometry -------------------------------------------------

void InitVolume(hfsvol* vol, int mode, int id) {
  // Every pointer and flag starts at zero, so v_close can run after a failure at any later step.
  std::memset(static_cast<void*>(vol), 0, sizeof *vol);
  // Only the option bits are kept here; Open interprets the access bits of the mode.
  vol->flags = mode & kVolOptions;
  vol->pnum = -1;
  bt_init(&vol->ext, vol, 3, "extents overflow");
  bt_init(&vol->cat, vol, 4, "catalog");
  // 2 is the ID of the root folder; 3 and 4 above are the fixed file IDs of the two trees.
  vol->cwd = 2;
  vol->id = id;
}

int Open(hfsvol* vol, int mode) {
  if (vol->flags & kVolOpen) return hfs_fail(EINVAL, "volume already open");
  vol->flags |= kVolOpen;
  // Failing to set up a cache is not an error: the flag stays clear and the volume works without
  // one.
  if (!(vol->flags & HFS_OPT_NOCACHE) && b_init(vol) == 0) vol->flags |= kVolUsingCache;
  int const access = mode & 3;
  // Any access other than read-write or "any" mounts read-only, which turns FlushVolume, v_dirty
  // and Scavenge into no-ops.
  if (access != HFS_MODE_RDWR && access != HFS_MODE_ANY) vol->flags |= kVolReadOnly;
  return 0;
}

// One partition map entry in memory. The text fields are a byte longer than on disk to hold a
// terminator.
struct Partition {
  uint16_t pmSig, pmSigPad;
  uint32_t pmMapBlkCnt, pmPyPartStart, pmPartBlkCnt;
  char pmPartName[33], pmParType[33];
  uint32_t pmLgDataStart, pmDataCnt, pmPartStatus, pmLgBootStart, pmBootSize, pmBootAddr,
      pmBootAddr2, pmBootEntry, pmBootEntry2, pmBootCksum;
  char pmProcessor[17];
};

void UnpackPartition(unsigned char const* b, Partition* p) {
  p->pmSig = d_getuw(b);
  p->pmSigPad = d_getuw(b + 2);
  p->pmMapBlkCnt = d_getul(b + 4);
  p->pmPyPartStart = d_getul(b + 8);
  p->pmPartBlkCnt = d_getul(b + 12);
  std::memcpy(p->pmPartName, b + 16, 32);
  // On disk a name may fill all 32 bytes with no terminator, and m_findpmentry compares the type
  // with strcmp.
  p->pmPartName[32] = 0;
  std::memcpy(p->pmParType, b + 48, 32);
  p->pmParType[32] = 0;
  // Ten consecutive 32-bit fields, from offset 80 up to the processor name at 120. PackPartition
  // must list them in the same order.
  uint32_t* fields[] = {&p->pmLgDataStart, &p->pmDataCnt,  &p->pmPartStatus, &p->pmLgBootStart,
                        &p->pmBootSize,    &p->pmBootAddr, &p->pmBootAddr2,  &p->pmBootEntry,
                        &p->pmBootEntry2,  &p->pmBootCksum};
  for (int i = 0; i < 10; ++i) *fields[i] = d_getul(b + 80 + 4 * i);
  std::memcpy(p->pmProcessor, b + 120, 16);
  p->pmProcessor[16] = 0;
}

void PackPartition(Partition const* p, unsigned char* b) {
  std::memset(b, 0, kHfsBlockSize);
  d_putuw(b, p->pmSig);
  d_putuw(b + 2, p->pmSigPad);
  d_putul(b + 4, p->pmMapBlkCnt);
  d_putul(b + 8, p->pmPyPartStart);
  d_putul(b + 12, p->pmPartBlkCnt);
  CopyField(reinterpret_cast<char*>(b + 16), p->pmPartName, 32);
  CopyField(reinterpret_cast<char*>(b + 48), p->pmParType, 32);
  uint32_t const fields[] = {p->pmLgDataStart, p->pmDataCnt,  p->pmPartStatus, p->pmLgBootStart,
                             p->pmBootSize,    p->pmBootAddr, p->pmBootAddr2,  p->pmBootEntry,
                             p->pmBootEntry2,  p->pmBootCksum};
  for (int i = 0; i < 10; ++i) d_putul(b + 80 + 4 * i, fields[i]);
  CopyField(reinterpret_cast<char*>(b + 120), p->pmProcessor, 16);
}

// Bounds the scan when a damaged map claims a huge entry count.
constexpr uint32_t kMaxMapEntries = 4096;

// The next map entry of a type after the cursor: 1 found, 0 none, -1 error.
int m_findpmentry(hfsvol* vol, char const* type, Partition* map, unsigned long* cursor) {
  // A cursor of 0 starts at sector 1, the first map entry. To continue a search, pass back both
  // cursor and map unchanged: the entry count of the last entry read is tested against the cursor.
  unsigned long bnum = 1;
  if (*cursor != 0) {
    if (*cursor >= map->pmMapBlkCnt) {
      hfs_fail(EINVAL, "partition not found");
      return 0;
    }
    bnum = *cursor + 1;
  }
  unsigned char block[kHfsBlockSize];
  for (;; ++bnum) {
    if (bnum > kMaxMapEntries) break;
    if (b_readpb(vol, bnum, block, 1) == -1) return -1;
    UnpackPartition(block, map);
    if (map->pmSig == 0x5453) return hfs_fail(EINVAL, "old partition map format not supported");
    if (map->pmSig != 0x504D) return hfs_fail(EINVAL, "invalid partition map");
    if (std::strcmp(map->pmParType, type) == 0) {
      *cursor = bnum;
      return 1;
    }
    // Each entry carries the count of the whole map, so it can be tested only after an entry has
    // been read.
    if (bnum >= map->pmMapBlkCnt) break;
  }
  // Not finding an entry sets the error too, so Geometry can return -1 without a message of its
  // own.
  hfs_fail(EINVAL, "partition not found");
  return 0;
}

// Sets where the volume starts and how long it is, in sectors. Partition 0 is the whole medium; n
// is the nth Apple_HFS entry. A negative number searches nothing, leaves the map entry zeroed and
// ends at the empty-partition error.
int Geometry(hfsvol* vol, int pnum) {
  vol->pnum = pnum;
  if (pnum == 0) {
    vol->vstart = 0;
    vol->vlen = b_size(vol);
    if (vol->vlen == 0) return -1;
  } else {
    Partition map{};
    unsigned long cursor = 0;
    for (int i = 0; i < pnum; ++i) {
      int const found = m_findpmentry(vol, "Apple_HFS", &map, &cursor);
      if (found <= 0) return -1;
    }
    vol->vstart = map.pmPyPartStart;
    vol->vlen = map.pmPartBlkCnt;
    // A data count of 0 means the whole partition is used. Otherwise the data area is: a partition
    // at 64 of 2000 sectors, with data start 10 and count 1900, gives start 74 and length 1900.
    // The sum is made in 64 bits so that it cannot wrap past the check.
    if (map.pmDataCnt != 0) {
      if (static_cast<unsigned long long>(map.pmPartBlkCnt) <
          static_cast<unsigned long long>(map.pmLgDataStart) + map.pmDataCnt)
        return hfs_fail(EINVAL, "partition data overflows partition");
      vol->vstart += map.pmLgDataStart;
      vol->vlen = map.pmDataCnt;
    }
    if (vol->vlen == 0) return hfs_fail(EINVAL, "volume partition is empty");
  }
  // 1600 sectors of 512 bytes are 800K. FormatVolume relies on this minimum when it subtracts its
  // fixed sectors from the length.
  if (vol->vlen < 1600) return hfs_fail(EINVAL, "volume is smaller than 800K");
  return 0;
}

// The two trees have no catalog records of their own, so one is made up from the master directory
// block. That lets the tree code read them like ordinary files.
void SetupTreeFile(btree* bt, MDB const& m, uint32_t size, ExtDescriptor const* ext) {
  auto& f = bt->f.cat.fil;
  std::memcpy(f.filExtRec, ext, sizeof f.filExtRec);
  f.filStBlk = ext[0].xdrStABN;
  f.filLgLen = size;
  f.filPyLen = size;
  f.filCrDat = m.drCrDate;
  f.filMdDat = m.drLsMod;
  f_selectfork(&bt->f, kForkData);
}

int Scavenge(hfsvol* vol);

// Runs in dependency order: the directory block gives the geometry and tree extents, then come the
// bitmap and tree headers, and last the repair that needs them all. After a failure the caller
// must run v_close, which frees what was allocated.
int MountVolume(hfsvol* vol) {
  unsigned char block[kHfsBlockSize];
  if (b_readlb(vol, 2, block) == -1) return -1;
  MDB& m = vol->mdb;
  UnpackMdb(block, &m);
  if (m.drSigWord != HFS_SIGNATURE) {
    if (m.drSigWord == 0xD2D7) return hfs_fail(EINVAL, "MFS volume format not supported");
    return hfs_fail(EINVAL, "not a Macintosh HFS volume");
  }
  // Later code divides by this size and counts whole sectors per block, so zero and odd sizes are
  // refused.
  if (m.drAlBlkSiz == 0 || m.drAlBlkSiz % kHfsBlockSize != 0)
    return hfs_fail(EINVAL, "bad volume allocation block size");
  vol->lpa = m.drAlBlkSiz / kHfsBlockSize;
  SetupTreeFile(&vol->ext, m, m.drXTFlSize, m.drXTExtRec);
  SetupTreeFile(&vol->cat, m, m.drCTFlSize, m.drCTExtRec);

  // One bitmap sector holds 4096 bits, so 4096 blocks need 1 sector and 4097 need 2.
  vol->vbmsz = static_cast<uint16_t>((m.drNmAlBlks + 4095u) / 4096u);
  // The first test keeps the subtraction in the second from going below zero.
  if (m.drAlBlSt < m.drVBMSt || m.drAlBlSt - m.drVBMSt < vol->vbmsz)
    return hfs_fail(EIO, "volume bitmap collides with volume data");
  auto* vbm = new (std::nothrow) unsigned char[static_cast<size_t>(vol->vbmsz) * kHfsBlockSize]();
  if (vbm == nullptr) return hfs_fail(ENOMEM, nullptr);
  for (unsigned i = 0; i < vol->vbmsz; ++i)
    if (b_readlb(vol, m.drVBMSt + i, vbm + i * kHfsBlockSize) == -1) {
      // The buffer is not yet in the volume record, so v_close would not find it.
      delete[] vbm;
      return -1;
    }
  vol->vbm = vbm;
  if (bt_readhdr(&vol->ext) == -1 || bt_readhdr(&vol->cat) == -1) return -1;
  // A clear bit means the volume was changed and not closed cleanly. Scavenge returns at once for
  // a read-only volume, so such a volume still mounts, unrepaired.
  if (!(m.drAtrb & kAtrbUnmounted) && Scavenge(vol) == -1) return -1;
  if (vol->flags & kVolReadOnly)
    m.drAtrb |= kAtrbLocked;
  else
    m.drAtrb &= static_cast<uint16_t>(~kAtrbLocked);
  // Set last, because v_close flushes only volumes with this flag; a half-finished mount must not
  // be flushed.
  vol->flags |= kVolMounted;
  return 0;
}

// Tree headers and bitmap go first, the master directory block last. An error on the way returns
// before the volume is marked cleanly unmounted, so the next writable mount repairs it.
int FlushVolume(hfsvol* vol, bool unmounting) {
  if (vol->flags & kVolReadOnly) return 0;
  if ((vol->ext.flags & kTreeHeaderDirty) && bt_writehdr(&vol->ext) == -1) return -1;
  if ((vol->cat.flags & kTreeHeaderDirty) && bt_writehdr(&vol->cat) == -1) return -1;
  if (vol->flags & kVolUpdateVbm) {
    for (unsigned i = 0; i < vol->vbmsz; ++i)
      if (b_writelb(vol, vol->mdb.drVBMSt + i, vol->vbm + i * kHfsBlockSize) == -1) return -1;
    // Cleared only after every sector was accepted, so a failed flush writes the whole bitmap
    // again next time.
    vol->flags &= ~kVolUpdateVbm;
  }
  if (unmounting && !(vol->mdb.drAtrb & kAtrbUnmounted)) {
    vol->mdb.drAtrb |= kAtrbUnmounted;
    vol->flags |= kVolUpdateMdb;
  }
  if (vol->flags & (kVolUpdateMdb | kVolUpdateAltMdb)) {
    if (WriteMdb(vol, (vol->flags & kVolUpdateAltMdb) != 0) == -1) return -1;
    vol->flags &= ~(kVolUpdateMdb | kVolUpdateAltMdb);
  }
  return 0;
}

// The pointers are nulled so that a second call does nothing.
void FreeTrees(hfsvol* vol) {
  delete[] vol->vbm;
  vol->vbm = nullptr;
  delete[] vol->ext.map;
  vol->ext.map = nullptr;
  delete[] vol->cat.map;
  vol->cat.map = nullptr;
}

// Walks a tree's leaves from the first along the forward links, at most once
// per node.
template <typename Visit>
int WalkLeaves(btree* bt, Visit visit) {
  node n;
  n.bt = bt;
  // Node 0 ends the chain; an empty tree starts there and succeeds without a visit.
  n.nnum = bt->hdr.bthFNode;
  for (uint32_t steps = 0; n.nnum != 0; ++steps) {
    // A damaged link could lead back to an earlier leaf; the node count puts an end to that.
    if (steps > bt->hdr.bthNNodes) return hfs_fail(EIO, "b*-tree leaf chain loops");
    if (bt_getnode(&n) == -1) return -1;
    for (int i = 0; i < n.nd.ndNRecs; ++i) visit(&n, i);
    n.nnum = n.nd.ndFLink;
  }
  return 0;
}

// Adds every extent it can find to the bitmap, then recounts the free blocks. Bits are set but not
// cleared: a block marked in use that belongs to no file stays lost, while a block in use cannot
// be handed out again.
int Scavenge(hfsvol* vol) {
  if (vol->flags & kVolReadOnly) return 0;
  MDB& m = vol->mdb;
  // v_dirty acts only when this bit is set. Setting it in memory makes v_dirty clear it again,
  // count the write and put the directory block on disk before the repair begins.
  m.drAtrb |= kAtrbUnmounted;
  if (v_dirty(vol) == -1) return -1;
  // The trees' own first extents are in neither tree, so they come from the master directory
  // block.
  MarkExtents(vol, m.drXTExtRec);
  MarkExtents(vol, m.drCTExtRec);
  // The overflow tree holds the extents beyond the three that fit in a file's own record.
  if (WalkLeaves(&vol->ext, [vol](node* np, int i) {
        unsigned char data[kMaxRecordBytes];
        n_recdata(np, i, data);
        ExtDescriptor e[3];
        r_unpackextdata(data, e);
        MarkExtents(vol, e);
      }) == -1)
    return -1;
  // IDs below 16 are reserved, so even with no files the next ID comes out as at least 16.
  uint32_t maxid = 15;
  if (WalkLeaves(&vol->cat, [vol, &maxid](node* np, int i) {
        unsigned char data[kMaxRecordBytes];
        n_recdata(np, i, data);
        CatDataRec r;
        r_unpackcatdata(data, &r);
        if (r.cdrType == cdrDirRec) {
          maxid = std::max(maxid, r.dir.dirDirID);
        } else if (r.cdrType == cdrFilRec) {
          MarkExtents(vol, r.fil.filExtRec);
          MarkExtents(vol, r.fil.filRExtRec);
          maxid = std::max(maxid, r.fil.filFlNum);
        }
      }) == -1)
    return -1;
  unsigned clear = 0;
  for (unsigned b = 0; b < m.drNmAlBlks; ++b)
    if (!v_bitset(vol, b)) ++clear;
  vol->flags |= kVolUpdateVbm;
  if (clear != m.drFreeBks) {
    m.drFreeBks = static_cast<uint16_t>(clear);
    vol->flags |= kVolUpdateMdb;
  }
  // The next ID must lie above all IDs in use: with 40 the highest found and 30 recorded, it
  // becomes 41. It is not lowered, and the second test keeps the addition from wrapping to 0.
  if (maxid >= m.drNxtCNID && maxid < 0xFFFFFFFFu) {
    m.drNxtCNID = maxid + 1;
    vol->flags |= kVolUpdateMdb;
  }
  return 0;
}

// FormatVolume copies the name with strcpy and relies on this length limit.
int ValidVolumeName(char const* name) {
  size_t const len = std::strlen(name);
  if (len == 0) return hfs_fail(EINVAL, "volume name cannot be empty");
  if (len > 27) return hfs_fail(ENAMETOOLONG, "volume name can be at most 27 chars");
  if (std::strchr(name, ':') != nullptr)
    return hfs_fail(EINVAL, "volume name may not contain colons");
  return 0;
}

}  // namespace

// Also false for a block outside the volume or with no bitmap loaded, so false alone does not
// prove that a block is free.
bool v_bitset(hfsvol const* vol, unsigned block) {
  if (vol->vbm == nullptr || block >= vol->mdb.drNmAlBlks) return false;
  return (vol->vbm[block / 8] & (0x80 >> (block % 8))) != 0;
}

// Replaces a null volume by the current one in the caller's variable, which is how the public
// calls accept null.
int v_getvol(hfsvol** vol) {
  if (*vol == nullptr) {
    if (curvol == nullptr) return hfs_fail(EINVAL, "no volume is current");
    *vol = curvol;
  }
  return 0;
}

// Call before changing anything on the volume. The first call clears the unmounted bit and forces
// that to disk, so a crash in mid-change is noticed at the next mount. Later calls cost nothing
// until the bit is set again.
int v_dirty(hfsvol* vol) {
  if (vol->flags & kVolReadOnly) return 0;
  if (vol->mdb.drAtrb & kAtrbUnmounted) {
    vol->mdb.drAtrb &= static_cast<uint16_t>(~kAtrbUnmounted);
    ++vol->mdb.drWrCnt;
    if (WriteMdb(vol, false) == -1) return -1;
    if (b_flush(vol) == -1) return -1;
  }
  return 0;
}

// On entry the block count is the number wanted, with 0 taken as 1; on return the extent holds
// what was allocated. That can be shorter than asked, so the caller must look at the count and
// call again for the rest.
int v_allocblocks(hfsvol* vol, ExtDescriptor* blocks) {
  MDB& m = vol->mdb;
  unsigned request = blocks->xdrNumABlks;
  if (request == 0) request = 1;
  if (m.drFreeBks == 0) return hfs_fail(ENOSPC, "volume full");
  unsigned const total = m.drNmAlBlks;
  if (total == 0) return hfs_fail(EIO, "bad volume bitmap or free block count");
  unsigned start = m.drAllocPtr < total ? m.drAllocPtr : 0;
  // If the starting block lies inside a free run, move back to the run's beginning so that its
  // front part is not left behind.
  if (!v_bitset(vol, start))
    while (start > 0 && !v_bitset(vol, start - 1)) --start;
  unsigned bestStart = 0, bestLen = 0, runStart = 0, runLen = 0, stop = start;
  for (unsigned i = 0; i < total; ++i) {
    unsigned const p = (start + i) % total;
    stop = p + 1;
    if (p == 0 && i != 0) runLen = 0;  // runs do not wrap round the end
    if (v_bitset(vol, p)) {
      runLen = 0;
      continue;
    }
    if (runLen == 0) runStart = p;
    ++runLen;
    // The first run long enough ends the search; otherwise the longest wins. Asking for 4 blocks
    // with free runs of 2 at 10 and 3 at 20 returns start 20, count 3.
    if (runLen > bestLen) bestStart = runStart, bestLen = runLen;
    if (runLen == request) break;
  }
  // Free count and bitmap contradict each other here; going on would wrap the 16-bit free count
  // below zero.
  if (bestLen == 0 || bestLen > m.drFreeBks)
    return hfs_fail(EIO, "bad volume bitmap or free block count");
  blocks->xdrStABN = static_cast<uint16_t>(bestStart);
  blocks->xdrNumABlks = static_cast<uint16_t>(bestLen);
  // Comes after the search and before the first change, so a failed write leaves bitmap and free
  // count as they were.
  if (v_dirty(vol) == -1) return -1;
  // The next search begins just after the last block examined, or at 0 when that was the volume's
  // last.
  m.drAllocPtr = static_cast<uint16_t>(stop % total);
  m.drFreeBks = static_cast<uint16_t>(m.drFreeBks - bestLen);
  for (unsigned k = 0; k < bestLen; ++k) SetBit(vol, bestStart + k);
  vol->flags |= kVolUpdateMdb | kVolUpdateVbm;
  if (vol->flags & HFS_OPT_ZERO) {
    unsigned char zero[kHfsBlockSize] = {};
    for (unsigned k = 0; k < bestLen; ++k)
      for (unsigned i = 0; i < vol->lpa; ++i)
        if (b_writeab(vol, bestStart + k, i, zero) == -1) return -1;
  }
  return 0;
}

// Releases a single extent, not an array of three.
int v_freeblocks(hfsvol* vol, ExtDescriptor const* blocks) {
  if (v_dirty(vol) == -1) return -1;
  // Only blocks that were in use come back, so a damaged extent cannot
  // inflate the free count.
  unsigned freed = 0;
  for (unsigned k = 0; k < blocks->xdrNumABlks; ++k)
    if (ClearBit(vol, blocks->xdrStABN + k)) ++freed;
  vol->mdb.drFreeBks = static_cast<uint16_t>(vol->mdb.drFreeBks + freed);
  vol->flags |= kVolUpdateMdb | kVolUpdateVbm;
  return 0;
}

// FlushVolume's writes may still sit in the cache, so b_flush has to follow it.
int v_flush(hfsvol* vol) {
  if (FlushVolume(vol, false) == -1) return -1;
  return b_flush(vol);
}

// Carries on after an error, so the memory is freed even when a write fails; the result still
// reports it. A volume that is not open returns 0, so a second call is harmless.
int v_close(hfsvol* vol) {
  int result = 0;
  if (!(vol->flags & kVolOpen)) return 0;
  // Must come before the cache is finished, since it writes through the cache.
  if ((vol->flags & kVolMounted) && FlushVolume(vol, true) == -1) result = -1;
  if ((vol->flags & kVolUsingCache) && b_finish(vol) == -1) result = -1;
  if (vol->cache != nullptr) {
    delete vol->cache;
    vol->cache = nullptr;
  }
  vol->flags &= ~(kVolOpen | kVolMounted | kVolUsingCache);
  FreeTrees(vol);
  return result;
}

// ---- public volume operations --------------------------------------------------

hfsvol* hfs_mount(char const*, int pnum, int mode, int id) {
  // The same medium is never recognised as mounted already: every call
  // mounts anew, so each volume record needs its own unmount.
  auto* vol = new (std::nothrow) hfsvol;
  if (vol == nullptr) {
    hfs_fail(ENOMEM, nullptr);
    return nullptr;
  }
  InitVolume(vol, mode, id);
  // Each step needs the one before it, and the first failure skips the rest.
  if (Open(vol, mode) == -1 || Geometry(vol, pnum) == -1 || MountVolume(vol) == -1) {
    // v_close can fail as well and overwrite both values, so the original cause is saved and set
    // again afterwards.
    char const* const message = hfs_error;
    int const error = errno;
    v_close(vol);
    delete vol;
    hfs_fail(error, message);
    return nullptr;
  }
  vol->prev = nullptr;
  vol->next = hfs_mounts;
  if (hfs_mounts != nullptr) hfs_mounts->prev = vol;
  hfs_mounts = vol;
  vol->refs = 1;
  curvol = vol;
  return vol;
}

int hfs_flush(hfsvol* vol) {
  if (v_getvol(&vol) == -1) return -1;
  // Files come before the volume, so that v_flush covers whatever flushing them changes. The first
  // failure returns without flushing the volume.
  for (hfsfile* f = vol->files; f != nullptr; f = f->next)
    if (f_flush(f) == -1) return -1;
  return v_flush(vol);
}

// A volume that fails to flush does not stop the others, and its error is not returned.
void hfs_flushall() {
  for (hfsvol* v = hfs_mounts; v != nullptr; v = v->next) hfs_flush(v);
}

int hfs_umount(hfsvol* vol) {
  if (v_getvol(&vol) == -1) return -1;
  // Other references remain, so the volume is flushed and stays mounted.
  if (--vol->refs > 0) return v_flush(vol);
  int result = 0;
  // Files and folders must be closed while the trees are still loaded. Both loops rely on the
  // close calls taking the entry off the list.
  while (vol->files != nullptr)
    if (hfs_close(vol->files) == -1) result = -1;
  while (vol->dirs != nullptr) hfs_closedir(vol->dirs);
  if (v_close(vol) == -1) result = -1;
  if (vol->prev != nullptr) vol->prev->next = vol->next;
  if (vol->next != nullptr) vol->next->prev = vol->prev;
  if (hfs_mounts == vol) hfs_mounts = vol->next;
  // Otherwise v_getvol would hand out the deleted record.
  if (curvol == vol) curvol = nullptr;
  // The record goes away even when the result is -1, so the caller must not use the pointer again.
  delete vol;
  return result;
}

void hfs_umountall() {
  while (hfs_mounts != nullptr) hfs_umount(hfs_mounts);
}

// A null name asks for the current volume. With two volumes of the same name, the one mounted last
// is found.
hfsvol* hfs_getvol(char const* name) {
  if (name == nullptr) {
    hfsvol* vol = nullptr;
    return v_getvol(&vol) == -1 ? nullptr : vol;
  }
  for (hfsvol* v = hfs_mounts; v != nullptr; v = v->next)
    if (d_relstring(v->mdb.drVN, name) == 0) return v;
  return nullptr;
}

// Null is accepted and leaves no current volume.
void hfs_setvol(hfsvol* vol) { curvol = vol; }

int hfs_vstat(hfsvol* vol, hfsvolent* ent) {
  if (v_getvol(&vol) == -1) return -1;
  MDB const& m = vol->mdb;
  std::strcpy(ent->name, m.drVN);
  // Reflects how this mount was opened, not the attribute bits on disk.
  ent->flags = (vol->flags & kVolReadOnly) ? HFS_ISLOCKED : 0;
  ent->totbytes = static_cast<unsigned long>(m.drNmAlBlks) * m.drAlBlkSiz;
  ent->freebytes = static_cast<unsigned long>(m.drFreeBks) * m.drAlBlkSiz;
  ent->alblocksz = m.drAlBlkSiz;
  ent->clumpsz = m.drClpSiz;
  ent->numfiles = m.drFilCnt;
  ent->numdirs = m.drDirCnt;
  ent->crdate = d_ltime(m.drCrDate);
  ent->mddate = d_ltime(m.drLsMod);
  ent->bkdate = d_ltime(m.drVolBkUp);
  ent->blessed = m.drFndrInfo[0];
  return 0;
}

// Takes over the clump size, dates and blessed folder; other members of the entry are ignored. All
// checks come before the first assignment, so a refused call changes nothing.
int hfs_vsetattr(hfsvol* vol, hfsvolent const* ent) {
  if (v_getvol(&vol) == -1) return -1;
  MDB& m = vol->mdb;
  if (m.drAlBlkSiz == 0 || ent->clumpsz % m.drAlBlkSiz != 0)
    return hfs_fail(EINVAL, "illegal clump size");
  // 0 means no blessed folder; any other ID must have a folder thread in the catalog.
  if (ent->blessed != 0 &&
      v_getthread(vol, static_cast<uint32_t>(ent->blessed), nullptr, nullptr, cdrThdRec) <= 0)
    return hfs_fail(EINVAL, "illegal blessed folder");
  if (vol->flags & kVolReadOnly) return hfs_fail(EROFS, nullptr);
  m.drClpSiz = static_cast<uint32_t>(ent->clumpsz);
  m.drCrDate = d_mtime(ent->crdate);
  m.drLsMod = d_mtime(ent->mddate);
  m.drVolBkUp = d_mtime(ent->bkdate);
  m.drFndrInfo[0] = static_cast<uint32_t>(ent->blessed);
  vol->flags |= kVolUpdateMdb;
  return 0;
}

unsigned long hfs_alblocksize(hfsvol const* vol) { return vol->mdb.drAlBlkSiz; }
unsigned long hfs_alblocks(hfsvol const* vol) { return vol->mdb.drNmAlBlks; }
unsigned long hfs_freeblocks(hfsvol const* vol) { return vol->mdb.drFreeBks; }
// Points into the volume record, so it is valid only until the volume is unmounted.
char const* hfs_volname(hfsvol const* vol) { return vol->mdb.drVN; }

// ---- format -----------------------------------------------------------------------

namespace {

// Prepares directory block and bitmap in memory, then lets the ordinary tree and folder code build
// the contents. Much of it reaches the disk only when hfs_format calls v_close.
int FormatVolume(hfsvol* vol, char const* name, unsigned nbad, unsigned long const* bad) {
  unsigned long const vlen = vol->vlen;
  // Block numbers have 16 bits, so larger volumes need more sectors per block: 1600 sectors give
  // 1, 204800 give 1 + 204794 / 65536 = 4. The 6 stands for two boot sectors, the directory block,
  // at least one bitmap sector and two sectors at the end.
  unsigned lpa = static_cast<unsigned>(1 + (vlen - 6) / 65536);
  // Rounds up to whole 2048-byte units: 5 sectors become 8.
  if (vol->flags & HFS_OPT_2048) lpa = (lpa + 3) & ~3u;
  // Computed from the full length, overhead included, so it is large enough for the somewhat
  // smaller block count found below.
  unsigned const vbmsz = static_cast<unsigned>(((vlen / lpa) + 4095) / 4096);
  vol->lpa = lpa;
  MDB& m = vol->mdb;
  m = MDB{};
  m.drSigWord = HFS_SIGNATURE;
  m.drCrDate = m.drLsMod = d_mtime(std::time(nullptr));
  m.drVBMSt = 3;
  m.drAlBlkSiz = lpa * kHfsBlockSize;
  m.drClpSiz = m.drAlBlkSiz * 4;
  if (vol->flags & HFS_OPT_2048)
    m.drAlBlSt = static_cast<uint16_t>(((vol->vstart % 4) + 6 + vbmsz) & ~3ul);
  else
    m.drAlBlSt = static_cast<uint16_t>(3 + vbmsz);
  // The last two sectors stay outside: the copy of the directory block and the one after it. A
  // 1600-sector volume has 1600 - 4 - 2 = 1594 blocks.
  unsigned long const blocks = (vlen - m.drAlBlSt - 2) / lpa;
  m.drNmAlBlks = static_cast<uint16_t>(std::min(blocks, 65535ul));
  // The root folder made below is to get ID 2; afterwards the counter jumps to 16, past the
  // reserved IDs.
  m.drNxtCNID = 2;
  m.drFreeBks = m.drNmAlBlks;
  std::strcpy(m.drVN, name);
  // Each tree grows by 1/128 of the volume: 1594 blocks give 12 whole blocks, 6144 bytes.
  m.drXTClpSiz = m.drCTClpSiz = (m.drNmAlBlks / 128u) * m.drAlBlkSiz;
  // The root folder does not count as a folder, so the count starts one below zero and reaches 0
  // when creating the root adds one.
  m.drDirCnt = static_cast<uint32_t>(-1);
  vol->flags |= kVolUpdateMdb | kVolUpdateAltMdb;
  vol->vbmsz = static_cast<uint16_t>(vbmsz);
  vol->vbm = new (std::nothrow) unsigned char[static_cast<size_t>(vbmsz) * kHfsBlockSize]();
  if (vol->vbm == nullptr) return hfs_fail(ENOMEM, nullptr);
  vol->flags |= kVolUpdateVbm;

  std::vector<unsigned> spared;
  if (nbad > 0) {
    // At most a quarter of the sectors may be bad: 400 of 1600.
    if (static_cast<unsigned long>(nbad) * 4 > vlen)
      return hfs_fail(EINVAL, "volume contains too many bad blocks");
    if (m.drNmAlBlks == 1594) m.drNmAlBlks = m.drFreeBks = 1593;
    for (unsigned i = 0; i < nbad; ++i) {
      // Boot sectors, directory block, bitmap and the directory copy have fixed places and cannot
      // be moved elsewhere.
      if (bad[i] < m.drAlBlSt || bad[i] == vlen - 2)
        return hfs_fail(EINVAL, "can't spare critical bad block");
      if (bad[i] >= vlen) return hfs_fail(EINVAL, "bad block not in volume");
      unsigned const ab = static_cast<unsigned>((bad[i] - m.drAlBlSt) / lpa);
      if (ab < m.drNmAlBlks) {
        // Marked before the trees get their space, so that they are not placed on a bad block.
        // Sectors behind the last allocation block need no mark.
        SetBit(vol, ab);
        spared.push_back(ab);
      }
    }
    m.drAtrb |= kAtrbBadBlocks;
  }

  // Both trees start with size 0 and no extents; bt_space below gives them their first blocks.
  SetupTreeFile(&vol->ext, m, 0, m.drXTExtRec);
  SetupTreeFile(&vol->cat, m, 0, m.drCTExtRec);
  bt_initheader(&vol->ext, 7);
  bt_initheader(&vol->cat, kCatalogKeyMax);
  if (bt_space(&vol->ext, 1) == -1) return -1;
  // The header itself occupies one node.
  --vol->ext.hdr.bthFree;
  if (bt_space(&vol->cat, 1) == -1) return -1;
  --vol->cat.hdr.bthFree;

  if (!spared.empty()) {
    std::sort(spared.begin(), spared.end());
    // Several bad sectors can share a block: with 4 sectors per block and data from sector 4,
    // sectors 104 and 105 both give block 25, which must be listed once.
    spared.erase(std::unique(spared.begin(), spared.end()), spared.end());
    // File 5 holds the bad blocks. It gets a record in the extents tree and none in the catalog,
    // so it does not show up as a file.
    hfsfile file;
    f_init(&file, vol, 5, "bad blocks");
    for (unsigned ab : spared) {
      ExtDescriptor e{static_cast<uint16_t>(ab), 1};
      if (f_addextent(&file, &e) == -1) return -1;
    }
    ExtKeyRec key;
    r_makeextkey(&key, kForkData, 5, 0);
    unsigned char record[32];
    int len = 0;
    r_packextrec(&key, file.cat.fil.filExtRec, record, &len);
    if (bt_space(&vol->ext, 1) == -1 || bt_insert(&vol->ext, record, len) == -1) return -1;
  }

  // From here on v_close flushes the volume; without this flag the bitmap and directory block
  // would not be written.
  vol->flags |= kVolMounted;
  // 1 is the parent ID of the root folder, whose name is the volume name.
  if (v_mkdir(vol, 1, name) == -1) return -1;
  m.drNxtCNID = 16;
  // Clearing the two boot sectors removes any boot code left from earlier use.
  unsigned char zero[kHfsBlockSize] = {};
  if (b_writelb(vol, 0, zero) == -1 || b_writelb(vol, 1, zero) == -1) return -1;
  if (vol->flags & HFS_OPT_ZERO) {
    auto zeroRange = [&](unsigned long from, unsigned long to) {
      for (unsigned long b = from; b < to; ++b)
        if (b_writelb(vol, b, zero) == -1) return -1;
      return 0;
    };
    // Covers the gaps between bitmap and first block and between last block and directory copy,
    // then the final sector. Blocks inside the allocation area are zeroed by v_allocblocks as they
    // are handed out. The first range is empty while the bitmap starts at 3.
    if (zeroRange(3, m.drVBMSt) == -1 || zeroRange(m.drVBMSt + vbmsz, m.drAlBlSt) == -1 ||
        zeroRange(m.drAlBlSt + static_cast<unsigned long>(m.drNmAlBlks) * lpa, vlen - 2) == -1 ||
        b_writelb(vol, vlen - 1, zero) == -1)
      return -1;
  }
  return 0;
}

}  // namespace

int hfs_format(char const*, int pnum, int mode, char const* name, unsigned int nbadblocks,
               unsigned long const* badblocks, int id) {
  // This record stays off the mounted list, so v_close is called directly rather than hfs_umount.
  hfsvol vol;
  InitVolume(&vol, mode, id);
  // Checked before anything is opened, so a bad name leaves the disk untouched.
  if (ValidVolumeName(name) == -1) return -1;
  if (Open(&vol, HFS_MODE_RDWR) == -1) return -1;
  if (Geometry(&vol, pnum) == -1 || FormatVolume(&vol, name, nbadblocks, badblocks) == -1) {
    char const* const message = hfs_error;
    int const error = errno;
    v_close(&vol);
    return hfs_fail(error, message);
  }
  // The final writes happen here, so its result is the result of the format.
  return v_close(&vol);
}

// ---- partition map ------------------------------------------------------------

namespace {

// Sector 0 describes the whole disk: signature, sector size and number of sectors. The length must
// have been set by Geometry for partition 0.
int ZeroDdr(hfsvol* vol) {
  unsigned char b[kHfsBlockSize] = {};
  d_putuw(b, 0x4552);
  d_putuw(b + 2, kHfsBlockSize);
  d_putul(b + 4, static_cast<uint32_t>(vol->vlen));
  return b_writepb(vol, 0, b, 1);
}

// Writes a map of the given number of sectors with two entries: the map itself and one free
// partition for the rest. With 4 entries the map fills sectors 1 to 4 and the free space starts at
// 5.
int ZeroPm(hfsvol* vol, unsigned entries) {
  if (entries < 2) return hfs_fail(EINVAL, "must allow at least 2 partitions");
  Partition p{};
  p.pmSig = 0x504D;
  p.pmMapBlkCnt = 2;
  p.pmPyPartStart = 1;
  p.pmPartBlkCnt = p.pmDataCnt = entries;
  std::strcpy(p.pmPartName, "Apple");
  std::strcpy(p.pmParType, "Apple_partition_map");
  unsigned char b[kHfsBlockSize];
  PackPartition(&p, b);
  if (b_writepb(vol, 1, b, 1) == -1) return -1;
  p.pmPyPartStart = entries + 1;
  p.pmPartBlkCnt = p.pmDataCnt = static_cast<uint32_t>(vol->vlen - entries - 1);
  std::strcpy(p.pmPartName, "Extra");
  std::strcpy(p.pmParType, "Apple_Free");
  PackPartition(&p, b);
  if (b_writepb(vol, 2, b, 1) == -1) return -1;
  // Unused slots are cleared so that no entries of an older map remain.
  std::memset(b, 0, sizeof b);
  for (unsigned i = 3; i <= entries; ++i)
    if (b_writepb(vol, i, b, 1) == -1) return -1;
  return 0;
}

// Takes the first free partition that is large enough and turns its entry into the new one. What
// is left over becomes a new free entry at the end of the map.
int MakePartition(hfsvol* vol, char const* name, char const* type, unsigned long len) {
  if (std::strlen(name) > 32 || std::strlen(type) > 32)
    return hfs_fail(EINVAL, "partition name/type can each be at most 32 chars");
  if (len == 0) return hfs_fail(EINVAL, "partition length must be > 0");
  Partition map{};
  unsigned long cursor = 0;
  int found = m_findpmentry(vol, "Apple_partition_map", &map, &cursor);
  if (found == -1) return -1;
  if (found == 0) return hfs_fail(EIO, "cannot find partition map's partition");
  // Entries in use, against the number of sectors the map may fill.
  unsigned long const nparts = map.pmMapBlkCnt;
  unsigned long const maxparts = map.pmPartBlkCnt;
  cursor = 0;
  Partition p{};
  for (;;) {
    found = m_findpmentry(vol, "Apple_Free", &p, &cursor);
    if (found == -1) return -1;
    if (found == 0) return hfs_fail(ENOSPC, "no available partitions");
    if (p.pmPartBlkCnt >= len) break;
  }
  unsigned long const entry = cursor;
  unsigned long const remain = p.pmPartBlkCnt - len;
  // The leftover needs another slot; with a full map only an exact fit is possible.
  if (remain > 0 && nparts >= maxparts)
    return hfs_fail(EINVAL, "must allocate all blocks in free space");
  p.pmPartBlkCnt = p.pmDataCnt = static_cast<uint32_t>(len);
  std::strncpy(p.pmPartName, name, 32);
  // strncpy writes no terminator when the name is exactly 32 characters long.
  p.pmPartName[32] = 0;
  std::strncpy(p.pmParType, type, 32);
  p.pmParType[32] = 0;
  p.pmLgDataStart = 0;
  p.pmPartStatus = 0;
  unsigned char b[kHfsBlockSize];
  PackPartition(&p, b);
  if (b_writepb(vol, entry, b, 1) == -1) return -1;
  if (remain == 0) return 0;
  Partition extra{};
  extra.pmSig = 0x504D;
  // The leftover follows the new partition: 1600 sectors taken from 2000 at sector 5 leave 400 at
  // sector 1605.
  extra.pmPyPartStart = static_cast<uint32_t>(p.pmPyPartStart + len);
  extra.pmPartBlkCnt = extra.pmDataCnt = static_cast<uint32_t>(remain);
  std::strcpy(extra.pmPartName, "Extra");
  std::strcpy(extra.pmParType, "Apple_Free");
  PackPartition(&extra, b);
  if (b_writepb(vol, nparts + 1, b, 1) == -1) return -1;
  // The entry count is repeated in every entry, so all are rewritten, including the new one that
  // was written with 0. Growing from 2 to 3 puts 3 into sectors 1, 2 and 3.
  for (unsigned long i = 1; i <= nparts + 1; ++i) {
    if (b_readpb(vol, i, b, 1) == -1) return -1;
    d_putul(b + 4, static_cast<uint32_t>(nparts + 1));
    if (b_writepb(vol, i, b, 1) == -1) return -1;
  }
  return 0;
}

}  // namespace

int hfs_zero(char const*, unsigned int maxparts, unsigned long* blocks, int id) {
  hfsvol vol;
  InitVolume(&vol, HFS_OPT_NOCACHE, id);
  if (maxparts < 1) return hfs_fail(EINVAL, "must allow at least 1 partition");
  int result = 0;
  // Geometry for partition 0 must run before ZeroDdr and ZeroPm, which both use the disk length.
  // The extra entry is for the map itself, so asking for 3 partitions makes a map of 4.
  if (Open(&vol, HFS_MODE_RDWR) == -1 || Geometry(&vol, 0) == -1 || ZeroDdr(&vol) == -1 ||
      ZeroPm(&vol, maxparts + 1) == -1) {
    result = -1;
  } else if (blocks != nullptr) {
    Partition p{};
    unsigned long cursor = 0;
    if (m_findpmentry(&vol, "Apple_Free", &p, &cursor) != 1)
      result = hfs_fail(EIO, "unable to determine free partition space");
    else
      *blocks = p.pmPartBlkCnt;
  }
  // Saved because v_close may replace them; an error in v_close alone is not reported.
  char const* const message = hfs_error;
  int const error = errno;
  v_close(&vol);
  if (result == -1) hfs_fail(error, message);
  return result;
}

int hfs_mkpart(char const*, unsigned long len, int id) {
  hfsvol vol;
  InitVolume(&vol, HFS_OPT_NOCACHE, id);
  int result = 0;
  // No Geometry call is needed, as the work is confined to the partition map.
  if (Open(&vol, HFS_MODE_RDWR) == -1 || MakePartition(&vol, "MacOS", "Apple_HFS", len) == -1)
    result = -1;
  char const* const message = hfs_error;
  int const error = errno;
  v_close(&vol);
  if (result == -1) hfs_fail(error, message);
  return result;
}

int hfs_nparts(char const*, int id) {
  hfsvol vol;
  InitVolume(&vol, HFS_OPT_NOCACHE, id);
  Open(&vol, HFS_MODE_RDONLY);
  Partition map{};
  unsigned long cursor = 0;
  int count = 0;
  int found;
  while ((found = m_findpmentry(&vol, "Apple_HFS", &map, &cursor)) == 1) ++count;
  v_close(&vol);
  // A disk with a valid map but no HFS partition gives 0, though hfs_error is then set as well;
  // only -1 means that the map could not be read.
  return found == -1 ? -1 : count;
}
