// One label or entry of a field dialog: a stretch of one LCD row. The
// dialog owns its fields, initialises and shows them, moves the focus
// between the editable ones and hands them keys, wheel and strip.
#pragma once

#include <cstdint>

class Dialog;

// A field's change callback: a member of the owning dialog taking the new
// value (a concrete dialog converts a pointer to one of its own members).
using FieldCallback = void (Dialog::*)(int);

class Field {
 public:
  Field(int id, int column, int row, int width, int editable);
  virtual ~Field() = default;
  Field(Field const&) = delete;
  Field& operator=(Field const&) = delete;

  virtual void Initialize(Dialog* dialog) { owner = dialog; }
  virtual void SetFocus() {}
  virtual void LoseFocus() {}
  // The focus protocol: 0 keeps the focus, negative moves it to the
  // previous editable field, positive to the next.
  virtual int ButtonPress(unsigned code);
  virtual void Wheel(int) {}
  virtual void Strip(unsigned, unsigned) {}
  virtual void Accept() {}
  virtual void ResetCursor() { cursorX = width - 1; }
  virtual void Show() const = 0;

  int ID() const { return id; }
  int X() const { return column; }
  void X(int x) { column = x; }
  int Y() const { return row; }
  int W() const { return width; }
  void W(int w) { width = w; }
  int EditFlag() const { return editable; }
  void EditFlag(int flag) { editable = flag; }
  int CursorX() const { return cursorX; }
  void CursorX(int x) { cursorX = x; }
  Dialog* Owner() const { return owner; }

 protected:
  // Calls the callback on the owner, when both exist.
  void Changed(FieldCallback callback, int value) const;

  Dialog* owner = nullptr;
  int32_t id;
  int32_t column;
  int32_t row;
  int32_t width;
  int32_t editable;
  int32_t cursorX;
};

// A field that shows a text buffer of its construction width. It may later
// be narrowed, never widened beyond that.
class EditField : public Field {
 public:
  EditField(int id, int column, int row, int width, int editable);
  ~EditField() override;
  void Show() const override;
  // 1 (focus on) at the last column, else the cursor moves and 0.
  int CursorRight();
  // -1 (focus back) at column 0, else the cursor moves and 0.
  int CursorLeft();
  // The buffer itself; the field keeps it.
  char* Selection() { return text; }

 protected:
  // Places the LCD cursor again through the owner.
  void ShowCursorAgain() const;

  char* text;
  int32_t capacity;
};
