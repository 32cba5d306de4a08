// Disk options of one setting each: seamless punching with 64 KB clusters
// and synchronous SCSI transfers (the latter takes effect at the next
// mount, which its message says).
#pragma once

#include "dialog/frame/SelectionDialog.h"

class Seamless64kDialog : public SelectionDialog {
 public:
  explicit Seamless64kDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Accept() override;

 private:
  char text[40] = "SEAMLESS 64K:\n&DISABLED &ENABLED";
};

class SynchronousSCSIDialog : public SelectionDialog {
 public:
  explicit SynchronousSCSIDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Accept() override;

 private:
  char text[40] = "SYNCHRONOUS SCSI\n&DISABLED &ENABLED";
};
