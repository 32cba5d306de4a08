/*
 * Checks a mask of 48 tracks kept as two words, tracks 0-23 in bits 0-23 of word 0 and tracks
 * 24-47 in the same bits of word 1. The concepts and static_asserts hold the physical and logical
 * kinds apart at build time, so a mix-up stops the build instead of failing a test. The test cases
 * then exercise the base mask and both kinds at run time, from single tracks and runs of tracks
 * through validity and set operations to the text form.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "ChannelMask.h"

namespace {

using Physical = ChannelMaskTemplate<PhysicalChannelMaskType>;
using Logical = ChannelMaskTemplate<LogicalChannelMaskType>;

// The two track spaces must not mix: none of these may compile across kinds.
template <class A, class B>
concept CanAnd = requires(A a, B b) {
  // The expression only has to compile and is not evaluated; where it does not, the concept is
  // false and the build goes on.
  a& b;
};
template <class A, class B>
concept CanOr = requires(A a, B b) {
  a | b;
};
template <class A, class B>
concept CanXor = requires(A a, B b) {
  a ^ b;
};
template <class A, class B>
concept CanAndAssign = requires(A a, B b) {
  a &= b;
};
template <class A, class B>
concept CanOrAssign = requires(A a, B b) {
  a |= b;
};
template <class A, class B>
concept CanEqual = requires(A a, B b) {
  a == b;
};
template <class A, class B>
concept CanUnequal = requires(A a, B b) {
  a != b;
};

// Without these positive checks, the negated ones below would also pass if an operator were
// missing altogether.
static_assert(CanAnd<Physical, Physical> && CanAnd<Logical, Logical>);
static_assert(CanOr<Physical, Physical> && CanXor<Logical, Logical>);
static_assert(CanAndAssign<Physical&, Physical> && CanOrAssign<Logical&, Logical>);
static_assert(CanEqual<Physical, Physical> && CanUnequal<Logical, Logical>);

static_assert(!CanAnd<Physical, Logical> && !CanAnd<Logical, Physical>);
static_assert(!CanOr<Physical, Logical> && !CanOr<Logical, Physical>);
static_assert(!CanXor<Physical, Logical> && !CanXor<Logical, Physical>);
static_assert(!CanAndAssign<Physical&, Logical> && !CanAndAssign<Logical&, Physical>);
static_assert(!CanOrAssign<Physical&, Logical> && !CanOrAssign<Logical&, Physical>);
static_assert(!CanEqual<Physical, Logical> && !CanEqual<Logical, Physical>);
static_assert(!CanUnequal<Physical, Logical> && !CanUnequal<Logical, Physical>);
static_assert(!std::is_assignable_v<Physical&, Logical> &&
              !std::is_assignable_v<Logical&, Physical>);
// Constructible also covers explicit constructors, which the convertible check after it does not
// see.
static_assert(!std::is_constructible_v<Physical, Logical> &&
              !std::is_constructible_v<Logical, Physical>);
static_assert(!std::is_convertible_v<Physical, Logical> &&
              !std::is_convertible_v<Logical, Physical>);
// Nor does a plain base mask slip in as either kind.
static_assert(!std::is_convertible_v<BaseChannelMask, Physical>);
// An operator that took the base type would let the other kind in as well, through its base class.
static_assert(!CanAnd<Physical, BaseChannelMask> && !CanEqual<Logical, BaseChannelMask>);
// Either kind is still a base mask for the record streams.
static_assert(std::is_convertible_v<Physical*, BaseChannelMask*> &&
              std::is_convertible_v<Logical*, BaseChannelMask*>);
static_assert(sizeof(Physical) == 8 && sizeof(Logical) == 8);

TEST(ChannelMask, TracksAndWords) {
  BaseChannelMask m;
  EXPECT_TRUE(m.IsZero());
  m.SetTrack(30);
  // 30 - 24 = 6, so track 30 is bit 6 of word 1, or 0x40. Track 6 has the same bit in word 0 and
  // must stay clear.
  EXPECT_EQ(m.Mask(1), 0x40u);
  EXPECT_EQ(m.Mask(0), 0u);
  EXPECT_EQ(m.Track(30), 1);
  EXPECT_EQ(m.Track(6), 0);
  EXPECT_EQ(m.Tracks(24, 8), 0x40u);
  m.SetTrack(0);
  m.SetTrack(23);
  m.SetTrack(47);
  EXPECT_EQ(m.Mask(0), 0x800001u);
  EXPECT_EQ(m.Mask(1), 0x800040u);
  m.ClearTrack(30);
  EXPECT_EQ(m.Mask(1), 0x800000u);
  EXPECT_FALSE(m.IsZero());

  // Out-of-range tracks and words are never touched.
  BaseChannelMask before = m;
  for (int t : {-1, 48, 1000, -1000}) {
    m.SetTrack(t);
    m.ClearTrack(t);
    EXPECT_EQ(m.Track(t), 0) << t;
    EXPECT_EQ(m.Tracks(t, 8), 0u) << t;
  }
  m.Mask(2, 0x123);
  m.Mask(-1, 0x123);
  EXPECT_EQ(m.Mask(2), 0u);
  EXPECT_EQ(m.Mask(0), before.Mask(0));
  EXPECT_EQ(m.Mask(1), before.Mask(1));

  m.SetAllTracks();
  EXPECT_EQ(m.Mask(0), 0xFFFFFFu);
  EXPECT_EQ(m.Mask(1), 0xFFFFFFu);
  m.ClearAllTracks();
  EXPECT_TRUE(m.IsZero());
}

TEST(ChannelMask, TracksRunsStayInTheirWord) {
  // Bits above track 23 are set in word 0 and clear in word 1, which shows where a run crossing
  // track 23 gets its bits.
  BaseChannelMask m(0xFF000F0F, 0x00ABCDEF);
  // For {20, 8}, 0xFF000F0F >> 20 is 0xFF0, whose low eight bits are 0xF0. For {28, 4}, word 1
  // shifted by 28 - 24 = 4 is 0xABCDE, which ends in 0xE. A count of 40 acts like 32, and a count
  // of zero or less gives 0.
  struct Case {
    int first, count;
    unsigned long bits;
  } const cases[] = {
      {0, 24, 0x000F0F},   // the record form's low word: tracks 0-23
      {24, 24, 0xABCDEF},  // and its high word: tracks 24-47
      {8, 4, 0xF},
      {20, 8, 0xF0},  // runs past track 23 into the word's top bits, not word
                      // 1
      {0, 32, 0xFF000F0F},
      {0, 40, 0xFF000F0F},
      {28, 4, 0xE},
      {3, 0, 0},
      {3, -2, 0},
  };
  for (auto const& c : cases)
    EXPECT_EQ(m.Tracks(c.first, c.count), c.bits) << c.first << "," << c.count;
}

TEST(ChannelMask, ValidityAndConstants) {
  EXPECT_EQ(Physical::AllTracks().Mask(0), 0xFFFFFFu);
  EXPECT_EQ(Physical::AllTracks().Mask(1), 0xFFFFFFu);
  EXPECT_TRUE(Physical::AllTracks().IsValid());
  EXPECT_TRUE(Logical::Zero().IsZero());

  // The complement flips all 32 bits of each word, the eight above the tracks included.
  Logical inverted = ~Logical::Zero();
  EXPECT_EQ(inverted.Mask(0), 0xFFFFFFFFu);
  EXPECT_EQ(inverted.Mask(1), 0xFFFFFFFFu);
  EXPECT_FALSE(inverted.IsValid());  // the complement of empty is the invalid marker

  Physical p(1, 2);
  p.MakeInvalid();
  EXPECT_FALSE(p.IsValid());
  EXPECT_EQ(p.Mask(1), 0xFFFFFFFFu);
  // Only word 0 decides validity.
  EXPECT_TRUE(BaseChannelMask(0xFFFFFFFE, 0xFFFFFFFF).IsValid());
  EXPECT_FALSE(BaseChannelMask(0xFFFFFFFF, 0).IsValid());
}

TEST(ChannelMask, SetOperationsWordByWord) {
  Physical a(0x00F0F0, 0x000003);
  Physical const b(0x0FF000, 0x800001);
  EXPECT_EQ(a & b, Physical(0x00F000, 0x000001));
  EXPECT_EQ(a | b, Physical(0x0FF0F0, 0x800003));
  EXPECT_EQ(a ^ b, Physical(0x0F00F0, 0x800002));
  EXPECT_EQ(~a, Physical(0xFFFF0F0F, 0xFFFFFFFC));
  EXPECT_NE(a, b);
  EXPECT_NE(a, Physical(0x00F0F0, 0));  // the second word counts too
  a &= b;
  EXPECT_EQ(a, Physical(0x00F000, 0x000001));
  a |= Physical(0, 0x10);
  EXPECT_EQ(a, Physical(0x00F000, 0x000011));
  // Tracks outside a mask: AllTracks minus the armed ones.
  Logical armed;
  armed.SetTrack(2);
  armed.SetTrack(40);
  // The AND with AllTracks is needed to clear the upper bits that ~ sets. Word 0 becomes 0xFFFFFF
  // less bit 2, which is 0xFFFFFB.
  Logical rest = Logical::AllTracks() & ~armed;
  EXPECT_EQ(rest.Track(2), 0);
  EXPECT_EQ(rest.Track(40), 0);
  EXPECT_EQ(rest.Track(3), 1);
  EXPECT_EQ(rest.Mask(0), 0xFFFFFBu);
}

TEST(ChannelMask, LogForm) {
  char text[kChannelMaskTextSize];
  Physical m;
  m.SetTrack(1);
  m.SetTrack(2);
  m.SetTrack(25);
  // Tracks 1 and 2 give 0x2 + 0x4 = 6 and track 25 is bit 1 of word 1. Six digits are a minimum:
  // the invalid mask below needs eight for each word.
  EXPECT_STREQ(FormatChannelMask(text, m), "000006 000002");
  EXPECT_STREQ(FormatChannelMask(text, Logical::AllTracks()), "ffffff ffffff");
  BaseChannelMask invalid;
  invalid.MakeInvalid();
  EXPECT_STREQ(FormatChannelMask(text, invalid), "ffffffff ffffffff");
}

}  // namespace
