// Byte access to one fork of an open HFS+ file: reads and writes at the
// file position through its cached extent list, seeks, growth by allocation
// and truncation. Partial blocks go through one engine-wide block buffer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "file/hfs/HPlus.h"

namespace {

// Transfers are cut at allocation block borders: whole runs move straight between the caller's
// buffer and the volume, while a partly covered first or last block passes through the shared
// M_lbuf. Each piece reaches Blocks, which turns file blocks into volume blocks by way of the
// extents list, so that list must stay in file order and cover the fork. Writing or seeking beyond
// the allocated blocks first goes through mGrowFile, which extends the list and the block total
// but leaves the logical size to its caller. Truncation works the other way, splitting the list
// into kept and freed parts before the sizes are lowered.
constexpr size_t kReadBufferBytes = 0x80000;
std::vector<unsigned char> M_lbuf;

// Grows the buffer when the block size calls for it and otherwise hands back the same memory, so
// the contents last only until the next transfer that uses it. Null means the allocation failed.
unsigned char* Lbuf(unsigned long blockSize) {
  if (M_lbuf.size() < std::max<size_t>(kReadBufferBytes, blockSize)) {
    try {
      M_lbuf.assign(std::max<size_t>(kReadBufferBytes, blockSize), 0);
    } catch (...) {
      return nullptr;
    }
  }
  return M_lbuf.data();
}

bool Valid(hpfile const* f) { return f != nullptr && f->valid == 'V' && f->file != nullptr; }

// The cast widens the product to 64 bits: 1048576 blocks of 4096 bytes are already 2^32 bytes,
// which a 32-bit product would turn into 0.
unsigned long long PhysicalSize(hpfile const* f) {
  return static_cast<unsigned long long>(f->Fork().totalBlocks) * f->mount->vh.blockSize;
}

// Serves both directions, one contiguous run per extent. Since done is updated after each run, a
// failure midway still tells the caller how many blocks were moved before it.
int Blocks(hpfile* f, unsigned long fileBlock, unsigned long count, unsigned char* buf,
           unsigned long* done, bool write) {
  if (done != nullptr) *done = 0;
  if (f == nullptr || buf == nullptr) return cInvalidValue;
  unsigned long const bs = f->mount->vh.blockSize;
  unsigned long moved = 0;
  // This index only moves forward, because the block sought rises with each pass and the extents
  // are in file order.
  size_t at = 0;
  while (moved < count) {
    unsigned long const block = fileBlock + moved;
    while (at < f->extents.size() && f->extents[at].lastFileBlock < block) ++at;
    // A fork whose extents do not cover its blocks is damaged.
    if (at >= f->extents.size() || f->extents[at].firstFileBlock > block) return cBadExtent;
    CachedExtentDesc const& e = f->extents[at];
    // For an extent holding file blocks 10 to 19 from volume block 500, a request for 20 blocks at
    // file block 12 takes 8 blocks from volume block 502; the next pass looks for file block 20 in
    // the following extent.
    unsigned long const n = std::min<unsigned long>(count - moved, e.lastFileBlock - block + 1);
    unsigned long const volumeBlock = block - e.firstFileBlock + e.startBlock;
    int const s = write ? WriteAllocationBlock(f->mount, volumeBlock, n, buf, nullptr)
                        : ReadAllocationBlock(f->mount, volumeBlock, n, buf, nullptr);
    if (s != 0) {
      if (write) std::printf("Write AllocationBlock error %d\n", s);
      return s;
    }
    buf += static_cast<size_t>(n) * bs;
    moved += n;
    if (done != nullptr) *done = moved;
  }
  return 0;
}

void Touch(hpfile* f) {
  f->file->contentModDate = f->file->attributeModDate = static_cast<uint32_t>(now());
}

// A transfer of count bytes from pos, block by block: `part(block, offset,
// bytes, at)` for a block it covers only in part (the first or the last),
// `whole(block, blocks, at)` for the run of blocks it covers whole; `at` is
// how far into the transfer the piece starts. The first nonzero status
// ends it.
template <class Part, class Whole>
int ByBlocks(unsigned long long pos, unsigned long count, unsigned long bs, Part part,
             Whole whole) {
  unsigned long first = static_cast<unsigned long>(pos / bs);
  unsigned long const last = static_cast<unsigned long>((pos + count - 1) / bs);
  unsigned long n = last - first + 1;
  unsigned long const offset = static_cast<unsigned long>(pos % bs);
  unsigned long at = 0;
  if (offset != 0) {
    // The smaller of the two matters when the transfer both starts and ends inside this block; at
    // then equals count and nothing further runs.
    unsigned long const k = std::min(bs - offset, count);
    if (int const s = part(first, offset, k, at); s != 0) return s;
    at = k;
    ++first;
    --n;
  }
  if (n > 0 && at < count) {
    // If the remainder is an exact multiple of the block size, the last block counts as whole too;
    // otherwise it is left for the final part call.
    unsigned long const wholeBlocks = (count - at) % bs == 0 ? n : n - 1;
    if (wholeBlocks > 0) {
      if (int const s = whole(first, wholeBlocks, at); s != 0) return s;
      at += wholeBlocks * bs;
      first += wholeBlocks;
    }
  }
  if (at < count) return part(first, 0ul, count - at, at);
  return 0;
}

}  // namespace

int macReadBlocks(hpfile* f, unsigned long fileBlock, unsigned long count, unsigned char* buf,
                  unsigned long* done) {
  return Blocks(f, fileBlock, count, buf, done, false);
}

int macWriteBlocks(hpfile* f, unsigned long fileBlock, unsigned long count,
                   unsigned char const* buf, unsigned long* done) {
  return Blocks(f, fileBlock, count, const_cast<unsigned char*>(buf), done, true);
}

namespace {

// macReadBlocks and macWriteBlocks with a short transfer counted as `shortCode`.
int ReadBlocks(hpfile* f, unsigned long block, unsigned long blocks, unsigned char* to,
               int shortCode) {
  unsigned long got = 0;
  int const s = macReadBlocks(f, block, blocks, to, &got);
  return s != 0 ? s : got != blocks ? shortCode : 0;
}

int WriteBlocks(hpfile* f, unsigned long block, unsigned long blocks, unsigned char const* from,
                int shortCode) {
  unsigned long moved = 0;
  int const s = macWriteBlocks(f, block, blocks, from, &moved);
  return s != 0 ? s : moved != blocks ? shortCode : 0;
}

}  // namespace

// Swapping with an empty vector gives up the capacity, which clear() would keep. The next Lbuf
// call allocates again.
void DeleteReadBuffer() { std::vector<unsigned char>().swap(M_lbuf); }
void mDeleteReadBuffer() { DeleteReadBuffer(); }

// The argument is the new total, not the increase: a fork of 100 blocks asked for 130 requests 30
// more. A total that is not larger than the present one yields -519.
int mGrowFile(hpfile* f, unsigned long blocks) {
  if (f == nullptr || f->file == nullptr) return cInvalidValue;
  HMNT_RECORD* m = f->mount;
  UForkData& fork = f->Fork();
  if (blocks <= fork.totalBlocks) return -519;
  unsigned long wanted = blocks - fork.totalBlocks;
  // Needed to turn the byte minimum below into blocks: at 4096 bytes per block, 0xA00000 bytes are
  // 2560 blocks, and a smaller request is raised to that.
  unsigned long const bs = m->vh.blockSize;
  // Sound Designer II files grow in large steps.
  if (!f->fork && std::memcmp(f->file->userInfo, "Sd2fSd2a", 8) == 0 && wanted < 0xA00000 / bs)
    wanted = 0xA00000 / bs;
  std::vector<LargeExtentDesc> got;
  unsigned long granted = 0;
  int const s = AllocSpace(m, wanted, &got, &granted);
  // Status -607 is let through because the granted count is judged next, and blocks already handed
  // out must be given back there.
  if (s != 0 && s != -607) return s;
  if (granted < wanted) {
    // The fork has not recorded these blocks yet, so they would stay marked as used without an
    // owner if they were not returned here.
    FreeSpaceOnBMap(m, got.data(), static_cast<long>(got.size()));
    return -520;
  }
  unsigned long next = fork.totalBlocks;
  for (size_t i = 0; i < got.size(); ++i) {
    LargeExtentDesc const& e = got[i];
    // Space that directly follows the last extent on the volume lengthens it instead of adding an
    // entry: one of 10 blocks from 500 absorbs a grant starting at 510.
    if (!f->extents.empty() &&
        f->extents.back().startBlock + f->extents.back().blockCount == e.startBlock) {
      CachedExtentDesc& last = f->extents.back();
      last.blockCount += e.blockCount;
      last.lastFileBlock += e.blockCount;
      last.flags &= static_cast<uint8_t>(~1u);
    } else {
      try {
        // The last file block is inclusive, hence the minus one: 8 blocks added at file block 100
        // cover 100 to 107.
        f->extents.push_back({0, static_cast<uint32_t>(next), e.startBlock, e.blockCount,
                              static_cast<uint32_t>(next + e.blockCount - 1)});
      } catch (...) {
        return -81;
      }
    }
    next += e.blockCount;
  }
  fork.totalBlocks += static_cast<uint32_t>(granted);
  f->extentsDirty = 1;
  f->file->status = 3;
  m->headerDirty = 1;
  return 0;
}

int ReadFile(hpfile* f, unsigned long count, unsigned char* buffer, unsigned long* done) {
  if (done != nullptr) *done = 0;
  if (!Valid(f) || !(f->mode & kModeRead)) return -93;
  if (buffer == nullptr || done == nullptr) return cInvalidValue;
  unsigned long const bs = f->mount->vh.blockSize;
  unsigned long long const size = f->Fork().LogicalSize();
  unsigned long long const pos = f->position;
  if (pos >= size || count == 0) return 0;
  // Comparing with the difference avoids overflow in pos + count. With size 1000 and pos 900, a
  // request for 500 becomes 100.
  if (count > size - pos) count = static_cast<unsigned long>(size - pos);
  // A logical size beyond the allocated blocks is damage, not data.
  if (pos + count > PhysicalSize(f)) return cBadExtent;
  unsigned char* lbuf = Lbuf(bs);
  if (lbuf == nullptr) return 0;
  int const status = ByBlocks(
      pos, count, bs,
      [&](unsigned long block, unsigned long offset, unsigned long bytes, unsigned long at) {
        // A short read of the first block is -90, of the last -550.
        if (int const s = ReadBlocks(f, block, 1, lbuf, offset != 0 ? -90 : -550); s != 0) return s;
        std::memcpy(buffer + at, lbuf + offset, bytes);
        return 0;
      },
      [&](unsigned long block, unsigned long blocks, unsigned long at) {
        // Whole blocks land directly in the caller's buffer, without the extra copy through lbuf.
        return ReadBlocks(f, block, blocks, buffer + at, -550);
      });
  if (status != 0) return status;
  // The position moves only after the entire transfer has succeeded.
  f->position += count;
  *done = count;
  return 0;
}

int WriteFile(hpfile* f, unsigned long count, unsigned char const* buffer, unsigned long* done) {
  if (f == nullptr || buffer == nullptr || done == nullptr) return cInvalidValue;
  *done = 0;
  if (!Valid(f) || !(f->mode & kModeWrite)) return -92;
  f->file->status = 3;
  if (count == 0) return 0;
  unsigned long const bs = f->mount->vh.blockSize;
  unsigned long long const pos = f->position;
  if (pos + count > PhysicalSize(f)) {
    // Rounded up to whole blocks: an end at byte 10000 with 4096-byte blocks needs 3. Block totals
    // are kept in 32 bits, hence the limit on the next line.
    unsigned long long const need = (pos + count + bs - 1) / bs;
    if (need > 0xFFFFFFFFull) return -520;
    if (int const s = mGrowFile(f, static_cast<unsigned long>(need)); s != 0) return s;
  }
  unsigned char* lbuf = Lbuf(bs);
  if (lbuf == nullptr) return 0;
  UForkData& fork = f->Fork();
  // Only ever raises the logical size, so overwriting data in the middle of a fork leaves it
  // alone. It runs after each piece written, not once at the end.
  auto grow = [&](unsigned long written) {
    if (pos + written > fork.LogicalSize()) fork.LogicalSize(pos + written);
  };
  int const status = ByBlocks(
      pos, count, bs,
      [&](unsigned long block, unsigned long offset, unsigned long bytes, unsigned long at) {
        // The block is read first so that its bytes outside the written range survive when it is
        // written back whole.
        if (int const s = ReadBlocks(f, block, 1, lbuf, -90); s != 0) return s;
        std::memcpy(lbuf + offset, buffer + at, bytes);
        if (int const s = WriteBlocks(f, block, 1, lbuf, -91); s != 0) return s;
        grow(at + bytes);
        return 0;
      },
      [&](unsigned long block, unsigned long blocks, unsigned long at) {
        if (int const s = WriteBlocks(f, block, blocks, buffer + at, -91); s != 0) return s;
        grow(at + blocks * bs);
        return 0;
      });
  if (status != 0) return status;
  f->position += count;
  *done = count;
  Touch(f);
  return 0;
}

int Seek(hpfile* f, unsigned long low, unsigned long high, int origin) {
  if (!Valid(f)) return cInvalidValue;
  // The two halves form one signed 64-bit value, so a high half of 0xFFFFFFFF with a low half of
  // 0xFFFFFFF6 means -10.
  long long const offset =
      static_cast<long long>((static_cast<unsigned long long>(high) << 32) | low);
  unsigned long long const S = PhysicalSize(f);
  unsigned long const bs = f->mount->vh.blockSize;
  switch (origin) {
    case 0: {
      if (offset < 0) return -609;
      auto const to = static_cast<unsigned long long>(offset);
      // Only a target beyond the allocated blocks grows the fork and sets its logical size. One
      // between the logical size and the allocated end just moves the position.
      if (to > S) {
        unsigned long long const need = (to + bs - 1) / bs;
        if (need > 0xFFFFFFFFull) return -609;
        if (int const s = mGrowFile(f, static_cast<unsigned long>(need)); s != 0) return s;
        f->Fork().LogicalSize(to);
      }
      f->position = to;
      return 0;
    }
    case 1: {
      // From the end of the data, so that what follows is appended to it.
      unsigned long long const end = f->Fork().LogicalSize();
      if (offset > 0 || static_cast<unsigned long long>(-offset) > end) return -609;
      f->position = end - static_cast<unsigned long long>(-offset);
      return 0;
    }
    case 2:
      // Relative moves are bounded by the allocated size, not the logical one, and never grow the
      // fork.
      if (offset > 0 && f->position + static_cast<unsigned long long>(offset) > S) return -609;
      if (offset < 0 && static_cast<unsigned long long>(-offset) > f->position) return -609;
      // A negative offset becomes a huge unsigned value, and the addition wraps modulo 2^64 to the
      // intended lower position.
      f->position += static_cast<unsigned long long>(offset);
      return 0;
    default: return -94;
  }
}

int TruncateFile(hpfile* f, unsigned long low, unsigned long high) {
  if (!Valid(f)) return cInvalidValue;
  if (f->file->type != kFileRecord) return -529;
  if (f->fork) return -612;
  if (f->extents.empty()) {
    if (low == 0 && high == 0) f->Fork().LogicalSize(0);
    return 0;
  }
  HMNT_RECORD* m = f->mount;
  UForkData& fork = f->Fork();
  unsigned long long const len = (static_cast<unsigned long long>(high) << 32) | low;
  unsigned long const bs = m->vh.blockSize;
  unsigned long long const keep = (len + bs - 1) / bs;
  if (keep > fork.totalBlocks) return -609;
  // The same number of blocks stays in use, so no extent changes and only the logical size is set.
  if (keep == fork.totalBlocks) {
    fork.LogicalSize(len);
    f->file->status = 3;
    return 0;
  }
  // Overflow records go first; the shortened list is written back whole.
  if (f->extents.size() > 8)
    if (int const s = DeleteExtents(f, 8); s != 0) return s;
  std::vector<LargeExtentDesc> freed;
  std::vector<CachedExtentDesc> kept;
  for (auto const& e : f->extents) {
    // With keep at 15, an extent of file blocks 10 to 19 from volume block 500 is split: 5 blocks
    // from 500 stay and 5 from 505 are freed. Extents wholly past the cut are freed, those wholly
    // before it kept as they are.
    if (e.firstFileBlock >= keep) {
      freed.push_back({e.startBlock, e.blockCount});
    } else if (e.lastFileBlock >= keep) {
      auto const stay = static_cast<uint32_t>(keep - e.firstFileBlock);
      kept.push_back({0, e.firstFileBlock, e.startBlock, stay, e.firstFileBlock + stay - 1});
      freed.push_back({e.startBlock + stay, e.blockCount - stay});
    } else {
      kept.push_back(e);
    }
  }
  // The overflow records behind these entries were deleted above, so they get the same zero flags
  // as a newly added extent.
  for (size_t i = 8; i < kept.size(); ++i) kept[i].flags = 0;
  f->extents = kept;
  if (int const s = FreeSpaceOnBMap(m, freed.data(), static_cast<long>(freed.size())); s != 0)
    return s;
  fork.totalBlocks = static_cast<uint32_t>(keep);
  fork.LogicalSize(len);
  int s = WriteExtentList(f);
  // The catalog record is written only if the extent list was; its own failure is reported as
  // -525.
  if (s == 0 && PutCatalogRecord(m, f->parentId, f->name, f->file) != 0) s = -525;
  f->file->status = 3;
  m->headerDirty = 1;
  // A position past the new end is pulled back to it, while one inside the remaining data is
  // untouched.
  if (f->position > len) f->position = len;
  return s;
}
