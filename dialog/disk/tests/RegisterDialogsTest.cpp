// Register peek and poke from the panel on the simulated machine: the DSP
// board's X, Y and P memories, the clock chip, the HN5 sync card and its
// MADI card, typed in hexadecimal; addresses past a device's registers are
// refused and read as the screen's preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Drivers/audio/Audio.h"
#include "Drivers/audio/AudioVelmoretta.h"
#include "Drivers/t31lib/T31.h"
#include "dialog/disk/RegisterDialogs.h"
#include "dialog/frame/Buttons.h"
#include "dialog/tests/ScriptFixture.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "sim/spc/SyncCard.h"
#include "sim/t31/Board.h"

namespace register_dialogs_test {

using namespace dialogtest;

namespace {

class RegisterScreens : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    RegisterDialog::ForgetLast();
    sim::MachineConfig config;
    config.board.cards = 1;
    config.sync.kind = 2;  // HN5
    config.sync.madi = true;
    config.midi.kind = sim::MachineConfig::MidiLine::kNone;
    config.link.kind = sim::LinkLine::kNone;
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    device = Audio::Create(0);
    platform::Clock::Get().SetAutoAdvance(false);
    ASSERT_NE(dynamic_cast<AudioVelmoretta*>(device), nullptr);
  }
  void TearDown() override {
    ClockRunning([&] {
      delete device;
      Audio().Shutdown();
      sim::Machine::Teardown();
      cardCount = 0;
    });
    theAudio = audio.get();
    RegisterDialog::ForgetLast();
    ScriptTest::TearDown();
  }

  // Hexadecimal digits on the keys, then ENTER.
  void Type(std::string const& keys) {
    for (char c : keys) {
      if (c >= '0' && c <= '9')
        Key(Digit(c - '0'));
      else if (c >= 'A' && c <= 'Z')
        Key(Letter(c));
      else if (c == '>')
        Key(Buttons::RIGHT);
      else if (c == '\n')
        Key(Buttons::ENTER);
    }
  }
  template <typename D>
  void Open() {
    manager->PopDialogs(8);
    Settle();
    Show(new D(0));
  }

  // The screen opened and the keys typed on it.
  template <typename D>
  void Typed(std::string const& keys) {
    Open<D>();
    Type(keys);
  }
  // A write to a place past the device, typed on the screen: logged as
  // refused.
  template <typename D>
  void Refused(std::string const& keys, std::string const& place) {
    Typed<D>(keys);
    EXPECT_EQ(Logged(place + " refused"), 1) << keys;
  }
  // A read screen's value row once the keys are typed on it.
  template <typename D>
  std::string Read(std::string const& keys) {
    Typed<D>(keys);
    return Row1();
  }

  // An OUT screen's register and value typed and taken, then its IN
  // screen: it opens on the register and shows the value the OUT kept.
  template <typename Out, typename In>
  void OutThenIn(std::string const& name, std::string const& inRow0) {
    Open<Out>();
    EXPECT_EQ(Row0(), "OUT " + name + ": 00\x7FH  ") << name;  // the cursor on the last digit
    EXPECT_EQ(Row1(), "   VALUE:  00H  ") << name;
    Type(
        "123"
        "5A\n");
    std::string const prefix = name == "PORT" ? "" : name + " ";
    EXPECT_EQ(Logged(prefix + "OUT( 0123H ) = 5aH"), 1) << name;
    Open<In>();
    EXPECT_EQ(Row0(), inRow0) << name;
    Type("\n");
    EXPECT_EQ(Row1(), "  VALUE:  5aH   ") << name;
    EXPECT_EQ(Logged(prefix + "IN( 0123H ) = 5aH"), 1) << name;
  }

  Audio* device = nullptr;
};

}  // namespace

// The port and CMOS screens touch no hardware: the IN screen shows what
// the OUT screen of its kind last took, and one kind keeps its own.
TEST_F(RegisterScreens, PortAndCmosScreensKeepTheirLastRegisterAndValue) {
  OutThenIn<OutPortDialog, InPortDialog>("PORT", "IN PORT: 12\x7FH   ");
  OutThenIn<OutCMOSDialog, InCMOSDialog>("CMOS", "IN CMOS: 12\x7FH   ");
}

TEST_F(RegisterScreens, SyncCardAndMadiRegistersAreWrittenAndReadBack) {
  std::shared_ptr<sim::spc::SyncCard> card = sim::spc::InstalledSyncCard();
  ASSERT_NE(card, nullptr);
  Typed<WriteHN5Dialog>(
      "S>0120"
      "0000005A\n");
  EXPECT_EQ(card->Register(0x120), 0x5A);
  EXPECT_EQ(Logged("Write HN5( 0120H ) = 0000005aH"), 1);

  Open<ReadHN5Dialog>();
  // The screen opens on the place last written.
  EXPECT_EQ(Row0(), "READ HN5 \x7F:0120H");
  Type("\n");
  EXPECT_EQ(Row1(), " VALUE:0000005aH");
  EXPECT_EQ(Logged("Read HN5( 0120H ) = 0000005aH"), 1);

  // M: the MADI card's register of the same address field.
  Typed<WriteHN5Dialog>(
      "M>0003"
      "00123456\n");
  EXPECT_EQ(Read<ReadHN5Dialog>("M>0003\n"), " VALUE:00123456H");
  EXPECT_EQ(Logged("Read MADI( 0003H ) = 00123456H"), 1);
}

TEST_F(RegisterScreens, AddressesPastTheDevicesAreRefused) {
  std::shared_ptr<sim::spc::SyncCard> card = sim::spc::InstalledSyncCard();
  ASSERT_NE(card, nullptr);
  card->ClearWrites();
  // The card has 32768 registers: FFFF is none of them, and no register
  // below takes the write in its place.
  Typed<WriteHN5Dialog>(
      "S>FFFF"
      "00000077\n");
  EXPECT_TRUE(card->Writes().empty());
  EXPECT_EQ(card->Register(0x7FFF), 0);
  EXPECT_EQ(Logged("Write HN5( ffffH ) = 00000077H"), 1);
  EXPECT_EQ(Logged("HN5( ffffH ) refused"), 1);
  EXPECT_EQ(Read<ReadHN5Dialog>("\n"), " VALUE:00000000H");

  // The MADI card takes 14 registers.
  Refused<WriteHN5Dialog>(
      "M>0020"
      "00000001\n",
      "MADI( 0020H )");

  // The DSP memories hold 64K words each.
  Refused<WriteVelmorettaDialog>(
      "X>010000"
      "000011\n",
      "Velmoretta( 10000H )");
  EXPECT_EQ(Read<ReadVelmorettaDialog>("X>010000\n"), "   VALUE:000000H");

  // The field holds three digits but the register a byte: 1A3 is A3, past
  // the clock chip's 96 registers, and reads as the preset FF.
  Typed<OutHC11Dialog>(
      "1A3"
      "5A\n");
  EXPECT_EQ(Logged("KEL-CHIP OUT( 00a3H ) = 5aH"), 1);
  EXPECT_EQ(Logged("KEL-CHIP OUT( 00a3H ) refused"), 1);
  Open<InHC11Dialog>();
  EXPECT_EQ(Row0(), "IN KLCP: 0a\x7FH   ");  // A3, the cursor on the 3
  Type("\n");
  EXPECT_EQ(Row1(), "  VALUE:  ffH   ");
  // Only the register outside the map was refused; the one the driver
  // would have folded it onto (23) was not written.
  auto board = sim::t31::InstalledBoard(0);
  ASSERT_NE(board, nullptr);
  EXPECT_NE(board->KelchipRegister(0x23), 0x5A);
}

TEST_F(RegisterScreens, ClockChipAndDspMemoriesAreWrittenAndReadBack) {
  Typed<OutHC11Dialog>(
      "014"
      "5A\n");
  auto board = sim::t31::InstalledBoard(0);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->KelchipRegister(0x14), 0x5A);
  EXPECT_EQ(Read<InHC11Dialog>("\n"), "  VALUE:  5aH   ");
  EXPECT_EQ(Logged("KEL-CHIP IN( 0014H ) = 5aH"), 1);

  struct Case {
    char space;
    char const* address;
    char const* value;
  } const writes[] = {
      {'X', "001234", "ABCDEF"}, {'Y', "001234", "123456"}, {'P', "00FFFF", "0000FF"}};
  for (Case const& w : writes)
    Typed<WriteVelmorettaDialog>(std::string(1, w.space) + ">" + w.address + w.value + "\n");
  struct Reading {
    char space;
    char const* address;
    char const* row1;
    char const* log;
  } const reads[] = {
      {'X', "001234", "   VALUE:abcdefH", "Read Velmoretta( X:001234H ) = abcdefH"},
      {'Y', "001234", "   VALUE:123456H", "Read Velmoretta( Y:001234H ) = 123456H"},
      {'P', "001234", "   VALUE:000000H", "Read Velmoretta( P:001234H ) = 000000H"},
      {'P', "00FFFF", "   VALUE:0000ffH", "Read Velmoretta( P:00ffffH ) = 0000ffH"},
  };
  for (Reading const& r : reads) {
    SCOPED_TRACE(r.log);
    EXPECT_EQ(Read<ReadVelmorettaDialog>(std::string(1, r.space) + ">" + r.address + "\n"), r.row1);
    EXPECT_EQ(Logged(r.log), 1);
  }
}

}  // namespace register_dialogs_test
