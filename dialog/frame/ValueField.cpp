// A short list of named values (rates, formats, modes, on and off): UP and DOWN step.
#include "dialog/frame/ValueField.h"

#include <cctype>
#include <cstring>

#include "RTXDebug.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/WheelCounter.h"
#include "rembus/Display.h"

ValueField::ValueField(int id, int column, int row, int width, char const* o, int v, int editable)
    : EditField(id, column, row, width, editable),
      value(v),
      options(o),
      wheel(new WheelCounter(0, 1, 4)) {
  cursorX = 0;
}

ValueField::~ValueField() {
  delete wheel;
  delete[] copy;
}

void ValueField::Initialize(Dialog* dialog) {
  Field::Initialize(dialog);
  InitValues();
  wheel->MinMax(0, count - 1);
}

void ValueField::InitValues() {
  if (options == nullptr) return;
  delete[] copy;
  size_t const n = std::strlen(options);
  copy = new char[n + 1];
  std::memcpy(copy, options, n + 1);
  count = 0;
  for (char* p = std::strchr(copy, '&'); p != nullptr; p = std::strchr(p + 1, '&')) {
    *p = '\0';
    if (count < kValues) names[count++] = p + 1;
  }
  // The marks became terminators, so each name ends at the next one.
}

void ValueField::ResetValues() {
  count = 0;
  wheel->MinMax(0, -1);
}

void ValueField::AddValue(char const* name) {
  if (count >= kValues) {
    Printf("ValueField(): TOO MANY VALUES!");
    return;
  }
  names[count++] = name != nullptr ? name : "";
  wheel->MinMax(0, count - 1);
}

char const* ValueField::Name() const {
  return value >= 0 && value < count && names[value] != nullptr ? names[value] : "";
}

void ValueField::SetValue(int v) {
  if (v > count - 1) v = count - 1;
  if (v < 0) v = 0;
  value = v;
  wheel->Value(value);
  Show();
  if (count > 0) Changed(changed, value);
}

void ValueField::Show() const {
  if (theDisplay == nullptr) return;
  LCD* lcd = theDisplay->Lcd();
  lcd->Clear(column, row, width, 0);
  // A name longer than the field is cut at its width.
  char shown[LCD::kColumns + 1];
  int const w = width < LCD::kColumns ? (width > 0 ? width : 0) : LCD::kColumns;
  size_t const n = strnlen(Name(), static_cast<size_t>(w));
  std::memcpy(shown, Name(), n);
  shown[n] = '\0';
  lcd->WriteString(column, row, shown, 1);
}

char* ValueField::Selection() const {
  if (options == nullptr) return nullptr;
  char const* p = options;
  for (int i = 0; i <= value; i++) {
    p = std::strchr(p, '&');
    if (p == nullptr) return nullptr;
    p++;
  }
  size_t n = 0;
  while (p[n] != '\0' && p[n] != '&') n++;
  if (n == 0) return nullptr;
  char* result = new char[n + 1];
  std::memcpy(result, p, n);
  result[n] = '\0';
  return result;
}

int ValueField::ButtonPress(unsigned code) {
  int const ascii = Buttons::ToAscii(code);
  if (ascii != 0) {
    int const from = value >= 0 && value < count ? value : 0;
    for (int i = 1; i < count; i++) {
      int const v = (from + i) % count;
      char const first = names[v] != nullptr ? names[v][0] : '\0';
      if (std::toupper(static_cast<unsigned char>(first)) == std::toupper(ascii)) {
        SetValue(v);
        break;
      }
    }
    return 0;
  }
  if (code == Buttons::UP) {
    if (value < count - 1) SetValue(value + 1);
    return 0;
  }
  if (code == Buttons::DOWN) {
    if (value > 0) SetValue(value - 1);
    return 0;
  }
  return Field::ButtonPress(code);
}

void ValueField::Wheel(int ticks) {
  if (count == 0) return;
  wheel->Add(ticks);
  if (wheel->Value() != value) SetValue(static_cast<int>(wheel->Value()));
}

void ValueField::Strip(unsigned, unsigned position) {
  if (count == 0) return;
  int const v = Map::Strip(static_cast<int>(position), 0, count - 1);
  if (v != value) SetValue(v);
}
