// A short list of named values (rates, formats, modes, on and off): UP and
// DOWN step, a letter or digit jumps to the next name that begins with it,
// the wheel and the strip follow; the dialog hears the new index.
#pragma once

#include "dialog/frame/Field.h"

class WheelCounter;

class ValueField : public EditField {
 public:
  static constexpr int kValues = 50;

  // The options name each value after an "&" ("&24&25"); text before the
  // first mark is none. The string must live as long as the field.
  ValueField(int id, int column, int row, int width, char const* options, int value, int editable);
  ~ValueField() override;
  void Initialize(Dialog* dialog) override;
  int ButtonPress(unsigned code) override;
  void Wheel(int ticks) override;
  void Strip(unsigned event, unsigned position) override;
  void Show() const override;
  // Clamped to the values, shown, then reported.
  virtual void SetValue(int value);

  void InitValues();
  void ResetValues();
  // The name is the caller's and must live as long as the field.
  void AddValue(char const* name);
  char const* Name() const;
  int Value() const { return value; }
  // Stored without clamping, showing or report.
  void Value(int v) { value = v; }
  int Count() const { return count; }
  // A new copy of the current name from the options (the caller deletes it
  // with delete[]); null when it is empty or the field has no options.
  char* Selection() const;
  void FuncPtr(FieldCallback callback) { changed = callback; }
  WheelCounter const* Counter() const { return wheel; }

 private:
  int32_t value;
  int32_t count = 0;
  char const* names[kValues] = {};
  char const* options;
  char* copy = nullptr;
  WheelCounter* wheel;
  FieldCallback changed = nullptr;
};
