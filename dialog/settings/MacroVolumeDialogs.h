// The drive of a macro file: FLOPPY, HARD (the boot volume) or SCSI (the
// save volume); each opens the file screen for that drive.
#pragma once

#include "dialog/frame/SelectionDialog.h"

// The volume id of a drive choice: 0 FLOPPY, 1 HARD, 2 SCSI (-1 when no
// save volume is mounted).
int MacroVolumeID(int choice);

// The drive choice itself: the chosen drive's file screen pushed, SCSI
// refused while no audio disk is mounted.
class MacroVolumeChoiceDialog : public SelectionDialog {
 public:
  int Accept() override;
  int InitialValue() override { return 0; }

 protected:
  explicit MacroVolumeChoiceDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  virtual Dialog* FileScreen(int volume) = 0;
  // After the file screen is pushed.
  virtual void Opened() {}
};

class SelectMacroSaveDialog : public MacroVolumeChoiceDialog {
 public:
  explicit SelectMacroSaveDialog(int popLevels) : MacroVolumeChoiceDialog(popLevels) {}
  char* FormatString() override;

 private:
  Dialog* FileScreen(int volume) override;
};

class SelectMacroLoadDialog : public MacroVolumeChoiceDialog {
 public:
  explicit SelectMacroLoadDialog(int popLevels) : MacroVolumeChoiceDialog(popLevels) {}
  char* FormatString() override;

 private:
  Dialog* FileScreen(int volume) override;
};

class SelectMacroDeleteDialog : public MacroVolumeChoiceDialog {
 public:
  explicit SelectMacroDeleteDialog(int popLevels) : MacroVolumeChoiceDialog(popLevels) {}
  char* FormatString() override;

 private:
  Dialog* FileScreen(int volume) override;
  void Opened() override;
};
