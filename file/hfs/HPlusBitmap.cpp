// The allocation bitmap of a mounted HFS+ volume: held whole in memory from
// mount to unmount, one region per extent of the allocation file, with an
// ordered list of free runs that allocation consults instead of the bits.
#include <algorithm>
#include <cstring>

#include "file/hfs/HPlus.h"

// Masks for bits l to h of a byte, counted from the low end, at index 10 * (h + 1) - l; l = 2 and
// h = 4 give index 48 and mask 0x1C. Index 10 * r holds the low r bits, which is the form Run
// uses.
unsigned char ByteMaskArray[81];

namespace {
// Blocks of bitmap a mounted volume keeps in memory; a volume whose bitmap
// is larger keeps windows of it and swaps them as blocks are marked.
unsigned long bmapCacheBudget = kDefaultBMapCacheBudget;
}  // namespace

// Takes effect at the next mount: BMapMount copies the value into the mount record, so a mounted
// volume keeps the budget it started with. Zero restores the default.
void SetBMapCacheBudget(unsigned long blocks) {
  bmapCacheBudget = blocks == 0 ? kDefaultBMapCacheBudget : blocks;
}

// Has to run before the first scan of a bitmap. With the table still zero, the comparison in Run
// would hold for every byte, and a run would stretch to the limit whatever the bits say.
void InitByteMaskArray() {
  std::memset(ByteMaskArray, 0, sizeof ByteMaskArray);
  for (int l = 0; l <= 7; ++l)
    for (int h = l; h <= 7; ++h) {
      unsigned mask = 0;
      for (int b = l; b <= h; ++b) mask |= 1u << b;
      ByteMaskArray[10 * (h + 1) - l] = static_cast<unsigned char>(mask);
    }
}

namespace {

// Bits count from the high end of each byte, so the lowest block has mask 0x80; position 10 is
// byte 1, mask 0x20.
bool Bit(unsigned char const* bits, unsigned long position) {
  return (bits[position / 8] & (0x80u >> (position % 8))) != 0;
}

// Counts equal bits from *position and leaves *position on the first bit that differs, or on
// limit. With bytes 0x0F 0xC0, position 4 and limit 16, a scan for set bits takes 4 bits from the
// first byte and 2 from the second: it returns 6 and the position is 10.
unsigned long Run(unsigned char const* bits, unsigned long* position, unsigned long limit,
                  bool set) {
  if (bits == nullptr || position == nullptr) return 0;
  unsigned long count = 0;
  while (*position < limit) {
    unsigned long const pos = *position;
    unsigned const r = 8 - pos % 8;
    unsigned char const byte = bits[pos / 8];
    // The bits from pos to the end of the byte are its low r bits, so one masked comparison
    // settles them together.
    unsigned char const rest = ByteMaskArray[10 * r];
    bool const whole = set ? (byte & rest) == rest : (byte & rest) == 0;
    if (whole) {
      unsigned long const n = std::min<unsigned long>(r, limit - pos);
      count += n;
      *position += n;
      if (n < r) break;
      continue;
    }
    while (*position < limit && Bit(bits, *position) == set) {
      ++count;
      ++*position;
    }
    break;
  }
  return count;
}

unsigned long BitsPerBlock(HMNT_RECORD const* m) { return m->vh.blockSize * 8ul; }

// The cached region holding a block's bit and the bit's index in its bytes.
BMapCachedExtent* CachedRegion(HMNT_RECORD* m, unsigned long block, unsigned long* bit) {
  unsigned long const per = BitsPerBlock(m);
  if (per == 0) return nullptr;
  // With 4096-byte blocks, one bitmap block holds 32768 bits. Block 100000 lies in bitmap block 3;
  // in a region that starts at bitmap block 2 its bit is 100000 - 65536 = 34464.
  unsigned long const fileBlock = block / per;
  for (auto& r : m->regions)
    if (fileBlock >= r.firstFileBlock && fileBlock <= r.lastFileBlock) {
      *bit = block - static_cast<unsigned long>(r.firstFileBlock) * per;
      return &r;
    }
  return nullptr;
}

// As above, bringing the region in when it is not cached.
BMapCachedExtent* Region(HMNT_RECORD* m, unsigned long block, unsigned long* bit, int* status) {
  *status = 0;
  if (BMapCachedExtent* r = CachedRegion(m, block, bit); r != nullptr) return r;
  if (GetWhichExtent(m, block, status) == nullptr) return nullptr;
  // The swap may have loaded a window that starts inside the extent, so the bit index is worked
  // out from the new region.
  return CachedRegion(m, block, bit);
}

// The part of a change that lies in the region holding the first block;
// returns the blocks not reached. A region that cannot be had leaves the
// status and reaches nothing.
unsigned long MarkContiguous(HMNT_RECORD* m, unsigned long first, unsigned long count, bool set,
                             int* status) {
  int ignored = 0;
  if (status == nullptr) status = &ignored;
  *status = 0;
  if (m == nullptr) {
    *status = cInvalidValue;
    return count;
  }
  if (count == 0) return 0;
  unsigned long bit = 0;
  BMapCachedExtent* r = Region(m, first, &bit, status);
  if (r == nullptr) {
    if (*status == 0) *status = cBadExtent;
    return count;
  }
  unsigned long const bits = r->bytes.size() * 8ul;
  unsigned long n = 0;
  while (n < count && bit < bits) {
    // Whole bytes are written at once when the position is aligned and eight or more blocks
    // remain. Eleven blocks from bit 6 take two single bits, one byte and one more single bit.
    if (bit % 8 == 0 && count - n >= 8) {
      r->bytes[bit / 8] = set ? 0xFF : 0;
      bit += 8;
      n += 8;
      continue;
    }
    unsigned char const mask = static_cast<unsigned char>(0x80u >> (bit % 8));
    if (set)
      r->bytes[bit / 8] |= mask;
    else
      r->bytes[bit / 8] &= static_cast<unsigned char>(~mask);
    ++bit;
    ++n;
  }
  // The change is in memory only; the region reaches the disk at the next flush or when
  // SwapBMapExtent picks it as victim.
  r->dirty = 1;
  return count - n;
}

// Repeats MarkContiguous because a range may cross from one region into the next. Blocks marked
// before a failure stay marked.
int Mark(HMNT_RECORD* m, unsigned long first, unsigned long count, bool set) {
  if (m == nullptr) return cInvalidValue;
  while (count > 0) {
    int status = 0;
    unsigned long const left = MarkContiguous(m, first, count, set, &status);
    if (status != 0) return status;
    first += count - left;
    count = left;
  }
  return 0;
}

}  // namespace

unsigned long GetSet(unsigned char const* bits, unsigned long* position, unsigned long limit) {
  return Run(bits, position, limit, true);
}

unsigned long GetFree(unsigned char const* bits, unsigned long* position, unsigned long limit) {
  return Run(bits, position, limit, false);
}

// Fills the regions from the extents of the allocation file, file ID 6, in order until the budget
// is used up. Existing regions are dropped without being written, so changes have to be flushed
// beforehand.
int CacheBMap(HMNT_RECORD* m) {
  if (m == nullptr) return cInvalidValue;
  if (m->allocExtents.empty()) {
    int const n = CacheExtents(m, 0, 6, &m->forks[kAllocFork], &m->allocExtents);
    if (n < 0) return n;
  }
  m->regions.clear();
  m->cachedBlocks = 0;
  m->replaceIndex = 0;
  if (m->cacheBudget == 0) m->cacheBudget = bmapCacheBudget;
  for (auto const& e : m->allocExtents) {
    // Every extent is one region while the budget lasts; the last one may
    // be a window of its extent's first blocks.
    unsigned long const room = m->cacheBudget - m->cachedBlocks;
    if (room == 0) break;
    // A budget of 100 blocks with extents of 80 and 50 gives regions of 80 and 20 blocks;
    // SwapBMapExtent loads the other 30 when they are needed.
    unsigned long const count = std::min<unsigned long>(e.blockCount, room);
    BMapCachedExtent r{};
    r.firstFileBlock = e.firstFileBlock;
    r.startBlock = e.startBlock;
    r.blockCount = static_cast<uint32_t>(count);
    r.lastFileBlock = static_cast<uint32_t>(e.firstFileBlock + count - 1);
    try {
      r.bytes.assign(static_cast<size_t>(count) * m->vh.blockSize, 0);
    } catch (...) {
      return cOutOfMemory;
    }
    if (int const s = ReadAllocationBlock(m, r.startBlock, count, r.bytes.data(), nullptr);
        s != 0) {
      m->regions.clear();
      m->allocExtents.clear();
      m->cachedBlocks = 0;
      return s;
    }
    m->cachedBlocks += count;
    m->regions.push_back(std::move(r));
  }
  return 0;
}

// Offset in the extent at which a window should start so that fileBlock lies near its middle, held
// inside the extent at both ends. For 100 blocks from file block 0 and a window of 20, block 5
// gives 0, block 50 gives 40 and block 95 gives 80.
unsigned long MapRegion(CachedExtentDesc const& extent, unsigned long fileBlock,
                        unsigned long window) {
  unsigned long const count = extent.blockCount;
  if (window >= count) return 0;
  unsigned long const at = fileBlock - extent.firstFileBlock;
  if (at < window / 2) return 0;
  if (at >= count - window / 2) return count - window;
  return at - window / 2;
}

// Loads the part of the bitmap that covers the block into an existing region, chosen in rotation
// by replaceIndex. The region object is reused, so a pointer to it obtained earlier now describes
// other blocks.
BMapCachedExtent* SwapBMapExtent(HMNT_RECORD* m, unsigned long block, int* status) {
  int ignored = 0;
  if (status == nullptr) status = &ignored;
  *status = 0;
  if (m == nullptr || BitsPerBlock(m) == 0) {
    *status = cInvalidValue;
    return nullptr;
  }
  unsigned long const fileBlock = block / BitsPerBlock(m);
  CachedExtentDesc const* extent = nullptr;
  for (auto const& e : m->allocExtents)
    if (fileBlock >= e.firstFileBlock && fileBlock <= e.lastFileBlock) extent = &e;
  if (extent == nullptr) {
    *status = cBadExtent;
    return nullptr;
  }
  if (m->regions.empty()) m->regions.emplace_back();
  if (m->replaceIndex >= m->regions.size()) m->replaceIndex = 0;
  unsigned const index = m->replaceIndex;
  BMapCachedExtent& victim = m->regions[index];
  // The victim may hold the only copy of recent changes. If writing it fails, it keeps its bytes
  // and its dirty mark, and the swap is given up.
  if (victim.dirty) {
    if (int const s = WriteAllocationBlock(m, victim.startBlock, victim.blockCount,
                                           victim.bytes.data(), nullptr);
        s != 0) {
      *status = s;
      return nullptr;
    }
    victim.dirty = 0;
  }
  m->cachedBlocks -= std::min<unsigned long>(m->cachedBlocks, victim.blockCount);
  // The whole extent is loaded if it is no larger than the victim or fits in the budget, otherwise
  // a window of at least one block. With a budget of 100, all used, and a victim of 20, a 50-block
  // extent gets a 20-block window.
  unsigned long size = extent->blockCount;
  if (size > victim.blockCount && m->cacheBudget != 0) {
    unsigned long const room =
        m->cacheBudget > m->cachedBlocks ? m->cacheBudget - m->cachedBlocks : 1;
    size = std::min(size, room);
  }
  unsigned long const offset = MapRegion(*extent, fileBlock, size);
  try {
    victim.bytes.assign(static_cast<size_t>(size) * m->vh.blockSize, 0);
  } catch (...) {
    *status = cOutOfMemory;
    return nullptr;
  }
  if (int const s =
          ReadAllocationBlock(m, extent->startBlock + offset, size, victim.bytes.data(), nullptr);
      s != 0) {
    // The old contents are overwritten by now and the new ones did not arrive, so the region
    // cannot stay in the list.
    m->regions.erase(m->regions.begin() + index);
    m->replaceIndex = 0;
    *status = s;
    return nullptr;
  }
  victim.firstFileBlock = static_cast<uint32_t>(extent->firstFileBlock + offset);
  victim.startBlock = static_cast<uint32_t>(extent->startBlock + offset);
  victim.blockCount = static_cast<uint32_t>(size);
  victim.lastFileBlock = static_cast<uint32_t>(victim.firstFileBlock + size - 1);
  victim.dirty = 0;
  m->cachedBlocks += size;
  m->replaceIndex = (index + 1) % static_cast<unsigned>(m->regions.size());
  return &victim;
}

// Finds or loads the region for a block. A miss may write a dirty region first, so even a lookup
// can end in a write error.
BMapCachedExtent* GetWhichExtent(HMNT_RECORD* m, unsigned long block, int* status) {
  int ignored = 0;
  if (status == nullptr) status = &ignored;
  *status = 0;
  if (m == nullptr) {
    *status = cInvalidValue;
    return nullptr;
  }
  unsigned long bit = 0;
  if (BMapCachedExtent* r = CachedRegion(m, block, &bit); r != nullptr) return r;
  return SwapBMapExtent(m, block, status);
}

// Scans the bitmap on disk for free runs, then loads the regions through CacheBMap. The runs come
// out in ascending block order, which FreeContiguousSpace needs for its binary search.
int BMapMount(HMNT_RECORD* m) {
  if (m == nullptr) return cInvalidValue;
  m->freeRuns.clear();
  m->allocExtents.clear();
  m->cacheBudget = bmapCacheBudget;
  int const n = CacheExtents(m, 0, 6, &m->forks[kAllocFork], &m->allocExtents);
  if (n < 0) return n;
  if (m->allocExtents.empty()) return 0;
  // The free runs come from one pass over the whole bitmap on disk, a
  // piece at a time. The last block holds the alternate header: it never
  // enters the free list.
  unsigned long const total = m->vh.totalBlocks == 0 ? 0 : m->vh.totalBlocks - 1;
  unsigned long const chunk = std::max<unsigned long>(1, (1ul << 20) / m->vh.blockSize);
  unsigned long scanned = 0;
  // A run that reaches the end of a piece stays open in pending, because the next piece may
  // continue it: 10 free blocks at the end of one and 5 at the start of the next become one run of
  // 15.
  bool open = false;
  FreeAllocNode pending{};
  std::vector<unsigned char> scratch;
  for (auto const& e : m->allocExtents) {
    for (unsigned long done = 0; done < e.blockCount && scanned < total; done += chunk) {
      unsigned long const count = std::min<unsigned long>(chunk, e.blockCount - done);
      try {
        scratch.assign(static_cast<size_t>(count) * m->vh.blockSize, 0);
      } catch (...) {
        m->freeRuns.clear();
        return cOutOfMemory;
      }
      if (int const s = ReadAllocationBlock(m, e.startBlock + done, count, scratch.data(), nullptr);
          s != 0) {
        m->freeRuns.clear();
        return s;
      }
      unsigned long limit = scratch.size() * 8ul;
      if (limit > total - scanned) limit = total - scanned;
      unsigned long pos = 0;
      while (pos < limit) {
        if (Bit(scratch.data(), pos)) {
          GetSet(scratch.data(), &pos, limit);
          if (open) {
            m->freeRuns.push_back(pending);
            open = false;
          }
          continue;
        }
        unsigned long const start = pos;
        unsigned long const free = GetFree(scratch.data(), &pos, limit);
        if (open && start == 0) {
          pending.count += static_cast<uint32_t>(free);
        } else {
          if (open) m->freeRuns.push_back(pending);
          pending = {static_cast<uint32_t>(scanned + start), static_cast<uint32_t>(free)};
          open = true;
        }
        if (pos < limit) {
          m->freeRuns.push_back(pending);
          open = false;
        }
      }
      scanned += limit;
    }
  }
  if (open) m->freeRuns.push_back(pending);
  return CacheBMap(m);
}

// Drops the cached state without writing it; dirty regions have to be flushed first or their
// changes are lost.
int BMapUnMount(HMNT_RECORD* m) {
  if (m == nullptr) return cInvalidValue;
  m->allocExtents.clear();
  m->freeRuns.clear();
  m->regions.clear();
  return 0;
}

// Stops at the first region that cannot be written. That one and the later dirty ones keep their
// mark, so another flush tries them again.
int FlushBMapCacheToDisk(HMNT_RECORD* m) {
  if (m == nullptr) return cInvalidValue;
  for (auto& r : m->regions) {
    if (!r.dirty) continue;
    if (int const s = WriteAllocationBlock(m, r.startBlock, r.blockCount, r.bytes.data(), nullptr);
        s != 0)
      return s;
    r.dirty = 0;
  }
  return 0;
}

int WriteVolBMap(HMNT_RECORD* m) { return FlushBMapCacheToDisk(m); }

// The region memory is released even if the flush failed, and the flush status is returned. The
// region entries remain without bytes, and BlockInUse answers -1 for them.
int DeAllocateBitMapCache(HMNT_RECORD* m) {
  int const s = FlushBMapCacheToDisk(m);
  if (m != nullptr) FreeBMapcache(m->regions, m->regions.size());
  return s;
}

unsigned long SetContiguousBlocksInBMap(HMNT_RECORD* m, unsigned long first, unsigned long count,
                                        int* status) {
  return MarkContiguous(m, first, count, true, status);
}

unsigned long ClearContiguousBlocksInBMap(HMNT_RECORD* m, unsigned long first, unsigned long count,
                                          int* status) {
  return MarkContiguous(m, first, count, false, status);
}

void FreeBMapcache(std::vector<BMapCachedExtent>& regions, size_t count) {
  for (size_t i = 0; i < count && i < regions.size(); ++i) {
    regions[i].bytes.clear();
    regions[i].bytes.shrink_to_fit();
  }
}

int SetBitsInBMap(HMNT_RECORD* m, unsigned long first, unsigned long count) {
  return Mark(m, first, count, true);
}

int ClearBitsInBMap(HMNT_RECORD* m, unsigned long first, unsigned long count) {
  return Mark(m, first, count, false);
}

// Returns 1 for used, 0 for free and -1 if the bit cannot be read, so the result must not be taken
// as a plain truth value.
int BlockInUse(HMNT_RECORD* m, unsigned long block) {
  if (m == nullptr) return -1;
  unsigned long bit = 0;
  int status = 0;
  BMapCachedExtent* r = Region(m, block, &bit, &status);
  if (r == nullptr || bit / 8 >= r->bytes.size()) return -1;
  return Bit(r->bytes.data(), bit) ? 1 : 0;
}

// Grants blocks from the front of one free run and returns how many, which may be fewer than
// asked. Requests of 200 or more prefer the first run of at least 200; otherwise the first run is
// taken. With 50 free at 10 and 300 free at 100, a request for 250 gets blocks 100 to 349.
long AllocContiguousSpace(HMNT_RECORD* m, unsigned long blocks, LargeExtentDesc* out) {
  if (m == nullptr || out == nullptr) return cInvalidValue;
  if (m->freeRuns.empty() || blocks == 0) return -607;
  size_t pick = 0;
  if (blocks >= 200)
    for (size_t i = 0; i < m->freeRuns.size(); ++i)
      if (m->freeRuns[i].count >= 200) {
        pick = i;
        break;
      }
  FreeAllocNode& run = m->freeRuns[pick];
  unsigned long const granted = std::min<unsigned long>(blocks, run.count);
  // The bits go first: if the first of them cannot be set, the run list and the free count still
  // match the bitmap.
  if (int const s = SetBitsInBMap(m, run.firstBlock, granted); s != 0) return -s;
  out->startBlock = run.firstBlock;
  out->blockCount = static_cast<uint32_t>(granted);
  run.firstBlock += static_cast<uint32_t>(granted);
  run.count -= static_cast<uint32_t>(granted);
  if (run.count == 0) m->freeRuns.erase(m->freeRuns.begin() + static_cast<long>(pick));
  m->vh.freeBlocks -= static_cast<uint32_t>(std::min<unsigned long>(granted, m->vh.freeBlocks));
  m->headerDirty = 1;
  return static_cast<long>(granted);
}

// Collects runs until the request is met or space runs out. Getting less than asked is still
// status 0, so callers compare granted with their request; -607 means that nothing was granted,
// also for a request of zero.
int AllocSpace(HMNT_RECORD* m, unsigned long blocks, std::vector<LargeExtentDesc>* out,
               unsigned long* granted) {
  if (m == nullptr || out == nullptr || granted == nullptr) return cInvalidValue;
  out->clear();
  *granted = 0;
  while (*granted < blocks) {
    LargeExtentDesc e{};
    long const n = AllocContiguousSpace(m, blocks - *granted, &e);
    if (n == -607) break;
    if (n < 0) {
      // Give back what was granted before the failure.
      FreeSpaceOnBMap(m, out->data(), static_cast<long>(out->size()));
      out->clear();
      *granted = 0;
      return static_cast<int>(n);
    }
    if (n == 0) break;
    out->push_back(e);
    *granted += static_cast<unsigned long>(n);
  }
  return out->empty() ? -607 : 0;
}

// Returns a range to the ordered run list and joins it with its neighbours. With runs of 5 at 10
// and 10 at 30, freeing 15 blocks at 15 first gives 20 at 10 and then 30 at 10.
int FreeContiguousSpace(HMNT_RECORD* m, unsigned long first, unsigned long count) {
  if (m == nullptr) return cInvalidValue;
  if (count == 0) return 0;
  if (static_cast<unsigned long long>(first) + count > m->vh.totalBlocks) return cBadExtent;
  auto& runs = m->freeRuns;
  auto it =
      std::lower_bound(runs.begin(), runs.end(), first,
                       [](FreeAllocNode const& r, unsigned long b) { return r.firstBlock < b; });
  // Blocks already free (a damaged extent shared by two files) are refused
  // rather than handed out twice.
  if (it != runs.end() && it->firstBlock < first + count) return cBadExtent;
  if (it != runs.begin() && std::prev(it)->firstBlock + std::prev(it)->count > first)
    return cBadExtent;
  it = runs.insert(it, FreeAllocNode{static_cast<uint32_t>(first), static_cast<uint32_t>(count)});
  m->vh.freeBlocks += static_cast<uint32_t>(count);
  m->headerDirty = 1;
  if (it != runs.begin() && std::prev(it)->firstBlock + std::prev(it)->count == it->firstBlock) {
    std::prev(it)->count += it->count;
    // erase returns the run behind the removed one; the step back lands on the joined run, which
    // may also touch its successor.
    it = std::prev(runs.erase(it));
  }
  if (std::next(it) != runs.end() && it->firstBlock + it->count == std::next(it)->firstBlock) {
    it->count += std::next(it)->count;
    runs.erase(std::next(it));
  }
  return ClearBitsInBMap(m, first, count);
}

int FreeSpaceOnBMap(HMNT_RECORD* m, LargeExtentDesc const* extents, long count) {
  for (long i = 0; i < count; ++i)
    if (int const s = FreeContiguousSpace(m, extents[i].startBlock, extents[i].blockCount); s != 0)
      return s;
  return 0;
}

// Frees a fork's extents and the overflow records that listed them. A failed record deletion is
// remembered while the remaining blocks are still freed, but a failure to free blocks ends the
// call.
int FreeForkSpace(HMNT_RECORD* m, unsigned char forkType, unsigned long fileId,
                  LargeExtentDesc const* extents, long count, int) {
  if (m == nullptr) return cInvalidValue;
  m->headerDirty = 1;
  m->changed = 1;
  int firstDeleteFailure = 0;
  unsigned long freed = 0;
  unsigned const per = m->extentsPerRecord == 0 ? 8 : m->extentsPerRecord;
  for (long i = 0; i < count; ++i) {
    if (i > 0 && i % per == 0) {
      // The first group has no overflow record. Later records are keyed by the first fork block
      // they map, which is the number of blocks freed so far. With 20 extents and 8 per record,
      // deletions happen at indexes 8 and 16.
      int const s = DelExtentRecord(m, fileId, forkType == 0 ? 1 : 0, freed);
      if (s != 0 && firstDeleteFailure == 0) firstDeleteFailure = s;
    }
    if (int const s = FreeContiguousSpace(m, extents[i].startBlock, extents[i].blockCount); s != 0)
      return s;
    freed += extents[i].blockCount;
  }
  return firstDeleteFailure;
}
