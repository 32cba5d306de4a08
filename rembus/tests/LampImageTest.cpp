// The lamp image's buffers, digits and serialised form, read back bit by bit.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "MorvuSwitches.h"
#include "rembus/Display.h"

namespace {

class LampImage : public ::testing::Test {
 protected:
  void SetUp() override { manly = MORVU_kp4ManlyFlag; }
  void TearDown() override {
    MORVU_kp4ManlyFlag = manly;
    DISPLAY_CustomLEDmap(0);
  }
  // Lit when the bit of the light is 0.
  static bool Lit(unsigned char const* data, int byte, int bit) {
    return (data[byte] & (1u << bit)) == 0;
  }
  static std::vector<int> LitLights(LED const& led) {
    std::vector<int> lights;
    for (int n = 0; n < led.KP4Size() * 7; ++n)
      if (led.KP4Light(n)) lights.push_back(n);
    return lights;
  }
  int32_t manly = 1;
};

TEST_F(LampImage, OneCodeLightsEverySurfaceThatHasIt) {
  struct Case {
    int manly;
    unsigned code;
    std::vector<int> kp4Lights;  // byte * 7 + bit
    int fpLight, mbLight, fp48Light, mb48Light;
  };
  std::vector<Case> const cases = {
      {1, 49, {7 * 7 + 2}, 3 * 7 + 2, -1, -1, -1},        // PLAY: panel byte 3 bit 2, KP-4II byte 7
      {0, 49, {3 * 7 + 2}, 3 * 7 + 2, -1, -1, -1},        // and byte 3 on a KP-4
      {1, 103, {8 * 7 + 3, 14 * 7 + 6}, -1, -1, -1, -1},  // SHIFT's two lamps on a KP-4II
      {0, 103, {4 * 7 + 5}, -1, -1, -1, -1},
      {1, 522, {14 * 7 + 5}, -1, -1, -1, -1},  // HELP, a code above 511
      {0, 522, {}, -1, -1, -1, -1},            // no HELP lamp on a KP-4
      {1, 1, {0}, 0, -1, -1, -1},
      {1, 25, {3 * 7}, -1, -1, 0, -1},  // TRACK 25 at track 1's place of the 48-track panel
      {1, 69, {8 * 7 + 6}, 6 * 7 + 3, -1, -1, -1},  // AUTO PUNCH: the panel's shift layer
      {1, 286, {}, -1, 56 + 2, -1, -1},             // ARM 3
      {1, 356, {}, -1, -1, -1, 84},                 // EDIT 25
      {1, 97, {}, 4 * 7, -1, -1, -1},               // MENU/PREV shares MENU/ESC's lamp
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " manly " << c.manly);
    MORVU_kp4ManlyFlag = c.manly;
    LED led;
    EXPECT_EQ(led.KP4Size(), c.manly ? LED::kKP4IISize : LED::kKP4Size);
    led.ButtonLight(c.code, 1);
    EXPECT_EQ(LitLights(led), c.kp4Lights);
    for (int n = 0; n < LED::kFPSize * 7; ++n) {
      EXPECT_EQ(led.FPLight(n), n == c.fpLight) << n;
      EXPECT_EQ(led.FP48Light(n), n == c.fp48Light) << n;
    }
    for (int n = 0; n < LED::kMBSize * 7; ++n) {
      EXPECT_EQ(led.MBLight(n), n == c.mbLight) << n;
      EXPECT_EQ(led.MB48Light(n), n == c.mb48Light) << n;
    }
    bool const shown = !c.kp4Lights.empty() || c.fpLight >= 0 || c.mbLight >= 0 ||
                       c.fp48Light >= 0 || c.mb48Light >= 0;
    EXPECT_EQ(led.ButtonLight(c.code), shown ? 1 : 0);
    EXPECT_TRUE(led.IsLit(c.code)) << "the state asked for is kept";
    led.ButtonLight(c.code, 0);
    EXPECT_TRUE(LitLights(led).empty());
    EXPECT_EQ(led.ButtonLight(c.code), 0);
  }
  LED led;
  led.ButtonLight(LED::kCodes, 1);  // beyond the codes: ignored
  EXPECT_FALSE(led.IsLit(LED::kCodes));
  // REWIND and REWIND (FP) share the panel's lamp: it is lit while either is.
  led.ButtonLight(53, 1);
  led.ButtonLight(59, 0);
  EXPECT_EQ(led.FPLight(3 * 7), 1);
  led.ButtonLight(53, 0);
  EXPECT_EQ(led.FPLight(3 * 7), 0);
}

TEST_F(LampImage, DigitsShowTheProjectNumber) {
  MORVU_kp4ManlyFlag = 0;
  LED led;
  auto segments = [&](unsigned first) {
    unsigned pattern = 0;
    for (unsigned i = 0; i < 7; ++i) pattern |= led.ButtonLight(first + i) ? 1u << i : 0;
    return pattern;
  };
  struct Case {
    int project;
    unsigned a, b;
  };
  for (Case c : {Case{7, 0x3F, 0x07}, Case{42, 0x66, 0x5B}, Case{199, 0x6F, 0x6F}, Case{-1, 0, 0},
                 Case{10, 0x06, 0x3F}}) {
    led.DigitLight(c.project);
    EXPECT_EQ(segments(LED::kDigitA), c.a) << c.project;
    EXPECT_EQ(segments(LED::kDigitB), c.b) << c.project;
  }
  // On the KP-4 digit A's segment 0 ("SEG A0", 154) is byte 7 bit 4.
  led.DigitLight(7);
  EXPECT_EQ(led.KP4Light(7 * 7 + 4), 1);
  led.DigitLight(static_cast<unsigned char>(12), LED::kDigitA);  // no such digit: dark
  EXPECT_EQ(segments(LED::kDigitA), 0u);

  struct Scroll {
    int mode;
    unsigned a, b;
  };
  led.DigitLight(88);
  for (Scroll s :
       {Scroll{1, 0, 0x4F}, Scroll{2, 0x6F, 0x4F}, Scroll{3, 0x4F, 0}, Scroll{0, 0, 0}}) {
    led.ScrollDigitLight(93, s.mode);
    EXPECT_EQ(segments(LED::kDigitA), s.a) << s.mode;
    EXPECT_EQ(segments(LED::kDigitB), s.b) << s.mode;
  }
  led.DigitLight(5);
  led.ScrollDigitLight(93, 4);  // no such mode: unchanged
  EXPECT_EQ(segments(LED::kDigitB), 0x6Du);
}

TEST_F(LampImage, SerialisedFormCarriesEveryCommonCode) {
  LED from;
  EXPECT_EQ(from.DataSize(), 40);
  std::set<unsigned> codes;
  for (int n = 1; n <= LED::kCommonCodes; ++n) codes.insert(LED::CommonCode(n));
  EXPECT_EQ(codes.size(), 317u) << "each code once";
  EXPECT_EQ(codes.count(0), 0u);
  EXPECT_EQ(LED::CommonCode(0), 0u);
  EXPECT_EQ(LED::CommonCode(318), 0u);
  // The order fixes the bits: KP-4 first, the 48-track bridge's EDIT keys last.
  EXPECT_EQ(LED::CommonCode(1), 1u);
  EXPECT_EQ(LED::CommonCode(22), 53u);
  EXPECT_EQ(LED::CommonCode(44), 154u);
  EXPECT_EQ(LED::CommonCode(58), 88u);
  EXPECT_EQ(LED::CommonCode(106), 522u);
  EXPECT_EQ(LED::CommonCode(114), 59u);
  EXPECT_EQ(LED::CommonCode(317), 379u);

  // Every third code lit, and one code that is not in the form.
  for (int n = 1; n <= LED::kCommonCodes; n += 3) from.ButtonLight(LED::CommonCode(n), 1);
  from.ButtonLight(50, 1);
  std::vector<unsigned char> data(static_cast<size_t>(from.DataSize()), 0xAA);
  from.CopyTo(data.data());
  EXPECT_EQ(data[0] & 1, 0) << "bit 0 stands for no code";
  EXPECT_EQ(data[0] & 2, 2) << "code 1 in bit 1";
  LED to;
  to.ButtonLight(2, 1);  // lit here, dark in the form: put out
  to.CopyFrom(data.data());
  for (int n = 1; n <= LED::kCommonCodes; ++n) {
    unsigned const code = LED::CommonCode(n);
    EXPECT_EQ(to.ButtonLight(code), from.ButtonLight(code)) << code;
    EXPECT_EQ(to.IsLit(code), (n - 1) % 3 == 0) << code;
  }
  EXPECT_FALSE(to.IsLit(50));
}

// A copy shows the same lamps in its own layout and goes its own way after.
TEST_F(LampImage, ACopyKeepsTheLampsTheLayoutAndTheShiftLayer) {
  MORVU_kp4ManlyFlag = 0;
  LED led;
  led.ButtonLight(49, 1);
  led.ButtonLight(286, 1);
  led.ShiftFlag(1);
  MORVU_kp4ManlyFlag = 1;  // only a reset takes the new layout
  LED copy(led);
  EXPECT_EQ(copy.KP4Size(), LED::kKP4Size);
  EXPECT_EQ(LitLights(copy), std::vector<int>{3 * 7 + 2});
  EXPECT_EQ(copy.MBLight(56 + 2), 1);
  EXPECT_EQ(copy.ShiftFlag(), 1);
  copy.ButtonLight(49, 0);
  EXPECT_EQ(led.ButtonLight(49), 1) << "the original keeps its lamp";
  LED assigned;
  EXPECT_EQ(assigned.KP4Size(), LED::kKP4IISize);
  assigned = copy;
  EXPECT_EQ(assigned.KP4Size(), LED::kKP4Size);
  EXPECT_EQ(assigned.ButtonLight(49), 0);
  EXPECT_EQ(assigned.ButtonLight(286), 1);
  // The copied states come back when the copy is reset in the new layout.
  assigned.Reset();
  EXPECT_EQ(assigned.KP4Size(), LED::kKP4IISize);
  EXPECT_EQ(assigned.ButtonLight(286), 1);
}

TEST_F(LampImage, ResetMovesLampsToTheNewRemoteLayout) {
  MORVU_kp4ManlyFlag = 0;
  LED led;
  led.ButtonLight(49, 1);
  led.ButtonLight(395, 1);  // MACRO1: only a KP-4II has its lamp
  EXPECT_EQ(LitLights(led), std::vector<int>{3 * 7 + 2});
  MORVU_kp4ManlyFlag = 1;
  led.Reset();
  EXPECT_EQ(led.KP4Size(), LED::kKP4IISize);
  EXPECT_EQ(LitLights(led), (std::vector<int>{7 * 7 + 2, 10 * 7}));
  EXPECT_EQ(led.FPLight(3 * 7 + 2), 1) << "the panel's lamp stays";

  // The transport key map trades the PLAY and STOP lamps of the KP-4II, at
  // once in the display's image.
  Display display(nullptr);
  LED* shown = display.Led();
  shown->ButtonLight(49, 1);
  DISPLAY_CustomLEDmap(1);
  EXPECT_EQ(LitLights(*shown), std::vector<int>{7 * 7 + 3});
  DISPLAY_CustomLEDmap(3);
  EXPECT_EQ(LitLights(*shown), std::vector<int>{7 * 7 + 3});
  DISPLAY_CustomLEDmap(0);
  EXPECT_EQ(LitLights(*shown), std::vector<int>{7 * 7 + 2});
  shown->Clear();
  EXPECT_TRUE(LitLights(*shown).empty());
  EXPECT_FALSE(shown->IsLit(49));
}

}  // namespace
