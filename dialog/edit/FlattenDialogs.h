// Flattening projects into one file per track: whether to fill silence,
// which projects, the confirmation with the space needed, and the run. Two
// screens set the cluster fill ratio that lets an edited project flatten.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/MultiSelectionDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/SelectedProjectsDialog.h"
#include "dialog/frame/TextChoiceDialog.h"

class DefinedProjectIDField;
class ValueField;

// "FILL SILENCE?:" NO, GAPS or ALL; then whether the machine can flatten.
class FlattenFillSilenceDialog : public TextChoiceDialog {
 public:
  explicit FlattenFillSilenceDialog(int popLevels);
  int Accept() override;
};

// "FLATTEN PROJ:" SELECTED PROJS, CURRENT PROJECT or ALL PROJECTS.
class FlattenChoiceDialog : public FieldDialog {
 public:
  explicit FlattenChoiceDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* choice = nullptr;
};

// Projects picked one by one: "+" marks the shown one, the count follows.
class FlattenSelectedDialog : public SelectedProjectsDialog {
 public:
  explicit FlattenSelectedDialog(int popLevels) : SelectedProjectsDialog(popLevels) {}
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  // Whether the shown project may be flattened; tells why not.
  bool Check(int n);
};

// Confirms and flattens every selected project.
class FlattenDialog : public MessageDialog {
 public:
  FlattenDialog(char const* line0, char const* line1, int popLevels)
      : MessageDialog(line0, line1, popLevels) {}
  void Initialize() override;
};

// The cluster fill ratio: RECORD ONLY fills clusters to 85 %, RECORD +
// EDITS to 100 %, which lets an edited project flatten.
class FlattenRatioDialog : public MultiSelectionDialog {
 public:
  int Accept() override;
  char* FormatString() override { return text; }
  int InitialValue() override { return Ratio() == 100 ? 1 : 0; }

 protected:
  FlattenRatioDialog(char const* title, int popLevels);

 private:
  virtual int Ratio() const = 0;
  // Returns what Accept() returns.
  virtual int Store(int ratio) = 0;

  char text[48] = {};
};

class DefaultFileFlattenRatioDialog : public FlattenRatioDialog {
 public:
  explicit DefaultFileFlattenRatioDialog(int popLevels)
      : FlattenRatioDialog("DEF FLATTEN", popLevels) {}

 private:
  int Ratio() const override;
  int Store(int ratio) override;
};

class FileFlattenRatioDialog : public FlattenRatioDialog {
 public:
  explicit FileFlattenRatioDialog(int popLevels) : FlattenRatioDialog("FILE FLATTEN", popLevels) {}

 private:
  int Ratio() const override;
  int Store(int ratio) override;
};
