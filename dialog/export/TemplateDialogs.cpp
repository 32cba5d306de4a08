// Template screens: the choice of a saved template in a template folder of the system disk.
#include "dialog/export/TemplateDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "dialog/export/TemplateSteps.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/export/ExportPickers.h"
#include "dialog/export/ExportServerLogins.h"
#include "engine/QD6.h"
#include "file/filelib/records/CComponentData.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "iface/Archiver.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "dialog/frame/Shorthands.h"

namespace template_screens {

// Returns 0 so that an Accept method can push the next screen and return in one statement.
int PushStep(Dialog* next) {
  theDialogManager->PushDialog(next);
  return 0;
}

}  // namespace template_screens

namespace {

using template_screens::kNameTemplates;
using template_screens::kProjectTemplates;
using template_screens::PushStep;

}  // namespace

// The one template that loading fills and the editing screens work on. It belongs to the archiver,
// so it is null as long as there is none.
FileNameTemplate* Template_Working() {
  return theArchiver != nullptr ? theArchiver->CustomFileName() : nullptr;
}

// Brings the template named in the preferences into the working one. Nothing is touched unless the
// file name option is 1.
void Template_LoadForExport() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr || theController == nullptr || theController->Prefs()->FileNameOption() != 1)
    return;
  char const* name = theController->Prefs()->FileNameTemplate();
  int const status = theController->LoadFileNameTemplate(name);
  if (status == 0) {
    Printf("Use File Name Template %s", name);
    return;
  }
  Printf("Can't load File Name Template %s rc %d [%s]", name, status, ErrorText(status));
  // After a failed load the working template is reset, so the export does not go on with the
  // contents of an earlier or half-read one.
  t->Reset();
}

// A null list counts as 0. The const is cast away only to walk the list; the loop changes nothing
// in it.
int Template_Count(CDList<CFileManagementData> const* list) {
  int n = 0;
  auto* l = const_cast<CDList<CFileManagementData>*>(list);
  for (CFileManagementData* e = l != nullptr ? l->peekHead() : nullptr; e != nullptr;
       e = l->next(e))
    n++;
  return n;
}

// ---- choosing a template ---------------------------------------------------------------

SelectTemplateDialog::SelectTemplateDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor,
                                           int popLevels)
    : FieldDialog(popLevels, 0, 0), list(&list), cursor(cursor) {}

void SelectTemplateDialog::AddFields() {
  // Decided once, here. Initialize, ShowName and the input methods rely on it, and when it is
  // false neither the cursor nor name may be used, as the cursor can be null and no name row is
  // made.
  good = cursor != nullptr && cursor->InitCheck() == 0;
  if (!good) {
    AddField(new StaticField(0, 0, 0, "CANT MOUNT DRIVE"));
    AddField(new StaticField(1, 0, 1, "PRESS ANY BUTTON"));
    return;
  }
  name = AddNameRow(Title());
}

void SelectTemplateDialog::Initialize() {
  FieldDialog::Initialize();
  CursorOff();
  // The two error lines are ordinary fields, so nothing more has to be drawn for them.
  if (!good) return;
  cursor->InitSave();
  ShowName();
}

// Gives "" and not null when there is no cursor or no selection, so the result can go straight
// into a string or a printf. The text comes from the cursor; the Accept methods copy it before
// they change the cursor.
char const* SelectTemplateDialog::SelectedName() {
  char* n = nullptr;
  if (cursor == nullptr || cursor->GetConvertedName(n) != 0 || n == nullptr) return "";
  return n;
}

char const* SelectTemplateDialog::CurrentDir() {
  char* p = nullptr;
  if (cursor == nullptr || cursor->GetCurrentDirPath(p) != 0 || p == nullptr) return "";
  return p;
}

void SelectTemplateDialog::ShowName() {
  if (!good || name == nullptr) return;
  char* rel = nullptr;
  std::string folder;
  // A failed call leaves the folder empty, and the label then starts with the slash.
  if (cursor->GetCurrentRelativeDirPath(rel) == 0 && rel != nullptr) folder = rel;
  char* longName = nullptr;
  std::string entry;
  if (cursor->GetSelectionLongName(longName) == 0 && longName != nullptr) entry = longName;
  // A walked list names its entries by their whole path.
  if (size_t const slash = entry.rfind('/'); slash != std::string::npos && entry.size() > 1)
    entry.erase(0, slash + 1);
  // An empty list can show as no name, as "." or as "/". The lone slash gets this far because the
  // cut above needs more than one character.
  if (entry.empty() || entry == "." || entry == "/") entry = "NO FILE FOUND";
  std::string const label = folder + "/" + entry;
  // The second argument is the index where the entry starts: "Film/Reel" has a folder of 4
  // characters, so it is 5, just past the slash.
  name->Label(label.c_str(), static_cast<int>(folder.size() + 1));
  name->ShowUTF8();
}

int SelectTemplateDialog::ButtonPress(unsigned code) {
  // Any button leaves the screen, as its error text promises.
  if (!good) return Cancel();
  // Letters and digits jump to a file by that character. They are tested before the switch and
  // return here, so the base class does not see them.
  if (Buttons::IsAlphaNum(code)) {
    cursor->SelectNextFile(static_cast<char>(Buttons::ToAscii(code)), MoDirExplorer::kAnyKind);
    ShowName();
    return Continue();
  }
  switch (code) {
    case Buttons::UP:
      cursor->SelectPrevFile(MoDirExplorer::kAnyKind);
      ShowName();
      return Continue();
    case Buttons::DOWN:
      // Up and down return after moving the cursor, so only the remaining keys reach the base
      // class.
      cursor->SelectNextFile(MoDirExplorer::kAnyKind, false);
      ShowName();
      return Continue();
    default: break;
  }
  return FieldDialog::ButtonPress(code);
}

// Moves one entry for each call however large the movement is, upward for a positive one, as the
// UP key does.
int SelectTemplateDialog::Wheel(int movement, unsigned) {
  if (!good || movement == 0) return Continue();
  if (movement > 0)
    cursor->SelectPrevFile(MoDirExplorer::kAnyKind);
  else
    cursor->SelectNextFile(MoDirExplorer::kAnyKind, false);
  ShowName();
  return Continue();
}

// Checks the chosen folder before using it: a valid template leads on to the create project
// screen, an invalid one leaves this screen open on its list.
int SelectProjectTemplateDialog::Accept() {
  if (!Good()) return Cancel();
  // Both texts are copied now, because the cursor they come from is changed further down.
  std::string const chosen = SelectedName();
  std::string const dir = CurrentDir();
  Printf("SelectProjectTemplateDialog::Accept()  Selected:%s   CurrentDir:%s\n", chosen.c_str(),
         dir.c_str());
  char path[3 * FileSystem::kPathSize];
  // The device number becomes the hex drive letter: device 10, folder "Templates" and entry "Film"
  // give "A:Templates/Film".
  std::snprintf(path, sizeof path, "%X:%s/%s", static_cast<unsigned>(Explorer()->DeviceID()),
                dir.c_str(), chosen.c_str());
  // The check looks into the folder itself, not at the list.
  Explorer()->TraverseList(false);
  if (theController != nullptr && theController->IsValidProjectTemplate(path)) {
    // The new screen gets only a pop count, so the chosen name is handed to the controller before
    // it is pushed.
    theController->NewProjectTemplate(chosen.c_str());
    Explorer()->InitSave();
    // The pop count grows by one because this screen now lies under the next: 2 here becomes 3
    // there.
    return PushStep(MAINDIAL_NewScreen(MainScreen::kCreateProject, {PopLevels() + 1}));
  }
  // Walking the list was switched off for the check, so the list is set up again before ShowName
  // reads the cursor.
  Template_ProjectList(Explorer());
  Modal("INVALID TEMPLATE", "PRESS ANY BUTTON");
  ShowName();
  return Continue();
}

// ---- making a project template ------------------------------------------------------

MakeProjectTemplateDialog::MakeProjectTemplateDialog(int popLevels)
    : LongNameDialog(const_cast<char*>("TEMPLATE NAME:"), name, sizeof name, &accepted, popLevels,
                     0, 0) {}

// Prepares the template folder, then sets up a backup of the current project into it and pushes
// the backup progress screen. The backup itself is not done here; this method only leaves the
// settings for it.
int MakeProjectTemplateDialog::Accept() {
  if (!TakeCheckedName()) return Continue();
  if (theFileSystem == nullptr || theController == nullptr || theArchiver == nullptr)
    return Cancel();
  // The system disk has two numbers: device serves for the volume and the path, host for the
  // explorer and the archiver's host device.
  int const device = theFileSystem->GetSystemDeviceID();
  int const host = theFileSystem->GetSystemDeviceBeID();
  FileVolume* volume = theFileSystem->Volume(device);
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  int const status = theFileSystem->GetSystemPath(letter, root, system, kProjectTemplates);
  if (status != 0) {
    Printf("GetProjectTemplatesPath rc %d [%s]", status, ErrorText(status));
    return Message(" CAN'T FIND DIR ", "TEMPLATE CANCL'D", 1);
  }
  // These two names are taken by the preferences' own settings, so they are refused before any
  // folder is touched. The comparison is exact, including upper and lower case.
  if (std::strcmp(name, ::Prefs::kDefaultSettings) == 0 ||
      std::strcmp(name, ::Prefs::kCurrentSettings) == 0)
    return Message(" RESERVED NAME ", "TEMPLATE CANCL'D", 1);
  // The same place in two forms: folder has no drive and goes to the explorer, path has the drive
  // letter in front and goes to the file system calls.
  std::string const folder = std::string(system) + "/" + kProjectTemplates + "/" + name;
  std::string const path = std::string(letter) + ":" + folder;
  if (theFileSystem->IsFile(path.c_str(), 0)) {
    Printf("%s Overwrite?", path.c_str());
    // Only 1, the "YES", goes on; "NO" and leaving the question both cancel with the old template
    // intact.
    if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") != 1)
      return Message("TEMPLATE CANCL'D", "PRESS ANY BUTTON", 1);
    // The old folder goes as a whole, so no file of the former template is left among the new
    // ones.
    theFileSystem->RemoveDir(path.c_str(), 1, false);
  }
  theFileSystem->CreateDir(path.c_str(), 0, true);
  // The backup is written through the system disk's cursor, set on the new
  // folder.
  if (MoDirExplorer* explorer = host > 0 ? theFileSystem->BootExplr(host) : nullptr;
      explorer != nullptr && explorer->InitExplorer(folder.c_str(), root, host, volume, 1) == 0) {
    explorer->DeviceName(letter);
    explorer->DeviceID(device);
    explorer->InitSave();
  }

  // A backup of the current project alone, without audio unless asked.
  int const current = theController->Prefs()->CurProject();
  ProjectArray* projects = theController->System()->Projects();
  // Selections are cleared in the system's list and in the archiver's working set, so an earlier
  // choice of projects can't slip into the template.
  projects->ResetSelected();
  // The working data set is reached through ArchiverTask. With another kind of archiver the cast
  // gives null and those steps are skipped.
  auto* task = dynamic_cast<ArchiverTask*>(theArchiver);
  if (task != nullptr) task->WorkingDataSet()->Projects()->ResetSelected();
  if (Project* project = projects->GetProject(current)) {
    project->SelectedFlag(1);
    if (task != nullptr) task->WorkingDataSet()->Name(project->Name());
  }
  // The progress screen takes only a pop count and a title. Everything else about the backup must
  // be set in the controller, the preferences and the archiver before it is pushed.
  theArchiver->Grouping(0);
  theController->Prefs()->BackupMode(0);
  if (theMorvuLink != nullptr) theMorvuLink->SetParameter(44, 0, 0, nullptr);
  theController->ArchiveWriteMode(0);
  theController->ArchiveFormat(4);
  char archiveName[32];
  // At most 31 characters and the closing zero fill the 32 bytes; a longer template name is cut
  // for the archive name only, while the folder keeps it whole.
  std::snprintf(archiveName, sizeof archiveName, "%.31s", name);
  theController->ArchiveFileName(archiveName);
  theController->DirtyState(4);
  // The reset comes first, so that the two device numbers set after it stand.
  theArchiver->ResetDevice();
  theArchiver->BeOSDevice(host);
  theArchiver->Device(device);
  // Both start at 0, the template without audio. They are raised only by a "YES" below, and an
  // empty song skips the questions.
  theArchiver->TimeRange(0);
  theArchiver->IncludeUndoLevels(0);

  ::Song* song = theController->Song();
  if (song != nullptr && song->IsEmpty() == 0) {
    int const audio = ConfirmCC("INCLUDE AUDIO IN", "TEMPLATE?", 1, "NO", "YES");
    // A negative answer means the question was left and cancels; 0 is "NO" and goes on without
    // audio.
    if (audio < 0) return Message("TEMPLATE CANCL'D", "PRESS ANY BUTTON", 1);
    if (audio == 1) {
      theArchiver->TimeRange(3);
      int levels = 0;
      // Counts the levels that hold an operation and whose flag is 0. With operations in levels 0
      // to 2 and the flag set on level 0 the count is 2. The undo question appears only when the
      // count is above 0.
      for (int n = 0; n < song->UndoDimension(); n++)
        if (song->UndoOperation(n) != 0 && song->UndoFlag(n) == 0) levels++;
      if (levels > 0) {
        int const undo = ConfirmCC("INCLUDE UNDO IN", "TEMPLATE?", 1, "NO", "YES");
        if (undo < 0) return Message("TEMPLATE CANCL'D", "PRESS ANY BUTTON", 1);
        if (undo == 1) theArchiver->IncludeUndoLevels(99);
      }
    }
  }
  return PushStep(MAINDIAL_NewScreen(MainScreen::kBackupProgress,
                                     {.popLevels = PopLevels() + 1, .title = "TEMPLATE:"}));
}

// Only stores the name in the preferences. The template itself is read later by
// Template_LoadForExport.
int SelectFileNameTemplateDialog::Accept() {
  if (!Good()) return Cancel();
  std::string const chosen = SelectedName();
  Printf("SelectFileNameTemplateDialog::Accept()  Selected:%s   CurrentDir:%s\n", chosen.c_str(),
         CurrentDir());
  if (theController != nullptr) {
    theController->Prefs()->FileNameTemplate(chosen.c_str());
    theController->DirtyState(4);
  }
  Explorer()->TraverseList(false);
  Explorer()->InitSave();
  return Complete();
}

int EditFileNameTemplateDialog::Accept() {
  if (!Good()) return Cancel();
  std::string const chosen = SelectedName();
  Printf("EditFileNameTemplateDialog::Accept()  Selected:%s   CurrentDir:%s\n", chosen.c_str(),
         CurrentDir());
  // Loads into the working template, which the editing screen uses, as it is passed only a pop
  // count. Without a controller or an archiver the status becomes ERR_VERIFY, so that case ends in
  // the same message as a bad file.
  int const status = theController != nullptr && Template_Working() != nullptr
                         ? theController->LoadFileNameTemplate(chosen.c_str())
                         : ERR_VERIFY;
  if (status != 0) {
    Printf("Can't load File Name Template %s rc %d [%s]", chosen.c_str(), status,
           ErrorText(status));
    return Message("INVALID TEMPLATE", "PRESS ANY BUTTON", 1);
  }
  Explorer()->TraverseList(false);
  Explorer()->InitSave();
  return PushStep(new EditFileNameSeparatorDialog(PopLevels() + 1));
}

// ---- exporting templates ----------------------------------------------------------------

ExportTemplatesDialog::ExportTemplatesDialog(CDList<CFileManagementData>& list,
                                             MoDirExplorer* cursor, int kind, int popLevels)
    : FieldDialog(popLevels, 0, 0), list(&list), cursor(cursor), kind(kind) {}

void ExportTemplatesDialog::AddFields() {
  // The values follow the order of the texts: 0 is "SELECT TEMPLATES", which Accept tests for, and
  // 1 is "ALL TEMPLATES".
  choice = AddChoice("EXPORT TEMPLATE:", "&SELECT TEMPLATES&ALL TEMPLATES", 0);
}

void ExportTemplatesDialog::Initialize() {
  FieldDialog::Initialize();
  choice->SetValue(InitialValue());
  ShowCursor();
}

// Goes back one screen if there is one, and cancels otherwise. The cursor is tested before its
// device is asked for, as it may be null.
int ExportTemplatesDialog::Tick() {
  // The DVD drive's door opened under the screen: leave it.
  if (DVD_status < 0 && cursor != nullptr && FileSystem::IsHostConnectedDVD(cursor->DeviceID()))
    return PrevDialog() != nullptr ? Previous() : Cancel();
  return FieldDialog::Tick();
}

int ExportTemplatesDialog::Accept() {
  if (cursor == nullptr) return Message("CAN'T FIND DRIVE", "EXPORT CANCELLED", 1);
  // Stops here when the list has no file of this kind, so neither the marking screen nor the
  // device screen opens on nothing.
  if (cursor->SelectFirstFile(kind) != 0) return Message(" NO FILES FOUND ", "PRESS ANY BUTTON", 1);
  if (choice->Value() == 0)
    return PushStep(new ExportSelectedTemplatesDialog(*list, cursor, kind, PopLevels() + 1));
  // Marks the whole list in place of the marking screen. The 29 has to agree with the 29 in
  // ExportTemplatesToDialog::Initialize, which looks at the same entries next.
  theFileSystem->SetEntryOperation(list, 29, 0);
  cursor->InitClear();
  return PushStep(new ExportTemplatesToDialog(*list, PopLevels() + 1, 0));
}

void ExportTemplatesToDialog::Initialize() {
  ArchiveDeviceDialog::Initialize();
  if (theFileSystem == nullptr) return;
  // The operation is changed on the file system's copy list, so the marks in the list shown by the
  // earlier screens stay as they were.
  CDList<CFileManagementData>* copy = theFileSystem->FileCopyList();
  theFileSystem->ListCopy(*copy, *list);
  theFileSystem->SetEntryOperation(copy, 33, 29);
}

int ExportTemplatesToDialog::ButtonPress(unsigned code) {
  // Back to "EXPORT TEMPLATE:", past the marking screen when it came first.
  if (code == Buttons::MENUPREV) return 1 + extraPops;
  return ArchiveDeviceDialog::ButtonPress(code);
}

int ExportTemplatesToDialog::Accept() {
  // The base class has to accept the device first; the numbers below are read from the preferences
  // only after that.
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  ::Prefs* prefs = theController->Prefs();
  int const device = prefs->ArchiveDevice();
  int const index = prefs->BeOSDevice();
  MoDirExplorer* cursor = nullptr;
  if (FileSystem::IsNetworkDrive(device)) {
    int result = 0;
    // When no server is mounted yet, the call has set result to what this screen must return.
    if (!NetworkDriveMounted<ServerExportTemplatesUserNameDialog>(this, &result)) return result;
    cursor = theFileSystem->NetExplr(0);
  } else if (FileSystem::IsSCSI(device)) {
    // A disk mounted for audio is refused before anything is mounted or opened on it.
    if (theQD6 != nullptr && theQD6->IsMountedAudioVolume(device))
      return Message(" CAN'T SAVE TO ", " A MOUNTED DISK ", 1);
    // The volume is mounted before its explorer is fetched.
    if (FileVolume* volume = theFileSystem->Volume(device);
        volume != nullptr && !volume->IsMounted())
      volume->Mount(1);
    cursor = theFileSystem->SCSIExplr(device);
  } else if (index > 0) {
    cursor = theFileSystem->BootExplr(index);
    if (cursor != nullptr && device == theFileSystem->GetSystemDeviceID()) cursor->InitClear();
  }
  // The branches meet here, so a device that fits none of them and an explorer that could not be
  // had give the same message.
  if (cursor == nullptr) return Message(" NO DISK FOUND  ", "PRESS ANY BUTTON", 1);
  // Lives until the return is done, so the text blinks while the next screen is built and pushed.
  BlinkOpBlock busy(this, "    READING     ");
  return PushStep(new ExportTemplatesExploreDirDialog(cursor, PopLevels() + 1));
}

// ---- importing templates ----------------------------------------------------------------

int ImportTemplatesFromDialog::Accept() {
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  ::Prefs* prefs = theController->Prefs();
  int const device = prefs->ArchiveDevice();
  int const index = prefs->BeOSDevice();
  int const pop = PopLevels() + 1;
  // Shared by the three kinds of device below, so that each ends in the picker that fits
  // fileNames.
  auto picker = [&](MoDirExplorer* cursor) {
    BlinkOpBlock busy(this, "    READING     ");
    if (fileNames) return PushStep(new ImportFileNameTemplatesExploreDirDialog(cursor, pop));
    return PushStep(new ImportProjectTemplatesExploreDirDialog(cursor, pop));
  };
  if (FileSystem::IsNetworkDrive(device)) {
    int result = 0;
    // The login screen differs by template kind, so the kind is not lost when the user has to log
    // in first.
    bool const mounted =
        fileNames ? NetworkDriveMounted<ServerImportFileNameTemplatesUserNameDialog>(this, &result)
                  : NetworkDriveMounted<ServerImportProjectTemplatesUserNameDialog>(this, &result);
    if (!mounted) return result;
    return picker(theFileSystem->NetExplr(0));
  }
  if (FileSystem::IsSCSI(device)) {
    // The disk format is tested before the drive is opened for browsing.
    if (!theFileSystem->ValidImportMedia(device))
      return Message("CANT IMPORT FROM", "THIS DISK FORMAT", 1);
    unsigned long blocks = 0;
    unsigned short sector = 0;
    SCSI::CheckDrive(static_cast<unsigned>(device), &blocks, &sector);
    return picker(theFileSystem->SCSIExplr(device));
  }
  // Network and SCSI devices have returned by now, so only a host disk is left, and its index
  // starts at 1.
  if (index < 1) return Message(" NO DISK FOUND  ", "PRESS ANY BUTTON", 1);
  return picker(theFileSystem->BootExplr(index));
}
