// Screens and menu entries whose work belongs to dialogs not in this build
// yet: such a screen shows the placeholder choice and any answer closes it;
// an entry opens its screen with the pop levels it was chosen with.
#pragma once

#include "dialog/frame/MenuItem.h"
#include "dialog/frame/UnimplementedDialog.h"

// A placeholder screen constructed with its pop levels only.
#define MORVU_LEAST_DIALOG(Name)                                           \
  class Name : public UnimplementedDialog {                                \
   public:                                                                 \
    explicit Name(int popLevels) : UnimplementedDialog(popLevels, 0, 0) {} \
  };

// A placeholder screen constructed with a mode and its pop levels.
#define MORVU_LEAST_MODE_DIALOG(Name)                                                   \
  class Name : public UnimplementedDialog {                                             \
   public:                                                                              \
    Name(int mode, int popLevels) : UnimplementedDialog(popLevels, 0, 0), mode(mode) {} \
    int Mode() const { return mode; }                                                   \
                                                                                        \
   private:                                                                             \
    int mode;                                                                           \
  };

// A menu entry that opens Screen(pop levels).
#define MORVU_DIALOG_MENU_ITEM(Item, Screen)                               \
  class Item : public DialogMenuItem {                                     \
   public:                                                                 \
    using DialogMenuItem::DialogMenuItem;                                  \
    Dialog* NewDialog() const override { return new Screen(PopLevels()); } \
  };

// A placeholder screen and the entry that opens it.
#define MORVU_LEAST_MENU_ENTRY(Item, Screen) \
  MORVU_LEAST_DIALOG(Screen)                 \
  MORVU_DIALOG_MENU_ITEM(Item, Screen)
