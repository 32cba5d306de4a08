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
#include "dialog/edit/ProjectDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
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

namespace {

using C = CComponentData;

constexpr unsigned kErase = 75;
constexpr unsigned kInsertSpace = 390;

char const kKinds[] =
    "&REGION NUMBER&STAMP (UNITS)&STAMP (NO UNITS)&TRACK NUMBER-##&TRACK NUMBER-T##&TRACK "
    "NOTES&TRACK NAME&PROJECT NOTES&PROJECT NAME&FIXED TEXT";
char const kExtensionKinds[] =
    "&NONE&REGION NUMBER&STAMP (UNITS)&STAMP (NO UNITS)&TRACK NUMBER-##&TRACK NUMBER-T##&TRACK "
    "NOTES&TRACK NAME&PROJECT NOTES&PROJECT NAME&FIXED TEXT";
char const kPositions[] =
    "&FIRST FIELD&SECOND FIELD&THIRD FIELD&FOURTH FIELD&FIFTH FIELD&SIXTH FIELD&SEVENTH "
    "FIELD&EIGHTH FIELD&NINTH FIELD&TENTH FIELD&NTH FIELD";
char const kNameTemplates[] = "File Name Templates";
char const kProjectTemplates[] = "Project Templates";

bool ProjectDefined(int number) {
  if (theController == nullptr || theController->System() == nullptr ||
      theController->System()->Projects() == nullptr)
    return false;
  Project const* project = theController->System()->Projects()->GetProject(number);
  return project != nullptr && project->IsDefined();
}

// What is left of the budget with the template as it stands.
int Left(FileNameTemplate const* t) {
  return kTemplateNameBudget - t->ReservedLength() - t->TotalLength();
}

// Shows the message and waits for it to be closed.
// Pushes the next step; the caller returns what it answers.
int PushStep(Dialog* next) {
  theDialogManager->PushDialog(next);
  return 0;
}

int NotEnoughSpace(Dialog const* step, int extra) {
  char line[32];
  std::snprintf(line, sizeof line, " %d XTRA REQ'D ", extra);
  return step->Message("NOT ENOUGH SPACE", line, 0);
}

// A component's text; empty for none.
std::string TextOf(C const* c) {
  return c != nullptr && c->ComponentText() != nullptr ? c->ComponentText() : "";
}

// After the extension steps: the first component step, index at 0.
int FirstComponent(Dialog const* step, bool edit) {
  FileNameTemplate* t = Template_Working();
  if (t != nullptr) t->ComponentIndex(0);
  int const pop = step->PopLevels() + 1;
  return PushStep(edit ? static_cast<Dialog*>(new EditFileNameComponentDialog(pop))
                       : new FileNameComponentDialog(pop));
}

// After a component of the maker, with left characters left of its space.
int AfterComponent(Dialog* step, int left) {
  FileNameTemplate* t = Template_Working();
  int const pop = step->PopLevels() + 1;
  if (t == nullptr || left <= t->FieldSeparatorLength())
    return PushStep(new NameFileNameTemplateDialog(pop));
  int const answer = step->ConfirmCC("ADD ANOTHER", "FIELD?", 1, "NO", "YES");
  if (answer < 0) return step->Cancel();
  if (answer == 1) return PushStep(new FileNameComponentDialog(pop));
  return PushStep(new NameFileNameTemplateDialog(pop));
}

// After a component of the editor: the next component, or at the last one
// the question (NO preselected) or the name.
int AfterEditedComponent(Dialog* step, int left) {
  FileNameTemplate* t = Template_Working();
  int const pop = step->PopLevels() + 1;
  if (t != nullptr && t->ComponentIndex() < t->ComponentCount())
    return PushStep(new EditFileNameComponentDialog(pop));
  if (t == nullptr || left <= t->FieldSeparatorLength())
    return PushStep(new NameFileNameTemplateDialog(pop));
  int const answer = step->ConfirmCC("ADD ANOTHER", "FIELD?", 0, "NO", "YES");
  if (answer < 0) return step->Cancel();
  if (answer == 1) return PushStep(new FileNameComponentDialog(pop));
  return PushStep(new NameFileNameTemplateDialog(pop));
}

// Whether the index names a component of the template.
bool AtComponent(FileNameTemplate const* t) {
  return t != nullptr && t->ComponentIndex() >= 1 && t->ComponentIndex() <= t->ComponentCount();
}

int PositionLabel(FileNameTemplate const* t) {
  return t == nullptr ? 0 : std::clamp(t->ComponentIndex() - 1, 0, 10);
}

}  // namespace

FileNameTemplate* Template_Working() {
  return theArchiver != nullptr ? theArchiver->CustomFileName() : nullptr;
}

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
  t->Reset();
}

int Template_Count(CDList<CFileManagementData> const* list) {
  int n = 0;
  auto* l = const_cast<CDList<CFileManagementData>*>(list);
  for (CFileManagementData* e = l != nullptr ? l->peekHead() : nullptr; e != nullptr;
       e = l->next(e))
    n++;
  return n;
}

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

// ---- choosing a template ---------------------------------------------------------------

SelectTemplateDialog::SelectTemplateDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor,
                                           int popLevels)
    : FieldDialog(popLevels, 0, 0), list(&list), cursor(cursor) {}

void SelectTemplateDialog::AddFields() {
  good = cursor != nullptr && cursor->InitCheck() == 0;
  if (!good) {
    AddField(new StaticField(0, 0, 0, "CANT MOUNT DRIVE"));
    AddField(new StaticField(1, 0, 1, "PRESS ANY BUTTON"));
    return;
  }
  AddField(new StaticField(0, 0, 0, Title()));
  name = new ScrollingStaticField(1, 0, 1, 16, ".               ", 0);
  AddField(name);
}

void SelectTemplateDialog::Initialize() {
  FieldDialog::Initialize();
  CursorOff();
  if (!good) return;
  cursor->InitSave();
  ShowName();
}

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
  if (cursor->GetCurrentRelativeDirPath(rel) == 0 && rel != nullptr) folder = rel;
  char* longName = nullptr;
  std::string entry;
  if (cursor->GetSelectionLongName(longName) == 0 && longName != nullptr) entry = longName;
  // A walked list names its entries by their whole path.
  if (size_t const slash = entry.rfind('/'); slash != std::string::npos && entry.size() > 1)
    entry.erase(0, slash + 1);
  if (entry.empty() || entry == "." || entry == "/") entry = "NO FILE FOUND";
  std::string const label = folder + "/" + entry;
  name->Label(label.c_str(), static_cast<int>(folder.size() + 1));
  name->ShowUTF8();
}

int SelectTemplateDialog::ButtonPress(unsigned code) {
  if (!good) return Cancel();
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
      cursor->SelectNextFile(MoDirExplorer::kAnyKind, false);
      ShowName();
      return Continue();
    default: break;
  }
  return FieldDialog::ButtonPress(code);
}

int SelectTemplateDialog::Wheel(int movement, unsigned) {
  if (!good || movement == 0) return Continue();
  if (movement > 0)
    cursor->SelectPrevFile(MoDirExplorer::kAnyKind);
  else
    cursor->SelectNextFile(MoDirExplorer::kAnyKind, false);
  ShowName();
  return Continue();
}

int SelectProjectTemplateDialog::Accept() {
  if (!Good()) return Cancel();
  std::string const chosen = SelectedName();
  std::string const dir = CurrentDir();
  Printf("SelectProjectTemplateDialog::Accept()  Selected:%s   CurrentDir:%s\n", chosen.c_str(),
         dir.c_str());
  char path[3 * FileSystem::kPathSize];
  std::snprintf(path, sizeof path, "%X:%s/%s", static_cast<unsigned>(Explorer()->DeviceID()),
                dir.c_str(), chosen.c_str());
  // The check looks into the folder itself, not at the list.
  Explorer()->TraverseList(false);
  if (theController != nullptr && theController->IsValidProjectTemplate(path)) {
    theController->NewProjectTemplate(chosen.c_str());
    Explorer()->InitSave();
    return PushStep(new CreateProjectDialog(1, PopLevels() + 1));
  }
  Template_ProjectList(Explorer());
  Modal("INVALID TEMPLATE", "PRESS ANY BUTTON");
  ShowName();
  return Continue();
}

// ---- making a project template ------------------------------------------------------

MakeProjectTemplateDialog::MakeProjectTemplateDialog(int popLevels)
    : LongNameDialog(const_cast<char*>("TEMPLATE NAME:"), name, sizeof name, &accepted, popLevels,
                     0, 0) {}

int MakeProjectTemplateDialog::Accept() {
  if (!TakeCheckedName()) return Continue();
  if (theFileSystem == nullptr || theController == nullptr || theArchiver == nullptr)
    return Cancel();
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
  if (std::strcmp(name, ::Prefs::kDefaultSettings) == 0 ||
      std::strcmp(name, ::Prefs::kCurrentSettings) == 0)
    return Message(" RESERVED NAME ", "TEMPLATE CANCL'D", 1);
  std::string const folder = std::string(system) + "/" + kProjectTemplates + "/" + name;
  std::string const path = std::string(letter) + ":" + folder;
  if (theFileSystem->IsFile(path.c_str(), 0)) {
    Printf("%s Overwrite?", path.c_str());
    if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") != 1)
      return Message("TEMPLATE CANCL'D", "PRESS ANY BUTTON", 1);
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
  projects->ResetSelected();
  auto* task = dynamic_cast<ArchiverTask*>(theArchiver);
  if (task != nullptr) task->WorkingDataSet()->Projects()->ResetSelected();
  if (Project* project = projects->GetProject(current)) {
    project->SelectedFlag(1);
    if (task != nullptr) task->WorkingDataSet()->Name(project->Name());
  }
  theArchiver->Grouping(0);
  theController->Prefs()->BackupMode(0);
  if (theMorvuLink != nullptr) theMorvuLink->SetParameter(44, 0, 0, nullptr);
  theController->ArchiveWriteMode(0);
  theController->ArchiveFormat(4);
  char archiveName[32];
  std::snprintf(archiveName, sizeof archiveName, "%.31s", name);
  theController->ArchiveFileName(archiveName);
  theController->DirtyState(4);
  theArchiver->ResetDevice();
  theArchiver->BeOSDevice(host);
  theArchiver->Device(device);
  theArchiver->TimeRange(0);
  theArchiver->IncludeUndoLevels(0);

  ::Song* song = theController->Song();
  if (song != nullptr && song->IsEmpty() == 0) {
    int const audio = ConfirmCC("INCLUDE AUDIO IN", "TEMPLATE?", 1, "NO", "YES");
    if (audio < 0) return Message("TEMPLATE CANCL'D", "PRESS ANY BUTTON", 1);
    if (audio == 1) {
      theArchiver->TimeRange(3);
      int levels = 0;
      for (int n = 0; n < song->UndoDimension(); n++)
        if (song->UndoOperation(n) != 0 && song->UndoFlag(n) == 0) levels++;
      if (levels > 0) {
        int const undo = ConfirmCC("INCLUDE UNDO IN", "TEMPLATE?", 1, "NO", "YES");
        if (undo < 0) return Message("TEMPLATE CANCL'D", "PRESS ANY BUTTON", 1);
        if (undo == 1) theArchiver->IncludeUndoLevels(99);
      }
    }
  }
  return PushStep(new BackupDialog("TEMPLATE:", PopLevels() + 1));
}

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
  AddField(new StaticField(0, 0, 0, "EXPORT TEMPLATE:"));
  choice = new ValueField(1, 0, 1, 16, "&SELECT TEMPLATES&ALL TEMPLATES", 0, 1);
  AddField(choice);
}

void ExportTemplatesDialog::Initialize() {
  FieldDialog::Initialize();
  choice->SetValue(InitialValue());
  ShowCursor();
}

int ExportTemplatesDialog::Tick() {
  // The DVD drive's door opened under the screen: leave it.
  if (DVD_status < 0 && cursor != nullptr && FileSystem::IsHostConnectedDVD(cursor->DeviceID()))
    return PrevDialog() != nullptr ? Previous() : Cancel();
  return FieldDialog::Tick();
}

int ExportTemplatesDialog::Accept() {
  if (cursor == nullptr) return Message("CAN'T FIND DRIVE", "EXPORT CANCELLED", 1);
  if (cursor->SelectFirstFile(kind) != 0) return Message(" NO FILES FOUND ", "PRESS ANY BUTTON", 1);
  if (choice->Value() == 0)
    return PushStep(new ExportSelectedTemplatesDialog(*list, cursor, kind, PopLevels() + 1));
  theFileSystem->SetEntryOperation(list, 29, 0);
  cursor->InitClear();
  return PushStep(new ExportTemplatesToDialog(*list, PopLevels() + 1, 0));
}

void ExportTemplatesToDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "EXPORT TO:"));
  ArchiveDeviceDialog::AddFields();
}

void ExportTemplatesToDialog::Initialize() {
  ArchiveDeviceDialog::Initialize();
  if (theFileSystem == nullptr) return;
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
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  ::Prefs* prefs = theController->Prefs();
  int const device = prefs->ArchiveDevice();
  int const index = prefs->BeOSDevice();
  MoDirExplorer* cursor = nullptr;
  if (FileSystem::IsNetworkDrive(device)) {
    int rc;
    {
      BlinkOpBlock busy(this, "    MOUNTING    ");
      rc = theFileSystem->MountNetVolume(0);
    }
    if (rc == -10000) return Message(" SERVER IP ADDR", "   IS INVALID", 1);
    if (rc != 0) return PushStep(new ServerExportTemplatesUserNameDialog(0, PopLevels() + 1));
    cursor = theFileSystem->NetExplr(0);
  } else if (FileSystem::IsSCSI(device)) {
    if (theQD6 != nullptr && theQD6->IsMountedAudioVolume(device))
      return Message(" CAN'T SAVE TO ", " A MOUNTED DISK ", 1);
    if (FileVolume* volume = theFileSystem->Volume(device);
        volume != nullptr && !volume->IsMounted())
      volume->Mount(1);
    cursor = theFileSystem->SCSIExplr(device);
  } else if (index > 0) {
    cursor = theFileSystem->BootExplr(index);
    if (cursor != nullptr && device == theFileSystem->GetSystemDeviceID()) cursor->InitClear();
  }
  if (cursor == nullptr) return Message(" NO DISK FOUND  ", "PRESS ANY BUTTON", 1);
  BlinkOpBlock busy(this, "    READING     ");
  return PushStep(new ExportTemplatesExploreDirDialog(cursor, PopLevels() + 1));
}

// ---- importing templates ----------------------------------------------------------------

void ImportTemplatesFromDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "IMPORT FROM:"));
  ArchiveDeviceDialog::AddFields();
}

int ImportTemplatesFromDialog::Accept() {
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  ::Prefs* prefs = theController->Prefs();
  int const device = prefs->ArchiveDevice();
  int const index = prefs->BeOSDevice();
  int const pop = PopLevels() + 1;
  auto picker = [&](MoDirExplorer* cursor) {
    BlinkOpBlock busy(this, "    READING     ");
    if (fileNames) return PushStep(new ImportFileNameTemplatesExploreDirDialog(cursor, pop));
    return PushStep(new ImportProjectTemplatesExploreDirDialog(cursor, pop));
  };
  if (FileSystem::IsNetworkDrive(device)) {
    int rc;
    {
      BlinkOpBlock busy(this, "    MOUNTING    ");
      rc = theFileSystem->MountNetVolume(0);
    }
    if (rc == -10000) return Message(" SERVER IP ADDR", "   IS INVALID", 1);
    if (rc != 0) {
      if (fileNames) return PushStep(new ServerImportFileNameTemplatesUserNameDialog(0, pop));
      return PushStep(new ServerImportProjectTemplatesUserNameDialog(0, pop));
    }
    return picker(theFileSystem->NetExplr(0));
  }
  if (FileSystem::IsSCSI(device)) {
    if (!theFileSystem->ValidImportMedia(device))
      return Message("CANT IMPORT FROM", "THIS DISK FORMAT", 1);
    unsigned long blocks = 0;
    unsigned short sector = 0;
    SCSI::CheckDrive(static_cast<unsigned>(device), &blocks, &sector);
    return picker(theFileSystem->SCSIExplr(device));
  }
  if (index < 1) return Message(" NO DISK FOUND  ", "PRESS ANY BUTTON", 1);
  return picker(theFileSystem->BootExplr(index));
}

// ---- separator and extension ---------------------------------------------------------

void MakeFileNameTemplateDialog::AddFields() {
  FileNameTemplate const* t = Template_Working();
  if (edit && t != nullptr && t->FieldSeparatorLength() != 0)
    std::snprintf(first, sizeof first, "%s", t->FieldSeparator());
  AddField(new StaticField(0, 0, 0, "CHOOSE SEPARATOR"));
  AddField(new StaticField(1, 1, 1, "SELECT:"));
  character = new StickyTextField(2, 8, 1, 1, first);
  AddField(character);
  AddField(new ValueField(3, 11, 1, 4, "&NONE", 0, 1));
}

void MakeFileNameTemplateDialog::Initialize() {
  FieldDialog::Initialize();
  FileNameTemplate const* t = Template_Working();
  // Editing a template without a separator starts on NONE.
  SetFocus(edit && t != nullptr && t->FieldSeparatorLength() == 0 ? 3 : 2);
  ShowCursor();
}

int MakeFileNameTemplateDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (Focus() == 2) {
    char const c = character->Text()[0];
    if (!FileSystem::IsValidChar(c)) {
      Printf("can't use '%c' in file name", c);
      char line[20];
      std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", c);
      SetFocus(2);
      return Message("   FILE NAME   ", line, 0);
    }
    char const separator[2] = {c, 0};
    t->FieldSeparator(separator);
  } else {
    t->FieldSeparator("");
  }
  int const pop = PopLevels() + 1;
  return PushStep(edit ? static_cast<Dialog*>(new EditFileNameWavExtensionDialog(pop))
                       : new FileNameWavExtensionDialog(pop));
}

char* FileNameWavExtensionDialog::FormatString() {
  static char text[] = "CHOOSE EXTENSION\n  &.WAV  &OTHER";
  return text;
}

int FileNameWavExtensionDialog::InitialValue() {
  if (!edit) return 0;
  FileNameTemplate const* t = Template_Working();
  C const* e = t != nullptr ? t->Extension() : nullptr;
  bool const wav = e != nullptr && e->ComponentType() == C::kFixedText &&
                   std::strcmp(TextOf(e).c_str(), "WAV") == 0;
  return wav ? 0 : 1;
}

int FileNameWavExtensionDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (Value() == 0) {
    char wav[] = "WAV";
    t->Extension(C::kFixedText, 3, wav);
    return FirstComponent(this, edit);
  }
  int const pop = PopLevels() + 1;
  if (edit) return PushStep(new EditFileNameOtherExtensionDialog(pop));
  char none[] = "";
  t->Extension(0, 0, none);
  return PushStep(new FileNameOtherExtensionDialog(pop));
}

void FileNameOtherExtensionDialog::AddFields() {
  int shown = 10;
  if (edit) {
    FileNameTemplate const* t = Template_Working();
    C const* e = t != nullptr ? t->Extension() : nullptr;
    shown = e == nullptr || e->ComponentLength() == 0 ? 0 : e->ComponentType() + 1;
  }
  AddField(new StaticField(0, 0, 0, "CHOOSE EXTENSION"));
  kind = new ValueField(1, 0, 1, 16, kExtensionKinds, shown, 1);
  AddField(kind);
}

int FileNameOtherExtensionDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const k = kind->Value() - 1;
  if (k < 0) {
    char none[] = "";
    t->Extension(0, 0, none);
    return FirstComponent(this, edit);
  }
  // The room is measured with the kind in place (a track or region number
  // as extension frees its reserve) and the extension's length and full
  // stop left out.
  C const* e = t->Extension();
  int const oldKind = e->ComponentType();
  int const oldLength = e->ComponentLength();
  std::string const oldText = TextOf(e);
  char none[] = "";
  t->Extension(k, 0, none);
  int const space = Left(t) - 1;
  std::string keep = oldText;
  t->Extension(oldKind, oldLength, keep.data());
  if (space <= 0) return Continue();
  int const pop = PopLevels() + 1;
  if (k == C::kFixedText)
    return PushStep(edit
                        ? static_cast<Dialog*>(new EditFileNameExtensionFixedTextDialog(space, pop))
                        : new FileNameExtensionFixedTextDialog(space, pop));
  return PushStep(edit ? static_cast<Dialog*>(new EditFileNameExtensionLengthDialog(k, space, pop))
                       : new FileNameExtensionLengthDialog(k, space, pop));
}

// ---- lengths ---------------------------------------------------------------------------

FileNameLengthStep::FileNameLengthStep(int kind, int space, int popLevels)
    : FieldDialog(popLevels, 0, 0), kind(kind), space(space) {}

void FileNameLengthStep::Range(long* start, long* minimum, long* maximum) const {
  int const fixed = C::DefaultComponentLength(kind);
  if (fixed != 0) {
    *start = *minimum = *maximum = fixed;
    return;
  }
  *start = std::max(space, 1);
  *minimum = 1;
  *maximum = std::max(space, 1);
}

void FileNameLengthStep::AddFields() {
  long start = 0, minimum = 0, maximum = 0;
  Range(&start, &minimum, &maximum);
  AddField(new StaticField(0, 0, 0, "FIELD LENGTH:"));
  number = new NumericField(1, 14, 0, 2, start, minimum, maximum, 1, 0);
  number->FuncPtr(static_cast<FieldCallback>(&FileNameLengthStep::ShowRemaining));
  AddField(number);
  AddField(new StaticField(2, 0, 1, "   REMAINING:"));
  count = new StaticField(3, 14, 1, "  ");
  AddField(count);
  ShowRemaining(static_cast<int>(start));
}

void FileNameLengthStep::ShowRemaining(int value) {
  if (count == nullptr) return;
  char text[16];
  std::snprintf(text, sizeof text, "%2d", space + Bonus() - value);
  count->Label(text);
  count->Show();
}

long FileNameLengthStep::Chosen() const { return number != nullptr ? number->Value() : 0; }

FileNameExtensionLengthDialog::FileNameExtensionLengthDialog(int kind, int space, int popLevels,
                                                             bool edit)
    : FileNameLengthStep(kind, space, popLevels), edit(edit) {
  FileNameTemplate const* t = Template_Working();
  if (edit && t != nullptr && C::DefaultComponentLength(kind) == 0)
    current = t->Extension()->ComponentLength();
}

void FileNameExtensionLengthDialog::Range(long* start, long* minimum, long* maximum) const {
  FileNameLengthStep::Range(start, minimum, maximum);
  if (current > 0) *start = std::min(current, std::max(Space(), 1));
}

int FileNameExtensionLengthDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  char none[] = "";
  t->Extension(Kind(), static_cast<int>(Chosen()), none);
  return FirstComponent(this, edit);
}

int FileNameComponentLengthDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const length = static_cast<int>(Chosen());
  t->AddComponent(Kind(), length);
  return AfterComponent(this, Space() - length);
}

// ---- texts -----------------------------------------------------------------------------

FileNameTextStep::FileNameTextStep(char const* label, int width, int maximum, int space, int bonus,
                                   char const* text, int popLevels)
    : FieldDialog(popLevels, 0, 0),
      label(label),
      width(width),
      maximum(std::max(maximum, 0)),
      space(space),
      bonus(bonus) {
  std::snprintf(first, sizeof first, "%s", text != nullptr ? text : "");
}

void FileNameTextStep::AddFields() {
  int const column = static_cast<int>(std::strlen(label));
  AddField(new StaticField(0, 0, 0, label));
  text = new ScrollingTextField(1, column, 0, width, maximum, first, 0, 0, 1);
  text->FuncPtr(static_cast<FieldCallback>(&FileNameTextStep::ShowRemaining));
  AddField(text);
  AddField(new StaticField(2, 0, 1, "REMAINING:"));
  count = new StaticField(3, 11, 1, "  ");
  AddField(count);
  ShowRemaining(static_cast<int>(std::strlen(first)));
}

void FileNameTextStep::ShowRemaining(int length) {
  if (count == nullptr) return;
  char shown[16];
  std::snprintf(shown, sizeof shown, "%2d", space + bonus - length);
  count->Label(shown);
  count->Show();
}

char const* FileNameTextStep::Text() const { return text != nullptr ? text->Text() : first; }

int FileNameTextStep::BadChar() const {
  char const* t = Text();
  for (int i = 0; t[i] != 0; i++)
    if (!FileSystem::IsValidChar(t[i])) return i;
  return -1;
}

void FileNameTextStep::Refuse(char const* line0, int at, bool closing) {
  char line[20];
  std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", Text()[at]);
  if (closing) {
    Message(line0, line, 1);
    return;
  }
  Modal(line0, line);
  // The cursor on the character refused.
  if (text != nullptr) {
    int const window = text->W();
    int const shift = at < window ? 0 : at - window + 1;
    text->SetShift(shift, 0);
    text->CursorX(at - shift);
    text->Show();
  }
  SetFocus(1);
  ShowCursor();
}

int FileNameTextStep::ButtonPress(unsigned code) {
  if (code == Buttons::ENTER && !CheckText(false)) return Continue();
  return FieldDialog::ButtonPress(code);
}

FileNameExtensionFixedTextDialog::FileNameExtensionFixedTextDialog(int space, int popLevels,
                                                                   bool edit)
    : FileNameTextStep("EXT:.", 9, 8, space, 0,
                       edit && Template_Working() != nullptr
                           ? TextOf(Template_Working()->Extension()).c_str()
                           : "WAV",
                       popLevels),
      edit(edit) {}

bool FileNameExtensionFixedTextDialog::CheckText(bool closing) {
  int const at = BadChar();
  if (at < 0) return true;
  Printf(closing ? "can't use '%c' in file ext %s" : "Can't use '%c' in extension %s", Text()[at],
         Text());
  Refuse("   FILE NAME   ", at, closing);
  return false;
}

int FileNameExtensionFixedTextDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (!CheckText(true)) return Continue();
  std::string text = Text();
  t->Extension(C::kFixedText, static_cast<int>(text.size()), text.data());
  return FirstComponent(this, edit);
}

bool FileNameComponentFixedTextDialog::CheckText(bool closing) {
  if (Text()[0] == 0) {
    Printf("can't create empty field");
    if (closing)
      Message("FIXED TEXT FIELD", "CAN'T BE EMPTY ", 1);
    else
      Modal("FIXED TEXT FIELD", "CAN'T BE EMPTY ");
    return false;
  }
  int const at = BadChar();
  if (at < 0) return true;
  Printf(closing ? "can't use '%c' in file name %s" : "Can't use '%c' in field %s", Text()[at],
         Text());
  Refuse("FIXED TEXT FIELD", at, closing);
  return false;
}

int FileNameComponentFixedTextDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (!CheckText(true)) return Continue();
  std::string text = Text();
  int const length = static_cast<int>(text.size());
  t->AddComponent(C::kFixedText, length, text.data());
  return AfterComponent(this, Space() - length);
}

// ---- components ------------------------------------------------------------------------

FileNameComponentDialog::FileNameComponentDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {
  if (FileNameTemplate* t = Template_Working()) t->NextComponent();
}

// Going back: the component that the step before this one appended goes.
// The index stays that of the step below, whose length or text step appends
// the component there again (lowering it to the count would make the next
// step one short and a closing chain leave a component behind).
FileNameComponentDialog::~FileNameComponentDialog() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return;
  t->PrevComponent();
  int const index = t->ComponentIndex();
  if (index == 0) return;
  t->DeleteComponent();
  t->ComponentIndex(index);
}

void FileNameComponentDialog::AddFields() {
  position = new ValueField(0, 0, 0, 16, kPositions, PositionLabel(Template_Working()), 0);
  AddField(position);
  kind = new ValueField(1, 0, 1, 16, kKinds, C::kFixedText, 1);
  AddField(kind);
}

void FileNameComponentDialog::ShowPosition() {
  if (position == nullptr) return;
  position->SetValue(PositionLabel(Template_Working()));
}

int FileNameComponentDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const k = kind->Value();
  int const length = C::DefaultComponentLength(k);
  int space = Left(t);
  if (length != 0) {
    // With the component in place a missing track or region number it
    // stands for no longer needs its reserve.
    int const before = t->TotalLength();
    t->AddComponent(k, length);
    space = kTemplateNameBudget - t->ReservedLength() - before;
    t->DeleteLastComponent();
  }
  if (t->ComponentIndex() > 1) space -= t->FieldSeparatorLength();
  // A kind of chosen length needs room for one character at least.
  int const needed = length != 0 ? length : 1;
  if (space < needed) return NotEnoughSpace(this, needed - space);
  int const pop = PopLevels() + 1;
  if (k == C::kFixedText) return PushStep(new FileNameComponentFixedTextDialog(space, pop));
  return PushStep(new FileNameComponentLengthDialog(k, space, pop));
}

// ---- the name --------------------------------------------------------------------------

NameFileNameTemplateDialog::NameFileNameTemplateDialog(int popLevels)
    : LongNameDialog(const_cast<char*>("NAME TEMPLATE:"), name, sizeof name, &accepted, popLevels,
                     0, 0) {
  if (FileNameTemplate* t = Template_Working()) added = t->AddReservedComponents();
  // The template last selected in the folder is offered.
  MoDirExplorer* explorer = theFileSystem != nullptr && theFileSystem->GetSystemDeviceBeID() > 0
                                ? theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID())
                                : nullptr;
  char* selected = nullptr;
  if (explorer != nullptr && explorer->GetSelectionName(selected) == 0 && selected != nullptr &&
      std::strcmp(selected, ".") != 0)
    std::snprintf(name, sizeof name, "%s", selected);
}

// Going back: the components added here and the last one of the step below.
NameFileNameTemplateDialog::~NameFileNameTemplateDialog() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return;
  for (int i = 0; i <= added && t->ComponentCount() > 0; i++) t->DeleteLastComponent();
}

int NameFileNameTemplateDialog::Accept() {
  if (!TakeCheckedName()) return Continue();
  FileNameTemplate* t = Template_Working();
  if (t == nullptr || theFileSystem == nullptr || theController == nullptr) return Cancel();
  // What the reserved components and the extension add must still fit.
  int const over = t->TotalLength() + t->ReservedLength() - kTemplateNameBudget;
  if (over > 0) {
    Printf("File Name Template %s takes %d characters", name, over + kTemplateNameBudget);
    return NotEnoughSpace(this, over);
  }
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  int const status = theFileSystem->GetSystemPath(letter, root, system, kNameTemplates);
  if (status != 0) {
    Printf("GetSystemPath rc %d [%s]", status, ErrorText(status));
    return Message(" CAN'T FIND DIR ", "TEMPLATE CANCL'D", 1);
  }
  std::string const path = std::string(letter) + ":" + system + "/" + kNameTemplates + "/" + name;
  if (theFileSystem->IsFile(path.c_str(), 0)) {
    Printf("%s Overwrite?", path.c_str());
    int const answer = ConfirmCC("OVERWRITE FILE?", 0, "NO", "YES");
    if (answer < 0) return Message("TEMPLATE CANCL'D", "PRESS ANY BUTTON", 1);
    if (answer == 0) return Continue();
    // The save writes the file in place of the old one only when it is
    // whole, so the old file stays until then.
  }
  int const saved = theController->SaveFileNameTemplate(name);
  if (saved != 0) {
    // Nothing was written: the working template stays for another try.
    Printf("Can't save File Name Template %s rc %d [%s]", name, saved, ErrorText(saved));
    return Message("CAN'T SAVE FILE", "PRESS ANY BUTTON", 0);
  }
  t->Reset();
  added = 0;
  if (Confirm("SELECT TEMPLATE?", 1, "NO", "YES") == 1) {
    theController->Prefs()->FileNameTemplate(name);
    theController->DirtyState(4);
  }
  return Dialog::Accept();
}

// ---- editing components ------------------------------------------------------------------

EditFileNameComponentDialog::EditFileNameComponentDialog(int popLevels)
    : FieldDialog(popLevels, 0, 0) {
  if (FileNameTemplate* t = Template_Working()) t->NextComponent();
}

// Going back keeps what the step changed.
EditFileNameComponentDialog::~EditFileNameComponentDialog() {
  if (FileNameTemplate* t = Template_Working()) t->PrevComponent();
}

void EditFileNameComponentDialog::AddFields() {
  FileNameTemplate* t = Template_Working();
  C const* c = t != nullptr ? t->GetComponent() : nullptr;
  position = new ValueField(0, 0, 0, 16, kPositions, PositionLabel(t), 0);
  AddField(position);
  kind = new ValueField(1, 0, 1, 16, kKinds, c != nullptr ? c->ComponentType() : C::kFixedText, 1);
  AddField(kind);
}

void EditFileNameComponentDialog::ShowComponent() {
  FileNameTemplate* t = Template_Working();
  C const* c = t != nullptr ? t->GetComponent() : nullptr;
  position->SetValue(PositionLabel(t));
  kind->SetValue(c != nullptr ? c->ComponentType() : C::kFixedText);
  ShowCursor();
}

int EditFileNameComponentDialog::ButtonPress(unsigned code) {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr || (code != kErase && code != kInsertSpace))
    return FieldDialog::ButtonPress(code);
  t->DeleteComponent();
  if (t->GetComponent() != nullptr) {
    ShowComponent();
    return Continue();
  }
  int const answer = ConfirmCC("ADD ANOTHER", "FIELD?", 0, "NO", "YES");
  if (answer < 0) return Cancel();
  if (answer == 0) return PushStep(new NameFileNameTemplateDialog(PopLevels() + 1));
  return PushStep(new FileNameComponentDialog(PopLevels() + 1));
}

int EditFileNameComponentDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const k = kind->Value();
  C* c = AtComponent(t) ? t->GetComponent() : nullptr;
  int const fixed = C::DefaultComponentLength(k);
  int const oldKind = c != nullptr ? c->ComponentType() : -1;
  int const oldLength = c != nullptr ? c->ComponentLength() : 0;
  std::string const oldText = TextOf(c);
  int length = fixed;
  std::string text;
  if (fixed == 0 && k == oldKind) {
    length = oldLength;
    text = oldText;
  }
  int space = 0;
  if (c != nullptr) {
    std::string given = text;
    t->UpdateComponent(c, k, length, given.data());
    space = Left(t);
  } else {
    // Beyond the last: measured as the maker measures a new component.
    int const before = t->TotalLength();
    std::string given = text;
    t->AddComponent(k, length, given.data());
    space = kTemplateNameBudget - t->ReservedLength() - before;
    t->DeleteLastComponent();
    if (t->ComponentIndex() > 1) space -= t->FieldSeparatorLength();
    space -= length;
  }
  // A kind of chosen length needs room for one character at least.
  int const needed = length == 0 ? 1 : 0;
  if (space < needed) {
    if (c != nullptr) {
      std::string back = oldText;
      t->UpdateComponent(c, oldKind, oldLength, back.data());
    }
    return NotEnoughSpace(this, needed - space);
  }
  int const pop = PopLevels() + 1;
  if (c == nullptr) space += length;
  if (k == C::kFixedText) return PushStep(new EditFileNameComponentFixedTextDialog(space, pop));
  return PushStep(new EditFileNameComponentLengthDialog(k, space, pop));
}

EditFileNameComponentLengthDialog::EditFileNameComponentLengthDialog(int kind, int space,
                                                                     int popLevels)
    : FileNameLengthStep(kind, space, popLevels),
      atComponent(AtComponent(Template_Working())),
      current(atComponent ? Template_Working()->GetComponent()->ComponentLength() : 0) {}

void EditFileNameComponentLengthDialog::Range(long* start, long* minimum, long* maximum) const {
  FileNameLengthStep::Range(start, minimum, maximum);
  if (atComponent && C::DefaultComponentLength(Kind()) == 0) {
    *start = std::max(current, 1);
    *minimum = 1;
    *maximum = std::max(Space() + current, 1);
  }
}

int EditFileNameComponentLengthDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const length = static_cast<int>(Chosen());
  if (atComponent && AtComponent(t))
    t->GetComponent()->ComponentLength(length);
  else
    t->AddComponent(Kind(), length);
  if (!atComponent) t->ComponentIndex(t->ComponentCount());
  return AfterEditedComponent(this, Space() + current - length);
}

namespace {

// The text and length of the component being edited, for the text step.
std::string EditedText() {
  FileNameTemplate* t = Template_Working();
  return AtComponent(t) ? TextOf(t->GetComponent()) : std::string();
}
int EditedLength() {
  FileNameTemplate* t = Template_Working();
  return AtComponent(t) ? t->GetComponent()->ComponentLength() : 0;
}

}  // namespace

EditFileNameComponentFixedTextDialog::EditFileNameComponentFixedTextDialog(int space, int popLevels)
    : FileNameComponentFixedTextDialog(space, EditedLength(), EditedText().c_str(), popLevels),
      atComponent(AtComponent(Template_Working())) {}

int EditFileNameComponentFixedTextDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (!CheckText(true)) return Continue();
  std::string text = Text();
  int const length = static_cast<int>(text.size());
  if (atComponent && AtComponent(t)) {
    t->UpdateComponent(t->GetComponent(), C::kFixedText, length, text.data());
  } else {
    t->AddComponent(C::kFixedText, length, text.data());
    t->ComponentIndex(t->ComponentCount());
  }
  return AfterEditedComponent(this, Space() + Bonus() - length);
}

// ---- marking templates ------------------------------------------------------------------

namespace {

bool Damaged(MoDirExplorer* cursor) { return (cursor->SelectionFlags() & 1) != 0; }

char const* TemplateFolder(bool fileNames) {
  return fileNames ? kNameTemplates : kProjectTemplates;
}

// "%s:%s/%s" of the system disk's letter, its system files and the folder.
bool TemplateDestination(bool fileNames, char* out, size_t size) {
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  int const status = theFileSystem->GetSystemPath(letter, root, system, TemplateFolder(fileNames));
  if (status != 0) {
    Printf("GetSystemPath rc %d [%s]", status, ErrorText(status));
    return false;
  }
  int const n = std::snprintf(out, size, "%s:%s/%s", letter, system, TemplateFolder(fileNames));
  return n > 0 && static_cast<size_t>(n) < size;
}

// The question before an import's copy and the copy itself; the screen stays
// and follows the task. A refusal that keeps the screen returns Continue.
int StartImport(FileManagementDialog* step, int count, long long size, bool fileNames) {
  FileSystem* const fs = theFileSystem;
  char files[16];
  char bytes[16];
  FileManagementDialog::CountString(files, count);
  FileSystem::SizeString(bytes, size);
  char question[40];
  std::snprintf(question, sizeof question, "%s/%s", files, bytes);
  if (step->Confirm(question, "PROCEED?", 1, "NO", "YES") != 1) {
    fs->DelEntry(fs->FileCopyList(), "", 1);
    return step->Message("IMPORT CANCELLED", "PRESS ANY BUTTON", 1);
  }
  char destination[FileSystem::kPathSize];
  if (!TemplateDestination(fileNames, destination, sizeof destination))
    return step->Message(" CAN'T FIND DIR ", "IMPORT CANCELLED", 1);
  if (fs->SetEntryDestPath(fs->FileCopyList(), destination) == ERR_DUPLICATE_FILENAME)
    return step->Message(" RECURSIVE COPY ", "PRESS ANY BUTTON", 0);
  step->CopyToWritableDisk(BackgroundTaskManager::kImport, count, size, 1);
  return step->Continue();
}

// The cursor of the device the import's first step recorded.
MoDirExplorer* SourceCursor() {
  if (theController == nullptr || theFileSystem == nullptr) return nullptr;
  int const device = theController->Prefs()->ArchiveDevice();
  int const index = theController->Prefs()->BeOSDevice();
  if (FileSystem::IsNetworkDrive(device)) return theFileSystem->NetExplr(0);
  if (FileSystem::IsSCSI(device)) return theFileSystem->SCSIExplr(device);
  return index > 0 ? theFileSystem->BootExplr(index) : nullptr;
}

}  // namespace

bool Template_TaskGate(Dialog const* step, bool closing, int* result) {
  if (!filemanager::TaskLCDOn() || theBackgroundTaskManager == nullptr) return true;
  int const op = theBackgroundTaskManager->Operation();
  if (op < 25 || op > 36 || op == 27 || op == 29 || op == 32 || op == 35) {
    *result = step->Message(" TASK RUNNING!  ", "   TRY LATER    ", closing ? 1 : 0);
    return false;
  }
  char name[16];
  filemanager::TaskOpName(name);
  char line[32];
  std::snprintf(line, sizeof line, "%s IN PROGRESS", name);
  if (step->Confirm(line, "CANCEL?", 1, "NO", "YES") != 1) {
    *result = step->Continue();
    return false;
  }
  BackgroundTaskManager::Status(BackgroundTaskManager::kCancelRequest);
  std::snprintf(line, sizeof line, " %s CANCELLED ", name);
  Modal(line, "PRESS ANY BUTTON");
  return true;
}

template <class Base>
void TemplateMarkingScreen<Base>::AddFields() {
  this->AddFamilyFields(label);
}

template <class Base>
void TemplateMarkingScreen<Base>::RefuseMark(int status) {
  Modal("CANT SELECT FILE", status == ERR_INVALID_CLUSTER ? "COPIED FROM PC" : "PRESS ANY BUTTON");
}

template <class Base>
int TemplateMarkingScreen<Base>::ButtonPress(unsigned code) {
  int result = 0;
  if (this->FollowedTaskKey(code, false, &result)) return result;
  if (this->dirErr != 0) return this->Cancel();
  MoDirExplorer* const cursor = this->explorer;
  if (code != Buttons::LEFT && code != Buttons::RIGHT) this->UpdateSelectionName(this->Shift());
  bool const shifted = theDialogManager != nullptr && theDialogManager->IsShifted() != 0;
  switch (code) {
    case Buttons::UP:
    case Buttons::DOWN: {
      int const shift = this->Shift();
      if (code == Buttons::UP)
        cursor->SelectPrevFile(this->entryKind);
      else
        cursor->SelectNextFile(this->entryKind, false);
      this->UpdateSelectionName(shift);
      return this->Continue();
    }
    case Buttons::MINUS: {
      int const status =
          shifted ? theFileSystem->SetEntryOperation(&this->fileList, 0, 0) : this->SelectEntry(0);
      if (status != 0)
        Modal(" CAN'T DESELECT", "PRESS ANY BUTTON");
      else
        this->BlankMark();
      break;
    }
    case Buttons::PLUS:
      if (shifted) {
        if (this->ConfirmCC("ALL TEMPLATES:", "PROCEED?", 1, "NO", "YES") == 1) {
          int const skipped = MarkAll();
          char line0[32];
          char line1[32];
          std::snprintf(line0, sizeof line0, "%d FLS SELECTED",
                        theFileSystem->GetEntryCount(&this->fileList, this->operation));
          if (skipped > 0)
            std::snprintf(line1, sizeof line1, "%d FLS SKIPPED", skipped);
          else
            std::snprintf(line1, sizeof line1, "PRESS ANY BUTTON");
          Printf("%s template: %s", logWord, line0);
          Printf("%s template: %s", logWord, line1);
          Modal(line0, line1);
        }
      } else if (int const status = MarkOne(); status != 0) {
        RefuseMark(status);
      }
      this->UpdateSelectionName(this->Shift());
      break;
    default: break;
  }
  return Base::ButtonPress(code);
}

template class TemplateMarkingScreen<DoFilesDialog>;
template class TemplateMarkingScreen<DeleteFilesDialog>;

// ---- deleting templates -----------------------------------------------------------------

DeleteSelectedTemplatesDialog::DeleteSelectedTemplatesDialog(CDList<CFileManagementData>& list,
                                                             MoDirExplorer* cursor, int kind,
                                                             int popLevels)
    : TemplateMarkingScreen("DELETE:   ", "export", list, cursor, 0, kind, popLevels) {}

DeleteSelectedTemplatesDialog::~DeleteSelectedTemplatesDialog() {
  if (explorer != nullptr) explorer->InitClear();
}

int DeleteSelectedTemplatesDialog::Accept() {
  if (dirErr != 0) return Cancel();
  char* name = nullptr;
  char* folder = nullptr;
  explorer->GetConvertedName(name);
  explorer->GetCurrentDirPath(folder);
  Printf("DeleteSelectedTemplatesDialog::Accept()  Selected:%s   CurrentDir:%s\n",
         name != nullptr ? name : "", folder != nullptr ? folder : "");
  if (theFileSystem->GetEntryCount(&fileList, 28) == 0) {
    UpdateSelectionName(Shift());
    if (SelectEntry(28) != 0) return Message("CANT SELECT FILE", "PRESS ANY BUTTON", 0);
  }
  explorer->InitClear();
  return DeleteFilesDialog::Accept();
}

// ---- exporting a selection ------------------------------------------------------------------

ExportSelectedTemplatesDialog::ExportSelectedTemplatesDialog(CDList<CFileManagementData>& list,
                                                             MoDirExplorer* cursor, int kind,
                                                             int popLevels)
    : TemplateMarkingScreen("TEMPLATE: ", "export", list, 29, cursor, 0, kind, popLevels) {}

ExportSelectedTemplatesDialog::~ExportSelectedTemplatesDialog() {
  if (explorer != nullptr) explorer->InitClear();
}

int ExportSelectedTemplatesDialog::Accept() {
  if (dirErr != 0) return Cancel();
  char* name = nullptr;
  char* folder = nullptr;
  explorer->GetConvertedName(name);
  explorer->GetCurrentDirPath(folder);
  Printf("ExportSelectedTemplatesDialog::Accept()  Selected:%s   CurrentDir:%s\n",
         name != nullptr ? name : "", folder != nullptr ? folder : "");
  if (theFileSystem->GetEntryCount(&fileList, 29) == 0) {
    UpdateSelectionName(Shift());
    if (SelectEntry(29) != 0) return Message("CANT SELECT FILE", "PRESS ANY BUTTON", 0);
  }
  explorer->InitClear();
  return PushStep(new ExportTemplatesToDialog(fileList, PopLevels() + 1, 1));
}

// ---- the import choice ----------------------------------------------------------------------

ImportTemplateChoiceDialog::ImportTemplateChoiceDialog(int popLevels, bool fileNames)
    : FileManagementDialog(SourceCursor(), popLevels), fileNames(fileNames) {}

void ImportTemplateChoiceDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "IMPORT TEMPLATE:"));
  choice = new ValueField(1, 0, 1, 16, "&SELECT TEMPLATES&ALL TEMPLATES", 1, 1);
  AddField(choice);
}

void ImportTemplateChoiceDialog::Initialize() {
  FileManagementDialog::Initialize();
  ShowCursor();
}

int ImportTemplateChoiceDialog::Tick() {
  int result = 0;
  if (FollowFilesTask(&blinkState, &blinkCount, &result)) return result;
  return FieldDialog::Tick();
}

int ImportTemplateChoiceDialog::Accept() {
  FileSystem* const fs = theFileSystem;
  if (explorer == nullptr) return Message("CAN'T FIND DRIVE", "IMPORT CANCELLED", 1);
  FileVolume* const volume = fs->Volume(explorer->DeviceID());
  if (volume == nullptr) return Message("CANT FIND VOLUME", "IMPORT CANCELLED", 1);
  CDList<CFileManagementData>* const list = fs->FileList(volume->VolumeID());
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  fs->SetEntryOperation(list, 0, 0);
  fs->DelEntry(copies, "", 1);
  int const pop = PopLevels() + 1;
  if (choice->Value() == 0) {
    if (fileNames) return PushStep(new ImportSelectedFileNameTemplatesDialog(*list, explorer, pop));
    return PushStep(new ImportSelectedProjectTemplatesDialog(*list, explorer, pop));
  }
  int gate = 0;
  if (!Template_TaskGate(this, true, &gate)) return gate;
  int const kind = fileNames ? MoDirExplorer::kFileKind : MoDirExplorer::kFolderKind;
  // The source folder is the selection; file names are walked where the
  // cursor stands already.
  char* selection = nullptr;
  explorer->GetSelectionName(selection);
  if (explorer->IsDirectory())
    explorer->OpenCurrentDirectory();
  else if (filemanager::IsTopName(selection))
    explorer->OpenRootDirectory();
  for (int found = explorer->SelectFirstFile(kind); found == 0;
       found = explorer->SelectNextFile(kind, false)) {
    char* name = nullptr;
    char* longName = nullptr;
    char* dir = nullptr;
    explorer->GetSelectionName(name);
    explorer->GetSelectionLongName(longName);
    explorer->GetCurrentDirPath(dir);
    std::string path;
    if (CFileManagementData* e = explorer->GetCurrentFileListEntry();
        e != nullptr && e->SrcPath() != nullptr)
      path = e->SrcPath();
    else
      path = std::string(explorer->DeviceName()) + ":" + (dir != nullptr ? dir : "") + "/" +
             (longName != nullptr ? longName : (name != nullptr ? name : ""));
    bool const folder = explorer->IsDirectory();
    int status = 0;
    if (Damaged(explorer)) {
      Printf("%s is damaged", path.c_str());
      status = ERR_INVALID_CLUSTER;
    } else if (!fileNames && !explorer->IsProjectTemplate()) {
      Printf("%s is not a project template", path.c_str());
      status = ERR_DIR_NOT_FOUND;
    } else {
      BlinkOpBlock busy(this, " COMPUTING SIZE ");
      status = fs->AddEntry(copies, path.c_str(), 1, BackgroundTaskManager::kImport, folder ? 1 : 0,
                            2, 0, 0);
    }
    if (status != 0) Printf("can't select %s rc %d [%s]", path.c_str(), status, ErrorText(status));
  }
  if (explorer->OpenParentDirectory() == 0) explorer->InitSave();
  int const count = fs->GetEntryCount(copies, BackgroundTaskManager::kImport);
  long long const size = fs->GetEntryTotalSize(copies, BackgroundTaskManager::kImport);
  if (count == 0) return Message("NOTHING SELECTED", "PRESS ANY BUTTON", 0);
  return StartImport(this, count, size, fileNames);
}

// ---- importing a selection ------------------------------------------------------------------

ImportSelectedTemplatesDialog::ImportSelectedTemplatesDialog(CDList<CFileManagementData>& list,
                                                             MoDirExplorer* cursor, int popLevels,
                                                             bool fileNames)
    : TemplateMarkingScreen("TEMPLATE: ", "import", list, 29, cursor, 0,
                            fileNames ? MoDirExplorer::kFileKind : MoDirExplorer::kFolderKind,
                            popLevels),
      fileNames(fileNames) {}

ImportSelectedTemplatesDialog::~ImportSelectedTemplatesDialog() {
  if (explorer != nullptr && dirErr == 0 && explorer->OpenParentDirectory() == 0)
    explorer->InitSave();
}

void ImportSelectedTemplatesDialog::Initialize() {
  DoFilesDialog::Initialize();
  CursorOff();
  if (dirErr != 0) return;
  int status = explorer->InitRestore(explorer->Volume());
  if (status == 0 && !explorer->IsDirectory()) status = explorer->OpenParentDirectory();
  char* selection = nullptr;
  if (status == 0) status = explorer->GetSelectionName(selection);
  if (status == 0 && !filemanager::IsTopName(selection))
    explorer->OpenCurrentDirectory();
  else
    explorer->OpenRootDirectory();
  explorer->SelectFirstFile(entryKind);
  UpdateSelectionName(-1);
}

int ImportSelectedTemplatesDialog::MarkOne() {
  if (!fileNames && !Damaged(explorer) && !explorer->IsProjectTemplate()) {
    Printf("%s is not a project template", fullPath);
    UpdateSelectionName(Shift());
    return ERR_DIR_NOT_FOUND;
  }
  UpdateSelectionName(Shift());
  return SelectEntry(operation);
}

void ImportSelectedTemplatesDialog::RefuseMark(int status) {
  Printf("can't select template rc %d [%s]", status, ErrorText(status));
  Modal(fileNames ? "CANT SELECT FILE" : " NOT A TEMPLATE ", "PRESS ANY BUTTON");
}

int ImportSelectedTemplatesDialog::SelectAll(int op) {
  (void)op;
  UpdateSelectionName(Shift());
  std::string const start = fullPath;
  int skipped = 0;
  for (int guard = 0; guard < 100000; guard++) {
    if (explorer->SelectNextFile(entryKind, true) != 0) break;
    UpdateSelectionName(Shift());
    std::string const here = fullPath;
    if (int const status = MarkOne(); status != 0) {
      Printf("can't select %s rc %d [%s]", here.c_str(), status, ErrorText(status));
      skipped++;
    }
    if (here == start) break;
  }
  return skipped;
}

int ImportSelectedTemplatesDialog::Accept() {
  if (dirErr != 0) return Cancel();
  FileSystem* const fs = theFileSystem;
  char* name = nullptr;
  char* folder = nullptr;
  explorer->GetConvertedName(name);
  explorer->GetCurrentDirPath(folder);
  Printf("ImportSelectedTemplatesDialog::Accept()  Selected:%s   CurrentDir:%s\n",
         name != nullptr ? name : "", folder != nullptr ? folder : "");
  if (fs->GetEntryCount(&fileList, 29) == 0) {
    UpdateSelectionName(Shift());
    if (int const status = MarkOne(); status != 0) {
      Printf("can't select template rc %d [%s]", status, ErrorText(status));
      return Message(fileNames ? "CANT SELECT FILE" : " NOT A TEMPLATE ", "PRESS ANY BUTTON", 0);
    }
  }
  int gate = 0;
  if (!Template_TaskGate(this, true, &gate)) return gate;
  int const op = fs->GetEntryOperation(&fileList);
  int const count = fs->GetEntryCount(&fileList, op);
  long long const size = fs->GetEntryTotalSize(&fileList, op);
  if (op == 0 || count == 0) return Message("NOTHING SELECTED", "PRESS ANY BUTTON", 0);
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  fs->ListCopy(*copies, fileList);
  fs->SetEntryOperation(&fileList, 0, 0);
  fs->SetEntryOperation(copies, BackgroundTaskManager::kImport, op);
  return StartImport(this, count, size, fileNames);
}
