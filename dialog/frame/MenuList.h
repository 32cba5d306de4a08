// A named list of up to 40 menu items in the order added; inactive items
// are hidden. Raw indices count every item, active indices only the active
// ones. The list owns its items.
#pragma once

#include <cstdint>

class MenuItem;

class MenuList {
 public:
  static constexpr int kItems = 40;

  explicit MenuList(char const* name) : name(name) {}
  ~MenuList();
  MenuList(MenuList const&) = delete;
  MenuList& operator=(MenuList const&) = delete;

  // A null item or a full list logs "NULL MENU ITEM!"; the item is not taken.
  void AddItem(MenuItem* item);
  char const* Name() const { return name; }
  int NumItems() const { return count; }
  MenuItem* Item(int raw) const { return raw >= 0 && raw < count ? items[raw] : nullptr; }
  int LastMenuIndex() const { return lastIndex; }
  void LastMenuIndex(int raw) { lastIndex = raw; }
  int ActiveCount() const;
  // The raw index of the n-th active item; -1 when there is none.
  int Active2Raw(int n) const;
  // The active items before the raw index.
  int Raw2Active(int raw) const;

 private:
  char const* name;
  int32_t count = 0;
  MenuItem* items[kItems] = {};
  int32_t lastIndex = 0;
};
