// Choice screens: a two-line text whose options are marked with "&" (the character after.
#include "dialog/frame/SelectionDialog.h"

#include <cstdio>
#include <cstring>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/WheelCounter.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {}  // namespace

char* ChoiceOptionText(char const* format, int index, char* out, size_t size) {
  if (format == nullptr || out == nullptr || size == 0) return nullptr;
  int seen = -1;
  char const* start = nullptr;
  for (char const* p = format; *p != '\0'; p++)
    if (*p == '&' && ++seen == index) {
      start = p + 1;
      break;
    }
  if (start == nullptr) return nullptr;
  size_t n = 0;
  while (start[n] != '\0' && start[n] != '&' && n < size - 1) n++;
  std::memcpy(out, start, n);
  out[n] = '\0';
  return n != 0 ? out : nullptr;
}

int ChoiceHotKeyOption(char const* hotKeys, int count, int current, int ascii) {
  for (int i = 1; i < count; i++) {
    int const option = (current + i) % count;
    if (hotKeys[option] == static_cast<char>(ascii)) return option;
  }
  return -1;
}

MarkedOptionsDialog::MarkedOptionsDialog(int popLevels, unsigned cancelCode1, unsigned cancelCode2)
    : CursorDialog(popLevels, cancelCode1, cancelCode2), wheel(new WheelCounter(0, 1, 4)) {}

MarkedOptionsDialog::~MarkedOptionsDialog() { delete wheel; }

char* MarkedOptionsDialog::Selection() {
  if (count == 0) return nullptr;
  return ChoiceOptionText(FormatString(), current, selection, kSelectionSize);
}

int MarkedOptionsDialog::Strip(unsigned, unsigned position) {
  if (count > 0) {
    int const option = Map::Strip(static_cast<int>(position), 0, count - 1);
    if (option != current) {
      SetValue(option);
      ShowCursor();
    }
  }
  return Continue();
}

bool MarkedOptionsDialog::HotKeyPress(unsigned code) {
  int const ascii = Buttons::ToAscii(code);
  if (ascii == 0) return false;
  // No options, nothing to search.
  int const option = ChoiceHotKeyOption(hotKey, count, current, ascii);
  if (option >= 0) {
    SetValue(option);
    ShowCursor();
  }
  return true;
}

void SelectionDialog::Draw(bool record) {
  char const* text = FormatString();
  if (text == nullptr) text = "";
  if (record) count = 0;
  char buffer[LCD::kColumns * 2 + 1];
  int used = 0;
  int col = 0;
  int line = 0;
  for (char const* p = text;; p++) {
    if (*p == '\0' || *p == '\n') {
      buffer[used] = '\0';
      if (LCD* lcd = Screen()) lcd->WriteString(0, line, buffer, 1);
      line++;
      col = 0;
      used = 0;
      if (*p == '\0') break;
    } else if (*p == '&') {
      if (record && count < kOptions && col < LCD::kColumns && line < LCD::kRows) {
        column[count] = col;
        row[count] = line;
        hotKey[count] = p[1];
        count++;
      }
    } else {
      // A line longer than the LCD is cut there.
      if (used < LCD::kColumns * 2) buffer[used++] = *p;
      col++;
    }
  }
}

void SelectionDialog::Initialize() {
  CursorDialog::Initialize();
  if (LCD* lcd = Screen()) lcd->Clear();
  Draw(true);
  SetValue(InitialValue());
  ShowCursor();
  wheel->MinMax(0, count - 1);
}

void SelectionDialog::SetValue(int value) {
  if (value >= count) value = count - 1;
  if (value < 0) value = 0;
  current = value;
  wheel->Value(value);
}

void SelectionDialog::Choose(int option) {
  if (option == current) return;
  SetValue(option);
  ShowCursor();
}

int SelectionDialog::Wheel(int movement, unsigned) {
  if (count == 0) return Continue();
  wheel->Add(movement);
  Choose(static_cast<int>(wheel->Value()));
  return Continue();
}

void SelectionDialog::ShowCursor() {
  if (count == 0) return;
  CursorOn();
  SetCursor(column[current], row[current]);
}

void SelectionDialog::Refresh() {
  Dialog::Refresh();
  if (LCD* lcd = Screen()) lcd->Clear();
  Draw(false);
  ShowCursor();
}

int SelectionDialog::ButtonPress(unsigned code) {
  if (HotKeyPress(code)) return Continue();
  switch (code) {
    case Buttons::STOP_FP:
    case Buttons::ENTER: return Accept();
    case Buttons::REWIND_FP:
    case Buttons::DOWN:
    case Buttons::LEFT:
      if (current > 0) {
        SetValue(current - 1);
        ShowCursor();
      }
      return Continue();
    case Buttons::FASTFWD_FP:
    case Buttons::UP:
    case Buttons::RIGHT:
      if (current < count - 1) {
        SetValue(current + 1);
        ShowCursor();
      }
      return Continue();
    case Buttons::MENUESC_FP:
    case Buttons::CANCEL: return Cancel();
    default: return Dialog::ButtonPress(code);
  }
}

ConfirmDialog::ConfirmDialog(Dialog* t, char const* l1, char const* l2, int* a, char const* o0,
                             char const* o1, int mode, int popLevels)
    : SelectionDialog(popLevels, 0, 0),
      ticked(t),
      line1(l1 != nullptr ? l1 : ""),
      line2(l2),
      answer(a),
      option0(o0 != nullptr ? o0 : ""),
      option1(o1 != nullptr ? o1 : ""),
      cancelMode(mode) {}

char* ConfirmDialog::FormatString() {
  int const o0 = static_cast<int>(std::strlen(option0));
  int const o1 = static_cast<int>(std::strlen(option1));
  int room = LCD::kColumns - (o0 + o1 + 1);
  if (room < 0) room = 0;
  char const* second = line2 != nullptr ? line2 : "";
  int const kept = static_cast<int>(strnlen(second, static_cast<size_t>(room)));
  int const pad = (room - kept + 1) / 2;
  std::snprintf(format, sizeof format, "%s\n%.*s%*.*s&%s &%s", line1, kept, second, pad, pad, "",
                option0, option1);
  return format;
}

int ConfirmDialog::ButtonPress(unsigned code) {
  if (code == Buttons::MENUPREV) return Continue();
  return SelectionDialog::ButtonPress(code);
}

int ConfirmDialog::Accept() {
  *answer = Value() == 1 ? 1 : 0;
  return Dialog::Accept();
}

int ConfirmDialog::Cancel() {
  if (cancelMode != 1) return Continue();
  *answer = -1;
  return Complete();
}

int ConfirmDialog::Tick() {
  if (ticked != nullptr) ticked->Tick();
  return Continue();
}
