// The B-trees of a mounted HFS+ volume (catalog and extents overflow): node
// mapping through the tree file's extents, node reads and writes, the node
// bitmap with its free runs, search, insertion with splits, deletion and
// growth of the tree file. Nodes are not cached: each operation reads what
// it needs and writes back every node it changes at once; only the header
// fields wait in memory for a flush.
#include <algorithm>
#include <cstring>
#include <vector>

#include "RTXDebug.h"
#include "file/hfs/HPlus.h"

namespace {

// Search stacks have kMaxDepth + 2 elements, since levels count from 1 and element 0 is unused.
// BT_ReadHeader turns deeper trees away, which keeps stack[level] in bounds.
constexpr int kMaxDepth = 8;
// The leaf kind is stored as the signed byte -1, which Kind delivers as 0xFF.
constexpr int kLeaf = 0xFF, kIndex = 0, kHeaderNode = 1, kMapNode = 2;

// The 14-byte node descriptor holds the forward link at 0, the backward link at 4, kind at 8,
// height at 9 and this count at 10.
unsigned NumRecords(unsigned char const* node) { return Get16BitWord(node + 10); }
int Kind(unsigned char const* node) { return static_cast<int8_t>(node[8]) & 0xFF; }
int Height(unsigned char const* node) { return node[9]; }
// An index equal to the record count is valid too, and gives the start of the free space.
unsigned Offset(BT_HEADER const* t, unsigned char const* node, unsigned i) {
  return Get16BitWord(node + btnOffsetRec(t->nodeSize, i));
}
void SetOffset(BT_HEADER const* t, unsigned char* node, unsigned i, unsigned v) {
  Put16BitWord(static_cast<unsigned short>(v), node + btnOffsetRec(t->nodeSize, i));
}

// HFS+ gives the catalog file ID 4. The same field supplies the file ID when overflow extents are
// looked up.
bool IsCatalog(BT_HEADER const* t) { return t->overflowFileId == 4; }

// Returns the fork inside the mount record itself, so that growth recorded through it is there
// when the volume header is next written.
UForkData& TreeFork(HMNT_RECORD* m, BT_HEADER const* t) {
  return m->forks[IsCatalog(t) ? kCatalogFork : kExtentsFork];
}

// The key length of a record at p (HFS+: the 16-bit length and itself), or 0
// when it does not fit the record or the tree's largest key.
unsigned RecordKeyLength(BT_HEADER const* t, unsigned char const* p, unsigned recordLength) {
  // Fewer than two bytes cannot hold the length field that KeyLength reads.
  if (recordLength < 2) return 0;
  unsigned const k = KeyLength(p);
  // The 2 added to both limits is the length field. The last limit holds even if the tree allows
  // more, and keeps a copied key within the 520-byte buffers of the callers.
  if (k > recordLength || k > static_cast<unsigned>(t->maxKeyLength) + 2 || k > cMaxKeyLength + 2)
    return 0;
  return k;
}

// Working space for one insertion or deletion: a holds the node in hand, b the new right sibling
// or the parent, and c is passed along when the tree file grows.
struct Buffers {
  std::vector<unsigned char> a, b, c;
  // Turns a failed allocation into false, so that callers can return cOutOfMemory instead of
  // letting an exception cross the engine.
  bool Make(size_t n) {
    try {
      a.assign(n, 0);
      b.assign(n, 0);
      c.assign(n, 0);
    } catch (...) {
      return false;
    }
    return true;
  }
};

}  // namespace

// Must pass before records are read by offset: Offset, RecordLength and Records do no bounds
// checks of their own. It looks at the layout, not at keys or their order.
int CheckNodeLayout(BT_HEADER const* t, unsigned char const* node) {
  unsigned const n = NumRecords(node);
  unsigned const size = t->nodeSize;
  // The descriptor and n + 1 offsets must fit by themselves. This comes first, because the loop
  // below reads those offsets.
  if (size < 512 || 14 + 2 * (n + 1) > size) return cInvalidBTreeNode;
  unsigned prev = 14;
  for (unsigned i = 0; i <= n; ++i) {
    unsigned const o = Offset(t, node, i);
    // The first record starts right after the descriptor and offsets may not go down, so a length
    // taken as the difference of two neighbours cannot wrap below zero.
    if (i == 0 ? o != 14 : o < prev) return cInvalidBTreeNode;
    prev = o;
  }
  // The free-space start may not run into the offsets.
  if (Offset(t, node, n) > size - 2 * (n + 1)) return cInvalidBTreeNode;
  return 0;
}

unsigned RecordOffset(BT_HEADER const* t, unsigned char const* node, unsigned i) {
  return Offset(t, node, i);
}

unsigned RecordLength(BT_HEADER const* t, unsigned char const* node, unsigned i) {
  return Offset(t, node, i + 1) - Offset(t, node, i);
}

// The minimum of 4096 matches NodeTransfer, which moves 4096 bytes when the node size is still 0.
unsigned long NodeBufferSize(HMNT_RECORD const* m, BT_HEADER const* t) {
  unsigned long n = t->nodeSize;
  if (m->vh.blockSize > n) n = m->vh.blockSize;
  return n < 4096 ? 4096 : n;
}

// ---- tree-file extents ------------------------------------------------------

namespace {
// Steps through the replaceable entries and wraps to 1, not 0, because entry 0 mirrors the volume
// header. With four entries in use the order is 1, 2, 3, 1.
int AdvanceHand(BT_HEADER const* t, int i) { return i + 1 < t->cacheInUse ? i + 1 : 1; }
}  // namespace

int GetBTExtentRecord(HMNT_RECORD* m, BT_HEADER* t, unsigned long fileBlock,
                      LargeExtentDesc* extents, unsigned long* firstFileBlock) {
  if (m == nullptr || t == nullptr || extents == nullptr || firstFileBlock == nullptr)
    return cInvalidValue;
  // Finds the last entry that starts at or before the block. With starts 0, 100 and 300, block 250
  // ends with high at 1; the range check that follows then decides whether that entry reaches the
  // block.
  int low = 0, high = t->cacheInUse - 1;
  while (low <= high) {
    int const mid = (low + high) / 2;
    if (fileBlock < t->cache[mid].firstFileBlock)
      high = mid - 1;
    else
      low = mid + 1;
  }
  if (high >= 0) {
    BTExtentCacheEntry& e = t->cache[high];
    if (fileBlock < static_cast<unsigned long long>(e.firstFileBlock) + e.blockCount) {
      std::memcpy(extents, e.extents, sizeof e.extents);
      *firstFileBlock = e.firstFileBlock;
      e.flags |= 1;
      return 0;
    }
  }
  // HFS+ keeps no overflow records for the extents file, so its fork data is the whole map.
  // Stopping here also keeps a lookup in the extents tree from calling itself.
  if (t->overflowFileId == 0) return -100;
  int const capacity = m->extentsPerRecord == 0 ? 8 : m->extentsPerRecord;
  int slot;
  if (t->cacheInUse < capacity) {
    slot = t->cacheInUse++;
    m->btreesDirty = 1;
  } else {
    // A second-chance sweep: an entry used since the last pass loses its mark and is spared, and
    // the first unmarked one is replaced. With entries 1 to 3 all marked and the hand at 3, the
    // sweep clears all three and then takes 1.
    int const start = t->hand;
    slot = -1;
    int h = start;
    for (int turn = 0; turn < t->cacheInUse; ++turn) {
      h = AdvanceHand(t, h);
      if (t->cache[h].flags & 1)
        t->cache[h].flags &= static_cast<uint16_t>(~1u);
      else {
        slot = h;
        break;
      }
    }
    if (slot < 0) slot = AdvanceHand(t, start);
    if (slot == 0) slot = 1;
  }
  LargeExtentDesc got[8] = {};
  unsigned long id = 0, first = 0;
  int data = 0;
  // The 1 selects the data fork, where the catalog file's extents are recorded. -105 is a normal
  // answer, since the block usually lies inside a record that starts before it.
  int const s = GetExtentRecord(m, t->overflowFileId, 1, fileBlock, got, &id, &data, &first);
  if (s != 0 && s != -105) {
    // Gives up the last slot after a failure, so that an entry just claimed and still unfilled is
    // not searched later.
    if (slot == t->cacheInUse - 1 && t->cacheInUse > 1) --t->cacheInUse;
    return s;
  }
  unsigned long long count = 0;
  for (auto const& e : got) count += e.blockCount;
  // The nearest earlier record may describe another file, the other fork, or a range that ends
  // before the block.
  if (id != t->overflowFileId || !data || first + count <= fileBlock) return -107;
  // Keep the entries ordered by first file block: take the slot out and put
  // the new entry where it belongs.
  BTExtentCacheEntry entry{};
  entry.firstFileBlock = static_cast<uint32_t>(first);
  entry.blockCount = static_cast<uint32_t>(count);
  entry.flags = 1;
  std::memcpy(entry.extents, got, sizeof got);
  std::vector<BTExtentCacheEntry> list(t->cache, t->cache + t->cacheInUse);
  list.erase(list.begin() + slot);
  // The search starts at the second element, so entry 0 stays in front whatever the new entry's
  // first block is.
  auto at = std::upper_bound(
      list.begin() + 1, list.end(), entry.firstFileBlock,
      [](uint32_t b, BTExtentCacheEntry const& e) { return b < e.firstFileBlock; });
  at = list.insert(at, entry);
  // The hand rests on the new entry, which makes it the last one the next sweep reaches.
  t->hand = static_cast<int>(at - list.begin());
  std::copy(list.begin(), list.end(), t->cache);
  std::memcpy(extents, got, sizeof got);
  *firstFileBlock = first;
  m->btreesDirty = 1;
  return 0;
}

namespace {

// The allocation block holding a file block of the tree file.
int FileBlockToAllocationBlock(HMNT_RECORD* m, BT_HEADER* t, unsigned long fileBlock,
                               unsigned long* block) {
  LargeExtentDesc ext[8];
  unsigned long first = 0;
  if (int const s = GetBTExtentRecord(m, t, fileBlock, ext, &first); s != 0) return s;
  // Walks the extents while p tracks the file block at which each one starts. With first at 100
  // and extents (500, 10) and (800, 20), file block 115 is past the first, which ends at 110, and
  // lands at 800 + 5 = 805.
  unsigned long long p = first;
  for (auto const& e : ext) {
    // An empty extent ends the list, so the block is beyond what is mapped.
    if (e.blockCount == 0) return -101;
    if (fileBlock < p + e.blockCount) {
      *block = static_cast<unsigned long>(e.startBlock + (fileBlock - p));
      return 0;
    }
    p += e.blockCount;
  }
  return -101;
}

// Shared by reads and writes, so both map a node in the same way. A failure partway leaves the
// earlier pieces of the node already transferred.
int NodeTransfer(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char* buf, bool write) {
  if (m == nullptr || t == nullptr || buf == nullptr) return cInvalidValue;
  unsigned long const bs = m->vh.blockSize;
  unsigned long const ns = t->nodeSize == 0 ? 4096 : t->nodeSize;
  // The sector arithmetic divides the block size by 512, and a smaller block would make that 0.
  if (bs < 512) return cInvalidValue;
  // A node may span several allocation blocks, each mapped on its own.
  unsigned long long const firstByte = static_cast<unsigned long long>(node) * ns;
  unsigned long done = 0;
  // One pass handles the part of the node inside one allocation block. An 8192-byte node on
  // 4096-byte blocks takes two passes, which may land far apart on disk. With 4096-byte nodes on
  // 8192-byte blocks, node 3 is file block 1, 4096 bytes in, so 8 sectors past that block's start.
  while (done < ns) {
    unsigned long long const at = firstByte + done;
    unsigned long const fileBlock = static_cast<unsigned long>(at / bs);
    unsigned long block = 0;
    if (int const s = FileBlockToAllocationBlock(m, t, fileBlock, &block); s != 0) return s;
    unsigned long const inBlock = static_cast<unsigned long>(at % bs);
    unsigned long n = bs - inBlock;
    if (n > ns - done) n = ns - done;
    unsigned long long const sector =
        static_cast<unsigned long long>(block) * (bs / 512) + inBlock / 512;
    // The product is formed in 64 bits, because the sector functions take numbers up to 32 bits
    // here and a truncated one would address the wrong place.
    if (sector > 0xFFFFFFFFull) return write ? cScsiWriteError : cScsiReadError;
    int const s =
        write ? MacWriteSector(m, static_cast<unsigned long>(sector), n / 512, buf + done, nullptr)
              : MacReadSector(m, static_cast<unsigned long>(sector), n / 512, buf + done, nullptr);
    // A write passes on its own status, while any failed read is reported as cScsiReadError.
    if (s != 0) return write ? s : cScsiReadError;
    done += n;
  }
  return 0;
}

}  // namespace

// Gives just the block in which the node begins; a node larger than a block may continue
// elsewhere. Node 5 of 4096 bytes on 8192-byte blocks starts in file block 20480 / 8192 = 2.
int NodeToAllocationBlock(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned long* block) {
  if (m == nullptr || t == nullptr || block == nullptr || m->vh.blockSize == 0)
    return cInvalidValue;
  unsigned long long const fileBlock =
      node == 0 ? 0 : static_cast<unsigned long long>(node) * t->nodeSize / m->vh.blockSize;
  return FileBlockToAllocationBlock(m, t, static_cast<unsigned long>(fileBlock), block);
}

int BT_ReadNode(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char* buf) {
  return NodeTransfer(m, t, node, buf, false);
}

int BT_WriteNode(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char const* buf) {
  // The cast lets both directions share NodeTransfer; with write set, the buffer is handed to
  // MacWriteSector, which takes it as const.
  return NodeTransfer(m, t, node, const_cast<unsigned char*>(buf), true);
}

// ---- header and node map ----------------------------------------------------

int BT_ReadHeader(HMNT_RECORD* m, BT_HEADER* t) {
  if (m == nullptr || t == nullptr) return cInvalidValue;
  std::vector<unsigned char> buf;
  try {
    // The node size is not known yet, so the buffer is made for the largest one accepted below.
    buf.assign(std::max<unsigned long>(m->vh.blockSize, 32768), 0);
  } catch (...) {
    return cOutOfMemory;
  }
  t->nodeSize = 512;  // enough to read the header record
  if (int const s = BT_ReadNode(m, t, 0, buf.data()); s != 0) return s;
  unsigned char const* h = buf.data() + 14;
  unsigned const nodeSize = Get16BitWord(h + 18);
  // A power of two has a single bit set, so 4096 & 4095 is 0 while 6000 & 5999 is not. The size
  // must be settled before it is stored, as NodeTransfer uses it as the transfer length.
  if (nodeSize < 512 || nodeSize > 32768 || (nodeSize & (nodeSize - 1)) != 0)
    return cInvalidBTreeNode;
  t->nodeSize = static_cast<uint16_t>(nodeSize);
  // Reads the node again at its real size, since the map record and the offsets at its end lie
  // past the first 512 bytes in larger nodes.
  if (int const s = BT_ReadNode(m, t, 0, buf.data()); s != 0) return s;
  t->depth = Get16BitWord(h);
  t->root = static_cast<uint32_t>(Get32BitWord(h + 2));
  t->leafRecords = static_cast<uint32_t>(Get32BitWord(h + 6));
  t->firstLeaf = static_cast<uint32_t>(Get32BitWord(h + 10));
  t->lastLeaf = static_cast<uint32_t>(Get32BitWord(h + 14));
  t->maxKeyLength = Get16BitWord(h + 20);
  t->totalNodes = static_cast<uint32_t>(Get32BitWord(h + 22));
  t->freeNodes = static_cast<uint32_t>(Get32BitWord(h + 26));
  t->reserved = Get16BitWord(h + 30);
  t->clumpSize = static_cast<uint32_t>(Get32BitWord(h + 32));
  t->treeType = h[36];
  t->keyCompareType = h[37];
  t->attributes = static_cast<uint32_t>(Get32BitWord(h + 38));
  std::memcpy(t->reservedArea, buf.data() + 56, 64);
  t->firstMapNode = static_cast<uint32_t>(Get32BitWord(buf.data()));
  if (t->depth > kMaxDepth) return cBTreeTooBig;
  // What the header promises must fit the tree file and the map.
  unsigned long long const fileNodes =
      static_cast<unsigned long long>(TreeFork(m, t).totalBlocks) * m->vh.blockSize / nodeSize;
  // Later code uses these numbers as node addresses and stack bounds, so they are checked once
  // here. For example, 2560 blocks of 4096 bytes hold at most 1280 nodes of 8192. Root and depth
  // must be zero together, the form of an empty tree.
  if (t->totalNodes == 0 || t->totalNodes > fileNodes || t->freeNodes > t->totalNodes ||
      t->root >= t->totalNodes || t->firstLeaf >= t->totalNodes || t->lastLeaf >= t->totalNodes ||
      t->maxKeyLength > cMaxKeyLength || (t->root == 0) != (t->depth == 0))
    return cInvalidBTreeNode;
  // An HFS+ header node has three records: the header fields, a user area and the first part of
  // the node map.
  if (Kind(buf.data()) != kHeaderNode || NumRecords(buf.data()) != 3 ||
      CheckNodeLayout(t, buf.data()) != 0)
    return cInvalidBTreeNode;
  unsigned const from = Offset(t, buf.data(), 2), to = Offset(t, buf.data(), 3);
  t->nodeMap.assign(buf.data() + from, buf.data() + to);
  t->headerMapLength = to - from;
  t->mapNodes.clear();
  unsigned long next = t->firstMapNode;
  std::vector<unsigned char> map(nodeSize);
  // Follows the chain until the map has a bit for every node. With 4096-byte nodes and the usual
  // record sizes the header holds 3840 map bytes, enough for 30720 nodes, so smaller trees skip
  // this loop.
  while (next != 0 && t->nodeMap.size() * 8ull < t->totalNodes) {
    if (next >= t->totalNodes || t->mapNodes.size() >= t->totalNodes) return cInvalidBTreeNode;
    // A node met twice means that the chain loops back on itself.
    if (std::find(t->mapNodes.begin(), t->mapNodes.end(), next) != t->mapNodes.end())
      return cInvalidBTreeNode;
    if (int const s = BT_ReadNode(m, t, next, map.data()); s != 0) return s;
    if (Kind(map.data()) != kMapNode || NumRecords(map.data()) < 1 ||
        CheckNodeLayout(t, map.data()) != 0)
      return cInvalidBTreeNode;
    t->mapNodes.push_back(static_cast<uint32_t>(next));
    t->nodeMap.insert(t->nodeMap.end(), map.begin() + Offset(t, map.data(), 0),
                      map.begin() + Offset(t, map.data(), 1));
    next = Get32BitWord(map.data());
  }
  if (t->nodeMap.size() * 8ull < t->totalNodes) return cInvalidBTreeNode;
  return 0;
}

int BT_WriteHeader(HMNT_RECORD* m, BT_HEADER* t) {
  if (m == nullptr || t == nullptr) return cInvalidValue;
  std::vector<unsigned char> buf(NodeBufferSize(m, t));
  // The node is read back and patched, so fields that are not set below keep their values on disk.
  if (int const s = BT_ReadNode(m, t, 0, buf.data()); s != 0) return s;
  if (CheckNodeLayout(t, buf.data()) != 0 || NumRecords(buf.data()) != 3) return cInvalidBTreeNode;
  Put32BitWord(t->firstMapNode, buf.data());
  unsigned char* h = buf.data() + 14;
  Put16BitWord(t->depth, h);
  Put32BitWord(t->root, h + 2);
  Put32BitWord(t->leafRecords, h + 6);
  Put32BitWord(t->firstLeaf, h + 10);
  Put32BitWord(t->lastLeaf, h + 14);
  Put16BitWord(t->nodeSize, h + 18);
  Put16BitWord(t->maxKeyLength, h + 20);
  Put32BitWord(t->totalNodes, h + 22);
  Put32BitWord(t->freeNodes, h + 26);
  Put32BitWord(t->attributes, h + 38);
  // The header's map record takes only its own length; the rest of the map
  // goes back to the map nodes it came from.
  unsigned const from = Offset(t, buf.data(), 2);
  unsigned const room = Offset(t, buf.data(), 3) - from;
  // The smaller size guards both sides: neither the map in memory nor the record in the node is
  // overrun.
  std::memcpy(buf.data() + from, t->nodeMap.data(), std::min<size_t>(room, t->nodeMap.size()));
  if (int const s = BT_WriteNode(m, t, 0, buf.data()); s != 0) return s;
  size_t at = room;
  // mapNodes has the order in which BT_ReadHeader joined the pieces, so at moves through the map
  // and puts each piece back where it came from. Reordering the list would scramble the map on
  // disk.
  for (uint32_t node : t->mapNodes) {
    if (at >= t->nodeMap.size()) break;
    if (int const s = BT_ReadNode(m, t, node, buf.data()); s != 0) return s;
    if (CheckNodeLayout(t, buf.data()) != 0) return cInvalidBTreeNode;
    unsigned const o = Offset(t, buf.data(), 0), len = Offset(t, buf.data(), 1) - o;
    size_t const n = std::min<size_t>(len, t->nodeMap.size() - at);
    std::memcpy(buf.data() + o, t->nodeMap.data() + at, n);
    if (int const s = BT_WriteNode(m, t, node, buf.data()); s != 0) return s;
    at += n;
  }
  return 0;
}

// The highest bit of a byte stands for the lowest node: node 10 is bit 0x80 >> 2 = 0x20 of byte 1.
// Nodes beyond the map are ignored.
void SetBitInBtMap(BT_HEADER* t, unsigned long node) {
  if (node / 8 < t->nodeMap.size())
    t->nodeMap[node / 8] |= static_cast<unsigned char>(0x80u >> (node % 8));
}

// Ignoring nodes past the map matters to ExtendBTree, which clears the bits of new nodes before
// BitMapExtend has added the zeroed bytes that cover them.
void ClearBitInBtMap(BT_HEADER* t, unsigned long node) {
  if (node / 8 < t->nodeMap.size())
    t->nodeMap[node / 8] &= static_cast<unsigned char>(~(0x80u >> (node % 8)));
}

int BT_BuildFreeList(BT_HEADER* t) {
  if (t == nullptr) return cInvalidValue;
  t->freeList.clear();
  unsigned long pos = 0;
  // The map usually has spare bits after the last node. Stopping at totalNodes keeps them from
  // being handed out as nodes.
  unsigned long const limit = std::min<unsigned long long>(t->totalNodes, t->nodeMap.size() * 8ull);
  while (pos < limit) {
    // Skips the used nodes, then measures the free ones. For nodes 0 to 7 with bits 11000111 the
    // list gets one run, first node 2 and count 3.
    GetSet(t->nodeMap.data(), &pos, limit);
    unsigned long const start = pos;
    unsigned long const n = GetFree(t->nodeMap.data(), &pos, limit);
    if (n > 0) t->freeList.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(n)});
  }
  return 0;
}

// Hands out the lowest free node and updates bitmap, run and free count together. Nothing is
// written here: the map reaches the disk with the tree header.
int BT_BitMapAllocNode(BT_HEADER* t, unsigned long* node) {
  if (t == nullptr || node == nullptr) return cInvalidValue;
  *node = 0;
  if (t->freeList.empty()) return cBTreeFull;
  FreeBtNode& run = t->freeList.front();
  *node = run.firstNode;
  SetBitInBtMap(t, run.firstNode);
  ++run.firstNode;
  --run.count;
  if (t->freeNodes > 0) --t->freeNodes;
  // The reference to the run is not used after this, as erasing ends its validity.
  if (run.count == 0) t->freeList.erase(t->freeList.begin());
  return 0;
}

// Looks for the first run that the node touches or precedes, which keeps the list ascending. A
// node that closes a gap joins just one side: freeing 5 with runs (3, 2) and (6, 1) leaves (3, 3)
// and (6, 1). A caller must pass a node that is in use, since the free count rises in either case.
int BT_BitMapFreeNode(BT_HEADER* t, unsigned long node) {
  if (t == nullptr) return cInvalidValue;
  if (node >= t->totalNodes) return cInvalidBTreeNode;
  ClearBitInBtMap(t, node);
  ++t->freeNodes;
  for (auto it = t->freeList.begin(); it != t->freeList.end(); ++it) {
    if (node + 1 == it->firstNode) {
      it->firstNode = static_cast<uint32_t>(node);
      ++it->count;
      return 0;
    }
    if (node == static_cast<unsigned long>(it->firstNode) + it->count) {
      ++it->count;
      return 0;
    }
    if (it->firstNode > node) {
      t->freeList.insert(it, FreeBtNode{static_cast<uint32_t>(node), 1});
      return 0;
    }
  }
  t->freeList.push_back({static_cast<uint32_t>(node), 1});
  return 0;
}

// ---- mount, flush -----------------------------------------------------------

int BTreeMount(HMNT_RECORD* m) {
  if (m == nullptr) return cInvalidValue;
  m->btreesDirty = 0;
  if (m->kind == kVolUnknown || m->kind == kVolHFS) return cWrongVolType;
  // The order matters: the extents tree comes first because reading the catalog may need overflow
  // extents from it.
  BT_HEADER* trees[2] = {&m->extents, &m->catalog};
  for (int i = 0; i < 2; ++i) {
    BT_HEADER& t = *trees[i];
    // Clears whatever an earlier mount left in the record, including its extent cache.
    t = BT_HEADER{};
    bool const catalog = i == 1;
    t.compare = catalog ? KeyCmpCat : KeyCmpExt;
    t.buildIndex = catalog ? KeyExpandCat : KeyExpandExt;
    t.maxLeafDataLength = catalog ? 534 : 64;
    t.overflowFileId = catalog ? 4 : 0;
    UForkData const& fork = m->forks[catalog ? kCatalogFork : kExtentsFork];
    t.treeClumpSize = fork.clumpSize;
    // Reading node 0 already maps a file block through this cache, so entry 0 has to be filled
    // before BT_ReadHeader runs. Its first file block stays 0 from the reset above.
    std::memcpy(t.cache[0].extents, fork.extents, sizeof fork.extents);
    unsigned long long sum = 0;
    for (auto const& e : fork.extents) sum += e.blockCount;
    t.cache[0].blockCount = static_cast<uint32_t>(sum > 0xFFFFFFFFull ? 0xFFFFFFFFull : sum);
    t.cacheInUse = 1;
    t.hand = 0;
    if (int const s = BT_ReadHeader(m, &t); s != 0) return s;
    BT_BuildFreeList(&t);
  }
  // The mount goes on whatever the check finds, but a damaged catalog is
  // worth a line in the log when a volume later misbehaves.
  if (int const s = CheckFsBTree(m, &m->catalog, 1); s != 0)
    Printf("HFS+: catalog B-tree check failed: %d\n", s);
  return 0;
}

// The flag is cleared after both headers are written, so a failure leaves it set and a later flush
// tries both again. The statuses tell which tree file failed.
int BTreeFlush(HMNT_RECORD* m, int) {
  if (m == nullptr) return cInvalidValue;
  if (!m->btreesDirty) return 0;
  if (BT_WriteHeader(m, &m->extents) != 0) return cErrorWritingExtentsFile;
  if (BT_WriteHeader(m, &m->catalog) != 0) return cErrorWritingCatalogFile;
  m->btreesDirty = 0;
  return 0;
}

// Does the same work as BTreeFlush but hands back the underlying status, which BTreeUnmount passes
// on.
int BTreeFlushHeaders(HMNT_RECORD* m, int) {
  if (m == nullptr) return cInvalidValue;
  if (!m->btreesDirty) return 0;
  if (int const s = BT_WriteHeader(m, &m->extents); s != 0) return s;
  if (int const s = BT_WriteHeader(m, &m->catalog); s != 0) return s;
  m->btreesDirty = 0;
  return 0;
}

int BTreeSync(HMNT_RECORD* m) { return BTreeFlush(m, 0); }

int BTreeUnmount(HMNT_RECORD* m) {
  if (m == nullptr) return cInvalidValue;
  // The status is kept and the lists are still cleared below, so a failed flush does not stop the
  // unmount from releasing them.
  int const s = BTreeFlushHeaders(m, 0);
  for (BT_HEADER* t : {&m->catalog, &m->extents}) {
    t->freeList.clear();
    t->nodeMap.clear();
    t->mapNodes.clear();
  }
  return s;
}

// ---- search -----------------------------------------------------------------

int BTreeSearch(HMNT_RECORD* m, BT_HEADER* t, unsigned char* node, unsigned char const* key,
                unsigned char** record, unsigned long* recordLength, SEARCH_STACK_ELEM* stack,
                unsigned char* foundKey) {
  if (m == nullptr || t == nullptr || node == nullptr || key == nullptr || stack == nullptr ||
      t->compare == nullptr)
    return cInvalidValue;
  // An empty tree answers like a key before the first record. The stack is not filled in, so the
  // caller must look at the depth before using it.
  if (t->root == 0 || t->depth == 0) return -106;
  unsigned long current = t->root;
  for (int level = t->depth; level >= 1; --level) {
    // Node 0 is the header and cannot be a child.
    if (current == 0 || current >= t->totalNodes) return -107;
    stack[level].node = static_cast<uint32_t>(current);
    if (int const s = BT_ReadNode(m, t, current, node); s != 0) return s;
    if (CheckNodeLayout(t, node) != 0) return cInvalidBTreeNode;
    unsigned const n = NumRecords(node);
    if (n == 0) return -107;
    // Heights fall by one per level: a loop of child links cannot last.
    bool const leaf = level == 1;
    if (Height(node) != level || Kind(node) != (leaf ? kLeaf : kIndex)) return cInvalidBTreeNode;
    // The free bytes between the end of the records and the lowest offset entry. With 4096-byte
    // nodes, 10 records and free space from 1000, that is 4074 - 1000 = 3074. The layout check
    // above keeps it from going below zero.
    unsigned const gap = btnOffsetRec(t->nodeSize, n) - Offset(t, node, n);
    // Estimates the room with this key's length, the largest leaf data or a 4-byte child number,
    // and a 2-byte offset. BT_PutRecord reads the result when the tree has reached its greatest
    // depth.
    stack[level].full =
        gap + 2 < KeyLength(key) + (leaf ? t->maxLeafDataLength : 4u) + 2 + 2 ? 1 : 0;
    int found = -1, cmp = -1;
    // Scans from the end for the last record that is not greater than the key. The key length of
    // each record visited is checked before compare reads it.
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
      unsigned char const* r = node + Offset(t, node, static_cast<unsigned>(i));
      unsigned const len = RecordLength(t, node, static_cast<unsigned>(i));
      if (RecordKeyLength(t, r, len) == 0) return cBadKey;
      cmp = t->compare(key, r);
      if (cmp >= 0) {
        found = i;
        break;
      }
    }
    if (!leaf) {
      // A key below the whole node still goes down the first child, so an insertion ends up in the
      // leftmost leaf and BT_PutRecord then corrects the index keys above it.
      unsigned const i = found < 0 ? 0 : static_cast<unsigned>(found);
      unsigned char const* r = node + Offset(t, node, i);
      unsigned const len = RecordLength(t, node, i);
      unsigned const k = RecordKeyLength(t, r, len);
      // The child number takes the 4 bytes after the key.
      if (k + 4 > len) return cInvalidBTreeNode;
      stack[level].index = static_cast<uint16_t>(i + 1);
      current = Get32BitWord(r + k);
      continue;
    }
    if (found < 0) {
      // Position 0 tells an insertion to go before the first record.
      stack[level].index = 0;
      return -106;
    }
    auto const i = static_cast<unsigned>(found);
    stack[level].index = static_cast<uint16_t>(i + 1);
    unsigned char* r = node + Offset(t, node, i);
    unsigned const len = RecordLength(t, node, i);
    unsigned const k = RecordKeyLength(t, r, len);
    if (foundKey != nullptr) std::memcpy(foundKey, r, k);
    // Points into the caller's node buffer, so it holds until that buffer is next read into.
    // BT_PutRecord uses it to change the record in place.
    if (record != nullptr) *record = r + k;
    if (recordLength != nullptr) *recordLength = len;
    return cmp == 0 ? 0 : -105;
  }
  return cInvalidBTreeNode;
}

// ---- nodes ------------------------------------------------------------------

int NewBTNode(HMNT_RECORD* m, BT_HEADER* t, unsigned char* buf, unsigned long* node,
              unsigned long fLink, unsigned long bLink, int kind, int height) {
  if (m == nullptr || t == nullptr || buf == nullptr || node == nullptr) return cInvalidValue;
  // Takes the node from the free list first. The tree must have been extended beforehand, as this
  // does not grow it.
  if (int const s = BT_BitMapAllocNode(t, node); s != 0) return s;
  unsigned long block = 0;
  if (int const s = NodeToAllocationBlock(m, t, *node, &block); s != 0) return s;
  // Points the right neighbour back at the new node. buf is used for this, so whatever it held is
  // lost; the left neighbour's forward link is the caller's task.
  if (fLink != 0) {
    if (int const s = BT_ReadNode(m, t, fLink, buf); s != 0) return s;
    Put32BitWord(*node, buf + 4);
    if (int const s = BT_WriteNode(m, t, fLink, buf); s != 0) return s;
  }
  std::memset(buf, 0, t->nodeSize);
  Put32BitWord(fLink, buf);
  Put32BitWord(bLink, buf + 4);
  buf[8] = static_cast<unsigned char>(kind);
  buf[9] = static_cast<unsigned char>(height);
  // With no records, the single offset marks the free space, which starts right after the
  // descriptor.
  SetOffset(t, buf, 0, 14);
  // A leaf without a neighbour on one side becomes that end of the leaf chain. The first leaf of
  // an empty tree becomes both.
  if (kind == kLeaf) {
    if (fLink == 0) t->lastLeaf = static_cast<uint32_t>(*node);
    if (bLink == 0) t->firstLeaf = static_cast<uint32_t>(*node);
  }
  m->btreesDirty = 1;
  return 0;
}

int FreeBTNode(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char* buf, int) {
  if (m == nullptr || t == nullptr || buf == nullptr) return cInvalidValue;
  // The links are taken before the node is cleared on disk, since they are needed to join its two
  // neighbours.
  unsigned long const fLink = Get32BitWord(buf), bLink = Get32BitWord(buf + 4);
  bool const leaf = Kind(buf) == kLeaf;
  if (int const s = BT_BitMapFreeNode(t, node); s != 0) return s;
  // A second buffer leaves the caller's copy of the node untouched; it begins as zeros and is used
  // to wipe the freed node.
  std::vector<unsigned char> other(NodeBufferSize(m, t), 0);
  if (int const s = BT_WriteNode(m, t, node, other.data()); s != 0) return s;
  if (fLink != 0 && fLink < t->totalNodes) {
    if (int const s = BT_ReadNode(m, t, fLink, other.data()); s != 0) return s;
    Put32BitWord(bLink, other.data() + 4);
    if (int const s = BT_WriteNode(m, t, fLink, other.data()); s != 0) return s;
  }
  if (bLink != 0 && bLink < t->totalNodes) {
    if (int const s = BT_ReadNode(m, t, bLink, other.data()); s != 0) return s;
    Put32BitWord(fLink, other.data());
    if (int const s = BT_WriteNode(m, t, bLink, other.data()); s != 0) return s;
  }
  if (leaf) {
    // Freeing the only leaf sets both ends to 0, because both of its links are 0.
    if (bLink == 0) t->firstLeaf = static_cast<uint32_t>(fLink);
    if (fLink == 0) t->lastLeaf = static_cast<uint32_t>(bLink);
  }
  m->btreesDirty = 1;
  return 0;
}

namespace {

// Puts a new extent of the tree file after its last one: into the fork data
// of the volume header while a slot is free, else (the catalog only) into
// the tree file's last extents overflow record or a new one. The extents
// tree has no overflow records of its own: with its eight slots used it
// cannot grow.
int AddTreeExtent(HMNT_RECORD* m, BT_HEADER* t, LargeExtentDesc const& e) {
  UForkData& fork = TreeFork(m, t);
  // Adds up what the fork data maps. The comparison with totalBlocks below then shows whether
  // overflow records are in use.
  unsigned long long inFork = 0;
  int used = 0;
  for (auto const& x : fork.extents) {
    if (x.blockCount == 0) break;
    inFork += x.blockCount;
    ++used;
  }
  // Extents must stay in file order. Once blocks are mapped in overflow records, a new extent may
  // no longer go into the fork data, even if a slot there were free.
  if (inFork >= fork.totalBlocks) {
    LargeExtentDesc* last = used == 0 ? nullptr : &fork.extents[used - 1];
    // A last extent of (200, 50) ends at block 250, so a new one starting at 250 just lengthens it
    // and uses no slot.
    bool const joins = last != nullptr && last->startBlock + last->blockCount == e.startBlock;
    if (joins || used < 8) {
      if (joins)
        last->blockCount += e.blockCount;
      else
        fork.extents[used] = e;
      // Entry 0 of the cache has to follow the fork data at once, as ExtendBTree writes the new
      // nodes through it right afterwards.
      std::memcpy(t->cache[0].extents, fork.extents, sizeof fork.extents);
      t->cache[0].blockCount += e.blockCount;
      return 0;
    }
  }
  if (!IsCatalog(t)) return cBTreeFull;
  LargeExtentDesc rec[8] = {};
  unsigned long id = 0, first = 0;
  int data = 0;
  bool have = false;
  if (fork.totalBlocks > inFork) {
    // Looks up the last file block in use, which leads to the last overflow record.
    int const s =
        GetExtentRecord(m, t->overflowFileId, 1, fork.totalBlocks - 1, rec, &id, &data, &first);
    if (s != 0 && s != -105 && s != -106) return s;
    // A nearest earlier record counts only if it is for this file's data fork and starts beyond
    // the blocks mapped in the fork data.
    have = (s == 0 || s == -105) && id == t->overflowFileId && data && first >= inFork;
  }
  int slot = 0;
  if (have) {
    while (slot < 8 && rec[slot].blockCount != 0) ++slot;
    if (slot > 0 && rec[slot - 1].startBlock + rec[slot - 1].blockCount == e.startBlock)
      rec[--slot].blockCount += e.blockCount;
    else if (slot < 8)
      rec[slot] = e;
    else
      have = false;
  }
  // Either there was no overflow record or its eight slots are used, so a new record begins with
  // this extent. Its key is the old totalBlocks, the file block where the extent starts, which is
  // why ExtendBTree raises the total afterwards.
  if (!have) {
    std::memset(rec, 0, sizeof rec);
    rec[0] = e;
    first = fork.totalBlocks;
  }
  if (int const s = PutExtentRecord(m, t->overflowFileId, 1, first, rec); s != 0) return s;
  // A cached copy of the record takes the new extent too.
  for (int i = 1; i < t->cacheInUse; ++i)
    if (t->cache[i].firstFileBlock == first) {
      // With the old count in the cache, the new blocks would seem to lie outside this entry.
      std::memcpy(t->cache[i].extents, rec, sizeof rec);
      unsigned long long sum = 0;
      for (auto const& x : rec) sum += x.blockCount;
      t->cache[i].blockCount = static_cast<uint32_t>(sum);
    }
  return 0;
}

}  // namespace

int BitMapExtend(HMNT_RECORD* m, BT_HEADER* t, unsigned long firstNew, unsigned char* buf) {
  if (m == nullptr || t == nullptr || buf == nullptr) return cInvalidValue;
  // Each map node covers the bits of its one record; it takes the lowest
  // new node and marks itself used.
  unsigned long candidate = firstNew;
  // With 4096-byte nodes each pass adds 4096 - 18 = 4078 bytes, bits for another 32624 nodes.
  while (t->nodeMap.size() * 8ull < t->totalNodes) {
    unsigned long const node = candidate++;
    if (node >= t->totalNodes || t->freeNodes == 0) return cBTreeFull;
    std::memset(buf, 0, t->nodeSize);
    buf[8] = static_cast<unsigned char>(kMapNode);
    Put16BitWord(1, buf + 10);
    SetOffset(t, buf, 0, 14);
    // Two offsets fill the last 4 bytes of the node, so its one record runs from 14 to there.
    SetOffset(t, buf, 1, t->nodeSize - 4u);
    if (int const s = BT_WriteNode(m, t, node, buf); s != 0) return s;
    if (t->mapNodes.empty()) {
      t->firstMapNode = static_cast<uint32_t>(node);
    } else {
      // Appends the node to the end of the chain on disk. For the first map node the link is in
      // the header node instead, and waits for BT_WriteHeader.
      unsigned long const last = t->mapNodes.back();
      if (int const s = BT_ReadNode(m, t, last, buf); s != 0) return s;
      Put32BitWord(node, buf);
      if (int const s = BT_WriteNode(m, t, last, buf); s != 0) return s;
    }
    t->mapNodes.push_back(static_cast<uint32_t>(node));
    try {
      t->nodeMap.resize(t->nodeMap.size() + t->nodeSize - 18u, 0);
    } catch (...) {
      return cOutOfMemory;
    }
    // This follows the resize because the node's own bit may lie in the part just added, and
    // SetBitInBtMap ignores nodes beyond the map. The free list still shows the node as free until
    // the caller rebuilds it.
    SetBitInBtMap(t, node);
    --t->freeNodes;
    m->btreesDirty = 1;
  }
  return 0;
}

int ExtendBTree(HMNT_RECORD* m, BT_HEADER* t, unsigned long nodes, unsigned char*) {
  if (m == nullptr || t == nullptr || m->vh.blockSize == 0 || t->nodeSize == 0)
    return cInvalidValue;
  // Grow by at least a clump, so that the tree file stays in few extents.
  unsigned long const clumpNodes = t->treeClumpSize / t->nodeSize;
  // With a clump of 1 MB and nodes of 8192 bytes, a request for one node becomes a request for
  // 128.
  if (nodes < clumpNodes) nodes = clumpNodes;
  if (nodes == 0) nodes = 1;
  unsigned long const bs = m->vh.blockSize;
  // Blocks per node when nodes are the larger, otherwise 1. Nodes of 8192 on blocks of 4096 need
  // 2, so of a grant of 5 blocks 4 are used and the last is given back.
  unsigned long const perNode = t->nodeSize > bs ? t->nodeSize / bs : 1;
  // Rounds up: three nodes of 4096 bytes on blocks of 8192 need 2 blocks.
  unsigned long const blocks = static_cast<unsigned long>(
      (static_cast<unsigned long long>(nodes) * t->nodeSize + bs - 1) / bs);
  LargeExtentDesc e{};
  long const granted = AllocContiguousSpace(m, blocks, &e);
  if (granted <= 0) return granted == 0 ? -111 : static_cast<int>(granted);
  // A short grant is taken in whole nodes (a fragmented volume still lets
  // the tree grow, an extent at a time); less than one node is given back.
  unsigned long const usable = static_cast<unsigned long>(granted) / perNode * perNode;
  if (usable == 0) {
    FreeContiguousSpace(m, e.startBlock, e.blockCount);
    return -111;
  }
  if (usable < e.blockCount) {
    FreeContiguousSpace(m, e.startBlock + usable, e.blockCount - usable);
    e.blockCount = static_cast<uint32_t>(usable);
  }
  UForkData& fork = TreeFork(m, t);
  unsigned long long const bytes =
      (static_cast<unsigned long long>(fork.totalBlocks) + e.blockCount) * bs;
  // Node numbers are 32 bits wide, so a larger file could not be addressed. This is tested before
  // the extent is attached, while giving the blocks back is all that needs undoing.
  if (bytes / t->nodeSize > 0xFFFFFFFFull) {
    FreeContiguousSpace(m, e.startBlock, e.blockCount);
    return cBTreeFull;
  }
  if (int const s = AddTreeExtent(m, t, e); s != 0) {
    FreeContiguousSpace(m, e.startBlock, e.blockCount);
    return s;
  }
  // Follows AddTreeExtent, which needs the old total to tell where the new extent starts in the
  // file.
  fork.totalBlocks += e.blockCount;
  fork.LogicalSize(fork.LogicalSize() + static_cast<unsigned long long>(e.blockCount) * bs);
  m->headerDirty = 1;
  unsigned long const first = t->totalNodes;
  unsigned long const total = static_cast<unsigned long>(bytes / t->nodeSize);
  // New nodes start zeroed on disk.
  std::vector<unsigned char> zero(NodeBufferSize(m, t), 0);
  for (unsigned long n = first; n < total; ++n)
    if (int const s = BT_WriteNode(m, t, n, zero.data()); s != 0) return s;
  // Raised after the new nodes have been zeroed, so a failed write does not let unwritten nodes
  // into use.
  t->totalNodes = static_cast<uint32_t>(total);
  t->freeNodes += static_cast<uint32_t>(total - first);
  for (unsigned long n = first; n < total; ++n) ClearBitInBtMap(t, n);
  m->btreesDirty = 1;
  // The map has to cover the new nodes before the free list is rebuilt from it; the rebuild also
  // drops the nodes that became map nodes.
  if (int const s = BitMapExtend(m, t, first, zero.data()); s != 0) return s;
  return BT_BuildFreeList(t);
}

// ---- insertion ----------------------------------------------------------------

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the records out, so that the same buffer can be laid out afresh while they are held. The
// node must have passed CheckNodeLayout.
std::vector<Bytes> Records(BT_HEADER const* t, unsigned char const* node) {
  std::vector<Bytes> out;
  unsigned const n = NumRecords(node);
  for (unsigned i = 0; i < n; ++i) {
    unsigned const o = Offset(t, node, i);
    out.emplace_back(node + o, node + o + RecordLength(t, node, i));
  }
  return out;
}

// Counts 2 extra bytes per record for its offset entry, to match what Room leaves.
size_t Bytes_(std::vector<Bytes> const& r, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) n += r[i].size() + 2;
  return n;
}

// Lays records into a node whose descriptor is already set.
void Lay(BT_HEADER const* t, unsigned char* node, std::vector<Bytes> const& r, size_t from,
         size_t to) {
  // Clears everything after the descriptor, so no remains of removed records are written back.
  // Links, kind and height stay as they are.
  std::memset(node + 14, 0, t->nodeSize - 14u);
  unsigned at = 14;
  for (size_t i = from; i < to; ++i) {
    SetOffset(t, node, static_cast<unsigned>(i - from), at);
    std::memcpy(node + at, r[i].data(), r[i].size());
    at += static_cast<unsigned>(r[i].size());
  }
  // The entry after the last record marks the start of the free space, and RecordLength needs it
  // for the last record.
  SetOffset(t, node, static_cast<unsigned>(to - from), at);
  Put16BitWord(static_cast<unsigned short>(to - from), node + 10);
}

// Leaves out the descriptor and the offset entry for the free space: 4080 bytes in a 4096-byte
// node.
size_t Room(BT_HEADER const* t) { return t->nodeSize - 14u - 2u; }

// The index record for a node from its first record.
Bytes IndexRecord(BT_HEADER const* t, Bytes const& first, unsigned long child) {
  unsigned const k = KeyLength(first.data());
  // The 12 bytes beyond the key leave room for the child number, and the builder's return value
  // then sets the final length.
  Bytes r(k + 4 + 8, 0);
  std::memcpy(r.data(), first.data(), std::min<size_t>(k, first.size()));
  int const n = t->buildIndex(r.data(), child);
  r.resize(static_cast<size_t>(n));
  return r;
}

}  // namespace

int BT_PutRecord(HMNT_RECORD* m, BT_HEADER* t, unsigned char const* key,
                 unsigned char const* record, unsigned long length) {
  if (m == nullptr || t == nullptr || key == nullptr || record == nullptr) return cInvalidValue;
  unsigned const keyLen = KeyLength(key);
  if (keyLen > static_cast<unsigned>(t->maxKeyLength) + 2) return cBadKey;
  Buffers b;
  if (!b.Make(NodeBufferSize(m, t))) return cOutOfMemory;
  SEARCH_STACK_ELEM stack[kMaxDepth + 2];
  unsigned char* found = nullptr;
  unsigned long foundLength = 0;
  unsigned char foundKey[520];
  int s = BTreeSearch(m, t, b.a.data(), key, &found, &foundLength, stack, foundKey);
  if (s == 0) {
    // Replacement is done in place without moving neighbours, so the length must match.
    if (foundLength != keyLen + length) return -109;
    // Keys that compare equal may still differ in their bytes, so the new key is stored too.
    std::memcpy(found - keyLen, key, keyLen);
    std::memcpy(found, record, length);
    return BT_WriteNode(m, t, stack[1].node, b.a.data());
  }
  if (s != -105 && s != -106) return s;
  // With a new record held to half a node's room, 2040 of 4080 bytes, an overfull node can be
  // divided into two parts that both fit.
  if (keyLen + length + 2 > Room(t) / 2) return cInvalidValue;
  if (t->depth >= kMaxDepth) {
    bool allFull = true;
    // A split can climb to the root only if the levels on the way lack room. At the greatest
    // depth, a path that is full throughout is therefore refused before anything is changed.
    for (int l = 1; l <= t->depth; ++l) allFull = allFull && stack[l].full;
    if (allFull) return -114;
  }
  // A split at each level plus a new root takes depth + 1 nodes, and one is spare: a tree of depth
  // 3 needs 5. Getting them now keeps the insertion from running out after some nodes have been
  // rewritten.
  unsigned long const needed = t->depth + 2u;
  // Each growth adds at least one node, or fails.
  while (t->freeNodes < needed)
    if ((s = ExtendBTree(m, t, needed - t->freeNodes, b.c.data())) != 0) return s;

  Bytes pending(key, key + keyLen);
  pending.insert(pending.end(), record, record + length);
  bool havePending = true;
  Bytes childFirst;             // first record of the node written one level below
  unsigned long childNode = 0;  // that node
  Bytes rightFirst;
  unsigned long rightNode = 0;
  int const depth = t->depth;
  // Works up from the leaf along the search path. The extra turn above the old root makes a new
  // root if one is needed.
  for (int level = 1; level <= depth + 1; ++level) {
    Bytes leftIndex;
    if (level > 1) {
      // Rebuilt even when the child did not split, since a record inserted at its front changes
      // the key its parent must hold.
      leftIndex = IndexRecord(t, childFirst, childNode);
      havePending = rightNode != 0;
      if (havePending) pending = IndexRecord(t, rightFirst, rightNode);
    }
    if (level > depth) {
      // The old root did not split, so it stays the root.
      if (!havePending) break;
      // A new root over the old one and its new sibling (or the first leaf).
      unsigned long root = 0;
      // Level 1 is reached here when the tree was empty: the new root is then a leaf and holds the
      // new record alone.
      int const kind = level == 1 ? kLeaf : kIndex;
      if ((s = NewBTNode(m, t, b.a.data(), &root, 0, 0, kind, level)) != 0) return s;
      std::vector<Bytes> r;
      if (level > 1) r.push_back(leftIndex);
      r.push_back(pending);
      Lay(t, b.a.data(), r, 0, r.size());
      if ((s = BT_WriteNode(m, t, root, b.a.data())) != 0) return s;
      t->root = static_cast<uint32_t>(root);
      t->depth = static_cast<uint16_t>(level);
      break;
    }
    unsigned long const nodeNumber = stack[level].node;
    if ((s = BT_ReadNode(m, t, nodeNumber, b.a.data())) != 0) return s;
    if (CheckNodeLayout(t, b.a.data()) != 0) return cInvalidBTreeNode;
    std::vector<Bytes> r = Records(t, b.a.data());
    if (level > 1) {
      // The stack counts from 1, so the record that led down to the child is one less.
      unsigned const at = stack[level].index == 0 ? 0 : stack[level].index - 1u;
      if (at >= r.size()) return cInvalidBTreeNode;
      r[at] = leftIndex;
    }
    // The same number, read from 0, is the place just after that record. If the search took record
    // 2, the stack has 3: record 2 is replaced on index levels and the new record goes in at 3.
    size_t insertAt = stack[level].index;
    if (insertAt > r.size()) insertAt = r.size();
    if (havePending) r.insert(r.begin() + static_cast<long>(insertAt), pending);
    // Cleared so that the next level adds an index record only if this one splits.
    rightNode = 0;
    if (Bytes_(r, 0, r.size()) <= Room(t)) {
      Lay(t, b.a.data(), r, 0, r.size());
      if ((s = BT_WriteNode(m, t, nodeNumber, b.a.data())) != 0) return s;
    } else {
      // Split where both halves fit and are nearest in size.
      size_t best = 0, bestDiff = static_cast<size_t>(-1);
      size_t const total = Bytes_(r, 0, r.size());
      // Both halves keep at least one record. With sizes 1000, 1000, 1500 and 1000 and room for
      // 4080, splitting after two gives 2000 and 2500, a smaller difference than the 2500 of the
      // other two choices.
      for (size_t k = 1; k < r.size(); ++k) {
        size_t const left = Bytes_(r, 0, k), right = total - left;
        if (left > Room(t) || right > Room(t)) continue;
        size_t const diff = left > right ? left - right : right - left;
        if (diff < bestDiff) bestDiff = diff, best = k;
      }
      if (best == 0) return -110;
      unsigned long const oldNext = Get32BitWord(b.a.data());
      int const kind = Kind(b.a.data());
      unsigned long right = 0;
      if ((s = NewBTNode(m, t, b.b.data(), &right, oldNext, nodeNumber, kind, level)) != 0)
        return s;
      Lay(t, b.b.data(), r, best, r.size());
      // The right half is written before the left node that links to it, so that link does not
      // lead to a node still without its records.
      if ((s = BT_WriteNode(m, t, right, b.b.data())) != 0) return s;
      // NewBTNode may have rewritten the old next node through b.b; the left
      // node is rebuilt from its records.
      Put32BitWord(right, b.a.data());
      Lay(t, b.a.data(), r, 0, best);
      if ((s = BT_WriteNode(m, t, nodeNumber, b.a.data())) != 0) return s;
      rightNode = right;
      rightFirst = r[best];
    }
    // Handed to the next level, which looks up the child by these instead of reading it again.
    childNode = nodeNumber;
    childFirst = r[0];
  }
  // Replacements have returned above, so this counts new records alone.
  ++t->leafRecords;
  m->btreesDirty = 1;
  return 0;
}

// ---- deletion ---------------------------------------------------------------

int BT_DelRecord(HMNT_RECORD* m, BT_HEADER* t, unsigned char const* key) {
  if (m == nullptr || t == nullptr || key == nullptr) return cInvalidValue;
  Buffers b;
  if (!b.Make(NodeBufferSize(m, t))) return cOutOfMemory;
  SEARCH_STACK_ELEM stack[kMaxDepth + 2];
  // An exact match is required; -105 and -106 go back to the caller with the tree unchanged.
  int s = BTreeSearch(m, t, b.a.data(), key, nullptr, nullptr, stack, nullptr);
  if (s != 0) return s;
  int const depth = t->depth;
  int level = 1;
  int removedAt = 0;
  unsigned removedIndex = 0;
  // Removes the record from the leaf. A node that held nothing else is freed, and its index record
  // is removed one level up in the same way. The climb stops at the first node that keeps a
  // record; nodes are not merged with their neighbours.
  for (; level <= depth; ++level) {
    unsigned long const node = stack[level].node;
    if ((s = BT_ReadNode(m, t, node, b.a.data())) != 0) return s;
    if (CheckNodeLayout(t, b.a.data()) != 0) return cInvalidBTreeNode;
    std::vector<Bytes> r = Records(t, b.a.data());
    unsigned const at = stack[level].index == 0 ? 0 : stack[level].index - 1u;
    if (at >= r.size()) return cInvalidBTreeNode;
    if (r.size() == 1) {
      if ((s = FreeBTNode(m, t, node, b.a.data(), level)) != 0) return s;
      continue;
    }
    r.erase(r.begin() + at);
    Lay(t, b.a.data(), r, 0, r.size());
    if ((s = BT_WriteNode(m, t, node, b.a.data())) != 0) return s;
    removedAt = level;
    removedIndex = at;
    break;
  }
  if (t->leafRecords > 0) --t->leafRecords;
  m->btreesDirty = 1;
  // Every level was emptied, so the tree goes back to the empty form, with root and depth zero
  // together.
  if (removedAt == 0) {
    t->depth = 0;
    t->root = 0;
    t->firstLeaf = 0;
    t->lastLeaf = 0;
    return 0;
  }
  // A node that lost its first record gives its parents the new first key.
  for (int l = removedAt; removedIndex == 0 && l < t->depth; ++l) {
    if ((s = BT_ReadNode(m, t, stack[l].node, b.a.data())) != 0) return s;
    // The node kept at least one record when the climb stopped, so there is a first one.
    Bytes const first = Records(t, b.a.data()).front();
    unsigned long const parent = stack[l + 1].node;
    if ((s = BT_ReadNode(m, t, parent, b.b.data())) != 0) return s;
    if (CheckNodeLayout(t, b.b.data()) != 0) return cInvalidBTreeNode;
    std::vector<Bytes> r = Records(t, b.b.data());
    unsigned const at = stack[l + 1].index == 0 ? 0 : stack[l + 1].index - 1u;
    if (at >= r.size()) return cInvalidBTreeNode;
    // The parent's key for this node was that of the record just removed, or one that led to a
    // freed child; it is rebuilt from the present first record.
    r[at] = IndexRecord(t, first, stack[l].node);
    // The new first key may be longer than the old one, so the parent's size is checked before it
    // is laid out again.
    if (Bytes_(r, 0, r.size()) > Room(t)) return -110;
    Lay(t, b.b.data(), r, 0, r.size());
    if ((s = BT_WriteNode(m, t, parent, b.b.data())) != 0) return s;
    // The change goes on upward only if it hit the parent's first record, as that is the key the
    // next level repeats.
    removedIndex = at;
  }
  // A root left with one child hands the root to it.
  while (t->depth > 1) {
    if ((s = BT_ReadNode(m, t, t->root, b.a.data())) != 0) return s;
    if (CheckNodeLayout(t, b.a.data()) != 0) return cInvalidBTreeNode;
    if (NumRecords(b.a.data()) != 1) break;
    unsigned char const* r = b.a.data() + 14;
    // The child must be read before the old root is freed. A deletion that leaves a chain of
    // single-child roots is shortened one level per turn, down to a leaf root at depth 1.
    unsigned long const child = Get32BitWord(r + KeyLength(r));
    unsigned long const old = t->root;
    if ((s = FreeBTNode(m, t, old, b.a.data(), t->depth)) != 0) return s;
    // Root and depth change together, because BTreeSearch checks each node's height against the
    // level it expects.
    t->root = static_cast<uint32_t>(child);
    --t->depth;
  }
  return 0;
}
