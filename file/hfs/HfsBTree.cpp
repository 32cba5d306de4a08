// The HFS engine's B*-trees (catalog and extents overflow): nodes, the
// header and node bitmap, insertion with splits, deletion with merges; the
// catalog access of the volume, file and folder layers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "file/hfs/HfsEngine.h"
#include "file/hfs/FieldCopy.h"

namespace {

using Record = std::vector<unsigned char>;

// Searches and changes B*-trees kept in fixed-size nodes, and builds the catalog and extents
// lookups on top of that. A search leaves its position in the node's rnum, which the insert,
// delete and record-replace steps then use. Inserts and deletes recurse from the root, and each
// level reports splits, freed nodes or a changed first key to its parent. Nodes are written as
// they change, but the header and node bitmap change in memory under kTreeHeaderDirty until
// bt_writehdr. Callers reserve nodes with bt_space before bt_insert, because an insert does not
// grow the tree's file.
constexpr int kMaxDepth = 16;  // deeper than any real tree: a loop

bool IsCatalog(btree const* bt) { return bt->f.cat.fil.filFlNum == 4; }

int MaxKey(btree const* bt) { return IsCatalog(bt) ? kCatalogKeyMax : 7; }

// A record's key copied into a zeroed buffer, so a short or oversized record
// cannot be read past.
void KeyCopy(node const* np, int index, unsigned char* out /* 64 bytes */) {
  // The length byte may claim more than the record has, so the copy is limited by the claimed key,
  // by the record and by the 64-byte buffer.
  std::memset(out, 0, 64);
  int const start = np->roff[index];
  int const len = np->roff[index + 1] - start;
  int const want = np->data[start] + 1;
  int const n = want < len ? want : len;
  std::memcpy(out, np->data + start, static_cast<size_t>(n < 64 ? n : 64));
}

// Where the data of a record begins, relative to the record.
int DataOffset(unsigned char const* record) {
  // The key is its length byte plus that many bytes, rounded up to an even offset: lengths 6 and 7
  // both put the data at 8.
  int const at = 1 + record[0];
  return (at + 1) & ~1;
}

// Copies the records out, so the vector can be edited while Build overwrites the node they came
// from.
std::vector<Record> Records(node const* np) {
  std::vector<Record> out;
  for (int i = 0; i < np->nd.ndNRecs; ++i)
    out.emplace_back(np->data + np->roff[i], np->data + np->roff[i + 1]);
  return out;
}

bool Fits(std::vector<Record> const& recs) {
  if (recs.size() > static_cast<size_t>(kMaxNodeRecords)) return false;
  // Counts the 14-byte descriptor and a 2-byte offset per record, plus one offset for the start of
  // free space: three records cost 14 + 8 = 22 bytes beyond their own size.
  size_t bytes = 14 + 2 * (recs.size() + 1);
  for (auto const& r : recs) bytes += r.size();
  return bytes <= kHfsBlockSize;
}

// Lays the records out again from byte 14 and resets the offsets and count in memory. Callers
// check Fits first, since nothing here tests the room, and bt_putnode must follow for the change
// to reach the disk.
void Build(node* np, std::vector<Record> const& recs) {
  std::memset(np->data + 14, 0, kHfsBlockSize - 14);
  uint16_t at = 14;
  for (size_t i = 0; i < recs.size(); ++i) {
    np->roff[i] = at;
    if (!recs[i].empty()) std::memcpy(np->data + at, recs[i].data(), recs[i].size());
    at = static_cast<uint16_t>(at + recs[i].size());
  }
  // The extra offset marks where the last record ends and free space begins.
  np->roff[recs.size()] = at;
  np->nd.ndNRecs = static_cast<uint16_t>(recs.size());
}

// The child's node number is the first four data bytes of an index record.
uint32_t ChildOf(node* np, int index) {
  unsigned char data[kMaxRecordBytes];
  n_recdata(np, index, data);
  return d_getul(data);
}

// An index record naming a node by the key at the start of a record.
Record IndexRecord(btree const* bt, unsigned char const* record, size_t length, uint32_t child) {
  int const maxKey = MaxKey(bt);
  int const keyBytes = 1 + maxKey;
  // Index keys are padded to the tree's full key length. For the extents tree that is 8 bytes of
  // key, the child number at offset 8 and 12 bytes in all.
  int const at = (keyBytes + 1) & ~1;
  Record out(static_cast<size_t>(at + 4), 0);
  // An empty (damaged) record gives an empty key.
  size_t const keyLen = length > 0 ? static_cast<size_t>(record[0]) + 1 : 0;
  size_t const n = std::min<size_t>({keyLen, length, static_cast<size_t>(keyBytes)});
  if (n > 0) std::memcpy(out.data(), record, n);
  // Replaces the copied length byte with the padded length, so that DataOffset finds the child
  // number.
  out[0] = static_cast<unsigned char>(maxKey);
  d_putul(out.data() + at, child);
  return out;
}

// Scans backward for the last record whose key is not above the search key, leaves its index in
// rnum and returns 1 only if they are equal. With keys 10, 20 and 30, a search for 25 sets rnum to
// 1 and returns 0. A key below all of them gives -1. Descent follows that record, and insertion
// goes right after it.
int SearchInNode(node* np, unsigned char const* key) {
  btree* bt = np->bt;
  unsigned char buf[64];
  unsigned char skey[64] = {};
  std::memcpy(skey, key, std::min<size_t>(64, static_cast<size_t>(key[0]) + 1));
  CatKeyRec ck{};
  ExtKeyRec ek{};
  // The key type differs between the trees, so the structures are passed untyped to the unpack and
  // compare functions chosen in bt_init.
  void* search = IsCatalog(bt) ? static_cast<void*>(&ck) : static_cast<void*>(&ek);
  CatKeyRec rc{};
  ExtKeyRec re{};
  void* other = IsCatalog(bt) ? static_cast<void*>(&rc) : static_cast<void*>(&re);
  bt->keyunpack(skey, search);
  for (int i = np->nd.ndNRecs - 1; i >= 0; --i) {
    // Empty records and records with a zero key length have no key to compare and are passed over.
    if (np->roff[i + 1] == np->roff[i] || np->data[np->roff[i]] == 0) continue;
    KeyCopy(np, i, buf);
    bt->keyunpack(buf, other);
    int const cmp = bt->keycompare(other, search);
    if (cmp <= 0) {
      np->rnum = i;
      return cmp == 0;
    }
  }
  np->rnum = -1;
  return 0;
}

int NodeFail(char const* message) { return hfs_fail(EIO, message); }

// Node nnum of the tree read into *np.
int GetNode(btree* bt, uint32_t nnum, node* np) {
  np->bt = bt;
  np->nnum = nnum;
  return bt_getnode(np);
}

// Map node nnum read into *np; a node that is not one is refused.
int GetMapNode(btree* bt, uint32_t nnum, node* np) {
  if (GetNode(bt, nnum, np) == -1) return -1;
  // A map node holds one record, bytes 14 to 506, which is 492 bytes of bitmap.
  if (np->nd.ndType != ndMapNode || np->nd.ndNRecs != 1 || np->roff[0] != 14 || np->roff[1] != 506)
    return NodeFail("malformed b*-tree map node");
  return 0;
}

// 0 when the node np names is one of the tree's and allocated in its map
// (the header node always is), else the failure with the message for it.
int CheckNodeNumber(node const* np, char const* nonexistent, char const* unallocated) {
  btree const* bt = np->bt;
  // Node 0 is exempt because bt_readhdr reads it before the node count is known. The map is
  // likewise null while the header and map nodes are being loaded, so the allocation test is
  // skipped then.
  if (np->nnum != 0 && np->nnum >= bt->hdr.bthNNodes) return NodeFail(nonexistent);
  if (bt->map != nullptr &&
      (np->nnum / 8 >= bt->mapsz || !(bt->map[np->nnum / 8] & (0x80 >> (np->nnum % 8)))))
    return NodeFail(unallocated);
  return 0;
}

// Rewrites one link of a node: its forward or its backward link.
int SetLink(btree* bt, uint32_t nnum, bool forward, uint32_t to) {
  // Reads the node afresh and writes it back with the one link changed. A copy of that node the
  // caller still holds is then out of date and must not be written over it.
  node n;
  if (GetNode(bt, nnum, &n) == -1) return -1;
  (forward ? n.nd.ndFLink : n.nd.ndBLink) = to;
  return bt_putnode(&n);
}

}  // namespace

// ---- nodes ---------------------------------------------------------------------

void n_init(node* np, btree* bt, int8_t type, int8_t height) {
  np->bt = bt;
  // The number stays 0 until n_new assigns one, so n_new has to come before bt_putnode.
  np->nnum = 0;
  np->nd = NodeDescriptor{0, 0, type, height, 0, 0};
  np->rnum = -1;
  std::memset(np->data, 0, sizeof np->data);
  std::memset(np->roff, 0, sizeof np->roff);
  np->roff[0] = 14;
}

// The pointer leads into the node's own buffer, so Build or another read into the node changes
// what it shows.
unsigned char* n_record(node* np, int index, int* length) {
  if (length != nullptr) *length = np->roff[index + 1] - np->roff[index];
  return np->data + np->roff[index];
}

void n_recdata(node* np, int index, unsigned char* out) {
  // Zeroed first, so a record too short for its data yields zeros and not leftovers.
  std::memset(out, 0, kMaxRecordBytes);
  int len = 0;
  unsigned char const* rec = n_record(np, index, &len);
  if (len <= 0) return;
  int const at = DataOffset(rec);
  if (at < len) std::memcpy(out, rec + at, static_cast<size_t>(len - at));
}

// Takes the lowest clear bit in the map and gives its number to np. Bits run from the top of each
// byte, so node 10 is bit 0x20 of byte 1. Only the map and free count in memory change; the caller
// writes the node itself.
int n_new(node* np) {
  btree* bt = np->bt;
  if (bt->hdr.bthFree == 0) return NodeFail("b*-tree full");
  for (uint32_t num = 0; num < bt->hdr.bthNNodes && num / 8 < bt->mapsz; ++num) {
    unsigned char& byte = bt->map[num / 8];
    unsigned char const bit = static_cast<unsigned char>(0x80 >> (num % 8));
    if (byte & bit) continue;
    byte |= bit;
    --bt->hdr.bthFree;
    bt->flags |= kTreeHeaderDirty;
    np->nnum = num;
    return 0;
  }
  return NodeFail("free b*-tree node not found");
}

// Takes a node out of its sibling chain and returns it to the map. It depends on np's links still
// being those of the chain, and it rewrites the neighbours on disk but not the freed node.
int n_free(node* np) {
  btree* bt = np->bt;
  // If the node was the first or last leaf, that end moves to its neighbour, or to 0 when it was
  // the only leaf.
  if (bt->hdr.bthFNode == np->nnum) bt->hdr.bthFNode = np->nd.ndFLink;
  if (bt->hdr.bthLNode == np->nnum) bt->hdr.bthLNode = np->nd.ndBLink;
  if (np->nd.ndBLink != 0 && SetLink(bt, np->nd.ndBLink, true, np->nd.ndFLink) == -1) return -1;
  if (np->nd.ndFLink != 0 && SetLink(bt, np->nd.ndFLink, false, np->nd.ndBLink) == -1) return -1;
  if (np->nnum / 8 < bt->mapsz)
    bt->map[np->nnum / 8] &= static_cast<unsigned char>(~(0x80 >> (np->nnum % 8)));
  ++bt->hdr.bthFree;
  bt->flags |= kTreeHeaderDirty;
  return 0;
}

// ---- node I/O ---------------------------------------------------------------------

void bt_init(btree* bt, hfsvol* vol, uint32_t fileId, char const* name) {
  // Zeroing leaves map null, so the delete[] in bt_readhdr or bt_initheader does nothing on a new
  // tree. Use this only on a tree that owns no map, because the old pointer is overwritten.
  std::memset(bt, 0, sizeof *bt);
  f_init(&bt->f, vol, fileId, name);
  bt->hdrnd.bt = bt;
  if (fileId == 4) {
    bt->keyunpack = r_unpackcatkey;
    bt->keycompare = r_comparecatkeys;
  } else {
    bt->keyunpack = r_unpackextkey;
    bt->keycompare = r_compareextkeys;
  }
}

// The caller sets bt and nnum; everything else is filled from disk. rnum is reset, so a search
// must come before anything that uses the current record.
int bt_getnode(node* np) {
  btree* bt = np->bt;
  if (CheckNodeNumber(np, "read nonexistent b*-tree node", "read unallocated b*-tree node") == -1)
    return -1;
  if (f_doblock(&bt->f, np->nnum, np->data, false) == -1) return -1;
  unsigned char const* p = np->data;
  np->nd.ndFLink = d_getul(p);
  np->nd.ndBLink = d_getul(p + 4);
  np->nd.ndType = d_getsb(p + 8);
  np->nd.ndNHeight = d_getsb(p + 9);
  np->nd.ndNRecs = d_getuw(p + 10);
  np->nd.ndResv2 = d_getsw(p + 12);
  np->rnum = -1;
  // Checked before the offsets are read, because the count sets how many entries of roff are
  // filled.
  if (np->nd.ndNRecs > kMaxNodeRecords) return NodeFail("too many b*-tree node records");
  int const n = np->nd.ndNRecs;
  // Offsets are stored backward from the node's end, the first in the last two bytes, and n
  // records have n + 1 of them.
  for (int i = 0; i <= n; ++i) np->roff[i] = d_getuw(np->data + kHfsBlockSize - 2 * (i + 1));
  // Offsets must climb inside the node, clear of the offset table.
  if (np->roff[0] < 14) return NodeFail("malformed b*-tree node");
  for (int i = 0; i < n; ++i)
    if (np->roff[i + 1] < np->roff[i]) return NodeFail("malformed b*-tree node");
  if (np->roff[n] > kHfsBlockSize - 2 * (n + 1)) return NodeFail("malformed b*-tree node");
  return 0;
}

// Encodes the descriptor and offsets from their fields into the data buffer before writing, so
// changes to nd and roff reach the disk only through here.
int bt_putnode(node* np) {
  btree* bt = np->bt;
  if (CheckNodeNumber(np, "write nonexistent b*-tree node", "write unallocated b*-tree node") == -1)
    return -1;
  if (np->nd.ndNRecs > kMaxNodeRecords) return NodeFail("too many b*-tree node records");
  unsigned char* p = np->data;
  d_putul(p, np->nd.ndFLink);
  d_putul(p + 4, np->nd.ndBLink);
  d_putsb(p + 8, np->nd.ndType);
  d_putsb(p + 9, np->nd.ndNHeight);
  d_putuw(p + 10, np->nd.ndNRecs);
  d_putsw(p + 12, np->nd.ndResv2);
  for (int i = 0; i <= np->nd.ndNRecs; ++i)
    d_putuw(np->data + kHfsBlockSize - 2 * (i + 1), np->roff[i]);
  return f_doblock(&bt->f, np->nnum, np->data, true);
}

// ---- header and node bitmap -----------------------------------------------------------

int bt_readhdr(btree* bt) {
  node* h = &bt->hdrnd;
  h->bt = bt;
  h->nnum = 0;
  // The old map goes first, so the nodes read below are not judged by it.
  delete[] bt->map;
  bt->map = nullptr;
  bt->mapsz = 0;
  if (bt_getnode(h) == -1) return -1;
  // The header node has fixed places: header fields from 14, a second record from 120, and the
  // bitmap from 248 to 504.
  if (h->nd.ndType != ndHdrNode || h->nd.ndNRecs != 3 || h->roff[0] != 14 || h->roff[1] != 120 ||
      h->roff[2] != 248 || h->roff[3] != 504)
    return NodeFail("malformed b*-tree header node");
  unsigned char const* p = h->data + 14;
  BTHdrRec& r = bt->hdr;
  r.bthDepth = d_getuw(p);
  r.bthRoot = d_getul(p + 2);
  r.bthNRecs = d_getul(p + 6);
  r.bthFNode = d_getul(p + 10);
  r.bthLNode = d_getul(p + 14);
  r.bthNodeSize = d_getuw(p + 18);
  r.bthKeyLen = d_getuw(p + 20);
  r.bthNNodes = d_getul(p + 22);
  r.bthFree = d_getul(p + 26);
  std::memcpy(r.bthResv, p + 30, sizeof r.bthResv);
  if (r.bthNodeSize != kHfsBlockSize) return hfs_fail(EINVAL, "unsupported b*-tree node size");

  // The 256 bitmap bytes in the header node cover nodes 0 to 2047; each linked map node adds 492
  // bytes, or 3936 nodes.
  std::vector<unsigned char> map(h->data + 248, h->data + 504);
  uint32_t next = h->nd.ndFLink;
  for (uint32_t steps = 0; next != 0; ++steps) {
    // Bounds the walk so that a chain linked back on itself ends in an error.
    if (steps > r.bthNNodes) return NodeFail("malformed b*-tree map node");
    node m;
    if (GetMapNode(bt, next, &m) == -1) return -1;
    map.insert(map.end(), m.data + 14, m.data + 506);
    next = m.nd.ndFLink;
  }
  // Installed only after the whole chain was read, so a failure on the way leaves map null and not
  // partly filled.
  bt->map = new unsigned char[map.size()];
  std::memcpy(bt->map, map.data(), map.size());
  bt->mapsz = static_cast<unsigned>(map.size());
  bt->flags &= ~kTreeHeaderDirty;
  return 0;
}

// Copies the header fields and the first 256 map bytes into the header node, then spreads the rest
// over the linked map nodes in chain order. hdrnd must already hold a header node, from bt_readhdr
// or bt_initheader.
int bt_writehdr(btree* bt) {
  node* h = &bt->hdrnd;
  unsigned char* p = h->data + 14;
  BTHdrRec const& r = bt->hdr;
  d_putuw(p, r.bthDepth);
  d_putul(p + 2, r.bthRoot);
  d_putul(p + 6, r.bthNRecs);
  d_putul(p + 10, r.bthFNode);
  d_putul(p + 14, r.bthLNode);
  d_putuw(p + 18, r.bthNodeSize);
  d_putuw(p + 20, r.bthKeyLen);
  d_putul(p + 22, r.bthNNodes);
  d_putul(p + 26, r.bthFree);
  std::memcpy(p + 30, r.bthResv, sizeof r.bthResv);
  if (bt->map == nullptr || bt->mapsz < 256) return NodeFail("truncated b*-tree map");
  std::memcpy(h->data + 248, bt->map, 256);
  if (bt_putnode(h) == -1) return -1;
  unsigned done = 256;
  uint32_t next = h->nd.ndFLink;
  while (done < bt->mapsz) {
    if (next == 0) return NodeFail("truncated b*-tree map");
    node m;
    // The map node is read first so that its links and descriptor survive; only its bitmap bytes
    // are replaced.
    if (GetMapNode(bt, next, &m) == -1) return -1;
    unsigned const n = std::min(492u, bt->mapsz - done);
    std::memcpy(m.data + 14, bt->map + done, n);
    if (bt_putnode(&m) == -1) return -1;
    done += 492;
    next = m.nd.ndFLink;
  }
  // Cleared after the last map node is written, so an earlier failure leaves the tree marked for
  // writing.
  bt->flags &= ~kTreeHeaderDirty;
  return 0;
}

// A new, empty tree's header node and bitmap (the formatter's).
int bt_initheader(btree* bt, uint16_t maxKeyLength) {
  // Prepares everything in memory and writes nothing. The node and free counts are left at 0, so
  // the tree needs space assigned before it can take nodes.
  node* h = &bt->hdrnd;
  n_init(h, bt, ndHdrNode, 0);
  h->nd.ndNRecs = 3;
  h->roff[0] = 14;
  h->roff[1] = 120;
  h->roff[2] = 248;
  h->roff[3] = 504;
  bt->hdr = BTHdrRec{};
  bt->hdr.bthNodeSize = kHfsBlockSize;
  bt->hdr.bthKeyLen = maxKeyLength;
  delete[] bt->map;
  bt->map = new unsigned char[256]();
  bt->mapsz = 256;
  // Marks node 0, the header node itself, as in use.
  bt->map[0] = 0x80;
  bt->flags |= kTreeHeaderDirty;
  return 0;
}

// ---- room for records ------------------------------------------------------------

int bt_space(btree* bt, unsigned records) {
  hfsvol* vol = bt->f.vol;
  // An insert can split a node on each level and add a new root, hence depth + 1 nodes per record:
  // two records at depth 3 need 8 free nodes.
  unsigned long const need = static_cast<unsigned long>(records) * (bt->hdr.bthDepth + 1u);
  while (bt->hdr.bthFree < need) {
    // Before another tree's file grows, the extents tree gets room for one record. The test also
    // ends the recursion, since the extents tree does not call itself again.
    if (bt != &vol->ext && bt_space(&vol->ext, 1) == -1) return -1;
    long const blocks = f_alloc(&bt->f);
    if (blocks == -1) return -1;
    if (blocks == 0) return hfs_fail(ENOSPC, "volume full");
    uint32_t const nodes = static_cast<uint32_t>(blocks * (vol->mdb.drAlBlkSiz / kHfsBlockSize));
    bt->hdr.bthNNodes += nodes;
    bt->hdr.bthFree += nodes;
    bt->flags |= kTreeHeaderDirty;
    vol->flags |= kVolUpdateMdb | kVolUpdateAltMdb;
  }
  // Every node needs a bit in the map, so the map grows by one map node at a time until it covers
  // the new count.
  while (static_cast<unsigned long>(bt->mapsz) * 8 < bt->hdr.bthNNodes) {
    // The added bytes are zeroed, so the nodes they cover count as free.
    auto* grown = new unsigned char[bt->mapsz + 492]();
    std::memcpy(grown, bt->map, bt->mapsz);
    delete[] bt->map;
    bt->map = grown;
    bt->mapsz += 492;
    node m;
    n_init(&m, bt, ndMapNode, 0);
    // The map node is itself taken from the tree's free nodes, and so lowers the count that was
    // just raised.
    if (n_new(&m) == -1) return -1;
    m.nd.ndNRecs = 1;
    m.roff[0] = 14;
    m.roff[1] = 506;
    // Linked after the last map node, or from the header node.
    if (bt->hdrnd.nd.ndFLink == 0) {
      // This link changes only in memory; the dirty flag set below is what gets it written by
      // bt_writehdr.
      bt->hdrnd.nd.ndFLink = m.nnum;
    } else {
      node last;
      last.bt = bt;
      last.nnum = bt->hdrnd.nd.ndFLink;
      for (uint32_t steps = 0;; ++steps) {
        if (steps > bt->hdr.bthNNodes) return NodeFail("malformed b*-tree map node");
        if (bt_getnode(&last) == -1) return -1;
        if (last.nd.ndFLink == 0) break;
        last.nnum = last.nd.ndFLink;
      }
      last.nd.ndFLink = m.nnum;
      if (bt_putnode(&last) == -1) return -1;
    }
    if (bt_putnode(&m) == -1) return -1;
    bt->flags |= kTreeHeaderDirty;
  }
  return 0;
}

// ---- search ---------------------------------------------------------------------------

int bt_search(btree* bt, unsigned char const* key, node* np) {
  // Returns 1 with np on the matching leaf record, 0 with errno ENOENT when there is none, and -1
  // on failure. An empty tree has root 0 and touches no node.
  if (bt->hdr.bthRoot == 0) {
    errno = ENOENT;
    return 0;
  }
  np->bt = bt;
  np->nnum = bt->hdr.bthRoot;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (bt_getnode(np) == -1) return -1;
    int const found = SearchInNode(np, key);
    if (np->nd.ndType == ndLeafNode) {
      if (found) return 1;
      errno = ENOENT;
      return 0;
    }
    if (np->nd.ndType != ndIndxNode) return NodeFail("unexpected b*-tree node");
    // The key is below the first key of the tree, so no child can hold it.
    if (np->rnum == -1) {
      errno = ENOENT;
      return 0;
    }
    // The child number is taken out before the next round reads a new node into the same buffer.
    np->nnum = ChildOf(np, np->rnum);
  }
  return NodeFail("unexpected b*-tree node");
}

// ---- insertion ---------------------------------------------------------------------

namespace {

// Puts a record after the current one; a full node splits and the index
// record of its new right half comes back in up (empty when none).
int NodeInsert(node* np, Record const& record, Record* up) {
  btree* bt = np->bt;
  up->clear();
  std::vector<Record> recs = Records(np);
  // An rnum of -1 gives position 0, so a key below all others goes in front.
  size_t const pos = static_cast<size_t>(np->rnum + 1);
  recs.insert(recs.begin() + static_cast<long>(pos), record);
  if (Fits(recs)) {
    Build(np, recs);
    np->rnum = static_cast<int>(pos);
    return bt_putnode(np);
  }
  node right;
  n_init(&right, bt, np->nd.ndType, np->nd.ndNHeight);
  if (n_new(&right) == -1) return -1;
  size_t total = 0;
  for (auto const& r : recs) total += r.size() + 2;
  size_t keep = 0, acc = 0;
  // Fills the left half up to half of the total, offsets included. Five records of 60 bytes total
  // 310, so the limit is 155 and two stay left.
  while (keep < recs.size() && acc + recs[keep].size() + 2 <= total / 2)
    acc += recs[keep++].size() + 2;
  // Keeps at least one record on each side, since the right half must supply a first key for its
  // index record.
  if (keep == 0) keep = 1;
  if (keep >= recs.size()) keep = recs.size() - 1;
  std::vector<Record> left(recs.begin(), recs.begin() + static_cast<long>(keep));
  std::vector<Record> rest(recs.begin() + static_cast<long>(keep), recs.end());
  // Splitting by size can still leave one side too full when records differ a lot, so records move
  // across one at a time until both fit.
  while (!Fits(left) && left.size() > 1) {
    rest.insert(rest.begin(), left.back());
    left.pop_back();
  }
  while (!Fits(rest) && rest.size() > 1) {
    left.push_back(rest.front());
    rest.erase(rest.begin());
  }
  if (!Fits(left) || !Fits(rest)) return NodeFail("b*-tree record too large");
  // The new node goes between np and its old right neighbour. Both halves are written before that
  // neighbour's backward link is changed through SetLink.
  right.nd.ndFLink = np->nd.ndFLink;
  right.nd.ndBLink = np->nnum;
  np->nd.ndFLink = right.nnum;
  Build(np, left);
  Build(&right, rest);
  if (bt_putnode(np) == -1 || bt_putnode(&right) == -1) return -1;
  if (right.nd.ndFLink != 0 && SetLink(bt, right.nd.ndFLink, false, right.nnum) == -1) return -1;
  if (np->nd.ndType == ndLeafNode && bt->hdr.bthLNode == np->nnum) {
    bt->hdr.bthLNode = right.nnum;
    bt->flags |= kTreeHeaderDirty;
  }
  *up = IndexRecord(bt, rest.front().data(), rest.front().size(), right.nnum);
  return 0;
}

// The caller sets only bt and nnum. On return np holds this level's node as changed, and up holds
// an index record for the parent to insert if the node split.
int InsertInto(node* np, Record const& record, Record* up, int depth) {
  btree* bt = np->bt;
  up->clear();
  if (depth >= kMaxDepth) return NodeFail("unexpected b*-tree node");
  if (bt_getnode(np) == -1) return -1;
  // An equal key in an index node is refused as well, since index keys repeat the first key of the
  // node below.
  if (SearchInNode(np, record.data())) return NodeFail("b*-tree record already exists");
  if (np->nd.ndType == ndLeafNode) return NodeInsert(np, record, up);
  if (np->nd.ndType != ndIndxNode || np->nd.ndNRecs == 0)
    return NodeFail("unexpected b*-tree node");
  // A key below every index key goes into the first child, and that child's index key must drop to
  // match. Inserting 5 under keys 10 and 20 turns the 10 into 5.
  bool const smallest = np->rnum < 0;
  int const index = smallest ? 0 : np->rnum;
  node child;
  child.bt = bt;
  child.nnum = ChildOf(np, index);
  Record childUp;
  if (InsertInto(&child, record, &childUp, depth + 1) == -1) return -1;
  bool changed = false;
  if (smallest) {
    // The first index key follows the new smallest key of the tree below.
    std::vector<Record> recs = Records(np);
    recs[0] = IndexRecord(bt, record.data(), record.size(), child.nnum);
    if (!Fits(recs)) return NodeFail("b*-tree record too large");
    Build(np, recs);
    changed = true;
  }
  if (!childUp.empty()) {
    // The new right half belongs directly after the child it was split from. NodeInsert writes the
    // node, including the first key if that changed.
    np->rnum = index;
    return NodeInsert(np, childUp, up);
  }
  return changed ? bt_putnode(np) : 0;
}

}  // namespace

int bt_insert(btree* bt, unsigned char const* record, int length) {
  if (length <= 0 || length > kMaxRecordBytes) return NodeFail("b*-tree record too large");
  // The first insert into an empty tree creates a leaf that is root, first leaf and last leaf at
  // once; the normal path then adds the record to it.
  if (bt->hdr.bthRoot == 0) {
    node root;
    n_init(&root, bt, ndLeafNode, 1);
    if (n_new(&root) == -1 || bt_putnode(&root) == -1) return -1;
    bt->hdr.bthDepth = 1;
    bt->hdr.bthRoot = root.nnum;
    bt->hdr.bthFNode = root.nnum;
    bt->hdr.bthLNode = root.nnum;
    bt->flags |= kTreeHeaderDirty;
  }
  node root;
  root.bt = bt;
  root.nnum = bt->hdr.bthRoot;
  Record const rec(record, record + length);
  Record up;
  if (InsertInto(&root, rec, &up, 0) == -1) return -1;
  // The root split, so the tree gets a level. root still holds the left half, whose first key
  // makes one index record of the new top, and up is the other.
  if (!up.empty()) {
    node top;
    n_init(&top, bt, ndIndxNode, static_cast<int8_t>(root.nd.ndNHeight + 1));
    if (n_new(&top) == -1) return -1;
    int len = 0;
    unsigned char const* first = n_record(&root, 0, &len);
    std::vector<Record> recs{IndexRecord(bt, first, static_cast<size_t>(len), root.nnum), up};
    Build(&top, recs);
    if (bt_putnode(&top) == -1) return -1;
    ++bt->hdr.bthDepth;
    bt->hdr.bthRoot = top.nnum;
  }
  // Counted only after the insert has succeeded on every level.
  ++bt->hdr.bthNRecs;
  bt->flags |= kTreeHeaderDirty;
  return 0;
}

// ---- deletion -------------------------------------------------------------------------

namespace {

// Removes the key below np; freed: np went (emptied or merged into its left
// sibling); first: np's first key changed.
int DeleteFrom(node* np, unsigned char const* key, bool isRoot, bool* freed, bool* first,
               int depth) {
  btree* bt = np->bt;
  *freed = false;
  *first = false;
  if (depth >= kMaxDepth) return NodeFail("unexpected b*-tree node");
  if (bt_getnode(np) == -1) return -1;
  // In an index node the search need not be exact: rnum picks the child whose range covers the
  // key, and only the leaf requires equality.
  int const found = SearchInNode(np, key);
  if (np->nd.ndType == ndLeafNode) {
    if (!found) return NodeFail("b*-tree record not found");
  } else if (np->nd.ndType == ndIndxNode) {
    if (np->rnum < 0) return NodeFail("b*-tree record not found");
    int const index = np->rnum;
    node child;
    child.bt = bt;
    child.nnum = ChildOf(np, index);
    bool childFreed = false, childFirst = false;
    if (DeleteFrom(&child, key, false, &childFreed, &childFirst, depth + 1) == -1) return -1;
    if (!childFreed) {
      // With the child still present and its first key unchanged, this level's index record
      // remains right and nothing is written.
      if (!childFirst) return 0;
      std::vector<Record> recs = Records(np);
      int len = 0;
      unsigned char const* head = n_record(&child, 0, &len);
      // Deleting 20 from a child holding 20 and 25 changes its index key to 25. If that was record
      // 0 here, the parent's key for this node has to follow, which first reports upward.
      recs[static_cast<size_t>(index)] =
          IndexRecord(bt, head, static_cast<size_t>(len), child.nnum);
      if (!Fits(recs)) return NodeFail("b*-tree record too large");
      Build(np, recs);
      *first = index == 0;
      return bt_putnode(np);
    }
    // The child is gone, so its index record becomes the one that the shared removal below takes
    // out.
    np->rnum = index;
  } else {
    return NodeFail("unexpected b*-tree node");
  }

  int const removed = np->rnum;
  std::vector<Record> recs = Records(np);
  recs.erase(recs.begin() + removed);
  Build(np, recs);
  if (!isRoot) {
    // A node other than the root does not stay empty; freeing it makes the parent drop its index
    // record in turn.
    if (recs.empty()) {
      if (n_free(np) == -1) return -1;
      *freed = true;
      return 0;
    }
    // Merging goes only to the left. Appending to the left node does not alter its first key, so
    // the index record that names it stays valid even under another parent.
    if (np->nd.ndBLink != 0) {
      node left;
      if (GetNode(bt, np->nd.ndBLink, &left) == -1) return -1;
      std::vector<Record> both = Records(&left);
      both.insert(both.end(), recs.begin(), recs.end());
      if (left.nd.ndType == np->nd.ndType && Fits(both)) {
        Build(&left, both);
        // The merged node is written before n_free, which reads it again from disk to set its
        // forward link. In the other order this write would restore the old link.
        if (bt_putnode(&left) == -1) return -1;
        if (n_free(np) == -1) return -1;
        *freed = true;
        return 0;
      }
    }
  }
  *first = removed == 0 && !recs.empty();
  return bt_putnode(np);
}

}  // namespace

int bt_delete(btree* bt, unsigned char const* key) {
  if (bt->hdr.bthRoot == 0) return NodeFail("empty b*-tree");
  node root;
  root.bt = bt;
  root.nnum = bt->hdr.bthRoot;
  bool freed = false, first = false;
  if (DeleteFrom(&root, key, true, &freed, &first, 0) == -1) return -1;
  // Removing the last record frees the root leaf and zeroes the tree's entry points, the state
  // from which bt_insert starts again.
  if (root.nd.ndType == ndLeafNode && root.nd.ndNRecs == 0) {
    if (n_free(&root) == -1) return -1;
    bt->hdr.bthDepth = 0;
    bt->hdr.bthRoot = 0;
    bt->hdr.bthFNode = 0;
    bt->hdr.bthLNode = 0;
  } else if (root.nd.ndType == ndIndxNode && root.nd.ndNRecs == 1) {
    // An index root with a single child serves no purpose, so that child becomes the root and the
    // tree loses one level.
    uint32_t const child = ChildOf(&root, 0);
    if (n_free(&root) == -1) return -1;
    bt->hdr.bthRoot = child;
    if (bt->hdr.bthDepth > 0) --bt->hdr.bthDepth;
  }
  if (bt->hdr.bthNRecs > 0) --bt->hdr.bthNRecs;
  bt->flags |= kTreeHeaderDirty;
  return 0;
}

// ---- catalog access -----------------------------------------------------------------

int v_catsearch(hfsvol* vol, uint32_t parid, char const* name, CatDataRec* data, char* cname,
                node* np) {
  node local;
  // A caller that passes its own node gets it back positioned on the record, ready for
  // v_putcatrec; others use the local one.
  if (np == nullptr) np = &local;
  CatKeyRec key;
  unsigned char packed[64];
  r_makecatkey(&key, parid, name);
  r_packcatkey(&key, packed, nullptr);
  int const found = bt_search(&vol->cat, packed, np);
  if (found <= 0) return found;
  if (data != nullptr) {
    unsigned char buf[kMaxRecordBytes];
    n_recdata(np, np->rnum, buf);
    r_unpackcatdata(buf, data);
  }
  if (cname != nullptr) {
    unsigned char kbuf[64];
    // The name comes from the record's stored key and not from the caller's argument. cname must
    // have room for it and its terminator.
    KeyCopy(np, np->rnum, kbuf);
    CatKeyRec k;
    r_unpackcatkey(kbuf, &k);
    std::strcpy(cname, k.ckrCName);
  }
  return 1;
}

int v_extsearch(hfsfile* file, unsigned int fabn, ExtDescriptor* data, node* np) {
  node local;
  if (np == nullptr) np = &local;
  ExtKeyRec key;
  unsigned char packed[16];
  // The key combines the fork, the file number and the starting block cut to 16 bits. Only an
  // exact match counts, so the block must be the one a record begins with.
  r_makeextkey(&key, file->fork, file->cat.fil.filFlNum, static_cast<uint16_t>(fabn));
  r_packextkey(&key, packed, nullptr);
  int const found = bt_search(&file->vol->ext, packed, np);
  if (found <= 0) return found;
  if (data != nullptr) {
    unsigned char buf[kMaxRecordBytes];
    n_recdata(np, np->rnum, buf);
    r_unpackextdata(buf, data);
  }
  return 1;
}

int v_getthread(hfsvol* vol, uint32_t id, CatDataRec* thread, node* np, int type) {
  CatDataRec rec;
  // A local record stands in when the caller wants none, so the type can still be checked.
  if (thread == nullptr) thread = &rec;
  int const found = v_catsearch(vol, id, "", thread, nullptr, np);
  // A record found under the id but of another type is turned into an error, so a result of 1
  // guarantees the requested kind of thread.
  if (found == 1 && thread->cdrType != type) return NodeFail("bad thread record");
  return found;
}

namespace {
// Replaces the data of the current record and keeps its key. rnum must come from a successful
// search, and the node must not have changed on disk since, because the whole node is written
// back. The new data has to fit, as no split is done here.
int PutData(node* np, unsigned char const* data, int length) {
  std::vector<Record> recs = Records(np);
  Record& r = recs[static_cast<size_t>(np->rnum)];
  if (r.empty()) return NodeFail("malformed b*-tree node");
  int const at = DataOffset(r.data());
  // Cuts the record back to its key and padding before the new data is appended.
  r.resize(static_cast<size_t>(at));
  r.insert(r.end(), data, data + length);
  if (!Fits(recs)) return NodeFail("b*-tree record too large");
  int const keep = np->rnum;
  Build(np, recs);
  np->rnum = keep;
  return bt_putnode(np);
}
}  // namespace

int v_putcatrec(CatDataRec const* data, node* np) {
  unsigned char buf[kMaxRecordBytes];
  int len = 0;
  r_packcatdata(data, buf, &len);
  return PutData(np, buf, len);
}

int v_putextrec(ExtDescriptor const* data, node* np) {
  unsigned char buf[16];
  int len = 0;
  r_packextdata(data, buf, &len);
  return PutData(np, buf, len);
}

// Adjusts the volume's counts by adj, then the entry count and date of the parent folder. The
// first part changes only memory and sets kVolUpdateMdb; the second writes the parent's catalog
// record.
int v_adjvalence(hfsvol* vol, uint32_t parid, bool isdir, int adj) {
  MDB& m = vol->mdb;
  if (isdir)
    m.drDirCnt += static_cast<uint32_t>(adj);
  else
    m.drFilCnt += static_cast<uint32_t>(adj);
  // The root folder has id 2, and the volume keeps separate counts of what lies directly in it.
  if (parid == 2) {
    if (isdir)
      m.drNmRtDirs = static_cast<uint16_t>(m.drNmRtDirs + adj);
    else
      m.drNmFls = static_cast<uint16_t>(m.drNmFls + adj);
  }
  vol->flags |= kVolUpdateMdb;
  // Id 1 is the parent of the root folder and has no folder record to update.
  if (parid == 1) return 0;
  CatDataRec thread, data;
  node n;
  // A folder's record is keyed by its parent and name, not by its id. The thread record found
  // under the id supplies both for the second search, which leaves n on the record to rewrite.
  if (v_getthread(vol, parid, &thread, nullptr, cdrThdRec) <= 0 ||
      v_catsearch(vol, thread.thd.thdParID, thread.thd.thdCName, &data, nullptr, &n) <= 0 ||
      data.cdrType != cdrDirRec)
    return NodeFail("can't find parent directory");
  data.dir.dirVal = static_cast<uint16_t>(data.dir.dirVal + adj);
  data.dir.dirMdDat = d_mtime(std::time(nullptr));
  return v_putcatrec(&data, &n);
}

int v_mkdir(hfsvol* vol, uint32_t parid, char const* name) {
  // Room for both records is reserved up front, so running out of space is found before either one
  // is inserted.
  if (bt_space(&vol->cat, 2) == -1) return -1;
  // The id is used up even if a later insert fails, so it is not handed out twice.
  uint32_t const id = vol->mdb.drNxtCNID++;
  vol->flags |= kVolUpdateMdb;
  uint32_t const now = d_mtime(std::time(nullptr));
  CatDataRec data{};
  data.cdrType = cdrDirRec;
  data.dir.dirDirID = id;
  data.dir.dirCrDat = now;
  data.dir.dirMdDat = now;
  CatKeyRec key;
  unsigned char record[kMaxRecordBytes];
  int len = 0;
  r_makecatkey(&key, parid, name);
  r_packcatrec(&key, &data, record, &len);
  if (bt_insert(&vol->cat, record, len) == -1) return -1;
  CatDataRec thread{};
  thread.cdrType = cdrThdRec;
  thread.thd.thdParID = parid;
  // The name is taken from the key before r_makecatkey reuses that key for the thread record.
  CopyField(thread.thd.thdCName, key.ckrCName, 31);
  // The thread is filed under the new folder's own id, which is where v_getthread looks for it.
  r_makecatkey(&key, id, "");
  r_packcatrec(&key, &thread, record, &len);
  if (bt_insert(&vol->cat, record, len) == -1) return -1;
  // The counts are raised last, after both records are in the tree.
  return v_adjvalence(vol, parid, true, 1);
}
