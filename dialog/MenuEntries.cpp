// The menu entries that look at the machine before they open their screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "archiver/BackgroundTaskManager.h"
#include "control/inc/Controller.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogSwitches.h"
#include "dialog/DiskDialogs.h"
#include "dialog/EditLocateDialogs.h"
#include "dialog/MenuList.h"
#include "dialog/MessageDialogs.h"
#include "dialog/SettingsDialogs.h"
#include "dialog/VariSpeedDialog.h"
#include "file/filelib/CFileManagementData.h"
#include "file/filelib/FileSystem.h"
#include "file/filelib/FileVolume.h"
#include "graphics/Grafix.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/System.h"

namespace {

char const kDiskImages[] = "Disk Images";
char const kTemplates[] = "Project Templates";

::Prefs* CurrentPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }

// The folder below the program's system folder on the system volume, loaded
// into that volume's file list; null when there is no such volume. path
// receives "<letter>:<system folder>/<folder>".
CDList<CFileManagementData>* LoadSystemFolder(char const* folder, std::string* path) {
  if (theFileSystem == nullptr) return nullptr;
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  if (theFileSystem->GetSystemPath(letter, root, system, folder) != 0) return nullptr;
  *path = std::string(letter) + ":" + system + "/" + folder;
  FileVolume* volume = theFileSystem->GetVolume(path->c_str(), nullptr, true);
  if (volume == nullptr) return nullptr;
  volume->ClearFileListEntries();
  volume->LoadFileListEntries((*path + "/*.*").c_str(), 0, 0);
  volume->SetFileListIter();
  return theFileSystem->FileList(volume->VolumeID());
}

int CountFiles(CDList<CFileManagementData>* list) {
  int files = 0;
  if (list == nullptr) return 0;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e))
    if (e->IsDirectory() == 0) files++;
  return files;
}

bool ProjectDefined(int number) {
  if (theController == nullptr || theController->System() == nullptr ||
      theController->System()->Projects() == nullptr)
    return false;
  Project const* project = theController->System()->Projects()->GetProject(number);
  return project != nullptr && project->IsDefined();
}

}  // namespace

Dialog* MORVU_BackgroundTaskBusy(int popLevels) {
  if (theGrafix == nullptr || theGrafix->BackgroundTaskLCDOnFlag() == 0) return nullptr;
  if (theBackgroundTaskManager == nullptr ||
      theBackgroundTaskManager->Status() != BackgroundTaskManager::kFinished)
    return new MessageDialog(" TASK RUNNING!  ", "   TRY LATER    ", popLevels);
  theGrafix->BackgroundTaskLCDOnFlag(0);
  theBackgroundTaskManager->Status(0);
  return nullptr;
}

Dialog* ExportMenuItem::NewDialog() const {
  if (theController != nullptr) theController->DriveSelectMode(0);
  ::Prefs* prefs = CurrentPrefs();
  if (MORVU_stationFlag == 0) {
    if (prefs != nullptr) {
      prefs->ExportRange(4);
      theController->DirtyState(4);
    }
    return new ExportMenuDialog(PopLevels());
  }
  // A station exports whole tracks, asking the format only when the
  // preferences leave it open.
  if (prefs == nullptr) return new ExportToDialog(PopLevels());
  prefs->ExportRange(3);
  prefs->ExportType(0);
  if (prefs->ExportFileFormat() == 2) return new ExportFormatDialog(PopLevels());
  return new ExportToDialog(PopLevels());
}

Dialog* ImportMenuItem::NewDialog() const {
  if (::Prefs* prefs = CurrentPrefs()) {
    prefs->ImportDestination(MORVU_stationFlag != 0 ? 0 : 2);
    theController->DirtyState(4);
  }
  return new ImportFromDialog(PopLevels());
}

Dialog* MakeImageMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  return new MakeImageDialog(PopLevels());
}

Dialog* BurnAudioCDMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  return new BurnFromDialog(PopLevels());
}

Dialog* FinalizeCDMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  return new FinalizeCDDialog(PopLevels());
}

Dialog* BurnDVDCDMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  std::string path;
  return new SelectImgAndBurnDVDCDDialog(LoadSystemFolder(kDiskImages, &path), PopLevels());
}

Dialog* DeleteImageFileMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  std::string path;
  return new ImageFileDeleteDialog(LoadSystemFolder(kDiskImages, &path), PopLevels());
}

Dialog* DeleteProjectTemplatesMenuItem::NewDialog() const {
  std::string path;
  if (CountFiles(LoadSystemFolder(kTemplates, &path)) == 0)
    return new MessageDialog(" NO FILES FOUND ", "PRESS ANY BUTTON", PopLevels());
  return new DeleteSelectedTemplatesDialog(PopLevels());
}

Dialog* CreateProjectMenuItem::NewDialog() const {
  ::Prefs* prefs = CurrentPrefs();
  if (prefs == nullptr) return new CreateProjectDialog(0, PopLevels());
  char const* name = prefs->NewProjectTemplate();
  bool const preset = std::strcmp(name, ::Prefs::kDefaultSettings) == 0 ||
                      std::strcmp(name, ::Prefs::kCurrentSettings) == 0;
  if (prefs->SettingsAsk() == 0 && preset) {
    theController->NewProjectTemplate(name);
    return new CreateProjectDialog(0, PopLevels());
  }
  std::string folder;
  CDList<CFileManagementData>* list = LoadSystemFolder(kTemplates, &folder);
  if (prefs->SettingsAsk() == 0) {
    std::string const file = folder + "/" + name;
    if (list != nullptr && theFileSystem->IsFile(file.c_str(), 0)) {
      theController->NewProjectTemplate(name);
      return new CreateProjectDialog(0, PopLevels());
    }
    Printf("Error: project template %s is missing", file.c_str());
    if (theDialogManager != nullptr) {
      theDialogManager->PushDialog(new MessageDialog("MISSING TEMPLATE", "PRESS ANY BUTTON", 0));
      theDialogManager->ProcessDialog();
    }
  }
  if (list == nullptr && theFileSystem != nullptr)
    list = theFileSystem->FileList(FileSystem::kBootID);
  if (list == nullptr) return new CreateProjectDialog(0, PopLevels());
  // The two settings go in front of the folder's templates.
  if (ProjectDefined(prefs->CurProject()))
    theFileSystem->AddEntry(list, (folder + "/" + ::Prefs::kCurrentSettings).c_str(), 0, 0, 0, 2, 0,
                            2);
  theFileSystem->AddEntry(list, (folder + "/" + ::Prefs::kDefaultSettings).c_str(), 0, 0, 0, 2, 0,
                          2);
  MoDirExplorer* explorer = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID());
  return new SelectProjectTemplateDialog(*list, explorer, PopLevels());
}

Dialog* VariSpeedMenuItem::NewDialog() const { return NewVariSpeedDialog(PopLevels()); }

Dialog* FreeRamMenuItem::NewDialog() const {
  unsigned long const bytes = RTXMemory::AvailableMemory();
  Printf("%dK free memory", static_cast<int>(bytes / 1024));
  char size[32] = {};
  FileSystem::SizeString(size, static_cast<long long>(bytes));
  char line0[32];
  char line1[32];
  std::snprintf(line0, sizeof line0, "FREE RAM:  %s", size);
  std::snprintf(line1, sizeof line1, "# REGIONS: %5.5d", Region::GlobalCount());
  return new MessageDialog(line0, line1, PopLevels());
}

int KeylogMenuItem::Accept() {
  if (List() != nullptr) List()->LastMenuIndex(0);
  return MenuListMenuItem::Accept();
}
