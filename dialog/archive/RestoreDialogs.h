// The restore chain's first screens (the drive that holds the backup, then
// what is restored), the twin chains that delete or recover backups on a
// medium, and the switch of the tape drives' data compression.
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/TapeDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"

class ValueField;

// The drive a backup is read from, for a restore (whose list holds the
// tape drives) or a delete or recover (whose list does not).
class BackupSourceDialog : public ArchiveDeviceDialog {
 public:
  BackupSourceDialog(int popLevels, int accessMode, bool listTapes, char const* title);
  void Initialize() override;
};

class RestoreFromDialog : public BackupSourceDialog {
 public:
  explicit RestoreFromDialog(int popLevels);
  ~RestoreFromDialog() override;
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
class DiscardBackupDialog : public BackupSourceDialog {
 public:
  explicit DiscardBackupDialog(int popLevels);
  ~DiscardBackupDialog() override;
  int Accept() override;
};

class SalvageBackupDialog : public BackupSourceDialog {
 public:
  explicit SalvageBackupDialog(int popLevels);
  ~SalvageBackupDialog() override;
  int Accept() override;
};

// The run that deletes or recovers the backups picked, once it opens.
class BackupRunDialog : public TapeDialog {
 public:
  BackupRunDialog(char const* title, void (*run)(), int popLevels);
  void Initialize() override;

 private:
  void (*run)();
};

class DiscardDataSetsDialog : public BackupRunDialog {
 public:
  explicit DiscardDataSetsDialog(int popLevels);
  ~DiscardDataSetsDialog() override;
};

class SalvageDataSetsDialog : public BackupRunDialog {
 public:
  explicit SalvageDataSetsDialog(int popLevels);
  ~SalvageDataSetsDialog() override;
};

class TapeOptimizationDialog : public SelectionDialog {
 public:
  explicit TapeOptimizationDialog(int popLevels);
  ~TapeOptimizationDialog() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override;
};
