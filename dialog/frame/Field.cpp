// One label or entry of a field dialog: a stretch of one LCD row.
#include "dialog/frame/Field.h"

#include <cstring>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/Dialog.h"
#include "rembus/Display.h"

Field::Field(int i, int c, int r, int w, int e)
    : id(i), column(c), row(r), width(w), editable(e), cursorX(w - 1) {}

int Field::ButtonPress(unsigned code) {
  if (code == Buttons::LEFT) return -1;
  if (code == Buttons::RIGHT) return 1;
  return 0;
}

void Field::Changed(FieldCallback callback, int value) const {
  if (callback != nullptr && owner != nullptr) (owner->*callback)(value);
}

EditField::EditField(int i, int c, int r, int w, int e)
    : Field(i, c, r, w, e), capacity(w > 0 ? w : 0) {
  text = new char[static_cast<size_t>(capacity) + 1];
  std::memset(text, ' ', static_cast<size_t>(capacity));
  text[capacity] = '\0';
}

EditField::~EditField() { delete[] text; }

void EditField::Show() const {
  if (theDisplay == nullptr) return;
  LCD* lcd = theDisplay->Lcd();
  // A narrowed field paints only its present width.
  char shown[LCD::kColumns + 1];
  int const n = width < capacity ? (width > 0 ? width : 0) : capacity;
  int const kept = n < LCD::kColumns ? n : LCD::kColumns;
  std::memcpy(shown, text, static_cast<size_t>(kept));
  shown[kept] = '\0';
  lcd->WriteString(column, row, shown, 1);
  lcd->CursorFlag(1, 0);
}

void EditField::ShowCursorAgain() const {
  if (owner != nullptr) owner->ShowCursor();
}

int EditField::CursorRight() {
  if (cursorX >= width - 1) return 1;
  cursorX++;
  ShowCursorAgain();
  return 0;
}

int EditField::CursorLeft() {
  if (cursorX <= 0) return -1;
  cursorX--;
  ShowCursorAgain();
  return 0;
}
