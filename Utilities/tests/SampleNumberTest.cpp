/*
 * Pins down a 64-bit signed sample position: its bias and reserved values, its layout in memory,
 * its wrapping arithmetic and the one-word or two-word form used in records. The tables build
 * fresh objects for each row, because Max, Min and the interleave conversions change the object
 * they are called on. The record test goes both ways, splitting a value into words and rebuilding
 * it from them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "SampleNumber.h"

namespace {

TEST(SampleNumber, SpecialValuesAndBias) {
  // The bias is 0x4000000, or 67108864, so 5 becomes 67108869.
  EXPECT_EQ(SampleNumber(5).Bias(), 67108869);
  EXPECT_EQ(SampleNumber::ZeroBias(), 0x4000000);
  EXPECT_EQ(SampleNumber::ZeroBias().Unbias(), 0);
  EXPECT_EQ(SampleNumber(-3).Bias().Unbias(), -3);

  // Both values compare equal to -1, so IsInvalid and IsImmediate cannot tell them apart.
  EXPECT_EQ(SampleNumber::Invalid(), SampleNumber::Immediate());
  EXPECT_EQ(SampleNumber::Invalid(), -1);
  EXPECT_FALSE(SampleNumber().IsInvalid());
  EXPECT_EQ(SampleNumber(), 0);
  SampleNumber s(1234);
  s.MakeImmediate();
  EXPECT_TRUE(s.IsInvalid());
  EXPECT_TRUE(s.IsImmediate());
  s = 0xFFFFFFFFLL;  // all ones in the low word only is a real position
  EXPECT_FALSE(s.IsInvalid());

  EXPECT_EQ(SampleNumber::BeyondEndOfTime(), 68719476735LL);
  EXPECT_EQ(SampleNumber::MostPositiveSampleNumber(), 4261412863LL);
  EXPECT_EQ(SampleNumber::MostNegativeSampleNumber(), -33554432LL);
}

TEST(SampleNumber, StoredAsLowWordThenHighWord) {
  SampleNumber s(0x0000000512345678LL);
  unsigned char bytes[8];
  static_assert(sizeof s == sizeof bytes);
  std::memcpy(bytes, &s, sizeof bytes);
  unsigned char const want[8] = {0x78, 0x56, 0x34, 0x12, 0x05, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes, want, 8));
  EXPECT_EQ(s.Sample(), 0x512345678LL);
  // With an argument, Sample stores. The sign of -2 must reach the high word, or reading back
  // would give 0xFFFFFFFE.
  s.Sample(-2);
  EXPECT_EQ(static_cast<long long>(s), -2);
}

TEST(SampleNumber, ArithmeticAndMinMaxAcrossTheWordBoundary) {
  SampleNumber s(0xFFFFFFFFLL);
  s += 1;
  EXPECT_EQ(s, 0x100000000LL);
  s -= 2;
  EXPECT_EQ(s, 0xFFFFFFFELL);
  SampleNumber big(LLONG_MAX);
  big += 1;  // wraps instead of trapping
  EXPECT_EQ(big, LLONG_MIN);

  struct Case {
    long long a, b, max, min;
  } const cases[] = {
      {10, -3, 10, -3},
      {-3, 10, 10, -3},
      {0xFFFFFFFFLL, 0x100000000LL, 0x100000000LL, 0xFFFFFFFFLL},
      {-1, 0xFFFFFFFFLL, 0xFFFFFFFFLL, -1},  // signed, not unsigned, comparison
      {7, 7, 7, 7},
  };
  for (auto const& c : cases) {
    SampleNumber x(c.a), y(c.a);
    // Max and Min return the result and also store it, hence separate x and y with the same start
    // value.
    EXPECT_EQ(x.Max(c.b), c.max) << c.a << " max " << c.b;
    EXPECT_EQ(x, c.max);
    EXPECT_EQ(y.Min(c.b), c.min) << c.a << " min " << c.b;
    EXPECT_EQ(y, c.min);
  }
}

TEST(SampleNumber, Interleaving) {
  struct Case {
    long long value;
    int factor;
    long long to, from;
  } const cases[] = {
      {-5, 2, -2, -10},  // division truncates toward zero
      {5, 2, 2, 10},
      {123, 0, 123, 123},  // factor 0 leaves the value
      {0x100000000LL, 4, 0x40000000LL, 0x400000000LL},
      {LLONG_MIN, -1, LLONG_MIN, LLONG_MIN},  // the one overflowing quotient wraps
  };
  for (auto const& c : cases) {
    SampleNumber to(c.value), from(c.value);
    to.ConvertToInterleaved(c.factor);
    from.ConvertFromInterleaved(c.factor);
    EXPECT_EQ(to, c.to) << c.value << " / " << c.factor;
    EXPECT_EQ(from, c.from) << c.value << " * " << c.factor;
  }
}

// 0xFE000000 fits in 32 bits yet needs both words, since alone it would read back as -0x2000000.
// Likewise -0x2000001 has the low word 0xFDFFFFFF, which alone reads as a positive position.
TEST(SampleNumber, RecordWords) {
  // One word holds -0x2000000 .. 0xFDFFFFFF; anything else needs the high word.
  struct Case {
    long long value;
    bool oneWord;
    unsigned long low, high;
  } const cases[] = {
      {-1, true, 0xFFFFFFFF, 0xFFFFFFFF},
      {0, true, 0, 0},
      {0xFDFFFFFFLL, true, 0xFDFFFFFF, 0},
      {0xFE000000LL, false, 0xFE000000, 0},
      {-0x2000000LL, true, 0xFE000000, 0xFFFFFFFF},
      {-0x2000001LL, false, 0xFDFFFFFF, 0xFFFFFFFF},
      {0x100000010LL, false, 0x10, 1},
  };
  for (auto const& c : cases) {
    SampleNumber s(c.value);
    EXPECT_EQ(SampleNumberFitsOneWord(s), c.oneWord) << c.value;
    EXPECT_EQ(SampleNumberLowWord(s), c.low) << c.value;
    EXPECT_EQ(SampleNumberHighWord(s), c.high) << c.value;
    // Both words together rebuild the value in each row; the low word alone does so only where
    // oneWord is set.
    EXPECT_EQ(SampleNumberFromWords(c.low, c.high), c.value) << c.value;
    if (c.oneWord) {
      EXPECT_EQ(SampleNumberFromWord(c.low), c.value) << c.value;
    }
  }
  // A lone word above the one-word range is read as negative.
  EXPECT_EQ(SampleNumberFromWord(0xFE000000), -0x2000000LL);
  EXPECT_EQ(SampleNumberFromWord(0xFDFFFFFF), 0xFDFFFFFFLL);
  EXPECT_EQ(SampleNumberFromWord(0xFFFFFFFF), -1);
}

}  // namespace
