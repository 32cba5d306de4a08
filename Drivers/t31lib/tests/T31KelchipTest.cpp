// The clock chip driver reaching the simulated chip through the board driver
// and the simulated board: the rate the board runs at follows the PLL.
#include <gtest/gtest.h>

#include <cmath>

#include "Drivers/sync/Kelchip.h"
#include "tests/support/T31Fixture.h"
#include "RTXDebug.h"
#include "sim/spc/ClockChip.h"

namespace {

class T31KelchipTest : public T31Fixture {
 protected:
  void SetUp() override {
    T31Fixture::SetUp();
    chip = sim::spc::InstallClockChip();
    ASSERT_EQ(Start(), 0);
    Observe();
    pb9 = Kelchip::Create();
    ASSERT_EQ(pb9->Initialize(), 0);
  }
  void TearDown() override {
    if (pb9 != nullptr) {
      pb9->Shutdown();
      delete pb9;
    }
    T31Fixture::TearDown();
    sim::spc::RemoveClockChip();
  }

  // Samples board 0 moves in one Virtual second.
  long SamplesPerSecond() {
    Run(0);
    uint32_t const before = Board(0).Counter();
    Run(1000000);
    return static_cast<long>(Board(0).Counter() - before);
  }
  size_t RegisterWrites() const {
    size_t n = 0;
    for (auto const& s : sent)
      if ((s.words[1] & 0xFFFF) == T31::kWriteKelchip) ++n;
    return n;
  }

  std::shared_ptr<sim::spc::ClockChip> chip;
  Kelchip* pb9 = nullptr;
};

TEST_F(T31KelchipTest, RatesAndVarispeedSetTheBoardsPace) {
  // The chip's registers are the board's: the driver's writes went as board commands.
  EXPECT_GT(RegisterWrites(), 0u);
  int reg20 = -1;
  ASSERT_EQ(chip->Read(20, 0, &reg20), 0);
  EXPECT_EQ(Board(0).KelchipRegister(20), reg20);
  EXPECT_NEAR(SamplesPerSecond(), 48000, 1);

  struct {
    unsigned long rate;
    long tolerance;  // the PLL's nearest setting
  } const cases[] = {{44100, 4}, {32000, 4}, {48600, 1} /* +1.25 % */, {46080, 1} /* -4 % */};
  for (auto const& c : cases) {
    size_t const writes = RegisterWrites();
    ASSERT_EQ(pb9->SelectVCOFreq(c.rate, 1), 1) << c.rate;
    EXPECT_GT(RegisterWrites(), writes) << c.rate;
    EXPECT_NEAR(SamplesPerSecond(), static_cast<long>(c.rate), c.tolerance) << c.rate;
    EXPECT_NEAR(SamplesPerSecond(), std::lround(sim::spc::ClockChipSampleRate()), 1) << c.rate;
  }
}

TEST_F(T31KelchipTest, WithoutTheChipTheBoardKeepsItsConfiguredRate) {
  sim::spc::RemoveClockChip();
  ASSERT_EQ(pb9->SelectVCOFreq(44100, 1), 1);  // lands in the board's own registers
  EXPECT_EQ(SamplesPerSecond(), 48000);
}

}  // namespace
