// The clock chip's digital audio interfaces over the simulated chip: the AES
// receiver's channel status and its cache, status channel selection, AES
// track routing, digital input routing and indicators, ADAT list indexes
// and register layout.
#include <gtest/gtest.h>

#include <mutex>
#include <tuple>
#include <vector>

#include "Drivers/sync/Kelchip.h"
#include "tests/support/TestLog.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "Drivers/sync/tests/ChipRegisterLog.h"
#include "sim/spc/ClockChip.h"

namespace {

class KelchipDigitalTest : public ChipDriverTest {
 protected:
  KelchipDigitalTest() : ChipDriverTest(1000000000) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChipDriverTest::SetUp());
    chiplog::Clear();  // what the start wrote is no test's
  }
  static int Reads() {
    std::lock_guard<std::mutex> lk(chiplog::lock);
    return chiplog::reads;
  }
  // Values written to one register of one board, in order.
  static std::vector<int> WritesTo(int reg, int board) {
    std::lock_guard<std::mutex> lk(chiplog::lock);
    std::vector<int> out;
    for (auto const& [r, v, b] : chiplog::writes)
      if (r == reg && b == board) out.push_back(v);
    return out;
  }
  // The receiver's register 0 (status), 2 and 3 (channel status bytes 0 and 3).
  void Receiver(int status, int byte0, int byte3 = 0) {
    chip->Write(0, 0, status);
    chip->Write(2, 0, byte0);
    chip->Write(3, 0, byte3);
    platform::Clock::Get().Step(400000);  // past the cache
  }
};

TEST_F(KelchipDigitalTest, AesChannelStatusIsDecodedAndCached) {
  struct {
    int status, byte0, byte3;
    int error, rate, emphasis;
  } const cases[] = {
      {0x00, 0x81, 0, 0, 48000, 3},     // professional 48 kHz, emphasis not indicated
      {0x00, 0x4D, 0, 0, 44100, 1},     // professional 44.1 kHz, 50/15 us
      {0x00, 0xDD, 0, 0, 32000, 0},     // professional 32 kHz, code 1C
      {0x00, 0x01, 0, 0, -1, 3},        // professional, rate not indicated
      {0x00, 0x00, 0x02, 0, 48000, 2},  // consumer 48 kHz
      {0x00, 0x08, 0x01, 0, 0, 1},      // consumer, rate code 1
      {0x03, 0x00, 0, 3, 0, 3},         // receiver error
      {0x20, 0x00, 0, 7, 0, 3},         // never ready
  };
  for (auto const& c : cases) {
    Receiver(c.status, c.byte0, c.byte3);
    int rate = -2, emphasis = -2;
    EXPECT_EQ(pb9->GetAESInStatus(&rate, &emphasis, 0), c.error) << c.byte0;
    EXPECT_EQ(rate, c.rate) << c.byte0;
    EXPECT_EQ(emphasis, c.emphasis) << c.byte0;
  }
  EXPECT_TRUE(Log()->Has("KEL-CHIP: Can't read AES channel status\n"));

  // Within a third of a second the first reading stands, the chip untouched.
  Receiver(0x00, 0x81);
  int rate = 0, emphasis = 0;
  ASSERT_EQ(pb9->GetAESInStatus(&rate, &emphasis, 0), 0);
  chip->Write(2, 0, 0x41);
  chiplog::Clear();
  platform::Clock::Get().Step(300000);
  EXPECT_EQ(pb9->GetAESInStatus(&rate, &emphasis, 0), 0);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(Reads(), 0);
  platform::Clock::Get().Step(40000);
  pb9->GetAESInStatus(&rate, &emphasis, 0);
  EXPECT_EQ(rate, 44100);

  Receiver(0x00, 0x00);
  EXPECT_EQ(pb9->GetAESInFormat(), 1);  // consumer
  EXPECT_EQ(pb9->GetAESInLockStatus(0), 1);
  chip->Write(0, 0, 0x05);
  EXPECT_EQ(pb9->GetAESInLockStatus(0), 0);
}

TEST_F(KelchipDigitalTest, StatusChannelsAndAesRouting) {
  chiplog::boards = 2;
  pb9->SelectAESStatusChannelPair(13);
  EXPECT_EQ(WritesTo(32, 1), (std::vector<int>{0x00, 0x10, 0xF0}));
  EXPECT_TRUE(WritesTo(32, 0).empty());
  chiplog::Clear();
  pb9->SelectAESStatusChannelPair(4);
  EXPECT_EQ(WritesTo(32, 0), (std::vector<int>{0x50, 0x40, 0xE0}));

  pb9->SetAESInputSource(-1, 30);
  EXPECT_EQ(Reg(9, 1) & 0x02, 0x02);  // track 30 is on board 1
  EXPECT_EQ(Reg(6, 1) & 0x10, 0x10);
  EXPECT_TRUE(Log()->Has("!!!! Fix this for W48 !!!!!!\n"));
  pb9->SetAESInputSource(3, 30);
  EXPECT_EQ(Reg(9, 1) & 0x02, 0);
  chiplog::boards = 1;
  chiplog::Clear();
  pb9->SetAESOutputSource(30, 31);  // a 24-track machine routes nothing
  EXPECT_TRUE(WritesTo(9, 1).empty());

  EXPECT_EQ(pb9->SetAESSampleRate(44100, 1), 1);
  EXPECT_EQ(Reg(8) & 0x0C, 0x08);
  EXPECT_EQ(Reg(6) & 0x0C, 0x0C);
  pb9->ConfigureAESMulti(12);
  EXPECT_TRUE(Log()->Has("ConfigureAESMulti error: channelPair=0c !!\n"));
  pb9->ConfigureAESMulti(5);
  EXPECT_EQ(pb9->SelectAESMultiSync(), 1);
  EXPECT_EQ(Reg(2) & 0x0F, 5);
  EXPECT_EQ(Reg(0) & 0x30, 0x10);
}

TEST_F(KelchipDigitalTest, DigitalInputRoutingAndIndicators) {
  chiplog::boards = 2;
  pb9->MultiTrackDigitalInFormat(Kelchip::kFormatTDIF);
  ChannelMaskTemplate<PhysicalChannelMaskType> mask(0x0300FF, 0x000001);
  pb9->SetDigitalTracks(mask);
  EXPECT_EQ(Reg(9, 0) & 0xC0, 0x40);
  EXPECT_EQ(Reg(24, 0), 0xFF);
  EXPECT_EQ(Reg(25, 0), 0x00);
  EXPECT_EQ(Reg(26, 0), 0x03);
  EXPECT_EQ(Reg(24, 1), 0x01);
  EXPECT_EQ(Reg(9, 1) & 0xC0, 0x40);

  chip->Write(4, 0, 0x0F);
  pb9->Set(4, 0x0F, 0);
  pb9->SetDigitalTracks(ChannelMaskTemplate<PhysicalChannelMaskType>(0, 0));
  EXPECT_EQ(Reg(4, 0), 0x02);  // rephase bits 0, 2, 3 cleared
  ChannelMaskTemplate<PhysicalChannelMaskType> invalid;
  invalid.MakeInvalid();
  pb9->SetDigitalTracks(invalid);  // all tracks
  EXPECT_EQ(Reg(26, 1), 0xFF);

  struct {
    unsigned long rate;
    int emphasis, bits;
  } const indicators[] = {{32000, 0, 0x00}, {44100, 1, 0x12}, {47952, 2, 0x21}, {96000, 5, 0x33}};
  for (auto const& i : indicators) {
    EXPECT_EQ(pb9->SetDigitalOutIndicators(i.rate, i.emphasis), 1);
    EXPECT_EQ(Reg(8, 0) & 0x33, i.bits) << i.rate;
    EXPECT_EQ(Reg(8, 1) & 0x33, i.bits) << i.rate;
  }

  pb9->ConfigureTDIF(7, -1, 2, 3, 0, 0);
  EXPECT_EQ(Reg(2, 0) & 0x0F, 0x0D);  // group 2 code 1, sample point 7
  EXPECT_EQ(Reg(32, 0) >> 4, 4);
  EXPECT_EQ(Reg(2, 1) & 0x0F, 0x0A);  // group 3 code 2, sample point -1
  EXPECT_EQ(Reg(32, 1) >> 4, 8);
  int emphasis = -1;
  chip->Write(0, 0, 0x01);
  EXPECT_EQ(pb9->GetTDIFInSampleRate(&emphasis), 44100);
  EXPECT_EQ(emphasis, 1);
}

TEST_F(KelchipDigitalTest, AdatIndexesAndRegisters) {
  struct {
    int group, channel, index;
  } const table[] = {{0x20, 0, 15}, {0x20, 15, 0}, {0x30, 0, 17}, {0x30, 15, 32}, {0, 9, 16}};
  for (auto const& t : table) {
    EXPECT_EQ(AdatParameters::GetIndex(t.group, t.channel), t.index);
    int g = -1, c = 9;
    AdatParameters::SetIndex(&g, &c, t.index);
    EXPECT_EQ(g, t.group);
    EXPECT_EQ(c, t.group == 0 ? 9 : t.channel);  // index 16 leaves the channel
  }
  EXPECT_EQ(AdatParameters::GetIndex(7, 1), 16);
  EXPECT_TRUE(Log()->Has("AdatParameters::GetIndex( 7, 1 ) invalid\n"));

  AdatParameters a, b;
  a.value[0] = 0x20, a.value[3] = 5, a.value[6] = 0x7E, a.value[9] = 2, a.value[10] = 3;
  a.value[11] = 1, a.value[12] = 0x30, a.value[17] = 9;
  pb9->MultiTrackDigitalInFormat(Kelchip::kFormatADAT);
  pb9->ConfigureADAT(a, b);
  EXPECT_EQ(Reg(48), 0x25);
  EXPECT_EQ(Reg(51), 0x7E);
  EXPECT_EQ(Reg(54), 0x1E);
  EXPECT_EQ(Reg(55), 0x30);
  EXPECT_EQ(Reg(57), 0x09);
}

}  // namespace
