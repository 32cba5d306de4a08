// A menu list written out as text, for the tests that state a whole menu
// tree: each active entry on its own line, indented two blanks a level; a
// submenu's entry is followed by " > " and its list's title, and by its own
// entries where the caller descends into it; an entry that opens a screen
// may be followed by " = " and what the caller names the screen.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"

namespace dialogtest {

// The switches that show hidden menu entries, off as at a start.
inline void HiddenEntrySwitchesOff() {
  MORVU_expertFlag = 0;
  MORVU_gamesFlag = 0;
  MORVU_ioDebugFlag = 0;
  MORVU_clapperFlag = 0;
}

// The names of a list's active entries, in order; none for no list.
inline std::vector<std::string> MenuEntries(MenuList const* list) {
  std::vector<std::string> names;
  for (int i = 0; list != nullptr && i < list->NumItems(); i++)
    if (list->Item(i)->ActiveFlag() != 0) names.emplace_back(list->Item(i)->Name());
  return names;
}

// The list a submenu entry of the list opens; null when there is none.
inline MenuList* Submenu(MenuList const* list, std::string const& entry) {
  for (int i = 0; list != nullptr && i < list->NumItems(); i++)
    if (list->Item(i)->Name() == entry)
      return static_cast<MenuListMenuItem*>(list->Item(i))->List();
  return nullptr;
}

inline void PrintMenu(MenuList const* list, int depth, std::ostringstream& out,
                      std::function<bool(MenuList const*)> const& descend,
                      std::function<std::string(Dialog const*)> const& screen = nullptr) {
  for (int i = 0; i < list->NumItems(); i++) {
    MenuItem* item = list->Item(i);
    if (item->ActiveFlag() == 0) continue;
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << item->Name();
    if (auto* sub = dynamic_cast<MenuListMenuItem*>(item)) {
      out << " > " << sub->List()->Name() << "\n";
      if (descend(sub->List())) PrintMenu(sub->List(), depth + 1, out, descend, screen);
    } else if (auto* opens = dynamic_cast<DialogMenuItem*>(item); opens != nullptr && screen) {
      std::unique_ptr<Dialog> made(opens->NewDialog());
      out << " = " << screen(made.get()) << "\n";
    } else {
      out << "\n";
    }
  }
}

}  // namespace dialogtest
