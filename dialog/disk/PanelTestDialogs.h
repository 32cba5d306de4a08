// Service tests of the panels: the meter bridge and the per-track lamps in
// patterns, the lamps of the remote row by row, and every key of the remote
// pressed once. They write only the display model.
#pragma once

#include <cstddef>
#include <vector>

#include "dialog/frame/Dialog.h"
#include "dialog/frame/FieldDialog.h"

class NumericField;

// The code of a button name, 0 when no button has it.
unsigned DIAG_ButtonCode(char const* name);

// The meter and lamp tests: the pattern is drawn every tick and, while the
// sweep runs, steps on every fifth; PLAY starts the sweep again from the first
// mode, STOP stops it and then steps through the modes by hand.
class PanelSweepDialog : public TwoLineDialog {
 public:
  int ButtonPress(unsigned code) override;
  int Tick() override;
  virtual void SetMode(unsigned mode) = 0;

  int Mode() const { return mode; }
  int Row() const { return row; }
  int Column() const { return column; }
  bool Sweeping() const { return automatic; }

 protected:
  PanelSweepDialog(int popLevels, int firstMode);
  // The pattern and both LCD rows for the present mode, row and column.
  virtual void Draw() = 0;
  virtual void Sweep() = 0;
  // The last column LEFT and RIGHT wrap at.
  virtual int LastColumn() const = 0;
  // One step of pos from 0 up to last and back down; true when it is back at
  // 0 and the next round starts upwards.
  bool Bounce(int& pos, int last);

  int const firstMode;
  int mode;
  int row = 0;
  int column = 0;
  bool automatic = true;
  bool up = true;
  int counter = 0;
};

class MeterTestDialog : public PanelSweepDialog {
 public:
  static constexpr int kRows = 26;

  explicit MeterTestDialog(int popLevels);
  ~MeterTestDialog() override = default;
  void Initialize() override;
  void Finish() override;
  int ButtonPress(unsigned code) override;
  void SetMode(unsigned mode) override;

 private:
  void Lamps(int column, int row, int on) const;
  void DrawColumn(int column, int shownRow, bool lit) const;
  void Draw() override;
  void Sweep() override;
  int LastColumn() const override { return columns - 1; }

  int columns;
  int savedBitmask;
};

class LedTestDialog : public PanelSweepDialog {
 public:
  explicit LedTestDialog(int popLevels);
  ~LedTestDialog() override = default;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  void SetMode(unsigned mode) override;
  void SetRow(unsigned row);

  int Rows() const { return static_cast<int>(table.size()); }
  std::vector<unsigned> const& TableRow(int r) const { return table[static_cast<size_t>(r)]; }

 private:
  int Last() const { return static_cast<int>(table[static_cast<size_t>(row)].size()) - 1; }
  void Draw() override;
  void Sweep() override;
  int LastColumn() const override { return Last(); }

  std::vector<std::vector<unsigned>> table;
};

class KeyTestDialog : public FieldDialog {
 public:
  explicit KeyTestDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  void SetButtonIndex(int n);

  int Remaining() const { return remaining; }
  int TableLength() const { return static_cast<int>(keys.size()); }

 private:
  std::vector<unsigned> keys;
  bool toPress[524] = {};
  int remaining = 0;
  NumericField* number = nullptr;
};
