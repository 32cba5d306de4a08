// One time entered in the song's counter format: a title on one LCD row and
// a time field on the other. The dialog keeps and returns biased positions;
// the field shows them unbiased.
#pragma once

#include "SampleNumber.h"
#include "dialog/frame/FieldDialog.h"

class SampleField;

class SMPTEDialog : public FieldDialog {
 public:
  SMPTEDialog(char const* title, int popLevels, unsigned cancelCode1, unsigned cancelCode2,
              int timeRow);
  char* Selection() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  void AddFields() override;
  // Zero for an offset, else the song's start.
  virtual SampleNumber InitialTime();
  virtual void SetSMPTE(SampleNumber time);

  // Before the dialog is pushed: the time is an offset.
  void OffsetFlag(int flag) { offsetFlag = flag; }
  int OffsetFlag() const { return offsetFlag; }
  // Before the dialog is pushed: the counter format; else the song's.
  void DisplayMode(int mode) { displayMode = mode; }
  // 0 with "INVALID TIME" above the dialog when the field cannot be read.
  int IsValidSMPTE();
  // Exactly the time last set while the user has not edited it.
  SampleNumber GetSample() const;
  void IntToValue(int packed) const;
  int ValueToInt() const;
  SampleField* TimeField() const { return timeField; }

 private:
  char const* title;
  int32_t timeRow;
  SampleField* timeField = nullptr;
  int32_t offsetFlag = 0;
  int32_t displayMode = -1;
  int32_t timeSet = 0;
  SampleNumber setTime{0};
};
