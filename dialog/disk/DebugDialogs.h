// The debug screens of the diagnostics menu: the debug switches and the
// size of the on-screen debug list, a viewer of the captured debug text,
// and the save of the on-screen lines into a file.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/FileDialogs.h"

class NumericField;
class ValueField;

class ConfigureDebugDialog : public FieldDialog {
 public:
  explicit ConfigureDebugDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;
  char* Selection() override;

 private:
  ValueField* systemField = nullptr;
  ValueField* scsiField = nullptr;
  NumericField* linesField = nullptr;
  ValueField* syncField = nullptr;
  char selection[48] = {};
};

// Scrolls through the capture ring line by line and sideways.
class ShowDebugDialog : public TwoLineDialog {
 public:
  static constexpr int kLineSize = 256;
  static constexpr int kMaxOffset = 254;

  explicit ShowDebugDialog(int popLevels) : TwoLineDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void Refresh() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;

  void Home();
  void End();
  void Forward();
  void Backward();
  int Offset() const { return offset; }
  char const* TopLine() const { return top; }
  char const* BottomLine() const { return bottom; }

 private:
  void Clear();

  int offset = 0;
  char top[kLineSize] = {};
  char bottom[kLineSize] = {};
  char* topStart = nullptr;
  char* bottomStart = nullptr;
  char* next = nullptr;
};

// Nothing constructs it; it writes the on-screen lines under the name.
class SaveDebugDialog : public FileSaveAsDialog {
 public:
  using FileSaveAsDialog::FileSaveAsDialog;
  int SaveAs(char const* name) override;
};
