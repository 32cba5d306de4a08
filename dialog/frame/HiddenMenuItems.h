// Groups of menu entries that are offered only in some states (expert
// mode, I/O debugging, games, edits, network settings, installed digital
// interfaces). A group gives all its members one active flag; the menu
// lists own the items, a group only points at them.
#pragma once

#include <cstdint>

class MenuItem;
class MenuList;

class HiddenMenuItems {
 public:
  HiddenMenuItems(int flag, int capacity);
  ~HiddenMenuItems();
  HiddenMenuItems(HiddenMenuItems const&) = delete;
  HiddenMenuItems& operator=(HiddenMenuItems const&) = delete;

  // Joins the group (a full group logs "TOO MANY HIDDEN ITEMS!"), goes into
  // the list and takes the group's flag; null steps are skipped.
  void Add(MenuList* list, MenuItem* item);
  void SetFlag(int flag);
  int Flag() const { return flag; }
  int Count() const { return count; }

 private:
  int32_t flag;
  int32_t capacity;
  int32_t count = 0;
  MenuItem** items;
};

// The groups of the current menu tree; null before the first tree.
extern HiddenMenuItems* M_DebugItems;
extern HiddenMenuItems* M_ExpertItems;
extern HiddenMenuItems* M_EditItems;
extern HiddenMenuItems* M_GamesItems;
extern HiddenMenuItems* M_ClapperItems;
extern HiddenMenuItems* M_InterfaceItems;
extern HiddenMenuItems* M_FtpItems;
extern HiddenMenuItems* M_CifsItems;
extern HiddenMenuItems* M_AESItems;
extern HiddenMenuItems* M_ADATItems;
extern HiddenMenuItems* M_TDIFItems;
extern HiddenMenuItems* M_MADIItems;

// Each follows its switch; before the tree exists they change nothing.
void MAINDIAL_IoDebugFlag();
void MAINDIAL_EnableEdits();
void MAINDIAL_ExpertFlag();
void MAINDIAL_GamesFlag();
void MAINDIAL_ClapperFlag();
// Called by the network settings screens with the group's new flag.
void MAINDIAL_InterfaceFlag(int flag);
void MAINDIAL_FtpFlag(int flag);
void MAINDIAL_CifsFlag(int flag);

// A main dialog's tree goes: the groups with members in its top list go
// with it.
void MAINDIAL_ReleaseTree(MenuList* top);

// 1 when the interface has channels or I/O debugging is on.
int MAINDIAL_AESShown();
int MAINDIAL_ADATShown();
int MAINDIAL_TDIFShown();
int MAINDIAL_MADIShown();
