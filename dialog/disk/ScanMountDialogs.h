// SCAN SCSI BUS: what answers at ids 0 to 7 (vendor, kind, product, firmware
// revision and serial number), browsed with two fields; and MOUNT / UNMOUNT,
// the mount procedure from the disk menu, which offers on unmount to make
// the disks portable.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/Shorthands.h"
#include "dialog/frame/SpecialFields.h"

class ScanSCSIDialog : public FieldDialog, public ScanDetailOwner {
 public:
  // The key that opens the screen closes it too.
  explicit ScanSCSIDialog(int popLevels) : FieldDialog(popLevels, kScanSCSIKey, 0) {}
  void Initialize() override;
  void AddFields() override;
  // The id's details on both rows, for the id and detail fields' values.
  void ShowDetail() override;

 private:
  struct Device {
    char vendor[9] = {};
    char product[17] = {};
    char revision[5] = {};
    char kind[5] = {};
    char serial[17] = {};
  };
  Device devices[8];
  bool scanned = false;
};

class MountFilesystemDialog : public SelectionDialog {
 public:
  explicit MountFilesystemDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;

 private:
  [[maybe_unused]] int stationFlag = 0;
  char text[40] = {};
};
