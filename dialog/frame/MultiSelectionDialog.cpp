// A title and up to seven lines of options.
#include "dialog/frame/MultiSelectionDialog.h"

#include <cstring>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/WheelCounter.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {}  // namespace

void MultiSelectionDialog::Initialize() {
  CursorDialog::Initialize();
  if (LCD* lcd = Screen()) lcd->Clear();
  count = 0;
  std::memset(lines, 0, sizeof lines);
  std::memset(perLine, 0, sizeof perLine);
  char const* text = FormatString();
  if (text == nullptr) text = "";
  int line = 0;
  int used = 0;
  int terminated = 0;
  for (char const* p = text; line < kLines; p++) {
    if (*p == '\0' || *p == '\n') {
      lines[line][used] = '\0';
      terminated++;
      line++;
      used = 0;
      if (*p == '\0') break;
    } else if (*p == '&') {
      // The tenth option is the last: the rest of its line is still shown,
      // later marks and lines are dropped.
      if (count < kOptions) {
        column[count] = used;
        row[count] = line;
        hotKey[count] = p[1];
        perLine[line]++;
        count++;
      }
      if (count == kOptions) {
        char const* end = std::strchr(p + 1, '\n');
        size_t const rest =
            end != nullptr ? static_cast<size_t>(end - (p + 1)) : std::strlen(p + 1);
        for (size_t i = 0; i < rest && used < kLineSize - 1; i++)
          if (p[1 + i] != '&') lines[line][used++] = p[1 + i];
        lines[line][used] = '\0';
        terminated++;
        break;
      }
    } else if (used < kLineSize - 1) {
      lines[line][used++] = *p;
    }
  }
  lastLine = terminated > 0 ? terminated - 1 : 0;
  if (LCD* lcd = Screen()) lcd->WriteString(0, 0, lines[0], 1);
  SetValue(InitialValue());
  ShowCursor();
  wheel->MinMax(1, lastLine);
  wheel->Value(currentLine);
}

void MultiSelectionDialog::SetValue(int value) {
  if (value >= count) value = count - 1;
  if (value < 0) value = 0;
  current = value;
  int seen = 0;
  currentLine = lastLine;
  for (int l = 0; l <= lastLine; l++) {
    seen += perLine[l];
    if (seen > value) {
      currentLine = l;
      break;
    }
  }
  wheel->Value(currentLine);
}

void MultiSelectionDialog::ShowCursor() {
  LCD* lcd = Screen();
  if (lcd != nullptr) {
    // Off while the line under it changes, so no block is left behind.
    CursorOff();
    lcd->WriteChar(14, 0, currentLine > 1 ? '^' : ' ', 1);
    lcd->WriteChar(15, 0, currentLine < lastLine ? 'v' : ' ', 1);
    lcd->Clear(1, 0);
    lcd->WriteString(0, 1, lines[currentLine], 1);
  }
  if (count == 0) return;
  CursorOn();
  SetCursor(column[current], row[current] == 0 ? 0 : 1);
}

void MultiSelectionDialog::Refresh() {
  Dialog::Refresh();
  if (LCD* lcd = Screen()) {
    lcd->Clear();
    lcd->WriteString(0, 0, lines[0], 1);
  }
  ShowCursor();
}

void MultiSelectionDialog::Choose(int option) {
  SetValue(option);
  ShowCursor();
}

int MultiSelectionDialog::ButtonPress(unsigned code) {
  if (HotKeyPress(code)) return Continue();
  switch (code) {
    case Buttons::STOP_FP:
    case Buttons::ENTER: return Accept();
    case Buttons::REWIND_FP:
    case Buttons::LEFT:
      if (current > 0) Choose(current - 1);
      return Continue();
    case Buttons::FASTFWD_FP:
    case Buttons::RIGHT:
      if (current < count - 1) Choose(current + 1);
      return Continue();
    case Buttons::DOWN:
      if (currentLine < lastLine) Choose(current + perLine[currentLine]);
      return Continue();
    case Buttons::UP:
      if (currentLine > 1) Choose(current - perLine[currentLine]);
      return Continue();
    case Buttons::MENUESC_FP:
    case Buttons::CANCEL: return Cancel();
    default: return Dialog::ButtonPress(code);
  }
}

int MultiSelectionDialog::Wheel(int movement, unsigned) {
  if (count == 0) return Continue();
  wheel->Add(movement);
  int const line = static_cast<int>(wheel->Value());
  if (line != currentLine) {
    int const direction = line > currentLine ? 1 : -1;
    Choose(current + direction * perLine[line]);
  }
  return Continue();
}
