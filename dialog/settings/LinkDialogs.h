// The machine link's switch on the front panel: enabling the link with this
// unit as master, which configures the slaves, and cancelling it.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SelectionDialog.h"

class NumericField;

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

// "ENTER LINK MODE?": from solo mode back to broadcast mode.
class MorvuLinkBroadcastDialog : public SelectionDialog {
 public:
  explicit MorvuLinkBroadcastDialog(int popLevels) : SelectionDialog(popLevels, 130, 432) {}
  int ButtonPress(unsigned code) override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 1; }
};

// The unit the master solos: "M" (0) or a slave.
class MorvuLinkSoloDialog : public FieldDialog {
 public:
  explicit MorvuLinkSoloDialog(int popLevels) : FieldDialog(popLevels, 137, 433) {}
  void Initialize() override;
  void Refresh() override;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void SetSoloID(int id);

 private:
  NumericField* id = nullptr;
  char title[24] = {};
};

// This unit's slave ID; the slave screen shows it while the master
// configures the link, the ID screen only while the link is off.
class MorvuLinkSlaveIDDialog : public FieldDialog {
 public:
  explicit MorvuLinkSlaveIDDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
  char* Selection() override;

 protected:
  NumericField* id = nullptr;

 private:
  char title[24] = {};
  char text[24] = {};
};

class MorvuLinkSlaveDialog : public MorvuLinkSlaveIDDialog {
 public:
  explicit MorvuLinkSlaveDialog(int popLevels) : MorvuLinkSlaveIDDialog(popLevels) {}
  void Initialize() override;
};

// " WAIT FOR LINK  " for 20 seconds at power-up, then enables the link as
// master; CANCEL clears the start-up link mode.
class MorvuLinkStartUpDialog : public MessageTimeoutDialog {
 public:
  explicit MorvuLinkStartUpDialog(int popLevels)
      : MessageTimeoutDialog(" WAIT FOR LINK  ", "   OR CANCEL    ", popLevels, 400) {}
  int ButtonPress(unsigned code) override;
  int Tick() override;
  int Accept() override;

 private:
  int32_t countdown = 0;
  int32_t blinkState = 0;
  int32_t ticksLeft = 400;
  char line[17] = "   OR CANCEL    ";
};

// The messages of the link's configuration results.
int MorvuLinkResultMessage(Dialog* dialog, int result);
