// The structural check of one B-tree of a mounted HFS+ volume: the header
// node against the tree's control block, the tree file's size, the node
// bitmap against the free count, and a depth-first walk over every node for
// links, heights, kinds, key order and counts. It reports the first fault
// and changes nothing.
#include <cstring>
#include <vector>

#include "file/hfs/HPlus.h"

namespace {

constexpr int kMaxLevels = 8;

struct Walk {
  HMNT_RECORD* m;
  BT_HEADER* t;
  CHECK_STACK_ELEM levels[kMaxLevels + 2];
  unsigned long visited;
};

unsigned Count(unsigned char const* node) { return Get16BitWord(node + 10); }

int Recurse(Walk& w, unsigned long node, int level, std::vector<unsigned char>& buf);

}  // namespace

int CheckNode(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char* buf,
              unsigned long& fLink, unsigned long& bLink, int& kind, int& height,
              unsigned& records) {
  if (node >= t->totalNodes) return 8;
  // The node bitmap is read, not taken as all in use: a link to a free node
  // is damage the walk should report.
  if (node / 8 >= t->nodeMap.size() || (t->nodeMap[node / 8] & (0x80u >> (node % 8))) == 0)
    return 6;
  if (BT_ReadNode(m, t, node, buf) != 0) return 7;
  unsigned long const f = Get32BitWord(buf), b = Get32BitWord(buf + 4);
  int const k = buf[8], h = buf[9];
  unsigned const n = Count(buf);
  if (fLink == static_cast<unsigned long>(-1)) fLink = f;
  if (bLink == static_cast<unsigned long>(-1)) bLink = b;
  if (kind == -2) kind = k;
  if (height == -2) height = h;
  if (records == 0xFFFF) records = n;
  if (f != fLink) return 1;
  if (b != bLink) return 2;
  if (k != kind || (node == 0 ? k != 1 : (k != 0 && k != 2 && k != 0xFF))) return 3;
  if (h != height) return 4;
  if (n != records) return 5;
  // Offsets that leave the node would send the walk outside its buffer.
  if (CheckNodeLayout(t, buf) != 0) return 5;
  return 0;
}

namespace {

int Recurse(Walk& w, unsigned long node, int level, std::vector<unsigned char>& buf) {
  BT_HEADER* t = w.t;
  if (level < 1 || level > kMaxLevels) return -241;
  CHECK_STACK_ELEM& here = w.levels[level];
  if (here.nextNode != 0 && node != here.nextNode) return -250;
  if (node == 0) return -268;
  // A cycle of child links would otherwise never end.
  if (++w.visited > t->totalNodes) return -277;
  unsigned long fLink = static_cast<unsigned long>(-1), bLink = here.lastNode;
  int kind = -2, height = level;
  unsigned records = 0xFFFF;
  if (int const e = CheckNode(w.m, t, node, buf.data(), fLink, bLink, kind, height, records);
      e != 0)
    return -260 - e;
  if (level == 1 && kind != 0xFF) return -270;
  if (kind == 2) return -271;
  // A leaf above level 1 has no children to walk: as wrong as an index at 1.
  if (level > 1 && kind != 0) return -270;
  ++here.nodes;
  here.lastNode = static_cast<uint32_t>(node);
  here.nextNode = static_cast<uint32_t>(fLink);
  // The node's records are copied: the walk below reuses the buffer.
  std::vector<unsigned char> self(buf.begin(), buf.begin() + t->nodeSize);
  for (unsigned i = 0; i < records; ++i) {
    unsigned char const* r = self.data() + RecordOffset(t, self.data(), i);
    unsigned const len = RecordLength(t, self.data(), i);
    unsigned const k = len < 2 ? 0 : KeyLength(r);
    // A key that overruns its record cannot be compared: reported as disorder.
    if (len < 2 || k > len || k > static_cast<unsigned>(t->maxKeyLength) + 2) return -273;
    ++here.records;
    CHECK_STACK_ELEM& parent = w.levels[level + 1];
    if (i == 0 && level < kMaxLevels && level <= 6 && parent.keyLength != 0 &&
        (parent.keyLength != k || std::memcmp(parent.lastKey, r, k) != 0))
      return -272;
    if (here.keyLength != 0 && t->compare(r, here.lastKey) <= 0) return -273;
    std::memcpy(here.lastKey, r, k);
    here.keyLength = static_cast<unsigned short>(k);
    if (kind == 0) {
      if (k + 4 > len) return -273;
      unsigned long const child = Get32BitWord(r + k);
      if (int const e = Recurse(w, child, level - 1, buf); e != 0) return e;
    }
  }
  return 0;
}

}  // namespace

int CheckFsBTree(HMNT_RECORD* m, BT_HEADER* t, int isCatalog) {
  if (m == nullptr || t == nullptr || t->nodeSize == 0) return cInvalidValue;
  std::vector<unsigned char> buf;
  try {
    buf.assign(NodeBufferSize(m, t), 0);
  } catch (...) {
    return cOutOfMemory;
  }
  unsigned long fLink = static_cast<unsigned long>(-1), bLink = 0;
  int kind = 1, height = 0;
  unsigned records = 3;
  if (int const e = CheckNode(m, t, 0, buf.data(), fLink, bLink, kind, height, records); e != 0)
    return -200 - e;
  unsigned char const* h = buf.data() + 14;
  if (Get16BitWord(h + 18) != t->nodeSize) return -211;
  if (Get32BitWord(h + 22) != t->totalNodes) return -214;
  if (Get16BitWord(h) != t->depth) return -215;
  if (Get32BitWord(h + 2) != t->root) return -216;
  if (Get32BitWord(h + 6) != t->leafRecords) return -217;
  if (Get32BitWord(h + 10) != t->firstLeaf) return -218;
  if (Get32BitWord(h + 14) != t->lastLeaf) return -219;
  if (Get32BitWord(h + 26) != t->freeNodes) return -220;
  UForkData const& fork = m->forks[isCatalog ? kCatalogFork : kExtentsFork];
  if (fork.logicalSizeHigh != 0 ||
      fork.logicalSizeLow != static_cast<unsigned long long>(t->nodeSize) * t->totalNodes)
    return -221;
  // Set bits of the map: the header's map record, then the map nodes.
  unsigned long setBits = 0, counted = 0;
  auto countBits = [&](unsigned char const* p, unsigned long bytes) {
    for (unsigned long i = 0; i < bytes && counted < t->totalNodes; ++i)
      for (int bit = 7; bit >= 0 && counted < t->totalNodes; --bit, ++counted)
        if (p[i] & (1u << bit)) ++setBits;
  };
  unsigned const mapFrom = RecordOffset(t, buf.data(), 2);
  countBits(buf.data() + mapFrom, RecordOffset(t, buf.data(), 3) - mapFrom);
  unsigned long next = Get32BitWord(buf.data());
  unsigned long mapNodes = 0;
  while (counted < t->totalNodes) {
    if (next == 0 || ++mapNodes > t->totalNodes) return -238;
    unsigned long f = static_cast<unsigned long>(-1), b = 0;
    int k = 2, ht = 0;
    unsigned n = 1;
    if (int const e = CheckNode(m, t, next, buf.data(), f, b, k, ht, n); e != 0) return -230 - e;
    // The map record only: the offsets behind it are not node bits.
    countBits(buf.data() + RecordOffset(t, buf.data(), 0), RecordLength(t, buf.data(), 0));
    next = f;
  }
  if (t->totalNodes - setBits != t->freeNodes) return -240;
  if (t->depth > 8) return -241;
  Walk w{};
  w.m = m;
  w.t = t;
  if (t->root != 0) {
    w.levels[1].nextNode = t->firstLeaf;
    if (int const e = Recurse(w, t->root, t->depth, buf); e != 0) return e;
  }
  unsigned long nodes = 0;
  for (int l = 1; l <= kMaxLevels; ++l) {
    if (w.levels[l].nextNode != 0) return -274;
    nodes += w.levels[l].nodes;
  }
  if (t->root != 0 && w.levels[1].lastNode != t->lastLeaf) return -275;
  if (w.levels[1].records != t->leafRecords) return -276;
  if (mapNodes + nodes + 1 != t->totalNodes - t->freeNodes) return -277;
  return 0;
}
