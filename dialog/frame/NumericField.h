// One integer within a range: typed right-aligned like a calculator, stepped
// with UP and DOWN (faster while held), dialled with the wheel and the
// strip; every new value goes to the dialog's change callback.
#pragma once

#include "dialog/frame/Field.h"

class WheelCounter;

class NumericField : public EditField {
 public:
  // Format: the low 4 bits the style (0 left-aligned, 1 right-aligned,
  // 2 zeros before, 3 sign and zeros), 0x10 hexadecimal. End direction 1
  // sends the focus back when typed digits fill the field, else on.
  NumericField(int id, int column, int row, int width, long value, long minimum, long maximum,
               unsigned format, unsigned endDirection);
  ~NumericField() override;
  void Initialize(Dialog* dialog) override;
  void LoseFocus() override { EndEntry(); }
  int ButtonPress(unsigned code) override;
  void Wheel(int ticks) override;
  void Strip(unsigned event, unsigned position) override;
  // Clamped, shown and reported: every change by key, wheel or strip.
  virtual void SetValue(long value);
  virtual void ValueToText();
  // The text read back in the field's radix; the value is left alone.
  virtual long TextToValue();

  // Stored as given, shown, not reported.
  void Value(long value);
  long Value() const { return value; }
  // The value is not clamped until the next SetValue.
  void Minimum(long minimum);
  void Maximum(long maximum);
  long Minimum() const { return minimum; }
  long Maximum() const { return maximum; }
  void DecimalPoint(unsigned places) { decimals = places > 5 ? 5 : static_cast<int32_t>(places); }
  void EndEntry() { digits = 0; }
  // A digit key, or in radix 16 a letter A-F too.
  int IsDigit(unsigned code, int* digit) const;
  void FuncPtr(FieldCallback callback) { changed = callback; }
  int SignFlag() const { return sign; }

 protected:
  // The wheel's own position, for fields that step the wheel their way.
  WheelCounter* Counter() const { return wheel; }

 private:
  void Step(int up);

  int32_t value;
  int32_t sign = 0;
  int32_t minimum;
  int32_t maximum;
  int32_t style;
  int32_t decimals = 0;
  int32_t radix;
  int32_t digits = 0;
  WheelCounter* wheel;
  int32_t endDirection;
  FieldCallback changed = nullptr;
};
