// Text entry: names, notes, addresses and passwords typed on the keyboard
// keys or dialled character by character with UP, DOWN and the wheel. A
// letter is lower case unless SHIFT is latched.
#pragma once

#include "dialog/frame/Field.h"

class WheelCounter;

// A text exactly as wide as the field.
class TextField : public EditField {
 public:
  // The initial text is copied at Initialize and must live until then.
  TextField(int id, int column, int row, int width, char const* text);
  ~TextField() override;
  void Initialize(Dialog* dialog) override;
  void SetFocus() override { cursorX = 0; }
  int ButtonPress(unsigned code) override;
  void Wheel(int ticks) override;

  // Blanks, then up to width characters; nothing is shown.
  void Text(char const* text);
  char const* Text() const { return text; }
  // Through the printable characters, space to tilde.
  static char NextChar(char c, int wrap);
  static char PreviousChar(char c, int wrap);

 private:
  char const* initial;
  WheelCounter* wheel;
};

// The cursor stays where it is after a character (one-character entries).
class StickyTextField : public TextField {
 public:
  using TextField::TextField;
  int ButtonPress(unsigned code) override;
};

// Shows "UNTITLED" while the text is blank; the text stays blank.
class ProjectNameField : public TextField {
 public:
  using TextField::TextField;
  void Show() const override;
};

// A text up to the maximum length under a window as wide as the field; the
// window scrolls to keep the cursor off the right edge. With append 1 the
// cursor may stand after the last character.
class ScrollingTextField : public EditField {
 public:
  ScrollingTextField(int id, int column, int row, int width, int maximumLength, char const* text,
                     int reserved, int hidden, int append);
  ~ScrollingTextField() override;
  void SetFocus() override { cursorX = 0; }
  int ButtonPress(unsigned code) override;
  void Wheel(int ticks) override;
  void Show() const override;

  // Cut to the maximum length; cursor and window back to the start.
  void Text(char const* text, int reserved);
  char const* Text() const { return buffer; }
  int CursorRight();
  int CursorLeft();
  // 1 when the window would pass the end, -1 the start, else 0.
  int SetShift(int n, int flag);
  int ShiftLeft(int flag) { return SetShift(shift - 1, flag); }
  int ShiftRight(int flag) { return SetShift(shift + 1, flag); }
  int Shift() const { return shift; }
  static char NextChar(char c, int wrap);
  static char PreviousChar(char c, int wrap);
  // Called with the text length.
  void FuncPtr(FieldCallback callback) { changed = callback; }

 private:
  int Length() const;
  int Position() const { return cursorX + shift; }

  int32_t maximumLength;
  int32_t reserved;
  int32_t hidden;
  int32_t append;
  char* buffer;
  char* display;
  WheelCounter* wheel;
  int32_t shift = 0;
  FieldCallback changed = nullptr;
};

// One star per character; the characters never reach the LCD. UP, DOWN,
// the wheel and the strip do nothing.
class PasswordTextField : public EditField {
 public:
  PasswordTextField(int id, int column, int row, int width, char const* text);
  ~PasswordTextField() override;
  void Initialize(Dialog* dialog) override;
  void SetFocus() override { cursorX = 0; }
  int ButtonPress(unsigned code) override;
  void Show() const override;
  void Text(char const* text);
  char const* Text() const { return password; }
  // 1 on the last column or past the end of the password.
  int CursorRight();

 private:
  char const* initial;
  char* password;
  char* display;
};
