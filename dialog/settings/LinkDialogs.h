// The machine link's switch on the front panel: enabling the link with this
// unit as master, which configures the slaves, and cancelling it.
#pragma once

#include "dialog/frame/SelectionDialog.h"

// "ENABLE MORVULINK" / NO YES; with the link on it offers to cancel it.
class MorvuLinkMasterDialog : public SelectionDialog {
 public:
  explicit MorvuLinkMasterDialog(int popLevels);
  void Initialize() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 1; }
};

// "CANCEL MORVULINK" / NO YES.
class MorvuLinkCancelDialog : public SelectionDialog {
 public:
  explicit MorvuLinkCancelDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  int ButtonPress(unsigned code) override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 1; }
};
