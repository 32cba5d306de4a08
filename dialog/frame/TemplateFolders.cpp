// The template folders of the system disk, listed for the template screens.
#include "dialog/frame/TemplateFolders.h"

#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace {

using template_screens::kProjectTemplates;

bool ProjectDefined(int number) {
  if (theController == nullptr || theController->System() == nullptr ||
      theController->System()->Projects() == nullptr)
    return false;
  Project const* project = theController->System()->Projects()->GetProject(number);
  return project != nullptr && project->IsDefined();
}

}  // namespace

MoDirExplorer* Template_OpenFolder(char const* folder, char const* select,
                                   CDList<CFileManagementData>** list) {
  *list = nullptr;
  if (theFileSystem == nullptr) return nullptr;
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  int const status = theFileSystem->GetSystemPath(letter, root, system, folder);
  if (status != 0) {
    Printf("GetSystemPath rc %d [%s]", status, ErrorText(status));
    return nullptr;
  }
  std::string const dir = std::string(system) + "/" + folder;
  std::string const path = std::string(letter) + ":" + dir;
  FileVolume* volume = theFileSystem->GetVolume(path.c_str(), nullptr, true);
  if (volume == nullptr) return nullptr;
  int const host = theFileSystem->GetSystemDeviceBeID();
  MoDirExplorer* explorer = host > 0 ? theFileSystem->BootExplr(host) : nullptr;
  // Setting the cursor on the folder empties the volume's list: the list
  // is made after it.
  if (explorer != nullptr && explorer->InitExplorer(dir.c_str(), root, host, volume, 1) != 0)
    explorer = nullptr;
  volume->ClearFileListEntries();
  volume->LoadFileListEntries((path + "/*.*").c_str(), 0, 0);
  volume->SetFileListIter();
  *list = theFileSystem->FileList(volume->VolumeID());
  if (explorer == nullptr) return nullptr;
  if (theFileSystem->GetSystemDeviceVolName() != nullptr)
    explorer->DeviceName(theFileSystem->GetSystemDeviceVolName());
  explorer->BeOSdeviceID(host);
  explorer->DeviceID(theFileSystem->GetSystemDeviceID());
  explorer->TraverseList(true);
  if (select == nullptr || select[0] == 0 ||
      explorer->SelectFile(select, MoDirExplorer::kAnyKind) != 0)
    explorer->SelectFirstFile(MoDirExplorer::kAnyKind);
  return explorer;
}

CDList<CFileManagementData>* Template_ProjectList(MoDirExplorer* cursor, bool alwaysCurrent) {
  if (theFileSystem == nullptr) return nullptr;
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  if (theFileSystem->GetSystemPath(letter, root, system, kProjectTemplates) != 0) return nullptr;
  std::string const dir = std::string(system) + "/" + kProjectTemplates;
  std::string const path = std::string(letter) + ":" + dir;
  FileVolume* volume = theFileSystem->GetVolume(path.c_str(), nullptr, true);
  if (volume == nullptr) return nullptr;
  volume->ClearFileListEntries();
  volume->LoadFileListEntries((path + "/*.*").c_str(), 0, 0);
  volume->SetFileListIter();
  CDList<CFileManagementData>* list = theFileSystem->FileList(volume->VolumeID());
  // Each added entry goes in front of those there: DEFAULT SETTINGS first.
  if (alwaysCurrent ||
      ProjectDefined(theController != nullptr ? theController->Prefs()->CurProject() : 0))
    theFileSystem->AddEntry(list, (dir + "/" + ::Prefs::kCurrentSettings).c_str(), 0, 0, 0, 2, 0,
                            2);
  theFileSystem->AddEntry(list, (dir + "/" + ::Prefs::kDefaultSettings).c_str(), 0, 0, 0, 2, 0, 2);
  if (cursor != nullptr) {
    cursor->TraverseList(true);
    cursor->SelectFirstFile(MoDirExplorer::kAnyKind);
  }
  return list;
}
