// Archive, disc-burning and explorer screens: the export file's name here.
#include "dialog/archive/ArchiveDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"

// ---- export file name -------------------------------------------------------------------

bool NameExportFileDialog::OverwriteAllowed() {
  ::Prefs* prefs = theController->Prefs();
  // True means the export may go on. Without the prefs or the file system no path can be built or
  // looked up, so nothing holds the export back.
  if (prefs == nullptr || theFileSystem == nullptr) return true;
  int const device = prefs->ArchiveDevice();
  MoDirExplorer* explorer = filemanager::ChosenDriveCursor(true);
  // Without a folder to look in there is nothing to overwrite.
  if (explorer == nullptr) return true;
  char* folder = nullptr;
  char* selected = nullptr;
  if (explorer->GetCurrentDirPath(folder) != 0) folder = nullptr;
  if (explorer->GetSelectionName(selected) != 0) selected = nullptr;
  // The path is the drive letter and a colon, the current folder, the selected entry unless it is
  // empty or ".", and the typed name. With letter X, folder "/Out", selection "Mix" and name
  // "Take1" it becomes "X:/Out/Mix/Take1".
  std::string path = std::string(1, FileSystem::VolumeToLetter(device)) + ":";
  path += folder != nullptr ? folder : "";
  if (selected != nullptr && selected[0] != 0 && std::strcmp(selected, ".") != 0)
    path += std::string("/") + selected;
  path += std::string("/") + buffer;
  if (!theFileSystem->IsFile(path.c_str(), 0)) return true;
  Printf("File %s already exists", path.c_str());
  // Every answer but YES (1) keeps the file. On YES the old file is removed right here, before the
  // export starts, so a true result can mean that a file is already gone.
  if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") != 1) return false;
  theFileSystem->RemoveFile(path.c_str());
  return true;
}

NameExportFileDialog::NameExportFileDialog(char* buffer, int length, int popLevels)
    : LongNameDialog(const_cast<char*>("FILE NAME:"), buffer, length, &nameAccepted, popLevels, 0,
                     0),
      buffer(buffer) {}

int NameExportFileDialog::Accept() {
  // The base class was given the address of nameAccepted in the constructor, so it has to run
  // before the flag is read.
  LongNameDialog::Accept();
  if (nameAccepted == 0) return Continue();
  // Write mode 0 is the one that looks for an existing file; other modes skip the question. A
  // refusal returns before the controller's archive name is touched.
  if (theController->ArchiveWriteMode() == 0 && !OverwriteAllowed()) return Continue();
  theController->ArchiveFileName(buffer);
  if (::Prefs* prefs = theController->Prefs()) prefs->BackupMode(0);
  if (theMorvuLink != nullptr) theMorvuLink->SetParameter(44, 0, 0, nullptr);
  theController->DirtyState(4);
  MAINDIAL_PushScreen(MainScreen::kExportProgress,
                      {.popLevels = PopLevels() + 1, .title = "EXPORT:"});
  return Continue();
}
