// A choice screen whose text never changes: the screen names its text and
// first choice (or works the first choice out itself) and acts on the one
// accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dialog/frame/SelectionDialog.h"

class TextChoiceDialog : public SelectionDialog {
 public:
  static constexpr std::size_t kTextSize = 48;

  TextChoiceDialog(char const* format, int initial, int popLevels, unsigned cancelCode = 0)
      : SelectionDialog(popLevels, cancelCode, 0), initial(initial) {
    std::snprintf(text, sizeof text, "%s", format);
  }
  // A fixed text, checked at compile time to fit.
  template <std::size_t N>
  TextChoiceDialog(char const (&choice)[N], int popLevels)
      : TextChoiceDialog(choice, 0, popLevels) {
    static_assert(N <= kTextSize, "the choice's text is longer than its screen takes");
  }
  char* FormatString() override { return text; }
  int InitialValue() override { return initial; }

 private:
  int32_t initial;
  char text[kTextSize] = {};
};
