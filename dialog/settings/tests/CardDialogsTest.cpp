// The interface cards' screens over the simulated sync card and its MADI
// card: the settings reach the card's registers through the engine, the
// synchroniser and the card's driver, and the MADI firmware update loads a
// container of the card's kind or refuses a damaged one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "Drivers/sync/Synchronize.h"
#include "dialog/tests/ScriptFixture.h"
#include "dialog/settings/CardDialogs.h"
#include "dialog/settings/tests/SyncSettingsFixture.h"
#include "model/Prefs.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/SyncCard.h"
#include "dialog/tests/LcdRow.h"

namespace card_dialogs_test {

using namespace dialogtest;

namespace {

using dialogtest::Pad;

// The board as far as these screens ask it: the installed channels, and the
// MADI card (device 6) through its driver.
class CardAudio : public Audio {
 public:
  // The counts are read on each call, so a test that changes the fields below sets what a screen
  // opened afterwards finds.
  int InstalledADATChannels() override { return adat; }
  int InstalledTDIFChannels() override { return tdif; }
  int InstalledMADIChannels() override { return 48; }
  int InstalledAESChannels() override { return aes; }
  // There are two steps only: 48000 itself still gives 1, and any rate above it gives 2.
  int InterleaveFactor(unsigned long rate) const override { return rate <= 48000 ? 1 : 2; }
  int ReadHardwareVersion(int device) override {
    unsigned long v = 0;
    if (device == 6 && theSPC != nullptr) theSPC->GetMADIVersion(&v);
    // Only the low byte of the version word is kept: 0x0501020C gives 0x0C, the 12 that the update
    // screen marks as installed. Another device, or no driver, leaves v at 0.
    return static_cast<int>(v & 0xFF);
  }
  int ProgramHardware(int device, char const* file) override {
    // Anything but device 6 with a driver present returns 1 here and -5 from the status call, and
    // nothing is programmed.
    return device == 6 && theSPC != nullptr ? theSPC->ProgramMADICard(file) : 1;
  }
  int ProgramHardwareStatus(int device) override {
    return device == 6 && theSPC != nullptr ? theSPC->ProgramMADIStatus() : -5;
  }
  int adat = 24;
  int tdif = 24;
  int aes = 16;
};

// The fixture runs a real driver against the simulated MADI card: the screens write through the
// first, and the tests look at the second through madi.
class CardDialogsTest : public synctest::SyncCardTest {
 protected:
  void SetUp() override {
    // ScriptTest's set-up is called directly because this fixture starts the card itself, with its
    // own configuration and board.
    ScriptTest::SetUp();
    sim::spc::SyncCardConfig config;
    config.madi = true;
    config.madiVersion = 0x0501020C;  // firmware 12 runs
    // A fatal failure inside StartCard returns only from StartCard; the macro ends SetUp as well,
    // before the MADI card is asked for.
    ASSERT_NO_FATAL_FAILURE(StartCard(config, &audio));
    madi = sim::spc::InstalledMadiCard();
  }
  void TearDown() override {
    // The shared pointer is held until the base class has finished, so the simulated card outlives
    // its tear-down.
    SyncCardTest::TearDown();
    madi.reset();
  }
  // Opened on the dialog task, as a menu entry does: it asks its first
  // question there.
  void OpenFirmware() {
    OpenOnTask([] { return new MADIUpdateFirmwareDialog(1); });
  }
  // Polls for at most 40 ticks and reports nothing on a timeout; the Screen check after each call
  // is what fails then. The text is padded because Row0 is compared as a full row.
  void Until(std::string const& row0) {
    for (int i = 0; i < 40 && Row0() != Pad(row0); i++) DialogTicks(1);
  }

  // StartCard is given this object's address, so it has to live as a member and not as a local of
  // SetUp.
  CardAudio audio;
  std::shared_ptr<sim::spc::MadiCard> madi;
};

}  // namespace

TEST_F(CardDialogsTest, MadiSettingsReachTheCardsRegisters) {
  Prefs()->MADIOpticalIO(0);
  Prefs()->MADIInterlaceChannels(0);
  Opened(new MADIOpticalIODialog(0), "MADI I/O:", " COAX   OPTICAL");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->MADIOpticalIO(), 1);
  Opened(new MADIInterlaceDialog(0), "MADI INTERLACE:", " OFF 1-24 25-48");
  // Two steps from OFF, which is 0, reach 25-48, stored as 2.
  Keys({Buttons::RIGHT, Buttons::RIGHT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->MADIInterlaceChannels(), 2);
  // Optical, interlaced, the second half: the card's control word 1.
  EXPECT_EQ(madi->Register(1), 7u);

  // The emphasis is shared with the other cards; 2 and unknown values show NONE.
  Prefs()->DigitalOutEmphasis(9);
  Opened(new MADIOutputEmphasisDialog(0), "MADI EMPH OUT:^", "NONE NOT-INDICTD");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  // The stored number is not the position in the list: the second choice is kept as 3.
  EXPECT_EQ(Prefs()->DigitalOutEmphasis(), 3);
  EXPECT_TRUE(OnMain());
}

TEST_F(CardDialogsTest, MadiFirmwareLoadsAContainerAndRefusesADamagedOne) {
  std::vector<uint8_t> const good = sim::spc::MakeMadiImage(64);
  std::vector<uint8_t> bad = good;
  bad[0] ^= 1;  // no container of the card's kind
  // The last part of the file name is the version offered on the screen, 12 and 09 here.
  ASSERT_TRUE(sim::spc::WriteFile(Drivers() + "/madi.bin.1.0.12", good));
  ASSERT_TRUE(sim::spc::WriteFile(Drivers() + "/madi.bin.1.0.9", bad));

  OpenFirmware();
  Screen("MADI FIRMWARE", "IS CURRENT");
  Keys({{Buttons::ENTER, "INSTALL FIRMWARE", "VERSION: 12-INST"},
        {Buttons::DOWN, "INSTALL FIRMWARE", "VERSION: 09"},
        {Buttons::ENTER, "INSTALL FIRMWARE", "VER 09?  NO YES"}});
  // RIGHT moves from NO to YES. The first pair answers VER 09?, the second the question that
  // follows it.
  Keys({Buttons::RIGHT, Buttons::ENTER, Buttons::RIGHT, Buttons::ENTER});
  // Success and failure share this first row, so only the second row tells them apart.
  Until("FIRMWARE INSTALL");
  Screen("FIRMWARE INSTALL", "FAILED");
  EXPECT_TRUE(madi->Code().empty()) << "nothing was loaded";
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  OpenFirmware();
  // The first ENTER leaves the IS CURRENT notice, the second takes the version the list opens on.
  // The running version may be installed again.
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // version 12
  Keys({Buttons::RIGHT, Buttons::ENTER, Buttons::RIGHT, Buttons::ENTER});
  Until("FIRMWARE INSTALL");
  Screen("FIRMWARE INSTALL", "SUCCESSFUL");
  // The card holds one code entry for every four bytes of the file, so equal counts mean the whole
  // container arrived.
  EXPECT_EQ(madi->Code().size(), good.size() / 4);
  Key(Buttons::ENTER);
  Screen("REBOOT TO ENABLE", "FIRMWARE CHANGES");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

TEST_F(CardDialogsTest, WithoutFirmwareFilesTheUpdateSaysSo) {
  // No file has been written to Drivers() in this test, so the first screen is already the
  // refusal.
  OpenFirmware();
  Screen("NO MADI FIRMWARE", "UPDATES FOUND");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

TEST_F(CardDialogsTest, AdatPagesAndStepsGoToThePreferencesAtOnce) {
  audio.adat = 48;
  AdatParameters params;
  // Pulse 0x20 with delay 3 is shown as -3.
  params.value[AdatParameters::kInExtendPulseA] = 0x20;
  params.value[AdatParameters::kInExtendDelayA] = 3;
  Prefs()->AdatParams(&params);
  Opened(new ADATInPulseWidthDialog(0), "1-24 IN WIDTH:", " A=-3 B=00 C=00");
  Keys({Buttons::UP, Buttons::UP});
  EXPECT_EQ(Prefs()->AdatParams()->InExtendPulse(0), 0x20);
  EXPECT_EQ(Prefs()->AdatParams()->InExtendDelay(0), 1) << "each step acts at once";
  // Delay 1 and pulse 0 are two steps apart, so the fourth UP from -3 clears the pulse and the
  // fifth starts the other side at 0x30 with delay 0.
  Keys({Buttons::UP, Buttons::UP});
  EXPECT_EQ(Prefs()->AdatParams()->InExtendPulse(0), 0);
  Key(Buttons::UP);
  EXPECT_EQ(Prefs()->AdatParams()->InExtendPulse(0), 0x30);
  EXPECT_EQ(Prefs()->AdatParams()->InExtendDelay(0), 0);
  Key(Buttons::ENTER);
  Screen("25-48 IN WIDTH:", " A=00 B=00 C=00");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  // The reference source: both pages written when the second is accepted.
  Opened(new ADATInRefSourceDialog(0), "SYNC TO ADAT", "1-24: AUTOMATIC");
  Keys({Buttons::DOWN, Buttons::ENTER});
  Screen("SYNC TO ADAT", "24-48: AUTOMATIC");
  Keys({Buttons::DOWN, Buttons::DOWN, Buttons::ENTER});
  // DOWN lowers the stored number: one press from AUTOMATIC gives 2, two give 1. The reset further
  // down brings back 3.
  EXPECT_EQ(Prefs()->AdatParams()->RefplsSource(), 2);
  EXPECT_EQ(Prefs()->AdatParams48()->RefplsSource(), 1);

  Show(new ADATOutUserBitDialog(0));
  // One screen writes the bit to the settings of both groups.
  Keys({Buttons::LEFT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->AdatParams()->UserBitDisable(), 16);
  EXPECT_EQ(Prefs()->AdatParams48()->UserBitDisable(), 16);

  Opened(new ADATFactoryDefaultDialog(0), "RESET TO FACTORY", "DEFAULTS? NO YES");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  // The steps above left 2, 16 and 0x30 in these three places, so each check proves that the reset
  // changed something.
  EXPECT_EQ(Prefs()->AdatParams()->RefplsSource(), 3);
  EXPECT_EQ(Prefs()->AdatParams48()->UserBitDisable(), 0);
  EXPECT_EQ(Prefs()->AdatParams()->InExtendPulse(0), 0);
}

TEST_F(CardDialogsTest, TdifAndAesScreens) {
  Prefs()->TdifSamplePoint(0);
  Opened(new TdifInputSamplePointDialog(0), "1-24 IN SAMPLE", "POINT:  1/2 BIT");
  Keys({Buttons::UP, Buttons::ENTER});
  EXPECT_EQ(Prefs()->TdifSamplePoint(), 1);
  // The page for 1-24 writes its own value only.
  EXPECT_EQ(Prefs()->TdifSamplePoint48(), 0);

  Prefs()->DigitalOutEmphasis(1);
  Opened(new TdifOutputEmphasisDialog(0), "TDIF EMPHASIS", "OUT:  OFF  ON");
  // No cursor key comes first, yet the value changes: 1 is shown as ON, and accepting ON stores 0.
  Key(Buttons::ENTER);
  EXPECT_EQ(Prefs()->DigitalOutEmphasis(), 0) << "ON is J.17";

  // The two type screens show the board's counts, 24 and 16 by default, and ENTER just closes
  // them.
  Opened(new TdifCardTypeDialog(0), "TDIF CARD TYPE:", "  24 TRACK");
  Key(Buttons::ENTER);
  Opened(new AESMultiCardTypeDialog(0), "AES CARD TYPE:", "  16 CHANNELS");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

TEST_F(CardDialogsTest, CardTypesNameEachSizeAndAnyOtherCountAsNone) {
  struct Case {
    bool tdif;
    int channels;
    char const* line;
  };
  // The sizes differ by card: 16 is an AES size but NONE for TDIF. A count between two sizes, such
  // as 32, is not rounded to a neighbour.
  Case const cases[] = {
      {true, 8, "   8 TRACK"},      {true, 24, "  24 TRACK"},      {true, 48, "  48 TRACK"},
      {true, 0, "  NONE"},          {true, 16, "  NONE"},          {false, 8, "   8 CHANNELS"},
      {false, 16, "  16 CHANNELS"}, {false, 24, "  24 CHANNELS"},  {false, 48, "  48 CHANNELS"},
      {false, 0, " NOT INSTALLED"}, {false, 32, " NOT INSTALLED"},
  };
  for (Case const& c : cases) {
    // The trace names the card and count in a failure message, as all cases share the same checks.
    // The conditional below it picks the field to assign, so a single count changes per pass.
    SCOPED_TRACE(std::string(c.tdif ? "TDIF " : "AES ") + std::to_string(c.channels));
    (c.tdif ? audio.tdif : audio.aes) = c.channels;
    if (c.tdif)
      Show(new TdifCardTypeDialog(0));
    else
      Show(new AESMultiCardTypeDialog(0));
    Screen(c.tdif ? "TDIF CARD TYPE:" : "AES CARD TYPE:", c.line);
    // Each screen is closed before the next pass opens its own.
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
  }
}

}  // namespace card_dialogs_test
