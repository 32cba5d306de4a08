// The main screen's menu tree: its shape for two switch settings, and the
// hidden groups following their switches.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "MorvuSwitches.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "dialog/settings/SettingsDialogs.h"
#include "dialog/system/SystemMenuEntries.h"
#include "tests/support/ProcessState.h"
#include "dialog/tests/MenuTree.h"

namespace main_menu_test {

namespace {

// A MainDialog takes these switches into account when it is built, so one left on would change the
// tree of the next test.
testsupport::AtEachTestEnd restoreSwitches([] { dialogtest::HiddenEntrySwitchesOff(); });

// Stands in for the audio hardware the menu depends on. The tests create it before the MainDialog,
// so it is there while the tree is built and outlives it.
class BoardAudio : public Audio {
 public:
  // Rates above 96000 give factor192 and the others 1, with 96000 itself still giving 1. The
  // default of 2 keeps the 24 TRKS AT 192K entry hidden, and setting it to 1 brings the entry in.
  int InterleaveFactor(unsigned long rate) const override { return rate > 96000 ? factor192 : 1; }
  int InstalledAESChannels() override { return aes; }
  int factor192 = 2;
  // 0 means no AES channels, which hides AES SETTINGS unless I/O debugging is on.
  int aes = 0;
};

// The branches under FILE MENU to EXPERT MENU are checked in MenuBranchesTest.
bool CheckedElsewhere(MenuList const* list) {
  // Compares the title of the submenu, not the name of the entry leading to it. The entry's own
  // line is still printed; only what lies beneath is left out.
  for (char const* title : {"MAIN/FILE MENU:", "MAIN/PROJ MENU:", "MAIN/EDIT MENU:",
                            "MAIN/PREFS MENU:", "MAIN/DIAG MENU:", "MAIN/EXPERTMENU:"})
    if (std::string(list->Name()) == title) return true;
  return false;
}

std::string Tree(MainDialog const& d) {
  std::ostringstream out;
  // A dialog without a menu gives an empty text instead of a null dereference.
  if (d.Menu() == nullptr) return "";
  out << d.Menu()->Name() << "\n";
  // A submenu's own entries follow it, but for the branches checked elsewhere.
  dialogtest::PrintMenu(d.Menu(), 1, out,
                        [](MenuList const* sub) { return !CheckedElsewhere(sub); });
  return out.str();
}

// Every entry of the top menu and of the system, disk, sync and I/O
// branches.
char const kFullTree[] =
    "MAIN MENU:\n"
    "  SYSTEM MENU > MAIN/SYS MENU:\n"
    "    SYSTEM INFO\n"
    "    SET TIME & DATE\n"
    "    UPDATE SOFTWARE\n"
    "    TOTRIS - COOL!\n"
    "    PING - WAY COOL!\n"
    "  DISK MENU > MAIN/DISK MENU:\n"
    "    MOUNT / UNMOUNT\n"
    "    SHOW DISK SPACE\n"
    "    RECLAIM SPACE\n"
    "    MAKE PORTABLE\n"
    "    ERASE ALL AUDIO\n"
    "    INIT DISK\n"
    "    DISK MODE\n"
    "    24 TRKS AT 192K\n"
    "    SEAMLESS 64K\n"
    "    CLONE MORVU DISK\n"
    "    DISK NOTES\n"
    "    ENABLE DISK ID\n"
    "  SYNC MENU > MAIN/SYNC MENU:\n"
    "    TC SETTINGS > TC SETTINGS:\n"
    "      TC FORMAT\n"
    "      TC RATE\n"
    "      SMPTE LOCK SPEED\n"
    "      FREEWHEEL TIME\n"
    "      STATIC TC OUT\n"
    "      CHASE MODE\n"
    "      SHOW SYNC DRIFT\n"
    "      SYNC THRESHOLD\n"
    "      CHASE ON POWERUP\n"
    "    SYNC REFERENCE\n"
    "    MORVULINK > MORVULINK:\n"
    "      ENABLE/DISABLE\n"
    "      MORVULINK SOLO\n"
    "      MORVULINK ID\n"
    "    MACHINE CONTROL > MACHINE CONTROL:\n"
    "      ENABLE/DISABLE\n"
    "      SELECT TYPE\n"
    "      9-PIN SETTINGS > 9-PIN SETTINGS:\n"
    "        DEVICE ID\n"
    "        9-PIN CHASE MODE\n"
    "        TRACK ARM MODE\n"
    "        VARISPEED MODE\n"
    "        SHUTTLE-0 MODE\n"
    "        TC OUT MODE-CUE\n"
    "        TC OUT MODE-PLAY\n"
    "      MMC SETTINGS > MMC SETTINGS:\n"
    "        DEVICE ID\n"
    "    SYNC REF OUTPUT\n"
    "    LOST SYNC IN REC\n"
    "  I/O MENU > MAIN/I/O MENU:\n"
    "    I/O ROUTING > I/O ROUTING:\n"
    "      INPUT ROUTING\n"
    "      OUTPUT ROUTING\n"
    "      RESET ROUTING\n"
    "      DIG 2-CH ROUTING\n"
    "      DIGITAL INPUTS\n"
    "      8-BUS MODE\n"
    "    ANALOG I/O LEVEL\n"
    "    DIG IN FORMAT\n"
    "    DIG I/O SDQ\n"
    "    DIG 2-CH OUTPUT\n"
    "    AES SETTINGS > AES SETTINGS:\n"
    "      SAMPLE RATE IN\n"
    "      EMPHASIS IN\n"
    "      EMPHASIS OUT\n"
    "      MULTI-CHNL TYPE\n"
    "    ADAT SETTINGS > ADAT SETTINGS:\n"
    "      ADAT IN CLOCK\n"
    "      ADAT IN WIDTH\n"
    "      ADAT IN SMPL PT\n"
    "      ADAT OUT WIDTH\n"
    "      ADAT OUT USERBIT\n"
    "      FACTORY DEFAULTS\n"
    "    TDIF SETTINGS > TDIF SETTINGS:\n"
    "      IN SAMPLE POINT\n"
    "      SAMPLE RATE IN\n"
    "      EMPHASIS IN\n"
    "      EMPHASIS OUT\n"
    "      CARD TYPE\n"
    "    MADI SETTINGS > MADI SETTINGS:\n"
    "      SAMPLE RATE IN\n"
    "      EMPHASIS IN\n"
    "      EMPHASIS OUT\n"
    "      LEGACY MODE(96K)\n"
    "      INTERLACE (48CH)\n"
    "      COAX/OPTICAL IN\n"
    "      INSTALL FIRMWARE\n"
    "  FILE MENU > MAIN/FILE MENU:\n"
    "  PROJECT MENU > MAIN/PROJ MENU:\n"
    "  EDIT MENU > MAIN/EDIT MENU:\n"
    "  PREFERENCES MENU > MAIN/PREFS MENU:\n"
    "  DIAGNOSTICS MENU > MAIN/DIAG MENU:\n"
    "  EXPERT MENU > MAIN/EXPERTMENU:\n"
    "  HELP MENU\n"
    "  SHUTDOWN MORVU\n";

// The full tree without the lines that start with one of the texts, and
// without the entries beneath a removed submenu.
std::string Without(std::vector<std::string> const& removed) {
  // The expected trees are cut from the full one, so an entry added to the menu has to be written
  // down only once.
  std::istringstream in(kFullTree);
  std::ostringstream out;
  std::string line;
  // npos means that no removed submenu is being skipped.
  size_t skipDeeperThan = std::string::npos;
  while (std::getline(in, line)) {
    size_t const indent = line.find_first_not_of(' ');
    // Dropping "TDIF SETTINGS" at indent 4 also drops its entries at indent 6. The skip ends at
    // "MADI SETTINGS", again at indent 4, which is then tested against the list like any other
    // line.
    if (skipDeeperThan != std::string::npos && indent > skipDeeperThan) continue;
    skipDeeperThan = std::string::npos;
    bool drop = false;
    // The match starts at the first character after the indent and covers only the given text, so
    // "TOTRIS" finds "TOTRIS - COOL!". It applies at every depth.
    for (std::string const& r : removed)
      if (line.compare(indent, r.size(), r) == 0) drop = true;
    if (drop) {
      skipDeeperThan = indent;
      continue;
    }
    out << line << "\n";
  }
  return out.str();
}

}  // namespace

TEST(MainMenu, TreeAtStartIsWithoutTheHiddenEntries) {
  BoardAudio audio;
  MainDialog main(0);
  EXPECT_EQ(Tree(main), Without({"TOTRIS", "PING", "24 TRKS", "AES SETTINGS", "ADAT SETTINGS",
                                 "TDIF SETTINGS", "MADI SETTINGS", "EXPERT MENU"}));
  // Hidden entries count as well: the tree shows 11 entries at the top, and EXPERT MENU is the
  // twelfth.
  EXPECT_EQ(main.Menu()->NumItems(), 12);
}

TEST(MainMenu, TreeWithEverySwitchOnAndTheFastBoardsIsComplete) {
  BoardAudio audio;
  // The board and the switches are set before the MainDialog is built, so no MAINDIAL_ function
  // has to be called here.
  audio.factor192 = 1;
  MORVU_expertFlag = 1;
  MORVU_gamesFlag = 1;
  MORVU_ioDebugFlag = 1;
  MainDialog main(0);
  EXPECT_EQ(Tree(main), kFullTree);
  // The I/O routing list is published for the DIGITAL ROUTING key.
  ASSERT_NE(ioMenu, nullptr);
  EXPECT_STREQ(ioMenu->Name(), "I/O ROUTING:");
}

TEST(MainMenu, SwitchesShowAndHideTheirGroupsLater) {
  BoardAudio audio;
  audio.aes = 8;  // an AES card is installed
  MainDialog main(0);
  std::string const start = Tree(main);
  EXPECT_EQ(start, Without({"TOTRIS", "PING", "24 TRKS", "ADAT SETTINGS", "TDIF SETTINGS",
                            "MADI SETTINGS", "EXPERT MENU"}));

  MORVU_expertFlag = 1;
  // Setting the variable alone does not touch a tree already built; this call carries the new
  // value to the hidden group.
  MAINDIAL_ExpertFlag();
  EXPECT_NE(Tree(main).find("  EXPERT MENU > MAIN/EXPERTMENU:\n"), std::string::npos);
  MORVU_expertFlag = 0;
  MAINDIAL_ExpertFlag();
  EXPECT_EQ(Tree(main), start);

  // I/O debugging offers every interface; off again, only the installed one.
  MORVU_ioDebugFlag = 1;
  MAINDIAL_IoDebugFlag();
  EXPECT_EQ(Tree(main), Without({"TOTRIS", "PING", "24 TRKS", "EXPERT MENU"}));
  MORVU_ioDebugFlag = 0;
  MAINDIAL_IoDebugFlag();
  // AES SETTINGS stays because the card reports 8 channels, while the other three interfaces
  // disappear again.
  EXPECT_EQ(Tree(main), start);

  MORVU_gamesFlag = 1;
  MAINDIAL_GamesFlag();
  EXPECT_EQ(Tree(main),
            Without({"24 TRKS", "ADAT SETTINGS", "TDIF SETTINGS", "MADI SETTINGS", "EXPERT MENU"}));
}

TEST(MainMenu, ASecondMainDialogBuildsANewTreeThatTheSwitchesReach) {
  BoardAudio audio;
  auto first = std::make_unique<MainDialog>(0);
  // Destroys the first tree before a second one exists, which leaves the global pointers with
  // nothing to refer to.
  first.reset();
  // The first tree's lists went with it, and so did every group that
  // pointed into them and the routing list.
  EXPECT_EQ(M_ExpertItems, nullptr);
  EXPECT_EQ(M_DebugItems, nullptr);
  EXPECT_EQ(M_AESItems, nullptr);
  EXPECT_EQ(ioMenu, nullptr);
  MORVU_ioDebugFlag = 1;
  // Must cope with the groups being null.
  MAINDIAL_IoDebugFlag();  // nothing left to reach
  MORVU_ioDebugFlag = 0;
  MORVU_expertFlag = 1;
  // There is no tree to change yet. The second MainDialog picks the switch up when it is built,
  // and the later call proves that the groups now point into the new tree.
  MAINDIAL_ExpertFlag();
  MainDialog second(0);
  EXPECT_NE(Tree(second).find("  EXPERT MENU > MAIN/EXPERTMENU:\n"), std::string::npos);
  MORVU_expertFlag = 0;
  MAINDIAL_ExpertFlag();
  EXPECT_EQ(Tree(second).find("EXPERT MENU"), std::string::npos);
}

TEST(MainMenu, AnEntryTwoMenusDeepOpensItsScreenAboveBothMenus) {
  BoardAudio audio;
  MainDialog main(0);
  MenuList* sync = nullptr;
  for (int i = 0; i < main.Menu()->NumItems(); i++)
    if (std::string(main.Menu()->Item(i)->Name()) == "SYNC MENU")
      sync = static_cast<MenuListMenuItem*>(main.Menu()->Item(i))->List();
  ASSERT_NE(sync, nullptr);
  // The top menu screen has pop level 0, the sync menu 1: the entry gets 2,
  // so completing its screen closes both menus as well.
  auto* ref = dynamic_cast<SyncRefMenuItem*>(sync->Item(1));
  ASSERT_NE(ref, nullptr);
  // The level passed here is kept by the entry even though its screen is dropped, so the screen
  // made next carries it.
  EXPECT_EQ(static_cast<MenuItem*>(ref)->Accept(2), 0);  // no manager: the screen is dropped
  // The caller owns the new screen.
  std::unique_ptr<Dialog> screen(ref->NewDialog());
  EXPECT_EQ(typeid(*screen), typeid(SyncSourceDialog));
  // The pop level of 2 plus the screen itself.
  EXPECT_EQ(screen->Complete(), 3);
}

TEST(MainMenu, AFullGroupStillListsTheItemButNoLongerSwitchesIt) {
  MenuList list("TEST:");
  HiddenMenuItems group(1, 30);
  // One item more than the group can hold. The list takes all 31, but the group counts only the
  // first 30.
  for (int i = 0; i < 31; i++) group.Add(&list, new ShutdownMenuItem("X"));
  EXPECT_EQ(group.Count(), 30);
  EXPECT_EQ(list.NumItems(), 31);
  group.SetFlag(0);
  // Index 29 is the last item the group knows and is switched off; index 30 came too late and
  // stays active.
  EXPECT_EQ(list.Item(29)->ActiveFlag(), 0);
  EXPECT_EQ(list.Item(30)->ActiveFlag(), 1);
  // Null steps are skipped.
  group.Add(&list, nullptr);
  group.Add(nullptr, nullptr);
  EXPECT_EQ(list.NumItems(), 31);
}

}  // namespace main_menu_test
