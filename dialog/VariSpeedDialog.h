// The varispeed screen's shared part: applying a factor live, and switching
// the units between cents and hundredths of a percent. The screen itself
// adds its fields (the units with id 1, the factor with id 2).
#pragma once

#include "dialog/FieldDialog.h"
#include "dialog/ValueField.h"

class VariSpeedDialog : public FieldDialog {
 public:
  static constexpr int kUnitsField = 1;
  static constexpr int kFactorField = 2;

  // With live set, every change reaches the controller at once.
  VariSpeedDialog(int popLevels, unsigned cancelCode1, unsigned cancelCode2, int live)
      : FieldDialog(popLevels, cancelCode1, cancelCode2), live(live) {}
  // The factor the screen allows now.
  int LimitFactor(int factor) const { return factor; }
  // While live: applied under a busy indicator, and varispeed switched on
  // when it was off or when forced.
  void SetFactor(int factor, int force);
  // Units 1 cents, else hundredths of a percent; the factor shown is
  // converted so that it keeps its speed.
  void SetUnits(int units);
  int Live() const { return live; }

 private:
  int32_t live;
};

// The units choice of the varispeed screen: every change tells the screen.
class VariSpeedUnitsField : public ValueField {
 public:
  VariSpeedUnitsField(int id, int column, int row, int width, char const* options, int value)
      : ValueField(id, column, row, width, options, value, 1) {}
  void SetValue(int value) override;
};
