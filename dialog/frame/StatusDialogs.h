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

// What the two status screens share: the archiver waiting for the answer
// (CANCEL aborts its run) and the field of the set shown.
class CatalogStatusDialog : public FieldDialog {
 public:
  int Cancel() override;

 protected:
  CatalogStatusDialog(ArchiverTask* archiver, int popLevels)
      : FieldDialog(popLevels, 0, 0), archiver(archiver) {}
  // The set the set field names; null when the catalogue has no such set.
  ::DataSet* Shown() const;

  ArchiverTask* archiver;
  NumericField* setField = nullptr;
};

class DataSetStatusDialog : public CatalogStatusDialog {
 public:
  // The modes of the second row.
  enum : int { kName, kDate, kProj, kTrks, kSize, kDisk, kStat, kType, kFirstGroup };

  DataSetStatusDialog(ArchiverTask* archiver, int popLevels)
      : CatalogStatusDialog(archiver, popLevels) {}
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void Refresh() override;
  void AddFields() override;

  void SetDataSetID(int n);
  void SetMode(int mode);
  // The size of that many blocks and their track-minutes, 16 characters.
  static void ShowSize(char* text, unsigned long blocks);

 private:
  int LastMode() const;
  // The cluster rule; false (message shown) when the set cannot be restored.
  bool ClusterCheck(::DataSet const* set) const;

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

class ProjectStatusDialog : public CatalogStatusDialog {
 public:
  ProjectStatusDialog(ArchiverTask* archiver, int popLevels)
      : CatalogStatusDialog(archiver, popLevels) {}
  void Initialize() override;
  int Wheel(int movement, unsigned counter) override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void Refresh() override;
  void AddFields() override;

  void SetDataSetID(int n);
  void SetProjectID(int n);

 private:
  void ShowFocused();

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
