// A time typed, stepped or dialled in one of the controller's counters
// (timecode, bars and beats, film). The time is kept as the counter's parts,
// edited with carries between them, and converted to a sample position only
// through the counter. Layout mode 6 is a signed offset: the field keeps a
// sign and a magnitude.
#pragma once

#include "SampleNumber.h"
#include "dialog/frame/Field.h"

class SampleCounter;
class WheelCounter;

class SampleField : public EditField {
 public:
  static constexpr int kParts = 5;

  // Layout mode 0 for a position, 6 for a signed offset; counter index 0
  // timecode, 1 bars and beats, 2 film.
  SampleField(int id, int column, int row, int layoutMode, int counterIndex, int textFormat);
  ~SampleField() override;
  void Initialize(Dialog* dialog) override;
  void LoseFocus() override { EndEntry(); }
  int ButtonPress(unsigned code) override;
  void Wheel(int ticks) override;
  void Strip(unsigned event, unsigned position) override;

  // The position in the counter's parts, shown; the sign is cleared.
  void SetSample(SampleNumber sample);
  // The sign is not applied.
  SampleNumber GetSample();
  // 0, with the first part out of range selected, when a part is wrong.
  int IsValidSample();
  void SelectField(int part);
  void SetField(int part, long value);
  void EndEntry();
  void ValueToText();
  int ValueToInt() const;
  void IntToValue(int packed);
  // Part value x 10 + carry in, kept to the part's digits; the overflow
  // goes out through carry.
  int ShiftLeft(int part, int* carry) const;
  void SignFlag(int flag) { sign = flag; }
  int SignFlag() const { return sign; }
  int Part(int part) const { return part >= 0 && part < kParts ? values[part] : 0; }
  int SelectedPart() const { return selected; }

 private:
  SampleCounter* Counter() const;
  void Step(int up);
  // Carries delta from part k upward; returns when settled.
  void Carry(int delta, int const* copy, bool fromWheel);
  void Rebuild();

  int32_t layout;
  int32_t counterIndex;
  int32_t format;
  int32_t values[kParts] = {};
  int32_t digits[kParts] = {};
  int32_t columns[kParts] = {};
  int32_t minimum[kParts] = {};
  int32_t maximum[kParts] = {};
  int32_t parts = 0;
  int32_t typed = 0;
  int32_t totalDigits = 0;
  int32_t entryTop = 0;
  int32_t digitsLeft = 0;
  int32_t nextPart = 0;
  int32_t wrapped = 0;
  int32_t selected = 0;
  int32_t sign = 0;
  WheelCounter* wheel;
};
