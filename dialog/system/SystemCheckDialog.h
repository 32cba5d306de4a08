// The second stage of start-up, pushed by the dialog manager over the main
// dialog: once every task runs, it lets the track library look for foreign
// disks, mounts the recorder's own audio disks through the mount procedure
// and tells the controller that start-up is complete. It draws nothing of
// its own: the busy indicator, the procedure's messages and questions are
// what the user sees.
#pragma once

#include <cstdint>

#include "dialog/frame/Dialog.h"
#include "dialog/frame/MessageDialogs.h"

class SystemCheckDialog : public Dialog {
 public:
  // Dialog ticks (20 a second) before anything happens.
  static constexpr int kDelayTicks = 4;

  explicit SystemCheckDialog(int popLevels) : Dialog(popLevels, 0, 0) {}
  // The start-up timer: Accept on the sixth tick; holding STOP at the fifth
  // offers to run without disks.
  int Tick() override;
  // The start-up work; the mount procedure's handler result.
  int Accept() override;

  int MountDisks() const { return mountDisks; }
  int Accepted() const { return accepted; }

  // The blank disks of a new machine, initialised when the start-up mount
  // finds no audio disk; the count initialised. The application installs it.
  static void FirstUseDisksHook(int (*initialise)());

 private:
  void ScanForeignVolumes();

  int32_t mountDisks = 1;
  int32_t askRunWithout = 1;
  int32_t firstTick = 1;
  int32_t accepted = 0;
  int32_t delayTicks = kDelayTicks;
};

// "H/W INIT FAILED " / "PRESS ANY BUTTON": the recorder's boards did not
// come up; any key but SHIFT closes it, SHIFT+A opens the ADAT link type.
class HardwareInitFailedDialog : public MessageDialog {
 public:
  explicit HardwareInitFailedDialog(int popLevels)
      : MessageDialog("H/W INIT FAILED ", "PRESS ANY BUTTON", popLevels) {}
  int ButtonPress(unsigned code) override;
};
