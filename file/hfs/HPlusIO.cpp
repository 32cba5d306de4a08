// The HFS+ engine's lowest layer: big-endian fields, Mac OS Roman names and
// the decomposed Unicode the disk keeps, lowercasing and wildcard matching,
// and every sector and allocation-block transfer of a mounted volume.
#include <cstring>
#include <ctime>
#include <vector>

#include "file/hfs/HPlus.h"
#include "file/hfs/HPlusTables.h"
#include "file/scsi/ScsiManager.h"

using hplus_tables::cAsciiToUnicodeSpecial;

// Turns the volume's big-endian bytes and names into native values and back, and carries sector
// transfers down to the SCSI manager. Allocation-block calls scale to 512-byte sectors in
// BlockTransfer, and Transfer checks the range, maps it to device sectors and calls
// ReadAbsoluteSector or WriteAbsoluteSector. Transfers take bus, id, partitionStart, sectorSize
// and limitSectors from the mount record, so those must be set beforehand; block transfers also
// need the volume header's blockSize. The name conversions share lookup tables that are built on
// first use and constant afterwards.
unsigned long Get32BitWord(unsigned char const* p) {
  // The casts come before the shifts because a byte would otherwise promote to int, and a first
  // byte of 0x80 or more would be shifted into the sign bit.
  return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
         (static_cast<unsigned long>(p[2]) << 8) | p[3];
}
unsigned short Get16BitWord(unsigned char const* p) {
  return static_cast<unsigned short>((p[0] << 8) | p[1]);
}
unsigned long long Get64BitWord(unsigned char const* p) {
  return (static_cast<unsigned long long>(Get32BitWord(p)) << 32) | Get32BitWord(p + 4);
}
unsigned char GetByte(unsigned char const* p) { return *p; }
unsigned long GetDate(unsigned char const* p) { return Get32BitWord(p); }
// The source is a length byte followed by that many characters. The output needs room for one more
// than the length, so 256 bytes cover the largest case.
void GetString(unsigned char const* p, char* out) {
  std::memcpy(out, p + 1, p[0]);
  out[p[0]] = 0;
}
void Put16BitWord(unsigned short v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void Put32BitWord(unsigned long v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
void Put64BitWord(long long v, unsigned char* p) {
  auto const u = static_cast<unsigned long long>(v);
  Put32BitWord(static_cast<unsigned long>(u >> 32), p);
  Put32BitWord(static_cast<unsigned long>(u & 0xFFFFFFFFu), p + 4);
}
void PutByte(unsigned char v, unsigned char* p) { *p = v; }
void PutString(char const* s, unsigned char* p) {
  // The length is reduced to what one byte can hold, and the same n drives the copy, so count and
  // characters agree: 300 characters are stored as 44.
  size_t const n = std::strlen(s) % 256;
  p[0] = static_cast<unsigned char>(n);
  std::memcpy(p + 1, s, n);
}
void GetLogicalSize(unsigned char const* p, unsigned long* high, unsigned long* low) {
  if (p == nullptr || high == nullptr || low == nullptr) return;
  *high = Get32BitWord(p);
  *low = Get32BitWord(p + 4);
}
void PutLogicalSize(unsigned long high, unsigned long low, unsigned char* p) {
  if (p == nullptr) return;
  Put32BitWord(high, p);
  Put32BitWord(low, p + 4);
}
unsigned long long ReorderUint64(unsigned char const* p) { return Get64BitWord(p); }
void ReorderUint32sInto64BitBuf(unsigned char* p, unsigned long const* high,
                                unsigned long const* low) {
  if (p == nullptr || high == nullptr || low == nullptr) return;
  PutLogicalSize(*high, *low, p);
}
void ReorderUint64IntoBuf(unsigned char* p, unsigned char const* native) {
  unsigned long long v;
  // Copying bytes instead of casting the pointer lets native have any alignment.
  std::memcpy(&v, native, sizeof v);
  Put64BitWord(static_cast<long long>(v), p);
}

unsigned long now() { return static_cast<unsigned long>(std::time(nullptr)) + 2082815999UL; }
unsigned long never() { return 0; }

// ---- names ------------------------------------------------------------------

namespace {

// Unicode back to Mac OS Roman, made once from the forward table: single
// characters, and (base letter, mark) pairs that compose.
struct Reverse {
  // Indexed by the 16-bit Unicode unit, giving the Mac OS Roman byte.
  unsigned char single[0x10000];  // 0: none
  // Indexed by the ASCII base letter and by the mark minus 0x300, so the marks 0x300 to 0x330 fit.
  unsigned char compose[128][0x31];
  // Both arrays start zeroed, which is what makes 0 mean "no entry". The Latin-1 pass runs second,
  // so its nonzero entries replace whatever the first pass put in the same slot.
  Reverse() : single(), compose() {
    for (int b = 0x80; b < 256; ++b) {
      // Zero means the byte stands for itself. A value from 0x3000 to 0x7FFF packs a pair, base
      // letter above and mark offset below: 0x6101 is the letter 0x61 with the mark 0x301. Other
      // values are a single unit.
      unsigned const v = cAsciiToUnicodeSpecial[b];
      if (v == 0)
        single[b] = static_cast<unsigned char>(b);
      else if (v >= 0x3000 && v < 0x8000)
        compose[v >> 8][v & 0xFF] = static_cast<unsigned char>(b);
      else
        single[v] = static_cast<unsigned char>(b);
    }
    // Latin-1 characters, precomposed letters included, that Mac OS Roman holds.
    for (unsigned c = 0x80; c < 0x100; ++c)
      if (hplus_tables::cLatin1ToMac[c - 0x80] != 0)
        single[c] = hplus_tables::cLatin1ToMac[c - 0x80];
  }
};

Reverse const& Rev() {
  // Built on the first call and kept for the life of the program. At over 70 KB it is too big to
  // rebuild for each name.
  static Reverse const r;
  return r;
}

// Tests only the high byte. ConvertToASCII drops a unit from these pages when it has no Mac OS
// Roman byte, whereas a unit from other high pages is cut to its low byte.
bool InMacPages(unsigned unit) {
  switch (unit >> 8) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x25:
    case 0xF8:
    case 0xFB: return true;
    default: return false;
  }
}

}  // namespace

// Each byte gives one unit, or two when the table holds a base letter and mark, so the result is
// decomposed. A null name gives an empty result.
UniStr ConvertToUnicode(char const* name) {
  UniStr out{};
  if (name == nullptr) return out;
  for (auto const* p = reinterpret_cast<unsigned char const*>(name); *p != 0; ++p) {
    unsigned const v = cAsciiToUnicodeSpecial[*p];
    unsigned units[2];
    int n = 1;
    if (v == 0)
      units[0] = *p;
    else if (v >= 0x3000 && v < 0x8000) {
      // A table value of 0x6101 becomes the units 0x0061 and 0x0301, in that order; ConvertToASCII
      // relies on the mark following its letter.
      units[0] = v >> 8;
      units[1] = 0x300 + (v & 0xFF);
      n = 2;
    } else
      units[0] = v;
    // A name longer than a counted name holds is cut at whole characters.
    if (out.length + n > static_cast<int>(cMaxNameLength)) break;
    for (int i = 0; i < n; ++i) out.unicode[out.length++] = static_cast<uint16_t>(units[i]);
  }
  return out;
}

// Writes at most size - 1 characters and a terminator. Returns null only when there is no room for
// even the terminator; a null name gives an empty string.
char* ConvertToASCII(UniStr const* name, char* out, int size) {
  if (out == nullptr || size <= 0) return nullptr;
  Reverse const& r = Rev();
  int n = 0;
  unsigned const count =
      name == nullptr ? 0 : (name->length > cMaxNameLength ? cMaxNameLength : name->length);
  // One byte stays reserved for the terminator. The loop ends as soon as the buffer is full, so a
  // mark that follows the last letter that fitted is not applied.
  for (unsigned i = 0; i < count && n < size - 1; ++i) {
    unsigned const u = name->unicode[i];
    if (u < 0x80) {
      out[n++] = static_cast<char>(u);
    } else if (u < 0x100) {
      out[n++] = static_cast<char>(r.single[u] != 0 ? r.single[u] : u);
    } else if (u >= 0x300 && u <= 0x330) {
      if (n > 0) {
        // A mark changes the byte already written instead of adding one. It is dropped when
        // nothing precedes it, when the pair has no composed form, or when the previous byte is
        // already 128 or above, as after an earlier composition.
        auto const prev = static_cast<unsigned char>(out[n - 1]);
        if (prev < 128 && r.compose[prev][u - 0x300] != 0)
          out[n - 1] = static_cast<char>(r.compose[prev][u - 0x300]);
      }
    } else if (InMacPages(u)) {
      if (r.single[u] != 0) out[n++] = static_cast<char>(r.single[u]);
    } else {
      out[n++] = static_cast<char>(u & 0xFF);
    }
  }
  out[n] = 0;
  return out;
}

// Reads a big-endian count and then that many big-endian units. The count is clamped before the
// loop, so a damaged length cannot run past the name's array.
UniStr PhysicToUnicode(unsigned char const* p) {
  UniStr out{};
  unsigned n = Get16BitWord(p);
  if (n > cMaxNameLength) n = cMaxNameLength;
  out.length = static_cast<uint16_t>(n);
  for (unsigned i = 0; i < n; ++i) out.unicode[i] = Get16BitWord(p + 2 + 2 * i);
  return out;
}

namespace {

// A two-level table: first maps a unit's high byte to a row of second, and the low byte picks the
// entry. Rows are numbered from 1, so row 0 stays empty and the pairs may span at most 12
// different high bytes.
struct LowerCaseTable {
  uint16_t first[256];
  uint16_t second[13][256];
  LowerCaseTable() {
    // Filling with 0xFF makes every entry 0xFFFF, the mark for "no mapping", so a pair whose lower
    // value is 0 still counts as a mapping.
    std::memset(first, 0xFF, sizeof first);
    std::memset(second, 0xFF, sizeof second);
    int pages = 0;
    for (unsigned i = 0; i < hplus_tables::cLowerPairCount; ++i) {
      unsigned const unit = hplus_tables::cLowerPairs[i].unit;
      unsigned const h = unit >> 8;
      if (first[h] == 0xFFFF) first[h] = static_cast<uint16_t>(++pages);
      second[first[h]][unit & 0xFF] = hplus_tables::cLowerPairs[i].lower;
    }
  }
};

}  // namespace

unsigned short GetLowerCase(unsigned short unit) {
  static LowerCaseTable const table;
  unsigned const page = table.first[unit >> 8];
  if (page == 0xFFFF) return unit;
  unsigned const lower = table.second[page][unit & 0xFF];
  return lower == 0xFFFF ? unit : static_cast<unsigned short>(lower);
}

// Works on a copy and clamps its length before the loop, so the caller's name stays unchanged. The
// name must not be null.
UniStr ConvertUniCodeToLowerCase(UniStr const* name) {
  UniStr out = *name;
  if (out.length > cMaxNameLength) out.length = cMaxNameLength;
  for (unsigned i = 0; i < out.length; ++i) out.unicode[i] = GetLowerCase(out.unicode[i]);
  return out;
}

// Returns 1 for a match and 0 otherwise, with '*' as the only wildcard. Units are compared
// exactly, so a caller that wants case ignored must lowercase both names first.
int WildcardCompare(UniStr const* pattern, UniStr const* name) {
  unsigned const pn = pattern->length, qn = name->length;
  // Both accessors give 0 past the end, so looking one unit ahead needs no separate bounds check.
  auto P = [&](unsigned i) -> unsigned { return i < pn ? pattern->unicode[i] : 0; };
  auto Q = [&](unsigned i) -> unsigned { return i < qn ? name->unicode[i] : 0; };
  unsigned p = 0, q = 0;
  int dots = 0;
  // Without a leading star, the text before the first star must match from the name's first unit.
  if (P(0) != '*') {
    while (p < pn && q < qn && P(p) != '*' && P(p) == Q(q)) ++p, ++q;
    // The run stopped somewhere other than at a star. The one case that goes on is a name that
    // ended first, so that "ab.*" can still match "ab" through the dot rule below.
    if (!(p < pn && P(p) == '*')) {
      if (p >= pn && q >= qn) return 1;
      if (p >= pn) return 0;
      if (q < qn) return 0;
      // the name ended inside the leading run: go on with the wildcard steps
    }
  }
  // Each round consumes a star and the literal run after it. The cap bounds the work, and reaching
  // it counts as no match.
  for (int guard = 0; guard < 100000; ++guard) {
    if (p >= pn) return 0;
    while (p + 1 < pn && P(p + 1) == '*') ++p;
    if (p == pn - 1 && P(p) == '*') return 1;
    if (P(p) == '*') ++p;
    unsigned const s = p;
    if (P(s) == '.') {
      ++dots;
      // A '.' followed by nothing but stars matches even when the name has no dot, so "a*.*"
      // accepts "abc". The rule holds only for the first round whose run begins with a dot.
      bool onlyStars = s + 1 < pn;
      for (unsigned i = s + 1; i < pn; ++i)
        if (P(i) != '*') onlyStars = false;
      if (onlyStars && dots == 1) return 1;
    }
    while (q < qn && Q(q) != P(s)) ++q;
    if (q >= qn) return 0;
    unsigned const found = q;
    unsigned a = s, b = q;
    while (a < pn && b < qn && P(a) != '*' && P(a) == Q(b)) ++a, ++b;
    if (a >= pn && b >= qn) return 1;
    if (a >= pn) return 0;
    if (P(a) == '*') {
      p = a;
      q = b;
      continue;
    }
    // restart the run one past where it was found
    q = found + 1;
    p = s;
    if (s > 0 && P(s - 1) == '*') p = s - 1;
  }
  return 0;
}

// ---- sector I/O -------------------------------------------------------------

unsigned long GetSectorSize(unsigned char bus, unsigned char id, int* status) {
  unsigned long size = 0;
  int const s = G_SCSI == nullptr ? 16 : G_SCSI->ReadCapacity(bus, id, &size);
  if (status != nullptr) *status = s;
  return s == 0 ? size : 0;
}

int ReadAbsoluteSector(unsigned char bus, unsigned char id, unsigned long lba, unsigned long count,
                       unsigned char* buf, unsigned long* done) {
  if (G_SCSI == nullptr) return 16;
  return G_SCSI->Read(bus, id, lba, count, buf, done);
}

int WriteAbsoluteSector(unsigned char bus, unsigned char id, unsigned long lba, unsigned long count,
                        unsigned char* buf, unsigned long* done) {
  if (G_SCSI == nullptr) return 16;
  return G_SCSI->Write(bus, id, lba, count, buf, done);
}

namespace {

// One transfer of 512-byte sectors of the volume; a write changes no byte of
// a device sector outside the range.
int Transfer(HMNT_RECORD* m, unsigned long sector, unsigned long count, unsigned char* buf,
             unsigned long* done, bool write) {
  // Lets the code below update the count without testing for a null pointer each time.
  unsigned long scratch = 0;
  if (done == nullptr) done = &scratch;
  *done = 0;
  if (m == nullptr || buf == nullptr) return cInvalidValue;
  // A damaged volume may name sectors beyond its disk: they are never reached.
  if (m->limitSectors != 0 && (sector >= m->limitSectors || count > m->limitSectors - sector))
    return write ? cScsiWriteError : cScsiReadError;
  // Placed after the range check, so an empty transfer that starts beyond the limit still fails.
  if (count == 0) return 0;
  // A size of 0 means it has not been read yet, and 512 is assumed.
  unsigned long const size = m->sectorSize == 0 ? 512 : m->sectorSize;
  if (size == 512) {
    int const s =
        write ? WriteAbsoluteSector(m->bus, m->id, m->partitionStart + sector, count, buf, nullptr)
              : ReadAbsoluteSector(m->bus, m->id, m->partitionStart + sector, count, buf, nullptr);
    if (s == 0) *done = count;
    return s;
  }
  unsigned long const per = size / 512;
  std::vector<unsigned char> work;
  try {
    work.assign(size, 0);
  } catch (...) {
    return -84;
  }
  // With 2048-byte device sectors per is 4. For partitionStart 100, sector 6 and count 7, the
  // transfer takes two sectors from the end of device sector 101, all four of 102 and the first of
  // 103.
  unsigned long device = m->partitionStart + sector / per;
  unsigned long left = count;
  unsigned long at = sector % per;
  unsigned char* p = buf;
  // Moves part of one device sector through the work buffer. A write reads the sector first and
  // overlays only its own bytes, which preserves the neighbours. The position and count advance
  // only on success, so *done tells how much was finished before a failure.
  auto partial = [&](unsigned long first, unsigned long n) -> int {
    std::fill(work.begin(), work.end(), 0);
    int s = ReadAbsoluteSector(m->bus, m->id, device, 1, work.data(), nullptr);
    if (s != 0) return s;
    if (write) {
      std::memcpy(work.data() + first * 512, p, n * 512);
      s = WriteAbsoluteSector(m->bus, m->id, device, 1, work.data(), nullptr);
      if (s != 0) return s;
    } else {
      std::memcpy(p, work.data() + first * 512, n * 512);
    }
    p += n * 512;
    left -= n;
    *done += n;
    ++device;
    return 0;
  };
  if (at != 0) {
    // The smaller of the two keeps a range that ends inside the same device sector from running
    // on; left is then 0 and the later steps are skipped.
    unsigned long const n = left < per - at ? left : per - at;
    if (int const s = partial(at, n); s != 0) return s;
  }
  // Whole device sectors go directly between the caller's buffer and the device in one call.
  if (left >= per) {
    unsigned long const whole = left / per;
    int const s = write ? WriteAbsoluteSector(m->bus, m->id, device, whole, p, nullptr)
                        : ReadAbsoluteSector(m->bus, m->id, device, whole, p, nullptr);
    if (s != 0) return s;
    p += whole * size;
    left -= whole * per;
    *done += whole * per;
    device += whole;
  }
  if (left > 0)
    if (int const s = partial(0, left); s != 0) return s;
  return 0;
}

}  // namespace

int MacReadSector(HMNT_RECORD* m, unsigned long sector, unsigned long count, unsigned char* buf,
                  unsigned long* done) {
  return Transfer(m, sector, count, buf, done, false);
}

int MacWriteSector(HMNT_RECORD* m, unsigned long sector, unsigned long count,
                   unsigned char const* buf, unsigned long* done) {
  // The cast only fits the shared signature; when writing, Transfer takes data from buf and stores
  // nothing into it.
  return Transfer(m, sector, count, const_cast<unsigned char*>(buf), done, true);
}

namespace {
int BlockTransfer(HMNT_RECORD* m, unsigned long block, unsigned long count, unsigned char* buf,
                  unsigned long* done, bool write) {
  if (done != nullptr) *done = 0;
  if (m == nullptr) return cInvalidValue;
  // With 4096-byte blocks per is 8, so block 10 with count 2 becomes sectors 80 to 95. A block
  // size below 512, as before the header is read, gives 0 and is refused.
  unsigned long const per = m->vh.blockSize / 512;
  if (per == 0) return cInvalidValue;
  // The products are formed in 64 bits and checked, because the casts below could otherwise drop
  // high bits and address the wrong sectors.
  unsigned long long const first = static_cast<unsigned long long>(block) * per;
  unsigned long long const n = static_cast<unsigned long long>(count) * per;
  if (first > 0xFFFFFFFFull || n > 0xFFFFFFFFull) return write ? cScsiWriteError : cScsiReadError;
  int const s = Transfer(m, static_cast<unsigned long>(first), static_cast<unsigned long>(n), buf,
                         nullptr, write);
  // The block count is all or nothing: after a failure it stays 0 even if some sectors were moved.
  if (s == 0 && done != nullptr) *done = count;
  return s;
}
}  // namespace

int ReadAllocationBlock(HMNT_RECORD* m, unsigned long block, unsigned long count,
                        unsigned char* buf, unsigned long* done) {
  return BlockTransfer(m, block, count, buf, done, false);
}

int WriteAllocationBlock(HMNT_RECORD* m, unsigned long block, unsigned long count,
                         unsigned char const* buf, unsigned long* done) {
  return BlockTransfer(m, block, count, const_cast<unsigned char*>(buf), done, true);
}
