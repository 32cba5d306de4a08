#include "dialog/disk/UnclosedDiskDialogs.h"

#include <cstdio>

#include "Controller.h"
#include "RTXDebug.h"
#include "dialog/disk/MountProcedure.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileVolume.h"

namespace {

// The three questions cannot be left without an answer.
bool IsLeavingKey(unsigned code) {
  return code == Buttons::MENUPREV || code == Buttons::MENUESC_FP || code == Buttons::CANCEL;
}

}  // namespace

int DiskNotClosedDialog::ButtonPress(unsigned code) {
  if (IsLeavingKey(code)) return Continue();
  return SelectionDialog::ButtonPress(code);
}

int DiskNotClosedDialog::Accept() {
  if (Value() != 0) {
    theDialogManager->PushDialog(new ConfirmDiskNotClosedDialog(PopLevels() + 1));
    return Continue();
  }
  char name[40] = "RECORDING MORVU";
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save != nullptr) save->ClosedForCFT(name);
  int const status = MountProcedure_UnmountForRecovery(this);
  if (!MountProcedure_IsThisUnitsMark(name)) {
    Printf("CFT: Disk was recording on '%s': only that unit may recover it", name);
    return Message(" RETURN DISK TO  ", name, 1);
  }
  if (status != 0) return CommonAfterUnmount(status, 0, 0);
  theDialogManager->PushDialog(new SaveCFTRecoveryFilesDialog(PopLevels() + 1));
  return Continue();
}

int ConfirmDiskNotClosedDialog::ButtonPress(unsigned code) {
  if (IsLeavingKey(code)) return Continue();
  return SelectionDialog::ButtonPress(code);
}

int ConfirmDiskNotClosedDialog::Accept() {
  if (Value() == 1 && Confirm("ARE YOU SURE?", 0, "NO", "YES") == 1)
    return CommonAfterMount(0, 0, theController->DiskConfig(), 0);
  int const status = MountProcedure_UnmountForRecovery(this);
  if (status != 0) return CommonAfterUnmount(status, 0, 0);
  return Complete();
}

int RecordRecoverLowSpaceDialog::ButtonPress(unsigned code) {
  theDialogManager->PushDialog(new MessageDialog("DELETE FILES IN", "D:Archive", 0));
  theDialogManager->ProcessDialog();
  int const status = MountProcedure_UnmountForRecovery(this);
  if (status != 0) return CommonAfterUnmount(status, 0, 0);
  return MessageDialog::ButtonPress(code);
}
