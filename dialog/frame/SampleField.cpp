// A time typed, stepped or dialled in one of the controller's counters (timecode, bars.
#include "dialog/frame/SampleField.h"

#include <cstring>

#include "control/inc/Controller.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/WheelCounter.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"

namespace {

// Edits a time split into parts, with a SampleCounter converting between parts, text and samples.
// Part 0 is the smallest; carries run towards higher numbers, and LEFT moves that way. Initialize
// fetches the column, width and limits of the parts, on which the other methods rely. Typing
// shifts digits through values without checking limits, so IsValidSample must be asked before a
// typed time is used; UP, DOWN and the wheel go through Carry, which wraps at the limits. Without
// a counter parts is 0, and typing, stepping and the wheel change nothing.
SampleCounter* CounterOf(int index) {
  return theController != nullptr ? theController->Counter(index) : nullptr;
}

int WidthOf(int layout, int index) {
  SampleCounter* c = CounterOf(index);
  if (c != nullptr) return c->TextWidth(layout);
  return layout == 6 ? 11 : 14;
}

}  // namespace

SampleField::SampleField(int id, int column, int row, int layoutMode, int index, int textFormat)
    : EditField(id, column, row, WidthOf(layoutMode, index), 1),
      layout(layoutMode),
      counterIndex(index),
      format(textFormat),
      wheel(new WheelCounter(0, 1, 4)) {}

SampleField::~SampleField() { delete wheel; }

SampleCounter* SampleField::Counter() const { return CounterOf(counterIndex); }

void SampleField::Initialize(Dialog* dialog) {
  Field::Initialize(dialog);
  SampleCounter* c = Counter();
  parts = c != nullptr ? c->FieldCount(layout) : 0;
  if (parts > kParts) parts = kParts;
  if (parts < 0) parts = 0;
  totalDigits = 0;
  for (int k = 0; k < parts; k++) {
    int column = 0, width = 0, min = 0, max = 0;
    c->SetField(k, &column, &width, &min, &max, layout, nullptr);
    columns[k] = column;
    digits[k] = width;
    minimum[k] = min;
    maximum[k] = max;
    totalDigits += width;
  }
  Prefs* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  selected = prefs != nullptr && prefs->DefaultField() != 0 ? 2 : 1;
  if (selected > parts - 1) selected = parts > 0 ? parts - 1 : 0;
  EndEntry();
  Rebuild();
}

void SampleField::SetSample(SampleNumber sample) {
  if (SampleCounter* c = Counter()) c->SetSample(sample, values, layout);
  sign = 0;
  wheel->Value(values[selected]);
  Rebuild();
  Show();
}

SampleNumber SampleField::GetSample() {
  // For counter 2, part 4 follows from part 2: 9899 gives 0 and 9900 gives -1. Reading the time
  // thus writes to values.
  if (counterIndex == 2) values[4] = values[2] < 9900 ? 0 : -1;
  SampleCounter* c = Counter();
  return c != nullptr ? c->GetSample(values, layout) : SampleNumber(0);
}

int SampleField::IsValidSample() {
  for (int k = 0; k < parts; k++)
    if (values[k] < minimum[k] || values[k] > maximum[k]) {
      // The first part out of range is selected, so the cursor stands on what has to be corrected.
      selected = k;
      EndEntry();
      return 0;
    }
  return 1;
}

void SampleField::SelectField(int part) {
  if (part < 0 || part >= parts) return;
  selected = part;
  cursorX = columns[part];
  // The wheel may go one past each limit so that Carry sees the overrun: with a maximum of 29 the
  // wheel reaches 30, and Carry turns that into the minimum and a carry of 1.
  wheel->MinValue(minimum[part] - 1);
  wheel->MaxValue(maximum[part] + 1);
  wheel->Value(values[part]);
  entryTop = nextPart = part;
  digitsLeft = 0;
}

void SampleField::SetField(int part, long value) {
  if (part < 0 || part >= kParts) return;
  values[part] = static_cast<int32_t>(value);
  if (part == selected) wheel->Value(value);
  Rebuild();
  Show();
}

void SampleField::EndEntry() {
  typed = 0;
  wrapped = 0;
  SelectField(selected);
}

void SampleField::Rebuild() { ValueToText(); }

void SampleField::ValueToText() {
  char shown[SampleCounter::kTextSize] = {};
  if (SampleCounter* c = Counter()) c->ValueToText(shown, values, format, layout);
  size_t const room = static_cast<size_t>(capacity);
  size_t const n = strnlen(shown, sizeof shown);
  std::memset(text, ' ', room);
  std::memcpy(text, shown, n < room ? n : room);
  text[room] = '\0';
}

int SampleField::ValueToInt() const {
  SampleCounter* c = Counter();
  return c != nullptr ? c->ValueToInt(values) : 0;
}

void SampleField::IntToValue(int packed) {
  if (SampleCounter* c = Counter()) c->IntToValue(packed, values);
}

int SampleField::ShiftLeft(int part, int* carry) const {
  static constexpr int kPowers[] = {1, 10, 100, 1000, 10000, 100000};
  // The digit count is held to 0 to 5 to stay inside kPowers. A two-digit part of 12 with a carry
  // of 3 makes 123: it keeps 23 and hands 1 to the next part.
  int const d = digits[part] < 0 ? 0 : digits[part] > 5 ? 5 : digits[part];
  long long const x = static_cast<long long>(values[part]) * 10 + *carry;
  *carry = static_cast<int>(x / kPowers[d]);
  return static_cast<int>(x % kPowers[d]);
}

// Adds delta to the selected part and passes 1 or -1 upwards when a part overruns, which itself
// goes to the opposite limit. Past the last part the carry is dropped, except in layout 6, where
// the sign has to be dealt with. copy must hold the values from before the change.
void SampleField::Carry(int delta, int const* copy, bool fromWheel) {
  int const last = parts - 1;
  bool resetWheel = false;
  int k = selected;
  while (delta != 0 && k < parts) {
    if (values[k] + delta > maximum[k]) {
      values[k] = minimum[k];
      delta = 1;
      if (fromWheel && k == selected) wheel->Value(values[k]);
      // A magnitude cannot grow past its top part.
      if (layout == 6 && k == last) {
        std::memcpy(values, copy, sizeof values);
        if (fromWheel) wheel->Value(values[selected]);
        break;
      }
    } else if (values[k] + delta < minimum[k]) {
      values[k] = maximum[k];
      delta = -1;
      if (fromWheel && k == selected) wheel->Value(values[k]);
      if (layout == 6 && k == last) {
        // Across zero: the magnitude on the other side.
        sign = sign != 0 ? 0 : 1;
        // Example with minimums of 0: the last part is 0, selected and stepped down by 1, over a
        // part of 5 with maximum 29. The lower part becomes 29 - 5 = 24, and restarting at part 0
        // with delta 1 makes it 25: 5 less 30 is -25.
        for (int p = 0; p < parts; p++) values[p] = p < selected ? maximum[p] - copy[p] : 0;
        if (fromWheel) {
          wheel->Value(values[selected]);
          resetWheel = true;
        }
        k = 0;
        delta = 1;
        continue;
      }
    } else {
      values[k] += delta;
      delta = 0;
      if (resetWheel && k == selected) wheel->Value(values[k]);
    }
    k++;
  }
}

void SampleField::Step(int up) {
  EndEntry();
  if (parts == 0) return;
  DialogManager* m = theDialogManager;
  int const step = m != nullptr ? m->FastValue(digits[selected] - 1) : 1;
  unsigned const other = up != 0 ? Buttons::DOWN : Buttons::UP;
  if (m != nullptr && m->IsButtonPressed(other) != 0) {
    SetSample(SampleNumber(0));
    return;
  }
  int copy[kParts];
  std::memcpy(copy, values, sizeof copy);
  int delta = up != 0 ? step : -step;
  // The parts hold a magnitude, so under a minus sign going up makes it smaller.
  if (sign != 0) delta = -delta;
  Carry(delta, copy, false);
  wheel->Value(values[selected]);
  Rebuild();
  Show();
}

int SampleField::ButtonPress(unsigned code) {
  if (Buttons::IsNumeric(code) != 0) {
    int const d = static_cast<int>(code) - 109;
    if (typed >= totalDigits || parts == 0) return 0;
    if (digitsLeft == 0) {
      if (nextPart < 0 || nextPart >= parts) return 0;
      values[nextPart] = 0;
      digitsLeft = digits[nextPart];
      if (wrapped == 0) {
        entryTop++;
        nextPart++;
        // Once the top part has been started, the entry goes on below the part it began in, one
        // part at a time.
        if (nextPart == parts) {
          nextPart = selected - 1;
          wrapped = 1;
        }
      } else {
        // SelectField moves the cursor without resetting typed and wrapped, as EndEntry would.
        SelectField(selected - 1);
        entryTop = nextPart = selected - 1;
        digitsLeft = digits[selected];
      }
    }
    digitsLeft--;
    int carry = d;
    // Digits enter at the selected part and push older ones up: with two-digit parts, typing 1, 2,
    // 3 gives 12 and then 23 with 1 in the next part.
    for (int k = selected; k < parts; k++) {
      SetField(k, ShiftLeft(k, &carry));
      if (k >= entryTop - 1) break;
    }
    typed++;
    return 0;
  }
  switch (code) {
    case Buttons::UP:
    case Buttons::DOWN: Step(code == Buttons::UP ? 1 : 0); return 0;
    case Buttons::LEFT:
      EndEntry();
      if (selected < parts - 1) {
        SelectField(selected + 1);
        return 0;
      }
      return -1;
    case Buttons::RIGHT:
      EndEntry();
      if (selected > 0) {
        SelectField(selected - 1);
        return 0;
      }
      return 1;
    default: return 0;
  }
}

void SampleField::Wheel(int ticks) {
  if (parts == 0) return;
  wheel->Add(sign != 0 ? -ticks : ticks);
  int const w = static_cast<int>(wheel->Value());
  // The entry is reset by hand because EndEntry would set the wheel back to the old value and
  // leave it behind the field.
  typed = 0;
  wrapped = 0;
  entryTop = nextPart = selected;
  digitsLeft = 0;
  int copy[kParts];
  std::memcpy(copy, values, sizeof copy);
  Carry(w - values[selected], copy, true);
  Rebuild();
  Show();
}

void SampleField::Strip(unsigned, unsigned position) {
  if (parts == 0) return;
  long const v = Map::StripLong(static_cast<long>(position), minimum[selected], maximum[selected]);
  EndEntry();
  if (v != values[selected]) SetField(selected, v);
}
