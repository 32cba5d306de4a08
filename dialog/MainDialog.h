// The screens the dialog manager opens itself: the main (idle) dialog at the
// bottom of the stack, the start-up check above it, and the shut-down
// question of the TRACK 1 + TRACK 2 + REWIND + FASTFWD chord.
#pragma once

#include "dialog/Dialog.h"
#include "dialog/SelectionDialog.h"

// Leaves the LCD and the lamps to the controller; keys work as on every
// screen. Its own screens and menus come with the main menu.
class MainDialog : public Dialog {
 public:
  explicit MainDialog(int popLevels) : Dialog(popLevels, 0, 0) {}
};

// The start-up check; on its first tick start-up is complete.
class SystemCheckDialog : public Dialog {
 public:
  explicit SystemCheckDialog(int popLevels) : Dialog(popLevels, 0, 0) {}
  int Tick() override;
};

// "SYSTEM SHUTDOWN" / "PROCEED?" with NO and YES; either answer closes it
// here, the shut-down itself comes with the system dialogs.
class ShutdownDialog : public SelectionDialog {
 public:
  explicit ShutdownDialog(int popLevels);
  char* FormatString() override { return text; }
  int InitialValue() override { return 0; }

 private:
  char text[40] = {};
};
