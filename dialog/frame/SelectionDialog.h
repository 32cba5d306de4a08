// Choice screens: a two-line text whose options are marked with "&" (the
// character after the mark is the option's hot key), one chosen with the
// arrows or a letter and accepted with ENTER.
#pragma once

#include <cstddef>

#include "dialog/frame/Dialog.h"

class WheelCounter;

// The text of option index of a choice text: from after its "&" to the next
// mark, cut to size - 1 characters. Null when there is no such option or it
// is empty.
char* ChoiceOptionText(char const* format, int index, char* out, size_t size);

// The option a typed letter chooses: the next one after current, round the
// end, whose hot key it is; -1 when no other option has it.
int ChoiceHotKeyOption(char const* hotKeys, int count, int current, int ascii);

// What the choice screens share: the options of a text marked with "&",
// their cells and hot keys, the option chosen and the wheel that turns it.
class MarkedOptionsDialog : public CursorDialog {
 public:
  static constexpr int kOptions = 10;
  static constexpr int kSelectionSize = 20;

  MarkedOptionsDialog(int popLevels, unsigned cancelCode1, unsigned cancelCode2);
  ~MarkedOptionsDialog() override;
  char* Selection() override;
  int Strip(unsigned event, unsigned position) override;
  virtual char* FormatString() = 0;
  virtual int InitialValue() = 0;
  virtual void SetValue(int value) = 0;
  int Value() const { return current; }
  int OptionCount() const { return count; }

 protected:
  // A letter or digit key: the next option with that hot key, if any, is
  // chosen and shown. False for any other key.
  bool HotKeyPress(unsigned code);

  WheelCounter* wheel;
  int32_t current = 0;
  int32_t count = 0;
  int32_t column[kOptions] = {};
  int32_t row[kOptions] = {};
  char hotKey[kOptions] = {};

 private:
  char selection[kSelectionSize] = {};
};

class SelectionDialog : public MarkedOptionsDialog {
 public:
  using MarkedOptionsDialog::MarkedOptionsDialog;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  void ShowCursor() override;
  void Refresh() override;
  // Clamped to the options; does not redraw.
  void SetValue(int value) override;

 private:
  // Writes the text's lines without the marks; with record set, also notes
  // the options' cells and hot keys. An option whose cell lies off the LCD
  // is not an option: the cursor could never show it.
  void Draw(bool record);
  void Choose(int option);
};

// The question behind Dialog::Confirm: writes its answer slot when accepted
// (0 or 1) or, in cancel mode 1, cancelled (-1).
class ConfirmDialog : public SelectionDialog {
 public:
  ConfirmDialog(char const* line1, char const* line2, int* answer, char const* option0,
                char const* option1, int cancelMode, int popLevels)
      : ConfirmDialog(nullptr, line1, line2, answer, option0, option1, cancelMode, popLevels) {}
  ConfirmDialog(Dialog* ticked, char const* line1, char const* line2, int* answer,
                char const* option0, char const* option1, int cancelMode, int popLevels);
  int ButtonPress(unsigned code) override;
  int Accept() override;
  int Cancel() override;
  int Tick() override;
  char* FormatString() override;
  int InitialValue() override { return *answer; }

 private:
  Dialog* ticked;
  char const* line1;
  char const* line2;
  int* answer;
  char const* option0;
  char const* option1;
  int32_t cancelMode;
  char format[40] = {};
};
