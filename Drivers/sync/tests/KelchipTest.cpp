// The clock chip driver over the simulated chip: the PLL divider search and
// its tables, sample rates and varispeed that the simulated board's rate
// follows, references, the watchdog, NMI sources, rephase and control lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>
#include <vector>

#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/KelchipDivider.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "Drivers/sync/tests/ChipRegisterLog.h"
#include "sim/spc/ClockChip.h"
#include "tests/support/TestLog.h"

namespace kelchip_test {

namespace {

double Relative(double a, double b) { return std::fabs(a - b) / b; }

}  // namespace

TEST(KelchipDividerTest, ValidityAndRegisterParts) {
  KelchipDivider d;
  EXPECT_TRUE(d.IsValid());
  EXPECT_DOUBLE_EQ(d.CalculateRatio(), 128.0);  // main 8 in steps of 16
  struct Case {
    int n, swallow, insert, m, stage2, main;
    bool valid;
  } const cases[] = {{8, 0, 0, 2, 0, 2, false},   {1024, 1, 0, 2, 0, 8, false},
                     {1024, 0, 0, 2, 0, 8, true}, {8, 1, 1, 2, 0, 8, false},
                     {8, 0, 0, 16, 1, 8, false},  {3, 0, 1, 15, 1, 4095, true},
                     {1023, 1, 0, 1, 0, 3, true}};
  for (auto const& c : cases) {
    d.Clear();
    d.ignorance1Count = static_cast<uint16_t>(c.n);
    d.ignorance1Swallow = static_cast<int16_t>(c.swallow);
    d.ignorance1Insert = static_cast<int16_t>(c.insert);
    d.ignorance2Count = static_cast<uint16_t>(c.m);
    d.ignorance2Enable = static_cast<int16_t>(c.stage2);
    d.mainDivider = static_cast<uint16_t>(c.main);
    EXPECT_EQ(d.IsValid() != 0, c.valid) << c.n << " " << c.main;
  }
  d.Clear();
  d.ignorance1Count = 546;
  d.ignorance1Swallow = 1;
  d.ignorance2Count = 3;
  d.ignorance2Enable = 1;
  d.mainDivider = 157;
  EXPECT_EQ(d.Ignorance1Value(), 545);
  EXPECT_EQ(d.Stage1Enable(), 1);
  EXPECT_EQ(d.Ignorance1Enable(), 1);
  EXPECT_EQ(d.Ignorance2Value(), 2);
  EXPECT_EQ(d.DividerValue(), 156);
  EXPECT_NEAR(3255.2 * d.CalculateRatio() / 256, 48000.39, 0.05);
  EXPECT_LT(d.CalculatePercentError(3255.2, 256 * 48000.0), 0.001);
}

TEST(KelchipDividerTest, LookupsAndCalculation) {
  KelchipDivider d;
  // The common table: 1920 Hz to 32000 Hz exactly.
  ASSERT_TRUE(d.CreateSettings(1920, 256 * 32000.0, 1));
  EXPECT_EQ(d.ignorance1Count, 50);
  EXPECT_FALSE(d.Stage1Enable());
  EXPECT_EQ(d.ignorance2Count, 4);
  EXPECT_EQ(d.mainDivider, 200);
  EXPECT_DOUBLE_EQ(1920 * d.CalculateRatio(), 256 * 32000.0);

  // Internal varispeed: every entry lands close to its rate.
  for (double f = 24000; f <= 51000; f += 135) {
    ASSERT_TRUE(d.CreateSettings(kelchipVarispeedReference, 256 * f, 1)) << f;
    EXPECT_LT(Relative(kelchipVarispeedReference * d.CalculateRatio() / 256, f), 2e-5) << f;
  }
  EXPECT_TRUE(d.LookUpVarispeed(23997.6));  // rounds to entry 0
  EXPECT_LT(Relative(kelchipVarispeedReference * d.CalculateRatio() / 256, 24000), 2e-5);
  EXPECT_FALSE(d.LookUpVarispeed(51003));
  EXPECT_FALSE(d.LookUpVarispeed(23990));

  // Word clock: the nearest entry of the 100 Hz axis, the upper one on a tie.
  KelchipDivider a, b;
  a.LookUpWdclkVarispeed(48000, 25000);
  ASSERT_TRUE(d.LookUpWdclkVarispeed(48000, 25049.9));
  EXPECT_DOUBLE_EQ(d.CalculateRatio(), a.CalculateRatio());
  b.LookUpWdclkVarispeed(48000, 25100);
  ASSERT_TRUE(d.LookUpWdclkVarispeed(48000, 25050));
  EXPECT_DOUBLE_EQ(d.CalculateRatio(), b.CalculateRatio());
  ASSERT_TRUE(d.CreateSettings(48000, 256 * 48000.0, 1));
  EXPECT_DOUBLE_EQ(d.CalculateRatio(), 256.0);  // 1:1 exactly
  ASSERT_TRUE(d.CreateSettings(44055.9, 256 * 44100.0, 1));
  EXPECT_LT(Relative(44056 * d.CalculateRatio() / 256, 44100), 1e-4);
  ASSERT_TRUE(d.CreateSettings(kelchipVideoRefNTSC, 256 * 55000.0, 1));
  EXPECT_LT(Relative(kelchipVideoRefNTSC * d.CalculateRatio() / 256, 55000), 1e-4);

  Log()->Clear();
  int const savedDebug = RTXDebug::DebugFlag();
  RTXDebug::DebugFlag(1);
  EXPECT_FALSE(d.LookUpVideoVarispeed(1000, 48000));
  EXPECT_TRUE(Log()->Has("KEL-CHIP: LookUpVideoVarispeed() failed! Invalid frame rate\n"));
  EXPECT_FALSE(d.LookUpWdclkVarispeed(12345, 48000));
  EXPECT_TRUE(Log()->Has("KEL-CHIP: LookUpWdclkVarispeed() failed! Invalid frequency\n"));
  RTXDebug::DebugFlag(savedDebug);

  // Calculated: 1000 Hz to 48 kHz needs no stage (e = 768.5).
  ASSERT_TRUE(d.CalculateSettings(1000, 256 * 48000.0, 1));
  EXPECT_EQ(d.mainDivider, 768);
  EXPECT_FALSE(d.Stage1Enable());
  EXPECT_FALSE(d.Ignorance2Enable());
  EXPECT_FALSE(d.Div16Enable());
  // Far beyond the main divider: the divide-by-16 stage only when allowed.
  EXPECT_TRUE(d.CalculateSettings(10, 256 * 48000.0, 1));
  EXPECT_TRUE(d.Div16Enable());
  EXPECT_FALSE(d.CalculateSettings(10, 256 * 48000.0, 0));
}

namespace {

// The divider's ratio from its fields, as the chip divides.
double FieldRatio(unsigned n, bool swallow, bool insert, unsigned m, bool stage2, unsigned main,
                  bool div16) {
  double ratio = (div16 ? 128.0 : 16.0) * main;
  if (swallow) ratio = ratio * n / (n - 1);
  if (insert) ratio = ratio * n / (n + 1);
  if (stage2) ratio = ratio * m / (m - 1);
  return ratio;
}

double Delivered(double reference, KelchipDivider const& d) {
  return reference *
         FieldRatio(d.ignorance1Count, d.ignorance1Swallow, d.ignorance1Insert, d.ignorance2Count,
                    d.ignorance2Enable, d.mainDivider, d.div16Enable) /
         256;
}

double Delivered(double reference, KelchipVarispeedEntry e) {
  unsigned const n = e.ignorance & 0x3FF, m = (e.ignorance >> 10) & 0xF;
  bool const insert = (e.ignorance & 0x4000) != 0;
  return reference * FieldRatio(n, n && !insert, n && insert, m, m != 0, e.mainDivider, false) /
         256;
}

struct Pair {
  double reference, rate;
};

// Every reference of the common settings with every rate of 31 to 49 kHz
// on the 500 Hz grid and the rates the ranges come down to; word clock at
// 1:1 and its double at 2:1.
std::vector<Pair> CommonPairs() {
  // Timecode at 4 and 80 x the frame rate, video, biphase and slower clocks.
  // clang-format off
  double const references[] = {
      95.904, 96, 100, 119.88, 120, 192, 200, 240, 384, 400, 480, 960, 1000, 1200, 1250, 1500,
      kelchipVideoRefNTSC, kelchipVideoRefNTSC60, kelchipVideoRefPAL, kelchipVideoRefSlowPAL,
      1918.08, 1920, 2000, 2397.6, 2400, 2500, 3000, 3200, 4800, 5000, 6000, 9600, 10000, 12000};
  // clang-format on
  std::vector<Pair> pairs;
  std::vector<double> rates = {44056.0, 44100.0, 47952.0};
  for (double f = 31000; f <= 49000; f += 500) rates.push_back(f);
  for (double r : references)
    for (double f : rates) pairs.push_back({r, f});
  for (double w : {32000.0, 44055.9, 44056.0, 44100.0, 47952.0, 48000.0}) {
    pairs.push_back({w, w});
    pairs.push_back({2 * w, w});
  }
  return pairs;
}

}  // namespace

TEST(KelchipDividerTest, CommonSettingsDeliverTheRateAsked) {
  size_t records = 0;
  while (commonSettings[records].reference != 0) ++records;
  std::vector<Pair> const pairs = CommonPairs();
  EXPECT_EQ(records, pairs.size());
  for (Pair const& p : pairs) {
    double const t = 256 * p.rate;
    KelchipDivider d;
    // Found in the table, before any varispeed table or calculation.
    ASSERT_TRUE(d.LookUpSettings(p.reference, t, 1)) << p.reference << " " << p.rate;
    EXPECT_TRUE(d.IsValid()) << p.reference << " " << p.rate;
    EXPECT_LT(Relative(Delivered(p.reference, d), p.rate), 1e-4) << p.reference << " " << p.rate;
    KelchipDivider c;
    ASSERT_TRUE(c.CreateSettings(p.reference, t, 1));
    EXPECT_EQ(std::memcmp(&c, &d, sizeof d), 0) << p.reference << " " << p.rate;
    // The timecode-rate divider (80 x the frame rate) cannot count in 128s.
    if (p.reference >= 1900 && p.reference <= 2400) {
      EXPECT_FALSE(d.Div16Enable()) << p.reference;
    }
  }
  // Locked to 29.97 fps timecode, 48 kHz is 48 kHz, not 47952 Hz.
  KelchipDivider d;
  ASSERT_TRUE(d.CreateSettings(2397.6, 256 * 48000.0, 1));
  EXPECT_NEAR(Delivered(2397.6, d), 48000, 0.05);
}

TEST(KelchipDividerTest, VarispeedTablesDeliverTheirFrequencies) {
  // Every point of each axis, looked up by reference, must load a setting
  // that delivers that point (this also checks each reference finds its table).
  struct Table {
    double reference;
    double const* axis;
    int count;
  } const tables[] = {
      {kelchipVideoRefNTSC, kelchip_videoNTSC_frequency_table, kelchipVideoMaxEntry},
      {kelchipVideoRefNTSC60, kelchip_videoNTSC60_frequency_table, kelchipVideoMaxEntry},
      {kelchipVideoRefPAL, kelchip_videoPAL_frequency_table, kelchipVideoMaxEntry},
      {kelchipVideoRefSlowPAL, kelchip_videoSlowPAL_frequency_table, kelchipVideoSlowPALMaxEntry},
      {32000, kelchip_wdclk48000_frequency_table, kelchipWdclkMaxEntry},
      {44056, kelchip_wdclk48000_frequency_table, kelchipWdclkMaxEntry},
      {44100, kelchip_wdclk48000_frequency_table, kelchipWdclkMaxEntry},
      {47952, kelchip_wdclk48000_frequency_table, kelchipWdclkMaxEntry},
      {48000, kelchip_wdclk48000_frequency_table, kelchipWdclkMaxEntry},
  };
  for (Table const& t : tables) {
    bool const wdclk = t.axis == kelchip_wdclk48000_frequency_table;
    EXPECT_EQ(t.axis[0], t.count == kelchipVideoMaxEntry ? 25093.239 : 25000) << t.reference;
    EXPECT_NEAR(t.axis[t.count - 1], t.count == kelchipWdclkMaxEntry ? 60200 : 55000, 1e-6);
    for (int i = 0; i < t.count; ++i) {
      if (i > 0) {
        ASSERT_GT(t.axis[i], t.axis[i - 1]) << t.reference << " " << i;
      }
      KelchipDivider d;
      ASSERT_TRUE(wdclk ? d.LookUpWdclkVarispeed(t.reference, t.axis[i])
                        : d.LookUpVideoVarispeed(t.reference, t.axis[i]))
          << t.reference;
      EXPECT_LT(Relative(Delivered(t.reference, d), t.axis[i]), 1e-4)
          << t.reference << " " << t.axis[i];
    }
  }
  for (int i = 0; i < kelchipVarispeedMaxEntry; ++i) {
    double const f = 24000 + i * kelchipVarispeedStep;
    EXPECT_LT(Relative(Delivered(kelchipVarispeedReference, kelchip_varispeed_table[i]), f), 1e-5)
        << f;
  }

  // The rows the chip's makers fixed are kept as they are.
  struct Row {
    int table;  // 0 internal, 1 word clock 48000, 2 NTSC video
    double rate;
    unsigned n;
    bool insert;
    unsigned m, main;
  } const rows[] = {{0, 24000, 221, true, 3, 79},
                    {0, 48000, 546, false, 3, 157},
                    {0, 51000, 189, true, 3, 168},
                    {1, 25000, 125, true, 6, 7},
                    {2, 55000, 150, false, 2, 250}};
  for (Row const& row : rows) {
    KelchipDivider d;
    int const found = row.table == 0   ? d.LookUpVarispeed(row.rate)
                      : row.table == 1 ? d.LookUpWdclkVarispeed(48000, row.rate)
                                       : d.LookUpVideoVarispeed(kelchipVideoRefNTSC, row.rate);
    ASSERT_TRUE(found) << row.rate;
    EXPECT_EQ(d.ignorance1Count, row.n) << row.rate;
    EXPECT_EQ(d.ignorance1Insert != 0, row.insert) << row.rate;
    EXPECT_EQ(d.ignorance1Swallow != 0, !row.insert) << row.rate;
    EXPECT_EQ(d.ignorance2Count, row.m) << row.rate;
    EXPECT_TRUE(d.Ignorance2Enable()) << row.rate;
    EXPECT_EQ(d.mainDivider, row.main) << row.rate;
    EXPECT_FALSE(d.Div16Enable());
  }
  EXPECT_EQ(commonSettings[0].reference, 1920);
  EXPECT_EQ(commonSettings[0].vco, 256 * 32000.0);
}

namespace {

int gResets = 0;
int SimResetAndHold() { return ++gResets; }
int gAccelerator = 0;
int SimAccelerator() { return gAccelerator; }

// The position of the first write to `reg` at or after `from`, or -1.
int FirstWrite(int reg, size_t from = 0) {
  std::lock_guard<std::mutex> lk(chiplog::lock);
  for (size_t i = from; i < chiplog::writes.size(); ++i)
    if (std::get<0>(chiplog::writes[i]) == reg) return static_cast<int>(i);
  return -1;
}

size_t WriteCount() {
  std::lock_guard<std::mutex> lk(chiplog::lock);
  return chiplog::writes.size();
}

class KelchipTest : public ChipDriverTest {
 protected:
  // The chip's settling waits pass at once.
  KelchipTest() : ChipDriverTest(0, &SimResetAndHold, &SimAccelerator) {}
  void TearDown() override {
    ChipDriverTest::TearDown();
    gAccelerator = 0;
  }
};

}  // namespace

TEST_F(KelchipTest, TheBoardRunsAtTheRateTheChipIsSetTo) {
  EXPECT_TRUE(Log()->Has("KEL-CHIP: Switching sample rate range from 0x to 1x\n"));
  EXPECT_TRUE(Log()->Has("SPC: No SPC found\n"));
  EXPECT_EQ(chip->Source(), 0);
  EXPECT_LT(Relative(sim::spc::ClockChipSampleRate(), 48000), 2e-5);
  for (unsigned long rate : {44100ul, 32000ul, 47952ul, 44056ul, 24000ul, 51000ul, 48000ul}) {
    ASSERT_EQ(pb9->SelectVCOFreq(rate, 1), 1) << rate;
    // The internal table has an entry every 5 Hz.
    EXPECT_NEAR(sim::spc::ClockChipSampleRate(), rate, 3.5) << rate;
  }
  // Varispeed: +1.25 % and -4 % of 48 kHz.
  for (double percent : {1.25, -4.0}) {
    unsigned long const rate = static_cast<unsigned long>(48000 * (1 + percent / 100));
    ASSERT_EQ(pb9->SelectVCOFreq(rate, 1), 1);
    EXPECT_LT(Relative(sim::spc::ClockChipSampleRate(), rate), 2e-5) << percent;
  }
  // Refusals leave the PLL where it was.
  double const before = sim::spc::ClockChipSampleRate();
  size_t const writes = WriteCount();
  EXPECT_EQ(pb9->SelectVCOFreq(52000, 1), 0);
  EXPECT_TRUE(Log()->Has("KEL-CHIP: SelectVCOFreq() freq >= 51000 (52000)\n"));
  EXPECT_EQ(pb9->StartSync(kelchipVarispeedReference, 20000, 0, 1, 0x21, 1), 0);
  EXPECT_TRUE(Log()->Has("KEL-CHIP: SetFreq() freq too slow ( 20000 )\n"));
  EXPECT_EQ(sim::spc::ClockChipSampleRate(), before);
  EXPECT_EQ(FirstWrite(20, writes), -1);
}

TEST_F(KelchipTest, EveryCommonReferenceRunsTheBoardAtTheRateAsked) {
  for (Pair const& p : CommonPairs()) {
    chip->SetReference(4, p.reference);
    ASSERT_EQ(pb9->StartSync(p.reference, p.rate, 4, 2, 0x1B, 1), 1) << p.reference;
    EXPECT_LT(Relative(sim::spc::ClockChipSampleRate(), p.rate), 1e-5)
        << p.reference << " " << p.rate;
  }
}

TEST_F(KelchipTest, OutsideReferencesAreFollowed) {
  chip->SetReference(4, 48000);
  ASSERT_EQ(pb9->SelectWordclockVCOFreq(48000, 48000, 1, 2), 1);
  EXPECT_EQ(chip->Source(), 4);
  EXPECT_DOUBLE_EQ(sim::spc::ClockChipSampleRate(), 48000);
  chip->SetReference(4, 48048);  // the house clock runs 0.1 % fast: so does the board
  EXPECT_DOUBLE_EQ(sim::spc::ClockChipSampleRate(), 48048);
  EXPECT_EQ(pb9->GetMaximumVCOFreq(), 60000);
  EXPECT_EQ(pb9->SelectWordclockVCOFreq(48000, 48000, 0, 1), 0);  // no varispeed: internal
  EXPECT_TRUE(Log()->Has("KEL-CHIP: Cannot varispeed wordclock!\n"));
  EXPECT_EQ(chip->Source(), 0);

  chip->SetReference(6, kelchipVideoRefPAL);
  ASSERT_EQ(pb9->SelectVideoVSync(48000, 2), 1);
  EXPECT_EQ(chip->Source(), 6);
  EXPECT_LT(Relative(sim::spc::ClockChipSampleRate(), 48000), 2e-3);  // nearest video entry
  EXPECT_EQ(pb9->GetNMISource(0), 7);                                 // video frames drive the NMI
  EXPECT_EQ(pb9->SelectVideoVSync(48000, 3), 0);
  EXPECT_TRUE(Log()->Has("KEL-CHIP: Illegal video frame-rate requested\n"));

  pb9->SelectVariableWordClockSync(48000, 3255, -1);
  EXPECT_DOUBLE_EQ(pb9->ReferenceFrequency(), kelchipVarispeedReference);
  EXPECT_EQ(pb9->LockSpeed(), 1);
  struct {
    unsigned long rate;
    double reference;
  } const links[] = {{96000, 96000}, {192000, 96000}, {44100, 88200}, {48000, 96000}};
  for (auto const& l : links) {
    EXPECT_EQ(pb9->SelectMorvuLinkSync(l.rate), 1);
    EXPECT_DOUBLE_EQ(pb9->ReferenceFrequency(), l.reference) << l.rate;
    EXPECT_EQ(pb9->CurrentSource(), 10);
  }
  EXPECT_EQ(pb9->GetNMISource(0), 4);
  // Without a sync card the timecode, MTC and biphase selections are refused.
  EXPECT_EQ(pb9->SelectSMPTESync(48000, 5, 1), 0);
  EXPECT_TRUE(Log()->Has("Kelchip:: Hardware cannot sync to SMPTE\n"));
  EXPECT_EQ(pb9->SelectMTCSync(48000, 5), 0);
  EXPECT_TRUE(Log()->Has("Kelchip:: Hardware cannot sync to MTC\n"));
  EXPECT_EQ(pb9->SelectBiphaseFreeSync(48000, 600, -1), 0);
  EXPECT_EQ(pb9->CurrentSource(), 10);
}

TEST_F(KelchipTest, WatchdogLockSpeedAndTimecodeRate) {
  EXPECT_EQ(Reg(0) & 0xC0, 0);
  pb9->SelectVCOFreq(50500, 1);
  EXPECT_EQ(Reg(0) & 0xC0, 0xC0);  // watchdog off above 50 kHz
  EXPECT_TRUE(Log()->Has("***Disable watchdog over 50 kHz\n"));
  pb9->SelectVCOFreq(50800, 1);
  EXPECT_EQ(Log()->Count("***Disable watchdog over 50 kHz\n"), 1);
  pb9->SelectVCOFreq(48000, 1);
  EXPECT_EQ(Reg(0) & 0xC0, 0);
  EXPECT_TRUE(Log()->Has("***Set watchdog below 50 kHz\n"));

  // 1 -> 3: the time constant after the frequency; 3 -> 1: before it.
  size_t from = WriteCount();
  pb9->SelectVCOFreq(44100, 3);
  EXPECT_GT(FirstWrite(2, from), FirstWrite(20, from));
  EXPECT_EQ(Reg(2) & 0xC0, 0x80);
  from = WriteCount();
  pb9->SelectVCOFreq(48000, 1);
  EXPECT_LT(FirstWrite(2, from), FirstWrite(20, from));
  EXPECT_EQ(Reg(2) & 0xC0, 0x40);

  ASSERT_EQ(pb9->StartTRATE(GetCoarseSMPTEFrequency(5), 48000), 1);
  unsigned const n = (Reg(19) | ((Reg(18) >> 4) & 3) << 8) + 1;
  unsigned const main = (Reg(17) | (Reg(18) & 0x0F) << 8) + 1;
  unsigned const m = ((Reg(16) >> 4) & 0x0F) + 1;
  double ratio = 16.0 * main;
  if (Reg(16) & 2) ratio *= (Reg(16) & 1) ? double(n) / (n - 1) : double(n) / (n + 1);
  if (Reg(16) & 4) ratio *= double(m) / (m - 1);
  EXPECT_LT(Relative(80 * 30 * ratio, 256 * 48000.0), 1e-3);
}

TEST_F(KelchipTest, RephaseLinksAndControlLines) {
  pb9->RephaseSync(1, 7);
  EXPECT_EQ(Reg(4) & 0x0D, 0x01);
  EXPECT_EQ(Reg(31), 0x23);
  pb9->RephaseSync(1, 4);  // a window once on keeps its type
  EXPECT_EQ(Reg(4) & 0x0D, 0x01);
  pb9->RephaseSync(0, 4);
  EXPECT_EQ(Reg(4) & 0x0D, 0);
  pb9->RephaseSync(1, 14);
  EXPECT_EQ(Reg(4) & 0x0D, 0x0D);
  EXPECT_EQ(Reg(31), 0x63);
  pb9->RephaseSync(0, 0);
  pb9->RephaseSync(1, 3);  // no window for this type
  EXPECT_EQ(Reg(4) & 0x0D, 0);

  pb9->SelectMorvuLinkSlaveMode();
  EXPECT_EQ(Reg(6) & 3, 2);
  EXPECT_EQ(Reg(0) & 0xC0, 0xC0);
  pb9->SelectMorvuLinkMasterMode();
  EXPECT_EQ(Reg(6) & 3, 1);
  pb9->DisableMorvuLink();
  EXPECT_EQ(Reg(6) & 3, 0);
  EXPECT_EQ(Reg(0) & 0xC0, 0);
  pb9->EnableMorvuLinkResetNMI();
  EXPECT_EQ(pb9->GetNMISource(0), 4);
  pb9->SelectVCOFreq(48000, 1);

  struct {
    int level, reg10, reg43;
  } const levels[] = {{18, 0, 0x2A},  {20, 0, 0x00}, {22, 0, 0x15}, {24, 0, 0x3F},
                      {-10, 1, 0x3F}, {4, 0, 0x3F},  {7, 0, 0x3F}};
  for (auto const& l : levels) {
    pb9->SetAnalogInputLevel(l.level);
    EXPECT_EQ(Reg(10) & 1, l.reg10) << l.level;
    EXPECT_EQ(Reg(43) & 0x3F, l.reg43) << l.level;
  }
  pb9->SelectBNCOutWordClock();
  EXPECT_TRUE(Reg(6) & 0x10);
  pb9->SelectBNCOutLoopThru();
  EXPECT_FALSE(Reg(6) & 0x10);
  pb9->EightBusMode(1);
  EXPECT_TRUE(Reg(11) & 0x40);
}

TEST_F(KelchipTest, TwoBoardsAndCardsAnswered) {
  pb9->Shutdown();
  delete pb9;
  chiplog::boards = 2;
  gResets = 0;
  chip->SetCardAnswer(0x80, 0x20);  // 24 AES channels on each board
  chip->SetCardAnswer(0x22, 0x10);  // a 96 kHz analog card
  pb9 = Kelchip::Create();
  ASSERT_EQ(pb9->Initialize(), 0);
  EXPECT_EQ(pb9->InstalledChannelsAES(), 48);
  EXPECT_EQ(gResets, 1);  // both boards started together
  EXPECT_EQ(Reg(6, 0) & 3, 0);
  EXPECT_EQ(Reg(6, 1) & 3, 0);
  EXPECT_TRUE(pb9->Is96kHzCapable());
  EXPECT_FALSE(pb9->Is192kHzCapable());
  EXPECT_TRUE(Log()->Has("  AES  : 48 channels\n"));
  EXPECT_EQ(chip->Written(1, 1) & 0x0F, 2);  // the second board's watchdog setting
  EXPECT_EQ(pb9->GetNMISource(1), 4);
  pb9->EnableHybrids();
  EXPECT_EQ(Reg(7, 0) & 3, 3);
  EXPECT_EQ(Reg(7, 1) & 3, 3);
  pb9->SetNMISource(6, -1);
  EXPECT_EQ(pb9->GetNMISource(0), 6);
  EXPECT_EQ(pb9->GetNMISource(1), 6);
}

TEST_F(KelchipTest, PllLockNeedsFiveCleanReads) {
  int locked = 0, dropout = 0;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(pb9->PLLIsLocked());
  EXPECT_TRUE(pb9->PLLIsLocked());
  pb9->PLLGlitched();
  pb9->GetPLLStatus(&locked, &dropout);
  EXPECT_FALSE(locked);
  chip->Write(0, 0, 0x80);  // reference dropout read twice
  pb9->GetPLLStatus(&locked, &dropout);
  pb9->GetPLLStatus(&locked, &dropout);
  pb9->GetPLLStatus(&locked, &dropout);
  EXPECT_TRUE(dropout);
}

namespace {
int gUpdates = 0, gQuarterFrames = 0;
int CountUpdate() { return ++gUpdates; }
int SendQuarterFrame() { return 100 + ++gQuarterFrames; }
}  // namespace

// Quarter-frame ticks: one update of the output per frame (at the third
// quarter), every tick sent; timecode frames go to the reader.
TEST_F(KelchipTest, InterruptDispatch) {
  unsigned char frame[10] = {};
  EXPECT_EQ(pb9->HandleInterrupt(0x40, 10, 0, frame), 0);  // defaults do nothing
  gUpdates = gQuarterFrames = 0;
  pb9->InstallCallbackFunctionsTX({nullptr, nullptr, nullptr, nullptr, nullptr, &SendQuarterFrame});
  pb9->InstallCallbackFunctionsUpdate(&CountUpdate);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(pb9->HandleInterrupt(0x40, 10 + i, 0, frame), 100 + i);
  EXPECT_EQ(gQuarterFrames, 7);
  EXPECT_EQ(gUpdates, 2);                // ticks 2 and 6 of the count
  EXPECT_EQ(pb9->TX().setForward(), 0);  // an entry not given keeps its default

  unsigned char const tc[10] = {5, 1, 4, 3, 2, 1, 9, 0, 0xFC, 0xBF};  // 09:12:34:15
  std::memcpy(frame, tc, 10);
  EXPECT_EQ(pb9->HandleInterrupt(0x20, 1000, 0x080B, frame), 0);
  uint32_t const t = static_cast<uint32_t>(pb9->GetSMPTEIn()->GetCurrentSMPTEInTime());
  unsigned char b[4];
  std::memcpy(b, &t, 4);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(b[1], 12);
  EXPECT_EQ(b[2], 34);
  EXPECT_EQ(b[3], 15);
  std::memset(frame, 0xAA, 10);  // garbage is rejected
  EXPECT_EQ(pb9->HandleInterrupt(0x20, 2000, 0x080B, frame), 1);

  chip->SetWatchdogState(0, 2);
  EXPECT_EQ(pb9->IsWatchdogActive(), 2);
  EXPECT_TRUE(Log()->Has("BIG DOG!\n"));
}

// On the accelerator the PLL stays within its range and the range's extra
// divider multiplies it: 96 kHz is 48 kHz at twice the speed, whatever the
// converters' speed mode (the SDQ factor) of register 11.
TEST_F(KelchipTest, AcceleratorRunsHighRatesThroughTheSpeedRange) {
  pb9->Shutdown();
  delete pb9;
  gAccelerator = 1;
  chip->SetAccelerator(true);
  chip->SetCardAnswer(0x22, 0x20);  // a 192 kHz analog card
  pb9 = Kelchip::Create();
  ASSERT_EQ(pb9->Initialize(), 0);
  EXPECT_EQ(pb9->GetMaximumVCOFreq(), 204000);
  EXPECT_EQ(Reg(80) & 0x40, 0);
  EXPECT_EQ(Reg(64), 0xFF);
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 48000, 1);
  pb9->SetSpeedMultiplier(2);
  ASSERT_EQ(pb9->SelectVCOFreq(96000, 1), 1);
  EXPECT_EQ(pb9->SpeedRange(), 2);
  EXPECT_EQ(Reg(11) & 3, 1);
  EXPECT_NEAR(pb9->OutputFrequency(), 48000, 0.5);
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 96000, 2);
  EXPECT_EQ(Reg(80) & 0x3F, 0x21);  // the internal reference's loop constant
  pb9->SetSpeedMultiplier(4);
  ASSERT_EQ(pb9->SelectVCOFreq(192000, 1), 1);
  EXPECT_EQ(Reg(11) & 3, 2);
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 192000, 4);
  EXPECT_EQ(pb9->SelectVCOFreq(205000, 1), 0);
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 192000, 4);
  pb9->SetSpeedMultiplier(1);  // SDQ 1, the recorder's default
  ASSERT_EQ(pb9->SelectVCOFreq(96000, 1), 1);
  EXPECT_EQ(pb9->SpeedRange(), 2);
  EXPECT_EQ(Reg(11) & 3, 0);
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 96000, 2);
  chip->SetAccelerator(false);
}

}  // namespace kelchip_test
