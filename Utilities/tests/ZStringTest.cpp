/*
 * Exercises ZString, a reference-counted UTF-8 string whose copies share one buffer until one of
 * them is written. The tests read the text through StringData and the bookkeeping through the
 * header in front of it, so they tie down when a buffer is shared, kept or replaced as well as
 * what it says. Lengths normally count characters while positions count bytes, and many tables mix
 * in multi-byte and broken sequences to hold the two apart. Later tests cover formatting, string
 * tables with their exceptions, and failed allocations that must leave sharing intact.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "RTXException.h"
#include "ZString.h"

namespace z_string_test {

namespace {

// Steps back one ZStringData from the text, which works only while the header lies directly before
// the characters. Call it again after a write, since the string may have moved to another buffer.
ZString::ZStringData const* Header(ZString const& s) {
  return reinterpret_cast<ZString::ZStringData const*>(s.StringData()) - 1;
}
int Refs(ZString const& s) { return Header(s)->nRefs; }
std::string Text(ZString const& s) { return std::string(s.StringData()); }

// é = C3 A9, 日 = E6 97 A5, 😀 = F0 9F 98 80
#define E_ACUTE "\xC3\xA9"
// Each sequence is a literal of its own, which ends its hex escape. Written as one literal, an a
// after \xA9 would be read as a further hex digit.
#define NICHI "\xE6\x97\xA5"
#define GRIN "\xF0\x9F\x98\x80"

// Default, null and empty-text construction all point at pEmptyString. Its count stays at -1
// however often it is copied or dropped.
TEST(ZString, EmptyStringsShareTheRepresentative) {
  char const* none = nullptr;
  ZString a, b(none), c("");
  for (ZString const* s : {&a, &b, &c}) {
    EXPECT_EQ(s->StringData(), pEmptyString);
    EXPECT_EQ(s->GetLength(), 0);
    EXPECT_TRUE(s->IsEmpty());
    EXPECT_EQ(s->GetByteLength(), 0);
  }
  EXPECT_EQ(Header(a), pEmptyStringData);
  EXPECT_EQ(Refs(a), -1);
  ZString copy(a);
  copy = c;
  EXPECT_EQ(copy.StringData(), pEmptyString);
  EXPECT_EQ(Refs(a), -1);  // never counted

  ZString d("x");
  // Assigning null lets go of the buffer and returns to the representative. Assigning an empty
  // ZString to a string that has room keeps the buffer instead, as AssignmentIntoOwnBuffer shows.
  d = none;
  EXPECT_EQ(d.StringData(), pEmptyString);
  d = "y";
  d.MakeEmpty();
  EXPECT_EQ(d.StringData(), pEmptyString);
  d.SetString("");
  EXPECT_EQ(d.StringData(), pEmptyString);
  // Writing operations on an empty string never touch the representative.
  d.MakeUpper();
  d.TrimLeft();
  d.TrimRight();
  d.ReleaseBuffer(-1);
  d.ReleaseBuffer(3);
  d.FreeExtra();
  EXPECT_EQ(d.StringData(), pEmptyString);
  // A stray write here would show up in each string that shares the representative, so its own
  // bytes and lengths are checked too.
  EXPECT_EQ(pEmptyString[0], 0);
  EXPECT_EQ(pEmptyStringData->nDataLength, 0);
  EXPECT_EQ(pEmptyStringData->nAllocLength, 0);
}

// In these rows the character count equals the number of bytes outside 80..BF: \xFF\xFE counts
// two, \x80\xBF counts none, and a lead byte cut off by the end still counts one.
TEST(ZString, LengthCountsCharactersPositionsCountBytes) {
  struct Case {
    char const* text;
    int chars;
    long bytes;
  } const cases[] = {
      {"abc", 3, 3},
      {E_ACUTE "a", 2, 3},
      {NICHI NICHI "x", 3, 7},
      {GRIN "!", 2, 5},
      {"\x80\xBF"
       "a",
       1, 3},           // stray continuation bytes are not characters
      {"a\xC3", 2, 2},  // a sequence cut short by the end
      {"\xFF\xFE", 2, 2},
  };
  for (auto const& c : cases) {
    ZString s(c.text);
    EXPECT_EQ(s.GetLength(), c.chars) << c.text;
    EXPECT_EQ(s.GetByteLength(), c.bytes) << c.text;
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_EQ(Header(s)->nAllocLength, c.bytes + 1) << "exact size";
  }
}

// Each op runs on b while a holds the same buffer, so b must get a buffer of its own first;
// writing in place would change a as well. This holds even for FreeExtra, which leaves the text as
// it was.
TEST(ZString, CopiesShareUntilOneIsWritten) {
  using Op = std::function<void(ZString&)>;
  struct Case {
    char const* name;
    Op op;
    char const* result;
  } const cases[] = {
      {"+=", [](ZString& s) { s += "!"; }, "  h" E_ACUTE "llo  !"},
      {"+= ZString", [](ZString& s) { s += ZString("?"); }, "  h" E_ACUTE "llo  ?"},
      {"MakeUpper", [](ZString& s) { s.MakeUpper(); }, "  H" E_ACUTE "LLO  "},
      {"MakeLower", [](ZString& s) { s.MakeLower(); }, "  h" E_ACUTE "llo  "},
      {"TrimRight", [](ZString& s) { s.TrimRight(); }, "  h" E_ACUTE "llo"},
      {"TrimLeft", [](ZString& s) { s.TrimLeft(); }, "h" E_ACUTE "llo  "},
      {"GetBuffer", [](ZString& s) { s.GetBuffer(2)[2] = 'J'; }, "  J" E_ACUTE "llo  "},
      {"ReleaseBuffer", [](ZString& s) { s.ReleaseBuffer(3); }, "  h"},
      {"GetBufferSetLength", [](ZString& s) { s.GetBufferSetLength(1); }, " "},
      {"FreeExtra", [](ZString& s) { s.FreeExtra(); }, "  h" E_ACUTE "llo  "},
      {"Format", [](ZString& s) { s.Format("%d", 7); }, "7"},
      {"SetString", [](ZString& s) { s.SetString("z"); }, "z"},
  };
  for (auto const& c : cases) {
    ZString a("  h" E_ACUTE "llo  ");
    ZString b(a);
    EXPECT_EQ(a.StringData(), b.StringData()) << c.name << ": a copy shares, no text copied";
    EXPECT_EQ(Refs(a), 2);
    c.op(b);
    EXPECT_NE(a.StringData(), b.StringData()) << c.name;
    EXPECT_EQ(Text(a), "  h" E_ACUTE "llo  ") << c.name;
    EXPECT_EQ(Refs(a), 1) << c.name;
    EXPECT_EQ(Text(b), c.result) << c.name;
  }
  // Assignment shares too, and releases what it held.
  ZString a("one"), b("two");
  // keep holds on to b's old buffer, so its count can be seen falling from 2 to 1 when b is
  // assigned.
  ZString keep(b);
  b = a;
  EXPECT_EQ(a.StringData(), b.StringData());
  EXPECT_EQ(Refs(a), 2);
  EXPECT_EQ(Refs(keep), 1);
  EXPECT_EQ(Text(keep), "two");
}

TEST(ZString, AssignmentIntoOwnBuffer) {
  ZString s("abcdef");
  char const* buffer = s.StringData();
  // Releasing the old buffer before taking the new one would free the very text being assigned.
  s = s;  // self-assignment
  EXPECT_EQ(Text(s), "abcdef");
  EXPECT_EQ(Refs(s), 1);
  s = "xyz";  // fits: same buffer
  EXPECT_EQ(s.StringData(), buffer);
  EXPECT_EQ(Text(s), "xyz");
  EXPECT_EQ(s.GetLength(), 3);
  s = ZString();  // an empty text into a buffer with room keeps the buffer
  EXPECT_EQ(s.StringData(), buffer);
  EXPECT_TRUE(s.IsEmpty());
  // Needs 8 bytes, while the buffer made for abcdef and its terminator has 7.
  s = "abcdefg";  // does not fit
  EXPECT_NE(s.StringData(), buffer);
  EXPECT_EQ(Text(s), "abcdefg");
  // The source lies inside the destination. defg and its terminator take 5 bytes and fit the
  // 8-byte buffer, so a copy in place overlaps itself and has to allow for that.
  s = s.StringData() + 3;  // a tail of its own text
  EXPECT_EQ(Text(s), "defg");
}

// Starts and counts are in bytes and are clamped. A negative start becomes 0 without shortening
// the count, so Mid(-1, 2) gives ab; a start past the end gives an empty string. In the LONG_MAX
// rows, adding start and count directly would overflow.
TEST(ZString, Substrings) {
  ZString const abc("abc");
  ZString const ea(E_ACUTE "a");
  struct Case {
    ZString got;
    char const* want;
  } const cases[] = {
      {abc.Left(-5), ""},
      {abc.Left(0), ""},
      {abc.Left(2), "ab"},
      {abc.Left(100), "abc"},
      {abc.Left(LONG_MAX), "abc"},
      {abc.Right(-5), ""},
      {abc.Right(2), "bc"},
      {abc.Right(100), "abc"},
      {abc.Mid(5, 2), ""},
      {abc.Mid(3, 2), ""},
      {abc.Mid(1, 100), "bc"},
      {abc.Mid(-1, 2), "ab"},
      {abc.Mid(1, -1), ""},
      {abc.Mid(1, LONG_MAX), "bc"},
      {abc.Mid(LONG_MAX, LONG_MAX), ""},
      {abc.Mid(LONG_MIN, 1), "a"},
      {abc.Mid(1), "bc"},
      {abc.Mid(-7), "abc"},
      {abc.Mid(9), ""},
      {ea.Left(1), "\xC3"},  // positions are bytes: the first byte alone
      {ea.Mid(1),
       "\xA9"
       "a"},
      {ea.Right(1), "a"},
  };
  for (auto const& c : cases) EXPECT_EQ(Text(c.got), c.want);
  EXPECT_EQ(ea.Left(1).GetLength(), 1);
  EXPECT_EQ(ea.Mid(1).GetLength(), 1);  // the stray continuation byte is not a character
  // An empty result takes the representative, not a buffer holding only a terminator.
  EXPECT_EQ(abc.Mid(5, 2).StringData(), pEmptyString);
}

// The search begins one byte after the given position, so passing a hit back in finds the next
// one: b after 1 starts at 2 and finds 4. With LONG_MAX, adding 1 before checking the range would
// overflow.
TEST(ZString, FindWalksByCharacter) {
  struct Case {
    char const* text;
    char ch;
    long after;
    long want;
  } const cases[] = {
      {E_ACUTE "a", 'a', -1, 2},
      {"abcabc", 'b', -1, 1},
      {"abcabc", 'b', 1, 4},
      {"abcabc", 'c', 4, 5},
      {"abcabc", 'c', 5, -1},   // start at the last byte
      {"abcabc", 'a', 99, -1},  // beyond the end
      {"abcabc", 'a', LONG_MAX, -1},
      {"abcabc", 'a', -40, 0},  // before the start counts from the start
      {"abc", 0, -1, -1},
      {"", 'a', -1, -1},
      {E_ACUTE "a", '\xA9', -1, -1},  // continuation bytes are not characters...
      {E_ACUTE "a", '\xA9', 0, 1},    // ...unless the walk starts on one
      {NICHI "x" GRIN "y", 'y', -1, 8},
      {"ab\xF0", 'x', -1, -1},  // a 4-byte lead at the end: no read past it
  };
  for (auto const& c : cases)
    EXPECT_EQ(ZString(c.text).Find(c.ch, c.after), c.want) << c.text << " " << c.after;

  // Patterns follow the same start rule and also give byte positions: llo in héllo is at 3, since
  // é takes two bytes. A null or empty pattern gives -1.
  struct PCase {
    char const* text;
    char const* pattern;
    long after;
    long want;
  } const pcases[] = {
      {"aXbXc", "X", -1, 1},
      {"aXbXc", "X", 1, 3},
      {"aXbXc", "Xc", -1, 3},
      {"aXbXc", "Xd", -1, -1},
      {"aXbXc", "", -1, -1},
      {"aXbXc", nullptr, -1, -1},
      {"aXbXc", "aXbXcd", -1, -1},  // longer than the text
      {"h" E_ACUTE "llo", "llo", -1, 3},
      {"h" E_ACUTE "llo", E_ACUTE, -1, 1},
      {"\xE6\x97", NICHI, -1, -1},  // a cut sequence never matches past the end
      {"abc", "c", 2, -1},
  };
  for (auto const& c : pcases)
    EXPECT_EQ(ZString(c.text).Find(c.pattern, c.after), c.want)
        << c.text << " " << (c.pattern ? c.pattern : "(null)");
}

// The result is a byte position here too. The two-byte lead \xC3 can match, its continuation byte
// cannot.
TEST(ZString, ReverseFind) {
  struct Case {
    char const* text;
    char ch;
    long want;
  } const cases[] =
      {
          {"abcabc", 'b', 4},     {"abcabc", 'a', 3},       {"abcabc", 'x', -1},
          {"", 'a', -1},          {E_ACUTE "a", '\xC3', 0}, {E_ACUTE "a", '\xA9', -1},
          {GRIN "a", '\xF0', -1},  // 4-byte leads are stepped over going backwards
          {"a" NICHI, 'a', 0},
      };
  for (auto const& c : cases) EXPECT_EQ(ZString(c.text).ReverseFind(c.ch), c.want) << c.text;
}

// Matching resumes after each hit, so aaa with aa replaced by b gives ba. A null or empty find
// leaves the text alone, while a null replacement deletes the hits. In /a/b/ three slashes become
// two backslashes each, so 5 bytes grow to 8.
TEST(ZString, StringReplace) {
  struct Case {
    char const* text;
    char const* find;
    char const* replace;
    char const* want;
  } const cases[] = {
      {"aaa", "aa", "b", "ba"},  // no overlap
      {"axbx", "x", "yz", "ayzbyz"},
      {"abc", "", "z", "abc"},
      {"abc", nullptr, "z", "abc"},
      {"abc", "q", "z", "abc"},
      {"abcb", "b", nullptr, "ac"},
      {"aa", "a", "", ""},
      {"h" E_ACUTE "h" E_ACUTE, E_ACUTE, "e", "hehe"},
      {"/a/b/", "/", "\\\\", "\\\\a\\\\b\\\\"},
      {"", "a", "b", ""},
  };
  for (auto const& c : cases) {
    ZString const s(c.text);
    ZString r = s.StringReplace(c.find, c.replace);
    EXPECT_EQ(Text(r), c.want) << c.text;
    EXPECT_EQ(r.GetLength(), ZString(c.want).GetLength()) << c.text;
  }
  ZString s("abc");
  EXPECT_EQ(s.StringReplace("q", "z").StringData(), s.StringData())
      << "no hit: a copy, sharing the buffer";
}

TEST(ZString, Concatenation) {
  char const* none = nullptr;
  ZString a("ab"), e(E_ACUTE);
  EXPECT_EQ(Text(a + e), "ab" E_ACUTE);
  EXPECT_EQ((a + e).GetLength(), 3);
  EXPECT_EQ(Text(a + "cd"), "abcd");
  EXPECT_EQ(Text("cd" + a), "cdab");
  EXPECT_EQ(Text(a + none), "ab");
  EXPECT_EQ(Text(none + a), "ab");
  EXPECT_EQ((ZString() + ZString()).StringData(), pEmptyString);

  // Appending a string to itself doubles it, with or without room.
  ZString tight("ab" E_ACUTE);
  // The exact buffer has no room, so a larger one is needed while the old one is still the source;
  // that one may be released only after its text has been copied.
  tight += tight;
  EXPECT_EQ(Text(tight), "ab" E_ACUTE "ab" E_ACUTE);
  EXPECT_EQ(tight.GetLength(), 6);

  ZString roomy("ab" E_ACUTE);
  roomy.GetBuffer(20);
  char const* buffer = roomy.StringData();
  // The first appended byte overwrites the terminator of the source, so the number of bytes must
  // be known beforehand; looking for the end while copying would run on.
  roomy += roomy;
  EXPECT_EQ(roomy.StringData(), buffer) << "appends in place while there is room";
  EXPECT_EQ(Text(roomy), "ab" E_ACUTE "ab" E_ACUTE);
  EXPECT_EQ(roomy.GetLength(), 6);
  roomy += none;
  roomy += "";
  EXPECT_EQ(Text(roomy), "ab" E_ACUTE "ab" E_ACUTE);

  ZString fromEmpty;
  // The representative has an nAllocLength of 0, so even one byte needs a fresh buffer.
  fromEmpty += "x";
  EXPECT_EQ(Text(fromEmpty), "x");
  EXPECT_EQ(Refs(fromEmpty), 1);
}

// Only ASCII letters change; both bytes of é and ö stay as they are. A sequence cut off by the end
// must not lead the walk past the terminator.
TEST(ZString, CaseChangesFirstBytesOnly) {
  struct Case {
    char const* text;
    char const* upper;
    char const* lower;
  } const cases[] = {
      {"h" E_ACUTE "llo W\xC3\xB6rld", "H" E_ACUTE "LLO W\xC3\xB6RLD",
       "h" E_ACUTE "llo w\xC3\xB6rld"},
      {"abc-XYZ 09", "ABC-XYZ 09", "abc-xyz 09"},
      {"\xE6\x97", "\xE6\x97", "\xE6\x97"},  // cut sequence
  };
  for (auto const& c : cases) {
    ZString u(c.text), l(c.text);
    u.MakeUpper();
    l.MakeLower();
    EXPECT_EQ(Text(u), c.upper);
    EXPECT_EQ(Text(l), c.lower);
  }
}

TEST(ZString, Trimming) {
  struct Case {
    char const* text;
    char const* right;
    char const* left;
  } const cases[] = {
      {"  a b  ", "  a b", "a b  "},         {"\t\r\n x\v\f", "\t\r\n x", "x\v\f"}, {"   ", "", ""},
      {E_ACUTE "  ", E_ACUTE, E_ACUTE "  "}, {"  " NICHI, "  " NICHI, NICHI},       {"x", "x", "x"},
  };
  for (auto const& c : cases) {
    ZString r(c.text), l(c.text);
    // The pointers are kept to compare afterwards. For TrimLeft an unchanged pointer means that
    // the remaining text was moved to the front of the buffer.
    char const* rb = r.StringData();
    char const* lb = l.StringData();
    r.TrimRight();
    l.TrimLeft();
    EXPECT_EQ(Text(r), c.right);
    EXPECT_EQ(Text(l), c.left);
    EXPECT_EQ(r.GetLength(), ZString(c.right).GetLength());
    EXPECT_EQ(l.GetLength(), ZString(c.left).GetLength());
    EXPECT_EQ(r.StringData(), rb) << "trimming keeps the buffer";
    EXPECT_EQ(l.StringData(), lb);
  }
}

TEST(ZString, DirectBufferAccess) {
  // n bytes written and released as n are exactly those bytes; the length
  // field then holds the byte count.
  ZString s;
  char* p = s.GetBufferSetLength(5);
  std::memcpy(p, E_ACUTE E_ACUTE "x", 5);
  s.ReleaseBuffer(5);
  EXPECT_EQ(Text(s), E_ACUTE E_ACUTE "x");
  EXPECT_EQ(s.GetByteLength(), 5);
  EXPECT_EQ(s.GetLength(), 5);

  // Released with -1 the end is found and the characters counted.
  ZString t("ab");
  p = t.GetBuffer(10);
  EXPECT_EQ(Text(t), "ab") << "GetBuffer keeps the text";
  EXPECT_EQ(Header(t)->nAllocLength, 11);
  std::strcpy(p, NICHI NICHI);
  t.ReleaseBuffer();
  EXPECT_EQ(t.GetLength(), 2);
  EXPECT_EQ(t.GetByteLength(), 6);
  EXPECT_EQ(t.GetBuffer(4), p) << "enough room: same buffer";

  // A caller that overwrote the terminator: the end is sought inside the buffer only.
  ZString u;
  p = u.GetBuffer(4);
  // GetBuffer(4) makes 5 bytes and all of them are overwritten. ReleaseBuffer puts the terminator
  // back into the last one, leaving four x.
  std::memset(p, 'x', 5);
  u.ReleaseBuffer(-1);
  EXPECT_EQ(Text(u), "xxxx");
  u.ReleaseBuffer(1000);  // clamped to the buffer
  EXPECT_EQ(Text(u), "xxxx");
  u.ReleaseBuffer(2);
  EXPECT_EQ(Text(u), "xx");

  // A shared buffer is copied, and the copy keeps the length field.
  ZString v("abc"), w(v);
  // The old allocation is 4, abc and its terminator, which is more than the 1 asked for, so the
  // new buffer gets 4 + 1 = 5 bytes.
  p = w.GetBuffer(1);
  EXPECT_NE(p, v.StringData());
  EXPECT_EQ(w.GetLength(), 3);
  EXPECT_EQ(Header(w)->nAllocLength, 5) << "made for the larger of n and the old allocation";

  // SetString stores the byte count; FreeExtra recounts into an exact buffer.
  ZString x;
  x.SetString(NICHI "a");
  EXPECT_EQ(x.GetLength(), 4);
  x.GetBuffer(30);
  // 日 and a are two characters in four bytes: the length field goes from 4 to 2, and the buffer
  // shrinks to 4 + 1 bytes.
  x.FreeExtra();
  EXPECT_EQ(x.GetLength(), 2);
  EXPECT_EQ(Header(x)->nAllocLength, 5);
  EXPECT_EQ(Text(x), NICHI "a");

  EXPECT_EQ(ZString().GetBuffer(0), pEmptyString) << "asking for nothing does not allocate";
}

TEST(ZString, ByteAccessAndCopies) {
  ZString s(NICHI "z");
  EXPECT_EQ(s[0], '\xE6');
  EXPECT_EQ(s.GetAt(3), 'z');
  EXPECT_EQ(s.GetAt(4), 0);  // the terminator
  // Positions beyond the terminator or below zero read as 0, even at the extremes, where pointer
  // arithmetic done before the range check would go astray.
  for (long bad : {-1L, 5L, 1000L, LONG_MIN, LONG_MAX}) EXPECT_EQ(s.GetAt(bad), 0) << bad;
  EXPECT_EQ(ZString().GetAt(0), 0);
  EXPECT_EQ(ZString().GetAt(1), 0);

  long n = -1;
  // GetString hands over a separate copy, which the caller must give back through FreeBuffer. n
  // excludes the terminator, but the copy has one, hence the 5 bytes compared. The later copy
  // comes from a temporary string and is freed through s, so it is not tied to its maker.
  char* copy = s.GetString(&n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::memcmp(copy, NICHI "z", 5), 0);
  EXPECT_NE(copy, s.StringData());
  s.FreeBuffer(copy);
  s.FreeBuffer(nullptr);
  copy = ZString().GetString(nullptr);
  EXPECT_STREQ(copy, "");
  s.FreeBuffer(copy);
}

// Null compares equal to an empty string. For CompareNoCase a count of 0 means the whole strings,
// while 2 limits abc against abd to ab, which is equal.
TEST(ZString, Comparing) {
  char const* none = nullptr;
  ZString a("Abc"), b("Abc"), c("abd");
  EXPECT_TRUE(a == "Abc");
  EXPECT_TRUE("Abc" == a);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(a != "abc");
  EXPECT_TRUE("abc" != a);
  EXPECT_TRUE(a != c);
  EXPECT_TRUE(ZString() == none);
  EXPECT_TRUE(a != none);

  struct Case {
    char const* a;
    char const* b;
    unsigned long count;
    int sign;
  } const cases[] = {
      {"Abc", "aBC", 0, 0}, {"abc", "abd", 0, -1}, {"abd", "ABC", 0, 1},   {"abc", "abd", 2, 0},
      {"abc", "ab", 0, 1},  {"ab", "abc", 3, -1},  {"abc", nullptr, 0, 1}, {"", nullptr, 0, 0},
  };
  for (auto const& c : cases) {
    int const r = ZString(c.a).CompareNoCase(c.b, c.count);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << (c.b ? c.b : "(null)");
  }
}

TEST(ZString, Format) {
  ZString s;
  s.Format("%5.2s", "abcdef");
  EXPECT_EQ(Text(s), "   ab");
  EXPECT_EQ(Header(s)->nAllocLength, 6) << "the estimate made the buffer: width 5";

  // Each row wraps its call in a lambda, since a variable argument list cannot be stored in a
  // table. A * takes the width from the arguments, so 6 and 7 give five blanks and a 7; %hhd
  // narrows 300 to one byte, 300 - 256 = 44.
  struct Case {
    std::function<void(ZString&)> format;
    std::string want;
  } const cases[] = {
      {[](ZString& z) { z.Format("%d-%s-%c", 42, E_ACUTE, 'x'); }, "42-" E_ACUTE "-x"},
      {[](ZString& z) { z.Format("%08lx.SND", 0x1234567ul); }, "01234567.SND"},
      {[](ZString& z) { z.Format("100%%"); }, "100%"},
      {[](ZString& z) { z.Format("%*d|%-*s|", 6, 7, 3, "a"); }, "     7|a  |"},
      {[](ZString& z) { z.Format("%lld %llu", LLONG_MIN, ULLONG_MAX); },
       "-9223372036854775808 18446744073709551615"},
      {[](ZString& z) { z.Format("%.3s", "ab\xC3"); }, "ab\xC3"},
      {[](ZString& z) { z.Format("%.2f %Lg %zu %hhd", 2.5, 1.5L, size_t{9}, 300); },
       "2.50 1.5 9 44"},
      {[](ZString& z) { z.Format("%#x %+d % d", 255, 5, 5); }, "0xff +5  5"},
      {[](ZString& z) { z.Format("%s", ""); }, ""},
  };
  for (auto const& c : cases) {
    ZString z;
    c.format(z);
    EXPECT_EQ(Text(z), c.want);
    EXPECT_EQ(z.GetLength(), ZString(c.want.c_str()).GetLength());
  }

  // The estimate falls short: the buffer grows to the output, never past it.
  char expected[256];
  // Nothing in the format hints at the size: 1e200 prints 201 digits. snprintf supplies the
  // expected text and its length, from which the allocation n + 1 follows.
  int const n = std::snprintf(expected, sizeof expected, "%.0f", 1e200);
  ASSERT_GT(n, 128);
  ZString big;
  big.Format("%.0f", 1e200);
  EXPECT_EQ(Text(big), expected);
  EXPECT_EQ(big.GetLength(), n);
  EXPECT_EQ(Header(big)->nAllocLength, n + 1);
  ZString wide;
  wide.Format("%1000d", 1);
  EXPECT_EQ(wide.GetByteLength(), 1000);

  // The string's own text as an argument.
  ZString path("dir");
  // Both arguments point into the string's own buffer, so the output must be complete before the
  // old text is overwritten or released.
  path.Format("%s/%s", path.StringData(), path.StringData());
  EXPECT_EQ(Text(path), "dir/dir");

  char const* none = nullptr;
  path.Format(none);
  EXPECT_TRUE(path.IsEmpty());
}

// Groups of three are counted from the right: ten digits leave 10 % 3 = 1 for the first group, as
// in 1,234,567,890. Six digits leave none, and no comma may lead.
TEST(ZString, MakeNumber) {
  struct Case {
    char const* text;
    char const* want;
  } const cases[] = {
      {"", ""},
      {"1", "1"},
      {"123", "123"},
      {"1234", "1,234"},
      {"123456", "123,456"},
      {"1234567", "1,234,567"},
      {"1234567890", "1,234,567,890"},
      {"12345", "12,345"},
  };
  for (auto const& c : cases) EXPECT_EQ(Text(ZString(c.text).MakeNumber()), c.want) << c.text;
}

TEST(ZString, StringTables) {
  // Keys ascend, and an entry with key -1 ends the table. static keeps the entries alive after the
  // test returns, when some tables are still registered.
  static ZStringResource table[] = {
      {1, "one"}, {5, "five %d"}, {9, "nine " E_ACUTE}, {-1, nullptr}};
  unsigned long const id = AddStringResource(table);
  ZString s("old");
  EXPECT_EQ(s.LoadString(id, 1), 0);
  EXPECT_EQ(Text(s), "one");
  EXPECT_EQ(s.LoadString(id, 9), 0);
  EXPECT_EQ(Text(s), "nine " E_ACUTE);
  EXPECT_EQ(s.GetLength(), 6);
  // Takes the format from the table, here key 5, and fills its %d with 42.
  s.Format(id, 5, 42);
  EXPECT_EQ(Text(s), "five 42");

  // These keys fall before the first entry, in both gaps, after the last entry and below zero.
  // LoadString reports a miss by throwing, which must happen before the string is changed.
  for (long missing : {0L, 3L, 7L, 10L, -5L}) {
    ZString t("kept");
    try {
      t.LoadString(id, missing);
      ADD_FAILURE() << "key " << missing << " found";
    } catch (RTXResourceException const& e) {
      EXPECT_EQ(e.code, 0x2002);
    }
    EXPECT_EQ(Text(t), "kept");
  }
  EXPECT_THROW(s.LoadString(id + 1000, 1), RTXResourceException);

  // Ids are never reused, and a removed table is gone.
  static ZStringResource other[] = {{0, "zero"}, {-1, nullptr}};
  unsigned long const id2 = AddStringResource(other);
  EXPECT_GT(id2, id);
  EXPECT_EQ(RemoveStringResource(id), 0);
  EXPECT_THROW(s.LoadString(id, 1), RTXResourceException);
  EXPECT_EQ(RemoveStringResource(id), 0) << "an unknown id changes nothing";
  EXPECT_EQ(s.LoadString(id2, 0), 0);
  EXPECT_EQ(Text(s), "zero");
  // The same table added again gets a higher id; reusing the removed one could let a stale id find
  // the wrong table.
  EXPECT_GT(AddStringResource(table), id2);

  // A table without entries, and none at all, find nothing.
  static ZStringResource empty[] = {{-1, nullptr}};
  EXPECT_THROW(s.LoadString(AddStringResource(empty), 0), RTXResourceException);
  EXPECT_THROW(s.LoadString(AddStringResource(nullptr), 0), RTXResourceException);
}

TEST(ZString, StringTableSearchEndsForKeysBetweenEntries) {
  static ZStringResource table[] = {{0, "a"},  {10, "b"}, {20, "c"},
                                    {30, "d"}, {40, "e"}, {-1, nullptr}};
  unsigned long const id = AddStringResource(table);
  ZString s;
  // Runs from the terminator's own key, -1, to one past the last entry, so both ends and each gap
  // are tried. A search that stops narrowing between two neighbours would hang here.
  for (long key = -1; key <= 41; ++key) {
    if (key % 10 == 0 && key >= 0) {
      EXPECT_EQ(s.LoadString(id, key), 0);
      EXPECT_EQ(s[0], static_cast<char>('a' + key / 10));
    } else {
      EXPECT_THROW(s.LoadString(id, key), RTXResourceException) << key;
    }
  }
}

TEST(ZString, AllocationFailureKeepsTheText) {
  ZString s("abc"), shared(s);
  try {
    // LONG_MAX leaves no room to add the terminator without overflow. The exception has to come
    // before s lets go of the shared buffer, or the text and the count of 2 would be lost.
    s.GetBuffer(LONG_MAX);
    ADD_FAILURE() << "no exception";
  } catch (RTXMemoryException const& e) {
    EXPECT_EQ(e.code, 0x2001);
    EXPECT_STREQ(e.what(), "Out of memory");
  }
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(s.StringData(), shared.StringData());
  EXPECT_EQ(Refs(s), 2);
  // This is the largest signed 32-bit value; adding the terminator must not wrap to a size that
  // seems to fit.
  EXPECT_THROW(s.GetBufferSetLength(0x7FFFFFFFL), RTXMemoryException);
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(Refs(s), 2);
}

}  // namespace

#undef E_ACUTE
#undef GRIN
#undef NICHI

}  // namespace z_string_test
