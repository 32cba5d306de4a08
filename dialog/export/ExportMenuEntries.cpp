// The export family's menu entries that look at the machine before they open their screen.
#include "dialog/export/ExportMenuEntries.h"

#include <cstring>
#include <string>

#include "CDList.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SystemFolders.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "model/Prefs.h"

namespace {

char const kTemplates[] = "Project Templates";

::Prefs* CurrentPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }

// Shows the message and waits for it to be closed.
void Tell(char const* line1) {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(new MessageDialog(line1, "PRESS ANY BUTTON", 0));
  theDialogManager->ProcessDialog();
}

}  // namespace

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

Dialog* DeleteProjectTemplatesMenuItem::NewDialog() const {
  CDList<CFileManagementData>* list = nullptr;
  MoDirExplorer* cursor = Template_OpenFolder(kTemplates, nullptr, &list);
  // Each template is a folder of the template folder; without the cursor
  // the folder counts as empty.
  if (cursor == nullptr || list == nullptr ||
      cursor->SelectFirstFile(MoDirExplorer::kFolderKind) != 0)
    return new MessageDialog(" NO FILES FOUND ", "PRESS ANY BUTTON", PopLevels());
  theFileSystem->SetEntryOperation(list, 0, 0);
  theFileSystem->DelEntry(theFileSystem->FileDeleteList(), "", 1);
  return new DeleteSelectedTemplatesDialog(*list, cursor, MoDirExplorer::kFolderKind, PopLevels());
}

Dialog* ExportProjectTemplatesMenuItem::NewDialog() const {
  CDList<CFileManagementData>* list = nullptr;
  MoDirExplorer* cursor = Template_OpenFolder(kTemplates, nullptr, &list);
  // Without the folder there is no cursor either: the screen says so.
  static CDList<CFileManagementData> none;
  return new ExportTemplatesDialog(list != nullptr ? *list : none, cursor,
                                   MoDirExplorer::kFolderKind, PopLevels());
}

Dialog* CreateProjectMenuItem::NewDialog() const { return M_NewProjectDialog(PopLevels()); }

Dialog* M_NewProjectDialog(int popLevels) {
  ::Prefs* prefs = CurrentPrefs();
  if (prefs == nullptr) return MAINDIAL_NewScreen(MainScreen::kCreateProject, {popLevels});
  char const* name = prefs->NewProjectTemplate();
  bool const ask = prefs->SettingsAsk() != 0;
  if (!ask && (std::strcmp(name, ::Prefs::kDefaultSettings) == 0 ||
               std::strcmp(name, ::Prefs::kCurrentSettings) == 0)) {
    theController->NewProjectTemplate(name);
    return MAINDIAL_NewScreen(MainScreen::kCreateProject, {popLevels});
  }
  SystemFolder templates;
  if (!FindSystemFolder(kTemplates, &templates))
    return MAINDIAL_NewScreen(MainScreen::kCreateProject, {popLevels});
  int const device = theFileSystem->GetSystemDeviceID();
  int const host = theFileSystem->GetSystemDeviceBeID();
  MoDirExplorer* explorer = host > 0 ? theFileSystem->BootExplr(host) : nullptr;
  bool error = false;
  if (explorer != nullptr && explorer->InitExplorer(templates.dir.c_str(), templates.root, host,
                                                    templates.volume, 1) == 0) {
    if (theFileSystem->GetSystemDeviceVolName() != nullptr)
      explorer->DeviceName(theFileSystem->GetSystemDeviceVolName());
    explorer->BeOSdeviceID(host);
    explorer->DeviceID(device);
    if (!ask) {
      std::string const file = templates.path + "/" + name;
      if (!theFileSystem->IsFile(file.c_str(), 0)) {
        Printf("Error: project template %s is missing", file.c_str());
        error = true;
        Tell("MISSING TEMPLATE");
      } else if (!theController->IsValidProjectTemplate(file.c_str())) {
        error = true;
        Tell("INVALID TEMPLATE");
      }
    }
  } else {
    explorer = nullptr;
  }
  if (!ask && !error) {
    theController->NewProjectTemplate(name);
    if (explorer != nullptr) {
      explorer->SelectFile(name, MoDirExplorer::kAnyKind);
      explorer->InitSave();
    }
    return MAINDIAL_NewScreen(MainScreen::kCreateProject, {popLevels});
  }
  // The user chooses: the folder's templates and the two settings.
  CDList<CFileManagementData>* list = Template_ProjectList(explorer);
  if (list == nullptr) return MAINDIAL_NewScreen(MainScreen::kCreateProject, {popLevels});
  return new SelectProjectTemplateDialog(*list, explorer, popLevels);
}
