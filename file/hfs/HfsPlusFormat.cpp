// Writes an empty Mac disk: an Apple partition map.
#include "file/hfs/HfsPlusFormat.h"

#include <algorithm>
#include <cstring>

#include "file/hfs/HPlus.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/ScsiManager.h"

namespace TLHfsPlusFormat {

namespace {

using Buffer = std::vector<unsigned char>;

void PutLongWord(Buffer& b, size_t at, unsigned long v) { Put32BitWord(v, b.data() + at); }
void PutWord(Buffer& b, size_t at, unsigned v) {
  Put16BitWord(static_cast<unsigned short>(v), b.data() + at);
}
// A node's record offsets form a table of 16-bit words that grows backwards from the end of the
// node, and k counts from 1. In a 512-byte node the first offset sits at byte 510 and the second
// at 508.
void SetNodeOffset(Buffer& node, unsigned long nodeSize, unsigned k, unsigned v) {
  PutWord(node, nodeSize - 2 * k, v);
}

// UTF-8 to UTF-16 units (one, two and three byte sequences); false when
// malformed or longer than a name holds.
bool ConvertUTF8toUnicode(std::string const& s, std::vector<unsigned short>& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    auto const c = static_cast<unsigned char>(s[i]);
    unsigned v;
    size_t n;
    if (c < 0x80) {
      v = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      v = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      v = c & 0x0F;
      n = 3;
    } else {
      return false;
    }
    // The whole sequence must lie inside the string before the inner loop reads its continuation
    // bytes.
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      auto const d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits. C3 A9 starts with v = 3 and becomes (3 << 6) | 0x29
      // = 0xE9.
      v = (v << 6) | (d & 0x3F);
    }
    out.push_back(static_cast<unsigned short>(v));
    i += n;
  }
  return out.size() <= HFSPlusMaxFileNameChars;
}

// One unit in the kana and Han range, or among the half- and full-width forms, is enough to pick
// encoding 1 (Japanese). Any other name gets 0 (Roman). The result goes into the HFS+ root folder
// record.
unsigned GuessTextEncoding(std::vector<unsigned short> const& name) {
  for (unsigned short u : name)
    if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return 1;
  return 0;
}

// A B-tree header node: header record, empty user record, map record with
// the first `used` nodes marked.
Buffer HeaderNode(unsigned long nodeSize, unsigned depth, unsigned long root,
                  unsigned long leafRecords, unsigned long leaf, unsigned maxKey,
                  unsigned long totalNodes, unsigned long used, unsigned long clump,
                  unsigned char type, unsigned long attributes) {
  Buffer n(nodeSize, 0);
  n[8] = 1;  // header node
  PutWord(n, 10, 3);
  PutWord(n, 14, depth);
  PutLongWord(n, 16, root);
  PutLongWord(n, 20, leafRecords);
  PutLongWord(n, 24, leaf);
  // The first and last leaf are the same node, because the trees built here have one leaf or none.
  PutLongWord(n, 28, leaf);
  PutWord(n, 32, static_cast<unsigned>(nodeSize));
  PutWord(n, 34, maxKey);
  PutLongWord(n, 36, totalNodes);
  PutLongWord(n, 40, totalNodes - used);
  PutLongWord(n, 46, clump);
  n[50] = type;
  PutLongWord(n, 52, attributes);
  // The map holds one bit per node, highest bit first. It has room for (nodeSize - 256) * 8 nodes,
  // which is 2048 for a 512-byte node, and used must stay within that.
  for (unsigned long i = 0; i < used; ++i)
    n[248 + i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
  SetNodeOffset(n, nodeSize, 1, 14);
  SetNodeOffset(n, nodeSize, 2, 120);
  SetNodeOffset(n, nodeSize, 3, 248);
  // The fourth offset marks where free space begins, right after the map. It equals nodeSize - 8,
  // so the map ends exactly where the four offset words start.
  SetNodeOffset(n, nodeSize, 4, static_cast<unsigned>(248 + nodeSize - 256));
  return n;
}

// A leaf node with the given records.
Buffer LeafNode(unsigned long nodeSize, std::vector<Buffer> const& records) {
  Buffer n(nodeSize, 0);
  // Kind 0xFF is a leaf, and the height in the next byte is 1. The node links stay zero because
  // the leaf has no neighbours.
  n[8] = 0xFF;
  n[9] = 1;
  PutWord(n, 10, static_cast<unsigned>(records.size()));
  unsigned at = 14;
  // Records are packed in the order given, so the caller must pass them already sorted by key.
  // Nothing checks the space: 14 bytes, the records and one offset word more than the number of
  // records must fit in nodeSize.
  for (size_t i = 0; i < records.size(); ++i) {
    SetNodeOffset(n, nodeSize, static_cast<unsigned>(i + 1), at);
    std::memcpy(n.data() + at, records[i].data(), records[i].size());
    at += static_cast<unsigned>(records[i].size());
  }
  SetNodeOffset(n, nodeSize, static_cast<unsigned>(records.size() + 1), at);
  return n;
}

// Fills an 80-byte HFS+ fork description inside the volume header. The size field is 64 bits wide
// and its upper half at `at` stays zero. Only the first extent is used, so the file must be
// contiguous, and a fork of zero blocks gets no extent at all.
void PutFork(Buffer& b, size_t at, unsigned long size, unsigned long clump, unsigned long blocks,
             unsigned long start) {
  PutLongWord(b, at + 4, size);
  PutLongWord(b, at + 8, clump);
  PutLongWord(b, at + 12, blocks);
  if (blocks != 0) {
    PutLongWord(b, at + 16, start);
    PutLongWord(b, at + 20, blocks);
  }
}

}  // namespace

// A zero multiple returns the value unchanged instead of dividing by zero. Otherwise 19 rounded to
// 8 gives (19 + 7) / 8 * 8 = 24.
unsigned long RoundUp(unsigned long value, unsigned long multiple) {
  return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

HfsPlusFormat::HfsPlusFormat(unsigned char w) : wrap(w) {}
HfsPlusFormat::~HfsPlusFormat() = default;

void HfsPlusFormat::SetVolumeName(char const* name) {
  volumeName = name == nullptr ? "" : std::string(name).substr(0, 254);
}

// Works in 512-byte sectors and returns bytes. The file gets 1/128 of the volume, capped at limit.
// With 4096-byte blocks, a catalog on 204800 sectors gets 1600 sectors, or 819200 bytes. On
// 2047904 sectors the share would be 15999, so it is cut to 12288 sectors, which is 1536 nodes of
// 4096 bytes.
unsigned long HfsPlusFormat::CalcBTreeClumpSize(unsigned long block, unsigned long nodeSize,
                                                unsigned long sectors, int isCatalog) const {
  unsigned long limit = isCatalog ? 0x3000 : 8192;
  unsigned long const mapLimit = (nodeSize - 256) * 8 * (nodeSize / 512);
  if (mapLimit < limit) limit = mapLimit;
  unsigned long clump = block / 512;
  if (clump < limit) {
    clump = sectors < 129 ? 4 * (block / 512) : sectors / 128;
    if (clump > limit) clump = limit;
  }
  // Whole allocation blocks, room for the header node, the first leaf and
  // some growth, and never more nodes than the header's map.
  unsigned long bytes = RoundUp(std::max(clump * 512, 4 * nodeSize), block);
  while (bytes / nodeSize > (nodeSize - 256) * 8 && bytes > block) bytes -= block;
  return bytes;
}

// The sector is relative to volumeOffset, so the same call addresses the disk, the partition or
// the embedded volume depending on what InitializeDisk has set. A failure is remembered in
// writeFailed, and later writes then report false as well until the next InitializeDisk.
bool HfsPlusFormat::WriteBuffer(unsigned long sector, unsigned char const* buffer,
                                unsigned long length) {
  if (length % sectorSize != 0) return true;
  unsigned long done = 0;
  if (G_SCSI->Write(static_cast<unsigned char>(bus), static_cast<unsigned char>(id),
                    volumeOffset + sector, length / 512, const_cast<unsigned char*>(buffer),
                    &done) != 0)
    writeFailed = true;
  return !writeFailed;
}

// Writes zeros in runs of at most 256 sectors, so 600 sectors become 256, 256 and 88. It stops at
// the first failed write, and a count of zero succeeds without writing.
bool HfsPlusFormat::ClearDisk(unsigned long sector, unsigned long count) {
  Buffer zero(256 * 512, 0);
  while (count > 0) {
    unsigned long const n = std::min<unsigned long>(count, 256);
    if (!WriteBuffer(sector, zero.data(), n * 512)) return false;
    sector += n;
    count -= n;
  }
  return true;
}

bool HfsPlusFormat::WriteMinPartitionTable(unsigned long partitionSectors) {
  // The map belongs at the start of the disk, so the offset is set to zero for this write and put
  // back afterwards, whether or not it succeeds.
  unsigned long const saved = volumeOffset;
  volumeOffset = 0;
  Buffer b(4 * 512, 0);
  PutWord(b, 0, 0x4552);
  PutWord(b, 2, 512);
  // This needs the sector count of the whole disk, so lastSector must still be the index of the
  // disk's last sector here. InitializeDisk later gives it another meaning.
  PutLongWord(b, 4, lastSector + 1);
  struct Entry {
    unsigned long start, count;
    char const* name;
    char const* type;
    unsigned long status;
  } const entries[] = {{1, 63, "Apple", "Apple_partition_map", 0x37},
                       {64, 128, "Apple", "Apple_Free", 0x31},
                       {OffsetToPartition, partitionSectors, "DE24 DISK ", "Apple_HFS", 0x37}};
  for (int i = 0; i < 3; ++i) {
    size_t const e = 512u * (i + 1);
    PutWord(b, e, 0x504D);
    // Every entry repeats the total number of map entries, so this 3 must change together with the
    // table above and the loop bound.
    PutLongWord(b, e + 4, 3);
    PutLongWord(b, e + 8, entries[i].start);
    PutLongWord(b, e + 12, entries[i].count);
    // The text is copied without a terminator. The zeroed buffer supplies the padding after it.
    std::memcpy(b.data() + e + 16, entries[i].name, std::strlen(entries[i].name));
    std::memcpy(b.data() + e + 48, entries[i].type, std::strlen(entries[i].type));
    PutLongWord(b, e + 84, entries[i].count);
    PutLongWord(b, e + 88, entries[i].status);
  }
  bool const ok = WriteBuffer(0, b.data(), b.size());
  volumeOffset = saved;
  return ok;
}

// Expects lastSector to hold the number of sectors in the HFS+ volume. It overwrites the block
// size and clump sizes that the wrapper used, so the wrapper must be finished before this runs.
void HfsPlusFormat::SetHfsPlusProperties() {
  signature = HFSPlusSigWord;
  blockSize = HFSPlusDefaultBlockSize;
  rsrcClump = dataClump = 16 * blockSize;
  nextCatalogId = 19;
  catalogNodeSize = 4096;
  extentsNodeSize = 512;
  catalogClump = CalcBTreeClumpSize(blockSize, catalogNodeSize, lastSector, 1);
  extentsClump = CalcBTreeClumpSize(blockSize, extentsNodeSize, lastSector, 0);
  attributesClump = 0;
  attributesNodeSize = 4096;
  createDate = now();
  unsigned long const blocks = lastSector / (blockSize / 512);
  // One bit per block, rounded up to bytes and then to whole blocks. For 255988 blocks of 4096
  // bytes that is 31999 bytes, stored as 32768.
  allocationClump = RoundUp((blocks - 1) / 8 + 1, blockSize);
}

void HfsPlusFormat::SetHfsWrapperProperties(unsigned long sectors) {
  signature = HFSSigWord;
  nextCatalogId = 19;
  createDate = now();
  catalogNodeSize = extentsNodeSize = 512;
  attributesClump = attributesNodeSize = 0;
  hfsPlusBlockInSectors = 4096 / sectorSize;
  // HFS counts allocation blocks in 16 bits, so the block size grows with the partition. With
  // 2048000 sectors, 2048000 / 65536 + 1 = 32 sectors, giving blocks of 16384 bytes and about
  // 64000 of them.
  unsigned long size = RoundUp((sectors / 65536 + 1) * sectorSize, 4096);
  if (size == 0 || size % 512 != 0 || size < 4096) size = 4096;
  if ((size & 0xFFFF) == 0) size += sectorSize;
  blockSize = size;
  rsrcClump = 4 * blockSize;
  dataClump = rsrcClump > 0x100000 ? blockSize : rsrcClump;
  extentsClump = catalogClump = blockSize == 512 ? 0 : blockSize;
  if (blockSize == 512) {
    extentsClump = 1024;
    catalogClump = 2048;
  }
}

// On entry sectors and offset describe the partition, and on success they describe the embedded
// HFS+ volume. With 2048000 sectors and 16384-byte blocks, the bitmap takes 16 sectors, firstAlloc
// is 24 and allocBlocks is 63999. The two trees take one block each, so the embedded volume has
// 63997 blocks, or 2047904 sectors, starting 88 sectors into the partition.
bool HfsPlusFormat::WriteHFSWrapper(unsigned long& sectors, unsigned long& offset) {
  unsigned long const per = blockSize / 512;
  unsigned long const roughBlocks = sectors / per;
  unsigned long const bitmapSectors = (roughBlocks + 4095) / 4096;
  unsigned long const firstAlloc = RoundUp(3 + bitmapSectors, hfsPlusBlockInSectors);
  unsigned long const allocBlocks = (sectors - firstAlloc - 2) / per;
  unsigned long const extBlocks = extentsClump / blockSize, catBlocks = catalogClump / blockSize;
  unsigned long const embedStart = extBlocks + catBlocks;
  unsigned long const embedCount = allocBlocks - embedStart;
  // The count has to fit the 16-bit field in the volume's header block. The second test rejects a
  // volume with no room after the trees, where the subtraction for embedCount would have wrapped
  // around.
  if (allocBlocks > 0xFFFF || allocBlocks <= embedStart) return false;
  std::string const name = volumeName.substr(0, HFSVolNameLen);
  // The HFS structures before the embedded volume, and the end of the
  // partition, start as zeros.
  if (!ClearDisk(0, firstAlloc + embedStart * per)) return false;
  if (!ClearDisk(sectors - 8, 8)) return false;
  Buffer mdb(512, 0);
  PutWord(mdb, 0, HFSSigWord);
  PutLongWord(mdb, 2, createDate);
  PutLongWord(mdb, 6, createDate);
  PutWord(mdb, 10, 0x8300);
  PutWord(mdb, 14, VolBitMapStart);
  PutWord(mdb, 18, static_cast<unsigned>(allocBlocks));
  PutLongWord(mdb, 20, blockSize);
  PutLongWord(mdb, 24, dataClump);
  PutWord(mdb, 28, static_cast<unsigned>(firstAlloc));
  PutLongWord(mdb, 30, nextCatalogId);
  PutWord(mdb, 34, 0);  // free blocks: the embedded volume takes them all
  mdb[36] = static_cast<unsigned char>(name.size());
  std::memcpy(mdb.data() + 37, name.data(), name.size());
  PutLongWord(mdb, 70, 2);
  PutLongWord(mdb, 74, extentsClump);
  PutLongWord(mdb, 78, catalogClump);
  // The signature and extent here tell a system that knows HFS+ where the embedded volume lies.
  // They must match the extent stored in the extents tree below.
  PutWord(mdb, 124, HFSPlusSigWord);
  PutWord(mdb, 126, static_cast<unsigned>(embedStart));
  PutWord(mdb, 128, static_cast<unsigned>(embedCount));
  PutLongWord(mdb, 130, extentsClump);
  PutWord(mdb, 134, 0);
  PutWord(mdb, 136, static_cast<unsigned>(extBlocks));
  PutLongWord(mdb, 146, catalogClump);
  PutWord(mdb, 150, static_cast<unsigned>(extBlocks));
  PutWord(mdb, 152, static_cast<unsigned>(catBlocks));
  // Bitmap: every allocation block in use.
  Buffer bitmap(bitmapSectors * 512, 0);
  // This cannot run past the buffer, since the bitmap was sized for roughBlocks, which is at least
  // allocBlocks.
  for (unsigned long i = 0; i < allocBlocks; ++i)
    bitmap[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
  if (!WriteBuffer(VolBitMapStart, bitmap.data(), bitmap.size())) return false;
  // Extents tree: the embedded volume as the bad-block file's one extent.
  unsigned long const extNodes = extentsClump / HFSNodeSize;
  Buffer extKey(8 + 12, 0);
  extKey[0] = 7;
  // File ID 5 is the bad-block file. Owning the embedded blocks through it keeps plain HFS
  // software from allocating them.
  PutLongWord(extKey, 2, 5);
  PutWord(extKey, 8, static_cast<unsigned>(embedStart));
  PutWord(extKey, 10, static_cast<unsigned>(embedCount));
  Buffer ext = HeaderNode(HFSNodeSize, 1, 1, 1, 1, 7, extNodes, 2, extentsClump, 0, 0);
  Buffer extLeaf = LeafNode(HFSNodeSize, {extKey});
  unsigned long const extSector = firstAlloc;
  if (!WriteBuffer(extSector, ext.data(), 512) || !WriteBuffer(extSector + 1, extLeaf.data(), 512))
    return false;
  // Catalog: the root folder and its thread.
  unsigned long const catNodes = catalogClump / HFSNodeSize;
  unsigned const n = static_cast<unsigned>(name.size());
  // The key length leaves out its own byte and is padded so that the record data starts at an even
  // offset. Names of 4 and 5 bytes both give 11, with data at byte 12.
  unsigned const keyLength = (n & ~1u) + 7;
  Buffer folder(keyLength + 1 + 70, 0);
  folder[0] = static_cast<unsigned char>(keyLength);
  PutLongWord(folder, 2, 1);
  folder[6] = static_cast<unsigned char>(n);
  std::memcpy(folder.data() + 7, name.data(), n);
  size_t const f = keyLength + 1;
  folder[f] = 1;
  PutLongWord(folder, f + 6, 2);
  PutLongWord(folder, f + 10, createDate);
  PutLongWord(folder, f + 14, createDate);
  Buffer thread(8 + 46, 0);
  thread[0] = 7;
  PutLongWord(thread, 2, 2);
  thread[8] = 3;
  PutLongWord(thread, 8 + 10, 1);
  thread[8 + 14] = static_cast<unsigned char>(n);
  std::memcpy(thread.data() + 8 + 15, name.data(), n);
  Buffer cat = HeaderNode(HFSNodeSize, 1, 1, 2, 1, 37, catNodes, 2, catalogClump, 0, 0);
  // The folder is keyed by parent 1 and the thread by parent 2, so this order keeps the leaf
  // sorted.
  Buffer catLeaf = LeafNode(HFSNodeSize, {folder, thread});
  unsigned long const catSector = firstAlloc + extBlocks * per;
  if (!WriteBuffer(catSector, cat.data(), 512) || !WriteBuffer(catSector + 1, catLeaf.data(), 512))
    return false;
  // The header block and its copy near the partition's end go last, so an earlier failure leaves
  // their sectors zeroed. The copy's position needs sectors to be the partition size still, which
  // is why it is updated only afterwards.
  if (!WriteBuffer(MDBStart, mdb.data(), 512) || !WriteBuffer(sectors - 2, mdb.data(), 512))
    return false;
  offset = offset + firstAlloc + embedStart * per;
  sectors = embedCount * per;
  return true;
}

// Lays out block 0 with the volume header, then the bitmap, the extents tree and the catalog, one
// after another. The final block is kept for the alternate header. SetHfsPlusProperties must have
// run, and volumeOffset must point at the start of this volume.
bool HfsPlusFormat::InternalInitializeHFSPlus() {
  unsigned long const per = blockSize / 512;
  unsigned long const total = lastSector / per;
  unsigned long const bitmapBlocks = allocationClump / blockSize;
  unsigned long const extBlocks = extentsClump / blockSize;
  unsigned long const catBlocks = catalogClump / blockSize;
  // Required total is used + 2, which leaves at least one free block besides the final one. The
  // test comes before anything is cleared.
  if (total < bitmapBlocks + extBlocks + catBlocks + 3) return false;
  unsigned long const extStart = 1 + bitmapBlocks, catStart = extStart + extBlocks;
  unsigned long const used = 1 + bitmapBlocks + extBlocks + catBlocks;
  unsigned long const freeBlocks = total - used - 1;
  // Clearing the whole used area also zeroes the tree nodes that are not written below.
  if (!ClearDisk(0, used * per) || !ClearDisk(total * per - per, per)) return false;
  Buffer vh(512, 0);
  PutWord(vh, 0, HFSPlusSigWord);
  PutWord(vh, 2, HFSPlusVersion);
  PutLongWord(vh, 4, 0x100);
  PutLongWord(vh, 8, 0x382E3130);
  PutLongWord(vh, 16, createDate);
  PutLongWord(vh, 20, createDate);
  PutLongWord(vh, 40, blockSize);
  PutLongWord(vh, 44, total);
  PutLongWord(vh, 48, freeBlocks);
  PutLongWord(vh, 52, used);
  PutLongWord(vh, 56, rsrcClump);
  PutLongWord(vh, 60, dataClump);
  PutLongWord(vh, 64, nextCatalogId);
  PutLongWord(vh, 76, 1);  // encodings: Roman
  PutFork(vh, 112, allocationClump, allocationClump, bitmapBlocks, 1);
  PutFork(vh, 192, extentsClump, extentsClump, extBlocks, extStart);
  PutFork(vh, 272, catalogClump, catalogClump, catBlocks, catStart);
  // Bitmap: the blocks in use, and the last block (the alternate header).
  Buffer bitmap(bitmapBlocks * blockSize, 0);
  for (unsigned long i = 0; i < used; ++i)
    bitmap[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
  bitmap[(total - 1) / 8] |= static_cast<unsigned char>(0x80u >> ((total - 1) % 8));
  if (!WriteBuffer(1 * per, bitmap.data(), bitmap.size())) return false;
  // The extents tree starts empty: depth, root and leaf are all zero, and only the header node is
  // marked used.
  Buffer ext = HeaderNode(extentsNodeSize, 0, 0, 0, 0, 10, extentsClump / extentsNodeSize, 1,
                          extentsClump, 0, 2);
  if (!WriteBuffer(extStart * per, ext.data(), ext.size())) return false;
  // Catalog: the root folder, keyed by parent 1 and the volume name, and
  // its thread.
  unsigned const n = static_cast<unsigned>(unicodeName.size());
  Buffer folder(8 + 2 * n + 88, 0);
  // The key length leaves out its own two bytes. A name of 4 units gives 14, and the folder data
  // starts at byte 16.
  PutWord(folder, 0, 6 + 2 * n);
  PutLongWord(folder, 2, 1);
  PutWord(folder, 6, n);
  for (unsigned i = 0; i < n; ++i) PutWord(folder, 8 + 2 * i, unicodeName[i]);
  size_t const f = 8 + 2 * n;
  PutWord(folder, f, 1);
  PutLongWord(folder, f + 8, 2);
  PutLongWord(folder, f + 12, createDate);
  PutLongWord(folder, f + 16, createDate);
  PutLongWord(folder, f + 80, GuessTextEncoding(unicodeName));
  Buffer thread(8 + 10 + 2 * n, 0);
  // The thread's key has an empty name, so its length is 6. The volume name is stored in the
  // record data instead.
  PutWord(thread, 0, 6);
  PutLongWord(thread, 2, 2);
  PutWord(thread, 8, 3);
  PutLongWord(thread, 12, 1);
  PutWord(thread, 16, n);
  for (unsigned i = 0; i < n; ++i) PutWord(thread, 18 + 2 * i, unicodeName[i]);
  // The maximum key of 516 is 6 bytes plus 255 units of two bytes.
  Buffer cat = HeaderNode(catalogNodeSize, 1, 1, 2, 1, 516, catalogClump / catalogNodeSize, 2,
                          catalogClump, 0, 6);
  Buffer leaf = LeafNode(catalogNodeSize, {folder, thread});
  if (!WriteBuffer(catStart * per, cat.data(), cat.size()) ||
      !WriteBuffer(catStart * per + catalogNodeSize / 512, leaf.data(), leaf.size()))
    return false;
  // Both headers are written only after every structure they refer to has succeeded.
  return WriteBuffer(MDBStart, vh.data(), 512) && WriteBuffer(total * per - 2, vh.data(), 512);
}

// Runs in a fixed order: check the drive and name, write the partition map, optionally write the
// HFS wrapper, then build the HFS+ volume. Each stage narrows volumeOffset and the sector count
// for the next one. False after the checks means the disk may be partly overwritten.
bool HfsPlusFormat::InitializeDisk(int b, int i) {
  if (G_SCSI == nullptr) return false;
  bus = static_cast<unsigned>(b);
  id = static_cast<unsigned>(i);
  writeFailed = false;
  int status = 0;
  sectorSize = GetSectorSize(static_cast<unsigned char>(b), static_cast<unsigned char>(i), &status);
  unsigned long blocks = 0, length = 0;
  if (sectorSize != 512 || SCSI::GetDriveSize(id, &blocks, &length) != 0 || blocks < 1024)
    return false;
  // Converting the name before the first write means a name that is refused leaves the disk
  // untouched.
  if (!ConvertUTF8toUnicode(volumeName, unicodeName)) return false;
  lastSector = blocks - 1;
  volumeOffset = 0;
  // The partition holds whole HFS+ blocks.
  unsigned long const partition = (blocks - OffsetToPartition) / 8 * 8;
  if (!ClearDisk(0, OffsetToPartition) || !WriteMinPartitionTable(partition)) return false;
  volumeOffset = OffsetToPartition;
  unsigned long sectors = partition, offset = OffsetToPartition;
  if (wrap) {
    SetHfsWrapperProperties(sectors);
    if (!WriteHFSWrapper(sectors, offset)) return false;
    volumeOffset = offset;
  }
  // From here lastSector is the size of the HFS+ volume in sectors, not the index of the disk's
  // last sector.
  lastSector = sectors;
  SetHfsPlusProperties();
  return InternalInitializeHFSPlus() && !writeFailed;
}

}  // namespace TLHfsPlusFormat
