// The items of the front-panel menus: an action done in place, a dialog opened above the menu.
#include "dialog/frame/MenuItem.h"

#include <cstring>

#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MenuDialog.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/UnimplementedDialog.h"
#include "dialog/frame/TextCopy.h"

namespace {}  // namespace

MenuItem::MenuItem(char const* n) : name(CopyText(n)) {}

MenuItem::~MenuItem() { delete[] name; }

void MenuItem::Name(char const* text) {
  // Copied before the old name is freed, so text may point into the current name.
  char* copy = CopyText(text);
  delete[] name;
  name = copy;
}

int MenuItem::Accept(int levels) {
  // Stored first, because the Accept() overrides and NewDialog() read it through PopLevels().
  popLevels = levels;
  return Accept();
}

int ImmediateMenuItem::Accept() {
  Action();
  return PopLevels();
}

int DialogMenuItem::Accept() {
  Dialog* dialog = NewDialog();
  if (dialog != nullptr) {
    if (theDialogManager != nullptr)
      theDialogManager->PushDialog(dialog);
    else
      delete dialog;
  }
  // Zero pops leaves the menu in place, also when no dialog was made.
  return 0;
}

int MenuListMenuItem::Accept() {
  if (list == nullptr || list->ActiveCount() == 0) return 0;
  return DialogMenuItem::Accept();
}

// The submenu adds one level for itself: from a top menu with 0, the submenu gets 1 and its items
// 2, so an immediate action there returns 2, one for each menu.
Dialog* MenuListMenuItem::NewDialog() const { return new MenuDialog(list, PopLevels(), 0); }

Dialog* UnimplementedMenuItem::NewDialog() const {
  return new UnimplementedDialog(PopLevels(), 0, 0);
}
