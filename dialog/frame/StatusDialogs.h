// The catalogue of the medium in the archive drive, one data set (or one
// project of a set) at a time, while the archiver waits for its answer:
// the user marks what to restore, delete or recover; the marks are the
// catalogue's selected flags, which the archiver reads after the answer.
#pragma once

#include <functional>

#include "dialog/frame/FieldDialog.h"

class ArchiverTask;
class DataSet;
class NumericField;
class Project;
class StaticField;
class ValueField;

// The marking keys of the project screens: PLAY, MARK LOC or SPACE toggle
// the project's mark, MARK IN or PLUS set it, MARK OUT or MINUS clear it;
// where allowed is given, a mark is set only when it agrees (it may say
// why not). False for any other key (nothing changed).
bool ProjectMarkKey(unsigned code, Project* project, std::function<bool()> const& allowed = {});

class DataSetStatusDialog : public FieldDialog {
 public:
  // The modes of the second row.
  enum : int { kName, kDate, kProj, kTrks, kSize, kDisk, kStat, kType, kFirstGroup };

  DataSetStatusDialog(ArchiverTask* archiver, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  int Cancel() override;
  void Refresh() override;
  void AddFields() override;

  void SetDataSetID(int n);
  void SetMode(int mode);
  // The size of that many blocks and their track-minutes, 16 characters.
  static void ShowSize(char* text, unsigned long blocks);

 private:
  int LastMode() const;
  ::DataSet* Shown() const;
  // The cluster rule; false (message shown) when the set cannot be restored.
  bool ClusterCheck(::DataSet const* set) const;

  ArchiverTask* archiver;
  NumericField* setField = nullptr;
  ValueField* modeField = nullptr;
};

class DataSetProjectDialog : public FieldDialog {
 public:
  DataSetProjectDialog(::DataSet* dataSet, int popLevels);
  void Initialize() override;
  void AddFields() override;
  void SetProjectID(int n);

 private:
  ::DataSet* dataSet;
  NumericField* projectField = nullptr;
};

class ProjectStatusDialog : public FieldDialog {
 public:
  ProjectStatusDialog(ArchiverTask* archiver, int popLevels);
  void Initialize() override;
  int Wheel(int movement, unsigned counter) override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  int Cancel() override;
  void Refresh() override;
  void AddFields() override;

  void SetDataSetID(int n);
  void SetProjectID(int n);

 private:
  ::DataSet* Shown() const;
  void ShowFocused();

  ArchiverTask* archiver;
  NumericField* setField = nullptr;
  NumericField* projectField = nullptr;
};

// The space check shared by the status screens and the progress screen:
// 1 proceed, 0 stop, -1 nothing answered (the disks are too full; the
// message is shown).
int M_ArchiveSpaceAnswer(Dialog const* dialog, ArchiverTask* archiver);
// Of a space check that failed: the group's audio drive is there but too
// small. The missing size " XTRA REQ'D" goes into line, and is logged.
bool AudioDriveFull(int group, unsigned long missing, unsigned long absent, char* line, int size);
// The cluster rule of a set against the archive's cluster size: null when
// it may be restored, else the second line of "CAN'T RESTORE:".
char const* M_ClusterRefusal(::DataSet const* set, ArchiverTask const* archiver);
