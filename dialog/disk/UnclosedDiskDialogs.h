// The questions a mount asks when the save volume is still marked open by
// a recording that never ended (a crash or a power cut), and when the
// system disk lacks the room for the record-recovery copies. Each path
// either leaves the disk unmounted or finishes the mount.
#pragma once

#include "dialog/frame/TextChoiceDialog.h"
#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/MessageDialogs.h"

// The questions of a disk left open, on their first option: the keys that
// leave a screen do nothing, an answer is needed.
class UnclosedDiskQuestion : public TextChoiceDialog {
 public:
  using TextChoiceDialog::TextChoiceDialog;
  int InitialValue() override { return 0; }
  int ButtonPress(unsigned code) override;
};

// "UNSAVED DATA:" with RECOVER (unmount and keep the recovery files for
// support; only the unit that recorded may) and IGNORE (the confirmation).
class DiskNotClosedDialog : public UnclosedDiskQuestion {
 public:
  explicit DiskNotClosedDialog(int popLevels)
      : UnclosedDiskQuestion("UNSAVED DATA:\n&RECOVER &IGNORE", popLevels) {}
  int Accept() override;
};

// "MOUNT DISK LOSE" / "AUDIO?": NO leaves the disk unmounted, YES (after
// "ARE YOU SURE?") mounts it. What the recovery copies hold of the
// interrupted take is rebuilt rather than lost.
class ConfirmDiskNotClosedDialog : public UnclosedDiskQuestion {
 public:
  explicit ConfirmDiskNotClosedDialog(int popLevels)
      : UnclosedDiskQuestion("MOUNT DISK LOSE\nAUDIO? &NO &YES", popLevels) {}
  int Accept() override;
};

// "SAVE TO:": the drive the recovery files are zipped onto for support.
// Opening it lists the recovery folder of the system disk into the copy
// list; ENTER opens the chosen drive's folder picker, which writes the zip.
// The disk stays unmounted whatever is chosen.
class SaveCFTRecoveryFilesDialog : public ArchiveDeviceDialog {
 public:
  explicit SaveCFTRecoveryFilesDialog(int popLevels)
      : ArchiveDeviceDialog(popLevels, 3, true, true, true, false, true, false, false, "SAVE TO:") {
  }
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
};

// "RECORD RECOVERY" / "SPACE TOO LOW!": any key asks to make room in the
// archive and leaves the disk unmounted.
class RecordRecoverLowSpaceDialog : public MessageDialog {
 public:
  using MessageDialog::MessageDialog;
  int ButtonPress(unsigned code) override;
};
