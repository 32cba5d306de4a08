/*
 * Checks C-runtime style helpers: path splitting, ASCII case folding and comparison, in-place
 * edits, number formatting, BCD and byte swapping. Tables of input and expected output carry many
 * of the cases, and Split lets a whole path result be compared and printed at once. Several
 * buffers are filled with marker bytes beforehand, so an output left unwritten or a write beyond
 * the limit shows up.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "nonansi.h"

namespace {

struct Split {
  std::string drive, dir, fname, ext;
  bool operator==(Split const& o) const {
    return drive == o.drive && dir == o.dir && fname == o.fname && ext == o.ext;
  }
};

// gtest prints a mismatching Split through this operator; without it a failure would show raw
// bytes.
std::ostream& operator<<(std::ostream& os, Split const& s) {
  return os << "[" << s.drive << "|" << s.dir << "|" << s.fname << "|" << s.ext << "]";
}

Split DoSplit(char const* path) {
  // Poisoned buffers: every output must be written.
  char drive[3] = {'x', 'x', 'x'}, dir[256], fname[256], ext[256];
  std::memset(dir, 'x', sizeof dir);
  std::memset(fname, 'x', sizeof fname);
  std::memset(ext, 'x', sizeof ext);
  _splitpath(path, drive, dir, fname, ext);
  // strnlen bounds each read, so a part left without a terminator comes back as a run of x instead
  // of reading past its array.
  return {std::string(drive, strnlen(drive, 3)), std::string(dir, strnlen(dir, 256)),
          std::string(fname, strnlen(fname, 256)), std::string(ext, strnlen(ext, 256))};
}

// The last dot after the last separator starts the extension and belongs to it: x.tar.gz gives
// x.tar and .gz, while the dot in a.b/c stays in the directory. Either slash ends a directory, and
// a colon with nothing before it makes no drive, so :x is all file name.
TEST(StringHelpers, SplitPath) {
  struct Case {
    char const* path;
    Split expect;
  } const cases[] = {
      {"C:\\PROJECTS\\SONG.TXT", {"C:", "\\PROJECTS\\", "SONG", ".TXT"}},
      {"/boot/home/.profile", {"", "/boot/home/", "", ".profile"}},
      {"", {"", "", "", ""}},
      {"A", {"", "", "A", ""}},
      {"a.b/c", {"", "a.b/", "c", ""}},
      {"C:", {"C:", "", "", ""}},
      {"0:AUDIO/0000012a.SND", {"0:", "AUDIO/", "0000012a", ".SND"}},
      {"N:/dir\\mixed/x.tar.gz", {"N:", "/dir\\mixed/", "x.tar", ".gz"}},
      {"name.", {"", "", "name", "."}},
      {"dir/", {"", "dir/", "", ""}},
      {":x", {"", "", ":x", ""}},
  };
  for (Case const& c : cases) EXPECT_EQ(DoSplit(c.path), c.expect) << c.path;
}

TEST(StringHelpers, SplitPathSkipsNullOutputsAndNullPath) {
  char fname[256] = "junk", ext[256] = "junk";
  _splitpath("C:\\X\\Y.Z", nullptr, nullptr, fname, ext);
  EXPECT_STREQ(fname, "Y");
  EXPECT_STREQ(ext, ".Z");
  // A null path acts like an empty one: the four buffers still receive empty strings.
  EXPECT_EQ(DoSplit(nullptr), (Split{"", "", "", ""}));
  _splitpath(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(StringHelpers, SplitPathCutsOverlongPartsTo255) {
  std::string longDir(600, 'd'), longName(400, 'n'), longExt(300, 'e');
  // The directory is 601 bytes with its slash and the extension 301 with its dot; each is cut to
  // its first 255 plus a terminator.
  std::string path = "C:" + longDir + "/" + longName + "." + longExt;
  char drive[3 + 8], dir[256 + 8], fname[256 + 8], ext[256 + 8];
  std::memset(dir, '#', sizeof dir);
  std::memset(fname, '#', sizeof fname);
  std::memset(ext, '#', sizeof ext);
  _splitpath(path.c_str(), drive, dir, fname, ext);
  EXPECT_STREQ(drive, "C:");
  EXPECT_EQ(std::strlen(dir), 255u);
  EXPECT_EQ(std::string(dir), longDir.substr(0, 255));
  EXPECT_EQ(std::string(fname), longName.substr(0, 255));
  EXPECT_EQ(std::string(ext), ("." + longExt).substr(0, 255));
  // Nothing written past the 256 bytes the callers provide.
  for (char* b : {dir, fname, ext})
    for (int i = 256; i < 264; ++i) EXPECT_EQ(b[i], '#');
}

TEST(StringHelpers, CaseFoldingTouchesOnlyAsciiLetters) {
  // The signs @, [, { and the backquote sit right beside the letter ranges, so a range check off
  // by one would change them. \xC4 and \xE4 differ by 0x20 like a letter pair, but must stay.
  char text[] = "Abc-XYZ_09\xC4\xE4@[`{";
  EXPECT_EQ(_strlwr(text), text);
  EXPECT_STREQ(text, "abc-xyz_09\xC4\xE4@[`{");
  EXPECT_EQ(_strupr(text), text);
  EXPECT_STREQ(text, "ABC-XYZ_09\xC4\xE4@[`{");
  EXPECT_EQ(_strlwr(nullptr), nullptr);
  EXPECT_EQ(_strupr(nullptr), nullptr);
}

// Reduces a comparison result to -1, 0 or 1, since the table fixes only its sign.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(StringHelpers, CaseInsensitiveCompare) {
  struct Case {
    char const *a, *b;
    int sign;
  } const cases[] = {
      {"abc", "ABD", -1},    {"abc", "ABC", 0}, {"ab", "abc", -1}, {"abc", "ab", 1},
      {"", "", 0},           {"[", "a", -1},  // '[' (0x5B) is not folded and stays below 'a'
      {"Z", "[", 1},                          // 'Z' compares as 'z' (0x7A), above '['
      {"\xC4", "\xE4", -1},                   // bytes above 0x7F are not folded, taken unsigned
      {"a\xFF", "A\x01", 1},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Sign(_strcmpi(c.a, c.b)), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(_stricmp(c.a, c.b)), c.sign) << c.a << " / " << c.b;
  }
  EXPECT_EQ(_strcmpi("abc", "ABD"), 'c' - 'd');  // folded byte difference
  EXPECT_EQ(_strcmpi(nullptr, ""), 0);
  EXPECT_LT(_strcmpi(nullptr, "a"), 0);
}

TEST(StringHelpers, BoundedCaseInsensitiveCompare) {
  EXPECT_EQ(strnicmp("abcX", "ABCY", 3), 0);
  EXPECT_LT(strnicmp("abcX", "ABCY", 4), 0);
  EXPECT_EQ(strnicmp("abc", "xyz", 0), 0);
  // A count of zero or less compares nothing and so reports equality.
  EXPECT_EQ(strnicmp("abc", "xyz", -3), 0);
  EXPECT_EQ(strnicmp("ab", "AB", 100), 0);  // stops at the terminator
  EXPECT_GT(strnicmp("abd", "ABC", 3), 0);
}

TEST(StringHelpers, ReverseAndSet) {
  char a[] = "abcde", b[] = "ab", c[] = "", d[] = "xyz";
  EXPECT_STREQ(_strrev(a), "edcba");
  EXPECT_STREQ(_strrev(b), "ba");
  EXPECT_STREQ(_strrev(c), "");
  EXPECT_STREQ(_strset(d, '*'), "***");
  EXPECT_EQ(_strrev(nullptr), nullptr);
  EXPECT_EQ(_strset(nullptr, 'x'), nullptr);
}

TEST(StringHelpers, ReplaceFirstOccurrence) {
  char buf[32] = "one two two";
  // The result points just past the inserted text, so a caller can go on from there. With no match
  // it is the start of the buffer; null is kept for refusals.
  char* after = strrepl(buf, sizeof buf, "two", "three");
  EXPECT_STREQ(buf, "one three two");
  ASSERT_NE(after, nullptr);
  EXPECT_STREQ(after, " two");

  char shrink[16] = "aXXXb";
  EXPECT_STREQ(strrepl(shrink, sizeof shrink, "XXX", "-"), "b");
  EXPECT_STREQ(shrink, "a-b");

  char none[16] = "abc";
  EXPECT_EQ(strrepl(none, sizeof none, "zz", "y"), none);
  EXPECT_STREQ(none, "abc");
}

TEST(StringHelpers, ReplaceRefusesWhatDoesNotFit) {
  // "ab" -> "abcdef": result "Xabcdef" needs 8 bytes with its terminator.
  char exact[8] = "Xab";
  EXPECT_NE(strrepl(exact, 8, "ab", "abcdef"), nullptr);
  EXPECT_STREQ(exact, "Xabcdef");

  char small[16] = "Xab";
  std::memset(small + 4, '#', sizeof small - 4);
  // One byte too few: the refusal has to come before anything is moved, leaving the text and the #
  // bytes behind it alone.
  EXPECT_EQ(strrepl(small, 7, "ab", "abcdef"), nullptr);
  EXPECT_STREQ(small, "Xab");
  for (size_t i = 4; i < sizeof small; ++i) EXPECT_EQ(small[i], '#');

  char t[8] = "abc";
  EXPECT_EQ(strrepl(nullptr, 8, "a", "b"), nullptr);
  EXPECT_EQ(strrepl(t, 8, nullptr, "b"), nullptr);
  EXPECT_EQ(strrepl(t, 8, "a", nullptr), nullptr);
  EXPECT_STREQ(t, "abc");
}

TEST(StringHelpers, IntegerToText) {
  char buf[80];
  // got is a std::string so that each result is copied out before the next call reuses buf; as
  // pointers, the rows would all show the last conversion.
  struct Case {
    std::string got, expect;
  } const cases[] = {
      {_itoa(-5, buf, 10), "-5"},
      {_itoa(-1, buf, 16), "ffffffff"},
      {_itoa(0, buf, 10), "0"},
      {_itoa(INT_MIN, buf, 10), "-2147483648"},
      {_itoa(INT_MAX, buf, 36), "zik0zj"},
      {_itoa(-2, buf, 2), "11111111111111111111111111111110"},
      {_ultoa(255, buf, 2), "11111111"},
      {_ultoa(0xFFFFFFFFul, buf, 10), "4294967295"},
      {_ltoa(-1L, buf, 16), "ffffffff"},  // the 32-bit pattern, as on 32-bit longs
      {_ltoa(-123456L, buf, 10), "-123456"},
      {_ltoa(5000000000L, buf, 10), "5000000000"},  // wider values are kept whole
      {_i64toa(LLONG_MIN, buf, 10), "-9223372036854775808"},
      {_i64toa(-1, buf, 16), "ffffffffffffffff"},
      {_ui64toa(ULLONG_MAX, buf, 10), "18446744073709551615"},
      {_ui64toa(35, buf, 36), "z"},
  };
  for (Case const& c : cases) EXPECT_EQ(c.got, c.expect);

  // The last argument 1 asks for signed output: 0xFFFFFFFB is 2^32 - 5, hence -5.
  xtoa(0xFFFFFFFBul, buf, 10, 1);  // a negative 32-bit pattern
  EXPECT_STREQ(buf, "-5");
  xtoa(static_cast<unsigned long>(-5L), buf, 10, 1);  // sign-extended
  EXPECT_STREQ(buf, "-5");
  x64toa(7, buf, 8, 0);
  EXPECT_STREQ(buf, "7");
}

TEST(StringHelpers, IntegerToTextRefusesABadRadix) {
  char buf[80];
  for (int radix : {-1, 0, 1, 37, 1000}) {
    std::strcpy(buf, "junk");
    EXPECT_STREQ(_itoa(42, buf, radix), "") << radix;
    std::strcpy(buf, "junk");
    EXPECT_STREQ(_i64toa(-42, buf, radix), "") << radix;
  }
  EXPECT_EQ(_itoa(1, nullptr, 10), nullptr);
  x64toa(1, nullptr, 10, 0);
}

TEST(StringHelpers, Bcd) {
  EXPECT_EQ(BinToBCD(59), 0x59);
  EXPECT_EQ(BCDToBin(0x59), 59);
  // Twelve tens fill the high nibble: 12 * 16 + 3 = 0xC3.
  EXPECT_EQ(BinToBCD(123), 0xC3);
  for (int b = 0; b <= 99; ++b) EXPECT_EQ(BCDToBin(BinToBCD(static_cast<unsigned char>(b))), b);
  // Nibbles above 9 count at face value: 15 * 10 + 15 = 165.
  EXPECT_EQ(BCDToBin(0xFF), 165);
}

TEST(StringHelpers, SwapBytePairs) {
  char const src[] = {1, 2, 3, 4, 5};
  char dest[5] = {9, 9, 9, 9, 9};
  // Five bytes hold two pairs; the odd fifth is not copied, so dest keeps its 9.
  _swab(src, dest, 5);
  EXPECT_EQ(std::string(dest, 5), std::string({2, 1, 4, 3, 9}));

  // Swapping in place works only if both bytes of a pair are read before either is written.
  char same[] = {1, 2, 3, 4};
  _swab(same, same, 4);
  EXPECT_EQ(std::string(same, 4), std::string({2, 1, 4, 3}));

  char untouched[2] = {7, 8};
  _swab(src, untouched, 1);
  _swab(src, untouched, -4);
  EXPECT_EQ(untouched[0], 7);
  EXPECT_EQ(untouched[1], 8);
  _swab(nullptr, untouched, 2);
}

}  // namespace
