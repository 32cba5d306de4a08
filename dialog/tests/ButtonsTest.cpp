#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dialog/frame/Buttons.h"

TEST(Buttons, NamesByCode) {
  Buttons::Init();
  struct Case {
    unsigned code;
    char const* name;
  } const cases[] = {
      {0, "NULL"},
      {1, "TRACK 1"},
      {48, "TRACK 48"},
      {59, "REWIND (FP)"},
      {61, "MENU/ESC (FP)"},
      {65, "AUTO INPUT"},
      {89, "?UNKNOWN?"},
      {109, "0"},
      {144, "Z"},
      {147, "MINUS"},
      {188, "INPUT 1"},
      {283, "SOLO 48"},
      {284, "ARM 1"},
      {379, "EDIT 48"},
      {402, "MACRO8"},
      {403, "RECORD MACRO1"},
      {431, "TRACKS 49 -> 96"},
      {434, "?UNKNOWN?"},
      {445, "REVERSE"},
      {463, "?UNKNOWN?"},
      {491, "IMPORT CLIP"},
      {516, "?UNKNOWN?"},
      {517, "GAIN"},
      {523, "FIND"},
      {524, "?UNKNOWN?"},
  };
  for (Case const& c : cases) EXPECT_STREQ(Buttons::Name(c.code), c.name) << c.code;

  // Exactly the 78 codes without a pair keep "?UNKNOWN?", and every named
  // code has a name of its own, so a name read back from a macro file or the
  // key log gives its code again.
  int unknown = 0;
  std::set<std::string> seen;
  for (unsigned c = 0; c < Buttons::kCodes; c++) {
    std::string const n = Buttons::Name(c);
    if (n == "?UNKNOWN?") {
      unknown++;
      continue;
    }
    EXPECT_TRUE(seen.insert(n).second) << "duplicate name " << n;
    EXPECT_EQ(Buttons::ButtonValue(n.c_str()), c) << n;
  }
  EXPECT_EQ(unknown, 78);
}

TEST(Buttons, ButtonValueIsExactAndCaseSensitive) {
  EXPECT_EQ(Buttons::ButtonValue("TRACK 12"), 12u);
  EXPECT_EQ(Buttons::ButtonValue("track 12"), 0u);
  EXPECT_EQ(Buttons::ButtonValue("TRACK 1 "), 0u);
  EXPECT_EQ(Buttons::ButtonValue("TRACK"), 0u);
  EXPECT_EQ(Buttons::ButtonValue("?UNKNOWN?"), 89u);  // the lowest code without a name
  EXPECT_EQ(Buttons::ButtonValue("RECORD MACRO8"), 410u);
  EXPECT_EQ(Buttons::ButtonValue("NO SUCH KEY"), 0u);
  EXPECT_EQ(Buttons::ButtonValue(nullptr), 0u);
}

TEST(Buttons, CharactersAndRepeat) {
  struct Case {
    unsigned code;
    int character;
    int repeats;
  } const cases[] = {
      {107, 8, 1},   {108, ' ', 1}, {109, '0', 1}, {118, '9', 1}, {119, 'A', 1},
      {144, 'Z', 1}, {145, '#', 1}, {146, '&', 1}, {147, '-', 1}, {148, '+', 1},
      {456, '.', 1}, {463, '"', 1}, {469, '@', 1}, {471, '$', 1}, {472, 0, 0},
      {53, 0, 0},    {59, 0, 1},    {60, 0, 1},    {62, 0, 1},    {63, 0, 1},
      {100, 0, 1},   {101, 0, 1},   {99, 0, 0},    {0, 0, 0},     {524, 0, 0},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Buttons::ToAscii(c.code), c.character) << c.code;
    EXPECT_EQ(Buttons::IsAscii(c.code), c.character) << c.code;
    EXPECT_EQ(Buttons::IsRepeat(c.code) != 0, c.repeats != 0) << c.code;
  }
  // Every printable code types a character, and nothing else does.
  for (unsigned c = 0; c < Buttons::kCodes; c++)
    EXPECT_EQ(Buttons::ToAscii(c) != 0, Buttons::IsPrint(c) || c == 107) << c;
}

TEST(Buttons, RangesAndMacros) {
  struct Range {
    bool (*test)(unsigned);
    unsigned first, last;
    unsigned first2, last2;
  } const ranges[] = {
      {Buttons::IsTrack, 1, 48, 0, 0},        {Buttons::IsTransport, 49, 60, 0, 0},
      {Buttons::Is2ndFunc, 69, 73, 0, 0},     {Buttons::IsFootSwitch, 104, 106, 0, 0},
      {Buttons::IsNumeric, 109, 118, 0, 0},   {Buttons::IsAlpha, 119, 144, 0, 0},
      {Buttons::IsAlphaNum, 109, 144, 0, 0},  {Buttons::IsPrint, 108, 148, 456, 471},
      {Buttons::IsSpecial, 175, 187, 0, 0},   {Buttons::IsMacro, 395, 410, 0, 0},
      {Buttons::IsPlayMacro, 395, 402, 0, 0}, {Buttons::IsRecordMacro, 403, 410, 0, 0},
  };
  for (Range const& r : ranges)
    for (unsigned c = 0; c <= Buttons::kCodes; c++) {
      bool const inside =
          (c >= r.first && c <= r.last) || (r.last2 != 0 && c >= r.first2 && c <= r.last2);
      EXPECT_EQ(r.test(c), inside) << r.first << " " << c;
    }
  EXPECT_EQ(Buttons::WhichMacro(394), 0);
  EXPECT_EQ(Buttons::WhichMacro(395), 1);
  EXPECT_EQ(Buttons::WhichMacro(402), 8);
  EXPECT_EQ(Buttons::WhichMacro(403), 1);
  EXPECT_EQ(Buttons::WhichMacro(410), 8);
  EXPECT_EQ(Buttons::WhichMacro(411), 0);
}
