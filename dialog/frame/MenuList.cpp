// A named list of up to 40 menu items in the order added; inactive items are hidden.
#include "dialog/frame/MenuList.h"

#include "RTXDebug.h"
#include "dialog/frame/MenuItem.h"

MenuList::~MenuList() {
  for (int i = 0; i < count; i++) delete items[i];
}

void MenuList::AddItem(MenuItem* item) {
  if (item == nullptr || count >= kItems) {
    Printf("NULL MENU ITEM!");
    return;
  }
  items[count++] = item;
}

int MenuList::ActiveCount() const {
  int n = 0;
  for (int i = 0; i < count; i++)
    if (items[i]->ActiveFlag() != 0) n++;
  return n;
}

int MenuList::Active2Raw(int n) const {
  for (int i = 0; i < count; i++)
    if (items[i]->ActiveFlag() != 0 && n-- == 0) return i;
  return -1;
}

int MenuList::Raw2Active(int raw) const {
  int n = 0;
  for (int i = 0; i < raw && i < count; i++)
    if (items[i]->ActiveFlag() != 0) n++;
  return n;
}
