// A title and up to seven lines of options, the lines scrolled one at a time
// through the second LCD row. Line 0 is the title; columns 14 and 15 of the
// title row carry the scroll marks.
#pragma once

#include "dialog/frame/Dialog.h"

class WheelCounter;

class MultiSelectionDialog : public CursorDialog {
 public:
  static constexpr int kOptions = 10;
  static constexpr int kLines = 8;
  static constexpr int kLineSize = 20;
  static constexpr int kSelectionSize = 20;

  MultiSelectionDialog(int popLevels, unsigned cancelCode1, unsigned cancelCode2);
  ~MultiSelectionDialog() override;
  char* Selection() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Strip(unsigned event, unsigned position) override;
  void ShowCursor() override;
  void Refresh() override;
  virtual char* FormatString() = 0;
  virtual int InitialValue() = 0;
  // Clamped to the options; the line shown follows. Does not redraw.
  virtual void SetValue(int value);
  int Value() const { return current; }
  int OptionCount() const { return count; }
  int CurrentLine() const { return currentLine; }

 private:
  void Choose(int option);

  int32_t current = 0;
  int32_t count = 0;
  int32_t column[kOptions] = {};
  int32_t row[kOptions] = {};
  char hotKey[kOptions] = {};
  char lines[kLines][kLineSize] = {};
  int32_t currentLine = 0;
  int32_t lastLine = 0;
  int32_t perLine[kLines] = {};
  WheelCounter* wheel;
  char selection[kSelectionSize] = {};
};
