// A title and up to seven lines of options, the lines scrolled one at a time
// through the second LCD row. Line 0 is the title; columns 14 and 15 of the
// title row carry the scroll marks.
#pragma once

#include "dialog/frame/SelectionDialog.h"

class MultiSelectionDialog : public MarkedOptionsDialog {
 public:
  static constexpr int kLines = 8;
  static constexpr int kLineSize = 20;

  using MarkedOptionsDialog::MarkedOptionsDialog;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  void ShowCursor() override;
  void Refresh() override;
  // Clamped to the options; the line shown follows. Does not redraw.
  void SetValue(int value) override;
  int CurrentLine() const { return currentLine; }

 private:
  void Choose(int option);

  char lines[kLines][kLineSize] = {};
  int32_t currentLine = 0;
  int32_t lastLine = 0;
  int32_t perLine[kLines] = {};
};
