// A menu on the LCD: its name on the first row, one active item on the second; the wheel.
#include "dialog/frame/MenuDialog.h"

#include "dialog/frame/Buttons.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"

// Two numberings meet here: the list remembers a raw index, counting every item, while the value
// field counts active items only. A remembered item that is gone or inactive resets the raw index
// to 0.
ValueField* AddMenuFields(FieldDialog& dialog, MenuList& list) {
  int idx = list.LastMenuIndex();
  MenuItem* last = list.Item(idx);
  if (last == nullptr || last->ActiveFlag() == 0) {
    list.LastMenuIndex(0);
    idx = 0;
  }
  dialog.AddField(new StaticField(0, 0, 0, list.Name()));
  // With items A (inactive), B and C, raw index 2 becomes active position 1, which is C. Raw index
  // 0 gives 0, the first active item, even when A itself is hidden.
  auto* value = new ValueField(1, 0, 1, 16, nullptr, list.Raw2Active(idx), 1);
  dialog.AddField(value);
  for (int i = 0; i < list.NumItems(); i++)
    if (list.Item(i)->ActiveFlag() != 0) value->AddValue(list.Item(i)->Name());
  return value;
}

void MenuDialog::AddFields() { value = AddMenuFields(*this, *list); }

char* MenuDialog::Selection() {
  MenuItem* item = value != nullptr ? list->Item(list->Active2Raw(value->Value())) : nullptr;
  return item != nullptr ? const_cast<char*>(item->Name()) : nullptr;
}

// Press and release both go through this exchange, so the base class sees a matching pair for one
// key.
unsigned MenuDialog::Swap(unsigned code) {
  if (code == Buttons::UP) return Buttons::DOWN;
  if (code == Buttons::DOWN) return Buttons::UP;
  return code;
}

int MenuDialog::ButtonPress(unsigned code) { return FieldDialog::ButtonPress(Swap(code)); }

int MenuDialog::ButtonRelease(unsigned code) { return FieldDialog::ButtonRelease(Swap(code)); }

int MenuDialog::Accept() {
  int const raw = value != nullptr ? list->Active2Raw(value->Value()) : -1;
  MenuItem* item = list->Item(raw);
  // Every item went inactive while the menu was up: nothing to open.
  if (item == nullptr) return Continue();
  // Stored as a raw index, so hiding or showing other items does not change which item the menu
  // reopens on.
  list->LastMenuIndex(raw);
  return item->Accept(PopLevels() + 1);
}

int OptionDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::STOP_FP:
    case Buttons::MENUESC_FP:
    case Buttons::ENTER:
    case Buttons::CANCEL: return Complete();
    default: return Dialog::ButtonPress(code);
  }
}
