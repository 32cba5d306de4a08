// The station build's bottom screen, with the switch that selects it on:
// its menu, its own keys and the mount entry that follows the disks.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "MorvuSwitches.h"
#include "ScriptFixture.h"
#include "dialog/archive/ArchiveDialogs.h"
#include "dialog/frame/BUSMainDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MenuDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "model/Prefs.h"
#include "tests/support/ProcessState.h"
#include "dialog/tests/LcdRow.h"
#include "dialog/tests/MenuTree.h"

namespace station_dialog_test {

using namespace dialogtest;

namespace {

// Both switches are globals that outlive a test. Left on, they would give the next test in the
// program the station screen or the longer menus.
testsupport::AtEachTestEnd restoreSwitches([] {
  MORVU_stationFlag = 0;
  MORVU_expertFlag = 0;
});

using dialogtest::Pad;

class StationTest : public ScriptTest {
 protected:
  // The station switch has to be on before the base SetUp, because the main dialog is already
  // chosen when that returns. If an assertion here fails, the test body does not run, so the tests
  // can use the station pointer without checking it.
  void SetUp() override {
    MORVU_stationFlag = 1;
    MORVU_expertFlag = 0;
    ScriptTest::SetUp();
    // The cast gives null when another kind of main dialog was made. The manager keeps the dialog;
    // the fixture only points at it.
    station = dynamic_cast<BUSMainDialog*>(manager->MainDialog());
    ASSERT_NE(station, nullptr) << "the switch selects the station screen";
    ASSERT_EQ(manager->CurDialog(), station);
  }
  // Column 0 is left out of the comparison, since the cursor block may cover the entry's first
  // letter. Entries that differ only in that letter would look the same.
  bool Showing(std::string const& entry) const { return Row1().substr(1) == Pad(entry).substr(1); }
  BUSMainDialog* station = nullptr;
};

}  // namespace

TEST_F(StationTest, ItsMenuWithoutExpertMode) {
  // The whole list is compared, order included. The tests below reach entries by counting DOWN
  // keys, so an entry added or moved here changes their counts as well.
  EXPECT_EQ(MenuEntries(station->Menu()),
            (std::vector<std::string>{"MOUNT", "BACKUP", "RESTORE", "EXPORT", "IMPORT",
                                      "SHOW DISK SPACE", "DELETE PROJECT", "RECLAIM SPACE",
                                      "ERASE ALL DISKS", "SCAN SCSI BUS", "DISK MENU", "PREFS MENU",
                                      "CONFIGURE DEBUG", "SAVE DEBUG", "SYSTEM INFO",
                                      "UPDATE SOFTWARE", "INSTALL PREV VER", "SHUTDOWN"}));
  EXPECT_EQ(MenuEntries(Submenu(station->Menu(), "DISK MENU")),
            (std::vector<std::string>{"INIT DISK", "CHECK DISK", "REPAIR DISK", "VERIFY DISKS",
                                      "CLONE MORVU DISK", "DISK MODE"}));
  EXPECT_EQ(MenuEntries(Submenu(station->Menu(), "PREFS MENU")),
            (std::vector<std::string>{"SHOW SIZE", "EXPORT FORMAT", "FILL SILENCE",
                                      "REFORMAT QUALITY", "WRITE VERIFY"}));
  // Expert mode adds one entry to each list.
  MORVU_expertFlag = 1;
  // The call comes after the switch is set, and the menus are fetched from the station again
  // rather than kept from before.
  MAINDIAL_ExpertFlag();
  // Index 2 held RESTORE without expert mode, so the new entry goes in between BACKUP and RESTORE;
  // the two submenus get theirs at the end.
  EXPECT_EQ(MenuEntries(station->Menu())[2], "RECOVER BACKUPS");
  EXPECT_EQ(MenuEntries(Submenu(station->Menu(), "DISK MENU")).back(), "SHOW DEFECT LIST");
  EXPECT_EQ(MenuEntries(Submenu(station->Menu(), "PREFS MENU")).back(), "FILE NAME FORMAT");
}

TEST_F(StationTest, TheFirstEntryFollowsTheMountState) {
  EXPECT_EQ(Row0(), Pad("MAIN MENU:"));
  EXPECT_EQ(Row1(), "MOUNT           ");
  Run({
      {K(Buttons::DOWN), Pad("MAIN MENU:"), Pad("BACKUP")},
      {K(Buttons::DOWN), Pad("MAIN MENU:"), Pad("RESTORE")},
      {K(Buttons::UP), Pad("MAIN MENU:"), Pad("BACKUP")},
      {K(Buttons::UP), Pad("MAIN MENU:"), "MOUNT           "},
  });
  // The disks are mounted directly, not through the menu. Moving off the entry and back shows the
  // new word.
  recorder->Mount();
  Key(Buttons::DOWN);
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), "UNMOUNT         ");
  station->Refresh();
  EXPECT_EQ(Row1(), "UNMOUNT         ");
  recorder->Unmount(0);
  // No key is pressed this time: Refresh alone must change the entry on display.
  station->Refresh();
  EXPECT_EQ(Row1(), "MOUNT           ");
}

TEST_F(StationTest, CancelStaysAndEntriesReturnHere) {
  // This is the bottom screen, so CANCEL has nothing to go back to and must leave it in place.
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), station);
  EXPECT_EQ(Row0(), Pad("MAIN MENU:"));

  Key(Buttons::DOWN);
  Key(Buttons::ENTER);  // BACKUP: a station without drives says so
  EXPECT_EQ(Row0(), Pad(" ARCHIVE DEVICE"));
  EXPECT_EQ(Row1(), Pad("   NOT FOUND"));
  Key(Buttons::ENTER);  // the message closes the chooser: back to the station menu
  EXPECT_EQ(manager->CurDialog(), station);
  // The menu keeps its place while other screens are open. The count that follows relies on it:
  // BACKUP is entry 1, and nine steps down is entry 10, DISK MENU.
  EXPECT_TRUE(Showing("BACKUP")) << Row1();

  // A submenu opens above it and closes back to it.
  for (int i = 0; i < 9; i++) Key(Buttons::DOWN);
  ASSERT_TRUE(Showing("DISK MENU")) << Row1();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("MAIN/DISK MENU:"));
  Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  // typeid on the dereferenced pointer gives the exact class of the open screen; a class derived
  // from it would not match.
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(CheckDiskDialog));
  // CHECK DISK closes only itself: the disk list shows again (NO to its
  // question).
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("CHECK DISK 0?"));
  Key(Letter('N'));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("MAIN/DISK MENU:"));
  Key(Buttons::MENUPREV);
  EXPECT_EQ(manager->CurDialog(), station);
}

TEST_F(StationTest, ItsOwnKeys) {
  // A type_info cannot be copied, so the case holds a reference; the object it names lasts as long
  // as the program.
  struct Case {
    unsigned key;
    std::type_info const& screen;
  };
  Case const cases[] = {
      {kScanSCSIKey, typeid(ScanSCSIDialog)},
      {kMountKey, typeid(MountFilesystemDialog)},
  };
  for (Case const& c : cases) {
    Key(c.key);
    EXPECT_EQ(typeid(*manager->CurDialog()), c.screen) << c.key;
    Key(Buttons::CANCEL);
    EXPECT_EQ(manager->CurDialog(), station) << c.key;
  }
  // BACKUP and RESTORE open their choosers, which find no drive here.
  for (unsigned key : {93u, 411u}) {
    Key(key);
    // Both choosers put up the same text, so this shows that a chooser ran, not which of the two.
    EXPECT_EQ(Row0(), Pad(" ARCHIVE DEVICE")) << key;
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), station) << key;
  }
  // Keys 444 and 394 act only when they would change the state: 444 does nothing until the disks
  // are mounted, 394 nothing once they are. Mounting and unmounting share one dialog class.
  Key(444);  // UNMOUNT with nothing mounted
  EXPECT_EQ(manager->CurDialog(), station);
  recorder->Mount();
  Key(394);  // MOUNT while mounted
  EXPECT_EQ(manager->CurDialog(), station);
  Key(444);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(MountFilesystemDialog));
  Key(Buttons::CANCEL);

  Key(145);  // # alone is nothing
  EXPECT_EQ(manager->CurDialog(), station);
  // SHIFT is pressed and released separately so that it is still down when 145 arrives; the pair
  // opens the option entry.
  Press(Buttons::SHIFT);
  Key(145);
  Release(Buttons::SHIFT);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(OptionDialog));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), station);
}

TEST_F(StationTest, ExportAndImportTakeTheirStationForms) {
  ::Prefs* prefs = theController->Prefs();
  // The stored format decides the first step. With 2 the format screen opens before the device
  // step; with 0, further down, one ENTER goes straight to the device step.
  prefs->ExportFileFormat(2);
  for (int i = 0; i < 3; i++) Key(Buttons::DOWN);
  ASSERT_TRUE(Showing("EXPORT")) << Row1();
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ExportFormatDialog));
  // The EXPORT entry itself sets the range and type; the test has stored neither.
  EXPECT_EQ(prefs->ExportRange(), 3);
  EXPECT_EQ(prefs->ExportType(), 0);
  // The format chosen, the device step finds no archive device here.
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(MessageDialog));
  // The message lies on top of the device chooser, so the chooser is found one dialog below.
  EXPECT_EQ(typeid(*manager->CurDialog()->PrevDialog()), typeid(ExportToDialog));
  Key(Buttons::ENTER);
  prefs->ExportFileFormat(0);
  // This relies on the ENTER before it having closed message and chooser, with the menu still on
  // EXPORT.
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()->PrevDialog()), typeid(ExportToDialog));
  Key(Buttons::ENTER);
  prefs->ImportDestination(2);
  Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  // No disks are mounted: the import says so first.
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(MessageDialog));
  EXPECT_EQ(typeid(*manager->CurDialog()->PrevDialog()), typeid(ImportFromDialog));
  // The 2 stored just before is gone: choosing IMPORT from the station menu sets the destination
  // to 0, even though the import stops at the message.
  EXPECT_EQ(prefs->ImportDestination(), 0);
  Key(Buttons::ENTER);
}

}  // namespace station_dialog_test
