// The placeholder screen of a function that is not available; any accepted
// option just closes it.
#pragma once

#include "dialog/frame/SelectionDialog.h"

class UnimplementedDialog : public SelectionDialog {
 public:
  using SelectionDialog::SelectionDialog;
  char* FormatString() override { return text; }
  int InitialValue() override { return 0; }

 private:
  char text[48] = "&Coming &soon &to &a\n&MORVU &near &you!!";
};
