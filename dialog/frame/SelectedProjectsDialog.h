// The screen on which the projects a chain works on are selected one by one.
#pragma once

#include "dialog/frame/FieldDialog.h"

class DefinedProjectIDField;
class Project;

// "PROJ:xxx #SEL:xx": the project picked by number, its name on row 1
// ("UNUSED" for one never made, "UNTITLED" for a blank name), "+" when it is
// selected, and the count of selected projects. Each chain marks projects
// with its own keys and checks.
class SelectedProjectsDialog : public FieldDialog {
 public:
  explicit SelectedProjectsDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  void Refresh() override;
  void SetProjectID(int n);

 protected:
  // The number shown and its project (null for a number out of range).
  int ShownNumber() const;
  Project* ShownProject() const;

 private:
  DefinedProjectIDField* project = nullptr;
};
