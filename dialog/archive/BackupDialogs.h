// The runs that start the archiver once the user has chosen everything: a
// backup sized and, by the settings, confirmed first; a restore of
// everything, of chosen data sets, of chosen projects or from a block
// address of the medium. The progress screen follows each run.
#pragma once

#include "dialog/frame/TapeDialog.h"
#include "dialog/frame/FieldDialog.h"

class NumericField;

class BackupDialog : public TapeDialog {
 public:
  BackupDialog(char const* title, int popLevels);
  ~BackupDialog() override;
  void Initialize() override;
  // The time question's estimate of a run of that many 512-byte blocks at
  // rate KB/s; a tape adds its load and its winding.
  static long EstimateMinutes(unsigned long blocks, long rate, bool tape);

 private:
  // True when the size or time question (if any) lets the run start.
  bool Proceed(unsigned long needed);
};

class RestoreDialog : public TapeDialog {
 public:
  // Every bit set: the restore starts at the catalogue.
  static constexpr unsigned long kFromCatalogue = 0xFFFFFFFFUL;

  RestoreDialog(char const* title, int restoreSelection, int popLevels);
  ~RestoreDialog() override;
  void Initialize() override;
  int RestoreSelection() const { return restoreSelection; }
  unsigned long StartBlock() const { return startBlock; }

 protected:
  int restoreSelection;
  uint32_t startBlock = 0xFFFFFFFFU;
};

class RestoreAllDialog : public RestoreDialog {
 public:
  explicit RestoreAllDialog(int popLevels);
  ~RestoreAllDialog() override;
};
class RestoreDataSetsDialog : public RestoreDialog {
 public:
  explicit RestoreDataSetsDialog(int popLevels);
  ~RestoreDataSetsDialog() override;
};
class RestoreProjectsDialog : public RestoreDialog {
 public:
  explicit RestoreProjectsDialog(int popLevels);
  ~RestoreProjectsDialog() override;
};
class RestoreLBATapeDialog : public RestoreAllDialog {
 public:
  RestoreLBATapeDialog(unsigned long startBlock, int popLevels);
  ~RestoreLBATapeDialog() override;
};

// The block address a restore starts from.
class RestoreLBADialog : public FieldDialog {
 public:
  explicit RestoreLBADialog(int popLevels);
  ~RestoreLBADialog() override;
  void AddFields() override;
  int Accept() override;

 private:
  NumericField* lbaField = nullptr;
};
