// The menu entries that look at the machine before they open their screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "CDList.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "iface/BackgroundTaskManager.h"
#include "control/inc/Controller.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/disk/SpaceDialogs.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/settings/SettingsDialogs.h"
#include "dialog/settings/SyncDialogs.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/export/TemplateDialogs.h"
#include "dialog/edit/VariSpeedDialog.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace {

// Decides, when a menu entry is chosen, which dialog opens. The entries first adjust preferences,
// look for a running background task or load a folder's listing, and then return either their own
// screen or a message in its place. The folder helpers at the top feed the image screens and the
// new-project path: one finds the folder, one fills the volume's file list and one points an
// explorer at it. M_NewProjectDialog() has the longest decision, since it may skip the template
// screen altogether.
char const kDiskImages[] = "Disk Images";
char const kTemplates[] = "Project Templates";

::Prefs* CurrentPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }

// A folder below the program's system folder on the system volume.
struct SystemFolder {
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  std::string dir;   // its system path
  std::string path;  // with the drive letter
  FileVolume* volume = nullptr;
};

// Builds the two spellings of the folder. With letter "C", system path "/sys" and folder "Disk
// Images", dir becomes "/sys/Disk Images" and path "C:/sys/Disk Images". It returns false without
// a file system, when the path lookup gives a nonzero status, or when no volume is found; f may be
// partly filled by then, so callers must test the result.
bool FindSystemFolder(char const* folder, SystemFolder* f) {
  if (theFileSystem == nullptr) return false;
  char system[FileSystem::kPathSize] = {};
  if (theFileSystem->GetSystemPath(f->letter, f->root, system, folder) != 0) return false;
  f->dir = std::string(system) + "/" + folder;
  f->path = std::string(f->letter) + ":" + f->dir;
  f->volume = theFileSystem->GetVolume(f->path.c_str(), nullptr, true);
  return f->volume != nullptr;
}

// The folder's entries in the volume's file list.
CDList<CFileManagementData>* LoadList(SystemFolder const& f) {
  // The list is looked up by volume, not by folder, so entries loaded earlier for another folder
  // of that volume have to go first.
  f.volume->ClearFileListEntries();
  f.volume->LoadFileListEntries((f.path + "/*.*").c_str(), 0, 0);
  f.volume->SetFileListIter();
  return theFileSystem->FileList(f.volume->VolumeID());
}

CDList<CFileManagementData>* LoadSystemFolder(char const* folder) {
  SystemFolder f;
  return FindSystemFolder(folder, &f) ? LoadList(f) : nullptr;
}

// The system disk's host explorer pointed at the folder; null without one.
MoDirExplorer* SystemFolderExplorer(char const* folder) {
  SystemFolder f;
  if (!FindSystemFolder(folder, &f)) return nullptr;
  // The explorer is fetched by the host's device id, while the DeviceID() set further down is the
  // file system's own id. The two numbers are not interchangeable.
  MoDirExplorer* explorer = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID());
  if (explorer == nullptr) return nullptr;
  char* mount = nullptr;
  if (explorer->GetMountDirPath(mount) != 0 || mount == nullptr) return nullptr;
  // Copied into a string, so that InitCurrentDir() does not get the pointer the explorer itself
  // handed out.
  std::string const mountPath = mount;
  if (explorer->InitCurrentDir(f.dir.c_str(), mountPath.c_str()) != 0) return nullptr;
  explorer->DeviceID(theFileSystem->GetSystemDeviceID());
  explorer->DeviceName(f.letter);
  return explorer;
}

// The image screens' list: the folder's, or an empty one without it.
CDList<CFileManagementData>& ImageList() {
  // Static because a reference to it is returned and goes on into a dialog that outlives this
  // call.
  static CDList<CFileManagementData> none;
  CDList<CFileManagementData>* list = LoadSystemFolder(kDiskImages);
  return list != nullptr ? *list : none;
}

// Shows the message and waits for it to be closed.
void Tell(char const* line1) {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(new MessageDialog(line1, "PRESS ANY BUTTON", 0));
  theDialogManager->ProcessDialog();
}

}  // namespace

// Null means that the caller may go on; otherwise the returned message takes the place of the
// caller's screen. With the LCD flag off there is nothing to wait for. With it on, a missing
// manager counts as busy just as an unfinished task does. A finished task is acknowledged here by
// resetting the flag and the status, so the next call returns null at once.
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
    // A non-null prefs implies a non-null theController, since CurrentPrefs() reads it from there;
    // the DirtyState() call relies on that.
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
  // The value 2 is the one that leaves the format open, so the question comes before the
  // destination screen.
  if (prefs->ExportFileFormat() == 2) return new ExportFormatDialog(PopLevels());
  return new ExportToDialog(PopLevels());
}

Dialog* ImportMenuItem::NewDialog() const {
  if (::Prefs* prefs = CurrentPrefs()) {
    // A station imports to destination 0 and other machines to 2, set on each opening whatever was
    // stored before.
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
  // Loaded after the busy test, so the volume's file list stays untouched when the message is
  // shown instead.
  CDList<CFileManagementData>& list = ImageList();
  // The explorer may be null here, when the folder, the device or its mount path could not be had;
  // the dialog is still opened.
  return new SelectImgAndBurnDVDCDDialog(list, SystemFolderExplorer(kDiskImages), PopLevels());
}

Dialog* DeleteImageFileMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  CDList<CFileManagementData>& list = ImageList();
  return new ImageFileDeleteDialog(list, SystemFolderExplorer(kDiskImages), PopLevels());
}

Dialog* DeleteProjectTemplatesMenuItem::NewDialog() const {
  // Filled in by Template_OpenFolder(). Both it and the cursor are tested below before
  // SelectFirstFile() is called through the cursor.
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
  // The dialog takes the list by reference, which is why the empty one is static.
  return new ExportTemplatesDialog(list != nullptr ? *list : none, cursor,
                                   MoDirExplorer::kFolderKind, PopLevels());
}

Dialog* CreateProjectMenuItem::NewDialog() const { return M_NewProjectDialog(PopLevels()); }

// Picks the first screen for a new project. If the preferences say not to ask and the template is
// usable, it is set on the controller and the create screen opens directly. If they say to ask, or
// the preferred template is missing or invalid, the user gets the selection screen. Without
// preferences, a template folder or a list, the create screen opens as well.
Dialog* M_NewProjectDialog(int popLevels) {
  ::Prefs* prefs = CurrentPrefs();
  if (prefs == nullptr) return new CreateProjectDialog(1, popLevels);
  char const* name = prefs->NewProjectTemplate();
  bool const ask = prefs->SettingsAsk() != 0;
  // These two names are settings and not files, so they are dealt with before the template folder
  // is touched.
  if (!ask && (std::strcmp(name, ::Prefs::kDefaultSettings) == 0 ||
               std::strcmp(name, ::Prefs::kCurrentSettings) == 0)) {
    theController->NewProjectTemplate(name);
    return new CreateProjectDialog(1, popLevels);
  }
  SystemFolder templates;
  if (!FindSystemFolder(kTemplates, &templates)) return new CreateProjectDialog(1, popLevels);
  int const device = theFileSystem->GetSystemDeviceID();
  int const host = theFileSystem->GetSystemDeviceBeID();
  // The explorer is requested only for a host id above 0; otherwise it stays null and the else
  // branch below is taken.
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
        // Tell() returns after the message is closed. The error flag then leads past the direct
        // route to the selection screen, so the user can pick another template.
        Tell("MISSING TEMPLATE");
      } else if (!theController->IsValidProjectTemplate(file.c_str())) {
        error = true;
        Tell("INVALID TEMPLATE");
      }
    }
  } else {
    // An explorer that failed to initialize is dropped, so the null tests below also cover that
    // case.
    explorer = nullptr;
  }
  if (!ask && !error) {
    theController->NewProjectTemplate(name);
    if (explorer != nullptr) {
      // Moves the explorer to the template before InitSave(), as the selection screen that would
      // let the user do so is skipped.
      explorer->SelectFile(name, MoDirExplorer::kAnyKind);
      explorer->InitSave();
    }
    return new CreateProjectDialog(1, popLevels);
  }
  // The user chooses: the folder's templates and the two settings.
  CDList<CFileManagementData>* list = Template_ProjectList(explorer);
  if (list == nullptr) return new CreateProjectDialog(1, popLevels);
  return new SelectProjectTemplateDialog(*list, explorer, popLevels);
}

// The entries of the edit family's menus that open another family's screens.
MORVU_DIALOG_MENU_ITEM_OPENS(ReclaimSpaceMenuItem, ReclaimSpaceDialog)
MORVU_DIALOG_MENU_ITEM_OPENS(SyncOffsetMenuItem, SyncOffsetDialog)
MORVU_DIALOG_MENU_ITEM_OPENS(MakeProjectTemplateMenuItem, MakeProjectTemplateDialog)
MORVU_DIALOG_MENU_ITEM_OPENS(ImportProjectTemplatesMenuItem, ImportProjectTemplatesFromDialog)
MORVU_DIALOG_MENU_ITEM_OPENS(RecoverAudioMenuItem, RecoverAudioDialog)
