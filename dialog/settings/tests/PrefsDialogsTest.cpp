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
#include "dialog/tests/ScriptFixture.h"
#include "TPreferences.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/settings/MacroFileDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/settings/PrefsDialogs.h"
#include "file/scsi/SCSI.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "platform/kernel/OS.h"
#include "platform/storage/FindDirectory.h"
#include "rembus/Display.h"
#include "tests/support/ProcessState.h"
#include "dialog/tests/LcdRow.h"
#include "dialog/tests/SentParameters.h"
#include "dialog/tests/ListeningLink.h"
#include "dialog/settings/tests/ScreenSteps.h"

namespace prefs_dialogs_test {

using namespace dialogtest;

namespace {

// Drives preference screens with key presses on a simulated panel and checks what they leave
// behind. A test seeds a value, reaches a screen with Choose from the main screen or opens the
// dialog directly with Show or Opened, compares the rows and the cursor, presses keys, and reads
// the value back from Prefs, Song, the settings file or the clock. Screens are closed back to the
// main one before Choose is used again, since its path starts there. The program's switches and
// Song's memory probe are globals that outlive the fixture, so this hook puts them back at each
// test's end.
testsupport::AtEachTestEnd restoreSettings([] {
  Song::InstalledMemoryProbe(nullptr);
  MORVU_remoteCommPort = 0;
  MORVU_grafixResolution = 1;
  MORVU_useCFTFlag = 0;
  FILESCSI_writeVerifyFlag = 0;
});

using dialogtest::Pad;

// Adds to the scripted-key fixture a link that records what the slaves are sent, and short ways to
// reach the controller's Prefs and Song. Both are fetched from the controller on each call, so a
// test never holds a pointer to a record that has been replaced.
class PrefsDialogsTest : public ScreenSteps<ScriptTest> {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ListenTo(link);
  }
  // The global link pointer is cleared before the base class takes the rest down, so nothing that
  // runs during that teardown can reach the link through it. The link itself is a member and lives
  // until the fixture is destroyed.
  void TearDown() override {
    theMorvuLink = nullptr;
    ScriptTest::TearDown();
  }
  ::Prefs* Prefs() const { return controller->Prefs(); }
  ::Song* Song() const { return controller->Song(); }

  // The LCD cursor's column on a row (it blinks: the block is not always drawn).
  int CursorAt(int row) const {
    // Gives -1 when the cursor is switched off or stands on another row, so one comparison with a
    // column checks the visibility, the row and the column together.
    LCD* lcd = theDisplay->Lcd();
    return lcd->CursorFlag() != 0 && lcd->CursorY() == row ? lcd->CursorX() : -1;
  }
  // Reads a key through a TPreferences opened afresh on each call, so the result is what the file
  // holds now and not what a dialog has in memory. A missing key or one of another type gives -1,
  // which no value expected here uses.
  static int FileValue(char const* key) {
    TPreferences prefs(MORVU_PREFS_FILE);
    prefs.ReadOnly();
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
  // One row of the table: the menu path, the seed, the screen expected for it, the keys before
  // ENTER, and the traces ENTER must leave. The functions are called later, from the loop, so a
  // seed takes effect only when its own case is reached.
  struct Case {
    std::vector<std::string> path;
    std::function<void()> before;
    std::string row0, row1;
    int cursor;  // the column the cursor opens on, row 1
    std::vector<unsigned> keys;
    std::function<bool()> stored;
    unsigned long dirty;
    int link;  // 0: nothing is sent
    unsigned long linkValue;
  };
  using K = std::vector<unsigned>;
  unsigned const R = Buttons::RIGHT, L = Buttons::LEFT, U = Buttons::UP, D = Buttons::DOWN;
  // Several seeds lie outside the values a screen offers, to pin down what it falls back on. A
  // burn speed of 3 opens on MAX at column 12, and LEFT then stores 8; a SHOW SIZE of 7 opens on
  // OFF, and RIGHT stores 1; a 9-pin ID of 4 reads as MORVU, and ENTER alone stores 3. A saver
  // delay of -1 is shown as 000 but stays -1, sent to the slaves as 0xFFFFFFFF.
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
         // By the keys below, 396 is MACRO 2, 397 is MACRO 3 and -1 is DEFAULT. Switch 2 is passed
         // over on the way from 1 to 3, so its -2 must come through the ENTER unchanged, which
         // shows that the switches are stored separately.
         Prefs()->FootSwitchAssign(0, -3);
         Prefs()->FootSwitchAssign(1, -2);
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
  // Tracing goes on before the first count, because the loop sees which records were marked only
  // through the DirtyState lines in the log.
  controller->TraceFlag(1);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.path.back());
    // The seed comes before the list is cleared and the log is counted, so whatever the setter
    // itself sends or marks is not taken for the work of the screen.
    c.before();
    sentParameters.clear();
    char mark[32];
    // The mask is matched as eight hex digits, so 4 becomes "DirtyState: 00000004". In the table a
    // change to Prefs alone gives 4, the song's 8-bus mode gives 1, and the undo levels, which
    // also reach Song's default, give 7.
    std::snprintf(mark, sizeof mark, "DirtyState: %08lx", c.dirty);
    int const marked = Logged(mark);
    Choose(c.path);
    Screen(c.row0, c.row1);
    EXPECT_EQ(CursorAt(1), c.cursor) << "[" << Row0() << "][" << Row1() << "]";
    for (unsigned k : c.keys) Key(k);
    // Cases without keys are left out: the saver delay is already -1 before ENTER, so its check
    // would hold too early. For the others this proves that moving or typing alone changes nothing
    // in the stored value.
    if (!c.keys.empty()) {
      EXPECT_FALSE(c.stored()) << "stored before ENTER";
    }
    Key(Buttons::ENTER);
    EXPECT_TRUE(c.stored());
    EXPECT_TRUE(OnMain()) << "the screen and its menus close";
    // Exactly one more line is wanted: none would mean the change is never marked for saving, two
    // that it is marked twice.
    EXPECT_EQ(Logged(mark), marked + 1);
    // With no link code the list must be empty, not just lack one message, so a screen that starts
    // sending something needs its table row changed.
    if (c.link != 0)
      EXPECT_TRUE(SentToSlaves(c.link, c.linkValue)) << std::hex << c.link;
    else
      EXPECT_TRUE(sentParameters.empty());
  }
}

// ---- settings read at start-up ---------------------------------------------------

TEST_F(PrefsDialogsTest, StartupSettingsGoToTheSettingsFileForTheNextStart) {
  // The running values and the file are set apart on purpose: the port in force is 0 while the
  // file gets 1, so the column a screen opens on tells which of the two it reads.
  MORVU_grafixResolution = 1;
  MORVU_remoteCommPort = 0;
  {
    // The file a fresh start writes: resolution 1, port 1.
    TPreferences prefs(MORVU_PREFS_FILE);
    // The block around these writes ends before a screen is opened, so this object is gone by the
    // time the dialog or FileValue opens the same file.
    prefs.SetInt32("graphics_resolution", 1);
    prefs.SetInt32("remote_port_mode", 1);
  }
  // The resolution in force is chosen: nothing is written, no message.
  Choose({"PREFERENCES MENU", "MORVUVIEW RES"});
  Screen("SELECT RES:", "800x600 1024x768");
  // Column 8 is where 1024x768 begins, the choice for value 1. ENTER there must lead straight back
  // to the main screen, without the reboot message that a real change brings up.
  EXPECT_EQ(CursorAt(1), 8);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  Choose({"PREFERENCES MENU", "MORVUVIEW RES"});
  // LEFT goes from 1024x768 to 800x600, from 1 to 0. Only the file takes the 0; the running value
  // is checked to be still 1.
  Keys({Buttons::LEFT, Buttons::ENTER});
  Screen("REBOOT TO CHANGE", "MORVUVIEW RES");
  EXPECT_EQ(FileValue("graphics_resolution"), 0);
  EXPECT_EQ(MORVU_grafixResolution, 1) << "this run keeps its resolution";
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  // The file shows what the next start takes, the run's port follows each change.
  Choose({"PREFERENCES MENU", "REMOTE PREFS"});
  Screen("REMOTE PORT:", "COM1 COM2 BOTH");
  // Column 5 is COM2, the 1 from the file, although the port in force is 0. RIGHT then selects
  // BOTH, stored as 2.
  EXPECT_EQ(CursorAt(1), 5);
  Keys({Buttons::RIGHT, Buttons::ENTER});
  Screen("REBOOT TO CHANGE", "REMOTE PORT");
  Key(Buttons::ENTER);
  EXPECT_EQ(FileValue("remote_port_mode"), 2);
  EXPECT_EQ(MORVU_remoteCommPort, 2);
  Choose({"PREFERENCES MENU", "REMOTE PREFS"});
  // The screen now opens on BOTH, so two LEFTs bring 2 down to 0. The first ENTER stores it and
  // shows the reboot message, the second closes that message.
  Keys({Buttons::LEFT, Buttons::LEFT, Buttons::ENTER, Buttons::ENTER});
  EXPECT_EQ(FileValue("remote_port_mode"), 0);
  EXPECT_EQ(MORVU_remoteCommPort, 0);
  EXPECT_TRUE(OnMain());
}

TEST_F(PrefsDialogsTest, ANewSettingsFileGetsTheKeysOfANewFile) {
  BPath folder;
  ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &folder, true), B_OK);
  // The result is ignored because the file may not exist yet; either way the dialog finds none.
  // The folder was asked for with the create flag, so it is there when the dialog writes.
  std::remove((std::string(folder.Path()) + "/" + MORVU_PREFS_FILE).c_str());
  MORVU_remoteCommPort = 0;
  Show(new RemotePortConfigureDialog(0));
  EXPECT_EQ(CursorAt(1), 0) << "a missing key shows the first port";
  // RIGHT selects COM2, the first ENTER stores 1 and the second closes the reboot message.
  Keys({Buttons::RIGHT, Buttons::ENTER, Buttons::ENTER});
  EXPECT_EQ(FileValue("remote_port_mode"), 1);
  // Only the port was chosen on the screen, so this key and the two checked after it can only come
  // from the contents a new file is given.
  EXPECT_EQ(FileValue("graphics_resolution"), 1);
  EXPECT_EQ(FileValue("use_count"), 1);
  TPreferences prefs(MORVU_PREFS_FILE);
  prefs.ReadOnly();
  char const* user = nullptr;
  ASSERT_EQ(prefs.FindString("user_string", &user), B_OK);
  EXPECT_STREQ(user, "Morvu24");
}

TEST_F(PrefsDialogsTest, RecordRecoveryIsWrittenAndTheShutdownOffered) {
  MORVU_useCFTFlag = 0;
  // The warning starts off, so finding it at 1 afterwards proves that enabling recovery turned it
  // on.
  Prefs()->RecoveryWarningEnabledFlag(0);
  Choose({"PREFERENCES MENU", "RECORD PREFS", "RECORD RECOVERY"});
  Screen("RECORD RECOVERY", "DISABLED ENABLED");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  Screen("SHUTDOWN TO", "ENABLE CHANGES");
  EXPECT_EQ(FileValue("record_recovery_mode"), 1);
  EXPECT_EQ(Prefs()->RecoveryWarningEnabledFlag(), 1) << "enabling switches the warning on";
  EXPECT_EQ(MORVU_useCFTFlag, 0) << "the crash-recovery task starts with the next run";
  Key(Buttons::ENTER);
  Screen("SYSTEM SHUTDOWN", "PROCEED? NO YES");
  // The question opens on NO, so a bare ENTER declines. Answering YES here would take the test
  // into the shutdown.
  Key(Buttons::ENTER);  // NO: the recorder runs on
  EXPECT_TRUE(OnMain());

  // Disabling leaves the warning as it is.
  MORVU_useCFTFlag = 1;
  Show(new RecordRecoveryEnabledDialog(0));
  // The three ENTERs store the choice, close the SHUTDOWN TO message and answer NO to the shutdown
  // question.
  Keys({Buttons::LEFT, Buttons::ENTER, Buttons::ENTER, Buttons::ENTER});
  EXPECT_EQ(FileValue("record_recovery_mode"), 0);
  EXPECT_EQ(Prefs()->RecoveryWarningEnabledFlag(), 1);
}

// ---- factory reset -------------------------------------------------------------

TEST_F(PrefsDialogsTest, FactoryResetRestoresTheDefaultsAndKeepsTheTemplateName) {
  ::Prefs const factory;
  // The template name is changed along with three ordinary settings, so one reset shows both what
  // goes back to the default and what is kept. The expected defaults come from a freshly
  // constructed Prefs, so the test follows them if they change.
  auto changed = [&] {
    Prefs()->PeakHoldTime(77);
    Prefs()->DVDBurnSpeed(8);
    Prefs()->SoloZoomAudio(1);
    Prefs()->FileNameTemplate("MY TEMPLATE");
  };
  changed();
  auto* reset = Show(new FactorySettingsDialog(0));
  Screen("RESET ALL PREFS", "PROCEED? NO");
  // The answer shown is the screen's selection, for the logs of the keys.
  EXPECT_STREQ(reset->Selection(), "NO");
  Key(Buttons::ENTER);  // NO
  EXPECT_EQ(Prefs()->PeakHoldTime(), 77);

  // A second dialog is shown and the pointer moved to it, so the first one is not used after the
  // ENTER that answered it.
  reset = Show(new FactorySettingsDialog(0));
  Key(Buttons::UP);
  Screen("RESET ALL PREFS", "PROCEED? YES");
  EXPECT_STREQ(reset->Selection(), "YES");
  Key(Buttons::ENTER);
  // The reset finishes some dialog ticks after ENTER, so the loop ticks until the message appears,
  // 40 times at most. It compares all 16 columns, hence the padding in the text. Running out of
  // ticks is no failure in itself; the Screen check after it reports that.
  for (int i = 0; i < 40 && Row0() != "  PREFS RESET   "; i++) DialogTicks(1);
  Screen("  PREFS RESET   ", "PRESS ANY BUTTON");
  EXPECT_EQ(Prefs()->PeakHoldTime(), factory.PeakHoldTime());
  EXPECT_EQ(Prefs()->DVDBurnSpeed(), factory.DVDBurnSpeed());
  EXPECT_EQ(Prefs()->SoloZoomAudio(), factory.SoloZoomAudio());
  EXPECT_STREQ(Prefs()->FileNameTemplate(), "MY TEMPLATE");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

// ---- the clock ------------------------------------------------------------------

namespace {

// Turns a local date and time into seconds since the epoch. The month counts from 0 as in tm, so
// (2024, 2, 31, 10, 0, 0) is 31 March, 10:00. The daylight-saving field is -1 so that mktime works
// out whether it applies; a fixed 0 would shift summer times by an hour where it is observed.
unsigned long LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return static_cast<unsigned long>(mktime(&t));
}

// Asks the recorder's clock, which the test sets, and not the host's; the two are meant to differ
// once the clock has been changed.
tm Now() {
  tm t{};
  RTXTime::GetCurrentTime(&t);
  return t;
}

}  // namespace

TEST_F(PrefsDialogsTest, TheClockSetsTheRecordersOwnTimeAndTheMonthsKeepTheirDays) {
  set_real_time_clock(static_cast<uint32>(LocalSeconds(2024, 2, 31, 10, 0, 0)));
  // The host's time is taken at the start so that the end of the test can show that setting the
  // recorder's clock left it alone.
  time_t const host = std::time(nullptr);
  Choose({"SYSTEM MENU", "SET TIME & DATE"});
  Screen("DATE:2024-Mar-31", "TIME:   10:00:00");
  EXPECT_EQ(CursorAt(0), 8) << "on the year";

  // March to February: the day follows to 29 (a leap year) and the clock is set.
  Keys({Buttons::RIGHT, Buttons::DOWN});
  Screen("DATE:2024-Feb-29", "TIME:   10:00:00");
  tm t = Now();
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 29);
  // The month counts from 0 and the year from 1900: February 2024 is 1 + (124 << 8) = 31745.
  EXPECT_TRUE(SentToSlaves(0x32, 1 + (124UL << 8)));
  // Weekday, day of the month and 59 are packed from the low bits up; 59 equals 31 + 28, the day
  // of the year counted from 0 for 29 February. The weekday is taken from the clock, which must
  // agree with what was sent.
  EXPECT_TRUE(
      SentToSlaves(0x31, static_cast<unsigned long>(t.tm_wday) + (29UL << 8) + (59UL << 16)));

  // 2023 has no 29 February.
  Keys({Buttons::LEFT, Buttons::DOWN});
  Screen("DATE:2023-Feb-28", "TIME:   10:00:00");
  EXPECT_EQ(Now().tm_year, 123);
  EXPECT_EQ(Now().tm_mday, 28);

  // Hours stop at 23: a typed 25 is refused, the clock keeps its hour.
  for (int i = 0; i < 3; i++) Key(Buttons::RIGHT);
  Keys({Digit(2), Digit(5)});
  // Only the limit is checked, not which hour is left, so the test does not fix how much of the
  // typed 25 is taken before the refusal.
  EXPECT_LE(Now().tm_hour, 23);
  EXPECT_NE(Row1().substr(8, 2), "25");

  // The host's clock never moves; cancel puts the opening time back.
  EXPECT_LT(std::abs(std::time(nullptr) - host), 120);
  Key(Buttons::CANCEL);
  // The date had already been changed on the clock itself, so CANCEL has to set it back to 31
  // March 2024, not merely drop what was typed. Minutes and seconds are left out, as time may have
  // passed.
  t = Now();
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 2);
  EXPECT_EQ(t.tm_mday, 31);
  EXPECT_EQ(t.tm_hour, 10);
}

// ---- analog levels, sync-mark trigger, locate and assignment chains -------------

TEST_F(PrefsDialogsTest, AnalogLevelsShareTheirBitsInBothForms) {
  // The level packs several fields: 0x0A has 2 in bits 0-1, 2 in bits 2-3 for the input, and 0
  // from bit 4 up for the output. A step on one field must leave the others, and the low 2 stays
  // through the whole test.
  Prefs()->AudioLevel(0x0A);
  Choose({"I/O MENU", "ANALOG I/O LEVEL"});
  Screen("REFERENCE TO:", " 0 dBFS  +4 dBu");
  Key(Buttons::ENTER);
  Screen("ANALOG IN:", "0 dBFS= +22 dBu");
  Keys({Buttons::UP, Buttons::ENTER});
  // The input field goes from 2 to 3, which adds 4: 0x0A becomes 0x0E.
  EXPECT_EQ(Prefs()->AudioLevel(), 0x0E) << "the input is stored before the output step";
  Screen("ANALOG OUT:", "0 dBFS= +18 dBu");
  Keys({Buttons::UP, Buttons::ENTER});
  // The output field goes from 0 to 1, which adds 0x10: 0x0E becomes 0x1E.
  EXPECT_EQ(Prefs()->AudioLevel(), 0x1E);
  EXPECT_TRUE(OnMain());

  // The headroom form reads the same bits; cancelling the output keeps the input.
  Choose({"I/O MENU", "ANALOG I/O LEVEL"});
  Keys({Buttons::RIGHT, Buttons::ENTER});
  // An input of 3 is +24 dBu at full scale, 2 dB above the +22 shown for 2, so +4 dBu lies at 4 -
  // 24 = -20 dBFS. The output, now at +20 dBu, gives 4 - 20 = -16 in the same way.
  Screen("ANALOG IN:", "+4 dBu= -20 dBFS");
  Keys({Buttons::DOWN, Buttons::ENTER});
  Screen("ANALOG OUT:", "+4 dBu= -16 dBFS");
  Key(Buttons::CANCEL);
  // DOWN took the input from 3 back to 2, so 0x1E became 0x1A at its ENTER; the CANCEL on the
  // output step does not undo that.
  EXPECT_EQ(Prefs()->AudioLevel(), 0x1A);
}

TEST_F(PrefsDialogsTest, SyncMarkTriggerStoresEachStepAndKeepsTheLevelInRange) {
  Prefs()->SyncMarkTriggerAllTracksFlag(1);
  Prefs()->SyncMarkTriggerLevel(-20);
  Prefs()->SyncMarkTriggerMode(0);
  Opened(new SyncMarkTriggerTracksDialog(0), "TRIGGER:  TRACKS", " ALL  TRACK ARM");
  EXPECT_EQ(CursorAt(1), 1);
  // The chain goes on to the next screen even though ALL is accepted as it stands, and the flag is
  // checked to be still 1 at the end.
  Key(Buttons::ENTER);
  Screen("TRIGGER:THRESHLD", "     -20 dB");
  // -90 is beyond the range: the typed 9 is refused.
  Keys({Buttons::DOWN, Buttons::ENTER});
  EXPECT_EQ(Prefs()->SyncMarkTriggerLevel(), -21);
  Screen("TRIGGER:    MODE", " PEAK THRESHOLD");
  // Mode 0 is PEAK, so RIGHT selects THRESHOLD, stored as 1.
  Keys({Buttons::RIGHT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->SyncMarkTriggerMode(), 1);
  EXPECT_EQ(Prefs()->SyncMarkTriggerAllTracksFlag(), 1);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

TEST_F(PrefsDialogsTest, StopAtLocateAndTheMMCTargets) {
  Song()->TheatreModeAction(0);
  Choose({"PROJECT MENU", "STOP AT LOCATE"});
  Screen("STOP AT LOCATE:", "DISABLED ENABLED");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  Screen("AT LOCATE POINT:", "STOP   CUE NEXT");
  EXPECT_EQ(CursorAt(1), 7);
  Key(Buttons::CANCEL);
  EXPECT_EQ(Song()->TheatreModeAction(), 0u) << "a cancel leaves the action";
  // Cancelling the second step does not lead straight to the main screen; further CANCELs close
  // what lies beneath, and the ASSERT stops the test if the next menu path could not start.
  Keys({Buttons::CANCEL, Buttons::CANCEL, Buttons::CANCEL});
  ASSERT_TRUE(OnMain());
  Choose({"PROJECT MENU", "STOP AT LOCATE"});
  // The second step opens on CUE NEXT at column 7, so the second ENTER stores its code, 2.
  Keys({Buttons::RIGHT, Buttons::ENTER, Buttons::ENTER});
  EXPECT_EQ(Song()->TheatreModeAction(), 2u);
  EXPECT_TRUE(OnMain());

  // Target 08 holds an unknown code: shown as GOTO SYNC MRK and written back
  // as 0; target 09 is never shown and keeps its code.
  Prefs()->MMCLocateAssign(0, 52);
  Prefs()->MMCLocateAssign(1, 77);
  Choose({"PREFERENCES MENU", "ASSIGN MMC LOC"});
  Screen("ASSIGN MMC LOC", "08:GOTO SYNC MRK");
  // RIGHT moves from the target's number to its assignment, so DOWN changes what target 08 does
  // and not which target is shown.
  Keys({Buttons::RIGHT, Buttons::DOWN});
  Screen("ASSIGN MMC LOC", "08:GOTO NEXT LOC");
  Key(Buttons::ENTER);
  EXPECT_EQ(Prefs()->MMCLocateAssign(0), 101);
  EXPECT_EQ(Prefs()->MMCLocateAssign(1), 77);
}

// ---- refusals --------------------------------------------------------------------

TEST_F(PrefsDialogsTest, OutOfRangeInputIsRefusedAndNothingStored) {
  // Sixteen MiB allow ten undo levels, no more.
  Song::InstalledMemoryProbe([] { return 16777216UL; });
  // The starting value differs from both typed ones, so the 5 found after the refusal proves that
  // 11 was not stored, nor cut down to 10.
  Prefs()->UndoDimension(5);
  Show(new DefaultUndoLevelsDialog(0));
  Keys({Digit(1), Digit(1), Buttons::ENTER});
  Screen("ADD MORE MEMORY", "FOR LEVELS > 10");
  EXPECT_EQ(Prefs()->UndoDimension(), 5);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  Show(new DefaultUndoLevelsDialog(0));
  // Ten is the last level count allowed with this memory and must pass without a message.
  Keys({Digit(1), Digit(0), Buttons::ENTER});
  EXPECT_EQ(Prefs()->UndoDimension(), 10);

  // The save delay runs 1 to 99 and a hold time from -1: the fields stop there.
  struct Case {
    // A plain pointer that goes to Show once; the table itself never deletes it, so an entry can't
    // be shown a second time.
    Dialog* dialog;
    std::vector<unsigned> keys;
    std::function<int()> stored;
    int want;
  };
  // The seeds come before the table, whose entries construct the dialogs at once, so they are in
  // place whether a dialog reads its value when constructed or when shown.
  Prefs()->SaveStateDelay(99);
  Prefs()->PeakHoldTime(0);
  Prefs()->ScreenSaverDelay(5);
  // Each entry pushes past a limit: UP from 99 stays at 99, three DOWNs from 0 stop at -1, and a
  // fourth 9 does not take the three-digit delay beyond 999.
  Case const cases[] = {
      {new SaveStateDialog(0),
       {Buttons::UP, Buttons::UP},
       [&] { return Prefs()->SaveStateDelay(); },
       99},
      {new PeakHoldDialog(0),
       {Buttons::DOWN, Buttons::DOWN, Buttons::DOWN},
       [&] { return Prefs()->PeakHoldTime(); },
       -1},
      {new ScreenSaverDialog(0),
       {Digit(9), Digit(9), Digit(9), Digit(9)},
       [&] { return Prefs()->ScreenSaverDelay(); },
       999},
  };
  for (Case const& c : cases) {
    Show(c.dialog);
    for (unsigned k : c.keys) Key(k);
    Key(Buttons::ENTER);
    EXPECT_EQ(c.stored(), c.want);
    EXPECT_TRUE(OnMain());
  }
}

// ---- file names and macro keys ---------------------------------------------------

TEST_F(PrefsDialogsTest, FileNameFormatStoresTheOptionThenThePreset) {
  Prefs()->FileNameOption(1);
  Prefs()->FileNameFormat(1);
  Choose({"FILE MENU", "FILE PREFS", "FILE NAME FORMAT"});
  Screen("FILE NAME FORMAT", " PRESET  CUSTOM");
  EXPECT_EQ(CursorAt(1), 9);
  // Option 1 is CUSTOM and 0 is PRESET, so LEFT changes the option; the list then opens on the
  // entry for format 1.
  Keys({Buttons::LEFT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->FileNameOption(), 0) << "stored before the list opens";
  Screen("FILE NAME FORMAT", "TRK-NAME-STAMP");
  // Up the list to its second entry.
  for (int i = 0; i < 4; i++) Key(Buttons::DOWN);
  Screen("FILE NAME FORMAT", "PROJ-TRK-REGION");
  Key(Buttons::ENTER);
  // Four DOWNs took the stored format from 1 to 5.
  EXPECT_EQ(Prefs()->FileNameFormat(), 5);
  EXPECT_TRUE(OnMain());

  // A value outside the presets shows the last one; CUSTOM leads to the
  // template operations, SELECT TEMPLATE first.
  Prefs()->FileNameFormat(9);
  Opened(new FileNamePresetDialog(0), "FILE NAME FORMAT", "TRK-NAME-STAMP");
  Key(Buttons::CANCEL);
  Show(new FileNameOptionDialog(0));
  Keys({Buttons::RIGHT, Buttons::ENTER});
  Screen("CUSTOM FORMAT:", "SELECT TEMPLATE");
  EXPECT_EQ(Prefs()->FileNameOption(), 1);
}

TEST_F(PrefsDialogsTest, MacroKeysAskTheVolumeAndRefuseScsiWithoutADisk) {
  Choose({"FILE MENU", "MACROS"});
  Screen("MACRO KEYS:", "LOAD SAVE DELETE");
  // The answer starts on LOAD, and two RIGHTs reach DELETE; the next question then names the
  // operation that was chosen.
  Keys({Buttons::RIGHT, Buttons::RIGHT, Buttons::ENTER});
  Screen("DELETE FROM:", "FLOPPY HARD SCSI");
  // No audio disk is mounted here: SCSI names no volume.
  Keys({Buttons::RIGHT, Buttons::RIGHT, Buttons::ENTER});
  Screen("NO AUDIO DISK", "MOUNTED");
  Key(Buttons::ENTER);
  Screen("DELETE FROM:", "FLOPPY HARD SCSI");
  controller->TraceFlag(1);
  int const marked = Logged("DirtyState: 00000002");
  // The volume question comes back with SCSI still selected, so a single LEFT reaches HARD.
  Keys({Buttons::LEFT, Buttons::ENTER});
  // HARD is the boot volume; opening the delete screen marks the system
  // record whatever is deleted then.
  auto const* shown = dynamic_cast<MacroDeleteDialog*>(manager->CurDialog());
  // Another screen may already stand on top of the delete screen, so the one beneath the current
  // is tried before giving up.
  if (shown == nullptr) shown = dynamic_cast<MacroDeleteDialog*>(manager->PrevDialog());
  ASSERT_NE(shown, nullptr) << Row0() << "|" << Row1();
  EXPECT_EQ(shown->VolumeId(), 12);
  EXPECT_EQ(Logged("DirtyState: 00000002"), marked + 1);
}

TEST_F(PrefsDialogsTest, MixAutomationWithoutAnAudioDiskStopsQuietly) {
  controller->TraceFlag(0);
  Choose({"FILE MENU", "MIX AUTOMATION"});
  Screen("MIX AUTOMATION:", "DMXR100");
  Key(Buttons::ENTER);
  Screen("COPY FILES TO", " PROJECT  FLOPPY");
  // The refusal shows only in the log, so the lines are counted before and after ENTER; earlier
  // ones can't pass for it.
  int const before = Logged("No save volume");
  Key(Buttons::ENTER);
  EXPECT_EQ(Logged("No save volume"), before + 1);
  Screen("COPY FILES TO", " PROJECT  FLOPPY");  // nothing shown, the screen stays
}

TEST_F(PrefsDialogsTest, DefaultStartTimeRefusesATimePastTheDay) {
  // The mask holds the time as two hex digits for each field, so its digits read like the display:
  // 0x02000000 is 02:00:00:00.
  Prefs()->DefaultStartMask(0x01000000UL);  // 01:00:00:00
  Show(new DefaultStartTimeDialog(0));
  EXPECT_EQ(Row0(), Pad("DEF START TIME:"));
  EXPECT_EQ(Row1().substr(0, 11), "01:00:00:00");
  // Eight digits fill the four fields with 25:00:00:00. The range is judged at ENTER, so the whole
  // entry can be typed first.
  for (int d : {2, 5, 0, 0, 0, 0, 0, 0}) Key(Digit(d));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("INVALID TIME"));
  EXPECT_EQ(Prefs()->DefaultStartMask(), 0x01000000UL) << "nothing stored";
  // Closing the message leads back to the time screen, where the next eight digits replace the
  // refused entry.
  Key(Buttons::ENTER);
  for (int d : {0, 2, 0, 0, 0, 0, 0, 0}) Key(Digit(d));
  EXPECT_EQ(Row1().substr(0, 11), "02:00:00:00");
  Key(Buttons::ENTER);
  EXPECT_EQ(Prefs()->DefaultStartMask(), 0x02000000UL);
  // Song keeps a static default of its own, which must follow the preference at once.
  EXPECT_EQ(Song::DefaultStartMask(), 0x02000000UL);
  EXPECT_TRUE(OnMain());
}

TEST_F(PrefsDialogsTest, NewProjectSettingsSwitchBackToTheBuiltInTemplate) {
  Prefs()->SettingsAsk(0);
  Prefs()->NewProjectTemplate("MY SONGS");
  Choose({"PROJECT MENU", "PROJECT PREFS", "NEW PROJ SETTNGS"});
  Screen("NEW PROJ SETTNGS", " TEMPLATE   ASK");
  EXPECT_EQ(CursorAt(1), 1);
  // RIGHT moves from TEMPLATE to ASK, stored as 1, and that change also replaces the stored
  // template name.
  Keys({Buttons::RIGHT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->SettingsAsk(), 1);
  EXPECT_STREQ(Prefs()->NewProjectTemplate(), "DEFAULT SETTINGS");
  EXPECT_TRUE(OnMain());
  // ASK again changes nothing.
  Prefs()->NewProjectTemplate("KEPT");
  Show(new DefaultSettingsDialog(0));
  EXPECT_EQ(CursorAt(1), 12);
  Key(Buttons::ENTER);
  EXPECT_STREQ(Prefs()->NewProjectTemplate(), "KEPT");
}

}  // namespace prefs_dialogs_test
