// The one-screen choice most settings are: a text of options, the option
// shown first and what accepting one does, given as a row of its own.
#pragma once

#include "dialog/frame/SelectionDialog.h"

// A one-screen choice: its text, the option shown first and what accepting
// an option does (store, forward, apply, mark dirty).
class PrefsChoiceDialog : public SelectionDialog {
 public:
  struct Row {
    char const* text;
    int (*initial)();
    void (*accept)(int option);
  };
  PrefsChoiceDialog(Row const& row, int popLevels);
  char* FormatString() override { return text; }
  int InitialValue() override { return row.initial(); }
  int Accept() override;

 private:
  Row const& row;
  char text[48] = {};
};

// A choice screen of its own name; its constructor, given with
// MORVU_PREFS_CHOICE_BODY, names the row.
#define MORVU_PREFS_CHOICE_CLASS(Name)    \
  class Name : public PrefsChoiceDialog { \
   public:                                \
    explicit Name(int popLevels);         \
  };
#define MORVU_PREFS_CHOICE_BODY(Name, row) \
  Name::Name(int popLevels) : PrefsChoiceDialog(row, popLevels) {}
