// The varispeed screen: the song's factor in hundredths of a percent or in
// cents, applied live while the wheel or UP/DOWN change it, and varispeed
// switched on when it is accepted. A second press of VARISPEED right after
// opening toggles varispeed instead. Every change of speed holds off the
// engine's PLL-lock indicator for 7 seconds.
#pragma once

#include "dialog/frame/Dialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/ValueField.h"

class NumericField;
class StaticField;

class VariSpeedDialog : public FieldDialog, public VariSpeedFactorOwner {
 public:
  static constexpr int kFactorField = 1;
  static constexpr int kUnitsField = 2;

  explicit VariSpeedDialog(int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Accept() override;
  void AddFields() override;

  // The factor the converter-rate class allows while the transport rolls.
  int LimitFactor(int factor) const override;
  // Applied only while live; varispeed switched on when off or forced.
  void SetFactor(int factor, int force) override;
  // Units 1 cents, else hundredths of a percent; the speed is kept.
  void SetUnits(int units);
  // The field's range from the engine's varispeed range, and its layout.
  void CalcFields(int factor);
  int FirstKey() const { return firstKey; }

 private:
  void Toggle();

  NumericField* factor = nullptr;
  StaticField* sign = nullptr;
  int32_t firstKey = 0;
  int32_t live = 0;
};

// The SoundMaster entry: the factor typed on the digit keys in hundredths
// of a percent, drawn by nothing of its own.
class SoundMasterVariSpeedDialog : public Dialog {
 public:
  explicit SoundMasterVariSpeedDialog(int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  int32_t firstKey = 0;
  int32_t negative = 0;
  int32_t number = 0;
};

// The units choice of the varispeed screen: every change tells the screen.
class VariSpeedUnitsField : public ValueField {
 public:
  VariSpeedUnitsField(int id, int column, int row, int width, char const* options, int value)
      : ValueField(id, column, row, width, options, value, 1) {}
  void SetValue(int value) override;
};
