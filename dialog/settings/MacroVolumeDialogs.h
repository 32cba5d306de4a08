// The drive of a macro file: FLOPPY, HARD (the boot volume) or SCSI (the
// save volume); each opens the file screen for that drive.
#pragma once

#include "dialog/frame/SelectionDialog.h"

// The volume id of a drive choice: 0 FLOPPY, 1 HARD, 2 SCSI (-1 when no
// save volume is mounted).
int MacroVolumeID(int choice);

class SelectMacroSaveDialog : public SelectionDialog {
 public:
  explicit SelectMacroSaveDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
};

class SelectMacroLoadDialog : public SelectionDialog {
 public:
  explicit SelectMacroLoadDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
};

class SelectMacroDeleteDialog : public SelectionDialog {
 public:
  explicit SelectMacroDeleteDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
};
