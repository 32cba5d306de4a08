// A screen of up to ten fields on the two LCD rows. One editable field has
// the focus and gets the keys, wheel and strip; the dialog moves the focus,
// accepts and cancels.
#pragma once

#include "dialog/frame/Dialog.h"

class Field;
class ScrollingStaticField;
class ValueField;

class FieldDialog : public CursorDialog {
 public:
  static constexpr int kFields = 10;

  FieldDialog(int popLevels, unsigned cancelCode1, unsigned cancelCode2)
      : CursorDialog(popLevels, cancelCode1, cancelCode2) {}
  ~FieldDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Strip(unsigned event, unsigned position) override;
  void ShowCursor() override;
  void Refresh() override;
  // Creates the fields with new and hands them to AddField; called once,
  // from Initialize, on a clear LCD.
  virtual void AddFields() = 0;

  // A null field or an eleventh is logged and not taken.
  void AddField(::Field* field);
  // The screen that picks one of a few: `title` on row 0 (none when null)
  // and the options, one at a time, across row 1, opening on `first`.
  ValueField* AddChoice(char const* title, char const* options, int first);
  // A question on both rows answered after the second row's text: NO, shown
  // first, or YES.
  ValueField* AddNoYesQuestion(char const* line0, char const* line1);
  // A picker's screen: `title` on row 0 and the selected name, scrolling,
  // across row 1 (field `id`).
  ScrollingStaticField* AddNameRow(char const* title, int id = 1);
  // The first field with the id, or null.
  ::Field* Field(int id) const;
  ::Field* CurField() const { return focus >= 0 && focus < count ? fields[focus] : nullptr; }
  int Focus() const { return focus; }
  int FieldCount() const { return count; }
  void SetFocus(int index);
  void SetField(int id);
  // To the nearest editable field in the direction's sign; no wrap.
  void Move(int direction);

 private:
  void Unfocus();

  int32_t focus = -1;
  int32_t count = 0;
  ::Field* fields[kFields] = {};
};
