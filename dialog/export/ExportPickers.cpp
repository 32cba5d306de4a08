// The folders of the export and import chains and of the template export and imports.
#include "dialog/export/ExportPickers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "control/inc/Controller.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/export/TemplateDialogs.h"
#include "dialog/frame/DialogManager.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr int kFolders = MoDirExplorer::kFolderKind;

}  // namespace

ExportExploreDirDialog::ExportExploreDirDialog(MoDirExplorer* explorer, int popLevels,
                                               bool allowNewFolder, bool allowAudio)
    : ExploreDirDialog(explorer, popLevels, allowNewFolder, true), allowAudio(allowAudio) {}

int ExportExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  if (!allowAudio && filemanager::IsMountedAudioVolume(DriveID()))
    return Message(" CAN'T WRITE TO ", " A MOUNTED DISK ", 0);
  if (!WritableFolder("ExportExploreDirDialog", "  CAN'T EXPORT  ")) return Continue();
  // The folder stays the cursor's selection: the export goes inside it.
  explorer->InitSave();
  return Export_RangeStep(this);
}

ImportExploreDirDialog::ImportExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

int ImportExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "ImportExploreDirDialog");
  if (!HoldsFiles()) return Continue();
  if (theController->Prefs()->ImportDestination() == 2)
    theDialogManager->PushDialog(new ImportToDialog(PopLevels() + 1));
  else
    theDialogManager->PushDialog(new ImportChoiceDialog(PopLevels() + 1));
  return Continue();
}

// ---- the template pickers -------------------------------------------------------------------

int ExportTemplatesExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "ExportTemplatesExploreDirDialog");
  FileSystem* const fs = theFileSystem;
  if (filemanager::IsMountedAudioVolume(DriveID()))
    return Message(" CAN'T WRITE TO ", " A MOUNTED DISK ", 0);
  int gate = 0;
  if (!filemanager::CancelTaskFor(this, 0, &gate)) return gate;
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  int const operation = fs->GetEntryOperation(copies);
  int const count = fs->GetEntryCount(copies, operation);
  long long const size = fs->GetEntryTotalSize(copies, operation);
  if (operation == 0 || count == 0) return Message("NOTHING SELECTED", "PRESS ANY BUTTON", 0);
  if (ConfirmCountSize(count, size, 1) != 1)
    return Message("EXPORT CANCELLED", "PRESS ANY BUTTON", 0);
  if (mode == kBlankDisc) {
    if (fs->IsOpenCD_DA(DriveID())) return Message(" CAN'T BURN TO ", "   OPEN CD-R    ", 0);
    CopyToBurnableDisk(operation, count, size, "Templates");
    return Continue();
  }
  if (fs->IsReadOnlyDisk(DriveID())) return Message(" CAN'T WRITE TO ", " READ-ONLY DISK ", 0);
  char* folder = nullptr;
  explorer->GetCurrentDirPath(folder);
  std::string const current = folder != nullptr ? folder : "";
  UpdateSelectionName(-1);
  explorer->GetSelectionName(selName);
  // The root entry copies into the drive's top folder itself.
  std::string target = std::string(explorer->DeviceName()) + ":" + current;
  if (selName != nullptr && selName[0] != 0 && std::strcmp(selName, ".") != 0)
    target += std::string("/") + selName;
  char destination[FileSystem::kPathSize];
  if (target.size() >= sizeof destination)
    return Message("CAN'T SELECT DIR", "PRESS ANY BUTTON", 0);
  std::memcpy(destination, target.c_str(), target.size() + 1);
  if (fs->SetEntryDestPath(copies, destination) == ERR_DUPLICATE_FILENAME)
    return Message(" RECURSIVE COPY ", "PRESS ANY BUTTON", 0);
  CopyToWritableDisk(BackgroundTaskManager::kExport, count, size, 1);
  return Continue();
}

bool TemplatesImportDirDialog::OpenPicked(char const* who) {
  if (ExploreDirDialog::Accept() < 0) return false;
  LogAccept(explorer, who);
  if (mode == kRoot)
    explorer->OpenRootDirectory();
  else
    explorer->OpenCurrentDirectory();
  return true;
}

int ImportProjectTemplatesExploreDirDialog::Accept() {
  if (!OpenPicked("ImportProjectTemplatesExploreDirDialog")) return Continue();
  bool const found = explorer->SelectFirstFile(kFolders) == 0;
  if (found && explorer->SelectNextFile(kFolders, false) != 0) {
    char nameText[MoDirExplorer::kTextSize] = {};
    char extensionText[MoDirExplorer::kTextSize] = {};
    char* name = nameText;
    char* extension = extensionText;
    // The chosen folder is a template itself: its folder holds the templates.
    if (explorer->GetDataSetFileName(name, extension) == 0) explorer->OpenParentDirectory();
  }
  if (explorer->OpenParentDirectory() != 0) explorer->SelectRootDirectory();
  if (!found) {
    explorer->InitSave();
    Tell("  NO TEMPLATES  ", "PRESS ANY BUTTON");
    UpdateSelectionName(-1);
    return Continue();
  }
  BackOutOfBackups(1);
  explorer->InitSave();
  theDialogManager->PushDialog(new ImportProjectTemplateChoiceDialog(PopLevels() + 1));
  return Continue();
}

int ImportFileNameTemplatesExploreDirDialog::Accept() {
  if (!OpenPicked("ImportFileNameTemplatesExploreDirDialog")) return Continue();
  bool const folder = explorer->SelectFirstFile(kFolders) == 0;
  bool const file = explorer->SelectFirstFile(MoDirExplorer::kFileKind) == 0;
  // The cursor stays inside the chosen folder, on its first file.
  explorer->InitSave();
  if (file) {
    theDialogManager->PushDialog(new ImportFileNameTemplateChoiceDialog(PopLevels() + 1));
    return Continue();
  }
  if (folder) {
    // Its sub-folders may hold them: the picker shows the first.
    TellFor(" NO FILES FOUND", "USE THE '+' KEY", 20);
    explorer->SelectFirstFile(kFolders);
    mode = kFolder;
  } else {
    // An empty folder has nothing to show: back to where it was chosen.
    if (explorer->OpenParentDirectory() != 0) explorer->SelectRootDirectory();
    explorer->InitSave();
    Tell(" NO FILES FOUND", "PRESS ANY BUTTON");
  }
  UpdateSelectionName(-1);
  return Continue();
}
