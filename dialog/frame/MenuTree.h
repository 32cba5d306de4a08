// The entries of the menu trees, as the families register them: the main
// dialog's tree and the station screen's short one. The framework owns the
// lists, their titles and the submenu entries between them; each family
// adds the entries of its own screens at start-up.
#pragma once

#include <cstddef>

class HiddenMenuItems;
class MenuItem;
class MenuList;

enum class MenuListId {
  kMain,
  kSys,
  kDisk,
  kSync,
  kTc,
  kLink,
  kMachine,
  kNinePin,
  kMmc,
  kIo,
  kRouting,
  kAes,
  kAdat,
  kTdif,
  kMadi,
  kFile,
  kFilePrefs,
  kProj,
  kProjPrefs,
  kTemplate,
  kEdit,
  kPrefs,
  kScreenPrefs,
  kRecordPrefs,
  kNetworkPrefs,
  kInterfacePrefs,
  kServerPrefs,
  kMailPrefs,
  kDiag,
  kKeylog,
  kExpert,
  // The main tree's lists come before this one.
  kStationMain,
  kStationDisk,
  kStationPrefs,
  kNone
};

constexpr int kMainTreeLists = static_cast<int>(MenuListId::kStationMain);

using MenuItemMaker = MenuItem* (*)(char const* text, MenuList* opens);

struct MenuEntry {
  MenuListId list;
  // The display position in its list when every entry exists, from 1.
  int position;
  char const* text;
  MenuItemMaker make;
  // The hidden group the entry belongs to; null for none.
  HiddenMenuItems** group = nullptr;
  // The list a submenu entry opens.
  MenuListId opens = MenuListId::kNone;
  // Made only when this answers true at construction; null: always.
  bool (*built)() = nullptr;
};

template <class Item>
MenuItem* MakeMenuItem(char const* text, MenuList*) {
  return new Item(text);
}

template <class Item>
MenuItem* MakeSubmenuItem(char const* text, MenuList* opens) {
  return new Item(text, opens);
}

// An entry at the same list and position as one registered before
// replaces it.
void MAINDIAL_AddMenuEntries(MenuEntry const* entries, size_t count);

template <size_t N>
void MAINDIAL_AddMenuEntries(MenuEntry const (&entries)[N]) {
  MAINDIAL_AddMenuEntries(entries, N);
}

// Fills each list of lists (indexed by MenuListId) from first to last
// with the entries registered for it, in position order.
void MAINDIAL_FillMenus(MenuList* const* lists, MenuListId first, MenuListId last);
