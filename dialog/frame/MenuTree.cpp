// The entries of the menu trees, as the families register them.
#include "dialog/frame/MenuTree.h"

#include <algorithm>
#include <vector>

#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"

namespace {

std::vector<MenuEntry>& Entries() {
  static std::vector<MenuEntry> entries;
  return entries;
}

}  // namespace

void MAINDIAL_AddMenuEntries(MenuEntry const* entries, size_t count) {
  std::vector<MenuEntry>& all = Entries();
  for (size_t i = 0; i < count; i++) {
    MenuEntry const& e = entries[i];
    auto same = std::find_if(all.begin(), all.end(), [&e](MenuEntry const& o) {
      return o.list == e.list && o.position == e.position;
    });
    if (same != all.end())
      *same = e;
    else
      all.push_back(e);
  }
}

void MAINDIAL_FillMenus(MenuList* const* lists, MenuListId first, MenuListId last) {
  std::vector<MenuEntry> sorted = Entries();
  std::stable_sort(sorted.begin(), sorted.end(), [](MenuEntry const& a, MenuEntry const& b) {
    return a.list != b.list ? a.list < b.list : a.position < b.position;
  });
  for (MenuEntry const& e : sorted) {
    if (e.list < first || e.list > last) continue;
    if (e.built != nullptr && !e.built()) continue;
    MenuList* list = lists[static_cast<int>(e.list)];
    MenuList* opens = e.opens != MenuListId::kNone ? lists[static_cast<int>(e.opens)] : nullptr;
    MenuItem* item = e.make(e.text, opens);
    if (e.group != nullptr && *e.group != nullptr)
      (*e.group)->Add(list, item);
    else
      list->AddItem(item);
  }
}
