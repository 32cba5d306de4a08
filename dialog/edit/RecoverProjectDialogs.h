// Project recovery: audio files whose headers name a project but that no
// project uses any more, gathered into a new project; and where the search
// for a new project's number starts.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/PrefsChoiceDialog.h"
#include "dialog/frame/SelectionDialog.h"

class NumericField;

// "NEW PROJ NUMBER:" FROM 1 or FROM CUR.
MORVU_PREFS_CHOICE_CLASS(NewProjectNumberDialog)

// "AUDIO FILES FROM" DISK UTIL (files the disk utilities marked) or STRAY.
class RecoverProjectFromDialog : public SelectionDialog {
 public:
  explicit RecoverProjectFromDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  int Accept() override;
  int IsOrphanFile(DirEntry* entry) const override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
};

// Which project's stray files: those no project uses.
class RecoverSelectedProjectDialog : public FieldDialog {
 public:
  explicit RecoverSelectedProjectDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  int Accept() override;
  int IsOrphanFile(DirEntry* entry) const override;
  void AddFields() override;

 private:
  NumericField* project = nullptr;
};

// Whether the new project starts as a copy of the files' project.
class RecoverMergeProjectDialog : public SelectionDialog {
 public:
  RecoverMergeProjectDialog(int project, int popLevels)
      : SelectionDialog(popLevels, 0, 0), project(project) {}
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 1; }
  int Project() const { return project; }

 private:
  int32_t project;
  char text[48] = {};
};

// "ARE YOU SURE?", then the recovery and the waveform rebuild.
class RecoverProjectDialog : public SelectionDialog {
 public:
  RecoverProjectDialog(int project, int merge, int popLevels)
      : SelectionDialog(popLevels, 0, 0), project(project), merge(merge) {}
  void Initialize() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Project() const { return project; }
  int Merge() const { return merge; }

 private:
  int32_t project;
  int32_t merge;
  bool asking = false;
};
