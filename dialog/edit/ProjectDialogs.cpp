// Choosing, creating, naming, copying, deleting and renumbering projects.
#include "dialog/edit/ProjectDialogs.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectErrors.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/Archiver.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

bool Defined(int number) {
  Project const* p = ProjectEntry(number);
  return p != nullptr && p->IsDefined();
}

// The next number a new project takes; 0 when none is free.
int NextFree() {
  ProjectArray* list = Projects();
  return list != nullptr ? list->NextFreeProject(-1, theController->Prefs()) : 0;
}

bool IsIgnoredWhenNotCancellable(unsigned code, unsigned own) {
  return code == own || code == Buttons::MENUESC_FP || code == Buttons::MENUPREV ||
         code == Buttons::CANCEL;
}

// The playlist errors of a project, counted (not mended).
int CheckErrors(Dialog* dialog, int project, int* status) {
  ProjectErrors errors;
  BlinkOpBlock busy(dialog);
  int const result = theController->RepairProject(0, project, &errors, &busy);
  if (status != nullptr) *status = result;
  return errors.TotalErrors(0);
}

}  // namespace

void M_ProjectLine(char* line, int size, int project) {
  Project const* p = ProjectEntry(project);
  if (p == nullptr || !p->IsDefined())
    std::snprintf(line, static_cast<size_t>(size), "%-16s", "UNUSED");
  else if (!p->IsNamed())
    std::snprintf(line, static_cast<size_t>(size), "%-16s", "UNTITLED");
  else
    std::snprintf(line, static_cast<size_t>(size), "%-16.16s", p->Name());
}

// ---- the number screens -------------------------------------------------------

char* ProjectNumberDialog::Selection() { return number != nullptr ? number->Selection() : nullptr; }

void ProjectNumberDialog::AddNumber(NumericField* field) {
  number = field;
  number->FuncPtr(static_cast<FieldCallback>(&ProjectNumberDialog::SetProjectID));
  AddField(number);
}

int ProjectNumberDialog::Number() const {
  return number != nullptr ? static_cast<int>(number->Value()) : 0;
}

void ProjectNumberDialog::Initialize() {
  FieldDialog::Initialize();
  SetProjectID(Number());
}

void ProjectNumberDialog::SetProjectID(int project) {
  char line[24];
  M_ProjectLine(line, sizeof line, project);
  WriteAt(0, 1, line);
  ShowCursor();
}

bool ProjectNumberDialog::ConfirmTwice(char const* question) const {
  return Confirm(question, 0, "NO", "YES") == 1 && Confirm("ARE YOU SURE?", 0, "NO", "YES") == 1;
}

// ---- GOTO PROJECT --------------------------------------------------------------

GotoProjectDialog::GotoProjectDialog(int cancellable, int popLevels)
    : ProjectNumberDialog(popLevels, kProjectKey, 0), cancellable(cancellable) {}

void GotoProjectDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "PROJ:xxx"));
  AddNumber(new DefinedProjectIDField(1, 5, 0, 3));
}

void GotoProjectDialog::Refresh() {
  FieldDialog::Refresh();
  SetProjectID(Number());
}

void GotoProjectDialog::SetProjectID(int project) {
  char date[16] = "       ";
  Project const* p = ProjectEntry(project);
  if (p != nullptr && p->IsDefined()) {
    tm t{};
    RTXTime::DOS2Time(p->Time(), &t);
    char text[16];
    if (std::strftime(text, sizeof text, "%y%b%d", &t) > 0)
      std::snprintf(date, sizeof date, "%-7.7s", text);
  }
  WriteAt(9, 0, date);
  ProjectNumberDialog::SetProjectID(project);
}

int GotoProjectDialog::ButtonPress(unsigned code) {
  if (cancellable == 0 && IsIgnoredWhenNotCancellable(code, kProjectKey)) return Continue();
  return FieldDialog::ButtonPress(code);
}

int GotoProjectDialog::Accept() {
  int const n = Number();
  int status;
  {
    BlinkOpBlock busy(this);
    status = theController->GotoProject(n, nullptr);
  }
  if (RAMCheck(status, "GOTO PROJ", 1) != 0) return Continue();
  if (status != 0) return Message("CAN'T LOAD PROJ", "SELECT ANOTHER", 0);
  if (CheckErrors(this, n, nullptr) != 0) {
    if (Confirm("PROJ HAS ERRORS", "VIEW?", 1, "NO", "YES") == 1) {
      ScreenCall call;
      call.mode = n;
      call.popLevels = PopLevels() + 1;
      MAINDIAL_PushScreen(MainScreen::kCheckPlaylists, call);
      return Continue();
    }
    return Message("CHECK PROJECT", "TO FIX ERRORS", 1);
  }
  return FieldDialog::Accept();
}

// ---- NEW PROJECT ---------------------------------------------------------------

CreateProjectDialog::CreateProjectDialog(int cancellable, int popLevels)
    : FieldDialog(popLevels, kNewProjKey, 0), cancellable(cancellable) {}

void CreateProjectDialog::Initialize() {
  newProject = NextFree();
  std::snprintf(line0, sizeof line0, "NEW PROJ: %03d", static_cast<int>(newProject));
  FieldDialog::Initialize();
  if (newProject == 0) Message("NO MORE PROJECTS", "PRESS ANY BUTTON", 1);
}

void CreateProjectDialog::AddFields() {
  std::memset(buffer, 0, sizeof buffer);
  char const* source = theController->NewProjectTemplate();
  if (std::strcmp(source, Prefs::kCurrentSettings) == 0)
    if (Project const* p = ProjectEntry(CurrentProject()))
      std::snprintf(buffer, sizeof buffer, "%s", p->Name());
  AddField(new StaticField(0, 0, 0, line0));
  name = new ProjectNameField(1, 0, 1, 16, buffer);
  AddField(name);
}

int CreateProjectDialog::ButtonPress(unsigned code) {
  if (cancellable == 0 && IsIgnoredWhenNotCancellable(code, kNewProjKey)) return Continue();
  return FieldDialog::ButtonPress(code);
}

int CreateProjectDialog::Accept() {
  int const current = CurrentProject();
  int const systemDevice = theFileSystem != nullptr ? theFileSystem->GetSystemDeviceID() : -1;
  int const systemHost = theFileSystem != nullptr ? theFileSystem->GetSystemDeviceBeID() : -1;
  FileVolume* systemVolume =
      theFileSystem != nullptr && systemDevice >= 0 ? theFileSystem->Volume(systemDevice) : nullptr;
  MoDirExplorer* cursor =
      theFileSystem != nullptr && systemHost > 0 ? theFileSystem->BootExplr(systemHost) : nullptr;
  char const* source = theController->NewProjectTemplate();
  int status = 0;
  if (std::strcmp(source, Prefs::kDefaultSettings) == 0) {
    BlinkOpBlock busy(this);
    status = theController->GotoProject(newProject, name->Text());
  } else if (std::strcmp(source, Prefs::kCurrentSettings) == 0) {
    {
      BlinkOpBlock busy(this);
      status = theController->CopyProject(current, newProject, false);
    }
    if (RAMCheck(status, "CREATE PRJ", 1) != 0) return Continue();
    if (status == 0)
      status = theController->NameProject(newProject, name->Text(), nullptr, nullptr);
  } else {
    // A project template: the archiver restores its backup from the system
    // disk's cursor, which stands on the chosen template, into the new
    // number.
    if (theArchiver != nullptr) {
      theArchiver->ResetDevice();
      theArchiver->BeOSDevice(systemHost);
      theArchiver->Device(systemDevice);
    }
    theController->ArchiveWriteMode(1);
    MAINDIAL_PushScreen(MainScreen::kLoadTemplate, {});
    theDialogManager->ProcessDialog();
    Project const* made = ProjectEntry(newProject);
    if (made != nullptr && made->IsDefined()) {
      BlinkOpBlock busy(this);
      status = theController->GotoProject(newProject, name->Text());
    } else {
      // The restore failed or was cancelled: nothing was made, and the
      // user is told so rather than shown a project that is not there.
      Printf("Template %s restored no project %d", source, static_cast<int>(newProject));
      status = ERR_PROJECT_LOAD;
    }
  }
  if (systemVolume != nullptr) systemVolume->ClearFileListEntries();
  if (cursor != nullptr) cursor->InitClear();
  if (status != 0) {
    Printf("Error %d [%s] creating project %d", status, ErrorText(status),
           static_cast<int>(newProject));
    return Message("CANT CREATE PROJ", "PRESS ANY BUTTON", 1);
  }
  {
    BlinkOpBlock busy(this);
    theController->DirtyState(3);
    theController->SaveState(0);
  }
  return FieldDialog::Accept();
}

// ---- NAME PROJECT --------------------------------------------------------------

NameProjectDialog::NameProjectDialog(int popLevels) : FieldDialog(popLevels, kNameProjKey, 0) {}

void NameProjectDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "NAME PROJ: xxx"));
  number = new DefinedProjectIDField(1, 11, 0, 3);
  number->FuncPtr(static_cast<FieldCallback>(&NameProjectDialog::SetProjectID));
  AddField(number);
  name = new ProjectNameField(2, 0, 1, 16, "");
  AddField(name);
}

void NameProjectDialog::Initialize() {
  FieldDialog::Initialize();
  SetProjectID(static_cast<int>(number->Value()));
}

void NameProjectDialog::SetProjectID(int project) {
  if (name == nullptr) return;
  Project const* p = ProjectEntry(project);
  name->Text(p != nullptr && p->IsDefined() ? p->Name() : "");
  name->Show();
  ShowCursor();
}

int NameProjectDialog::ButtonPress(unsigned code) {
  if (Buttons::IsAlpha(code) && CurField() == number) {
    name->CursorX(0);
    SetField(2);
    Refresh();
  }
  return FieldDialog::ButtonPress(code);
}

int NameProjectDialog::Accept() {
  if (theController->State() != Controller::kStopped)
    return Message("CAN'T NAME PROJ", "WHILE PLAYING", 1);
  int const n = static_cast<int>(number->Value());
  int status = theController->NameProject(n, name->Text(), nullptr, nullptr);
  if (status == 0 && n != CurrentProject()) {
    BlinkOpBlock busy(this);
    status = theController->GotoProject(n, nullptr);
  }
  if (RAMCheck(status, "GOTO PROJ", 1) != 0) return Continue();
  theController->DirtyState(3);
  return FieldDialog::Accept();
}

// ---- COPY PROJECT --------------------------------------------------------------

CopyLocalProjectDialog::CopyLocalProjectDialog(int popLevels)
    : FieldDialog(popLevels, kCopyProjKey, 0) {}

void CopyLocalProjectDialog::Initialize() {
  destination = NextFree();
  std::snprintf(line0, sizeof line0, "COPY %03d TO %03d", CurrentProject(),
                static_cast<int>(destination));
  FieldDialog::Initialize();
  if (destination == 0) Message("NO MORE PROJECTS", "PRESS ANY BUTTON", 1);
}

void CopyLocalProjectDialog::AddFields() {
  std::memset(baseName, 0, sizeof baseName);
  if (Project const* p = ProjectEntry(CurrentProject())) p->GetBaseName(baseName);
  ProjectArray* list = Projects();
  int version = 1 + (list != nullptr ? list->MaxGroupVersion(baseName) : 0);
  if (version < 2) version = 2;
  if (version > 99) version = 99;
  if (version <= 9)
    std::snprintf(proposed, sizeof proposed, "%-13.13sV-%1d", baseName, version % 10);
  else
    std::snprintf(proposed, sizeof proposed, "%-13.13sV%2d", baseName, version % 100);
  AddField(new StaticField(0, 0, 0, line0));
  name = new ProjectNameField(1, 0, 1, 16, proposed);
  AddField(name);
}

int CopyLocalProjectDialog::Accept() {
  int const current = CurrentProject();
  int status = 0;
  if (CheckErrors(this, current, &status) != 0 || status != 0)
    return Message("PROJ HAS ERRORS", "CAN'T COPY", 1);
  {
    BlinkOpBlock busy(this);
    status = theController->CopyProject(current, destination, true);
  }
  if (RAMCheck(status, "COPY PROJ", 1) != 0) return Continue();
  if (status == 0) theController->NameProject(destination, name->Text(), nullptr, nullptr);
  return FieldDialog::Accept();
}

// ---- DELETE PROJECT ------------------------------------------------------------

DeleteProjectDialog::DeleteProjectDialog(int popLevels)
    : ProjectNumberDialog(popLevels, kDelProjKey, 0) {}

void DeleteProjectDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "DELETE PROJ: xxx"));
  AddNumber(new DefinedProjectIDField(1, 13, 0, 3));
}

int DeleteProjectDialog::Accept() {
  int const n = Number();
  if (!Defined(n)) {
    char line[24];
    std::snprintf(line, sizeof line, "%s UNUSED", " PROJECT");
    return Message(line, "PRESS ANY BUTTON", 1);
  }
  char question[24];
  std::snprintf(question, sizeof question, "DEL %s%03d?", "PROJ ", n);
  if (!ConfirmTwice(question)) return FieldDialog::Accept();
  bool const wasCurrent = n == CurrentProject();
  int status;
  {
    BlinkOpBlock busy(this);
    status = theController->DeleteProject(n, 1);
  }
  if (RAMCheck(status, "DEL PROJ", 1) != 0) return Continue();
  if (wasCurrent) return Message("PROJECT DELETED", "PRESS ANY BUTTON", 1);
  return FieldDialog::Accept();
}

// ---- RENUMBER PROJECT ----------------------------------------------------------

RenumberProjectDialog::RenumberProjectDialog(int popLevels)
    : ProjectNumberDialog(popLevels, 0, 0) {}

void RenumberProjectDialog::AddFields() {
  std::snprintf(line0, sizeof line0, "RENUM %03d TO xxx", CurrentProject());
  AddField(new StaticField(0, 0, 0, line0));
  AddNumber(new ProjectIDField(1, 13, 0, 3));
}

int RenumberProjectDialog::Accept() {
  int const target = Number();
  int const current = CurrentProject();
  if (target == current) return FieldDialog::Accept();
  char question[24];
  std::snprintf(question, sizeof question,
                Defined(target) ? "SWAP %03d AND %03d" : "RENUM %03d TO %03d", current, target);
  if (!ConfirmTwice(question)) return FieldDialog::Accept();
  int status;
  {
    BlinkOpBlock busy(this);
    status = theController->SwapProjects(current, target);
  }
  if (RAMCheck(status, "RENUM PROJ", 1) != 0) return Continue();
  return FieldDialog::Accept();
}

// ---- the copy menu -------------------------------------------------------------

CopyProjectDialog::CopyProjectDialog(int popLevels)
    : TextChoiceDialog("COPY PROJ MENU:\n&LOCAL          ", 0, popLevels) {}

int CopyProjectDialog::Accept() {
  theDialogManager->PushDialog(new CopyLocalProjectDialog(PopLevels() + 1));
  return Continue();
}
