// The second stage of start-up, pushed by the dialog manager over the main
// dialog: once every task runs, it lets the track library look for foreign
// disks, mounts the recorder's own audio disks through the mount procedure
// and tells the controller that start-up is complete. It draws nothing of
// its own: the busy indicator, the procedure's messages and questions are
// what the user sees. The main screen's status row stays dark under it, so
// "LOC:" shows only once the check is over and a key typed there is never
// taken by a notice of the mount.
#pragma once

#include <cstdint>
#include <memory>

#include "RTXTask.h"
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
  // The controller's lines without the status row, which is cleared.
  void Refresh() override;

  int MountDisks() const { return mountDisks; }
  int Accepted() const { return accepted; }

  // The blank disks of a new machine, initialised before the start-up
  // mount (on the controller, while the track library lets the disks go
  // after its scan); the count initialised. The application installs it.
  static void FirstUseDisksHook(int (*initialise)());
  // A new version's first run opens its release notes in the PDF viewer;
  // start-up goes on when their view mode has ended (HELP).
  static void ShowReleaseNotes();

 private:
  void ScanForeignVolumes();
  void HoldStatusRow();
  // The blank disks' initialisation on a thread of its own, and the wait
  // for its end (nothing when none was started).
  void StartFirstUse();
  void FinishFirstUse();
  static long RunFirstUse(void* self);

  int32_t mountDisks = 1;
  int32_t askRunWithout = 1;
  int32_t firstTick = 1;
  int32_t accepted = 0;
  int32_t delayTicks = kDelayTicks;
  bool holding = false;
  std::unique_ptr<RTXSimpleThread> firstUse;
};

// "H/W INIT FAILED " / "PRESS ANY BUTTON": the recorder's boards did not
// come up; any key but SHIFT closes it, SHIFT+A opens the ADAT link type.
class HardwareInitFailedDialog : public MessageDialog {
 public:
  explicit HardwareInitFailedDialog(int popLevels)
      : MessageDialog("H/W INIT FAILED ", "PRESS ANY BUTTON", popLevels) {}
  int ButtonPress(unsigned code) override;
};
