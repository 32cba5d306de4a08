// Numeric fields tied to the machine: the varispeed factor, the SCSI id and
// detail level of a bus scan, a track chosen
// with the track keys, a track pair, a project number (any, or only those
// that exist) and a paste point.
#pragma once

#include "dialog/frame/NumericField.h"

// What the varispeed factor field asks of the screen it sits on.
class VariSpeedFactorOwner {
 public:
  virtual ~VariSpeedFactorOwner() = default;
  virtual int LimitFactor(int factor) const = 0;
  virtual void SetFactor(int factor, int force) = 0;
};

// What the bus scan's fields ask of the screen they sit on.
class ScanDetailOwner {
 public:
  virtual ~ScanDetailOwner() = default;
  virtual void ShowDetail() = 0;
};

// Of a varispeed dialog: each value is limited and applied by it.
class VariSpeedFactorField : public NumericField {
 public:
  VariSpeedFactorField(int id, int column, int row, int width, long value, long minimum,
                       long maximum, unsigned format);
  void SetValue(long value) override;
};

// A field of a bus scan: each new value redraws the scan's detail lines.
class ScanRedrawField : public NumericField {
 public:
  ScanRedrawField(int id, int column, int row, int width, long value, long minimum, long maximum);
  void SetValue(long value) override;
};

// The SCSI id and the detail level of a bus scan.
class ScanSCSIIDField : public ScanRedrawField {
 public:
  using ScanRedrawField::ScanRedrawField;
};

class ScanDetailField : public ScanRedrawField {
 public:
  using ScanRedrawField::ScanRedrawField;
};

// A track 1-48 (0 none when allowed); while it is the value, its track and
// EDIT lamps are lit.
class TrackSelectField : public NumericField {
 public:
  TrackSelectField(int id, int column, int row, int width, int maximum, long value, int noneAllowed,
                   int logicalFlag);
  void SetFocus() override;
  void LoseFocus() override;
  int ButtonPress(unsigned code) override;
  void SetValue(long value) override;
  // The partner takes every value this one takes; one way only.
  void MatchField(TrackSelectField* partner) { this->partner = partner; }

 private:
  void Lamps(long track, int on) const;

  int32_t logicalFlag;
  TrackSelectField* partner = nullptr;
};

// A pair index from 0: pair k is tracks 2k + 1 and 2k + 2, both lit.
class TrackPairSelectField : public NumericField {
 public:
  TrackPairSelectField(int id, int column, int row, int width, int trackCount, long pair);
  void Initialize(Dialog* dialog) override;
  int ButtonPress(unsigned code) override;
  void Show() const override;
  void SetValue(long value) override;
  void ValueToText() override;

 private:
  void Lamps() const;

  int32_t trackCount;
};

// Projects 1-999, starting on the current one.
class ProjectIDField : public NumericField {
 public:
  ProjectIDField(int id, int column, int row, int width);
};

// The same, but UP, DOWN and the wheel step only over projects that exist.
class DefinedProjectIDField : public NumericField {
 public:
  DefinedProjectIDField(int id, int column, int row, int width);
  int ButtonPress(unsigned code) override;
  void Wheel(int ticks) override;

 private:
  // The first defined project beyond the value in the direction; 0 none.
  long Next(int up) const;
};

// Paste points 1 to maximum - 1, then the end of the list ("DONE?").
class PastePointField : public NumericField {
 public:
  PastePointField(int id, int column, int row, int maximum);
  void Show() const override;
  void SetValue(long value) override;
};
