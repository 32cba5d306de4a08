// Fields that show text without editing it: a fixed label, a window onto a
// longer label scrolled with LEFT and RIGHT, and a fixed picture text.
#pragma once

#include "dialog/frame/Field.h"

// As wide as its label; never takes the focus.
class StaticField : public Field {
 public:
  StaticField(int id, int column, int row, char const* label);
  ~StaticField() override;
  // A new copy and width; nothing is shown (the dialog clears a longer old
  // label itself).
  void Label(char const* label);
  char const* Label() const { return label; }
  void Show() const override;

 private:
  char* label;
};

// Takes the focus so that LEFT and RIGHT reach it; they scroll, never move
// the focus.
class ScrollingStaticField : public Field {
 public:
  static constexpr int kConvertedSize = 256;

  ScrollingStaticField(int id, int column, int row, int width, char const* label, int start);
  ~ScrollingStaticField() override;
  // The window never moves right of start while the label from there fits.
  void Label(char const* label, int start);
  void SetShift(int n);
  void ShiftLeft() { SetShift(shift - 1); }
  void ShiftRight() { SetShift(shift + 1); }
  int ShiftX() const { return shift; }
  int ButtonPress(unsigned code) override;
  void Show() const override;
  // The label converted from UTF-8 first (file names).
  void ShowUTF8() const;

 private:
  void Paint(char const* shown) const;

  char* label;
  char* display;
  int32_t shift = 0;
  int32_t anchor = 0;
};

// A fixed text in an edit field; nothing creates one yet.
class PictureField : public EditField {
 public:
  PictureField(int id, int column, int row, int width, char const* picture)
      : EditField(id, column, row, width, 0), picture(picture) {}
  void Initialize(Dialog* dialog) override;
  int ButtonPress(unsigned code) override { return Field::ButtonPress(code); }

 private:
  char const* picture;
};
