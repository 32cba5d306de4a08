// The one-screen choice over a row: the text kept, the row's accept run.
#include "dialog/frame/PrefsChoiceDialog.h"

#include <cstdio>

PrefsChoiceDialog::PrefsChoiceDialog(Row const& row, int popLevels)
    : SelectionDialog(popLevels, 0, 0), row(row) {
  std::snprintf(text, sizeof text, "%s", row.text);
}

int PrefsChoiceDialog::Accept() {
  row.accept(Value());
  return Complete();
}
