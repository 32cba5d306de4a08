// The disk screens that ask one number of two digits under a title; what a
// recorded macro keeps of them is the two digits.
#pragma once

#include "dialog/frame/FieldDialog.h"

class NumericField;

class TwoDigitDialog : public FieldDialog {
 public:
  explicit TwoDigitDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  char* Selection() override;

 protected:
  // The title, the second line with the number's place at column, and the
  // number with its range.
  void AddNumber(char const* title, char const* line1, int column, long value, long minimum,
                 long maximum);
  long Number(long otherwise) const;

  NumericField* field = nullptr;

 private:
  char text[24] = {};
};
