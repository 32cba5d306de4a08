// ENABLE DISK ID: which SCSI ids 0 to 6 the recorder scans and uses; and
// MAKE PORTABLE: the mounted disks converted to the form other machines
// and older software read.
#pragma once

#include "dialog/frame/FieldDialog.h"

class ValueField;

class EnableDiskIDDialog : public FieldDialog {
 public:
  explicit EnableDiskIDDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;
  char* Selection() override;

 private:
  ValueField* ids[7] = {};
  char text[4] = {};
};

class MakeDiskPortableDialog : public FieldDialog {
 public:
  explicit MakeDiskPortableDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;

 private:
  ValueField* answer = nullptr;
};
