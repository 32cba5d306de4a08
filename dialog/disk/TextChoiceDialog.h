// The disk screens' one-screen choices whose text never changes: the title
// and options are given once, checked at compile time to fit.
#pragma once

#include <cstddef>
#include <cstring>

#include "dialog/frame/SelectionDialog.h"

class TextChoiceDialog : public SelectionDialog {
 public:
  template <std::size_t N>
  TextChoiceDialog(char const (&choice)[N], int popLevels) : SelectionDialog(popLevels, 0, 0) {
    static_assert(N <= sizeof text, "the choice's text is longer than its screen takes");
    std::memcpy(text, choice, N);
  }
  char* FormatString() override { return text; }

 private:
  char text[40] = {};
};
