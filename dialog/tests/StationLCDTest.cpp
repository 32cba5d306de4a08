// The station build's character-LCD module and keypad on a real serial
// pseudo-terminal: the module's commands and lines as the LCD image
// changes, and the keypad's characters reaching the dialogs as key events.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DialogFixture.h"
#include "MorvuSwitches.h"
#include "SerialLine.h"
#include "tests/support/Pty.h"
#include "rembus/CharacterLCD.h"
#include "rembus/Display.h"
#include "tests/support/ProcessState.h"

namespace station_lcd_test {

using namespace dialogtest;

namespace {

// The flag is shared by the whole process, so a 1 left behind would let a later test's plain LCD
// be built with a module.
testsupport::AtEachTestEnd restoreSwitches([] { MORVU_stationFlag = 0; });

// A command is two bytes, which gives the counts passed to Take(): the three start commands make
// 6.
std::string Cmd(char letter) { return std::string("\xFE", 1) + letter; }
std::string Line(std::string text) {
  text.resize(20, ' ');
  return text;
}
// One update: line 1 home, line 2 at column 1 of row 2.
std::string Frame(std::string const& line1, std::string const& line2) {
  // 2 + 20 + 2 + 2 + 20 bytes make the 46 that the tests take for one update. The column and row
  // after 'G' count from 1.
  return Cmd('H') + Line(line1) + Cmd('G') + std::string("\x01\x02", 2) + Line(line2);
}

class StationLCDTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(peer.Ok());
    // The LCD looks at the flag while it is constructed, so it is raised just around that: lcd
    // gets a module, and an LCD built later in a test does not.
    MORVU_stationFlag = 1;
    lcd = std::make_unique<LCD>();
    MORVU_stationFlag = 0;
    ASSERT_NE(lcd->Module(), nullptr);
  }
  void TearDown() override {
    lcd.reset();  // closes the line, which ends the keypad's read
    DialogTest::TearDown();
  }
  RTXSimpleCommPort* OpenPort() { return OpenSerialLine(peer.SlavePath(), B_9600_BPS, 100'000); }
  // The probe's notes once n have come (the keypad task runs on its own).
  std::vector<std::string> WaitForNotes(size_t n) {
    // The limit is in real time. When it passes, the notes so far are returned, so the caller's
    // comparison fails instead of the test hanging.
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (NoteCount() < n && std::chrono::steady_clock::now() < until) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Taking also empties the list, so a second wait in the same test counts from zero again.
    return TakeNotes();
  }

  PtyPair peer;
  std::unique_ptr<LCD> lcd;
};

}  // namespace

TEST_F(StationLCDTest, TheModuleIsOnlyBuiltForAStation) {
  LCD plain;
  EXPECT_EQ(plain.Module(), nullptr);
  plain.SetPort(nullptr);
  EXPECT_EQ(lcd->Module()->Initialize(nullptr), -1);
}

TEST_F(StationLCDTest, StartsTheModuleAndMirrorsEveryUpdate) {
  lcd->SetPort(OpenPort());
  EXPECT_EQ(peer.Take(6), Cmd('X') + Cmd('H') + Cmd('K'));

  // A last argument of 1 sends an update; with 0 only the image changes. Text written with 0 goes
  // out with the next update, where 'R' in column 15 follows its 11 characters and 4 blanks.
  lcd->WriteString(0, 0, "PROJECT 01", 1);
  EXPECT_EQ(peer.Take(46), Frame("PROJECT 01", ""));
  lcd->WriteString(0, 1, "00:01:02:03", 0);  // no update: nothing sent
  EXPECT_EQ(peer.Drain(), "");
  lcd->WriteChar(15, 1, 'R', 1);
  EXPECT_EQ(peer.Take(46), Frame("PROJECT 01", "00:01:02:03    R"));
  lcd->Clear();
  EXPECT_EQ(peer.Take(46), Frame("", ""));
}

TEST_F(StationLCDTest, TheCursorBlockIsTheModulesFullBlock) {
  lcd->SetPort(OpenPort());
  peer.Take(6);
  lcd->WriteString(0, 1, "NAME", 0);
  lcd->CursorX(2);
  lcd->CursorY(1);
  lcd->CursorFlag(1, 1);  // shown: block on line 2
  // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
  // and 'E' is one.
  EXPECT_EQ(peer.Take(46), Frame("",
                                 "NA\xFF"
                                 "E"));
  lcd->ShowCursor(0);
  lcd->Paint();
  EXPECT_EQ(peer.Take(46), Frame("", "NA E")) << "a blank where the cursor is hidden";
  lcd->CursorFlag(0, 0);
  peer.Take(46);
  lcd->CursorY(0);
  lcd->CursorFlag(1, 1);
  EXPECT_EQ(peer.Take(46), Frame("  \xFF", "NAME")) << "line 1 always shows the block";
}

TEST_F(StationLCDTest, OnlyKnownCommandsAreSent) {
  lcd->SetPort(OpenPort());
  peer.Take(6);
  MOLCD* module = lcd->Module();
  EXPECT_EQ(module->SendCommand('E'), -1);
  EXPECT_EQ(module->SendCommand(0), -1);
  EXPECT_EQ(peer.Drain(), "");
  EXPECT_EQ(module->SendCommand('X'), 0);
  EXPECT_EQ(peer.Take(2), Cmd('X'));
  EXPECT_EQ(module->LastCommand(), 'X');

  module->BlinkLine(1, true);
  // One positioning, then ten pairs of commands: 4 + 40 bytes. Turning the blink off sends the
  // same shape with 'T' in place of 'S'.
  std::string blink = Cmd('G') + std::string("\x01\x01", 2);
  for (int i = 0; i < 10; i++) blink += Cmd('S') + Cmd('M');
  EXPECT_EQ(peer.Take(blink.size()), blink);
  module->BlinkLine(2, false);
  std::string off = Cmd('G') + std::string("\x01\x02", 2);
  for (int i = 0; i < 10; i++) off += Cmd('T') + Cmd('M');
  EXPECT_EQ(peer.Take(off.size()), off);
}

TEST_F(StationLCDTest, KeypadCharactersBecomeKeyEvents) {
  EXPECT_EQ(KeypadReceiver::KeyToButton('A'), 0u);
  Open("TOP");
  lcd->SetPort(OpenPort());
  peer.Take(6);
  // The keypad task reads the line on its own.
  peer.Send("H");
  EXPECT_EQ(WaitForNotes(2), (std::vector<std::string>{"TOP: press 99", "TOP: release 99"}));
  // 'A' and 'x' give no event, so these four characters leave four notes: a press and a release
  // each for 'I' and 'N'.
  peer.Send("AIxN");
  EXPECT_EQ(WaitForNotes(4), (std::vector<std::string>{"TOP: press 62", "TOP: release 62",
                                                       "TOP: press 102", "TOP: release 102"}));
  struct Key {
    char key;
    unsigned button;
  };
  for (Key k : {Key{'O', 100}, Key{'J', 63}, Key{'E', 101}, Key{'M', 97}})
    EXPECT_EQ(KeypadReceiver::KeyToButton(static_cast<unsigned char>(k.key)), k.button) << k.key;
}

}  // namespace station_lcd_test
