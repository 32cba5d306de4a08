// The questions a mount asks when the save volume is still marked open by a recording.
#include "dialog/disk/UnclosedDiskDialogs.h"

#include <cstdio>

#include "CDList.h"
#include "Controller.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/disk/SavePickers.h"
#include "dialog/frame/MountProcedure.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "dialog/disk/DiskServerLogins.h"
#include "engine/QD6.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"

namespace {

// The three questions cannot be left without an answer.
bool IsLeavingKey(unsigned code) {
  return code == Buttons::MENUPREV || code == Buttons::MENUESC_FP || code == Buttons::CANCEL;
}

}  // namespace

int UnclosedDiskQuestion::ButtonPress(unsigned code) {
  // Swallowed here, these keys never reach the base class, whose handling could close the question
  // unanswered.
  if (IsLeavingKey(code)) return Continue();
  return SelectionDialog::ButtonPress(code);
}

int DiskNotClosedDialog::Accept() {
  // Options count from 0 in the order of the text: 0 is RECOVER, 1 is IGNORE. IGNORE mounts
  // nothing yet, it opens the second question.
  if (Value() != 0) {
    theDialogManager->PushDialog(new ConfirmDiskNotClosedDialog(PopLevels() + 1));
    return Continue();
  }
  char name[40] = "RECORDING MORVU";
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  // The mark has to be dealt with before the unmount below, while the save volume is still in use.
  // The same buffer is then tested against this unit's mark.
  if (save != nullptr) save->ClosedForCFT(name);
  int const status = MountProcedure_UnmountForRecovery(this);
  // Tested before the unmount status, so a disk from another unit gets its message even if the
  // unmount failed. Either way the unmount has already been attempted.
  if (!MountProcedure_IsThisUnitsMark(name)) {
    Printf("CFT: Disk was recording on '%s': only that unit may recover it", name);
    return Message(" RETURN DISK TO  ", name, 1);
  }
  if (status != 0) return CommonAfterUnmount(status, 0, 0);
  theDialogManager->PushDialog(new SaveCFTRecoveryFilesDialog(PopLevels() + 1));
  return Continue();
}

int ConfirmDiskNotClosedDialog::Accept() {
  // Mounting takes YES twice. NO at either question falls through to the unmount, so the disk is
  // never mounted by a half-given answer.
  if (Value() == 1 && Confirm("ARE YOU SURE?", 0, "NO", "YES") == 1)
    return CommonAfterMount(0, 0, theController->DiskConfig(), 0);
  int const status = MountProcedure_UnmountForRecovery(this);
  if (status != 0) return CommonAfterUnmount(status, 0, 0);
  return Complete();
}

void SaveCFTRecoveryFilesDialog::Initialize() {
  ArchiveDeviceDialog::Initialize();
  FileSystem* const fs = theFileSystem;
  if (fs == nullptr) return;
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  // What an earlier copy or zip left in the list would be zipped as the
  // recovery files.
  fs->DelEntry(copies, nullptr, 1);
  // Two ids of the same system device are in play: systemId selects the volume and its file list,
  // hostId selects the explorer. They are not interchangeable in the calls below.
  int const systemId = fs->GetSystemDeviceID();
  int const hostId = fs->GetSystemDeviceBeID();
  FileVolume* const volume = fs->Volume(systemId);
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  fs->GetSystemPath(letter, root, system, MORVU_cftFolder);
  // Twice the path size, because the system path and the folder name are joined in it with a
  // slash.
  char folder[2 * FileSystem::kPathSize];
  std::snprintf(folder, sizeof folder, "%s/%s", system, MORVU_cftFolder);
  MoDirExplorer* const explorer = hostId > 0 ? fs->BootExplr(hostId) : nullptr;
  CDList<CFileManagementData>* const files = fs->FileList(systemId);
  // The null tests come first, so InitExplorer runs only with an explorer, a volume and a list. On
  // failure the copy list stays as emptied above and the screen remains open.
  if (explorer == nullptr || volume == nullptr || files == nullptr ||
      explorer->InitExplorer(folder, root, hostId, volume, 1) != 0) {
    Printf("CFT: no recovery folder %s on the system disk", folder);
    return;
  }
  explorer->DeviceName(letter);
  // Order matters: the volume's old entries go first, then the recovery folder is loaded, and only
  // then is the result copied into the copy list.
  volume->ClearFileListEntries();
  volume->LoadFileListEntries(folder, 0, 0);
  volume->SetFileListIter();
  fs->ListCopy(*copies, *files);
  // The volume's own list gets operation 0, while the copies are marked for zipping; the mark goes
  // on after ListCopy, when the entries exist.
  fs->SetEntryOperation(files, 0, 0);
  fs->SetEntryOperation(copies, BackgroundTaskManager::kZip, 0);
}

int SaveCFTRecoveryFilesDialog::ButtonPress(unsigned code) {
  if (IsLeavingKey(code)) return Continue();
  return ArchiveDeviceDialog::ButtonPress(code);
}

int SaveCFTRecoveryFilesDialog::Accept() {
  // A negative result from the base class means no folder picker is opened, and this screen stays.
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  // PickWriteFolder gets two factories, one for a server login and one for a folder explorer on a
  // cursor, so neither dialog is built unless it is called for.
  return PickWriteFolder(
      [this] { return new ServerSaveCFTRecoveryFilesUserNameDialog(0, PopLevels() + 1); },
      [this](MoDirExplorer* cursor) {
        return new SaveCFTExploreDirDialog(cursor, PopLevels() + 1);
      });
}

// The message is run to its end first, then the disk is unmounted. The key reaches the base class
// only if the unmount succeeded; a failure is reported instead.
int RecordRecoverLowSpaceDialog::ButtonPress(unsigned code) {
  theDialogManager->PushDialog(new MessageDialog("DELETE FILES IN", "D:Archive", 0));
  theDialogManager->ProcessDialog();
  int const status = MountProcedure_UnmountForRecovery(this);
  if (status != 0) return CommonAfterUnmount(status, 0, 0);
  return MessageDialog::ButtonPress(code);
}
