// Fields that show text without editing it: a fixed label.
#include "dialog/frame/StaticField.h"

#include <cstring>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/TextCopy.h"
#include "file/filelib/records/FileSystem.h"
#include "rembus/Display.h"

namespace {}  // namespace

// Fields that show text the user cannot edit, either whole or through a window that LEFT and RIGHT
// move. The labels are private copies that the fields free, so the caller's string may go away
// after the call. The scrolling field cuts its window into a buffer allocated once for the width
// it is built with.
StaticField::StaticField(int id, int column, int row, char const* text)
    : Field(id, column, row, 0, 0), label(CopyText(text)) {
  width = static_cast<int32_t>(std::strlen(label));
  cursorX = width - 1;
}

StaticField::~StaticField() { delete[] label; }

void StaticField::Label(char const* text) {
  // Copied before the old label is freed, so text may point into that label.
  char* copy = CopyText(text);
  delete[] label;
  label = copy;
  width = static_cast<int32_t>(std::strlen(label));
}

void StaticField::Show() const {
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(column, row, label, 1);
}

ScrollingStaticField::ScrollingStaticField(int id, int column, int row, int width, char const* text,
                                           int start)
    : Field(id, column, row, width, 1),
      label(CopyText("")),
      display(new char[static_cast<size_t>(width > 0 ? width : 0) + 1]) {
  Label(text, start);
}

ScrollingStaticField::~ScrollingStaticField() {
  delete[] label;
  delete[] display;
}

void ScrollingStaticField::Label(char const* text, int start) {
  char* copy = CopyText(text);
  delete[] label;
  label = copy;
  int const length = static_cast<int>(std::strlen(label));
  anchor = start < 0 ? 0 : start > length ? length : start;
  SetShift(anchor);
}

void ScrollingStaticField::SetShift(int n) {
  int const length = static_cast<int>(std::strlen(label));
  if (n > length - 1) n = length - 1;
  if (n < 0) n = 0;
  // If the text from the anchor on is shorter than the window, the anchor is the furthest shift;
  // otherwise the window stops at the label's end. With 30 characters and width 16, anchor 20
  // allows shifts up to 20, anchor 5 up to 14.
  if (length - anchor < width)
    shift = anchor < n ? anchor : n;
  else
    shift = n < length - width ? n : length - width;
  if (shift < 0) shift = 0;
}

void ScrollingStaticField::Paint(char const* shown) const {
  int const w = width > 0 ? width : 0;
  int const length = static_cast<int>(std::strlen(shown));
  // The shift was bounded by the label, but a converted text can be shorter; past its end the
  // window is blank.
  char const* from = shown + (shift < length ? shift : length);
  size_t const n = strnlen(from, static_cast<size_t>(w));
  std::memset(display, ' ', static_cast<size_t>(w));
  std::memcpy(display, from, n);
  display[w] = '\0';
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(column, row, display, 1);
}

void ScrollingStaticField::Show() const { Paint(label); }

void ScrollingStaticField::ShowUTF8() const {
  char converted[kConvertedSize];
  // One byte is held back for the terminator written below.
  long length = kConvertedSize - 1;
  // A name that cannot be converted is shown as it stands.
  if (FileSystem::ConvertFromUTF8(label, converted, &length) != 0 || length < 0) {
    Paint(label);
    return;
  }
  converted[length < kConvertedSize - 1 ? length : kConvertedSize - 1] = '\0';
  Paint(converted);
}

int ScrollingStaticField::ButtonPress(unsigned code) {
  if (code == Buttons::LEFT) {
    ShiftLeft();
    ShowUTF8();
    return 0;
  }
  if (code == Buttons::RIGHT) {
    ShiftRight();
    ShowUTF8();
    return 0;
  }
  return 0;
}

void PictureField::Initialize(Dialog* dialog) {
  Field::Initialize(dialog);
  // Without a picture the text stays as the base left it.
  if (picture == nullptr) return;
  size_t const n = strnlen(picture, static_cast<size_t>(capacity));
  std::memcpy(text, picture, n);
}
