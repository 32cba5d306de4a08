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

// The same entry for a screen of another family: declared here, it opens
// its screen where MORVU_DIALOG_MENU_ITEM_OPENS names it, so the header
// that lists the entry needs none of that family's headers.
#define MORVU_DIALOG_MENU_ITEM_OUT_OF_LINE(Item) \
  class Item : public DialogMenuItem {           \
   public:                                       \
    using DialogMenuItem::DialogMenuItem;        \
    Dialog* NewDialog() const override;          \
  };
#define MORVU_DIALOG_MENU_ITEM_OPENS(Item, Screen) \
  Dialog* Item::NewDialog() const { return new Screen(PopLevels()); }
