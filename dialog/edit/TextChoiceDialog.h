// A choice screen of the edit family whose text never changes: the screen
// names its text and first choice, and acts on the one accepted.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dialog/frame/SelectionDialog.h"

class TextChoiceDialog : public SelectionDialog {
 public:
  TextChoiceDialog(char const* format, int initial, int popLevels, unsigned cancelCode = 0)
      : SelectionDialog(popLevels, cancelCode, 0), initial(initial) {
    std::snprintf(text, sizeof text, "%s", format);
  }
  char* FormatString() override { return text; }
  int InitialValue() override { return initial; }

 private:
  int32_t initial;
  char text[48] = {};
};
