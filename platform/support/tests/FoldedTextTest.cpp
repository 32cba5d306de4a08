// Case-blind comparison: folds A-Z only, stops at the count or the end.
#include "platform/support/FoldedText.h"

#include <gtest/gtest.h>

namespace {

TEST(FoldedText, ComparesAsFoldedLowerCase) {
  struct Case {
    char const* a;
    char const* b;
    int sign;
  } const cases[] = {
      {"Realm", "rEALM", 0}, {"", "", 0},         {"abc", "abd", -1}, {"ABD", "abc", 1},
      {"FAT", "FAT16", -1},  {"FAT16", "fat", 1}, {"_", "a", -1},  // '_' lies between 'Z' and 'a'
      {"\xc4", "\xe4", -1},  // bytes past ASCII stay as they are
  };
  for (auto const& c : cases) {
    int const r = platform::CompareFolded(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

TEST(FoldedText, CountedCompareStopsAtCountOrEnd) {
  EXPECT_EQ(platform::CompareFolded("total 12", "TOTAL ", 6), 0);
  EXPECT_GT(platform::CompareFolded("FAT20xyz", "fat16", 5), 0);
  EXPECT_LT(platform::CompareFolded("PA", "PASS", 4), 0);
  EXPECT_EQ(platform::CompareFolded("pass", "PASS", 10), 0);
  EXPECT_EQ(platform::CompareFolded("x", "y", 0), 0);
}

}  // namespace
