// One integer within a range: typed right-aligned like a calculator.
#include "dialog/frame/NumericField.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/WheelCounter.h"

// Turns keys, wheel and strip into new values for one integer. A changed value goes through
// SetValue, which clamps, redraws and reports it, and hands it to the wheel counter so that the
// next turn starts from there. A typed number is built up in value itself; digits counts the keys
// of the entry, and at 0 the next digit starts a new number. The sign flag is kept apart because a
// value of zero cannot carry a minus.
NumericField::NumericField(int id, int column, int row, int width, long v, long min, long max,
                           unsigned format, unsigned end)
    : EditField(id, column, row, width, 1),
      value(static_cast<int32_t>(v)),
      minimum(static_cast<int32_t>(min)),
      maximum(static_cast<int32_t>(max)),
      style(static_cast<int32_t>(format & 0xF)),
      radix((format & 0x10) != 0 ? 16 : 10),
      wheel(new WheelCounter(min, max, 4)),
      endDirection(static_cast<int32_t>(end)) {}

NumericField::~NumericField() { delete wheel; }

void NumericField::Initialize(Dialog* dialog) {
  Field::Initialize(dialog);
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  if (value < 0) sign = -1;
  ValueToText();
  wheel->MinMax(minimum, maximum);
  wheel->Value(value);
}

void NumericField::SetValue(long v) {
  if (v < minimum) v = minimum;
  if (v > maximum) v = maximum;
  value = static_cast<int32_t>(v);
  // Zero leaves the sign flag as it was, so a minus given before any digit lasts. The flag must be
  // settled before ValueToText, which reads it for style 3.
  if (value > 0) sign = 0;
  if (value < 0) sign = -1;
  wheel->Value(value);
  ValueToText();
  Show();
  Changed(changed, value);
}

void NumericField::Value(long v) {
  value = static_cast<int32_t>(v);
  wheel->Value(value);
  ValueToText();
  Show();
}

void NumericField::Minimum(long min) {
  minimum = static_cast<int32_t>(min);
  wheel->MinMax(minimum, maximum);
}

void NumericField::Maximum(long max) {
  maximum = static_cast<int32_t>(max);
  wheel->MinMax(minimum, maximum);
}

void NumericField::ValueToText() {
  char shown[64];
  int const w = width;
  if (radix == 16) {
    std::snprintf(shown, sizeof shown, "%*.*lx", w, w,
                  static_cast<unsigned long>(static_cast<uint32_t>(value)));
  } else {
    float scaled = static_cast<float>(value);
    for (int i = 0; i < decimals; i++) scaled /= 10.0f;
    switch (style) {
      case 1: std::snprintf(shown, sizeof shown, "%*.*f", w, decimals, scaled); break;
      case 2: std::snprintf(shown, sizeof shown, "%0*.*f", w, decimals, scaled); break;
      case 3: {
        // The minus shows for a zero too while the sign flag is set. The sign takes one place, so
        // the number gets w - 1: -5 in a width of 4 reads -005.
        bool const minus = value < 0 || sign != 0;
        float const magnitude = scaled < 0 ? -scaled : scaled;
        std::snprintf(shown, sizeof shown, minus ? "-%0*.*f" : "+%0*.*f", w - 1, decimals,
                      magnitude);
        break;
      }
      default: std::snprintf(shown, sizeof shown, "%-*.*f", w, decimals, scaled); break;
    }
  }
  // Cut to the buffer; a short text is filled with blanks.
  size_t const n = std::strlen(shown);
  size_t const room = static_cast<size_t>(capacity);
  std::memset(text, ' ', room);
  std::memcpy(text, shown, n < room ? n : room);
  text[room] = '\0';
}

long NumericField::TextToValue() { return std::strtol(text, nullptr, radix); }

// *digit is written only for an accepted key. Code 112 gives 3; in radix 16 code 119 gives 10, and
// a letter that comes to 16 or more is refused.
int NumericField::IsDigit(unsigned code, int* digit) const {
  int d = -1;
  if (Buttons::IsNumeric(code) != 0)
    d = static_cast<int>(code) - 109;
  else if (radix == 16 && Buttons::IsAlpha(code) != 0)
    d = static_cast<int>(code) - 119 + 10;
  if (d < 0 || d >= radix) return 0;
  *digit = d;
  return 1;
}

void NumericField::Step(int up) {
  EndEntry();
  DialogManager* m = theDialogManager;
  // The step is 64 bits wide so that value + step does not wrap before it is compared with the
  // limits.
  long long const step = m != nullptr ? m->FastValue(width - 1) : 1;
  unsigned const other = up != 0 ? Buttons::DOWN : Buttons::UP;
  if (m != nullptr && m->IsButtonPressed(other) != 0) {
    // Both keys held together ask for zero, which SetValue moves to the nearest limit when the
    // range leaves zero out.
    SetValue(0);
  } else if (up != 0) {
    SetValue(value + step > maximum ? maximum : value + step);
  } else {
    SetValue(value - step < minimum ? minimum : value - step);
  }
}

int NumericField::ButtonPress(unsigned code) {
  int d = 0;
  if (code == Buttons::MINUS || code == Buttons::PLUS) {
    // The flag goes first: SetValue(0) keeps it, and later digits are subtracted. MINUS, 5, 2 runs
    // 0, -5, -52.
    sign = code == Buttons::MINUS ? -1 : 0;
    SetValue(0);
    EndEntry();
    return 0;
  }
  if (IsDigit(code, &d) != 0) {
    long long start = value;
    if (digits == 0) {
      cursorX = width - 1;
      start = 0;
    }
    long long const candidate = sign != 0 ? start * radix - d : start * radix + d;
    // A digit that would leave the range is dropped without ending the entry: with a maximum of
    // 99, a 3 after 12 leaves 12.
    if (candidate < minimum || candidate > maximum) return 0;
    SetValue(static_cast<long>(candidate));
    if (digits < width) digits++;
    if (digits >= width) return endDirection == 1 ? -1 : 1;
    return 0;
  }
  if (code == Buttons::UP || code == Buttons::DOWN) {
    Step(code == Buttons::UP ? 1 : 0);
    return 0;
  }
  return Field::ButtonPress(code);
}

void NumericField::Wheel(int ticks) {
  wheel->Add(ticks);
  long const v = wheel->Value();
  EndEntry();
  if (v != value) SetValue(v);
}

void NumericField::Strip(unsigned, unsigned position) {
  long const v = Map::StripLong(static_cast<long>(position), minimum, maximum);
  EndEntry();
  if (v != value) SetValue(v);
}
