// The bottom of the HFS engine: 512-byte blocks of a volume through a
// 64 KB block cache and, underneath, the SCSI layer; the medium size probe;
// big-endian fields, length-prefixed strings, the catalog's name ordering
// and Macintosh dates.
#include <algorithm>
#include <cstring>
#include <new>

#include "file/hfs/HfsEngine.h"
#include "file/scsi/SCSI.h"

namespace {

// Logical blocks go through a write-back cache: each access looks its block up, a miss recycles
// the bucket at the tail, and changed data reaches the medium when a miss finds that tail dirty,
// or on b_flush and b_finish. Buckets sit in a ring ordered by use, whose head is the tail's
// successor, and in hash chains keyed by block number. Allocation blocks map to logical ones,
// which add vstart to become physical blocks; the physical calls bypass the cache. Between b_init
// and b_finish the volume owns the cache; without one, logical calls go straight to the medium.
constexpr unsigned kRun = 16;       // blocks per SCSI command in fills and flushes
constexpr unsigned kReadAhead = 8;  // blocks fetched by one read miss

// ---- the cache --------------------------------------------------------------

bucket* Head(bcache* cache) { return cache->tail->cnext; }

// hprev points at whichever pointer leads to this bucket, the chain head or the predecessor's
// hnext, so removal needs neither a search nor bnum. A null hprev means the bucket is in no chain,
// which makes a second call harmless.
void HashRemove(bucket* b) {
  if (b->hprev == nullptr) return;
  *b->hprev = b->hnext;
  if (b->hnext != nullptr) b->hnext->hprev = b->hprev;
  b->hnext = nullptr;
  b->hprev = nullptr;
}

void HashFront(bcache* cache, bucket* b) {
  // Leaving the old chain first keeps a bucket from ever being linked into two chains.
  HashRemove(b);
  bucket** head = &cache->hash[b->bnum % kHashSize];
  b->hnext = *head;
  if (*head != nullptr) (*head)->hprev = &b->hnext;
  *head = b;
  b->hprev = head;
}

// The flag test matters because a bucket is hashed under its new number before its data has
// arrived.
bucket* Find(bcache* cache, unsigned long bnum) {
  for (bucket* b = cache->hash[bnum % kHashSize]; b != nullptr; b = b->hnext)
    if ((b->flags & kBucketInUse) && b->bnum == bnum) return b;
  return nullptr;
}

void Unlink(bcache* cache, bucket* b) {
  // The tail must step back before the links change, since the head is derived from it.
  if (cache->tail == b) cache->tail = b->cprev;
  b->cprev->cnext = b->cnext;
  b->cnext->cprev = b->cprev;
}

void InsertBefore(bucket* at, bucket* b) {
  b->cnext = at;
  b->cprev = at->cprev;
  at->cprev->cnext = b;
  at->cprev = b;
}

// Ages the chain and puts a bucket in front of the first one used at most
// once, so buckets used often stay away from the tail.
void Place(bcache* cache, bucket* b) {
  Unlink(cache, b);
  bucket* start = Head(cache);
  bucket* at = nullptr;
  bucket* p = start;
  do {
    if (p->count > 1)
      --p->count;
    else if (at == nullptr)
      at = p;
    p = p->cnext;
  } while (p != start);
  if (at == nullptr) {
    // Every bucket was used often: the new one goes last.
    InsertBefore(Head(cache), b);
    cache->tail = b;
  } else {
    // When `at` is the head, the bucket lands between tail and head and so becomes the new head
    // without touching the tail.
    InsertBefore(at, b);
  }
  HashFront(cache, b);
}

// The buckets of the list sorted by block and moved in runs of consecutive
// blocks (kRun at most) of the buckets `takes` accepts, the others passed
// over: `move(run, len)` moves one run, `moved(b)` marks each bucket of a
// run that moved. -1 when a run failed.
template <class Takes, class Move, class Moved>
int InRuns(bucket** list, unsigned n, Takes takes, Move move, Moved moved) {
  // Sorting reorders the caller's array itself. Blocks 9, 5, 7, 6 become 5, 6, 7, 9 and move as
  // two runs, 5 to 7 and 9; twenty consecutive blocks move as 16 and 4.
  std::sort(list, list + n, [](bucket const* a, bucket const* b) { return a->bnum < b->bnum; });
  int result = 0;
  for (unsigned i = 0; i < n;) {
    bucket* first = list[i];
    if (!takes(first)) {
      ++i;
      continue;
    }
    unsigned len = 1;
    while (i + len < n && len < kRun && list[i + len]->bnum == first->bnum + len &&
           takes(list[i + len]))
      ++len;
    // A failed run does not stop the later ones. Its buckets are not marked, so on a flush they
    // stay dirty and can be written again.
    if (move(list + i, len) == -1)
      result = -1;
    else
      for (unsigned k = 0; k < len; ++k) moved(list[i + k]);
    i += len;
  }
  return result;
}

// Writes the dirty buckets of the list in runs of consecutive blocks.
int FlushList(hfsvol* vol, bucket** list, unsigned n) {
  // Bucket data need not be adjacent in block order, so a longer run is gathered here for a single
  // command; a run of one goes directly from its bucket.
  unsigned char block[kRun * kHfsBlockSize];
  return InRuns(
      list, n,
      [](bucket const* b) {
        return (b->flags & (kBucketInUse | kBucketDirty)) == (kBucketInUse | kBucketDirty);
      },
      [&](bucket** run, unsigned len) {
        if (len == 1) return b_writepb(vol, vol->vstart + run[0]->bnum, run[0]->data, 1);
        for (unsigned k = 0; k < len; ++k)
          std::memcpy(block + k * kHfsBlockSize, run[k]->data, kHfsBlockSize);
        return b_writepb(vol, vol->vstart + run[0]->bnum, block, len);
      },
      [](bucket* b) { b->flags &= ~kBucketDirty; });
}

// Reads the listed buckets (not yet in use) in runs of consecutive blocks.
int FillList(hfsvol* vol, bucket** list, unsigned n) {
  unsigned char block[kRun * kHfsBlockSize];
  return InRuns(
      list, n, [](bucket const*) { return true; },
      [&](bucket** run, unsigned len) {
        if (len == 1) return b_readpb(vol, vol->vstart + run[0]->bnum, run[0]->data, 1);
        int const status = b_readpb(vol, vol->vstart + run[0]->bnum, block, len);
        if (status != -1)
          for (unsigned k = 0; k < len; ++k)
            std::memcpy(run[k]->data, block + k * kHfsBlockSize, kHfsBlockSize);
        return status;
      },
      [](bucket* b) { b->flags = kBucketInUse; });
}

// The bucket of a block: a hit is moved up, a miss reuses the tail (with up
// to seven more for the following blocks when reading).
bucket* Fetch(hfsvol* vol, unsigned long bnum, bool fill) {
  bcache* cache = vol->cache;
  if (bucket* b = Find(cache, bnum)) {
    ++b->count;
    bucket* prev = b->cprev;
    // The head is excluded because its predecessor in the ring is the tail, and a swap there would
    // move the most used bucket to the end.
    if (b != Head(cache) && prev->count < b->count) {
      // Swap with the predecessor.
      bool const wasTail = cache->tail == b;
      Unlink(cache, b);
      InsertBefore(prev, b);
      if (wasTail) cache->tail = prev;
    }
    // Moving a hit to the front of its hash chain shortens the next lookup of the same block.
    HashFront(cache, b);
    return b;
  }
  bucket* list[kReadAhead];
  unsigned n = 0;
  bucket* b = cache->tail;
  // The tail's old contents must be on the medium before it is reused. The 16 buckets nearest the
  // tail are flushed together, so following misses tend to find clean ones; on failure nothing has
  // been recycled yet.
  if ((b->flags & (kBucketInUse | kBucketDirty)) == (kBucketInUse | kBucketDirty)) {
    bucket* dirty[kRun];
    bucket* p = b;
    for (unsigned k = 0; k < kRun; ++k, p = p->cprev) dirty[k] = p;
    if (FlushList(vol, dirty, kRun) == -1) return nullptr;
  }
  list[n++] = b;
  // Read-ahead needs a known volume length to stay inside the volume, so a vlen of zero fetches
  // one block only.
  if (fill && vol->vlen != 0) {
    bucket* p = b->cprev;
    while (n < kReadAhead) {
      unsigned long const next = bnum + n;
      // A block that is already cached ends the read-ahead, since a second bucket for it could
      // hide newer data. With block 103 cached, a miss on 100 fetches 100 to 102.
      if (next >= vol->vlen || Find(cache, next) != nullptr || p == b) break;
      // Dirty buckets are not recycled for read-ahead, as only the tail's group was flushed above.
      if ((p->flags & (kBucketInUse | kBucketDirty)) == (kBucketInUse | kBucketDirty)) break;
      list[n++] = p;
      p = p->cprev;
    }
  }
  for (unsigned k = 0; k < n; ++k) {
    bucket* r = list[k];
    // The bucket gives up its old block here, and with flags at zero it cannot be found until it
    // has been filled or written.
    HashRemove(r);
    r->flags = 0;
    r->count = 1;
    r->bnum = bnum + k;
  }
  // Placed in reverse so the asked-for block ends nearest the head.
  for (unsigned k = n; k-- > 0;) Place(cache, list[k]);
  if (fill) {
    // The status is not needed: success shows in each bucket's in-use flag, which is tested below.
    FillList(vol, list, n);
    // A bucket whose run failed stays unused and leaves no hash entry.
    for (unsigned k = 0; k < n; ++k)
      if (!(list[k]->flags & kBucketInUse)) HashRemove(list[k]);
    if (!(b->flags & kBucketInUse)) return nullptr;
  }
  return b;
}

}  // namespace

int b_init(hfsvol* vol) {
  auto* cache = new (std::nothrow) bcache;
  if (cache == nullptr) return hfs_fail(ENOMEM, nullptr);
  cache->vol = vol;
  for (int i = 0; i < kCacheSize; ++i) {
    bucket& b = cache->chain[i];
    b.flags = 0;
    b.count = 0;
    b.bnum = 0;
    b.data = cache->blocks[i];
    b.cnext = &cache->chain[(i + 1) % kCacheSize];
    b.cprev = &cache->chain[(i + kCacheSize - 1) % kCacheSize];
    b.hnext = nullptr;
    b.hprev = nullptr;
  }
  // Starting with the last element as tail makes chain[0] the head.
  cache->tail = &cache->chain[kCacheSize - 1];
  for (auto& h : cache->hash) h = nullptr;
  vol->cache = cache;
  return 0;
}

int b_flush(hfsvol* vol) {
  // On a read-only volume this succeeds without writing.
  if (vol->cache == nullptr || (vol->flags & kVolReadOnly)) return 0;
  bucket* list[kCacheSize];
  for (int i = 0; i < kCacheSize; ++i) list[i] = &vol->cache->chain[i];
  return FlushList(vol, list, kCacheSize);
}

int b_finish(hfsvol* vol) {
  int const result = b_flush(vol);
  // The cache is freed even when the flush failed; the failure is still returned.
  delete vol->cache;
  vol->cache = nullptr;
  return result;
}

// bnum counts from the start of the medium, so callers working with volume blocks add vstart
// first.
int b_readpb(hfsvol* vol, unsigned long bnum, void* buffer, unsigned count) {
  if (SCSI::ReadSectors(static_cast<unsigned>(vol->id), buffer, bnum, kHfsBlockSize,
                        static_cast<int>(count)) != 0)
    return hfs_fail(EIO, "incomplete block read");
  return 0;
}

int b_writepb(hfsvol* vol, unsigned long bnum, void const* buffer, unsigned count) {
  if (SCSI::WriteSectors(static_cast<unsigned>(vol->id), buffer, bnum, kHfsBlockSize,
                         static_cast<int>(count)) != 0)
    return hfs_fail(EIO, "incomplete block write");
  return 0;
}

int b_readlb(hfsvol* vol, unsigned long bnum, unsigned char* buffer) {
  // A vlen of zero means the length is not known, and the range check is skipped.
  if (vol->vlen > 0 && bnum >= vol->vlen) return hfs_fail(EIO, "read nonexistent logical block");
  if (vol->cache != nullptr) {
    bucket* b = Fetch(vol, bnum, true);
    if (b == nullptr) return -1;
    std::memcpy(buffer, b->data, kHfsBlockSize);
    return 0;
  }
  return b_readpb(vol, vol->vstart + bnum, buffer, 1);
}

int b_writelb(hfsvol* vol, unsigned long bnum, unsigned char const* buffer) {
  if (vol->vlen > 0 && bnum >= vol->vlen) return hfs_fail(EIO, "write nonexistent logical block");
  if (vol->cache != nullptr) {
    // The whole block is about to be replaced, so a miss does not read it from the medium first.
    bucket* b = Fetch(vol, bnum, false);
    if (b == nullptr) return -1;
    // A freshly recycled bucket still holds another block's bytes, so the in-use flag is tested
    // before the comparison. Identical data on a cached block leaves its flags alone and saves a
    // write.
    if (!(b->flags & kBucketInUse) || std::memcmp(b->data, buffer, kHfsBlockSize) != 0) {
      std::memcpy(b->data, buffer, kHfsBlockSize);
      b->flags |= kBucketInUse | kBucketDirty;
    }
    return 0;
  }
  return b_writepb(vol, vol->vstart + bnum, buffer, 1);
}

int b_readab(hfsvol* vol, unsigned int anum, unsigned int index, unsigned char* buffer) {
  if (anum >= vol->mdb.drNmAlBlks) return hfs_fail(EIO, "read nonexistent allocation block");
  if (vol->vbm != nullptr && !v_bitset(vol, anum)) return hfs_fail(EIO, "read unallocated block");
  // With drAlBlSt 10 and lpa 4, allocation block 3 at index 2 is logical block 10 + 3 * 4 + 2 =
  // 24. index must stay below lpa, or it reaches into the next allocation block.
  return b_readlb(vol, vol->mdb.drAlBlSt + static_cast<unsigned long>(anum) * vol->lpa + index,
                  buffer);
}

int b_writeab(hfsvol* vol, unsigned int anum, unsigned int index, unsigned char const* buffer) {
  if (anum >= vol->mdb.drNmAlBlks) return hfs_fail(EIO, "write nonexistent allocation block");
  if (vol->vbm != nullptr && !v_bitset(vol, anum)) return hfs_fail(EIO, "write unallocated block");
  // v_dirty runs before the data is handed on; if it fails, the block is not written.
  if (v_dirty(vol) == -1) return -1;
  return b_writelb(vol, vol->mdb.drAlBlSt + static_cast<unsigned long>(anum) * vol->lpa + index,
                   buffer);
}

unsigned long b_size(hfsvol* vol) {
  unsigned char block[kHfsBlockSize];
  // A readable block 0 gives the search its lower bound. Zero is returned only for failure.
  if (b_readpb(vol, 0, block, 1) == -1) {
    hfs_fail(EIO, "size of medium indeterminable or empty");
    return 0;
  }
  unsigned long low = 0;
  uint32_t n = 2880;
  while (n != 0 && b_readpb(vol, n - 1, block, 1) != -1) {
    low = n - 1;
    n = static_cast<uint32_t>(n * 2);
  }
  if (n == 0) {
    hfs_fail(EIO, "size of medium indeterminable or too large");
    return 0;
  }
  // A medium of exactly 2880 blocks is settled by one extra probe instead of the full bisection.
  if (low == 2879 && n == 5760 && b_readpb(vol, 2880, block, 1) == -1) return 2880;
  unsigned long high = n - 1;
  // low is always a block that could be read and high one that could not. For 4000 blocks the
  // doubling leaves 2879 and 5759, and halving ends at 3999 and 4000, giving 4000.
  while (high - low > 1) {
    unsigned long const mid = (low + high) / 2;
    if (b_readpb(vol, mid, block, 1) == -1)
      high = mid;
    else
      low = mid;
  }
  return low + 1;
}

// ---- data helpers -----------------------------------------------------------

void d_fetchstr(unsigned char const** c, char* text, unsigned width) {
  // The length byte takes one of the width bytes, so a field of 28 holds at most 27 characters,
  // and text needs room for width bytes with its terminator. A zero or oversized length gives an
  // empty string, and the cursor still moves a full field.
  unsigned const len = (*c)[0];
  if (len > 0 && len < width) {
    std::memcpy(text, *c + 1, len);
    text[len] = 0;
  } else {
    text[0] = 0;
  }
  *c += width;
}

void d_storestr(unsigned char** c, char const* text, unsigned width) {
  size_t len = std::strlen(text);
  // Text that does not fit is stored as an empty string, not cut short.
  if (len > width - 1) len = 0;
  // Clearing the field first leaves no stale bytes after the text.
  std::memset(*c, 0, width);
  (*c)[0] = static_cast<unsigned char>(len);
  std::memcpy(*c + 1, text, len);
  *c += width;
}

namespace {
// The Macintosh name order: case and most diacritics fold together.
unsigned char const hfs_charorder[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x22, 0x23, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46,
    0x47, 0x48, 0x58, 0x5A, 0x5E, 0x60, 0x67, 0x69, 0x6B, 0x6D, 0x73, 0x75, 0x77, 0x79, 0x7B, 0x7F,
    0x8D, 0x8F, 0x91, 0x93, 0x96, 0x98, 0x9F, 0xA1, 0xA3, 0xA5, 0xA8, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE,
    0x54, 0x48, 0x58, 0x5A, 0x5E, 0x60, 0x67, 0x69, 0x6B, 0x6D, 0x73, 0x75, 0x77, 0x79, 0x7B, 0x7F,
    0x8D, 0x8F, 0x91, 0x93, 0x96, 0x98, 0x9F, 0xA1, 0xA3, 0xA5, 0xA8, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3,
    0x4C, 0x50, 0x5C, 0x62, 0x7D, 0x81, 0x9A, 0x55, 0x4A, 0x56, 0x4C, 0x4E, 0x50, 0x5C, 0x62, 0x64,
    0x65, 0x66, 0x6F, 0x70, 0x71, 0x72, 0x7D, 0x89, 0x8A, 0x8B, 0x81, 0x83, 0x9C, 0x9D, 0x9E, 0x9A,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0x95, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0x52, 0x85,
    0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0x57, 0x8C, 0xCC, 0x52, 0x85,
    0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0x26, 0x27, 0xD4, 0x20, 0x4A, 0x4E, 0x83, 0x87, 0x87,
    0xD5, 0xD6, 0x24, 0x25, 0x2D, 0x2E, 0xD7, 0xD8, 0xA7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// -1 marks the offset as not yet set; the first date conversion in either direction makes it 0.
long tzdiff = -1;
}  // namespace

// Only the sign of the result has meaning. A name that is a prefix of another sorts first, and
// names differing only in case, such as "File" and "FILE", compare equal.
int d_relstring(char const* a, char const* b) {
  // Bytes above 127 would be negative indexes into the order table where char is signed.
  auto const* p = reinterpret_cast<unsigned char const*>(a);
  auto const* q = reinterpret_cast<unsigned char const*>(b);
  for (;; ++p, ++q) {
    if (*p == 0 || *q == 0) {
      if (*p == *q) return 0;
      return *p == 0 ? -1 : 1;
    }
    int const diff = hfs_charorder[*p] - hfs_charorder[*q];
    if (diff != 0) return diff;
  }
}

uint32_t d_mtime(time_t t) {
  if (tzdiff == -1) tzdiff = 0;  // dates are kept as if the host clock were UTC
  // Macintosh dates count seconds from 1904 and time_t from 1970, so time 0 becomes 2082844800.
  // The sum is formed in 64 bits and then cut to the 32 bits of the field.
  return static_cast<uint32_t>(static_cast<long long>(t) + 2082844800LL + tzdiff);
}

time_t d_ltime(uint32_t t) {
  if (tzdiff == -1) tzdiff = 0;
  return static_cast<time_t>(static_cast<long long>(t) - 2082844800LL - tzdiff);
}
