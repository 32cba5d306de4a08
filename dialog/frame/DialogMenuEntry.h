// A menu entry that opens its screen with the pop levels it was chosen with.
#pragma once

#include "dialog/frame/MenuItem.h"

// A menu entry that opens Screen(pop levels).
#define MORVU_DIALOG_MENU_ITEM(Item, Screen)                               \
  class Item : public DialogMenuItem {                                     \
   public:                                                                 \
    using DialogMenuItem::DialogMenuItem;                                  \
    Dialog* NewDialog() const override { return new Screen(PopLevels()); } \
  };
