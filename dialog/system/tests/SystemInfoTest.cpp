// The system report and its screen: the boards' inventory, the version
// forms and the processor names the identification leaves give.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Drivers/audio/Audio.h"
#include "Drivers/t31lib/T31.h"
#include "MorvuSwitches.h"
#include "dialog/frame/Buttons.h"
#include "dialog/system/SystemDialogs.h"
#include "dialog/system/SystemInfo.h"
#include "dialog/tests/ScriptFixture.h"
#include "dialog/tests/LcdRow.h"

extern int32_t MORVU_majorVer;
extern int32_t MORVU_minorVer;
extern int32_t MORVU_buildVer;

namespace system_info_test {

namespace {

using dialogtest::Pad;

// A board with the cards a test gives it.
class CardAudio : public Audio {
 public:
  int InterleaveFactor(unsigned long) const override { return plus ? 1 : 2; }
  int InstalledAESChannels() override { return aes; }
  int InstalledTDIFChannels() override { return tdif; }
  int InstalledADATChannels() override { return adat; }
  int InstalledMADIChannels() override { return madi; }
  int InstalledAnalogBits() override { return analogBits; }
  int InstalledMaxSampleRateAnalogOut() override { return analogRate; }
  int ReadHardwareVersion(int device) override { return device == 6 ? 0x21 : 0; }
  bool plus = false;
  int aes = 0, tdif = 0, adat = 0, madi = 0, analogBits = 0, analogRate = 0;
};

class SystemInfoTest : public dialogtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    saved = theAudio;
    major = MORVU_majorVer, minor = MORVU_minorVer, build = MORVU_buildVer;
    type = MORVU_buildType, dev = MORVU_devNum;
    adatType = T31_adatLinkType;
  }
  void TearDown() override {
    theAudio = saved;
    MORVU_majorVer = major, MORVU_minorVer = minor, MORVU_buildVer = build;
    MORVU_buildType = type, MORVU_devNum = dev;
    T31_adatLinkType = adatType;
    ScriptTest::TearDown();
  }
  // The report's line for the item, without "name = ".
  static std::string Item(std::string const& report, std::string const& name) {
    size_t const at = report.find(name);
    if (at == std::string::npos) return "<missing>";
    size_t const eq = report.find(" = ", at);
    size_t const end = report.find('\n', eq);
    return report.substr(eq + 3, end - eq - 3);
  }
  std::map<std::string, std::string> Pairs() {
    SystemInfoParameter pairs[kSystemInfoPairs] = {};
    int count = 0;
    char report[kSystemReportSize];
    M_GetSystemInfo(report, pairs, &count);
    std::map<std::string, std::string> m;
    for (int i = 0; i < count; i++) m[pairs[i].name] = pairs[i].value;
    return m;
  }

  Audio* saved = nullptr;
  int32_t major = 0, minor = 0, build = 0, type = 0, dev = 0;
  unsigned long adatType = 0;
};

TEST_F(SystemInfoTest, InventoryNamesTheCardsAsTheRulesSay) {
  struct Cards {
    bool plus;
    int aes, tdif, adat, madi, bits, rate;
  };
  struct Case {
    char const* what;
    Cards cards;
    unsigned long adatLink;
    char const* engine;
    char const* analog;
    char const* dig1;
    char const* dig2;
    char const* dig3;
  };
  auto make = [](bool plus, int aes, int tdif, int adat, int madi, int bits, int rate) {
    return Cards{plus, aes, tdif, adat, madi, bits, rate};
  };
  Case const cases[] = {
      {"nothing", make(false, 0, 0, 0, 0, 0, 0), 0, "Velmoretta", "NONE", "NONE", "NONE", "NONE"},
      {"AES alone, 48k analog", make(false, 8, 0, 0, 0, 24, 48000), 0, "Velmoretta", "TANDRIL",
       "AES", "NONE", "NONE"},
      {"ADAT type II beside AES", make(true, 8, 0, 8, 0, 24, 96000), 0x112ADA36, "Velmoretta Plus",
       "PELLARK", "ADAT (TYPE II)", "AES", "NONE"},
      {"TDIF wins over AES beside ADAT", make(false, 8, 8, 8, 0, 24, 192000), 0, "Velmoretta",
       "S-PELLARK", "ADAT (TYPE I)", "TDIF", "NONE"},
      {"MADI with its version", make(false, 0, 0, 0, 48, 0, 0), 0, "Velmoretta", "NONE", "NONE",
       "NONE", "MADI (VER 21)"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    CardAudio audio;  // becomes theAudio
    audio.plus = c.cards.plus, audio.aes = c.cards.aes, audio.tdif = c.cards.tdif;
    audio.adat = c.cards.adat, audio.madi = c.cards.madi;
    audio.analogBits = c.cards.bits, audio.analogRate = c.cards.rate;
    theAudio = &audio;
    T31_adatLinkType = c.adatLink;
    char report[kSystemReportSize] = "";
    M_GetSystemInfo(report, nullptr, nullptr);
    std::string const r = report;
    EXPECT_EQ(Item(r, "Recording Engine"), c.engine);
    EXPECT_EQ(Item(r, "Analog I/O"), c.analog);
    EXPECT_EQ(Item(r, "Digital I/O 1"), c.dig1);
    EXPECT_EQ(Item(r, "Digital I/O 2"), c.dig2);
    EXPECT_EQ(Item(r, "Digital I/O 3"), c.dig3);
    auto const pairs = Pairs();
    EXPECT_EQ(pairs.at("DIGITAL I/O 2:  "), Pad(c.dig2));
    EXPECT_EQ(pairs.at("RECORDING ENGINE"), Pad(c.engine));
    theAudio = &audio;  // cleared again when it goes
  }
  theAudio = saved;
}

TEST_F(SystemInfoTest, VersionFormsOnTheReportAndTheScreen) {
  struct Case {
    int major, minor, build, type, dev;
    char const* screen;
    char const* report;
  };
  Case const cases[] = {
      {3, 42, 0, 5, 0, "VERSION:  3.42  ", "3.42.00 Final/0"},
      {3, 42, 1, 2, 7, "VER: 3.42.01b/07", "3.42.01 Beta/7"},
      {3, 42, 0, 5, 3, "VER: 3.42.00 /03", "3.42.00 Final/3"},
      {3, 5, 2, 0, 0, "VER: 3.05.02d   ", "3.05.02 Development/0"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.screen);
    MORVU_majorVer = c.major, MORVU_minorVer = c.minor, MORVU_buildVer = c.build;
    MORVU_buildType = c.type, MORVU_devNum = c.dev;
    char report[kSystemReportSize] = "";
    M_GetSystemInfo(report, nullptr, nullptr);
    EXPECT_EQ(Item(report, "Software version"), c.report);
    EXPECT_EQ(Pairs().at("MORVU SOFTWARE  "), c.screen);
  }
  // The screen opens on the version; the wheel walks back through the items.
  std::snprintf(MORVU_unitIdentifier, sizeof MORVU_unitIdentifier, "MV24-0042");
  Show(new SystemVersionDialog(0));
  EXPECT_EQ(Row0().substr(1), Pad("MORVU SOFTWARE").substr(1));
  EXPECT_EQ(Row1(), "VER: 3.05.02d   ");
  Key(Buttons::DOWN);
  EXPECT_EQ(Row0().substr(1), Pad("SERIAL NUMBER:").substr(1));
  EXPECT_EQ(Row1(), Pad("MV24-0042"));
  Key(Buttons::DOWN);
  EXPECT_EQ(Row0().substr(1), Pad("RECORDING ENGINE").substr(1));
  MORVU_unitIdentifier[0] = '\0';
  char report[kSystemReportSize] = "";
  M_GetSystemInfo(report, nullptr, nullptr);
  EXPECT_EQ(Item(report, "Serial number"), "NONE");
  EXPECT_EQ(Pairs().at("SERIAL NUMBER:  "), Pad("NONE"));
}

// Identification leaves a test gives.
std::map<unsigned long, CpuidRegisters> M_leaves;
CpuidRegisters Leaves(unsigned long leaf) {
  auto const it = M_leaves.find(leaf);
  return it != M_leaves.end() ? it->second : CpuidRegisters{0, 0, 0, 0};
}
CpuidRegisters Text(char const* sixteen) {
  unsigned long w[4] = {};
  for (int i = 0; i < 16; i++)
    w[i / 4] |= static_cast<unsigned long>(static_cast<unsigned char>(sixteen[i])) << (8 * (i % 4));
  return {w[0], w[1], w[2], w[3]};
}
// The brand string leaves, up to 48 characters.
void BrandString(std::string text) {
  text.resize(48, '\0');
  M_leaves[0x80000000UL] = {0x80000004UL, 0, 0, 0};
  for (unsigned long i = 0; i < 3; i++) M_leaves[0x80000002UL + i] = Text(text.data() + 16 * i);
}
unsigned long Signature(int family, int model, int stepping, int kind) {
  return static_cast<unsigned long>(stepping | model << 4 | family << 8 | kind << 12);
}

TEST(ProcessorName, FromTheIdentificationLeaves) {
  constexpr unsigned long kIntel = 0x756E6547, kAmd = 0x68747541;
  struct Case {
    char const* what;
    unsigned long vendor;
    unsigned long signature;
    unsigned long brand;
    char const* brandString;  // none when null
    char const* name;
  };
  Case const cases[] = {
      {"brand 3 is a Celeron on 6/11/1", kIntel, Signature(6, 11, 1, 0), 3, nullptr,
       "Intel Celeron   "},
      {"brand 3 elsewhere a Xeon", kIntel, Signature(6, 8, 1, 0), 3, nullptr,
       "Intel PentiumIII Xeon"},
      {"no brand: family and model, dual", kIntel, Signature(6, 9, 0, 2), 0, nullptr,
       "Intel Pentium M Model 9 (Dual)"},
      {"Pentium 4 model in hex", kIntel, Signature(15, 12, 0, 0), 0, nullptr,
       "Intel Pentium 4 Model C"},
      {"brand string, leading blanks gone", kIntel, Signature(6, 0, 0, 0), 0,
       "  Intel(R) Core(TM) CPU @ 3.00GHz", "Intel(R) Core(TM) CPU @ 3.00GHz"},
      {"AMD by family", kAmd, Signature(5, 8, 0, 0), 0, nullptr, "AMD K6-2 Model 8"},
      {"AMD brand string", kAmd, Signature(6, 0, 0, 0), 0, "  Intel(R) Core(TM) CPU @ 3.00GHz",
       "AMD   Intel(R) Core(TM) CPU @ 3.00GHz"},
      {"another maker", 0x12345678, Signature(6, 0, 0, 0), 0, nullptr, "UnknownProcessor"},
      {"a brand string naming the maker is not prefixed again", kAmd, Signature(6, 0, 0, 0), 0,
       "AMD EPYC 7B13 64-Core Processor", "AMD EPYC 7B13 64-Core Processor"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    M_leaves.clear();
    M_leaves[0] = {1, c.vendor, 0, 0};
    M_leaves[1] = {c.signature, c.brand, 0, 0};
    if (c.brandString != nullptr) BrandString(c.brandString);
    char name[80];
    MORVU_ProcessorName(Leaves, 6, 3, name, sizeof name);
    EXPECT_STREQ(name, c.name);
  }
  char name[80];
  M_leaves.clear();  // leaf 0 reports nothing further
  MORVU_ProcessorName(Leaves, 6, 3, name, sizeof name);
  EXPECT_STREQ(name, "Type 6 Rev 3");
}

}  // namespace

}  // namespace system_info_test
