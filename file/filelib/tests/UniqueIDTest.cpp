// The RANROT-W generator, its save-state file and the unique identifiers
// made from it. Each test runs in its own temporary current folder, where
// the save-state file lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "file/filelib/audio/RanrotW.h"
#include "file/filelib/audio/UniqueID.h"
#include "platform/kernel/Clock.h"
#include "tests/support/TempMachineRoot.h"

namespace {

// Fixture that fixes the generator's two outside inputs, the clock and the save-state file, so
// that equal seeds and equal files must give equal results. Its helpers read and forge that file
// byte by byte.
class RanrotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("ranrot"));
    // The folder must exist before it can be entered. A failed ASSERT here also skips the test
    // body, so no test runs in a folder that isn't its own.
    ASSERT_EQ(chdir(machine.root.c_str()), 0);
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetVirtualEpoch(1'700'000'000'000'000LL + 424242);
  }
  // Leaves the folder before removing it, or the process would stay in a deleted current folder.
  void TearDown() override {
    (void)chdir("/");
    machine.Remove();
  }

  // A missing file gives an empty string, so callers check the size before picking words out of
  // it.
  std::string State() const {
    std::ifstream in(machine.root + "/rng_savestate", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The temporary stream truncates the file and closes it at the end of the statement, so a
  // generator made next sees all the bytes.
  void PutState(std::string const& bytes) const {
    std::ofstream(machine.root + "/rng_savestate", std::ios::binary) << bytes;
  }
  // Reads a little-endian word from its high byte down: 0A 00 00 00 gives 10. The cast stops a
  // byte such as 0x80 from being sign-extended over the higher bits. The caller keeps at + 4
  // within the string.
  static uint32_t Word(std::string const& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
  }
  static void PutWord(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
  }
  // Takes the generator by reference, so each call moves it n values on. Two generators stay
  // comparable only if both have drawn equally often.
  static std::vector<double> Draws(TRanrotWGenerator& g, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(g.Random());
    return v;
  }

  testsupport::TempMachineRoot machine;
};

TEST_F(RanrotTest, RotateIsModulo32) {
  EXPECT_EQ(_lrotl(0x80000001ul, 1), 0x00000003ul);
  EXPECT_EQ(_lrotl(0x12345678ul, 0), 0x12345678ul);
  EXPECT_EQ(_lrotl(0x12345678ul, 32), 0x12345678ul);
  // 36 modulo 32 is 4, so the top hex digit 1 comes round to the bottom.
  EXPECT_EQ(_lrotl(0x12345678ul, 36), 0x23456781ul);
  EXPECT_EQ(_lrotl(0x12345678ul, 4), 0x23456781ul);
  // Only the low 32 bits take part.
  EXPECT_EQ(_lrotl(0xFFFFFFFF00000001ul, 31), 0x80000000ul);
}

TEST_F(RanrotTest, SeedZeroIsTheAllOnesSeed) {
  TRanrotWGenerator a(0), b(0xFFFFFFFFul), c(1);
  EXPECT_EQ(Draws(a, 50), Draws(b, 50));
  // A fresh generator is needed because a has already moved on by 50 values and would differ from
  // c for that reason alone.
  TRanrotWGenerator d(0);
  EXPECT_NE(Draws(d, 50), Draws(c, 50));
}

TEST_F(RanrotTest, ValuesStayInTheirRanges) {
  TRanrotWGenerator g(12345);
  EXPECT_EQ(g.Minimum(), 0);
  EXPECT_EQ(g.Length(), 100);
  std::set<int> seen;
  for (int i = 0; i < 20000; ++i) {
    double const r = g.Random();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
  g.SetInterval(1, 3);
  int counts[4] = {};
  for (int i = 0; i < 30000; ++i) {
    int const v = g.iRandom();
    // These two checks leave the test on a bad value, which also keeps the index into counts
    // within its four elements.
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 3);
    counts[v]++;
  }
  // Roughly even: each within 5% of a third.
  for (int v = 1; v <= 3; ++v) EXPECT_NEAR(counts[v], 10000, 500) << v;
  // An interval of one value, below zero: the length is 1 and the minimum must be the only result.
  g.SetInterval(-5, -5);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(g.iRandom(), -5);
}

TEST_F(RanrotTest, RandomOrderIsAPermutationAndReachesAllSix) {
  TRanrotWGenerator g(777);
  std::set<std::vector<int>> seen;
  for (int i = 0; i < 600; ++i) {
    // Starting at -1 makes an index that was never written show up in the sorted comparison.
    int a = -1, b = -1, c = -1;
    RandomizeIndeces(a, b, c, g);
    std::vector<int> order{a, b, c};
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2}));
    seen.insert(order);
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST_F(RanrotTest, SavedStateHasItsLayout) {
  TRanrotWGenerator g(99, 3, 12);
  (void)Draws(g, 5);
  ASSERT_TRUE(g.SaveState());
  std::string const s = State();
  ASSERT_EQ(s.size(), 196u);
  // The value twice, then the leading fields' copy.
  EXPECT_EQ(s.substr(0, 8), s.substr(8, 8));
  double value = 0;
  // The low word comes first in the file. The bits are joined as an integer and then copied into
  // the double.
  uint64_t bits = static_cast<uint64_t>(Word(s, 0)) | (static_cast<uint64_t>(Word(s, 4)) << 32);
  std::memcpy(&value, &bits, sizeof value);
  EXPECT_EQ(value, g.Value());
  EXPECT_GE(value, 1.0);
  EXPECT_LT(value, 2.0);
  EXPECT_EQ(Word(s, 20), static_cast<uint32_t>(g.P1()));
  EXPECT_EQ(Word(s, 24), static_cast<uint32_t>(g.P2()));
  EXPECT_EQ(Word(s, 28), 3u);
  // The length counts both ends: 12 - 3 + 1 = 10.
  EXPECT_EQ(Word(s, 32), 10u);
  EXPECT_EQ(s.substr(36, 8), s.substr(60, 8));  // buffer pair 0 in the copy
  EXPECT_EQ(Word(s, 44), static_cast<uint32_t>(g.P1()));
  EXPECT_EQ(Word(s, 48), static_cast<uint32_t>(g.P2()));
  EXPECT_EQ(Word(s, 52), 3u);
  EXPECT_EQ(Word(s, 56), 10u);
  // The 17 pairs of words fill the rest of the file: the last starts at 60 + 4 * 33 = 192 and ends
  // at 196.
  for (int pair = 0; pair < 17; ++pair)
    for (int w = 0; w < 2; ++w)
      ASSERT_EQ(Word(s, 60 + 4 * (2 * pair + w)), g.Word(pair, w)) << pair << "/" << w;
  // Positions stay 10 apart.
  EXPECT_EQ((g.P2() - g.P1() + 17) % 17, 10);
}

TEST_F(RanrotTest, ARestartedGeneratorContinuesTheSavedSequence) {
  TRanrotWGenerator first(2024);
  (void)Draws(first, 13);
  ASSERT_TRUE(first.SaveState());

  // A new run: the stored state, the interval given now, warmed up by 97
  // steps exactly as the old generator would have gone on.
  TRanrotWGenerator restarted(1, 0, 99);
  for (int i = 0; i < 97; ++i) first.step();
  EXPECT_EQ(restarted.P1(), first.P1());
  EXPECT_EQ(restarted.P2(), first.P2());
  EXPECT_EQ(Draws(restarted, 200), Draws(first, 200));

  // Without the file the seed decides.
  std::filesystem::remove(machine.root + "/rng_savestate");
  TRanrotWGenerator fresh(1, 0, 99), seeded(1);
  EXPECT_EQ(Draws(fresh, 20), Draws(seeded, 20));
}

TEST_F(RanrotTest, UnusableSavedStatesAreRefused) {
  TRanrotWGenerator source(55);
  ASSERT_TRUE(source.SaveState());
  std::string const good = State();

  struct Case {
    char const* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"one byte short", good.substr(0, 195)});
  std::string p1 = good;
  // Offset 44 is P1 in the second copy. With 17 pairs the highest valid position is 16.
  PutWord(&p1, 44, 17);
  cases.push_back({"p1 17", p1});
  std::string p2 = good;
  PutWord(&p2, 48, 0xFFFFFFFFu);
  cases.push_back({"p2 -1", p2});
  // An all-zero buffer never changes: stepping it would end the program.
  std::string zero = good;
  // Only the buffer is cleared; the positions and interval before it stay valid, so the refusal
  // must come from the buffer's contents.
  for (size_t at = 60; at < 196; ++at) zero[at] = 0;
  cases.push_back({"zero buffer", zero});

  for (auto const& c : cases) {
    PutState(c.bytes);
    TRanrotWGenerator g(8);
    std::vector<double> before = Draws(g, 3);
    // A twin that draws the same three values shows where g should stand after the refused load.
    TRanrotWGenerator same(8);
    (void)Draws(same, 3);
    EXPECT_FALSE(g.GetSaveState()) << c.what;
    // Untouched by the refusal.
    EXPECT_EQ(Draws(g, 10), Draws(same, 10)) << c.what;
    // The interval constructor falls back to the seed.
    TRanrotWGenerator fallback(8, 0, 99), seeded(8);
    EXPECT_EQ(Draws(fallback, 10), Draws(seeded, 10)) << c.what;
  }
  std::filesystem::remove(machine.root + "/rng_savestate");
  TRanrotWGenerator g(8);
  EXPECT_FALSE(g.GetSaveState());
  // A longer file is read for its first 196 bytes.
  PutState(good + "trailing");
  EXPECT_TRUE(g.GetSaveState());
}

TEST_F(RanrotTest, UniqueIdNeedsARoomyBuffer) {
  char buffer[40];
  std::memset(buffer, 'x', sizeof buffer);
  // 32 is the smallest size accepted: 30 digits and two zero bytes.
  EXPECT_EQ(GetUniqueID(buffer, 31), -1);
  EXPECT_EQ(GetUniqueID(nullptr, 40), -1);
  for (char c : buffer) ASSERT_EQ(c, 'x');
  // A refused call returns before any state is saved.
  EXPECT_FALSE(std::filesystem::exists(machine.root + "/rng_savestate"));

  ASSERT_EQ(GetUniqueID(buffer, 32), 0);
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(buffer[i]))) << i;
  EXPECT_EQ(buffer[30], 0);
  EXPECT_EQ(buffer[31], 0);
  EXPECT_EQ(buffer[32], 'x');  // nothing past the size
  EXPECT_EQ(State().size(), 196u);
}

TEST_F(RanrotTest, UniqueIdsDoNotRepeatWhileTheClockStands) {
  std::set<std::string> ids;
  // Starts empty, so the first comparison also fails if no file was written.
  std::string lastState;
  for (int i = 0; i < 50; ++i) {
    char buffer[48];
    ASSERT_EQ(GetUniqueID(buffer, sizeof buffer), 0);
    std::string const id(buffer);
    ASSERT_EQ(id.size(), 30u) << id;
    EXPECT_TRUE(ids.insert(id).second) << "repeated " << id;
    std::string const state = State();
    EXPECT_NE(state, lastState);
    lastState = state;
  }

  // It is the stored state that keeps them apart: without it the same
  // clock gives the first identifier again.
  std::filesystem::remove(machine.root + "/rng_savestate");
  char again[48];
  ASSERT_EQ(GetUniqueID(again, sizeof again), 0);
  // The call above has just saved a new state, from which the next identifier would otherwise
  // continue.
  std::filesystem::remove(machine.root + "/rng_savestate");
  char twice[48];
  ASSERT_EQ(GetUniqueID(twice, sizeof twice), 0);
  EXPECT_STREQ(again, twice);
}

TEST_F(RanrotTest, AFailedSaveIsPrintedAndTheIdStillMade) {
  // A folder in the file's place: it can be neither read nor written.
  std::filesystem::create_directory(machine.root + "/rng_savestate");
  testing::internal::CaptureStdout();
  char buffer[32];
  int const status = GetUniqueID(buffer, sizeof buffer);
  std::string const out = testing::internal::GetCapturedStdout();
  // The status is 0 even though nothing was stored, so the printed line is the only sign that the
  // next call can't continue from this one.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::strlen(buffer), 30u);
  EXPECT_EQ(out, "\nRandom Number Generator Save State failed!\n");
}

}  // namespace
