// The preference screens as a user meets them: each entry walked to from
// the main screen, the screen it opens on for the stored value, the keys,
// and where the new value is kept afterwards (preferences, song, settings
// file, the recorder's clock), with what the linked slaves are sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXTime.h"
#include "ScriptFixture.h"
#include "TPreferences.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/settings/PrefsDialogs.h"
#include "file/scsi/SCSI.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "platform/kernel/OS.h"
#include "rembus/Display.h"
#include "tests/support/ProcessState.h"

using namespace dialogtest;

namespace {

// Drives the preference screens from the main screen through the menus and checks where each new
// value ends up. For every case the old value is stored first, the path of menu entries is walked,
// the opening rows and cursor column are compared, and the keys are sent. Nothing may be stored
// until ENTER, which has to store the value, mark the state dirty once and return to the main
// screen. What would go to the linked slaves is collected in this list, which is emptied before
// each test and again for each case.
std::vector<std::pair<int, unsigned long>> parameters;
// The link is given the address of this object, so it lives at namespace scope and outlasts each
// fixture's link.
MorvuLink::Sender const kSender = [] {
  MorvuLink::Sender s;
  s.parameter = [](int id, unsigned long value) { parameters.emplace_back(id, value); };
  return s;
}();

// These settings belong to the process and not to the fixture, so a changed one would carry over
// into the next test. The WRITE VERIFY case, for one, leaves FILESCSI_writeVerifyFlag at 1.
testsupport::AtEachTestEnd restoreSettings([] {
  Song::InstalledMemoryProbe(nullptr);
  MORVU_remoteCommPort = 0;
  MORVU_grafixResolution = 1;
  MORVU_useCFTFlag = 0;
  FILESCSI_writeVerifyFlag = 0;
});

// Brings text to the 16 cells of a row: shorter text gets blanks, longer text is cut.
std::string Pad(std::string s) {
  s.resize(16, ' ');
  return s;
}

class PrefsDialogsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    parameters.clear();
    // The link is set up completely before theMorvuLink makes it visible to the program.
    link.IsBroadcastMode(true);
    link.InstallSender(&kSender);
    theMorvuLink = &link;
  }
  void TearDown() override {
    // Withdrawn before the base class shuts down, so that nothing in the shutdown reaches the
    // link, which is a member and goes away with the fixture.
    theMorvuLink = nullptr;
    ScriptTest::TearDown();
  }
  ::Prefs* Prefs() const { return controller->Prefs(); }
  ::Song* Song() const { return controller->Song(); }
  bool OnMain() const { return manager->CurDialog() == manager->MainDialog(); }

  // A long wheel turn to the first entry, then DOWN to the one named.
  void WalkTo(std::string const& entry) {
    // A menu opens on its last chosen item, so the walk first goes back to the top. The event
    // carries the turn as an unsigned number: -2000 becomes 4294965296, which is the same 32 bits.
    Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, static_cast<uint32_t>(-2000)));
    // Column 0 is left out of the comparison because the cursor block may cover it. The limit of
    // 40 presses ends the walk when the entry does not exist.
    for (int i = 0; i < 40 && Row1().substr(1) != Pad(entry).substr(1); i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(1), Pad(entry).substr(1)) << "no entry " << entry;
  }
  // Takes one menu entry for each level, the last being the one that opens the screen. For
  // PREFERENCES MENU and CLOCK MODE it sends MENUPREV, walks and presses ENTER, then walks and
  // presses ENTER again.
  void Choose(std::vector<std::string> const& path) {
    ASSERT_TRUE(OnMain());
    Key(Buttons::MENUPREV);
    for (std::string const& step : path) {
      WalkTo(step);
      Key(Buttons::ENTER);
    }
  }
  // The rows, the cursor cell read as what it covers.
  void Screen(std::string const& row0, std::string const& row1) {
    std::string const want0 = Pad(row0), want1 = Pad(row1);
    std::string got0 = Row0(), got1 = Row1();
    for (size_t i = 0; i < 16; i++) {
      // A block is accepted in whichever cell it stands, so this comparison says nothing about the
      // cursor's place; CursorAt checks that.
      if (got0[i] == '\x7F') got0[i] = want0[i];
      if (got1[i] == '\x7F') got1[i] = want1[i];
    }
    EXPECT_EQ(got0, want0);
    EXPECT_EQ(got1, want1);
  }
  // The LCD cursor's column on a row (it blinks: the block is not always drawn).
  int CursorAt(int row) const {
    // Gives -1 when the cursor is off or stands on the other row.
    LCD* lcd = theDisplay->Lcd();
    return lcd->CursorFlag() != 0 && lcd->CursorY() == row ? lcd->CursorX() : -1;
  }
  // One matching pair is enough; other parameters may have been sent as well.
  bool Sent(int id, unsigned long value) const {
    for (auto const& p : parameters)
      if (p.first == id && p.second == value) return true;
    return false;
  }
  // Reads through a TPreferences of its own on the settings file and not through the controller's
  // Prefs. A key that can't be read gives -1, the same as a stored -1.
  static int FileValue(char const* key) {
    TPreferences prefs(MORVU_PREFS_FILE);
    int32 value = -1;
    if (prefs.FindInt32(key, &value) != B_OK) return -1;
    return value;
  }

  MorvuLink link;
};

}  // namespace

// Menu entry -> first screen -> keys -> the stored value, the dirty state and
// what the slaves hear.
TEST_F(PrefsDialogsTest, EachEntryShowsTheStoredValueAndStoresTheChange) {
  struct Case {
    std::vector<std::string> path;
    // Sets the old value, in some cases one that is not among the choices: a DVD speed of 3 opens
    // on MAX, from where LEFT leads to 8.
    std::function<void()> before;
    std::string row0, row1;
    int cursor;  // the column the cursor opens on, row 1
    // May be empty, when ENTER alone is tested: a SonyID of 4 then becomes 3, while a saver delay
    // of -1 is shown as 000 and stays -1.
    std::vector<unsigned> keys;
    // Has to be false after the keys and true after ENTER.
    std::function<bool()> stored;
    // The value expected in the trace: 1 for 8-BUS MODE, which is kept in the song, 7 for DEF UNDO
    // LEVEL and 4 for the other cases.
    unsigned long dirty;
    int link;  // 0: nothing is sent
    unsigned long linkValue;
  };
  using K = std::vector<unsigned>;
  unsigned const R = Buttons::RIGHT, L = Buttons::LEFT, U = Buttons::UP, D = Buttons::DOWN;
  std::vector<Case> const cases = {
      {{"PREFERENCES MENU", "DEF SMPTE FIELD"},
       [&] { Prefs()->DefaultField(7); },
       "DEF SMPTE FIELD:",
       " SECONDS FRAMES",
       1,
       K{R},
       [&] { return Prefs()->DefaultField() == 0; },
       4,
       0x29,
       0},
      {{"PREFERENCES MENU", "SHOW SUBFRAMES"},
       [&] { Prefs()->ShowSubframes(0); },
       "SHOW SUBFRAMES:",
       "DISABLED ENABLED",
       0,
       K{R},
       [&] { return Prefs()->ShowSubframes() == 1; },
       4,
       0x2a,
       1},
      {{"PREFERENCES MENU", "SCROLL PROJ LED"},
       [&] { Prefs()->ScrollProjectLedFlag(0); },
       "SCROLL PROJ LED:",
       " 3X  CONTINUOUS",
       1,
       K{R},
       [&] { return Prefs()->ScrollProjectLedFlag() == 1; },
       4,
       0x3a,
       1},
      {{"PREFERENCES MENU", "ZOOM SOLO AUDIO"},
       [&] { Prefs()->SoloZoomAudio(1); },
       "ZOOM SOLO AUDIO:",
       "DISABLED ENABLED",
       9,
       K{L},
       [&] { return Prefs()->SoloZoomAudio() == 0; },
       4,
       0x39,
       0},
      {{"PREFERENCES MENU", "PEAK HOLD TIME"},
       [&] { Prefs()->PeakHoldTime(5); },
       "PEAK HOLD TIME:",
       "  005 SECONDS",
       4,
       K{Digit(1), Digit(2)},
       [&] { return Prefs()->PeakHoldTime() == 12; },
       4,
       0x25,
       12},
      {{"PREFERENCES MENU", "SAVE STATE DELAY"},
       [&] { Prefs()->SaveStateDelay(10); },
       "SAVE STATE DELAY",
       "   10 SECONDS",
       4,
       K{U},
       [&] { return Prefs()->SaveStateDelay() == 11; },
       4,
       0x28,
       11},
      {{"PREFERENCES MENU", "CLOCK MODE"},
       [&] { Prefs()->ClockMode(0); },
       "CLOCK MODE:",
       "OFF 24-HR 12-HR",
       0,
       K{R, R},
       [&] { return Prefs()->ClockMode() == 2; },
       4,
       0,
       0},
      {{"PREFERENCES MENU", "MUTE I/O ON STOP"},
       [&] { Prefs()->MuteIOOnStopFlag(0); },
       "MUTE I/O ON STOP",
       "DISABLED ENABLED",
       0,
       K{R},
       [&] { return Prefs()->MuteIOOnStopFlag() == 1; },
       4,
       0x3b,
       1},
      {{"PREFERENCES MENU", "ARROW KEY GOTO"},
       [&] { Prefs()->ArrowKeyLocateFlag(5); },
       "ARROW KEY GOTO:",
       "IN/OUT  LOC LIST",
       8,
       K{L},
       [&] { return Prefs()->ArrowKeyLocateFlag() == 0; },
       4,
       0,
       0},
      {{"PREFERENCES MENU", "ASSIGN FT-SWITCH"},
       [&] {
         // Index 0 is switch 1 on the screen, and -3 is shown as PLAY/STOP.
         Prefs()->FootSwitchAssign(0, -3);
         // The keys pass over switch 2, so its -2 has to come through ENTER unchanged.
         Prefs()->FootSwitchAssign(1, -2);
         // Shown as MACRO 2; MACRO 3 is therefore 397, the value expected for switch 1 below.
         Prefs()->FootSwitchAssign(2, 396);
       },
       "ASSIGN FT-SWITCH",
       "1: PLAY/STOP",
       0,
       // Switch 1 to MACRO 3, switch 3 (MACRO 2) back to DEFAULT.
       K{R, D, D, D, L, U, U, R, U, U},
       [&] {
         return Prefs()->FootSwitchAssign(0) == 397 && Prefs()->FootSwitchAssign(1) == -2 &&
                Prefs()->FootSwitchAssign(2) == -1;
       },
       4,
       0,
       0},
      {{"PREFERENCES MENU", "RECORD PREFS", "RECORD MK IN/OUT"},
       [&] { Prefs()->AutoMarkInOutFlag(2); },
       "UPDATE IN/OUT ON",
       "RECORD:  NO  YES",
       9,
       K{R},
       [&] { return Prefs()->AutoMarkInOutFlag() == 1; },
       4,
       0,
       0},
      {{"PREFERENCES MENU", "SCRN-SAVER MENU", "SAVER DELAY"},
       [&] { Prefs()->ScreenSaverDelay(-1); },
       "SCREEN SAVER",
       "DELAY 000 SECS",
       8,
       K{},
       [&] { return Prefs()->ScreenSaverDelay() == -1; },
       4,
       0x2e,
       0xFFFFFFFFUL},
      {{"FILE MENU", "FILE PREFS", "SHOW SIZE"},
       [&] { Prefs()->ShowBackupSize(7); },
       "SHOW SIZE",
       "OFF MBYTES TIME",
       0,
       K{R},
       [&] { return Prefs()->ShowBackupSize() == 1; },
       4,
       0,
       0},
      {{"FILE MENU", "FILE PREFS", "DVD BURN SPEED"},
       [&] { Prefs()->DVDBurnSpeed(3); },
       "DVD BURN SPEED:",
       "1X 2X 4X 8X MAX",
       12,
       K{L},
       [&] { return Prefs()->DVDBurnSpeed() == 8; },
       4,
       0,
       0},
      {{"FILE MENU", "FILE PREFS", "FILL SILENCE"},
       [&] { Prefs()->ExportFillSilenceFormat(5); },
       "FILL SILENCE:",
       "GAPS+BACK FILL",
       0,
       K{U},
       [&] { return Prefs()->ExportFillSilenceFormat() == 4; },
       4,
       0,
       0},
      {{"FILE MENU", "FILE PREFS", "WRITE VERIFY"},
       [&] { Prefs()->WriteVerifyDVDFlag(0); },
       "WRITE VERIFY",
       "DISABLED ENABLED",
       0,
       K{R},
       [&] { return Prefs()->WriteVerifyDVDFlag() == 1 && FILESCSI_writeVerifyFlag == 1; },
       4,
       0,
       0},
      {{"PROJECT MENU", "PROJECT PREFS", "DEF UNDO LEVEL"},
       [&] { Prefs()->UndoDimension(5); },
       "DEF UNDO LEVELS:",
       "       05",
       8,
       K{Digit(8)},
       [&] { return Prefs()->UndoDimension() == 8 && Song::DefaultUndoDimension() == 8; },
       7,
       0,
       0},
      {{"SYNC MENU", "MACHINE CONTROL", "9-PIN SETTINGS", "DEVICE ID"},
       [&] { Prefs()->SonyID(4); },
       "RS422 DEVICE ID ",
       "TYPE: MORVU",
       6,
       K{},
       [&] { return Prefs()->SonyID() == 3; },
       4,
       0,
       0},
      {{"SYNC MENU", "MACHINE CONTROL", "MMC SETTINGS", "DEVICE ID"},
       [&] { Prefs()->MidiID(127); },
       "MMC DEVICE ID:",
       "127(7F)=ALL CALL",
       2,
       K{D, D},
       [&] { return Prefs()->MidiID() == 125; },
       4,
       0,
       0},
      {{"I/O MENU", "I/O ROUTING", "8-BUS MODE"},
       [&] { Song()->EightBusMode(0); },
       "8-BUS MODE:",
       "DISABLED ENABLED",
       0,
       K{R},
       [&] { return Song()->EightBusMode() == 1; },
       1,
       0,
       0},
  };
  // The DirtyState lines counted below are part of the controller's trace.
  controller->TraceFlag(1);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.path.back());
    c.before();
    // Comes after before(), so that anything sent while the old value was being set does not count
    // as sent by the screen.
    parameters.clear();
    char mark[32];
    // A dirty value of 4 gives "DirtyState: 00000004".
    std::snprintf(mark, sizeof mark, "DirtyState: %08lx", c.dirty);
    // The log grows over all cases and many share the same mark, so the count so far is taken and
    // exactly one more line is expected after ENTER.
    int const marked = Logged(mark);
    Choose(c.path);
    Screen(c.row0, c.row1);
    EXPECT_EQ(CursorAt(1), c.cursor) << "[" << Row0() << "][" << Row1() << "]";
    for (unsigned k : c.keys) Key(k);
    // With no keys the stored value may already be the expected one, as with the saver delay of
    // -1, so this check would not hold.
    if (!c.keys.empty()) {
      EXPECT_FALSE(c.stored()) << "stored before ENTER";
    }
    Key(Buttons::ENTER);
    EXPECT_TRUE(c.stored());
    // The next case depends on this too, since Choose starts from the main screen.
    EXPECT_TRUE(OnMain()) << "the screen and its menus close";
    EXPECT_EQ(Logged(mark), marked + 1);
    // With an id, that pair has to be among the parameters sent; with 0, not a single parameter
    // may have gone out.
    if (c.link != 0)
      EXPECT_TRUE(Sent(c.link, c.linkValue)) << std::hex << c.link;
    else
      EXPECT_TRUE(parameters.empty());
  }
}
