// External machine control: switching the 9-pin slave or MIDI Machine
// Control on or off, and which of the two is preferred.
#pragma once

#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/PrefsChoiceDialog.h"

// "ENABLE 9-PIN?" and the like: only the protocol that is on can be switched
// off; with neither on the preferred one is offered.
class MachineControlDialog : public SelectionDialog {
 public:
  explicit MachineControlDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 1; }
  int Accept() override;

 private:
  int32_t enable = 1;
  int32_t type = 0;
  char text[40] = {};
};

MORVU_PREFS_CHOICE_CLASS(MachineControlTypeDialog)

// Switches its protocol when shown and says how it ended up for two seconds.
class NinePinControlDialog : public MessageTimeoutDialog {
 public:
  NinePinControlDialog(int enable, int popLevels)
      : MessageTimeoutDialog("9-PIN CONTROL", "MODE ENABLED", popLevels, 40), enable(enable) {}
  void Initialize() override;

 private:
  int32_t enable;
};

class MIDIControlDialog : public MessageTimeoutDialog {
 public:
  MIDIControlDialog(int enable, int popLevels)
      : MessageTimeoutDialog("MMC CONTROL", "MODE ENABLED", popLevels, 40), enable(enable) {}
  void Initialize() override;

 private:
  int32_t enable;
};
