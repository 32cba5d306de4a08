// A menu on the LCD: its name on the first row, one active item on the
// second; the wheel, the arrows or a letter move through the items and
// ENTER opens the one shown.
#pragma once

#include "dialog/frame/Dialog.h"
#include "dialog/frame/FieldDialog.h"

class MenuList;
class ValueField;

// A menu's fields: its name on the first row and its active items on the
// second, opening on the item last chosen (the first when that one is no
// longer active). The items' field.
ValueField* AddMenuFields(FieldDialog& dialog, MenuList& list);

class MenuDialog : public FieldDialog {
 public:
  MenuDialog(MenuList* list, int popLevels, unsigned cancelCode)
      : FieldDialog(popLevels, cancelCode, 0), list(list) {}
  // The shown item's own name: the menu path of macros and the key log.
  char* Selection() override;
  // UP and DOWN are exchanged: UP walks down the list.
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
  int Accept() override;
  void AddFields() override;

 private:
  static unsigned Swap(unsigned code);

  MenuList* list;
  ValueField* value = nullptr;
};

// STOP (FP), MENU/ESC (FP), ENTER and CANCEL close it; nothing creates one
// yet.
class OptionDialog : public Dialog {
 public:
  explicit OptionDialog(int popLevels) : Dialog(popLevels, 0, 0) {}
  int ButtonPress(unsigned code) override;
};
