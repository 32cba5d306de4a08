// Code-page conversion checked against the system's iconv where the tables
// follow the published mappings, and the recorder's own deviations case by
// case; short names case by case and against mtools.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "file/filelib/codepage/CodePage.h"
#include "tests/support/FatTools.h"
#include "tests/support/TempMachineRoot.h"

namespace {

// Encodes up to U+FFFF in at most three bytes: 0x3042 gives E3 81 82. Zero gives a string of one
// zero byte, not an empty one, and the comparisons below need that difference.
std::string Utf8(uint32_t u) {
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

// Both lengths go in as limits and come back as results: bytes available become bytes consumed,
// and room becomes bytes written. The status is dropped, so tests of failures call the converter
// directly. Without a state from the caller, each call starts in state 0.
std::string To(unsigned long encoding, std::string const& in, long* state = nullptr) {
  char out[256];
  long srcLen = static_cast<long>(in.size()), dstLen = sizeof out, st = 0;
  convert_to_utf8(encoding, in.data(), &srcLen, out, &dstLen, state != nullptr ? state : &st, '?');
  return std::string(out, static_cast<size_t>(dstLen));
}

// The opposite direction with the same conventions; a character the target set lacks becomes '?'.
std::string From(unsigned long encoding, std::string const& in, long* state = nullptr) {
  char out[256];
  long srcLen = static_cast<long>(in.size()), dstLen = sizeof out, st = 0;
  convert_from_utf8(encoding, in.data(), &srcLen, out, &dstLen, state != nullptr ? state : &st,
                    '?');
  return std::string(out, static_cast<size_t>(dstLen));
}

// The reference converter's UTF-8 for some bytes; empty when it refuses.
std::string Iconv(char const* from, std::string const& in) {
  // iconv_open names the target first and the source second.
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char out[64];
  char* ip = const_cast<char*>(in.data());
  char* op = out;
  size_t il = in.size(), ol = sizeof out;
  // The descriptor is closed before the result is judged, so the refusing path releases it too.
  size_t const r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // An invalid or incomplete sequence returns -1; bytes left over are refused as well, so a
  // partial conversion is not taken for a reference.
  if (r == static_cast<size_t>(-1) || il != 0) return "";
  return std::string(out, static_cast<size_t>(op - out));
}

// Pairs the recorder's encoding number with iconv's name for the same set. A byte listed in own is
// not looked up in iconv at all.
struct OneByteSet {
  unsigned long encoding;
  char const* iconvName;
  std::map<int, uint32_t> own;  // where the recorder's table is its own
};

TEST(CodePage, OneByteSetsFollowThePublishedMappingsWithTheirOwnExceptions) {
  // Maps each listed byte to the character of the same number, 0xA1 to U+00A1. It mostly serves
  // cells a published set leaves unassigned, where iconv gives no answer.
  auto same = [](std::initializer_list<int> bytes) {
    std::map<int, uint32_t> m;
    for (int b : bytes) m[b] = static_cast<uint32_t>(b);
    return m;
  };
  std::map<int, uint32_t> arabic = same(
      {0xA1, 0xA2, 0xA3, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2,
       0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE, 0xC0, 0xDB, 0xDC, 0xDD,
       0xDE, 0xDF, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF});
  // The ASCII digit bytes stand for Arabic-Indic digits here: 0x35 becomes U+0665.
  for (int d = 0; d < 10; ++d) arabic[0x30 + d] = 0x0660 + static_cast<uint32_t>(d);
  std::map<int, uint32_t> greek = same({0xA4, 0xA5, 0xAA, 0xAE, 0xD2, 0xFF});
  greek[0xA1] = 0x02BD;
  greek[0xA2] = 0x02BC;
  std::map<int, uint32_t> hebrew = same({0xA1});
  // 0xBF to 0xDE is the unassigned block between the Hebrew set's signs and its letters, 32 bytes
  // in all.
  for (int b = 0xBF; b <= 0xDE; ++b) hebrew[b] = static_cast<uint32_t>(b);
  hebrew[0xAF] = 0x203E;
  for (int b : {0xFB, 0xFC, 0xFF}) hebrew[b] = static_cast<uint32_t>(b);
  OneByteSet const sets[] = {
      {0, "ISO-8859-1", {}},
      {1, "ISO-8859-2", {}},
      {2, "ISO-8859-3", same({0xA5, 0xAE, 0xBE, 0xC3, 0xD0, 0xE3, 0xF0})},
      {3, "ISO-8859-4", {}},
      {4, "ISO-8859-5", {}},
      {5, "ISO-8859-6", arabic},
      {6, "ISO-8859-7", greek},
      {7, "ISO-8859-8", hebrew},
      {8, "ISO-8859-9", {}},
      {9,
       "ISO-8859-10",
       {{0xAA, 0x0112},
        {0xB3, 0x01F5},
        {0xBD, 0x02C9},
        {0xCF, 0x012A},
        {0xD0, 0x0110},
        {0xEF, 0x012B},
        {0xF0, 0x0111}}},
      {10, "MACINTOSH", {{0xBD, 0x2126}, {0xDB, 0x00A4}, {0xF0, 0xF8FF}, {0xC6, 0x2206}}},
      {14, "CP1252", same({0x81, 0x8D, 0x8F, 0x90, 0x9D})},
      {16, "KOI8-R", {{0x1F, 0}}},
      {17, "CP1251", {{0x98, 0}}},
      {18, "CP866", {}},
      {19, "CP437", {}},
  };
  for (OneByteSet const& set : sets) {
    SCOPED_TRACE(set.iconvName);
    int mismatches = 0;
    for (int b = 0; b < 256; ++b) {
      std::string const byte(1, static_cast<char>(b));
      std::string const ours = To(set.encoding, byte);
      auto const own = set.own.find(b);
      // A byte that iconv refuses must be listed in own; otherwise the wanted text is empty and
      // the byte shows up as a mismatch.
      std::string const want =
          own != set.own.end() ? Utf8(own->second) : Iconv(set.iconvName, byte);
      // The count rises only for a real difference, because && stops before it otherwise. The
      // first four are reported one by one and the rest only through the total.
      if (ours != want && ++mismatches < 5) ADD_FAILURE() << std::hex << "byte " << b;
      // Back from UTF-8: the lowest byte with that character.
      std::string const back = From(set.encoding, ours);
      // The way back need not return b, as two bytes can share a character. In KOI8-R here 0x1F
      // and 0x00 both give zero, so 0x1F comes back as 0x00, which is why the last check is "not
      // above b" and not equality.
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(To(set.encoding, back), ours);
      EXPECT_LE(static_cast<unsigned char>(back[0]), b);
    }
    EXPECT_EQ(mismatches, 0);
  }
  // ISO 8859-1 and the euro sign.
  EXPECT_EQ(To(0, "\xE9"), "\xC3\xA9");
  EXPECT_EQ(From(0, "\xC3\xA9"), "\xE9");
  // ISO 8859-1 has no euro sign, so the substitute appears.
  EXPECT_EQ(From(0, "\xE2\x82\xAC"), "?");
}

TEST(CodePage, ShiftJISAndEUCKRFollowTheirMappings) {
  int compared = 0, mismatches = 0;
  for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
    // 0xA0 to 0xDF are not lead bytes in Shift-JIS; half-width katakana sit there as single bytes.
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      unsigned short const code = static_cast<unsigned short>((lead << 8) | trail);
      std::string const bytes{static_cast<char>(lead), static_cast<char>(trail)};
      // Three codes differ from iconv's answer: 0x815F gives a plain backslash, 0x8160 the
      // full-width tilde and 0x817C a plain hyphen.
      std::map<unsigned, uint32_t> const own = {{0x815F, 0x5C}, {0x8160, 0xFF5E}, {0x817C, 0x2D}};
      std::string expected = Iconv("SHIFT_JIS", bytes);
      if (own.count(code) != 0) expected = Utf8(own.at(code));
      if (expected.empty()) expected = std::string(1, '\0');  // unassigned
      std::string const ours = To(B_SJIS_CONVERSION, bytes);
      ++compared;
      if (ours != expected && ++mismatches < 5) ADD_FAILURE() << std::hex << code;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Guards against loops that pass by comparing too little. 47 lead bytes with 188 trail bytes
  // each make 8836 pairs.
  EXPECT_GT(compared, 7000);
  // Single bytes: ASCII, half-width katakana, the rest as themselves.
  EXPECT_EQ(To(B_SJIS_CONVERSION, "\\~"), "\\~");
  EXPECT_EQ(To(B_SJIS_CONVERSION, "\xB1"), Utf8(0xFF71));
  // A code without a mapping comes back as its own number, both for a single byte and for 0xF040
  // in the user-defined area.
  EXPECT_EQ(sjis_to_u(0x80), 0x80);
  EXPECT_EQ(sjis_to_u(0xF040), 0xF040);

  // The counter is shared with the Shift-JIS half and has to start again.
  mismatches = 0;
  for (unsigned lead = 0xA1; lead <= 0xFD; ++lead) {
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      std::string const bytes{static_cast<char>(lead), static_cast<char>(trail)};
      unsigned const code = (lead << 8) | trail;
      // Lead bytes 0xAD to 0xAF and 0xC9 have no table. Such a pair gives one '?' for both bytes,
      // while an empty cell inside a table gives a zero byte.
      bool const inTables = lead <= 0xAC || (lead >= 0xB0 && lead <= 0xC8) || lead >= 0xCA;
      std::string expected = inTables ? Iconv("EUC-KR", bytes) : "?";
      // A2E6 and A2E7 are unassigned here; A2E8 came into the standard later.
      if (code == 0xA2E6 || code == 0xA2E7 || code == 0xA2E8) expected = std::string(1, '\0');
      // The Hangul filler is fixed here by hand, whatever iconv answers for it.
      if (code == 0xA4D4) expected = Utf8(0x3164);
      if (expected.empty()) expected = std::string(1, '\0');  // an unassigned cell
      if (To(B_EUC_KR_CONVERSION, bytes) != expected && ++mismatches < 5)
        ADD_FAILURE() << std::hex << code;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(To(B_EUC_KR_CONVERSION, "\xB0\xA1"), Utf8(0xAC00));
  EXPECT_EQ(From(B_EUC_KR_CONVERSION, Utf8(0xAC00)), "\xB0\xA1");
  // The substitute uses up both bytes: 0x41 after the unknown lead does not come out as a second
  // "A".
  EXPECT_EQ(To(B_EUC_KR_CONVERSION, "A\x81\x41"), "A?");  // outside the tables
}

TEST(CodePage, JapaneseSetsAndTheirCases) {
  std::string const hiraganaA = Utf8(0x3042);
  EXPECT_EQ(To(B_SJIS_CONVERSION, "\x82\xA0"), hiraganaA);
  EXPECT_EQ(From(B_SJIS_CONVERSION, hiraganaA), "\x82\xA0");
  // A lead byte at the end is left for the next call.
  char out[16];
  long srcLen = 3, dstLen = sizeof out, state = 0;
  EXPECT_EQ(convert_to_utf8(B_SJIS_CONVERSION, "A\x82\xA0", &srcLen, out, &dstLen, &state, '?'), 0);
  EXPECT_EQ(srcLen, 3);
  // Both lengths were overwritten by the previous call and must be set again. With two bytes the
  // lead 0x82 stands alone: the call still succeeds but reports one byte consumed, and the caller
  // has to present the other again with its trail.
  srcLen = 2;
  dstLen = sizeof out;
  EXPECT_EQ(convert_to_utf8(B_SJIS_CONVERSION, "A\x82", &srcLen, out, &dstLen, &state, '?'), 0);
  EXPECT_EQ(srcLen, 1);

  EXPECT_EQ(To(B_EUC_CONVERSION, "\xA4\xA2"), hiraganaA);
  // In EUC-JP 0x8E announces a half-width katakana, and the byte after it is the Shift-JIS single
  // byte.
  EXPECT_EQ(To(B_EUC_CONVERSION, "\x8E\xB1"), Utf8(0xFF71));
  EXPECT_EQ(From(B_EUC_CONVERSION, hiraganaA), "\xA4\xA2");
  EXPECT_EQ(From(B_EUC_CONVERSION, Utf8(0xFF71)), "\x8E\xB1");
  // Every double-byte Shift-JIS character goes to EUC-JP as the reference
  // has it, and back. (Characters below U+0100 take the single-byte table
  // first, as the search order has it; 0x8160 is the recorder's own wave
  // dash, U+FF5E.)
  int mismatches = 0;
  for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      unsigned const code = (lead << 8) | trail;
      uint32_t const u = sjis_to_u(static_cast<unsigned short>(code));
      // The test for u below 0x100 also drops cells that map to zero.
      if (trail == 0x7F || u < 0x100 || code == 0x8160) continue;
      std::string const euc = From(B_EUC_CONVERSION, Utf8(u));
      // Two independent checks: iconv must read our EUC-JP as the same character, and our own
      // decoder must as well. An error made alike in both of our directions is caught by the
      // first.
      if ((Iconv("EUC-JP", euc) != Utf8(u) || To(B_EUC_CONVERSION, euc) != Utf8(u)) &&
          ++mismatches < 5)
        ADD_FAILURE() << std::hex << code;
    }
  }
  EXPECT_EQ(mismatches, 0);

  long jis = 0;
  // ESC $ B opens two-byte mode, 24 22 is the character, and ESC ( J returns to single bytes
  // before the "a". Ending there leaves the state at 0.
  EXPECT_EQ(From(B_JIS_CONVERSION, hiraganaA + "a", &jis), "\x1B$B\x24\x22\x1B(Ja");
  EXPECT_EQ(jis, 0);
  // Starting in two-byte mode, the output has no opening escape, since the earlier piece of text
  // already carried it.
  jis = kJISTwoByteState;
  EXPECT_EQ(From(B_JIS_CONVERSION, hiraganaA + "a", &jis), "\x24\x22\x1B(Ja");
  jis = 0;
  // Half-width U+FF71 comes out as the full-width letter at 25 22. No closing escape is written at
  // the end of the input, so the state must be kept for the next piece.
  EXPECT_EQ(From(B_JIS_CONVERSION, Utf8(0xFF71), &jis), "\x1B$B\x25\x22");
  EXPECT_EQ(jis, kJISTwoByteState);
  jis = 0;
  EXPECT_EQ(To(B_JIS_CONVERSION, "\x1B$B\x24\x22\x1B(Ja", &jis), hiraganaA + "a");
  EXPECT_EQ(jis, 0);
  jis = 0;
  EXPECT_EQ(To(B_JIS_CONVERSION, "\x1B$B\x24\x22", &jis), hiraganaA);
  EXPECT_EQ(jis, kJISTwoByteState);
  // The state is deliberately not reset: from state 0 these two bytes would be read as the ASCII
  // characters $ and ".
  EXPECT_EQ(To(B_JIS_CONVERSION, "\x24\x22", &jis), hiraganaA);  // carried over
  jis = 0;
  EXPECT_EQ(Iconv("ISO-2022-JP", From(B_JIS_CONVERSION, hiraganaA + "a", &jis)), hiraganaA + "a");
}

TEST(CodePage, LengthsAndStatusesAtTheEdges) {
  char out[8];
  long srcLen = 1, dstLen = sizeof out, state = 0;
  // An encoding number outside the known ones fails before either length is touched, and so do the
  // null pointers below.
  EXPECT_EQ(convert_to_utf8(21, "A", &srcLen, out, &dstLen, &state, '?'), -1);
  EXPECT_EQ(srcLen, 1);
  EXPECT_EQ(dstLen, 8);
  EXPECT_EQ(convert_from_utf8(0, nullptr, &srcLen, out, &dstLen, &state, '?'), -1);
  EXPECT_EQ(convert_from_utf8(0, "A", &srcLen, nullptr, &dstLen, &state, '?'), -1);
  EXPECT_EQ(srcLen, 1);
  // The first character does not fit: nothing consumed, nothing written.
  srcLen = 2;
  // U+00E9 needs two bytes in UTF-8 and there is room for one. Both lengths must come back as
  // zero, since half a character may not be written.
  dstLen = 1;
  EXPECT_EQ(convert_to_utf8(0, "\xE9", &srcLen, out, &dstLen, &state, '?'), -1);
  EXPECT_EQ(dstLen, 0);
  EXPECT_EQ(srcLen, 0);
  // A source ending inside its first sequence.
  srcLen = 2;
  dstLen = sizeof out;
  // Nothing precedes the cut sequence, and the call fails with nothing consumed.
  EXPECT_EQ(convert_from_utf8(0, "\xE2\x82", &srcLen, out, &dstLen, &state, '?'), -1);
  EXPECT_EQ(srcLen, 0);
  // A broken sequence: the substitute, and the bytes after it convert.
  EXPECT_EQ(From(0,
                 "\xC3"
                 "A"),
            "?A");
  // UTF-16: big-endian units, an odd last byte never read.
  EXPECT_EQ(From(B_UNICODE_CONVERSION, "A" + Utf8(0x3042)), std::string("\0A\x30\x42", 4));
  // Three bytes hold one whole unit, 00 41, and half of the next. Two are consumed, and the call
  // counts as a success.
  srcLen = 3;
  dstLen = sizeof out;
  EXPECT_EQ(convert_to_utf8(B_UNICODE_CONVERSION, "\0A\x30", &srcLen, out, &dstLen, &state, '?'),
            0);
  EXPECT_EQ(srcLen, 2);
  EXPECT_EQ(std::string(out, static_cast<size_t>(dstLen)), "A");
  // Even "A" takes two bytes in UTF-16, so one byte of room is a failure.
  srcLen = 1;
  dstLen = 1;
  EXPECT_EQ(convert_from_utf8(B_UNICODE_CONVERSION, "A", &srcLen, out, &dstLen, &state, '?'), -1);
  // Characters beyond U+FFFF stay inside the destination.
  EXPECT_EQ(From(0,
                 "\xF0\x9F\x8E\xB5"
                 "A"),
            "?A");
}

// ---- long names and aliases ----------------------------------------------------------------

std::vector<unsigned char> Units(char const* utf8) {
  // A UTF-8 byte yields at most one two-byte unit, so twice the length plus two for the terminator
  // is enough.
  std::vector<unsigned char> u(2 * std::strlen(utf8) + 2);
  int const n = utf8_to_unicode(utf8, u.data(), u.size());
  EXPECT_GT(n, 0) << utf8;
  // A failed conversion returns -1, which as a size would be enormous; it becomes an empty vector
  // instead, after the expectation has reported it.
  u.resize(static_cast<size_t>(n > 0 ? n : 0));
  return u;
}

// Returns the alias in its directory form: eight bytes of base and three of extension, padded with
// spaces and without a dot. The buffer has no terminator, so the string is built by length.
std::string Alias(char const* utf8, int* encoding = nullptr, int* status = nullptr) {
  std::vector<unsigned char> const u = Units(utf8);
  unsigned char name[11];
  int enc = 0;
  int const s = generate_short_name(reinterpret_cast<unsigned char const*>(utf8), u.data(),
                                    u.size(), name, &enc);
  if (encoding != nullptr) *encoding = enc;
  if (status != nullptr) *status = s;
  return std::string(reinterpret_cast<char*>(name), 11);
}

TEST(ShortName, WhichNamesNeedLongEntries) {
  // A long entry is needed for lower case, a base over eight or an extension over three
  // characters, a second or trailing dot, a space, or a character outside ASCII. A tilde is no
  // reason, and neither is an empty name.
  struct Case {
    char const* name;
    bool needs;
  } const cases[] = {{"README.TXT", false}, {"readme.txt", true},   {"ABCDEFGHI", true},
                     {"A.B.C", true},       {"NAME.", true},        {"A.BCDE", true},
                     {"", false},           {"ABCDEFGH.TX", false}, {"A B", true},
                     {"TAKE~1.WAV", false}};
  for (Case const& c : cases) {
    std::vector<unsigned char> const u = Units(c.name);
    EXPECT_EQ(requires_long_name(c.name, u.data()), c.needs) << c.name;
  }
  std::string const japanese = Utf8(0x30C6) + "1.WAV";
  EXPECT_TRUE(requires_long_name(japanese.c_str(), Units(japanese.c_str()).data()));
}

TEST(ShortName, AliasesAndSuffixes) {
  // Spaces vanish, characters such as + and [ become underscores, and parts are cut to eight and
  // three: "a[b]c;d=e" turns into A_B_C_D_E and loses the E. With several dots the base stops at
  // the first and the extension starts after the last; a leading dot is skipped.
  struct Case {
    char const* name;
    char const* alias;
  } const cases[] = {{"readme.txt", "README  TXT"},
                     {"my file+1.wave", "MYFILE_1WAV"},
                     {"...", "_          "},
                     {"a[b]c;d=e.html", "A_B_C_D_HTM"},
                     {"Data.Backup.tar", "DATA    TAR"},
                     {"noext", "NOEXT      "},
                     {".profile", "PROFILE    "}};
  for (Case const& c : cases) {
    // The status starts at -2, a value the test does not expect, so that 0 can only come from the
    // call.
    int encoding = 0, status = -2;
    EXPECT_EQ(Alias(c.name, &encoding, &status), c.alias) << c.name;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(encoding, B_MS_DOS_CONVERSION);
  }
  // Accented letters through code page 437: raised, replaced or kept.
  EXPECT_EQ(Alias((Utf8(0xE9) + Utf8(0xE0) + Utf8(0xC9) + ".txt").c_str()), "\x90_\x90     TXT");
  int status = 0;
  // A colon is refused outright, unlike the characters that become underscores.
  Alias("bad:name", nullptr, &status);
  EXPECT_EQ(status, kCodePageBadValue);

  // The suffix follows the last character of the base, which is shortened only as far as needed:
  // "~12" takes three of the eight places, leaving ABCDE, while AB keeps both letters. The
  // extension stays as it is.
  struct Munge {
    char const* alias;
    int n;
    char const* result;
  } const munges[] = {{"README  TXT", 1, "README~1TXT"},
                      {"ABCDEFGHTXT", 12, "ABCDE~12TXT"},
                      {"AB        ", 3, "AB~3      "}};
  for (Munge const& m : munges) {
    unsigned char name[12];
    std::memcpy(name, m.alias, 11);
    EXPECT_EQ(munge_short_name1(name, m.n, B_MS_DOS_CONVERSION), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 11), std::string(m.result, 11)) << m.alias;
  }
  unsigned char name[12] = "README  TXT";
  EXPECT_EQ(munge_short_name1(name, 1, 7), kCodePageBadValue);
  // The suffix is not a fixed number here, so the test checks its form over twenty runs. The name
  // is rewritten in place and must be restored before each one.
  for (int i = 0; i < 20; ++i) {
    std::memcpy(name, "README  TXT", 11);
    EXPECT_EQ(munge_short_name2(name, B_MS_DOS_CONVERSION), 0);
    std::string const base(reinterpret_cast<char*>(name), 8);
    EXPECT_EQ(base.find("~0"), std::string::npos) << base;
    EXPECT_NE(base.find('~'), std::string::npos) << base;
  }

  // Japanese names take Shift-JIS aliases; a double-byte character is never split.
  std::string const te = Utf8(0x30C6);  // Shift-JIS 0x8365
  int encoding = 0;
  std::string const sjis = Alias((te + te + te + te + "ab.wav").c_str(), &encoding, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(encoding, B_SJIS_CONVERSION);
  // Four characters of two bytes fill the base, so "ab" no longer fits.
  EXPECT_EQ(sjis, "\x83\x65\x83\x65\x83\x65\x83\x65WAV");
  EXPECT_EQ(Alias((std::string("abc") + te + te + ".x").c_str()), "ABC\x83\x65\x83\x65 X  ");
  EXPECT_EQ(Alias((std::string("abcd") + te + te + te).c_str()), "ABCD\x83\x65\x83\x65   ");
  unsigned char jname[12];
  std::memcpy(jname, "\x83\x65\x83\x65\x83\x65\x83\x65WAV", 11);
  // "~1" needs two bytes, and the six that remain hold exactly three whole characters.
  EXPECT_EQ(munge_short_name1(jname, 1, B_SJIS_CONVERSION), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(jname), 11), "\x83\x65\x83\x65\x83\x65~1WAV");
  // The base now has seven bytes, and cutting to six drops the X. The result is the same as
  // before.
  std::memcpy(jname, "\x83\x65\x83\x65\x83\x65X WAV", 11);
  EXPECT_EQ(munge_short_name1(jname, 1, B_SJIS_CONVERSION), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(jname), 11), "\x83\x65\x83\x65\x83\x65~1WAV");
}

TEST(ShortName, LongNameFormsAndTheAliasAsText) {
  unsigned char utf16[64];
  // Two characters and a terminator make six bytes, low byte first.
  EXPECT_EQ(utf8_to_unicode("Ab", utf16, sizeof utf16), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(utf16), 6), std::string("A\0b\0\0\0", 6));
  EXPECT_EQ(utf8_to_unicode("Abc", utf16, 4), -1);  // no room for the whole name
  // This direction takes its units high byte first, the opposite of what utf8_to_unicode writes,
  // so the output of one cannot be fed to the other as it stands.
  unsigned char const be[] = {0, 'T', 0x30, 0x42};
  unsigned char utf8[16] = {};
  EXPECT_EQ(unicode_to_utf8(be, 4, utf8, sizeof utf8), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8), 4), "T" + Utf8(0x3042));
  // The text needs four bytes, one for T and three for U+3042.
  EXPECT_EQ(unicode_to_utf8(be, 4, utf8, 2), -1);

  unsigned char text[16];
  EXPECT_EQ(msdos_to_utf8(reinterpret_cast<unsigned char const*>("README  TXT"), text, sizeof text),
            0);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "README.TXT");
  // In a FAT entry a first byte of 0x05 stands for 0xE5, which code page 437 shows as a small
  // sigma. The literal is split because B and C would otherwise be read as further hex digits.
  EXPECT_EQ(msdos_to_utf8(reinterpret_cast<unsigned char const*>("\x05"
                                                                 "BC        "),
                          text, sizeof text),
            0);
  EXPECT_STREQ(reinterpret_cast<char*>(text), Utf8(0x03C3).append("BC").c_str());
}

TEST(ShortName, AliasesMatchWhatMtoolsGivesTheSameLongNames) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("volumes", "boot"));
  std::string const image = machine.temp + "/names.img";
  ASSERT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat", {"-C", image, "1440"}).Succeeded());
  // Lossy names get the "~n" of a taken alias (mtools always numbers them),
  // collisions count up; names that fit 8.3 keep their alias.
  char const* names[] = {"readme.txt",        "my file+1.wave", "longfilename.txt",
                         "longfilename2.txt", "a[b]c;d=e.html", "x.abcd",
                         "Take 12 final.wav", "NOTES.TXT"};
  for (char const* name : names) {
    std::string const host = machine.temp + "/" + name;
    // An empty file is enough, as only the names are compared.
    std::FILE* f = std::fopen(host.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_TRUE(fattools::Tool("/usr/bin/mcopy", {"-i", image, host, std::string("::") + name})
                    .Succeeded());
    // mtools takes brackets as a pattern; "?" matches them.
    std::string pattern = name;
    for (char& ch : pattern)
      if (ch == '[' || ch == ']') ch = '?';
    platform::RunResult const r =
        fattools::Tool("/usr/bin/mshortname", {"-i", image, "::" + pattern});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
    // The alias follows "::/" in the output; the text is cut there and then at the end of the
    // line.
    std::string shown = r.output.substr(r.output.find("::/") + 3);
    shown = shown.substr(0, shown.find('\n'));
    // "BASE~N.EXT" as 11 bytes, and the n mtools chose.
    size_t const dot = shown.find('.');
    std::string base = shown.substr(0, dot),
                ext = dot == std::string::npos ? "" : shown.substr(dot + 1);
    // Pads both parts to the directory form that Alias returns, so that the two can be compared
    // byte for byte.
    std::string const tools =
        (base + std::string(8 - base.size(), ' ')) + (ext + std::string(3 - ext.size(), ' '));
    std::string ours = Alias(name);
    size_t const tilde = base.find('~');
    // The number depends on what the image already holds, so it is taken from mtools and not
    // predicted. For the second long name, LONGFILE with 2 becomes LONGFI~2.
    if (tilde != std::string::npos) {
      unsigned char buffer[12];
      std::memcpy(buffer, ours.data(), 11);
      munge_short_name1(buffer, std::stoi(base.substr(tilde + 1)), B_MS_DOS_CONVERSION);
      ours.assign(reinterpret_cast<char*>(buffer), 11);
    }
    EXPECT_EQ(ours, tools) << name;
    std::vector<unsigned char> const u = Units(name);
    // A long entry is expected when mtools numbered the alias or when the alias differs from the
    // name: "readme.txt" differs from README.TXT, while "NOTES.TXT" does not.
    EXPECT_EQ(requires_long_name(name, u.data()),
              tilde != std::string::npos || std::string(name) != shown)
        << name;
  }
  machine.Remove();
}

}  // namespace
