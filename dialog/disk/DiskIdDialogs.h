// ENABLE DISK ID: which SCSI ids 0 to 6 the recorder scans and uses;
// MAKE PORTABLE: the mounted disks converted to the form other machines
// and older software read; and the Jaz cartridge's write protection, which
// no menu offers.
#pragma once

#include "dialog/disk/InitDiskDialogs.h"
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

// Write-protects (protect 1) or unprotects (0) the cartridge of a Jaz drive.
class JazCartridgeDialog : public DiskDialog {
 public:
  JazCartridgeDialog(char const* title, int protect, int popLevels)
      : DiskDialog(title, popLevels), protect(protect) {}
  int Accept() override;

 private:
  int protect;
};

class JazProtectDialog : public JazCartridgeDialog {
 public:
  explicit JazProtectDialog(int popLevels) : JazCartridgeDialog("PROTECT jaz:", 1, popLevels) {}
};

class JazUnprotectDialog : public JazCartridgeDialog {
 public:
  explicit JazUnprotectDialog(int popLevels) : JazCartridgeDialog("UN-PROT jaz:", 0, popLevels) {}
};
