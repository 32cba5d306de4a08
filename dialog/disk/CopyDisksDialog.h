// CLONE MORVU DISK: one audio disk copied onto another, file by file (the
// used clusters only, which fits a smaller destination) or sector by
// sector (an exact image). The audio disks must be unmounted first.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "file/filelib/records/ProgressReporter.h"

class ValueField;

// The copy's progress on the LCD.
class DiskCopyReporter : public ProgressReporter {
 public:
  DiskCopyReporter(int source, int destination) : source(source), destination(destination) {}
  int Report(long long microsecondsLeft) override;
  int Report(unsigned long blocks, long long microseconds) override {
    return ProgressReporter::Report(blocks, microseconds);
  }
  int Report(DirEntry const* entry, int code) override;
  using ProgressReporter::Report;

 private:
  int source, destination;
};

class CopyDisksDialog : public FieldDialog {
 public:
  static constexpr int kNoDisk = 7;
  explicit CopyDisksDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
  char* Selection() override;
  static int Scan(int id);
  int CopyDisk(int source, int destination, int exact);

 private:
  ValueField* sourceField = nullptr;
  ValueField* copyField = nullptr;
  char text[40] = {};
};
