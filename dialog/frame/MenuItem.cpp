#include "dialog/frame/MenuItem.h"

#include <cstring>

#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MenuDialog.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/UnimplementedDialog.h"

namespace {

char* Copy(char const* text) {
  if (text == nullptr) text = "";
  size_t const n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

MenuItem::MenuItem(char const* n) : name(Copy(n)) {}

MenuItem::~MenuItem() { delete[] name; }

void MenuItem::Name(char const* text) {
  char* copy = Copy(text);
  delete[] name;
  name = copy;
}

int MenuItem::Accept(int levels) {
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
  return 0;
}

int MenuListMenuItem::Accept() {
  if (list == nullptr || list->ActiveCount() == 0) return 0;
  return DialogMenuItem::Accept();
}

Dialog* MenuListMenuItem::NewDialog() const { return new MenuDialog(list, PopLevels(), 0); }

Dialog* UnimplementedMenuItem::NewDialog() const {
  return new UnimplementedDialog(PopLevels(), 0, 0);
}
