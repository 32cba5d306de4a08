// The menu tree of the main screen: its lists, the top menu, every branch
// below it, and the hidden groups.
#include <new>

#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/MenuTree.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"

MenuList* ioMenu = nullptr;

namespace {

// The top list of the tree the group pointers belong to.
MenuList* currentTop = nullptr;

constexpr int kGroupSize = 30;

constexpr int kMain = static_cast<int>(MenuListId::kMain);
constexpr int kRouting = static_cast<int>(MenuListId::kRouting);
constexpr int kLists = kMainTreeLists;

char const* const kTitles[kLists] = {
    "MAIN MENU:",       "MAIN/SYS MENU:",   "MAIN/DISK MENU:", "MAIN/SYNC MENU:", "TC SETTINGS:",
    "MORVULINK:",       "MACHINE CONTROL:", "9-PIN SETTINGS:", "MMC SETTINGS:",   "MAIN/I/O MENU:",
    "I/O ROUTING:",     "AES SETTINGS:",    "ADAT SETTINGS:",  "TDIF SETTINGS:",  "MADI SETTINGS:",
    "MAIN/FILE MENU:",  "FILE PREFS:",      "MAIN/PROJ MENU:", "PROJECT PREFS:",  "TEMPLATE MENU:",
    "MAIN/EDIT MENU:",  "MAIN/PREFS MENU:", "SCREEN PREFS:",   "RECORD PREFS:",   "NETWORK PREFS:",
    "INTERFACE PREFS:", "SERVER PREFS:",    "MAIL PREFS:",     "MAIN/DIAG MENU:", "KEYLOG MENU:",
    "MAIN/EXPERTMENU:",
};

int InitialCifsFlag() {
  ::Prefs* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  return prefs != nullptr && prefs->NetworkTransferProtocolFlag() == 0 ? 1 : 0;
}

// A group only lists items of its tree; the items stay with their lists.
void DeleteGroups() {
  for (HiddenMenuItems** group : {&M_DebugItems, &M_ExpertItems, &M_EditItems, &M_GamesItems,
                                  &M_ClapperItems, &M_InterfaceItems, &M_FtpItems, &M_CifsItems,
                                  &M_AESItems, &M_ADATItems, &M_TDIFItems, &M_MADIItems}) {
    delete *group;
    *group = nullptr;
  }
}

void MakeGroups() {
  M_DebugItems = new HiddenMenuItems(MORVU_ioDebugFlag, kGroupSize);
  M_ExpertItems = new HiddenMenuItems(MORVU_expertFlag, kGroupSize);
  M_EditItems = new HiddenMenuItems(MORVU_allowEditsFlag, kGroupSize);
  M_GamesItems = new HiddenMenuItems(MORVU_gamesFlag, kGroupSize);
  M_ClapperItems = new HiddenMenuItems(MORVU_clapperFlag, kGroupSize);
  M_InterfaceItems = new HiddenMenuItems(1, kGroupSize);
  M_FtpItems = new HiddenMenuItems(1, kGroupSize);
  M_CifsItems = new HiddenMenuItems(InitialCifsFlag(), kGroupSize);
  M_AESItems = new HiddenMenuItems(MAINDIAL_AESShown(), kGroupSize);
  M_ADATItems = new HiddenMenuItems(MAINDIAL_ADATShown(), kGroupSize);
  M_TDIFItems = new HiddenMenuItems(MAINDIAL_TDIFShown(), kGroupSize);
  M_MADIItems = new HiddenMenuItems(MAINDIAL_MADIShown(), kGroupSize);
  if (theFileSystem != nullptr) {
    if (theFileSystem->IsDHCPEnabled()) M_InterfaceItems->SetFlag(0);
    if (!theFileSystem->IsFTPEnabled()) M_FtpItems->SetFlag(0);
  }
}

// The submenu entries that join the lists; the families add the rest.
void AddSubmenuEntries() {
  using enum MenuListId;
  static MenuEntry const entries[] = {
      {kMain, 1, "SYSTEM MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kSys},
      {kMain, 2, "DISK MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kDisk},
      {kMain, 3, "SYNC MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kSync},
      {kMain, 4, "I/O MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kIo},
      {kMain, 5, "FILE MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kFile},
      {kMain, 6, "PROJECT MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kProj},
      {kMain, 7, "EDIT MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kEdit},
      {kMain, 8, "PREFERENCES MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kPrefs},
      {kMain, 9, "DIAGNOSTICS MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kDiag},
      {kMain, 10, "EXPERT MENU", MakeSubmenuItem<MenuListMenuItem>, &M_ExpertItems, kExpert},
      {kSync, 1, "TC SETTINGS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kTc},
      {kSync, 3, "MORVULINK", MakeSubmenuItem<MenuListMenuItem>, nullptr, kLink},
      {kSync, 4, "MACHINE CONTROL", MakeSubmenuItem<MenuListMenuItem>, nullptr, kMachine},
      {kMachine, 3, "9-PIN SETTINGS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kNinePin},
      {kMachine, 4, "MMC SETTINGS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kMmc},
      {kIo, 1, "I/O ROUTING", MakeSubmenuItem<MenuListMenuItem>, nullptr, kRouting},
      {kIo, 6, "AES SETTINGS", MakeSubmenuItem<MenuListMenuItem>, &M_AESItems, kAes},
      {kIo, 7, "ADAT SETTINGS", MakeSubmenuItem<MenuListMenuItem>, &M_ADATItems, kAdat},
      {kIo, 8, "TDIF SETTINGS", MakeSubmenuItem<MenuListMenuItem>, &M_TDIFItems, kTdif},
      {kIo, 9, "MADI SETTINGS", MakeSubmenuItem<MenuListMenuItem>, &M_MADIItems, kMadi},
      {kFile, 14, "FILE PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kFilePrefs},
      {kProj, 22, "I/O ROUTING", MakeSubmenuItem<MenuListMenuItem>, nullptr, kRouting},
      {kProj, 24, "PROJECT PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kProjPrefs},
      {kProj, 25, "TEMPLATE MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kTemplate},
      {kPrefs, 13, "SCRN-SAVER MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kScreenPrefs},
      {kPrefs, 24, "RECORD PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kRecordPrefs},
      {kPrefs, 25, "FILE PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kFilePrefs},
      {kPrefs, 26, "PROJECT PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kProjPrefs},
      {kPrefs, 27, "NETWORK PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kNetworkPrefs},
      {kNetworkPrefs, 1, "INTERFACE PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr,
       kInterfacePrefs},
      {kNetworkPrefs, 2, "SERVER PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kServerPrefs},
      {kNetworkPrefs, 3, "EMAIL PREFS", MakeSubmenuItem<MenuListMenuItem>, nullptr, kMailPrefs},
  };
  MAINDIAL_AddMenuEntries(entries);
}

}  // namespace

// The lists go with this main dialog; the groups and ioMenu with the tree
// that is current when it goes (a later main dialog's tree replaces them).
void MainDialog::InitMenu() {
  MakeGroups();
  MenuList* lists[kLists] = {};
  bool failed = false;
  for (int i = 0; i < kLists; i++) {
    lists[i] = new (std::nothrow) MenuList(kTitles[i]);
    if (lists[i] == nullptr) failed = true;
  }
  if (failed) {
    for (MenuList* list : lists) delete list;
    Printf("NULL MAIN MENU!");
    return;
  }
  menu = lists[kMain];
  branches.assign(lists + 1, lists + kLists);
  currentTop = menu;
  ioMenu = lists[kRouting];
  AddSubmenuEntries();
  MAINDIAL_FillMenus(lists, MenuListId::kMain, MenuListId::kExpert);
}

// The groups hold items of the tree's lists, which go with their main
// dialog: no group may outlive them.
void MAINDIAL_ReleaseTree(MenuList* top) {
  if (top == nullptr || top != currentTop) return;
  DeleteGroups();
  ioMenu = nullptr;
  currentTop = nullptr;
}
