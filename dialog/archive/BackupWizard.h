// The backup wizard: from "BACKUP TO:" over the project choice, grouping,
// type, range, fill, name and mode screens to the run. Each screen stores
// its answer and pushes the next with its pop levels plus one, so that the
// run closes the whole chain when it completes; the BACKUP key cancels the
// choice screens, which closes the chain too.
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/SelectedProjectsDialog.h"

class DefinedProjectIDField;
class ProjectNameField;
class ValueField;

class BackupToDialog : public ArchiveDeviceDialog {
 public:
  explicit BackupToDialog(int popLevels);
  ~BackupToDialog() override;
  void Initialize() override;
  int Accept() override;

 private:
  // The folder in the system disk's "Temp" a disc backup is staged in.
  void StageOnSystemDisk();
};

class BackupChoiceDialog : public FieldDialog {
 public:
  explicit BackupChoiceDialog(int popLevels);
  ~BackupChoiceDialog() override;
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* choice = nullptr;
};

class BackupSelectedDialog : public SelectedProjectsDialog {
 public:
  explicit BackupSelectedDialog(int popLevels);
  ~BackupSelectedDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
};

class BackupGroupingDialog : public SelectionDialog {
 public:
  explicit BackupGroupingDialog(int popLevels);
  ~BackupGroupingDialog() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
};

class BackupTypeDialog : public FieldDialog {
 public:
  explicit BackupTypeDialog(int popLevels);
  ~BackupTypeDialog() override;
  int Accept() override;
  void AddFields() override;
  bool ShortList() const { return shortList; }

 private:
  ValueField* choice = nullptr;
  bool shortList = false;
};

class BackupRangeDialog : public SelectionDialog {
 public:
  explicit BackupRangeDialog(int popLevels);
  ~BackupRangeDialog() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
};

class BackupLinearDialog : public FieldDialog {
 public:
  explicit BackupLinearDialog(int popLevels);
  ~BackupLinearDialog() override;
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* choice = nullptr;
};

class BackupNameDialog : public FieldDialog {
 public:
  explicit BackupNameDialog(int popLevels);
  ~BackupNameDialog() override;
  int Accept() override;
  void AddFields() override;

 private:
  ProjectNameField* name = nullptr;
  char text[20] = {};
};

class BackupModeDialog : public SelectionDialog {
 public:
  explicit BackupModeDialog(int popLevels);
  ~BackupModeDialog() override;
  void Initialize() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
};

class BackupMenuDialog : public FieldDialog {
 public:
  explicit BackupMenuDialog(int popLevels);
  ~BackupMenuDialog() override;
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* choice = nullptr;
};
