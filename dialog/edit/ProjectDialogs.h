// Choosing, creating, naming, copying, deleting and renumbering projects.
// Each screen ends in one project operation of the controller, run under
// the busy indicator.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/TextChoiceDialog.h"

class NumericField;
class TextField;

// A project number on line 0 and, on line 1, what that number holds.
class ProjectNumberDialog : public FieldDialog {
 public:
  using FieldDialog::FieldDialog;
  char* Selection() override;
  void Initialize() override;
  // The number field's change callback.
  virtual void SetProjectID(int project);

 protected:
  void AddNumber(NumericField* field);
  int Number() const;
  // The question and then "ARE YOU SURE?", NO preselected: true for two YES.
  bool ConfirmTwice(char const* question) const;

 private:
  NumericField* number = nullptr;
};

class GotoProjectDialog : public ProjectNumberDialog {
 public:
  // cancellable 0: the screen can be left only by choosing a project.
  GotoProjectDialog(int cancellable, int popLevels);
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void Refresh() override;
  void AddFields() override;
  void SetProjectID(int project) override;

 private:
  int32_t cancellable;
};

class CreateProjectDialog : public FieldDialog {
 public:
  CreateProjectDialog(int cancellable, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;
  int NewProject() const { return newProject; }

 private:
  int32_t cancellable;
  int32_t newProject = 0;
  TextField* name = nullptr;
  char line0[20] = {};
  char buffer[17] = {};
};

class NameProjectDialog : public FieldDialog {
 public:
  explicit NameProjectDialog(int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;
  void SetProjectID(int project);

 private:
  NumericField* number = nullptr;
  TextField* name = nullptr;
};

class CopyLocalProjectDialog : public FieldDialog {
 public:
  explicit CopyLocalProjectDialog(int popLevels);
  void Initialize() override;
  int Accept() override;
  void AddFields() override;

 private:
  int32_t destination = 0;
  TextField* name = nullptr;
  char line0[20] = {};
  char baseName[14] = {};
  char proposed[20] = {};
};

class DeleteProjectDialog : public ProjectNumberDialog {
 public:
  explicit DeleteProjectDialog(int popLevels);
  int Accept() override;
  void AddFields() override;
};

class RenumberProjectDialog : public ProjectNumberDialog {
 public:
  explicit RenumberProjectDialog(int popLevels);
  int Accept() override;
  void AddFields() override;

 private:
  char line0[20] = {};
};

// A copy menu of one entry; nothing opens it (COPY PROJECT opens the local
// copy itself).
class CopyProjectDialog : public TextChoiceDialog {
 public:
  explicit CopyProjectDialog(int popLevels);
  int Accept() override;
};

// A place for copying to another machine: it shows nothing and stays open
// until cancelled. Nothing opens it.
class NetCopyProjectDialog : public FieldDialog {
 public:
  explicit NetCopyProjectDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  int Accept() override { return Continue(); }
  void AddFields() override {}
  void SetTargetID(int) {}
};

// "PROJECT:" and a name: the text a project number shows on line 1.
void M_ProjectLine(char* line, int size, int project);
