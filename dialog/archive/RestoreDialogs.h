// The restore chain's first screens (the drive that holds the backup, then
// what is restored), the twin chains that delete or recover backups on a
// medium, and the switch of the tape drives' data compression.
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/TapeDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"

class ValueField;

class RestoreFromDialog : public ArchiveDeviceDialog {
 public:
  explicit RestoreFromDialog(int popLevels);
  ~RestoreFromDialog() override;
  void Initialize() override;
  int Accept() override;
};

class RestoreChoiceDialog : public FieldDialog {
 public:
  explicit RestoreChoiceDialog(int popLevels);
  ~RestoreChoiceDialog() override;
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* choiceField = nullptr;
  // The meaning of each value of the field, by the program's switches.
  enum Choice : int { kFromLBA, kSubset, kSelected, kAll };
  Choice choices[4] = {};
};

// Deleting backups from a medium, and recovering data sets from one.
class DiscardBackupDialog : public ArchiveDeviceDialog {
 public:
  explicit DiscardBackupDialog(int popLevels);
  ~DiscardBackupDialog() override;
  void Initialize() override;
  int Accept() override;
};

class SalvageBackupDialog : public ArchiveDeviceDialog {
 public:
  explicit SalvageBackupDialog(int popLevels);
  ~SalvageBackupDialog() override;
  void Initialize() override;
  int Accept() override;
};

class DiscardDataSetsDialog : public TapeDialog {
 public:
  explicit DiscardDataSetsDialog(int popLevels);
  ~DiscardDataSetsDialog() override;
  void Initialize() override;
};

class SalvageDataSetsDialog : public TapeDialog {
 public:
  explicit SalvageDataSetsDialog(int popLevels);
  ~SalvageDataSetsDialog() override;
  void Initialize() override;
};

class TapeOptimizationDialog : public SelectionDialog {
 public:
  explicit TapeOptimizationDialog(int popLevels);
  ~TapeOptimizationDialog() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override;
};
