// The record layer of the HFS+ engine: catalog and extents keys and their
// orders, catalog records between disk and memory, catalog and extents
// overflow records, a fork's extents as a flat list, the open catalog
// records with the per-volume hash and the directory cache, and the name
// lookups of the track library.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "file/hfs/HPlus.h"

namespace {

// Sort weight of each 8-bit character in catalog names: cases share a
// weight, accented letters sort next to their base letter.
unsigned char const cHplusAsciiToUpperTable[256] = {
    0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x47, 0x55, 0x57, 0x5B, 0x5D, 0x67, 0x69, 0x6B, 0x6D, 0x77, 0x79, 0x7B, 0x7D, 0x7F, 0x83,
    0x8F, 0x91, 0x93, 0x95, 0x97, 0x99, 0xA3, 0xA5, 0xA7, 0xA9, 0xAD, 0x41, 0x42, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x55, 0x57, 0x5B, 0x5D, 0x67, 0x69, 0x6B, 0x6D, 0x77, 0x79, 0x7B, 0x7D, 0x7F, 0x83,
    0x8F, 0x91, 0x93, 0x95, 0x97, 0x99, 0xA3, 0xA5, 0xA7, 0xA9, 0xAD, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3,
    0x51, 0x53, 0x59, 0x61, 0x81, 0x8D, 0xA1, 0x4B, 0x49, 0x4D, 0x51, 0x4F, 0x53, 0x59, 0x61, 0x5F,
    0x63, 0x65, 0x71, 0x6F, 0x73, 0x75, 0x81, 0x87, 0x85, 0x89, 0x8D, 0x8B, 0x9D, 0x9B, 0x9F, 0xA1,
    0xE7, 0xC1, 0xB6, 0xB7, 0xB9, 0xE9, 0xC5, 0xCB, 0xBF, 0xBB, 0xF0, 0xC3, 0xBA, 0xF9, 0xCC, 0xCF,
    0xF6, 0xC2, 0xFA, 0xFB, 0xB8, 0xC4, 0xF1, 0xF4, 0xF3, 0xDD, 0xF7, 0xBC, 0xC8, 0xDE, 0xCC, 0xCF,
    0xCA, 0xB5, 0xBE, 0xF5, 0xD4, 0xF8, 0xF2, 0xBD, 0xC9, 0xEA, 0xB4, 0x49, 0x4F, 0x8B, 0xD2, 0xD2,
    0xDF, 0xE0, 0xE4, 0xE5, 0xE1, 0xE2, 0xCE, 0xFC, 0xAB, 0xAB, 0xEE, 0xEF, 0xEC, 0xED, 0xFE, 0xFF,
    0xE8, 0xC6, 0xE3, 0xE6, 0xEB, 0x4D, 0x63, 0x4B, 0x65, 0x5F, 0x71, 0x73, 0x75, 0x6F, 0x87, 0x89,
    0xFD, 0x85, 0x9D, 0x9F, 0x9B, 0xD1, 0xD5, 0xDB, 0xC0, 0xD7, 0xD8, 0xD9, 0xC7, 0xDC, 0xDA, 0xD6,
};

// Orders names by their table weights, not their codes, so names that differ only in case compare
// equal. If one name is the beginning of the other, the shorter comes first: ab before abc.
int CompareNames(unsigned char const* a, size_t an, unsigned char const* b, size_t bn) {
  size_t const n = std::min(an, bn);
  for (size_t i = 0; i < n; ++i) {
    unsigned const wa = cHplusAsciiToUpperTable[a[i]], wb = cHplusAsciiToUpperTable[b[i]];
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (an == bn) return 0;
  return an < bn ? -1 : 1;
}

// A key's name in 8-bit text; its length.
size_t KeyName(unsigned char const* key, char* out) {
  unsigned const keyLength = Get16BitWord(key);
  // The length field does not count itself; the parent ID and the name length take 6 bytes of what
  // it counts. A shorter key has no complete name field to read.
  if (keyLength < 6) {
    out[0] = 0;
    return 0;
  }
  UniStr u = PhysicToUnicode(key + 6);
  // Never read beyond the key's own length.
  unsigned const room = (keyLength - 6) / 2;
  if (u.length > room) u.length = static_cast<uint16_t>(room);
  ConvertToASCII(&u, out, 256);
  return std::strlen(out);
}

}  // namespace

// ---- keys -------------------------------------------------------------------

void KeyBldCat(unsigned long parent, char const* name, unsigned char* key) {
  // Clears the largest possible key, so the caller's buffer needs cMaxKeyLength + 2 bytes however
  // short the name is.
  std::memset(key, 0, cMaxKeyLength + 2);
  UniStr const u = ConvertToUnicode(name);
  // The parent ID and name length make 6 bytes and each character adds 2: the name ab gives a
  // length of 10 and a key of 12 bytes in all.
  Put16BitWord(static_cast<unsigned short>(6 + 2 * u.length), key);
  Put32BitWord(parent, key + 2);
  Put16BitWord(u.length, key + 6);
  for (unsigned i = 0; i < u.length; ++i) Put16BitWord(u.unicode[i], key + 8 + 2 * i);
}

void KeyUnBldCat(unsigned char const* key, unsigned long* parent, char* name) {
  if (parent != nullptr) *parent = Get32BitWord(key + 2);
  if (name != nullptr) KeyName(key, name);
}

// Extents keys have a fixed length: fork type, a padding byte, file ID and start block are 10
// bytes, 12 with the length field. Fork type is 0x00 for the data fork and 0xFF for the resource
// fork.
void KeyBldExt(unsigned long fileId, unsigned char forkType, unsigned long firstBlock,
               unsigned char* key) {
  Put16BitWord(10, key);
  key[2] = forkType;
  key[3] = 0;
  Put32BitWord(fileId, key + 4);
  Put32BitWord(firstBlock, key + 8);
}

void KeyUnBldExt(unsigned char const* key, unsigned long* fileId, unsigned char* forkType,
                 unsigned long* firstBlock) {
  if (fileId != nullptr) *fileId = Get32BitWord(key + 4);
  if (forkType != nullptr) *forkType = key[2];
  if (firstBlock != nullptr) *firstBlock = Get32BitWord(key + 8);
}

// Compares the parent first, then the name. The entries of a folder therefore lie together in the
// leaves, and the folder's thread, whose name is empty, comes before them.
int KeyCmpCat(unsigned char const* a, unsigned char const* b) {
  unsigned long const pa = Get32BitWord(a + 2), pb = Get32BitWord(b + 2);
  if (pa != pb) return pa < pb ? -1 : 1;
  char na[256], nb[256];
  size_t const la = KeyName(a, na), lb = KeyName(b, nb);
  return CompareNames(reinterpret_cast<unsigned char*>(na), la,
                      reinterpret_cast<unsigned char*>(nb), lb);
}

int KeyCmpExt(unsigned char const* a, unsigned char const* b) {
  unsigned long const fa = Get32BitWord(a + 4), fb = Get32BitWord(b + 4);
  if (fa != fb) return fa < fb ? -1 : 1;
  if (a[2] != b[2]) return a[2] < b[2] ? -1 : 1;
  unsigned long const sa = Get32BitWord(a + 8), sb = Get32BitWord(b + 8);
  if (sa != sb) return sa < sb ? -1 : 1;
  return 0;
}

unsigned KeyLength(unsigned char const* key) { return Get16BitWord(key) + 2u; }

// Makes an index record by writing the child node number behind the key, and returns the record
// length. A length field of 10 puts the child at offset 12 and returns 16; the buffer needs room
// for those 4 extra bytes.
int KeyExpandCat(unsigned char* record, unsigned long child) {
  unsigned const k = KeyLength(record);
  Put32BitWord(child, record + k);
  return static_cast<int>(k + 4);
}

int KeyExpandExt(unsigned char* record, unsigned long child) { return KeyExpandCat(record, child); }

// Bytes 1 to 5 are a reserved byte and the big-endian parent ID, so comparing them in order
// compares the numbers. The key length in byte 0 is left out, because index keys are padded to a
// fixed length and leaf keys are not.
int HFSKeyCmpCat(unsigned char const* a, unsigned char const* b) {
  for (int i = 1; i <= 5; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return CompareNames(a + 7, a[6], b + 7, b[6]);
}

int HFSKeyCmpExt(unsigned char const* a, unsigned char const* b) {
  if (a[0] != b[0]) return -104;
  unsigned long const fa = Get32BitWord(a + 2), fb = Get32BitWord(b + 2);
  if (fa != fb) return fa < fb ? -1 : 1;
  if (a[1] != b[1]) return a[1] < b[1] ? -1 : 1;
  unsigned const sa = Get16BitWord(a + 6), sb = Get16BitWord(b + 6);
  if (sa != sb) return sa < sb ? -1 : 1;
  return 0;
}

int HFSKeyExpandCat(unsigned char* record, unsigned long child) {
  // HFS index keys count 37 bytes. The name starts at offset 7 and is filled up with zeros to 31
  // characters, 26 zeros for a name of 5, which puts the child at offset 38 and makes the record
  // 42 bytes.
  if (record[0] != 37) {
    unsigned const n = record[6] > 31 ? 31 : record[6];
    std::memset(record + 7 + n, 0, 31 - n);
    record[0] = 37;
  }
  Put32BitWord(child, record + 38);
  return 42;
}

int HFSKeyExpandExt(unsigned char* record, unsigned long child) {
  Put32BitWord(child, record + 8);
  return 12;
}

// ---- catalog records --------------------------------------------------------

namespace {

void GetFork(UForkData* f, unsigned char const* p) {
  GetForkData(f, const_cast<unsigned char*>(p), 8);
}

void PutFork(unsigned char* p, UForkData const* f) { PutForkData(p, 0, f, 8); }

}  // namespace

// Decodes into a local record and copies it out at the end, so out keeps its old contents on
// failure. An unknown type gives -102, a record too short for its type -109.
int PhysicToCatalogRecord(HMNT_RECORD*, unsigned char const* p, unsigned long length,
                          CAT_RECORD* out) {
  if (p == nullptr || out == nullptr) return cInvalidValue;
  if (length < 2) return -102;
  int const type = static_cast<int16_t>(Get16BitWord(p));
  if (type < 1 || type > 4) return -102;
  CAT_RECORD r{};
  r.type = static_cast<int16_t>(type);
  if (type == kFolderRecord || type == kFileRecord) {
    // A folder record needs 88 bytes. A file record adds two forks of 80 bytes each, at 88 and
    // 168, and needs 248.
    if ((type == kFolderRecord && length <= 87) || (type == kFileRecord && length <= 247))
      return -109;
    r.flags = static_cast<int16_t>(Get16BitWord(p + 2));
    r.valence = static_cast<uint32_t>(Get32BitWord(p + 4));
    r.id = static_cast<uint32_t>(Get32BitWord(p + 8));
    r.createDate = static_cast<uint32_t>(GetDate(p + 12));
    r.contentModDate = static_cast<uint32_t>(GetDate(p + 16));
    r.attributeModDate = static_cast<uint32_t>(GetDate(p + 20));
    r.accessDate = static_cast<uint32_t>(GetDate(p + 24));
    r.backupDate = static_cast<uint32_t>(GetDate(p + 28));
    r.ownerID = static_cast<uint32_t>(Get32BitWord(p + 32));
    r.groupID = static_cast<uint32_t>(Get32BitWord(p + 36));
    r.modeFlags = static_cast<uint32_t>(Get32BitWord(p + 40));
    r.special = static_cast<uint32_t>(Get32BitWord(p + 44));
    std::memcpy(r.userInfo, p + 48, 16);
    std::memcpy(r.finderInfo, p + 64, 16);
    r.textEncoding = static_cast<uint32_t>(Get32BitWord(p + 80));
    r.reserved2 = static_cast<uint32_t>(Get32BitWord(p + 84));
    if (type == kFileRecord) {
      GetFork(&r.dataFork, p + 88);
      GetFork(&r.resourceFork, p + 168);
    }
  } else {
    if (length < 10) return -109;
    r.threadReserved = static_cast<int16_t>(Get16BitWord(p + 2));
    r.threadParent = static_cast<uint32_t>(Get32BitWord(p + 4));
    r.threadName = PhysicToUnicode(p + 8);
    // The stored name length is cut to the characters the record has room for: a record of 16
    // bytes leaves 6 for the name, which is 3 characters.
    unsigned const room = static_cast<unsigned>((length - 10) / 2);
    if (r.threadName.length > room) r.threadName.length = static_cast<uint16_t>(room);
  }
  *out = r;
  return 0;
}

int CatalogRecordToPhysic(HMNT_RECORD*, CAT_RECORD const* r, unsigned char* p,
                          unsigned long* length) {
  if (r == nullptr || p == nullptr || length == nullptr) return cInvalidValue;
  if (r->type < 1 || r->type > 4) return -102;
  Put16BitWord(static_cast<unsigned short>(r->type), p);
  if (r->type == kFolderRecord || r->type == kFileRecord) {
    // Clears the size of a file record even for a folder, so the buffer needs 248 bytes in both
    // cases.
    std::memset(p + 2, 0, 246);
    Put16BitWord(static_cast<unsigned short>(r->flags), p + 2);
    Put32BitWord(r->valence, p + 4);
    Put32BitWord(r->id, p + 8);
    Put32BitWord(r->createDate, p + 12);
    Put32BitWord(r->contentModDate, p + 16);
    Put32BitWord(r->attributeModDate, p + 20);
    Put32BitWord(r->accessDate, p + 24);
    Put32BitWord(r->backupDate, p + 28);
    Put32BitWord(r->ownerID, p + 32);
    Put32BitWord(r->groupID, p + 36);
    Put32BitWord(r->modeFlags, p + 40);
    Put32BitWord(r->special, p + 44);
    std::memcpy(p + 48, r->userInfo, 16);
    std::memcpy(p + 64, r->finderInfo, 16);
    Put32BitWord(r->textEncoding, p + 80);
    Put32BitWord(r->reserved2, p + 84);
    if (r->type == kFileRecord) {
      PutFork(p + 88, &r->dataFork);
      PutFork(p + 168, &r->resourceFork);
      *length = 248;
    } else {
      *length = 88;
    }
  } else {
    unsigned const n =
        r->threadName.length > cMaxNameLength ? cMaxNameLength : r->threadName.length;
    Put16BitWord(static_cast<unsigned short>(r->threadReserved), p + 2);
    Put32BitWord(r->threadParent, p + 4);
    Put16BitWord(static_cast<unsigned short>(n), p + 8);
    for (unsigned i = 0; i < n; ++i) Put16BitWord(r->threadName.unicode[i], p + 10 + 2 * i);
    *length = 10 + 2 * n;
  }
  return 0;
}

// Looks a record up by parent and name. The search status -105 is passed on, but out, foundParent
// and foundName are filled in even then, from the record the search arrived at, so callers check
// the status before using them.
int GetCatalogRecord(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD* out,
                     unsigned long* foundParent, char* foundName) {
  if (m == nullptr || name == nullptr || out == nullptr) return cInvalidValue;
  unsigned char key[cMaxKeyLength + 2];
  KeyBldCat(parent, name, key);
  std::vector<unsigned char> node(NodeBufferSize(m, &m->catalog));
  SEARCH_STACK_ELEM stack[10];
  unsigned char* rec = nullptr;
  unsigned long length = 0;
  unsigned char found[cMaxKeyLength + 4];
  int const s = BTreeSearch(m, &m->catalog, node.data(), key, &rec, &length, stack, found);
  if (s != 0 && s != -105) return s;
  KeyUnBldCat(found, foundParent, foundName);
  // length covers key and data while rec points at the data, hence the subtraction.
  if (int const c = PhysicToCatalogRecord(m, rec, length - KeyLength(found), out); c != 0) return c;
  return s;
}

// Stores a record under parent and name. On success its status becomes 0, which
// CacheDirectoryEntry requires before it discards an open record.
int PutCatalogRecord(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD* rec) {
  if (m == nullptr || name == nullptr || rec == nullptr) return cInvalidValue;
  unsigned char key[cMaxKeyLength + 2];
  KeyBldCat(parent, name, key);
  unsigned char data[256 + 2 * cMaxNameLength];
  unsigned long length = 0;
  if (int const s = CatalogRecordToPhysic(m, rec, data, &length); s != 0) return s;
  int s = BT_PutRecord(m, &m->catalog, key, data, length);
  // A record whose length changes (a renamed item's thread) goes out and in.
  if (s == -109 && (s = BT_DelRecord(m, &m->catalog, key)) == 0)
    s = BT_PutRecord(m, &m->catalog, key, data, length);
  m->btreesDirty = 1;
  if (s == 0) rec->status = 0;
  return s;
}

int DelCatalogRecord(HMNT_RECORD* m, unsigned long parent, char const* name) {
  if (m == nullptr || name == nullptr) return cInvalidValue;
  unsigned char key[cMaxKeyLength + 2];
  KeyBldCat(parent, name, key);
  m->btreesDirty = 1;
  return BT_DelRecord(m, &m->catalog, key);
}

// ---- extents ----------------------------------------------------------------

int GetExtentRecord(HMNT_RECORD* m, unsigned long fileId, int dataFork, unsigned long firstBlock,
                    LargeExtentDesc* extents, unsigned long* foundId, int* foundData,
                    unsigned long* foundFirst) {
  // Reads the overflow record found for a fork block. The file, fork and start block of the key
  // are reported separately, because after -105 the record may belong to another key; GetExtents
  // checks file and fork.
  if (m == nullptr || extents == nullptr) return cInvalidValue;
  if (m->extents.nodeSize == 0) return -106;
  unsigned char key[12];
  KeyBldExt(fileId, dataFork ? 0x00 : 0xFF, firstBlock, key);
  unsigned long size = NodeBufferSize(m, &m->extents);
  if (m->catalog.nodeSize > size) size = m->catalog.nodeSize;
  std::vector<unsigned char> node(size);
  SEARCH_STACK_ELEM stack[10];
  unsigned char* rec = nullptr;
  unsigned long length = 0;
  unsigned char found[cMaxKeyLength + 4];
  int const s = BTreeSearch(m, &m->extents, node.data(), key, &rec, &length, stack, found);
  if (s != 0 && s != -105) return s;
  // The record is expected to be a 12-byte key and eight extents of 8 bytes, 76 bytes in all.
  if (KeyLength(found) != 12 || length < 12 + 64) return cBadKey;
  unsigned char fork = 0;
  unsigned long id = 0, first = 0;
  KeyUnBldExt(found, &id, &fork, &first);
  if (foundId != nullptr) *foundId = id;
  if (foundData != nullptr) *foundData = fork == 0x00;
  if (foundFirst != nullptr) *foundFirst = first;
  for (int i = 0; i < 8; ++i) {
    extents[i].startBlock = static_cast<uint32_t>(Get32BitWord(rec + 8 * i));
    extents[i].blockCount = static_cast<uint32_t>(Get32BitWord(rec + 8 * i + 4));
  }
  return s;
}

// Writes all eight extents; the caller zeroes the unused ones, and GetExtents takes a count of
// zero as the end of the group.
int PutExtentRecord(HMNT_RECORD* m, unsigned long fileId, int dataFork, unsigned long firstBlock,
                    LargeExtentDesc const* extents) {
  if (m == nullptr || extents == nullptr) return cInvalidValue;
  unsigned char key[12];
  KeyBldExt(fileId, dataFork ? 0x00 : 0xFF, firstBlock, key);
  unsigned char data[64];
  for (int i = 0; i < 8; ++i) {
    Put32BitWord(extents[i].startBlock, data + 8 * i);
    Put32BitWord(extents[i].blockCount, data + 8 * i + 4);
  }
  m->btreesDirty = 1;
  return BT_PutRecord(m, &m->extents, key, data, 64);
}

int DelExtentRecord(HMNT_RECORD* m, unsigned long fileId, int dataFork, unsigned long firstBlock) {
  if (m == nullptr) return cInvalidValue;
  unsigned char key[12];
  KeyBldExt(fileId, dataFork ? 0x00 : 0xFF, firstBlock, key);
  m->btreesDirty = 1;
  return BT_DelRecord(m, &m->extents, key);
}

int GetExtents(HMNT_RECORD* m, unsigned long fileId, int resource, UForkData const* fork,
               unsigned long first, unsigned long count, std::vector<LargeExtentDesc>* out) {
  if (m == nullptr || fork == nullptr || out == nullptr) return cInvalidValue;
  out->clear();
  LargeExtentDesc ext[8];
  std::memcpy(ext, fork->extents, sizeof ext);
  // p is the fork block where the current extent begins and b the next block wanted. With 10
  // blocks at 100 and 20 at 500, first 5 and count 10, the first extent yields 5 blocks at 105,
  // then p and b are both 10 and the second yields 5 at 500.
  unsigned long long p = 0, b = first, wanted = count;
  unsigned long long const total = m->vh.totalBlocks;
  bool afterRecord = false;
  while (wanted > 0) {
    bool progress = false;
    for (auto const& e : ext) {
      if (wanted == 0 || e.blockCount == 0) break;
      // An extent past the end of the volume is never followed.
      if (static_cast<unsigned long long>(e.startBlock) + e.blockCount > total) return cBadExtent;
      if (p + e.blockCount - 1 < b) {
        p += e.blockCount;
        continue;
      }
      unsigned long long const n = std::min<unsigned long long>(wanted, p + e.blockCount - b);
      out->push_back({static_cast<uint32_t>(e.startBlock + (b - p)), static_cast<uint32_t>(n)});
      p += e.blockCount;
      b += n;
      wanted -= n;
      progress = true;
    }
    if (wanted == 0) break;
    // A record that moves the fork on by nothing would be read for ever.
    if (afterRecord && !progress) return cBadExtent;
    unsigned long id = 0, recordFirst = 0;
    int data = 0;
    int const s = GetExtentRecord(m, fileId, resource ? 0 : 1, static_cast<unsigned long>(b), ext,
                                  &id, &data, &recordFirst);
    // The fork claims more blocks than its extents cover, so what was asked for cannot be mapped.
    // After any failure out may hold a partial list.
    if (s == -105 || s == -106) return cBadExtent;
    if (s != 0) return s;
    if (id != fileId || data != (resource ? 0 : 1)) return -83;
    p = recordFirst;
    afterRecord = true;
  }
  return 0;
}

int GetUExtents(HMNT_RECORD* m, unsigned long fileId, int resource, UForkData const* fork,
                unsigned long first, unsigned long count, std::vector<LargeExtentDesc>* out) {
  return GetExtents(m, fileId, resource, fork, first, count, out);
}

// Builds the flat extent list of a whole fork, with the fork blocks each extent covers. Extents of
// 10 and 20 blocks cover fork blocks 0 to 9 and 10 to 29. The leading 1 marks an extent as stored
// on disk.
int CacheExtents(HMNT_RECORD* m, int resource, unsigned long fileId, UForkData const* fork,
                 std::vector<CachedExtentDesc>* out) {
  if (m == nullptr || fork == nullptr || out == nullptr) return cInvalidValue;
  out->clear();
  std::vector<LargeExtentDesc> list;
  int const s = GetExtents(m, fileId, resource, fork, 0, fork->totalBlocks, &list);
  // Success returns a count, so a positive error status is negated to stay distinct from it.
  if (s != 0) return s < 0 ? s : -s;
  unsigned long first = 0;
  for (auto const& e : list) {
    out->push_back({1, static_cast<uint32_t>(first), e.startBlock, e.blockCount,
                    static_cast<uint32_t>(first + e.blockCount - 1)});
    first += e.blockCount;
  }
  return static_cast<int>(out->size());
}

int GetCompleteExtentList(HMNT_RECORD* m, hpfile* f) {
  if (m == nullptr || f == nullptr || f->file == nullptr) return cInvalidValue;
  int const n = CacheExtents(m, f->fork ? 1 : 0, f->file->id, &f->Fork(), &f->extents);
  return n < 0 ? n : 0;
}

// Spreads the flat list over the fork and its overflow records: entries 0 to 7 go into the fork in
// memory, each further group of eight into a record keyed by the fork block its first entry starts
// at. With 20 extents there are two records, for entries 8 to 15 and 16 to 19.
int WriteExtentList(hpfile* f) {
  if (f == nullptr || f->file == nullptr) return cInvalidValue;
  HMNT_RECORD* m = f->mount;
  f->file->status = 3;
  UForkData& fork = f->Fork();
  size_t const per = 8;
  for (size_t i = 0; i < per; ++i) {
    if (i < f->extents.size()) {
      fork.extents[i] = {f->extents[i].startBlock, f->extents[i].blockCount};
      f->extents[i].flags |= 1;
    } else {
      fork.extents[i] = {0, 0};
    }
  }
  int status = 0;
  size_t failedAt = 0;
  for (size_t g = per; g < f->extents.size() && status == 0; g += per) {
    // Bit 0 of flags tells that an extent is stored as listed. A group with that bit set
    // throughout is skipped, so code that changes an extent has to clear its bit.
    bool unwritten = false;
    for (size_t i = g; i < g + per && i < f->extents.size(); ++i)
      if (!(f->extents[i].flags & 1)) unwritten = true;
    if (!unwritten) continue;
    LargeExtentDesc rec[8] = {};
    for (size_t i = g; i < g + per && i < f->extents.size(); ++i)
      rec[i - g] = {f->extents[i].startBlock, f->extents[i].blockCount};
    status = PutExtentRecord(m, f->file->id, f->fork ? 0 : 1, f->extents[g].firstFileBlock, rec);
    if (status == 0)
      for (size_t i = g; i < g + per && i < f->extents.size(); ++i) f->extents[i].flags |= 1;
    else
      failedAt = g;
  }
  if (status != 0 && failedAt < f->extents.size()) DeleteExtents(f, static_cast<long>(failedAt));
  f->extentsDirty = 0;
  return status;
}

// Deletes the overflow records of a data fork from list index firstIndex on; a resource fork gives
// -612. The keys come from f->extents, so the entries to go must still be in the list when this is
// called.
int DeleteExtents(hpfile* f, long firstIndex) {
  if (f == nullptr || f->file == nullptr) return cInvalidValue;
  if (f->fork) return -612;
  size_t const per = 8;
  size_t start = static_cast<size_t>(firstIndex < static_cast<long>(per) ? per : firstIndex);
  // Rounds up to a group boundary, so a record that also maps extents before firstIndex stays: 3
  // gives 8, 9 gives 16, and 16 stays 16.
  start = (start + per - 1) / per * per;
  for (size_t g = start; g < f->extents.size(); g += per) {
    bool onDisk = false;
    for (size_t i = g; i < g + per && i < f->extents.size(); ++i)
      if (f->extents[i].flags & 1) onDisk = true;
    if (!onDisk) continue;
    if (int const s = DelExtentRecord(f->mount, f->file->id, 1, f->extents[g].firstFileBlock);
        s != 0)
      return s;
  }
  return 0;
}

// ---- open records, hash table, directory cache ------------------------------

namespace {

// An open catalog record with the volume it belongs to. Callers hold pointers to the record
// member, and SlotOf gets back from it to the slot.
struct OpenSlot {
  unsigned char bus, id, partition;
  CAT_RECORD record;
};

// The slots do not move while the table exists, so a record pointer stays usable until its slot is
// released or the table is set up again or deleted.
std::unique_ptr<OpenSlot[]> M_Table;

// Steps back from the record to its slot. A record outside the table gives null, which lets
// DeAllocOpenCatRec ignore it.
OpenSlot* SlotOf(CAT_RECORD const* rec) {
  if (!M_Table || rec == nullptr) return nullptr;
  auto const* base = reinterpret_cast<unsigned char const*>(M_Table.get());
  auto const* p = reinterpret_cast<unsigned char const*>(rec) - offsetof(OpenSlot, record);
  if (p < base || p >= base + sizeof(OpenSlot) * kOpenCatRecords) return nullptr;
  return const_cast<OpenSlot*>(reinterpret_cast<OpenSlot const*>(p));
}

bool SameVolume(OpenSlot const& s, HMNT_RECORD const* m) {
  return s.bus == m->bus && s.id == m->id && s.partition == m->partition;
}

// Leads from a folder ID to the folder's catalog key. It keeps the key and not the record, so an
// entry whose record has left the hash shows up as a failed FindNode instead of a stale pointer.
// Folder 0 marks an unused entry.
struct DirCacheEntry {
  uint32_t folder;
  HMNT_RECORD* volume;
  uint32_t lastUse;
  unsigned char key[cMaxKeyLength + 2];
};
DirCacheEntry M_DirCache[kDirCacheEntries];

}  // namespace

// Frees every slot, also when the table exists already, so record pointers handed out earlier must
// no longer be in use.
int InitOpenCatRecTable() {
  if (!M_Table) {
    try {
      M_Table.reset(new OpenSlot[kOpenCatRecords]);
    } catch (...) {
      return cOutOfMemory;
    }
  }
  for (int i = 0; i < kOpenCatRecords; ++i) {
    M_Table[i] = OpenSlot{};
    M_Table[i].record.type = kFreeSlot;
  }
  return 0;
}

void DeleteOpenCatRecTable() { M_Table.reset(); }

CAT_RECORD* AllocOpenCatRec(HMNT_RECORD* m) {
  if (!M_Table || m == nullptr) return nullptr;
  for (int i = 0; i < kOpenCatRecords; ++i)
    if (M_Table[i].record.type == kFreeSlot) {
      OpenSlot& s = M_Table[i];
      s = OpenSlot{};
      s.bus = m->bus;
      s.id = m->id;
      s.partition = m->partition;
      // Taken but not yet filled: the searches by ID skip this type, and a second call cannot hand
      // the slot out again.
      s.record.type = kNewSlot;
      return &s.record;
    }
  return nullptr;
}

void DeAllocOpenCatRec(CAT_RECORD* rec) {
  if (OpenSlot* s = SlotOf(rec)) {
    *s = OpenSlot{};
    s->record.type = kFreeSlot;
  }
}

// Changes every slot that holds the item, while FindIdOnCatRecTable returns the first one. Thread
// records are refused because PhysicToCatalogRecord reads no ID into them.
void SetStatusOfMatchingOpenCatRecs(HMNT_RECORD* m, CAT_RECORD const* rec, int value) {
  if (!M_Table || m == nullptr || rec == nullptr) return;
  if (rec->type != kFolderRecord && rec->type != kFileRecord) return;
  for (int i = 0; i < kOpenCatRecords; ++i) {
    CAT_RECORD& r = M_Table[i].record;
    if ((r.type == kFolderRecord || r.type == kFileRecord) && r.id == rec->id &&
        SameVolume(M_Table[i], m))
      r.status = value;
  }
}

CAT_RECORD* FindIdOnCatRecTable(HMNT_RECORD* m, CAT_RECORD const* rec) {
  if (!M_Table || m == nullptr || rec == nullptr) return nullptr;
  if (rec->type != kFolderRecord && rec->type != kFileRecord) return nullptr;
  for (int i = 0; i < kOpenCatRecords; ++i) {
    CAT_RECORD& r = M_Table[i].record;
    if ((r.type == kFolderRecord || r.type == kFileRecord) && r.id == rec->id &&
        SameVolume(M_Table[i], m))
      return &r;
  }
  return nullptr;
}

// Adds up the bytes of the key, so names with the same letters in another order share a bucket and
// FindNode has to compare keys. The minimum keeps a wrong length field from leading past the key
// buffer.
unsigned Hash(unsigned char const* key) {
  unsigned sum = 0;
  unsigned const n = std::min<unsigned>(KeyLength(key), cMaxKeyLength + 2);
  for (unsigned i = 0; i < n; ++i) sum += key[i];
  return sum % kHashBuckets;
}

Node* FindNode(HMNT_RECORD* m, unsigned char const* key) {
  if (m == nullptr || m->hash.empty()) return nullptr;
  for (Node* n = m->hash[Hash(key)]; n != nullptr; n = n->next)
    if (KeyCmpCat(n->key, key) == 0) return n;
  return nullptr;
}

// If the key is present, the existing node is returned and rec is not taken over, so it remains
// the caller's to release. A record that is taken over gets released by DelNode or
// DeleteHashTable.
Node* InsertNode(HMNT_RECORD* m, unsigned char const* key, CAT_RECORD* rec) {
  if (m == nullptr) return nullptr;
  if (m->hash.empty()) m->hash.assign(kHashBuckets, nullptr);
  if (Node* n = FindNode(m, key)) return n;
  auto* n = new Node{};
  std::memcpy(n->key, key, std::min<unsigned>(KeyLength(key), sizeof n->key));
  n->record = rec;
  unsigned const h = Hash(key);
  n->next = m->hash[h];
  m->hash[h] = n;
  return n;
}

void DelNode(HMNT_RECORD* m, unsigned char const* key) {
  if (m == nullptr || m->hash.empty()) return;
  // at points to the link that leads to the node, either the bucket head or a next field, so
  // unlinking is the same for both.
  Node** at = &m->hash[Hash(key)];
  for (; *at != nullptr; at = &(*at)->next)
    if (KeyCmpCat((*at)->key, key) == 0) {
      Node* n = *at;
      *at = n->next;
      DeAllocOpenCatRec(n->record);
      delete n;
      return;
    }
}

// Releases the open records whatever their openCount, so nothing may use them afterwards. The next
// InsertNode sets the buckets up again.
void DeleteHashTable(HMNT_RECORD* m) {
  if (m == nullptr) return;
  for (Node*& head : m->hash) {
    while (head != nullptr) {
      Node* n = head;
      head = n->next;
      DeAllocOpenCatRec(n->record);
      delete n;
    }
  }
  m->hash.clear();
}

// Looks in the hash only; null means that the item is not open under this key, not that it is
// missing from the volume.
CAT_RECORD* GetNode(HMNT_RECORD* m, unsigned long parent, char const* name) {
  unsigned char key[cMaxKeyLength + 2];
  KeyBldCat(parent, name, key);
  Node* n = FindNode(m, key);
  return n == nullptr ? nullptr : n->record;
}

void PutNode(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD* rec) {
  unsigned char key[cMaxKeyLength + 2];
  KeyBldCat(parent, name, key);
  InsertNode(m, key, rec);
}

void DeleteNode(HMNT_RECORD* m, unsigned long parent, char const* name) {
  unsigned char key[cMaxKeyLength + 2];
  KeyBldCat(parent, name, key);
  DelNode(m, key);
}

void InitDirectoryCache() { std::memset(M_DirCache, 0, sizeof M_DirCache); }

// Entries refer to the mount record by address, so they have to go before it is freed; an eviction
// would otherwise look in its hash.
void ForgetDirectoryCache(HMNT_RECORD* m) {
  for (auto& e : M_DirCache)
    if (e.volume == m) e = DirCacheEntry{};
}

// Remembers the key of a folder. A folder already present only gets a new time of use, and rec is
// then not entered in the hash.
void CacheDirectoryEntry(HMNT_RECORD* m, unsigned long parent, unsigned long folder,
                         char const* name, CAT_RECORD* rec) {
  if (m == nullptr) return;
  for (auto& e : M_DirCache)
    if (e.folder == folder && e.volume == m) {
      e.lastUse = static_cast<uint32_t>(now());
      return;
    }
  DirCacheEntry* slot = nullptr;
  for (auto& e : M_DirCache)
    if (e.folder == 0) {
      slot = &e;
      break;
    }
  if (slot == nullptr) {
    // With no free entry, the one used longest ago gives way, the first of them if times are
    // equal: times 50, 20 and 20 pick the second.
    slot = &M_DirCache[0];
    for (auto& e : M_DirCache)
      if (e.lastUse < slot->lastUse) slot = &e;
    // The evicted folder's open record goes with it, unless a file holds it.
    if (Node* n = FindNode(slot->volume, slot->key);
        n != nullptr && n->record != nullptr && n->record->openCount == 0 && n->record->status == 0)
      DelNode(slot->volume, slot->key);
  }
  slot->folder = static_cast<uint32_t>(folder);
  slot->volume = m;
  slot->lastUse = static_cast<uint32_t>(now());
  KeyBldCat(parent, name, slot->key);
  if (rec != nullptr) InsertNode(m, slot->key, rec);
}

// Finds the open record, parent and name of a folder by its ID: from the directory cache, else
// through the thread record and the hash, else by reading the catalog record into a new slot. If
// the thread of folder 25 names parent 2 and Music, the record under 2 and Music must have ID 25.
int GetParentInfo(HMNT_RECORD* m, unsigned long folder, CAT_RECORD** rec, unsigned long* parent,
                  char* name) {
  if (m == nullptr || rec == nullptr || parent == nullptr || name == nullptr) return cInvalidValue;
  for (auto& e : M_DirCache)
    if (e.folder == folder && e.volume == m) {
      if (Node* n = FindNode(m, e.key)) {
        KeyUnBldCat(e.key, parent, name);
        *rec = n->record;
        e.lastUse = static_cast<uint32_t>(now());
        return 0;
      }
      // The folder's record has left the hash since; the entry is dropped and built again below.
      e = DirCacheEntry{};
      break;
    }
  // Fills all 256 bytes together with the terminator, so the name buffer has to be that large.
  std::memset(name, 0xFF, 255);
  name[255] = 0;
  // The folder's thread record names its parent and its name.
  CAT_RECORD thread{};
  unsigned long foundParent = 0;
  char foundName[256];
  // Threads are keyed by the folder's own ID with an empty name.
  int s = GetCatalogRecord(m, folder, "", &thread, &foundParent, foundName);
  if (s != 0 || thread.type != kFolderThread) return s == 0 || s == -105 || s == -106 ? -500 : s;
  *parent = thread.threadParent;
  ConvertToASCII(&thread.threadName, name, 256);
  if (CAT_RECORD* open = GetNode(m, *parent, name)) {
    *rec = open;
    CacheDirectoryEntry(m, *parent, folder, name, nullptr);
    return 0;
  }
  // The slot is taken before the second catalog read, so a full table gives -514 without it; a
  // failure after this point has to release the slot.
  CAT_RECORD* fresh = AllocOpenCatRec(m);
  if (fresh == nullptr) return -514;
  CAT_RECORD found{};
  s = GetCatalogRecord(m, *parent, name, &found, &foundParent, foundName);
  if (s != 0 || found.type != kFolderRecord || found.id != folder) {
    DeAllocOpenCatRec(fresh);
    return s != 0 && s != -105 ? s : -500;
  }
  // The record equals its copy on disk and no file holds it yet, which lets the directory cache
  // evict it later.
  found.status = 0;
  found.openCount = 0;
  *fresh = found;
  *rec = fresh;
  CacheDirectoryEntry(m, *parent, folder, name, fresh);
  return 0;
}

// ---- lookups by walking the leaves ------------------------------------------

namespace {

// Calls visit(key, data, dataLength) for every leaf record in chain order
// until it returns true; a damaged chain ends the walk with its status.
template <typename F>
int WalkLeaves(HMNT_RECORD* m, BT_HEADER* t, F visit, bool* stopped) {
  *stopped = false;
  // The result is 0 both when visit stopped the walk and when the leaves ran out; *stopped tells
  // them apart. The pointers given to visit lead into the node buffer, which the next node
  // overwrites.
  if (m == nullptr || t == nullptr || t->nodeSize == 0) return cInvalidValue;
  std::vector<unsigned char> node;
  try {
    node.assign(NodeBufferSize(m, t), 0);
  } catch (...) {
    return cOutOfMemory;
  }
  unsigned long next = t->root == 0 ? 0 : t->firstLeaf;
  for (unsigned long steps = 0; next != 0; ++steps) {
    // A chain that leads in a circle would never end, and a sound one cannot be longer than the
    // number of nodes.
    if (next >= t->totalNodes || steps >= t->totalNodes) return cInvalidBTreeNode;
    if (int const s = BT_ReadNode(m, t, next, node.data()); s != 0) return s;
    if (CheckNodeLayout(t, node.data()) != 0 || node[8] != 0xFF) return cInvalidBTreeNode;
    unsigned const n = Get16BitWord(node.data() + 10);
    for (unsigned i = 0; i < n; ++i) {
      unsigned char const* r = node.data() + RecordOffset(t, node.data(), i);
      unsigned const len = RecordLength(t, node.data(), i);
      if (len < 2) return cBadKey;
      unsigned const k = KeyLength(r);
      // The key must lie inside its record, or the data length passed to visit would wrap around.
      if (k > len || k > cMaxKeyLength + 2) return cBadKey;
      if (visit(r, r + k, len - k)) {
        *stopped = true;
        return 0;
      }
    }
    next = Get32BitWord(node.data());
  }
  return 0;
}

// Pattern and names are both lowered before WildcardCompare, so that the match ignores case.
UniStr Lower(char const* text) {
  UniStr const u = ConvertToUnicode(text);
  return ConvertUniCodeToLowerCase(&u);
}

// Returns the parent named by the first matching thread of the wanted type. Threads are keyed by
// their item's ID, so with several matches the lowest ID wins. No match gives -518.
int ThreadParent(HMNT_RECORD* m, BT_HEADER* t, char const* pattern, int16_t type,
                 unsigned long* parent) {
  if (m == nullptr || pattern == nullptr || parent == nullptr) return cInvalidValue;
  UniStr const p = Lower(pattern);
  bool stopped = false;
  int const s = WalkLeaves(
      m, t,
      [&](unsigned char const*, unsigned char const* data, unsigned len) {
        CAT_RECORD r;
        // Records that cannot be decoded are passed over and do not end the search.
        if (PhysicToCatalogRecord(m, data, len, &r) != 0 || r.type != type) return false;
        UniStr const name = ConvertUniCodeToLowerCase(&r.threadName);
        if (!WildcardCompare(&p, &name)) return false;
        *parent = r.threadParent;
        return true;
      },
      &stopped);
  if (s != 0) return s;
  return stopped ? 0 : -518;
}

}  // namespace

int getFolderId(HMNT_RECORD* m, unsigned long parent, char const* name, unsigned long* folder) {
  if (m == nullptr || name == nullptr || folder == nullptr) return cInvalidValue;
  CAT_RECORD r{};
  unsigned long foundParent = 0;
  char foundName[256];
  // The catalog order ignores case, so a search for music also finds Music; the comparison of
  // spellings below turns that into -500.
  int const s = GetCatalogRecord(m, parent, name, &r, &foundParent, foundName);
  if (s != 0 && s != -105 && s != -106) return s;
  // Only the exact spelling counts.
  if (s != 0 || r.type != kFolderRecord || foundParent != parent ||
      std::strcmp(foundName, name) != 0)
    return -500;
  *folder = r.id;
  return 0;
}

int getFolderParentId(HMNT_RECORD* m, char const* pattern, unsigned long* parent) {
  return ThreadParent(m, m == nullptr ? nullptr : &m->catalog, pattern, kFolderThread, parent);
}

int getFileParentId(HMNT_RECORD* m, BT_HEADER* t, char const* pattern, unsigned long* parent) {
  return ThreadParent(m, t, pattern, kFileThread, parent);
}

int getFolderName(HMNT_RECORD* m, unsigned long folder, char* name, int size) {
  if (m == nullptr || name == nullptr || size <= 0) return cInvalidValue;
  bool stopped = false;
  int const s = WalkLeaves(
      m, &m->catalog,
      [&](unsigned char const* key, unsigned char const* data, unsigned len) {
        CAT_RECORD r;
        if (Get32BitWord(key + 2) != folder) return false;
        // The folder's contents carry its ID in their keys as well, so the type has to be checked
        // too.
        if (PhysicToCatalogRecord(m, data, len, &r) != 0 || r.type != kFolderThread) return false;
        ConvertToASCII(&r.threadName, name, size);
        return true;
      },
      &stopped);
  if (s != 0) return s;
  return stopped ? 0 : -518;
}

// Appends each file whose name matches to list, in key order and without clearing the list first.
// No match is still status 0, and a null list leaves only the walk and its checks.
int macFind(HMNT_RECORD* m, BT_HEADER* t, char const* pattern, std::vector<MacFileFound>* list,
            int) {
  if (m == nullptr || t == nullptr || pattern == nullptr) return cInvalidValue;
  UniStr const p = Lower(pattern);
  bool stopped = false;
  return WalkLeaves(
      m, t,
      [&](unsigned char const* key, unsigned char const* data, unsigned len) {
        CAT_RECORD r;
        if (PhysicToCatalogRecord(m, data, len, &r) != 0 || r.type != kFileRecord) return false;
        UniStr name = PhysicToUnicode(key + 6);
        unsigned const room = (Get16BitWord(key) - 6u) / 2;
        if (name.length > room) name.length = static_cast<uint16_t>(room);
        UniStr const lower = ConvertUniCodeToLowerCase(&name);
        if (!WildcardCompare(&p, &lower) || list == nullptr) return false;
        MacFileFound f{};
        ConvertToASCII(&name, f.name, sizeof f.name);
        f.parent = Get32BitWord(key + 2);
        std::memcpy(f.type, r.userInfo, 4);
        list->push_back(f);
        // Returning false even after a match keeps the walk going to the last leaf.
        return false;
      },
      &stopped);
}
