// Text conversion between UTF-8, the recorder's internal form of every name.
#include "file/filelib/codepage/CodePage.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "file/filelib/codepage/CodePageTables.h"
#include "platform/kernel/OS.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// A conversion that stopped early still answers 0 if it wrote anything, and an empty source
// answers -1. To learn whether all was converted, compare the returned source length with the one
// given.
int Status(long written) { return written > 0 ? 0 : -1; }

// Writes a character as UTF-8 when it fits; its length, or 0.
int PutUTF8(uint32_t u, char* dst, long room) {
  if (u < 0x80) {
    if (room < 1) return 0;
    dst[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    if (room < 2) return 0;
    dst[0] = static_cast<char>(0xC0 | (u >> 6));
    dst[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  // Three bytes are enough, as every set read here yields 16-bit values. U+20AC becomes E2 82 AC.
  if (room < 3) return 0;
  dst[0] = static_cast<char>(0xE0 | ((u >> 12) & 0x0F));
  dst[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  dst[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

// Decodes the next UTF-8 character: the bytes it takes (0 when the whole
// sequence is not in the source). A sequence broken by a byte that is not a
// continuation gives U+FFFD and takes the bytes before that one.
int GetUTF8(unsigned char const* s, long available, uint32_t* u) {
  int const length = utf8_char_len(s[0]);
  // An incomplete sequence at the end is left unread, so a caller working in blocks can pass it
  // again with the bytes that follow.
  if (length > available) return 0;
  if (length == 1) {
    // A stray continuation byte is no character.
    *u = s[0] < 0x80 ? s[0] : kReplacement;
    return 1;
  }
  // Strips the length marker from the first byte; each continuation byte then adds six bits.
  uint32_t value = s[0] & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (int i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      *u = kReplacement;
      // Only the bytes before the offending one are taken, so that one is read afresh: in E3 41 42
      // the E3 gives U+FFFD and 41 is still read as A.
      return i;
    }
    value = (value << 6) | (s[i] & 0x3F);
  }
  *u = value;
  return length;
}

// The lowest byte whose table value is the character, or -1.
int FindByte(uint16_t const* table, uint32_t u) {
  // The tables hold 16-bit values, so a larger character cannot be in them.
  if (u > 0xFFFF) return -1;
  for (int b = 0; b < 256; ++b)
    if (table[b] == u) return b;
  return -1;
}

// The Shift-JIS code of a character: a single byte (below 0x100) or a
// double-byte code; -1 without one.
long FindSJIS(uint32_t u) {
  // 0xFFFF ends each table, so it cannot be looked up as a character.
  if (u > 0xFFFF || u == 0xFFFF) return -1;
  struct Range {
    uint16_t const* table;
    long base;
  };
  // The single-byte table comes first, so a character found in several gets its shortest code. The
  // base turns an index back into a code: index 0x40 of the second table is 0x8140.
  static Range const list[] = {{sjis00tou, 0}, {sjis81tou, 0x8100}, {sjise0tou, 0xE000}};
  for (Range const& r : list)
    for (long i = 0; r.table[i] != 0xFFFF; ++i)
      if (r.table[i] == u) return r.base + i;
  return -1;
}

// JIS X 0208 row and cell (each 0x21-0x7E) to Shift-JIS.
unsigned short JISToSJIS(unsigned j1, unsigned j2) {
  // Two JIS rows share one Shift-JIS lead byte; the odd row takes the lower trail bytes and the
  // even row the upper ones. Row 0x24, cell 0x22 gives 0x12 + 0x70 = 0x82 and 0x22 + 0x7E = 0xA0,
  // so 0x82A0. The step from 0x1F to 0x20 leaves out trail byte 0x7F, and the one from 0x70 to
  // 0xB0 leaves out leads 0xA0 to 0xDF.
  unsigned const s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  unsigned const s2 = j2 + ((j1 & 1) != 0 ? (j2 <= 0x5F ? 0x1F : 0x20) : 0x7E);
  return static_cast<unsigned short>((s1 << 8) | (s2 & 0xFF));
}

// Shift-JIS to JIS X 0208 row and cell.
void SJISToJIS(long code, unsigned* j1, unsigned* j2) {
  unsigned const s1 = static_cast<unsigned>(code >> 8) & 0xFF;
  unsigned const s2 = static_cast<unsigned>(code) & 0xFF;
  // A trail byte up to 0x9E belongs to the odd row of the pair. 0x8140 gives (0x81 - 0x70) * 2 - 1
  // = 0x21 and 0x40 - 0x1F = 0x21, undoing JISToSJIS.
  unsigned const adjust = s2 <= 0x9E ? 1 : 0;
  unsigned const row = s1 <= 0x9F ? 0x70 : 0xB0;
  unsigned const col = adjust != 0 ? (s2 < 0x80 ? 0x1F : 0x20) : 0x7E;
  *j1 = ((s1 - row) * 2 - adjust) & 0xFF;
  *j2 = (s2 - col) & 0xFF;
}

// One stretch of EUC-KR lead bytes. The table holds 94 characters for each lead, for the trail
// bytes 0xA1 to 0xFE.
struct KoreanTable {
  uint16_t const* table;
  int size;
  unsigned firstLead, lastLead;
};
// Each size must be 94 times the number of leads, since euc_kr_to_utf8 indexes by lead and trail
// alone: 0xB0 to 0xC8 is 25 leads, and 25 * 94 = 2350. The lead ranges do not overlap, so at most
// one table answers for a lead.
KoreanTable const kKorean[] = {{EUCKR_SPECIAL, 1128, 0xA1, 0xAC},
                               {EUCKR_HANGUL, 2350, 0xB0, 0xC8},
                               {EUCKR_HANJA, 4888, 0xCA, 0xFD}};

// Null means that the set is not a one-byte one; the two convert functions then go on to their
// switch.
uint16_t const* OneByteTable(unsigned long encoding) {
  static uint16_t const* const iso[] = {iso1tou, iso2tou, iso3tou, iso4tou, iso5tou,
                                        iso6tou, iso7tou, iso8tou, iso9tou, iso10tou};
  // The numbers 0 to 9 index the list directly, so its order is part of the encoding numbers.
  if (encoding <= 9) return iso[encoding];
  switch (encoding) {
    case B_MAC_ROMAN_CONVERSION: return macromantou;
    case B_MS_WINDOWS_CONVERSION: return mswintou;
    case B_KOI8R_CONVERSION: return koi8rtou;
    case B_MS_WINDOWS_1251_CONVERSION: return mswin1251tou;
    case B_MS_DOS_866_CONVERSION: return msdos866tou;
    case B_MS_DOS_CONVERSION: return msdostou;
    default: return nullptr;
  }
}

// The conversion loop of every set: get reads one character at in
// (available bytes left) into *u and answers the bytes it took, 0 when the
// character is cut off at the end; put writes it (or the substitute) and
// answers the bytes written, 0 when they do not fit. It stops at the first
// character that is cut off or does not fit.
template <typename Get, typename Put>
int Convert(char const* src, long* srcLen, char* dst, long* dstLen, Get get, Put put) {
  // *srcLen and *dstLen come in as the bytes available and go out as the bytes read and written.
  auto const* in = reinterpret_cast<unsigned char const*>(src);
  long i = 0, o = 0;
  while (i < *srcLen && o < *dstLen) {
    uint32_t u = 0;
    int const n = get(in + i, *srcLen - i, &u);
    if (n == 0) break;
    int const w = put(u, dst + o, *dstLen - o);
    if (w == 0) break;
    // Both counts move only after the character has been written, so they end on whole characters
    // and the conversion can resume at src + *srcLen.
    i += n;
    o += w;
  }
  *srcLen = i;
  *dstLen = o;
  return Status(o);
}

// From UTF-8 into a set: put writes one character, with at least one byte
// of room.
template <typename Put>
int FromUTF8(char const* src, long* srcLen, char* dst, long* dstLen, Put put) {
  return Convert(src, srcLen, dst, dstLen, GetUTF8, put);
}

// From a set read here into UTF-8.
template <typename Get>
int ToUTF8(char const* src, long* srcLen, char* dst, long* dstLen, Get get) {
  return Convert(src, srcLen, dst, dstLen, get, PutUTF8);
}

}  // namespace

// ---- classes ----------------------------------------------------------------------------------

int utf8_char_len(unsigned char c) {
  // Judged by the first byte alone. A continuation byte, 0x80 to 0xBF, counts as length 1, so a
  // scan that lands on one still moves on.
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}
bool is_initial_sjis_byte(unsigned char c) {
  // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana, which must not swallow
  // the next byte.
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}
bool is_hankata_sjis_byte(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
bool is_initial_euc_set1_byte(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }
// 0x8E announces one half-width katakana in the byte after it.
bool is_initial_euc_set2_byte(unsigned char c) { return c == 0x8E; }
bool is_hankata(unsigned short u) { return u >= 0xFF61 && u <= 0xFF9F; }
// Goes by block, not by language: the Han characters from 0x4E00 are shared with Chinese, and
// full-width Latin letters from 0xFF00 count too. Hangul syllables do not. The short-name code
// picks Shift-JIS by this test.
bool is_unicode_japanese(unsigned short u) {
  return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3200 && u <= 0x3400) ||
         (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
         (u >= 0xFE30 && u <= 0xFE6F) || (u >= 0xFF00 && u <= 0xFFEF);
}

// The double-byte tables start at their first lead byte, so 0x82A0 is index 0x1A0 of the second. A
// code outside all three ranges is returned unchanged.
unsigned short sjis_to_u(unsigned short code) {
  if (code < 0x100) return sjis00tou[code];
  if (code >= 0x8100 && code < 0xA000) return sjis81tou[code - 0x8100];
  if (code >= 0xE000 && code < 0xF000) return sjise0tou[code - 0xE000];
  return code;
}

// Answers how many bytes the escape takes and sets the mode it selects. The third byte is skipped
// without being looked at, so ESC ( B and ESC ( J both lead to one-byte mode.
int skip_jis_escape(char next, bool* twoByte) {
  switch (next) {
    case '$': *twoByte = true; return 3;
    case '(': *twoByte = false; return 3;
    case 'K': *twoByte = true; return 0;
    default: *twoByte = false; return 0;
  }
}

// ---- one-byte sets ------------------------------------------------------------------------------

int one_to_utf8(uint16_t const* table, char const* src, long* srcLen, char* dst, long* dstLen,
                char) {
  return ToUTF8(src, srcLen, dst, dstLen, [&](unsigned char const* in, long, uint32_t* u) {
    *u = table[in[0]];
    return 1;
  });
}

int utf8_to_one(uint16_t const* table, char const* src, long* srcLen, char* dst, long* dstLen,
                char substitute) {
  return FromUTF8(src, srcLen, dst, dstLen, [&](uint32_t u, char* out, long) {
    // Every character costs exactly one byte, found or not, so the loop's guarantee of one free
    // byte is all the room needed.
    int const b = FindByte(table, u);
    out[0] = b < 0 ? substitute : static_cast<char>(b);
    return 1;
  });
}

// ---- Shift-JIS and EUC-JP -------------------------------------------------------------------

namespace {

// Shift-JIS and EUC-JP share the Shift-JIS tables. Reading: `lead` says
// whether a byte opens a two-byte code, `code` gives that code's Shift-JIS
// value.
template <typename Lead, typename Code>
auto ReadThroughSJIS(Lead lead, Code code) {
  // Captured by value, because the returned function outlives the parameters lead and code.
  return [=](unsigned char const* in, long available, uint32_t* u) {
    if (!lead(in[0])) {
      *u = sjis_to_u(in[0]);
      return 1;
    }
    // A lead byte alone at the end is left for the next call.
    if (available < 2) return 0;
    *u = sjis_to_u(code(in[0], in[1]));
    return 2;
  };
}

// Writing: the substitute for a character with no Shift-JIS code; `one`
// writes a single-byte code (and answers its length, 0 when it does not
// fit), `two` the two bytes of a double-byte code.
template <typename One, typename Two>
auto WriteThroughSJIS(char substitute, One one, Two two) {
  return [=](uint32_t u, char* out, long room) {
    long const code = FindSJIS(u);
    if (code < 0) {
      // One byte of room is certain here, since Convert calls only while some is left.
      out[0] = substitute;
      return 1;
    }
    // Only the caller knows how a single-byte code is written: Shift-JIS stores it as it is, while
    // EUC-JP puts a prefix before half-width katakana.
    if (code < 0x100) return one(static_cast<unsigned char>(code), out, room);
    if (room < 2) return 0;
    two(code, out);
    return 2;
  };
}

}  // namespace

int sjis_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, char) {
  return ToUTF8(src, srcLen, dst, dstLen,
                ReadThroughSJIS(is_initial_sjis_byte, [](unsigned char a, unsigned char b) {
                  return static_cast<unsigned short>((a << 8) | b);
                }));
}

int utf8_to_sjis(char const* src, long* srcLen, char* dst, long* dstLen, char substitute) {
  return FromUTF8(src, srcLen, dst, dstLen,
                  WriteThroughSJIS(
                      substitute,
                      [](unsigned char code, char* out, long) {
                        out[0] = static_cast<char>(code);
                        return 1;
                      },
                      [](long code, char* out) {
                        out[0] = static_cast<char>(code >> 8);
                        out[1] = static_cast<char>(code);
                      }));
}

// Taking 0x80 off both bytes of a pair leaves the JIS row and cell: A4 A2 becomes 24 22, then
// 0x82A0 in Shift-JIS. After 0x8E, the second byte already is the Shift-JIS code of a half-width
// katakana.
int euc_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, char) {
  auto const lead = [](unsigned char c) {
    return is_initial_euc_set1_byte(c) || is_initial_euc_set2_byte(c);
  };
  return ToUTF8(src, srcLen, dst, dstLen,
                ReadThroughSJIS(lead, [](unsigned char a, unsigned char b) {
                  if (is_initial_euc_set2_byte(a)) return static_cast<unsigned short>(b);
                  return JISToSJIS(a - 0x80u, b - 0x80u);
                }));
}

int utf8_to_euc(char const* src, long* srcLen, char* dst, long* dstLen, char substitute) {
  return FromUTF8(src, srcLen, dst, dstLen,
                  WriteThroughSJIS(
                      substitute,
                      [](unsigned char code, char* out, long room) {
                        if (!is_hankata_sjis_byte(code)) {
                          out[0] = static_cast<char>(code);
                          return 1;
                        }
                        // The prefix and the code are written together or not at all.
                        if (room < 2) return 0;
                        out[0] = static_cast<char>(0x8E);
                        out[1] = static_cast<char>(code);
                        return 2;
                      },
                      [](long code, char* out) {
                        // The reverse path of euc_to_utf8: 0x82A0 becomes 24 22 and is stored as
                        // A4 A2.
                        unsigned j1 = 0, j2 = 0;
                        SJISToJIS(code, &j1, &j2);
                        out[0] = static_cast<char>(j1 + 0x80);
                        out[1] = static_cast<char>(j2 + 0x80);
                      }));
}

// ---- JIS (ISO-2022-JP) ------------------------------------------------------------------------

int jis_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, long* state, char) {
  // This has its own loop because an escape takes source bytes and writes nothing, which Convert
  // would take for a full destination.
  auto const* in = reinterpret_cast<unsigned char const*>(src);
  // The mode is carried between calls through *state, so a text may be split between an escape and
  // its characters. A null state starts in one-byte mode.
  bool twoByte = state != nullptr && *state == kJISTwoByteState;
  long i = 0, o = 0;
  while (i < *srcLen) {
    if (in[i] == 0x1B && i + 1 < *srcLen) {
      bool mode = twoByte;
      int const skip = skip_jis_escape(static_cast<char>(in[i + 1]), &mode);
      if (skip > 0) {
        if (i + skip >= *srcLen) break;  // the escape must have a byte after it
        twoByte = mode;
        i += skip;
        continue;
      }
      twoByte = mode;
    }
    unsigned short code = in[i];
    int n = 1;
    if (twoByte) {
      // Half a pair at the end stays unread, and the mode saved in *state lets the next call
      // finish it.
      if (i + 1 >= *srcLen) break;
      code = JISToSJIS(in[i], in[i + 1]);
      n = 2;
    }
    int const w = PutUTF8(sjis_to_u(code), dst + o, *dstLen - o);
    // The loop does not test the room itself; PutUTF8 answers 0 once the character no longer fits.
    if (w == 0) break;
    i += n;
    o += w;
  }
  if (state != nullptr) *state = twoByte ? kJISTwoByteState : 0;
  *srcLen = i;
  *dstLen = o;
  return Status(o);
}

int utf8_to_jis(char const* src, long* srcLen, char* dst, long* dstLen, long* state,
                char substitute) {
  // Escapes are written only when the mode changes. From one-byte mode, an A followed by the
  // character of row 0x24, cell 0x22 gives 41, 1B 24 42, 24 22. No closing escape is added at the
  // end; the mode goes out through *state.
  bool twoByte = state != nullptr && *state == kJISTwoByteState;
  int const status = FromUTF8(src, srcLen, dst, dstLen, [&](uint32_t u, char* out, long room) {
    // JIS X 0208 has no half-width katakana, so the full-width form is looked up instead. The
    // range test also keeps the table index within 0 to 62.
    if (u <= 0xFFFF && is_hankata(static_cast<unsigned short>(u)))
      u = kHankataToZenkataTable[u - 0xFF61];
    long const code = FindSJIS(u);
    if (code < 0) {
      out[0] = substitute;
      return 1;
    }
    int w = 0;
    if (code < 0x100) {
      if (twoByte) {
        // Three bytes of escape and one of text. Room is checked before the mode changes, so
        // twoByte always matches what has been written.
        if (room < 4) return 0;
        std::memcpy(out, "\x1B(J", 3);
        w = 3;
        twoByte = false;
      }
      out[w] = static_cast<char>(code);
      return w + 1;
    }
    if (room < 2) return 0;
    if (!twoByte) {
      // Three bytes of escape and the two of the pair, again checked before the mode changes.
      if (room < 5) return 0;
      std::memcpy(out, "\x1B$B", 3);
      w = 3;
      twoByte = true;
    }
    unsigned j1 = 0, j2 = 0;
    SJISToJIS(code, &j1, &j2);
    out[w] = static_cast<char>(j1);
    out[w + 1] = static_cast<char>(j2);
    return w + 2;
  });
  if (state != nullptr) *state = twoByte ? kJISTwoByteState : 0;
  return status;
}

// ---- UTF-16 and EUC-KR ------------------------------------------------------------------------

int unicode_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, char) {
  // An odd last byte is never read.
  return ToUTF8(src, srcLen, dst, dstLen, [](unsigned char const* in, long available, uint32_t* u) {
    if (available < 2) return 0;
    *u = static_cast<uint32_t>((in[0] << 8) | in[1]);
    return 2;
  });
}

int utf8_to_unicode(char const* src, long* srcLen, char* dst, long* dstLen, char substitute) {
  return FromUTF8(src, srcLen, dst, dstLen, [&](uint32_t u, char* out, long room) {
    if (room < 2) return 0;
    // Characters beyond 16 bits are not split into surrogate pairs; each becomes one substitute
    // unit.
    if (u > 0xFFFF) u = static_cast<unsigned char>(substitute);
    // High byte first. The file-name overload in the short-name code swaps the pairs afterwards.
    out[0] = static_cast<char>(u >> 8);
    out[1] = static_cast<char>(u);
    return 2;
  });
}

int euc_kr_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, char substitute) {
  return ToUTF8(src, srcLen, dst, dstLen,
                [&](unsigned char const* in, long available, uint32_t* u) {
                  *u = in[0];
                  if (in[0] < 0x80) return 1;
                  if (available < 2) return 0;
                  unsigned const lead = in[0], trail = in[1];
                  *u = static_cast<unsigned char>(substitute);
                  // The trail must be checked before indexing: lead 0xB1 with trail 0xA1 is entry
                  // 94 of the Hangul table, and a trail below 0xA1 would point ahead of its row.
                  if (trail >= 0xA1 && trail <= 0xFE)
                    for (KoreanTable const& t : kKorean)
                      if (lead >= t.firstLead && lead <= t.lastLead)
                        *u = t.table[(lead - t.firstLead) * 94 + (trail - 0xA1)];
                  return 2;
                });
}

int utf8_to_euc_kr(char const* src, long* srcLen, char* dst, long* dstLen, char substitute) {
  return FromUTF8(src, srcLen, dst, dstLen, [&](uint32_t u, char* out, long room) {
    if (u < 0x80) {
      out[0] = static_cast<char>(u);
      return 1;
    }
    for (KoreanTable const& t : kKorean) {
      for (int j = 0; j < t.size; ++j) {
        if (t.table[j] != u) continue;
        // The character exists but does not fit, so the conversion stops here instead of writing
        // the substitute.
        if (room < 2) return 0;
        // Turns the index back into a pair: entry 95 of the Hangul table is lead 0xB0 + 1 and
        // trail 0xA1 + 1, B1 A2.
        out[0] = static_cast<char>(t.firstLead + j / 94);
        out[1] = static_cast<char>(0xA1 + j % 94);
        return 2;
      }
    }
    out[0] = substitute;
    return 1;
  });
}

// ---- selection by number ----------------------------------------------------------------------

int convert_to_utf8(unsigned long encoding, char const* src, long* srcLen, char* dst, long* dstLen,
                    long* state, char substitute) {
  // state is not tested, because only the JIS conversion uses it and that one accepts null.
  if (src == nullptr || dst == nullptr || srcLen == nullptr || dstLen == nullptr) return -1;
  if (uint16_t const* table = OneByteTable(encoding))
    return one_to_utf8(table, src, srcLen, dst, dstLen, substitute);
  switch (encoding) {
    case B_SJIS_CONVERSION: return sjis_to_utf8(src, srcLen, dst, dstLen, substitute);
    case B_EUC_CONVERSION: return euc_to_utf8(src, srcLen, dst, dstLen, substitute);
    case B_JIS_CONVERSION: return jis_to_utf8(src, srcLen, dst, dstLen, state, substitute);
    case B_UNICODE_CONVERSION: return unicode_to_utf8(src, srcLen, dst, dstLen, substitute);
    case B_EUC_KR_CONVERSION: return euc_kr_to_utf8(src, srcLen, dst, dstLen, substitute);
    // An unknown number leaves both lengths as they came in, so they must not be read as bytes
    // converted.
    default: return -1;
  }
}

int convert_from_utf8(unsigned long encoding, char const* src, long* srcLen, char* dst,
                      long* dstLen, long* state, char substitute) {
  if (src == nullptr || dst == nullptr || srcLen == nullptr || dstLen == nullptr) return -1;
  // One-byte sets are settled here, so the switch needs only the multi-byte ones. A new set has to
  // be added in convert_to_utf8 as well, or in OneByteTable, which serves both directions.
  if (uint16_t const* table = OneByteTable(encoding))
    return utf8_to_one(table, src, srcLen, dst, dstLen, substitute);
  switch (encoding) {
    case B_SJIS_CONVERSION: return utf8_to_sjis(src, srcLen, dst, dstLen, substitute);
    case B_EUC_CONVERSION: return utf8_to_euc(src, srcLen, dst, dstLen, substitute);
    case B_JIS_CONVERSION: return utf8_to_jis(src, srcLen, dst, dstLen, state, substitute);
    case B_UNICODE_CONVERSION: return utf8_to_unicode(src, srcLen, dst, dstLen, substitute);
    case B_EUC_KR_CONVERSION: return utf8_to_euc_kr(src, srcLen, dst, dstLen, substitute);
    default: return -1;
  }
}
