// The folders the debug logs and the record-recovery files are saved into.
#include "dialog/disk/SavePickers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/disk/DebugDialogs.h"
#include "dialog/frame/DialogManager.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"
#include "dialog/frame/Shorthands.h"

// Checks the folder chosen in a file explorer and starts a save into it, either of debug logs or
// of record-recovery files. Both Accept methods first let the base picker handle the key and
// refuse a mounted audio disk; the log picker then pushes the naming screen, while the recovery
// picker works from the file system's copy list. Refusals and cancelled questions return Continue,
// so the user stays in the picker. Once copying runs in the background, the recovery picker's Tick
// watches for its completion and either queues the disc burn or closes with a message.
int SaveDebugExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "SaveDebugExploreDirDialog");
  if (filemanager::IsMountedAudioVolume(DriveID())) {
    Tell(" CAN'T WRITE TO ", " A MOUNTED DISK ");
    return Continue();
  }
  theDialogManager->PushDialog(new SaveDebugDescDialog(explorer, mode, PopLevels() + 1, 0));
  return Continue();
}

// ---- the recovery-file picker ---------------------------------------------------------------

int SaveCFTExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "SaveCFTExploreDirDialog");
  FileSystem* const fs = theFileSystem;
  int const id = DriveID();
  if (filemanager::IsMountedAudioVolume(id)) {
    Tell(" CAN'T WRITE TO ", " A MOUNTED DISK ");
    return Continue();
  }
  // A task already on display has to give way first. One that cannot be cancelled refuses the save
  // outright; otherwise the user must agree to the cancellation.
  if (filemanager::TaskLCDOn()) {
    if (!filemanager::Cancellable(filemanager::RunningOp())) {
      Tell(" TASK RUNNING!  ", "   TRY LATER    ");
      return Continue();
    }
    if (!AskToCancelTask()) return Continue();
  }
  if (theController != nullptr) theController->ZipFileName(MORVU_cftFolder);
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  int const operation = fs->GetEntryOperation(copies);
  int const count = fs->GetEntryCount(copies, operation);
  long long const size = fs->GetEntryTotalSize(copies, operation);
  // Stops before any question is asked when the copy list holds nothing for this operation.
  if (count == 0) {
    Printf("CFT Error:  recovery folder %s is empty", MORVU_cftFolder);
    Tell("   CAN'T FIND   ", " RECOVERY FILES ");
    return Continue();
  }
  // The test depends on the target: a blank disc is refused only if it is an open audio CD, while
  // a folder needs a disk that is not read-only.
  if (mode == kBlankDisc) {
    if (fs->IsOpenCD_DA(id)) {
      Tell(" CAN'T BURN TO ", "   OPEN CD-R    ");
      return Continue();
    }
  } else if (fs->IsReadOnlyDisk(id)) {
    Tell(" CAN'T WRITE TO ", " READ-ONLY DISK ");
    return Continue();
  }
  if (ConfirmCountSize(count, size, 1) != 1) {
    Tell(" SAVE CANCELLED ", "PRESS ANY BUTTON");
    return Continue();
  }
  // A blank disc has no folder to name and no older ZIP to replace, so the path steps below are
  // skipped.
  if (mode == kBlankDisc) {
    CopyToBurnableDisk(operation, count, size, MORVU_cftFolder);
    return Continue();
  }
  char* folder = nullptr;
  explorer->GetCurrentDirPath(folder);
  // The path is copied because more explorer calls follow before it is used. A null folder becomes
  // an empty path.
  char current[MoDirExplorer::kTextSize] = {};
  std::snprintf(current, sizeof current, "%s", folder != nullptr ? folder : "");
  UpdateSelectionName(-1);
  char* name = nullptr;
  explorer->GetSelectionName(name);
  char destination[3 * MoDirExplorer::kTextSize];
  // No selection, or ".", means the open directory itself. Otherwise the selected name is
  // appended: device X, directory LOGS and selection MAY give "X:LOGS/MAY".
  if (name == nullptr || name[0] == 0 || std::strcmp(name, ".") == 0)
    std::snprintf(destination, sizeof destination, "%s:%s", explorer->DeviceName(), current);
  else
    std::snprintf(destination, sizeof destination, "%s:%s/%s", explorer->DeviceName(), current,
                  name);
  std::string const zip = std::string(destination) + "/" + MORVU_cftFolder + ".ZIP";
  if (fs->IsFile(zip.c_str(), 0)) {
    Printf("%s Overwrite?", zip.c_str());
    // The old ZIP is removed only on an explicit YES; any other answer leaves it in place and
    // returns to the picker.
    if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") != 1) return Continue();
    fs->RemoveFile(zip.c_str());
  }
  // The destination is rejected before anything is copied. The picker then reopens its directory,
  // selects the destination and goes back to folder mode, so another place can be chosen.
  if (fs->SetEntryDestPath(copies, destination) == ERR_DUPLICATE_FILENAME) {
    explorer->OpenCurrentDirectory();
    explorer->SelectFile(destination, MoDirExplorer::kAnyKind);
    mode = kFolder;
    UpdateSelectionName(-1);
    Tell(" RECURSIVE COPY ", "PRESS ANY BUTTON");
    return Continue();
  }
  CopyToWritableDisk(operation, count, size, 1);
  return Continue();
}

int SaveCFTExploreDirDialog::Tick() {
  int const status = BackgroundTaskManager::Status();
  // Only a task completed without error is handled here; any other state goes to the base class's
  // Tick.
  if (status == BackgroundTaskManager::kCompleted && theBackgroundTaskManager != nullptr &&
      theBackgroundTaskManager->Error() == 0) {
    if (theController != nullptr && theController->ArchiveWriteMode() == 2) {
      // The files are staged for a blank disc: the image and the burn follow.
      theBackgroundTaskManager->QueueEvent(
          MorvuEvent(BackgroundTaskManager::kMakeAndBurnImage, 0, 0, 0, nullptr), 0);
      // Status and write mode both change once the burn is queued. With the old mode the next
      // completion would queue a second burn; with it cleared, that completion reaches the closing
      // message below.
      BackgroundTaskManager::Status(BackgroundTaskManager::kWatched);
      theController->ArchiveWriteMode(0);
      if (MoDirExplorer* boot = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID()))
        boot->InitClear();
      return Continue();
    }
    if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
    BackgroundTaskManager::Status(0);
    // The end of the save: the picker and the screens that led to it close
    // with the message (they cannot be left otherwise).
    return Message("CONTACT SUPPORT", "FOR INSTRUCTIONS", 1);
  }
  return ExploreDirDialog::Tick();
}
