// Long names as UTF-16 and their 8.3 aliases.
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "file/filelib/codepage/CodePage.h"
#include "file/filelib/codepage/CodePageTables.h"
#include "platform/kernel/OS.h"

namespace {

// kIllegal makes the whole name fail, while kDropped only leaves the one character out.
constexpr int kIllegal = -1;
constexpr int kDropped = -2;

// Reads unit i from two bytes, low byte first. It checks no bounds, so the caller must keep i
// within the text or stop at the zero unit.
unsigned Unit(unsigned char const* utf16le, unsigned long i) {
  return utf16le[2 * i] | (utf16le[2 * i + 1] << 8);
}

// The lowest code page 437 byte of a UTF-16 unit, or -1.
int Cp437(unsigned unit) {
  for (int b = 0; b < 256; ++b)
    if (msdostou[b] == unit) return b;
  return -1;
}

// A code page 437 byte as the short-name rules take it.
int ShortChar(int c) {
  if (c < 0x80) {
    // strchr also finds the terminating zero of its list, so c != 0 is tested as well; a zero byte
    // falls through to kDropped.
    if (std::strchr("\\/:*?\"<>|", c) != nullptr && c != 0) return kIllegal;
    if (std::strchr("+,;=[]", c) != nullptr && c != 0) return '_';
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (std::strchr("!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~", c) != nullptr && c != 0)
      return c;
    // This takes the space, the dot and the control characters: "MY SONG" becomes "MYSONG".
    return kDropped;
  }
  // lower and upper are parallel: the byte at an index of lower becomes the byte at the same index
  // of upper, as 0x81 becomes 0x9A. Keep both at eight entries, the bound of the loop below.
  static unsigned char const lower[] = {0x81, 0x82, 0x84, 0x86, 0x87, 0x91, 0x94, 0xA4};
  static unsigned char const upper[] = {0x9A, 0x90, 0x8E, 0x8F, 0x80, 0x92, 0x99, 0xA5};
  static unsigned char const replaced[] = {0x83, 0x85, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x93,
                                           0x95, 0x96, 0x97, 0x98, 0xA0, 0xA1, 0xA2, 0xA3};
  for (int i = 0; i < 8; ++i) {
    if (c == lower[i]) return upper[i];
    if (c == upper[i]) return c;
  }
  for (unsigned char r : replaced)
    if (c == r) return '_';
  return kDropped;
}

// Lower-case letters are not in the list, so a name holding one needs a long name. The zero test
// is needed because strchr would match the list's own terminator.
bool Kept(unsigned char c) {
  return c != 0 &&
         std::strchr("!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~", c) != nullptr;
}

// The "~n" suffix: its text and length.
int Suffix(int n, char* text) { return std::snprintf(text, 8, "~%d", n % 1000000); }

}  // namespace

int unicode_to_utf8(unsigned char const* utf16be, unsigned long length, unsigned char* utf8,
                    unsigned long room) {
  long srcLen = static_cast<long>(length);
  long dstLen = static_cast<long>(room);
  long state = 0;
  int const status = convert_to_utf8(B_UNICODE_CONVERSION, reinterpret_cast<char const*>(utf16be),
                                     &srcLen, reinterpret_cast<char*>(utf8), &dstLen, &state, 0x1A);
  // The converter stops before a character that does not fit, so fewer bytes taken than given
  // means the name was cut.
  if (static_cast<unsigned long>(srcLen) < length) {
    std::printf("Name is too long (%lx < %lx)\n", static_cast<unsigned long>(srcLen), length);
    return -1;
  }
  return status;
}

int utf8_to_unicode(char const* utf8, unsigned char* utf16le, unsigned long room) {
  if (utf8 == nullptr || utf16le == nullptr) return -1;
  // The terminator is counted in, so the result ends in a zero unit and its size covers it: "AB"
  // returns 6.
  long const given = static_cast<long>(std::strlen(utf8)) + 1;
  long srcLen = given;
  long dstLen = static_cast<long>(room);
  long state = 0;
  int const status = convert_from_utf8(B_UNICODE_CONVERSION, utf8, &srcLen,
                                       reinterpret_cast<char*>(utf16le), &dstLen, &state, 0x1A);
  // The converter writes the high byte first; the swap makes the units little-endian. It runs
  // before the length check, so a cut name is swapped too.
  for (long i = 0; i + 1 < dstLen; i += 2) std::swap(utf16le[i], utf16le[i + 1]);
  if (srcLen < given) {
    std::printf("Name is too long (%lx < %lx)\n", static_cast<unsigned long>(srcLen),
                static_cast<unsigned long>(given));
    return -1;
  }
  return status != 0 ? status : static_cast<int>(dstLen);
}

bool requires_long_name(char const* utf8, unsigned char const* utf16le) {
  if (utf16le != nullptr) {
    // The units must end in a zero unit, as no length is passed.
    for (unsigned long i = 0; Unit(utf16le, i) != 0; ++i) {
      if (is_unicode_japanese(static_cast<unsigned short>(Unit(utf16le, i)))) {
        std::printf("All Japanese names require long file names for now\n");
        return true;
      }
    }
  }
  if (utf8 == nullptr) return false;
  auto const* s = reinterpret_cast<unsigned char const*>(utf8);
  int i = 0;
  // "KICK.WAV" passes every test and needs no long name, while "Kick.WAV" stops here at the
  // lower-case i.
  for (; i < 8 && s[i] != 0 && s[i] != '.'; ++i)
    if (!Kept(s[i])) return true;
  if (s[i] == 0) return false;
  if (s[i] != '.') return true;  // a ninth base character
  ++i;
  if (s[i] == 0) return true;  // ends in a dot
  for (int e = 0; e < 3; ++e, ++i) {
    if (s[i] == 0) return false;
    if (!Kept(s[i])) return true;
  }
  // A fourth extension character, as in "A.WAVE", needs a long name.
  return s[i] != 0;
}

// Fills positions 0 to 7 with the base and 8 to 10 with the extension, writing only the characters
// it keeps, so the caller must have set all 11 to spaces. "my song.v2.wav" gives base MYSONG, cut
// at the first dot, and extension WAV, taken after the last. An illegal character returns an error
// with the field partly filled.
int generate_short_name_msdos(unsigned char const*, unsigned char const* utf16le,
                              unsigned long length, unsigned char* shortName) {
  unsigned long const count = length / 2;
  auto take = [&](unsigned unit, int* out) {
    int const c = Cp437(unit);
    *out = c < 0 ? kDropped : ShortChar(c);
    return *out != kIllegal;
  };
  unsigned long u = 0;
  int b = 0;
  while (b < 8 && u < count) {
    unsigned const unit = Unit(utf16le, u++);
    if (unit == 0) return 0;
    if (unit == '.') {
      // Dots ahead of the first kept character are skipped, not taken as the end of the base.
      if (b == 0) continue;
      break;
    }
    int c = 0;
    if (!take(unit, &c)) return kCodePageBadValue;
    if (c != kDropped) shortName[b++] = static_cast<unsigned char>(c);
  }
  unsigned long dot = count;
  for (unsigned long i = count; i-- > 0;) {
    if (Unit(utf16le, i) == '.') {
      dot = i;
      break;
    }
  }
  if (dot == count) return 0;
  int e = 8;
  for (unsigned long v = dot + 1; e < 11 && v < count; ++v) {
    unsigned const unit = Unit(utf16le, v);
    if (unit == 0) break;
    int c = 0;
    if (!take(unit, &c)) return kCodePageBadValue;
    if (c != kDropped) shortName[e++] = static_cast<unsigned char>(c);
  }
  return 0;
}

int generate_short_name_sjis(unsigned char const* utf8, unsigned char const*, unsigned long length,
                             unsigned char* shortName) {
  // Sized from the UTF-16 byte length, since a character takes at most two bytes in Shift-JIS and
  // at least two in UTF-16.
  auto* work = new (std::nothrow) unsigned char[length + 1];
  int status = 0;
  if (work == nullptr) {
    status = kCodePageNoMemory;
  } else {
    long const given = static_cast<long>(std::strlen(reinterpret_cast<char const*>(utf8))) + 1;
    long srcLen = given;
    long dstLen = static_cast<long>(length);
    long state = 0;
    status = convert_from_utf8(B_SJIS_CONVERSION, reinterpret_cast<char const*>(utf8), &srcLen,
                               reinterpret_cast<char*>(work), &dstLen, &state, 0x1A);
    if (status == 0 && srcLen < given) status = kCodePageBadValue;
    if (status == 0) {
      long const n = dstLen;
      long p = 0;
      while (p < n && work[p] == '.') ++p;
      // One field: positions from..to-1, a double-byte character kept whole.
      auto field = [&](int from, int to) {
        int pos = from;
        while (pos < to && p < n) {
          unsigned char const c = work[p];
          // False says the name has ended, so no extension is looked for.
          if (c == 0) return false;
          if (c == '.' && from == 0) break;
          if (is_initial_sjis_byte(c)) {
            // A double-byte character that would straddle the end of the field is left out whole,
            // and the position keeps its space.
            if (pos == to - 1 || p + 1 >= n) break;
            shortName[pos++] = c;
            shortName[pos++] = work[p + 1];
            p += 2;
            continue;
          }
          shortName[pos++] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
          ++p;
        }
        return true;
      };
      if (field(0, 8)) {
        long dot = -1;
        // Looking backwards byte by byte cannot hit half a character, because the second byte of a
        // Shift-JIS pair is 0x40 or above and a dot is 0x2E.
        for (long i = n; i-- > p;) {
          if (work[i] == '.') {
            dot = i;
            break;
          }
        }
        if (dot >= 0) {
          p = dot + 1;
          field(8, 11);
        }
      }
    }
  }
  if (status < 0)
    std::printf("generate_short_name_sjis error: %lx (%s)\n",
                static_cast<unsigned long>(static_cast<unsigned>(status)), std::strerror(status));
  delete[] work;
  return status;
}

int generate_short_name(unsigned char const* utf8, unsigned char const* utf16le,
                        unsigned long length, unsigned char* shortName, int* encoding) {
  if (encoding == nullptr || utf8 == nullptr || shortName == nullptr) return kCodePageBadValue;
  // Both generators write only the positions they fill and rely on these spaces for the rest.
  std::memset(shortName, ' ', 11);
  *encoding = B_MS_DOS_CONVERSION;
  if (utf16le != nullptr)
    for (unsigned long i = 0; i < length / 2; ++i)
      if (is_unicode_japanese(static_cast<unsigned short>(Unit(utf16le, i))))
        *encoding = B_SJIS_CONVERSION;
  int const status =
      *encoding == B_SJIS_CONVERSION
          ? generate_short_name_sjis(utf8, utf16le, length, shortName)
          : (utf16le == nullptr ? kCodePageBadValue
                                : generate_short_name_msdos(utf8, utf16le, length, shortName));
  // A name whose characters were all dropped, such as three spaces, would leave an empty field; it
  // becomes "_".
  if (status == 0 && std::memcmp(shortName, "           ", 11) == 0) shortName[0] = '_';
  return status;
}

// Puts the suffix right after the base, or over its end when the base is long. For n = 1,
// "ABCDEFGH" becomes "ABCDEF~1" and "AB" becomes "AB~1".
int munge_short_name_english(unsigned char* shortName, int n) {
  char suffix[8];
  int const length = Suffix(n, suffix);
  int i = 7 - length;
  while (shortName[i] == ' ' && i > 0) --i;
  ++i;
  std::memcpy(shortName + i, suffix, static_cast<size_t>(length));
  return 0;
}

int munge_short_name_sjis(unsigned char* shortName, int n) {
  char suffix[8];
  int const length = Suffix(n, suffix);
  int at = 0;
  for (int p = 0; p < 8;) {
    // at ends up as the last character start that leaves room for the suffix. With "~1" and a
    // double-byte character at 5 and 6, the suffix goes to 5, so the pair is not split, and
    // position 7 is blanked below.
    if (p <= 8 - length) at = p;
    if (shortName[p] == ' ') break;
    p += is_initial_sjis_byte(shortName[p]) ? 2 : 1;
  }
  std::memcpy(shortName + at, suffix, static_cast<size_t>(length));
  for (int p = at + length; p < 8; ++p) shortName[p] = ' ';
  return 0;
}

int munge_short_name1(unsigned char* shortName, int n, int encoding) {
  if (encoding == B_MS_DOS_CONVERSION) return munge_short_name_english(shortName, n);
  if (encoding == B_SJIS_CONVERSION) return munge_short_name_sjis(shortName, n);
  return kCodePageBadValue;
}

int munge_short_name2(unsigned char* shortName, int encoding) {
  // The number comes from the clock, 1 to 99999, so the suffix takes at most six of the eight
  // positions. Nothing here checks that the alias is free.
  int n = static_cast<int>(system_time() % 100000);
  if (n == 0) n = 1;
  return munge_short_name1(shortName, n, encoding);
}

int msdos_to_utf8(unsigned char const* shortName, unsigned char* utf8, unsigned long room) {
  // Eight base characters, the dot, three extension characters and the terminator make 13.
  char name[13];
  int k = 0;
  for (int i = 0; i < 8 && shortName[i] != ' '; ++i)
    name[k++] = static_cast<char>(i == 0 && shortName[i] == 0x05 ? 0xE5 : shortName[i]);
  if (shortName[8] != ' ') {
    name[k++] = '.';
    for (int i = 8; i < 11 && shortName[i] != ' '; ++i) name[k++] = static_cast<char>(shortName[i]);
  }
  name[k++] = 0;
  // The length includes the terminator, so it is converted along with the name.
  long srcLen = k;
  long dstLen = static_cast<long>(room);
  long state = 0;
  return convert_to_utf8(B_MS_DOS_CONVERSION, name, &srcLen, reinterpret_cast<char*>(utf8), &dstLen,
                         &state, 0x1A);
}
