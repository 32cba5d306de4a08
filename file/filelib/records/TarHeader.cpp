// One 512-byte tar header block, the block before a file's data in a tar entry.
#include "file/filelib/records/TarHeader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXTime.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/scsi/SCSI.h"
#include "platform/kernel/Errors.h"

namespace {

// Builds, parses and verifies a tar header directly in the object's single 512-byte block; no
// field is kept decoded beside it. Apart from the one-digit type flag, numeric fields pass through
// one octal writer and one octal reader, addressed by the offsets below. Changing a field after
// Update means computing and storing the checksum again. For a block read from tape, Check decides
// whether the numbers can be relied on, since the plain getters drop the reader's verdict.
enum : int {
  M_AtName = 0,
  M_AtMode = 100,
  M_AtUid = 108,
  M_AtGid = 116,
  M_AtSize = 124,
  M_AtMtime = 136,
  M_AtChksum = 148,
  M_AtTypeflag = 156,
  M_AtLinkname = 157,
  M_AtMagic = 257,
  M_AtVersion = 263,
  M_AtUname = 265,
  M_AtGname = 297,
  M_AtDevmajor = 329,
  M_AtDevminor = 337,
  M_AtPrefix = 345,
};

struct Field {
  char const* name;
  int offset;
  int length;
  bool numeric;
};

// Only Dump walks this table. A numeric row may be at most 15 bytes long, to fit Dump's 16-byte
// copy with its terminator.
Field const M_Fields[] = {
    {"name", M_AtName, 100, false},
    {"mode", M_AtMode, 8, true},
    {"uid", M_AtUid, 8, true},
    {"gid", M_AtGid, 8, true},
    {"size", M_AtSize, 12, true},
    {"mtime", M_AtMtime, 12, true},
    {"chksum", M_AtChksum, 8, true},
    {"typeflag", M_AtTypeflag, 1, true},
    {"linkname", M_AtLinkname, 100, false},
    {"magic", M_AtMagic, 6, false},
    {"version", M_AtVersion, 2, false},
    {"uname", M_AtUname, 32, false},
    {"gname", M_AtGname, 32, false},
    {"devmajor", M_AtDevmajor, 8, true},
    {"devminor", M_AtDevminor, 8, true},
    {"prefix", M_AtPrefix, 155, false},
};

bool IsOctal(unsigned char c) { return c >= '0' && c <= '7'; }

// The earliest and latest times a DOS date and time can hold.
void ClampToDOS(tm* t) {
  // tm_year counts from 1900, so 80 is 1980 and 207 is 2107.
  if (t->tm_year < 80) {
    std::memset(t, 0, sizeof *t);
    t->tm_year = 80;
    t->tm_mday = 1;
  } else if (t->tm_year > 207) {
    std::memset(t, 0, sizeof *t);
    t->tm_year = 207;
    t->tm_mon = 11;
    t->tm_mday = 31;
    t->tm_hour = 23;
    t->tm_min = 59;
    t->tm_sec = 58;
  }
}

}  // namespace

TarHeader::TarHeader() { Zero(); }

TarHeader::~TarHeader() = default;

void TarHeader::Zero() { std::memset(block, 0, sizeof block); }

void TarHeader::Update(DirEntry const* entry, int lowerCase) {
  // Clears fields that are not set below as well, and leaves an all-zero block for a null entry.
  Zero();
  if (entry == nullptr) return;

  char name[16];
  entry->MakeFilename(name);
  for (char* p = name; *p != '\0'; ++p) {
    unsigned char const c = static_cast<unsigned char>(*p);
    *p = static_cast<char>(lowerCase ? std::tolower(c) : std::toupper(c));
  }
  Name(name);
  Size(entry->Size());

  tm t;
  RTXTime::DOS2Time(entry->DateTime(), &t);
  t.tm_isdst = -1;  // let the calendar say whether summer time applies
  time_t const seconds = mktime(&t);
  // mktime gives -1 on failure, and times before 1970 are negative too; both are stored as 0.
  Mtime(seconds < 0 ? 0 : static_cast<unsigned long>(seconds));

  Mode(kMode);
  Uid(0);
  Gid(0);
  Typeflag(0);
  // Last, because the sum covers every field written above.
  CheckSum(ComputeCheckSum());
}

ZString TarHeader::Name() const {
  char name[kNameLength + 1];
  size_t const n = strnlen(reinterpret_cast<char const*>(block + M_AtName), kNameLength);
  std::memcpy(name, block + M_AtName, n);
  name[n] = '\0';
  return ZString(name);
}

int TarHeader::Name(char const* name) {
  if (name == nullptr) return B_BAD_VALUE;
  if (std::strlen(name) > static_cast<size_t>(kNameLength)) return B_NAME_TOO_LONG;
  // strncpy pads a shorter name with zeros to the field's end, so nothing of a longer earlier name
  // survives.
  std::strncpy(reinterpret_cast<char*>(block + M_AtName), name, kNameLength);
  return 0;
}

bool TarHeader::ReadOctal(int offset, int length, unsigned long* value) const {
  *value = 0;
  if (offset < 0 || offset + length > kBlockSize) return false;
  unsigned char const* p = block + offset;
  unsigned char const* const end = p + length;
  while (p < end && *p == ' ') ++p;
  unsigned long v = 0;
  int digits = 0;
  while (p < end && IsOctal(*p)) {
    v = (v << 3) | static_cast<unsigned long>(*p - '0');
    ++p;
    ++digits;
  }
  *value = v;
  // The value is already out, so the getters still see the leading digits when the verdict is
  // false: "17x" gives 15 and false.
  if (digits == 0) return false;
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\0') return false;
  return true;
}

int TarHeader::WriteOctal(int offset, int length, unsigned long value) {
  if (offset < 0 || offset + length > kBlockSize) return B_BAD_VALUE;
  // An 8-byte field gets six digits and a blank, and its last byte is left alone: mode 01777
  // becomes "001777 ". A 12-byte field is filled by eleven digits and a blank.
  int const width = length == 8 ? length - 2 : length - 1;
  char text[32];
  int const n = std::snprintf(text, sizeof text, "%0*lo ", width, value);
  // The width is only a minimum for snprintf. Since n counts the blank, n - 1 is the number of
  // digits: octal 777777 fits an 8-byte field, 1000000 does not.
  if (n < 0 || n - 1 > width) return B_BAD_VALUE;
  std::memcpy(block + offset, text,
              static_cast<size_t>(n) < static_cast<size_t>(length) ? n : length);
  return 0;
}

unsigned long TarHeader::Size() const {
  unsigned long v;
  ReadOctal(M_AtSize, 12, &v);
  return v;
}

unsigned long TarHeader::Mtime() const {
  unsigned long v;
  ReadOctal(M_AtMtime, 12, &v);
  return v;
}

unsigned long TarHeader::CheckSum() const {
  unsigned long v;
  ReadOctal(M_AtChksum, 8, &v);
  return v;
}

int TarHeader::Size(unsigned long bytes) { return WriteOctal(M_AtSize, 12, bytes); }
int TarHeader::Mtime(unsigned long seconds) { return WriteOctal(M_AtMtime, 12, seconds); }
int TarHeader::CheckSum(unsigned long sum) { return WriteOctal(M_AtChksum, 8, sum); }
int TarHeader::Mode(unsigned long mode) { return WriteOctal(M_AtMode, 8, mode); }
int TarHeader::Uid(unsigned long uid) { return WriteOctal(M_AtUid, 8, uid); }
int TarHeader::Gid(unsigned long gid) { return WriteOctal(M_AtGid, 8, gid); }

int TarHeader::Typeflag(unsigned long type) {
  if (type > 7) return B_BAD_VALUE;
  block[M_AtTypeflag] = static_cast<unsigned char>('0' + type);
  return 0;
}

unsigned long TarHeader::DateTime() const {
  time_t const seconds = static_cast<time_t>(Mtime());
  tm t;
  if (localtime_r(&seconds, &t) == nullptr) {
    std::memset(&t, 0, sizeof t);
    t.tm_year = 207;  // beyond what the calendar can hold
  }
  // An mtime of 0 lies before 1980 and comes out as 1 January 1980, 00:00.
  ClampToDOS(&t);
  return RTXTime::GetDOSDateTime(&t);
}

// Rounds up: 0 bytes need 0 blocks, 512 need 1 and 513 need 2.
unsigned long TarHeader::BlockCount() const { return (Size() + 511) / 512; }

unsigned long TarHeader::Sum() const {
  unsigned long sum = 0;
  for (unsigned char b : block) sum += b;
  return sum;
}

unsigned long TarHeader::ComputeCheckSum() const {
  unsigned long sum = Sum();
  // Swaps each stored byte for a blank (32), so the result does not depend on what the field
  // holds; an all-zero block gives 8 * 32 = 256.
  for (int i = M_AtChksum; i < M_AtChksum + 8; ++i) sum = sum - block[i] + ' ';
  return sum;
}

int TarHeader::Check() const {
  unsigned long stored, size, mtime;
  // An all-zero block fails here, having no checksum digits, so the end of an archive has to be
  // recognised with IsBlank.
  if (!ReadOctal(M_AtChksum, 8, &stored) || stored != ComputeCheckSum()) return ERR_DATA_CORRUPTED;
  if (!ReadOctal(M_AtSize, 12, &size) || !ReadOctal(M_AtMtime, 12, &mtime))
    return ERR_DATA_CORRUPTED;
  return 0;
}

void TarHeader::Dump() const {
  for (Field const& f : M_Fields) {
    char const* text = reinterpret_cast<char const*>(block + f.offset);
    if (!f.numeric) {
      // With a non-zero last byte the whole field is shown, and the precision stops the print
      // there because no terminator need follow.
      int const shown = block[f.offset + f.length - 1] != 0
                            ? f.length
                            : static_cast<int>(strnlen(text, f.length));
      Printf("%-10s [%3d:%-.*s]\n", f.name, shown, shown, text);
      continue;
    }
    char copy[16];
    std::memcpy(copy, text, f.length);
    copy[f.length] = '\0';
    unsigned long value;
    ReadOctal(f.offset, f.length, &value);
    Printf("%-10s %-12.12s %12d %012o %08x\n", f.name, copy, static_cast<int>(value),
           static_cast<unsigned>(value), static_cast<unsigned>(value));
  }
}

int TarHeader::Read(int device) {
  if (device < 0) return ERR_NO_SCSI_DEVICE;
  int const status = SCSI::ReadTapeBlocks(static_cast<unsigned>(device), block, 1);
  // The zeroed block also satisfies IsBlank, so callers must look at the status before taking it
  // for the end of an archive.
  if (status != 0) Zero();
  return status;
}
