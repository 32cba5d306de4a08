// The diagnostics, expert, key-log and games entries walked from the main
// screen with the keys: each opens its screen, shown by its first two LCD
// lines; the key-log submenu always opens on its first entry.
#include <gtest/gtest.h>
#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/tests/ScriptFixture.h"
#include "Drivers/sync/SMPTEIn.h"
#include "Drivers/sync/Synchronize.h"
#include "file/filelib/records/FileSystem.h"
#include "tests/support/ProcessState.h"
#include "dialog/tests/LcdRow.h"

namespace diagnostics_menu_test {
using namespace dialogtest;

namespace {

// Puts the three mode flags back to 0 when a test ends, so a test that raises one does not open
// hidden entries for the tests that run after it.
testsupport::AtEachTestEnd restoreSwitches([] {
  MORVU_expertFlag = 0;
  MORVU_gamesFlag = 0;
  MORVU_ioDebugFlag = 0;
});

// The byte an LCD row shows in place of the character under the cursor. A NO YES question with the
// cursor on NO therefore reads as this byte followed by "O YES".
constexpr char B = '\x7F';

using dialogtest::Pad;

// Gives the class name of the dialog actually open, not of the Dialog reference, because typeid
// looks at the dynamic type of a polymorphic object. The name would carry a namespace if the class
// had one.
std::string TypeName(Dialog const& d) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(d).name(), nullptr, nullptr, &status);
  // A status other than 0 means no demangled name was made, and the raw type name is used instead.
  // The buffer comes from malloc and is copied into the string before it is freed; freeing null
  // does nothing.
  std::string out = status == 0 ? name : typeid(d).name();
  std::free(name);
  return out;
}

class DiagnosticsMenu : public ScriptTest {
 protected:
  void SetUp() override {
    // Cleared before the base class sets up, so that its set-up already runs with the three modes
    // off.
    MORVU_expertFlag = 0;
    MORVU_ioDebugFlag = 0;
    MORVU_gamesFlag = 0;
    ScriptTest::SetUp();
    ASSERT_EQ(manager->CurDialog(), manager->MainDialog());
    RegisterDialog::ForgetLast();
  }
  // Empty when no dialog is open, so a comparison with a class name fails instead of dereferencing
  // null.
  std::string Screen() const { return manager->CurDialog() ? TypeName(*manager->CurDialog()) : ""; }
  // Both loops are bounded, so a screen that will not close fails the check below instead of
  // hanging the test. CANCEL alone is not enough: the key test counts it as one of its keys and
  // stays open, and only MENUESC_FP leaves it. A failed ASSERT here returns from this helper only,
  // and the calling test goes on.
  void BackToMain() {
    for (int i = 0; i < 12 && manager->CurDialog() != manager->MainDialog(); i++)
      Key(Buttons::CANCEL);
    for (int i = 0; i < 4 && manager->CurDialog() != manager->MainDialog(); i++)
      Key(Buttons::MENUESC_FP);
    ASSERT_EQ(manager->CurDialog(), manager->MainDialog());
  }
};

}  // namespace

TEST_F(DiagnosticsMenu, EachEntryOpensItsScreen) {
  // Each flag is set before its MAINDIAL_ call, and all of this comes before the first menu is
  // opened, as the paths below include entries that are hidden otherwise.
  MORVU_expertFlag = 1;
  MAINDIAL_ExpertFlag();
  MORVU_ioDebugFlag = 1;
  MAINDIAL_IoDebugFlag();
  MORVU_gamesFlag = 1;
  MAINDIAL_GamesFlag();
  RTXDebug::DebugFlag(1);
  // These switches and the list size fix what CONFIGURE DEBUG shows: 0 here gives SCSI:N, the sync
  // flag at 0 gives SYNC:N, and 20000 lines give LIN:020K.
  FILESYS_DebugFlag = 0;
  MORVU_syncDebugFlag = 0;
  unsigned const lines = RTXTextDebug::DebugOnScreenSize();
  RTXTextDebug::DebugOnScreenSize(20000);
  int const stress = MORVU_stressFlag, seamless = MORVU_seemlessTracks;
  MORVU_stressFlag = 0;
  // The expected row is "2" and then the cursor byte, which covers the 4 of 24; an unclamped 30
  // would show a 3 there.
  MORVU_seemlessTracks = 30;  // out of range: the screen opens on 24
  int const manly = MORVU_kp4ManlyFlag;
  // Selects the larger key table, hence 167/167 in the KEY TEST row; with 0 the table has 111
  // keys.
  MORVU_kp4ManlyFlag = 1;

  std::string const soon = std::string(1, B) + "oming soon to a";
  std::string const you = "MORVU near you!!";
  // The path lists the entries to choose in turn from the main screen. Both rows are padded before
  // they are compared, so an empty string stands for a blank row.
  struct Case {
    std::vector<std::string> path;
    std::string screen, row0, row1;
  };
  std::vector<Case> const cases = {
      // Screens of other parts of the recorder, still placeholders here.
      // This part's screens.
      {{"DIAGNOSTICS MENU", "VERIFY DISKS"},
       "VerifyDisksDialog",
       "VERIFY DISK",
       "ID: " + std::string(1, B) + "LL"},
      {{"EXPERT MENU", "SHOW DEFECT LIST"},
       "ShowDefectListDialog",
       "DEFECT LIST:" + std::string(1, B),
       ""},
      {{"DIAGNOSTICS MENU", "SCAN SCSI BUS"}, "ScanSCSIDialog", "0: UNKNOWN  ????", "NO DEVICE 0"},
      {{"DIAGNOSTICS MENU", "INIT DISK"}, "InitDiskDialog", "INIT DISK:  " + std::string(1, B), ""},
      {{"DIAGNOSTICS MENU", "CHECK DISK"},
       "CheckDiskDialog",
       "CHECK DISK: " + std::string(1, B),
       ""},
      {{"DIAGNOSTICS MENU", "REPAIR DISK"},
       "RepairDiskDialog",
       "REPAIR DISK:" + std::string(1, B),
       ""},
      {{"DIAGNOSTICS MENU", "SHOW AUDIO LEVEL"},
       "AudioInMeasureDialog",
       "TRACK: 0" + std::string(1, B) + "   dBFS",
       "PEAK: BelowRange"},
      {{"DIAGNOSTICS MENU", "SAVE DEBUG"},
       "SaveDebugChoiceDialog",
       "SAVE DEBUG:     ",
       "SELECTED LOGS   "},
      {{"DIAGNOSTICS MENU", "EMAIL DEBUG"},
       "SendDebugChoiceDialog",
       "EMAIL DEBUG:    ",
       "SELECTED LOGS   "},
      {{"DIAGNOSTICS MENU", "CONFIGURE DEBUG"},
       "ConfigureDebugDialog",
       "SYSTEM:" + std::string(1, B) + "  SCSI:N",
       "LIN:020K  SYNC:N"},
      {{"DIAGNOSTICS MENU", "IN KELCHIP"},
       "InHC11Dialog",
       "IN KLCP: 00" + std::string(1, B) + "H",
       "  VALUE:  xxH"},
      {{"DIAGNOSTICS MENU", "OUT KELCHIP"},
       "OutHC11Dialog",
       "OUT KLCP: 00" + std::string(1, B) + "H",
       "   VALUE:  00H"},
      {{"DIAGNOSTICS MENU", "READ HN5 REG"},
       "ReadHN5Dialog",
       "READ HN5 " + std::string(1, B) + ":0000H",
       " VALUE:xxxxxxxxH"},
      {{"DIAGNOSTICS MENU", "WRITE HN5 REG"},
       "WriteHN5Dialog",
       "WRITE HN " + std::string(1, B) + ":0000H",
       " VALUE:00000000H"},
      {{"DIAGNOSTICS MENU", "READ VELMORETTA"},
       "ReadVelmorettaDialog",
       "READ   " + std::string(1, B) + ":000000H",
       "   VALUE:xxxxxxH"},
      {{"DIAGNOSTICS MENU", "WRITE VELMORETTA"},
       "WriteVelmorettaDialog",
       "WRITE  " + std::string(1, B) + ":000000H",
       "   VALUE:000000H"},
      {{"DIAGNOSTICS MENU", "METER TEST"},
       "MeterTestDialog",
       "   METER TEST   ",
       "1-ROW  R:01 TK01"},
      {{"DIAGNOSTICS MENU", "KEY TEST"}, "KeyTestDialog", "167/167 REMAIN  ", "001:TRACK 1     "},
      {{"DIAGNOSTICS MENU", "LED TEST"}, "LedTestDialog", "LEDS: ALL ON    ", "R01 C01         "},
      {{"DIAGNOSTICS MENU", "KEYLOG MENU", "ENABLE/DISABLE"},
       "KeylogEnableDialog",
       "KEYLOG MODE:    ",
       "DISABLED ENABLED"},
      {{"DIAGNOSTICS MENU", "KEYLOG MENU", "NEW KEYLOG"},
       "NewKeylogDialog",
       "NEW KEYLOG BEGUN",
       "PRESS ANY BUTTON"},
      {{"DIAGNOSTICS MENU", "KEYLOG MENU", "SAVE KEYLOG"},
       "SaveKeylogDialog",
       "SAVE KEYLOG INFO",
       "KEYLOG.TXT"},
      {{"DIAGNOSTICS MENU", "KEYLOG MENU", "DUMP KEYLOG"},
       "DumpKeylogDialog",
       "KEYLOG DUMPED   ",
       "PRESS ANY BUTTON"},
      {{"EXPERT MENU", "SEAMLESS TRACKS"},
       "SeamlessTracksDialog",
       "SEAMLESS TRACKS:",
       "    2" + std::string(1, B) + " TRACKS   "},
      {{"EXPERT MENU", "STRESS TEST MODE"},
       "StressTestDialog",
       "STRESS TEST MODE",
       "DISABLED ENABLED"},
      {{"EXPERT MENU", "SAVE SCREEN"}, "SaveScreenDialog", "SAVE SCREEN     ", "SCREEN.PCX"},
      {{"SYSTEM MENU", "TOTRIS - COOL!"},
       "ConfirmDialog",
       "WANT INSTRUCTIONS",
       "FIRST?   " + std::string(1, B) + "O YES "},
      {{"SYSTEM MENU", "PING - WAY COOL!"},
       "ConfirmDialog",
       "WANT INSTRUCTIONS",
       "FIRST?   " + std::string(1, B) + "O YES "},
  };
  // Every case starts and ends on the main screen. The checks are EXPECTs, so one wrong screen
  // does not hide the rest, and the trace names the entry that failed.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.path.back());
    Choose(c.path);
    EXPECT_EQ(Screen(), c.screen);
    EXPECT_EQ(Row0(), Pad(c.row0));
    EXPECT_EQ(Row1(), Pad(c.row1));
    // The games first ask about their instructions: NO.
    if (c.screen == "ConfirmDialog") Key(Buttons::ENTER);
    BackToMain();
  }
  // The end-of-test hook covers only the three mode flags, so these values are put back by hand.
  RTXTextDebug::DebugOnScreenSize(lines);
  MORVU_stressFlag = stress;
  MORVU_seemlessTracks = seamless;
  MORVU_kp4ManlyFlag = manly;
}

TEST_F(DiagnosticsMenu, DiskEntriesOfPopLevelZeroReturnToTheirMenuAndTheKeylogMenuStartsAtItsTop) {
  MORVU_ioDebugFlag = 1;
  MAINDIAL_IoDebugFlag();
  // CHECK DISK closes only itself (every entry of this menu is a built
  // screen now; a placeholder closing the menus is the menu walk's).
  Choose({"DIAGNOSTICS MENU", "CHECK DISK"});
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("CHECK DISK 0?"));
  // N and ENTER decline the check. The row then shows the menu the entry was chosen from, not the
  // main screen.
  Key(Letter('N'));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("MAIN/DIAG MENU:"));
  BackToMain();

  Choose({"DIAGNOSTICS MENU", "KEYLOG MENU", "SAVE KEYLOG"});
  EXPECT_EQ(Screen(), "SaveKeylogDialog");
  // MENUPREV goes back one level at a time. The outer menu still stands on KEYLOG MENU, so ENTER
  // alone reopens it, and it shows its first entry although SAVE KEYLOG was the last one chosen.
  Key(Buttons::MENUPREV);
  EXPECT_EQ(Row0(), Pad("KEYLOG MENU:"));
  Key(Buttons::MENUPREV);
  EXPECT_EQ(Row0(), Pad("MAIN/DIAG MENU:"));
  Key(Buttons::ENTER);  // KEYLOG MENU again
  EXPECT_EQ(Row0(), Pad("KEYLOG MENU:"));
  EXPECT_TRUE(Showing("ENABLE/DISABLE"));
  BackToMain();
}

TEST_F(DiagnosticsMenu, OutsideTheIoDebugModeTheDebugEntriesAreHidden) {
  Choose({"DIAGNOSTICS MENU"});
  // A turn of 2000 units runs far past the end of the list. The menu stops at its last entry
  // instead of wrapping, so the entry showing marks where the list ends.
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, static_cast<uint32_t>(2000)));
  EXPECT_TRUE(Showing("INSTALL PREV VER"));  // the 16th and last
  BackToMain();
  // The flag changes while the main screen is up, and the menu is then opened afresh. The same
  // turn now ends on a different entry, as the list has grown from 16 to 26.
  MORVU_ioDebugFlag = 1;
  MAINDIAL_IoDebugFlag();
  Choose({"DIAGNOSTICS MENU"});
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, static_cast<uint32_t>(2000)));
  EXPECT_TRUE(Showing("KEYLOG MENU"));  // the 26th
  BackToMain();
}

}  // namespace diagnostics_menu_test
