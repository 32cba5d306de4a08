// The recall-locate screen: a locate point's number is entered and the
// transport is located to it.
#pragma once

#include "dialog/FieldDialog.h"

class NumericField;

class RecallLocDialog : public FieldDialog {
 public:
  RecallLocDialog(int popLevels, char const* title, int cancelCode);
  void AddFields() override;
  // An undefined point leaves the screen up.
  int Accept() override;

 private:
  char const* title;
  NumericField* id = nullptr;
};
