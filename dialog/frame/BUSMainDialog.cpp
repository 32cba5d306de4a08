// The bottom screen of a station build (a recorder without the front panel).
#include "dialog/frame/BUSMainDialog.h"

#include <new>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MenuDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/MenuTree.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

BUSMainDialog::BUSMainDialog(int popLevels) : FieldDialog(popLevels, 0, 0) { InitMenu(); }

BUSMainDialog::~BUSMainDialog() {
  // The group points into these lists.
  if (M_ExpertItems == expert) M_ExpertItems = nullptr;
  delete expert;
  delete menu;
  delete disk;
  delete prefs;
}

void BUSMainDialog::InitMenu() {
  MenuList* top = new (std::nothrow) MenuList("MAIN MENU:");
  MenuList* d = new (std::nothrow) MenuList("MAIN/DISK MENU:");
  MenuList* p = new (std::nothrow) MenuList("MAIN/PREFS MENU:");
  if (top == nullptr || d == nullptr || p == nullptr) {
    delete top;
    delete d;
    delete p;
    Printf("NULL MAIN MENU!");
    return;
  }
  menu = top;
  disk = d;
  prefs = p;
  // A main screen's tree built earlier goes with that screen; its group is
  // replaced, not deleted, here.
  expert = new HiddenMenuItems(MORVU_expertFlag, 30);
  M_ExpertItems = expert;

  MenuList* lists[static_cast<int>(MenuListId::kNone)] = {};
  lists[static_cast<int>(MenuListId::kStationMain)] = top;
  lists[static_cast<int>(MenuListId::kStationDisk)] = d;
  lists[static_cast<int>(MenuListId::kStationPrefs)] = p;
  using enum MenuListId;
  static MenuEntry const submenus[] = {
      {kStationMain, 12, "DISK MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kStationDisk},
      {kStationMain, 13, "PREFS MENU", MakeSubmenuItem<MenuListMenuItem>, nullptr, kStationPrefs},
  };
  MAINDIAL_AddMenuEntries(submenus);
  MAINDIAL_FillMenus(lists, kStationMain, kStationPrefs);
}

void BUSMainDialog::AddFields() {
  if (menu == nullptr) return;
  value = AddMenuFields(*this, *menu);
  value->FuncPtr(static_cast<FieldCallback>(&BUSMainDialog::AdjustName));
}

void BUSMainDialog::AdjustName(int v) {
  if (v != 0 || theDisplay == nullptr) return;
  theDisplay->Lcd()->WriteString(0, 1, Mounted() ? "UNMOUNT         " : "MOUNT           ", 1);
}

void BUSMainDialog::Refresh() {
  FieldDialog::Refresh();
  if (value != nullptr) AdjustName(value->Value());
}

int BUSMainDialog::Accept() {
  if (menu == nullptr || value == nullptr) return Continue();
  int const raw = menu->Active2Raw(value->Value());
  MenuItem* item = menu->Item(raw);
  if (item == nullptr) return Continue();
  menu->LastMenuIndex(raw);
  return item->Accept(PopLevels());
}

char* BUSMainDialog::Selection() {
  char const* name = value != nullptr ? value->Name() : nullptr;
  return const_cast<char*>(name);
}

unsigned BUSMainDialog::Swap(unsigned code) {
  if (code == Buttons::UP) return Buttons::DOWN;
  if (code == Buttons::DOWN) return Buttons::UP;
  return code;
}

int BUSMainDialog::ButtonPress(unsigned button) {
  button = Swap(button);
  switch (button) {
    case kBackupKey: MAINDIAL_PushScreen(MainScreen::kBackupTo, {}); break;
    case Buttons::CANCEL: return Continue();
    case kHashKey:
      if (theDialogManager->IsButtonPressed(Buttons::SHIFT) != 0)
        theDialogManager->PushDialog(new OptionDialog(0));
      return Continue();
    case kMountKey:
      if (!Mounted()) MAINDIAL_PushScreen(MainScreen::kMountFilesystem, {});
      break;
    case kRestoreKey: MAINDIAL_PushScreen(MainScreen::kRestoreFrom, {}); break;
    case kScanSCSIKey: MAINDIAL_PushScreen(MainScreen::kScanSCSI, {}); break;
    case kUnmountKey:
      if (Mounted()) MAINDIAL_PushScreen(MainScreen::kMountFilesystem, {});
      break;
    default: break;
  }
  return FieldDialog::ButtonPress(button);
}

int BUSMainDialog::ButtonRelease(unsigned button) {
  return FieldDialog::ButtonRelease(Swap(button));
}
