// Text entry: names, notes, addresses and passwords typed on the keys or dialled.
#include "dialog/frame/TextField.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/WheelCounter.h"
#include "rembus/Display.h"

namespace {

constexpr char kFirst = ' ';
constexpr char kLast = '~';

void Paint(int column, int row, char const* shown) {
  if (theDisplay == nullptr) return;
  theDisplay->Lcd()->WriteString(column, row, shown, 1);
  theDisplay->Lcd()->CursorFlag(1, 0);
}

// A printable key's character, lower case unless SHIFT is latched; 0 for
// other keys.
char Typed(unsigned code) {
  if (Buttons::IsPrint(code) == 0) return 0;
  int c = Buttons::ToAscii(code);
  bool const shifted = theDialogManager != nullptr && theDialogManager->IsShifted() != 0;
  if (!shifted) c = std::tolower(c);
  return static_cast<char>(c);
}

// RIGHT and LEFT (PLAY and REVPLAY on the front panel) move the cursor; no
// result for other keys.
template <class F>
std::optional<int> MoveCursor(F& field, unsigned code) {
  switch (code) {
    case Buttons::PLAY_FP:
    case Buttons::RIGHT: return field.CursorRight();
    case Buttons::REVPLAY_FP:
    case Buttons::LEFT: return field.CursorLeft();
    default: return std::nullopt;
  }
}

// A printable key types over the cursor's character and steps right; the
// cursor keys move.
template <class F>
std::optional<int> TypeOrMove(F& field, char* at, unsigned code) {
  if (char const c = Typed(code); c != 0) {
    *at = c;
    field.Show();
    return field.CursorRight();
  }
  return MoveCursor(field, code);
}

// A character at pos of a text of length characters: over one, or added at
// the end while there is room for it.
void PutAt(char* text, int pos, int length, int maximumLength, char c) {
  if (pos < length) {
    text[pos] = c;
  } else if (pos == length && length < maximumLength) {
    text[pos] = c;
    text[pos + 1] = '\0';
  }
}

// The first w cells of a field: n characters of from, or as many stars when
// hidden, then blanks.
void PaintCells(int column, int row, char* cells, int w, char const* from, size_t n, bool hidden) {
  std::memset(cells, ' ', static_cast<size_t>(w));
  if (hidden)
    std::memset(cells, '*', n);
  else
    std::memcpy(cells, from, n);
  cells[w] = '\0';
  Paint(column, row, cells);
}

}  // namespace

// ---- TextField -------------------------------------------------------------------------

TextField::TextField(int id, int column, int row, int width, char const* t)
    : EditField(id, column, row, width, 1), initial(t), wheel(new WheelCounter(kFirst, kLast, 4)) {
  cursorX = 0;
}

TextField::~TextField() { delete wheel; }

void TextField::Initialize(Dialog* dialog) {
  Field::Initialize(dialog);
  if (initial != nullptr)
    std::memcpy(text, initial, strnlen(initial, static_cast<size_t>(capacity)));
}

void TextField::Text(char const* t) {
  std::memset(text, ' ', static_cast<size_t>(capacity));
  if (t != nullptr) std::memcpy(text, t, strnlen(t, static_cast<size_t>(capacity)));
}

char TextField::NextChar(char c, int wrap) {
  if (c >= kLast) return wrap != 0 ? kFirst : c;
  if (c < kFirst) return kFirst;
  return static_cast<char>(c + 1);
}

char TextField::PreviousChar(char c, int wrap) {
  if (c <= kFirst) return wrap != 0 ? kLast : c;
  if (c > kLast) return kLast;
  return static_cast<char>(c - 1);
}

int TextField::ButtonPress(unsigned code) {
  if (cursorX < 0 || cursorX >= capacity) return Field::ButtonPress(code);
  if (auto const r = TypeOrMove(*this, text + cursorX, code)) return *r;
  switch (code) {
    case Buttons::UP:
      text[cursorX] = NextChar(text[cursorX], 1);
      Show();
      return 0;
    case Buttons::DOWN:
      text[cursorX] = PreviousChar(text[cursorX], 1);
      Show();
      return 0;
    case Buttons::BACKSPACE: {
      if (cursorX > 0) CursorLeft();
      int const last = width - 1;
      std::memmove(text + cursorX, text + cursorX + 1, static_cast<size_t>(last - cursorX));
      text[last] = ' ';
      Show();
      return 0;
    }
    default: return Field::ButtonPress(code);
  }
}

void TextField::Wheel(int ticks) {
  if (cursorX < 0 || cursorX >= capacity) return;
  wheel->Add(ticks);
  text[cursorX] = static_cast<char>(wheel->Value());
  Show();
}

int StickyTextField::ButtonPress(unsigned code) {
  if (char const c = Typed(code); c != 0 && cursorX >= 0 && cursorX < capacity) {
    text[cursorX] = c;
    Show();
    return 0;
  }
  return TextField::ButtonPress(code);
}

void ProjectNameField::Show() const {
  bool blank = true;
  for (int i = 0; i < width && i < capacity; i++)
    if (text[i] != ' ') blank = false;
  if (!blank) {
    TextField::Show();
    return;
  }
  char shown[LCD::kColumns + 1];
  int const w = width < LCD::kColumns ? width : LCD::kColumns;
  std::snprintf(shown, sizeof shown, "%-*.*s", w, w, "UNTITLED");
  Paint(column, row, shown);
}

// ---- ScrollingTextField --------------------------------------------------------------------

ScrollingTextField::ScrollingTextField(int id, int column, int row, int width, int maxLength,
                                       char const* t, int r, int h, int a)
    : EditField(id, column, row, width, 1),
      maximumLength(maxLength > 0 ? maxLength : 0),
      reserved(r),
      hidden(h),
      append(a != 0 ? 1 : 0),
      buffer(new char[static_cast<size_t>(maximumLength) + 1]()),
      display(new char[static_cast<size_t>(capacity) + 1]()),
      wheel(new WheelCounter(kFirst, kLast, 4)) {
  Text(t, r);
}

ScrollingTextField::~ScrollingTextField() {
  delete[] buffer;
  delete[] display;
  delete wheel;
}

int ScrollingTextField::Length() const { return static_cast<int>(std::strlen(buffer)); }

void ScrollingTextField::Text(char const* t, int) {
  std::memset(buffer, 0, static_cast<size_t>(maximumLength) + 1);
  if (t != nullptr) std::memcpy(buffer, t, strnlen(t, static_cast<size_t>(maximumLength)));
  cursorX = 0;
  reserved = 0;
  shift = 0;
}

char ScrollingTextField::NextChar(char c, int wrap) {
  return c == '\0' ? c : TextField::NextChar(c, wrap);
}

char ScrollingTextField::PreviousChar(char c, int wrap) {
  return c == '\0' ? c : TextField::PreviousChar(c, wrap);
}

void ScrollingTextField::Show() const {
  int const w = width < capacity ? width : capacity;
  int const length = Length();
  int const from = shift < length ? shift : length;
  int const n = length - from < w ? length - from : w;
  PaintCells(column, row, display, w, buffer + from, static_cast<size_t>(n), hidden != 0);
}

int ScrollingTextField::SetShift(int n, int) {
  int const length = Length();
  if (n > length - 1) {
    shift = length > 0 ? length - 1 : 0;
    return 1;
  }
  if (n < 0) {
    shift = 0;
    return -1;
  }
  int const last = length - width + append;
  if (n > shift && n > last) {
    shift = last > 0 ? last : 0;
    return 1;
  }
  shift = n;
  return 0;
}

int ScrollingTextField::CursorRight() {
  if (width > 6 && cursorX > width - 3) {
    if (ShiftRight(0) == 0) {
      Show();
      return 0;
    }
  }
  int const next = Position() + 1;
  if (cursorX < width - 1 && next < maximumLength && next <= Length()) {
    cursorX++;
    ShowCursorAgain();
    return 0;
  }
  int const r = ShiftRight(0);
  Show();
  return r;
}

int ScrollingTextField::CursorLeft() {
  if (width > 6 && cursorX <= 3 && shift > 0) {
    if (ShiftLeft(0) == 0) {
      Show();
      return 0;
    }
  }
  if (cursorX > 0) {
    cursorX--;
    ShowCursorAgain();
    return 0;
  }
  int const r = ShiftLeft(0);
  Show();
  return r;
}

int ScrollingTextField::ButtonPress(unsigned code) {
  int const pos = Position();
  int const length = Length();
  if (char const ch = Typed(code); ch != 0) {
    PutAt(buffer, pos, length, maximumLength, ch);
    Show();
    Changed(changed, Length());
    return CursorRight();
  }
  if (auto const r = MoveCursor(*this, code)) return *r;
  switch (code) {
    case Buttons::UP:
    case Buttons::DOWN:
      // A hidden text is not dialled: the stars would not show the change.
      if (hidden == 0 && pos < length) {
        buffer[pos] = code == Buttons::UP ? NextChar(buffer[pos], 1) : PreviousChar(buffer[pos], 1);
        Show();
      }
      return 0;
    case Buttons::BACKSPACE:
      if (pos > 0 && pos <= length) {
        std::memmove(buffer + pos - 1, buffer + pos, static_cast<size_t>(length - pos) + 1);
        CursorLeft();
        Changed(changed, Length());
        Show();
      }
      return 0;
    default: return Field::ButtonPress(code);
  }
}

void ScrollingTextField::Wheel(int ticks) {
  wheel->Add(ticks);
  PutAt(buffer, Position(), Length(), maximumLength, static_cast<char>(wheel->Value()));
  Show();
}

// ---- PasswordTextField ------------------------------------------------------------------------

PasswordTextField::PasswordTextField(int id, int column, int row, int width, char const* t)
    : EditField(id, column, row, width, 1),
      initial(t),
      password(new char[static_cast<size_t>(capacity) + 1]()),
      display(new char[static_cast<size_t>(capacity) + 1]()) {
  cursorX = 0;
}

PasswordTextField::~PasswordTextField() {
  delete[] password;
  delete[] display;
}

void PasswordTextField::Initialize(Dialog* dialog) {
  Field::Initialize(dialog);
  Text(initial);
}

void PasswordTextField::Text(char const* t) {
  std::memset(password, 0, static_cast<size_t>(capacity) + 1);
  if (t != nullptr) std::memcpy(password, t, strnlen(t, static_cast<size_t>(capacity)));
}

int PasswordTextField::CursorRight() {
  if (cursorX >= width - 1 || password[cursorX] == '\0') return 1;
  cursorX++;
  ShowCursorAgain();
  return 0;
}

void PasswordTextField::Show() const {
  int const w = width < capacity ? width : capacity;
  PaintCells(column, row, display, w, password, strnlen(password, static_cast<size_t>(w)), true);
}

int PasswordTextField::ButtonPress(unsigned code) {
  if (cursorX < 0 || cursorX >= capacity) return Field::ButtonPress(code);
  if (auto const r = TypeOrMove(*this, password + cursorX, code)) return *r;
  switch (code) {
    case Buttons::BACKSPACE: {
      if (cursorX > 0) CursorLeft();
      size_t const length = std::strlen(password);
      if (static_cast<size_t>(cursorX) < length)
        std::memmove(password + cursorX, password + cursorX + 1,
                     length - static_cast<size_t>(cursorX));
      password[capacity] = '\0';
      Show();
      return 0;
    }
    case Buttons::UP:
    case Buttons::DOWN: return 0;
    default: return Field::ButtonPress(code);
  }
}
