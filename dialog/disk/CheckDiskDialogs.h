// CHECK DISK and REPAIR DISK: the consistency check of one audio disk, which
// only counts what is wrong or also mends it, and the screen that steps
// through what it found.
#pragma once

#include "dialog/disk/InitDiskDialogs.h"
#include "dialog/frame/FieldDialog.h"

class Fault;
class ValueField;

class DiagnoseDiskDialog : public DiskDialog {
 public:
  DiagnoseDiskDialog(char const* title, char const* verb, int repair, int popLevels);
  ~DiagnoseDiskDialog() override;
  int Accept() override;
  Fault const* Faults() const { return fault; }

 private:
  char const* verb;
  int repair;
  Fault* fault;
};

class CheckDiskDialog : public DiagnoseDiskDialog {
 public:
  explicit CheckDiskDialog(int popLevels)
      : DiagnoseDiskDialog("CHECK DISK:", "CHECK", 0, popLevels) {}
};

class RepairDiskDialog : public DiagnoseDiskDialog {
 public:
  explicit RepairDiskDialog(int popLevels)
      : DiagnoseDiskDialog("REPAIR DISK:", "REPAIR", 1, popLevels) {}
};

// "DISK ERRORS:" over TOTAL, STRAY, TRUNC, XLINK and OTHER, one at a time.
class DiskErrorDialog : public FieldDialog {
 public:
  DiskErrorDialog(Fault const* fault, int popLevels) : FieldDialog(popLevels, 0, 0), fault(fault) {}
  void AddFields() override;

 private:
  Fault const* fault;
  ValueField* field = nullptr;
  char options[96] = {};
};
