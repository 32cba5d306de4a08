// Time-offset screens: an offset is entered and the transport is located to
// the base time plus or minus it.
#pragma once

#include "SampleNumber.h"
#include "dialog/SMPTEDialog.h"

class AddTimeDialog : public SMPTEDialog {
 public:
  AddTimeDialog(SampleNumber base, int popLevels, int cancelCode);
  int Accept() override;

 protected:
  AddTimeDialog(char const* title, SampleNumber base, int popLevels, int cancelCode, int direction);

 private:
  SampleNumber base;
  int32_t direction;
};

class SubtractTimeDialog : public AddTimeDialog {
 public:
  SubtractTimeDialog(SampleNumber base, int popLevels, int cancelCode);
};
