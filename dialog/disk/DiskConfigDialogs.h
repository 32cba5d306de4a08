// DISK MODE: how the tracks are spread over the audio disks (one span, a
// single disk, two mirrored disks or custom groups of disks), chosen,
// confirmed, stored in the preferences and put in force by an unmount and a
// mount under the new configuration. Nothing is stored before the last
// question is answered YES.
#pragma once

#include <cstddef>

#include "dialog/disk/TwoDigitDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"

class NumericField;
class ValueField;

class ConfigureDisksDialog : public FieldDialog {
 public:
  explicit ConfigureDisksDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;
  char* Selection() override;
  // The configuration in force as a mode value: 4 with a single disk set
  // is 132 (a mirrored machine's master is its single disk too).
  static int CurrentMode();

 private:
  ValueField* field = nullptr;
  int modes[8] = {};
  char text[20] = {};
};

class CustomTracksDialog : public TwoDigitDialog {
 public:
  explicit CustomTracksDialog(int popLevels) : TwoDigitDialog(popLevels) {}
  void AddFields() override;
  int Accept() override;
};

class CustomGroupingDialog : public FieldDialog {
 public:
  explicit CustomGroupingDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;
  char* Selection() override;

 private:
  ValueField* groups[7] = {};
  char text[4] = {};
};

// The disks of ids 0 to 6 as the scan found them, with a label each.
struct DiskEntryList {
  static constexpr int kEntries = 32;
  struct Entry {
    int id = 0;
    char letter[2] = {};
    char label[15] = {};
  };
  // Scans the bus; with disabled set, disabled ids are entries too (labelled
  // "DISABLED"); with reset set, each disk's volume object is rebuilt first.
  void Scan(bool listDisabled, bool reset);
  int IndexOf(int id) const;
  int count = 0;
  Entry entries[kEntries];
};

class SelectDiskDialog : public FieldDialog {
 public:
  explicit SelectDiskDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  void Initialize() override;
  void Refresh() override;
  int Accept() override;
  char* Selection() override;
  void AdjustValue(int value);

 private:
  NumericField* field = nullptr;
  DiskEntryList list;
  char text[24] = {};
};

// A disk configuration's last question, NO first; it reads CONFIGURING
// while the configuration is put in force.
class DiskConfigConfirmDialog : public SelectionDialog {
 public:
  explicit DiskConfigConfirmDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }

 protected:
  virtual void Question(char* text, size_t size) const = 0;
  void Configuring();

 private:
  int configuring = 0;
  char text[48] = {};
};

class ConfigureDisksConfirmDialog : public DiskConfigConfirmDialog {
 public:
  ConfigureDisksConfirmDialog(int mode, int singleDiskId, int popLevels)
      : DiskConfigConfirmDialog(popLevels), mode(mode), singleDiskId(singleDiskId) {}
  int Accept() override;

 private:
  void Question(char* text, size_t size) const override;

  int mode;
  int singleDiskId;
};

// DUAL DISK: the master and the slave disk.
class DiskMirrorDialog : public FieldDialog {
 public:
  explicit DiskMirrorDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  void Initialize() override;
  void Refresh() override;
  int Accept() override;
  char* Selection() override;
  void AdjustValue(int value);

 private:
  NumericField* master = nullptr;
  NumericField* slave = nullptr;
  DiskEntryList list;
  char text[24] = {};
};

class DiskMirrorConfirmDialog : public DiskConfigConfirmDialog {
 public:
  DiskMirrorConfirmDialog(int masterId, int slaveId, int popLevels)
      : DiskConfigConfirmDialog(popLevels), masterId(masterId), slaveId(slaveId) {}
  int Accept() override;

 private:
  void Question(char* text, size_t size) const override;

  int masterId;
  int slaveId;
};

// The custom choices last accepted in this run (24 tracks, no groups at
// first); the confirmation stores them.
int DiskConfig_NewCustomTracksPerDisk();
int DiskConfig_NewCustomGroupMask(int group);
// Back to the start values, as after a start of the program.
void DiskConfig_ForgetCustom();
