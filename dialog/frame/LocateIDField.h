// A field that chooses one locate point of the current song by its id:
// two typed digits, UP and DOWN through the points in time order, the
// wheel, a letter for a name, or MARK IN, MARK OUT and MARK REF.
#pragma once

#include "dialog/frame/Field.h"

class WheelCounter;

class LocateIDField : public Field {
 public:
  LocateIDField(int id, int column, int row, int width, int allFlag);
  ~LocateIDField() override;
  void Initialize(Dialog* dialog) override;
  int ButtonPress(unsigned code) override;
  void Wheel(int ticks) override;
  void Show() const override;

  // The sorted point i (none when negative or absent: id 0), or an id that
  // need not exist; both report the id to the dialog.
  void SetIndex(int i);
  void SetID(int id);
  // Characters of the reserved name of the id, else 2 for two digits.
  int IDWidth() const;
  int PointID() const { return pointID; }
  int PointIndex() const { return pointIndex; }
  // Nonzero: STARTMARK, LFOA, FFOA, REC-IN and REC-OUT can be chosen too.
  void AllFlag(int flag) { allFlag = flag; }
  // Required before Initialize.
  void FuncPtr(FieldCallback callback) { changed = callback; }

 private:
  bool Eligible(int index) const;
  void Redraw() const;

  int32_t pointID = 0;
  int32_t pointIndex = 0;
  int32_t digitFlag = 0;
  WheelCounter* wheel;
  FieldCallback changed = nullptr;
  int32_t allFlag;
};
