// The backup wizard: from "BACKUP TO:" over the project choice, grouping, type, range, fill.
#include "dialog/archive/BackupWizard.h"

#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "dialog/archive/BackupDialogs.h"
#include "dialog/archive/BackupPickers.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/frame/StatusDialogs.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/MountProcedure.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/archive/ArchiveServerLogins.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

::DataSet* WorkingSet() { return Task() != nullptr ? Task()->WorkingDataSet() : nullptr; }

// The selection of the machine's projects and of the set being built.
void ClearSelections() {
  // Selection flags live in two places, the machine's project list and the working data set, and
  // both must be cleared or old marks would join the new backup.
  Projects()->ResetSelected();
  if (::DataSet* set = WorkingSet()) set->Projects()->ResetSelected();
}

// Without a working set the name is dropped silently.
void NameSet(char const* name) {
  if (::DataSet* set = WorkingSet()) set->Name(name);
}

// Mode 0 appends and 1 overwrites. The mode goes into the prefs and, if the link exists, out as
// parameter 44, so both hold the same value.
void SendBackupMode(int mode) {
  P()->BackupMode(mode);
  if (theMorvuLink != nullptr)
    theMorvuLink->SetParameter(44, static_cast<unsigned long>(mode), 0, nullptr);
  theController->DirtyState(4);
}

bool ScsiArchive() { return theArchiver != nullptr && FileSystem::IsSCSI(theArchiver->Device()); }

bool SaveIsBWAV() {
  // With no engine or no save volume the answer is false, and callers then fall back to format 3,
  // the legacy type.
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  return save != nullptr && save->IsNativeBWAV();
}

// The run at the end of the chain.
int Start(Dialog* step) {
  if (ArchiverTask* task = Task()) {
    task->WaveFormat(1);
  }
  theArchiver->ArchiveTracks(theController->ValidTracks());
  // Format 5 is BWAV without undo: it takes no undo levels and runs on the export progress screen.
  // Formats 4 and 6 carry up to 99 levels and run through BackupDialog.
  if (theController->ArchiveFormat() == 5) {
    theArchiver->IncludeUndoLevels(0);
    return PushNextStep(
        step, MAINDIAL_NewScreen(MainScreen::kExportProgress,
                                 {.popLevels = step->PopLevels() + 1, .title = "BACKUP:"}));
  }
  theArchiver->IncludeUndoLevels(99);
  return PushNextStep(step, new BackupDialog("BACKUP:", step->PopLevels() + 1));
}

int DirectStart(Dialog* step) {
  // The short way for the legacy format on a device that is not SCSI: append mode and no name
  // question, so the set keeps the name given when the projects were chosen.
  SendBackupMode(0);
  theArchiver->IncludeUndoLevels(99);
  return PushNextStep(step, new BackupDialog("BACKUP:", step->PopLevels() + 1));
}

int NameOrStart(Dialog* step) {
  // Several projects in separate sets have no single name to ask for. Three projects with grouping
  // 1 start at once; the same three in one set, or a single project, go to the name screen first.
  if (Projects()->SelectedCount() > 1 && theArchiver->Grouping() != 0) return Start(step);
  return PushNextStep(step, new BackupNameDialog(step->PopLevels() + 1));
}

int ModeOrName(Dialog* step) {
  // Append or overwrite is a question for SCSI devices; other targets get mode 0.
  if (ScsiArchive()) return PushNextStep(step, new BackupModeDialog(step->PopLevels() + 1));
  SendBackupMode(0);
  return NameOrStart(step);
}

int FormatCheck(Dialog* step) {
  // A save volume that is not native BWAV forces the legacy format, and that format skips the
  // type, range, fill and name screens. SCSI devices are still asked for the mode.
  if (!SaveIsBWAV()) theController->ArchiveFormat(3);
  if (theController->ArchiveFormat() != 3)
    return PushNextStep(step, new BackupTypeDialog(step->PopLevels() + 1));
  if (ScsiArchive()) return PushNextStep(step, new BackupModeDialog(step->PopLevels() + 1));
  return DirectStart(step);
}

// One project chosen: the set is named after it and holds it alone.
int OneProject(Dialog* step, int n) {
  // The project's SelectedFlag is not set here; each caller has already marked exactly this one.
  Project* project = Projects()->GetProject(n);
  NameSet(project->Name());
  // Grouping left over from an earlier backup must not survive, as NameOrStart and the type screen
  // read it.
  theArchiver->Grouping(0);
  return FormatCheck(step);
}

}  // namespace

// ---- drive ----------------------------------------------------------------------------

BackupToDialog::BackupToDialog(int popLevels)
    : ArchiveDeviceDialog(popLevels, 2, true, true, true, false, true, true, true, "BACKUP TO:") {}
BackupToDialog::~BackupToDialog() = default;

void BackupToDialog::Initialize() {
  // Each pass through the wizard starts from fresh defaults, so nothing from an abandoned backup
  // leaks in: format 4 (with undo) on a BWAV save volume or else 3, no names, the full time range
  // (3) and write mode 0. Accept reads the write mode again after the device screen has been
  // accepted.
  theController->ArchiveFormat(SaveIsBWAV() ? 4 : 3);
  theController->ArchiveDirName("");
  theController->ArchiveFileName("");
  if (theArchiver != nullptr) theArchiver->TimeRange(3);
  theController->ArchiveWriteMode(0);
  P()->ExportType(0);
  theController->DirtyState(4);
  ArchiveDeviceDialog::Initialize();
}

void BackupToDialog::StageOnSystemDisk() {
  char letter[8] = {}, root[256] = {}, system[256] = {};
  if (theFileSystem->GetSystemPath(letter, root, system, "Temp") != 0) return;
  MoDirExplorer* stage = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID());
  char path[600];
  // This first path is relative to the root and serves the explorer; the buffer is reused below
  // for the full path with the drive letter.
  std::snprintf(path, sizeof path, "%s/%s", system, "Temp");
  if (stage == nullptr ||
      stage->InitExplorer(root, path, theFileSystem->GetSystemDeviceBeID(), nullptr, 1) != 0)
    return;
  std::snprintf(path, sizeof path, "%s:%s/%s/%s", letter, system, "Temp", "Disk Images");
  // An image folder left by an earlier run is removed with its contents before a new one is
  // created, so old files do not end up in the next image.
  if (theFileSystem->IsFile(path, 0)) theFileSystem->RemoveDir(path, 1, false);
  stage->CreateDirectory("Disk Images", 2);
  stage->OpenCurrentDirectory();
  stage->CreateDirectory("MORVU Backup", 2);
}

// The device decides the route. Network, mounted SCSI and local disks yield an explorer and go on
// to the folder picker, while tapes and SCSI media that cannot be mounted or are not valid for
// backup go straight to the project choice. Write modes 2 and 3 skip the picker and stage on the
// system disk.
int BackupToDialog::Accept() {
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  int const device = P()->ArchiveDevice();
  int const index = P()->BeOSDevice();
  MoDirExplorer* explorer = nullptr;
  if (FileSystem::IsNetworkDrive(device)) {
    int result = 0;
    // False means the drive cannot be used yet; result then holds what this Accept must return,
    // and the server login named here carries the chain on.
    if (!NetworkDriveMounted<ServerBackupUserNameDialog>(this, &result)) return result;
    explorer = theFileSystem->NetExplr(0);
  } else if (FileSystem::IsSCSI(device)) {
    if (SCSI::IsTape(static_cast<unsigned>(device)) != 0) {
      // Tape takes the legacy format whatever Initialize chose, and it has no folders to pick
      // from.
      theController->ArchiveFormat(3);
      return PushNextStep(this, new BackupChoiceDialog(PopLevels() + 1));
    }
    // A disk in use as an audio volume is refused before anything tries to mount it for the
    // backup.
    if (theQD6 != nullptr && theQD6->IsMountedAudioVolume(device) != 0)
      return Message("CAN'T BACKUP TO", " A MOUNTED DISK ", 1);
    FileVolume* volume = theFileSystem->Volume(device);
    // Mounting is tried once; the test below then looks at the outcome instead of the return
    // value.
    if (volume != nullptr && !volume->IsMounted()) volume->Mount(0);
    if (volume == nullptr || !volume->IsMounted() || !theFileSystem->ValidBackRestMedia(device))
      return PushNextStep(this, new BackupChoiceDialog(PopLevels() + 1));
    explorer = theFileSystem->SCSIExplr(device);
  } else if (index > 0) {
    explorer = theFileSystem->BootExplr(index);
  }
  if (explorer == nullptr) return Message(" NO DISK FOUND  ", "PRESS ANY BUTTON", 1);
  int const writeMode = theController->ArchiveWriteMode();
  if (writeMode != 2 && writeMode != 3) {
    // The block keeps the reading message up while the picker is being constructed.
    BlinkOpBlock busy(this, "    READING     ");
    return PushNextStep(this, new BackupExploreDirDialog(explorer, PopLevels() + 1));
  }
  // A background copy, move, delete, export, import or save may be stopped
  // for the staging.
  int gate = 0;
  // On refusal gate holds the value to return, and nothing has been staged yet.
  if (!filemanager::CancelTaskFor(this, 1, &gate)) return gate;
  StageOnSystemDisk();
  return PushNextStep(this, new BackupChoiceDialog(PopLevels() + 1));
}

// ---- projects -------------------------------------------------------------------------

BackupChoiceDialog::BackupChoiceDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
BackupChoiceDialog::~BackupChoiceDialog() = default;

void BackupChoiceDialog::AddFields() {
  choice = AddChoice("BACKUP PROJ:",
                     MORVU_stationFlag != 0 ? "&SELECTED PROJS &ALL PROJECTS"
                                            : "&SELECTED PROJS &CURRENT PROJECT &ALL PROJECTS",
                     0);
}

int BackupChoiceDialog::Accept() {
  int option = choice->Value();
  // The station menu has no CURRENT PROJECT, so its second choice arrives as 1 but means ALL
  // PROJECTS, which is 2 in the full menu.
  if (MORVU_stationFlag != 0 && option != 0) option = 2;
  // Marks are not cleared on this path because BackupSelectedDialog does so when it opens.
  if (option == 0) return PushNextStep(this, new BackupSelectedDialog(PopLevels() + 1));
  ClearSelections();
  if (option == 1) {
    int const current = P()->CurProject();
    Projects()->GetProject(current)->SelectedFlag(1);
    return OneProject(this, current);
  }
  int count = 0, only = 0;
  for (int n = 1; n <= 999; n++) {
    Project* project = Projects()->GetProject(n);
    if (!project->IsDefined()) continue;
    project->SelectedFlag(1);
    count++;
    // Keeps the last defined number, which is the one wanted when count ends at 1. A lone project
    // then skips the grouping question.
    only = n;
  }
  if (count == 1) return OneProject(this, only);
  NameSet("FULL BACKUP");
  return PushNextStep(this, new BackupGroupingDialog(PopLevels() + 1));
}

BackupSelectedDialog::BackupSelectedDialog(int popLevels) : SelectedProjectsDialog(popLevels) {}
BackupSelectedDialog::~BackupSelectedDialog() = default;

void BackupSelectedDialog::Initialize() {
  FieldDialog::Initialize();
  // Marks start empty each time the screen opens, and the shown project is set again afterwards so
  // that the display matches the cleared flags.
  ClearSelections();
  SetProjectID(ShownNumber());
}

int BackupSelectedDialog::ButtonPress(unsigned code) {
  // A key that marks or unmarks the shown project is used up here and needs a redraw; the rest go
  // to the ordinary field handling.
  if (ProjectMarkKey(code, ShownProject())) {
    Refresh();
    return Continue();
  }
  return FieldDialog::ButtonPress(code);
}

int BackupSelectedDialog::Accept() {
  int const shown = ShownNumber();
  // Accepting with nothing marked takes the project on the display, so at least one project is
  // selected from here on.
  if (Projects()->SelectedCount() == 0) Projects()->GetProject(shown)->SelectedFlag(1);
  int const count = Projects()->SelectedCount();
  if (count == 1) {
    for (int n = 1; n <= 999; n++)
      if (Projects()->GetProject(n)->SelectedFlag() != 0) return OneProject(this, n);
  }
  char name[20];
  // With at most 999 projects the longest name is "999 PROJECTS", 12 characters, which fits the
  // buffer.
  std::snprintf(name, sizeof name, "%d PROJECTS", count);
  NameSet(name);
  return PushNextStep(this, new BackupGroupingDialog(PopLevels() + 1));
}

BackupGroupingDialog::BackupGroupingDialog(int popLevels)
    : SelectionDialog(popLevels, kBackupKey, 0) {}
BackupGroupingDialog::~BackupGroupingDialog() = default;

char* BackupGroupingDialog::FormatString() {
  static char text[] = "BACKUP GROUPING:\n  &PROJECT  &SET";
  return text;
}

int BackupGroupingDialog::Accept() {
  // The values run against the menu order: PROJECT is choice 0 but grouping 1, SET is choice 1 but
  // grouping 0.
  theArchiver->Grouping(Value() == 0 ? 1 : 0);
  return FormatCheck(this);
}

// ---- type, range, fill ----------------------------------------------------------------

BackupTypeDialog::BackupTypeDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
BackupTypeDialog::~BackupTypeDialog() = default;

void BackupTypeDialog::AddFields() {
  // True for two or more projects in one set, where neither BWAV type is offered. Three projects
  // as a SET get the short list; one project, or three grouped by PROJECT, get the full one.
  shortList = !(Projects()->SelectedCount() < 2 || theArchiver->Grouping() != 0);
  if (shortList)
    choice = AddChoice("BACKUP TYPE:", "&DSET(LEGACY)    &MORVU(WITH UNDO)", 1);
  else
    choice = AddChoice(
        "BACKUP TYPE:", "&DSET(LEGACY)    &BOTH(BWAV+MORVU)&MORVU(WITH UNDO)&BWAV(NO UNDO)   ", 3);
}

int BackupTypeDialog::Accept() {
  switch (choice->Value()) {
    case 0:
      theController->ArchiveFormat(3);
      if (ScsiArchive()) return PushNextStep(this, new BackupModeDialog(PopLevels() + 1));
      return DirectStart(this);
    // The second choice depends on the list shown: MORVU, format 4, in the short one and BOTH,
    // format 6, in the full one. Changing either text means changing this mapping.
    case 1: theController->ArchiveFormat(shortList ? 4 : 6); break;
    case 2: theController->ArchiveFormat(4); break;
    default: theController->ArchiveFormat(5); break;
  }
  if (!shortList) return PushNextStep(this, new BackupRangeDialog(PopLevels() + 1));
  if (ScsiArchive()) return PushNextStep(this, new BackupModeDialog(PopLevels() + 1));
  SendBackupMode(0);
  // The short list implies several projects in one set, a case in which NameOrStart would ask for
  // the name as well.
  return PushNextStep(this, new BackupNameDialog(PopLevels() + 1));
}

BackupRangeDialog::BackupRangeDialog(int popLevels) : SelectionDialog(popLevels, kBackupKey, 0) {}
BackupRangeDialog::~BackupRangeDialog() = default;

char* BackupRangeDialog::FormatString() {
  static char text[] = "TIME RANGE:\n&ALL  &MARK IN/OUT";
  return text;
}

int BackupRangeDialog::Accept() {
  static constexpr int kRanges[] = {3, 1, 2};
  // ALL becomes range 3 and MARK IN/OUT range 1; a value outside the table falls back to ALL.
  theArchiver->TimeRange(kRanges[Value() >= 0 && Value() < 3 ? Value() : 0]);
  int const format = theController->ArchiveFormat();
  // Formats 5 and 6 contain BWAV files, so silence filling matters to them. A preference of 2
  // means ask each time; other values are used directly as the linear mode.
  if (format == 5 || format == 6) {
    int const fill = P()->ExportFillSilenceFormat();
    if (fill == 2) return PushNextStep(this, new BackupLinearDialog(PopLevels() + 1));
    theArchiver->LinearMode(fill);
  }
  return ModeOrName(this);
}

BackupLinearDialog::BackupLinearDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
BackupLinearDialog::~BackupLinearDialog() = default;

void BackupLinearDialog::AddFields() {
  choice = AddChoice(
      "FILL SILENCE:", "&NO&FRONT+GAPS+BACK&GAPS+BACK FILL&FRONT FILL+GAPS&FILL GAPS ONLY", 4);
}

int BackupLinearDialog::Accept() {
  // Maps menu positions to archiver modes, which follow another order: GAPS+BACK FILL is choice 2
  // but mode 5. Mode 2 does not appear, as that number means "ask" in the preference. A value out
  // of range becomes 3, FILL GAPS ONLY.
  static constexpr int kModes[] = {0, 1, 5, 4, 3};
  int const v = choice->Value();
  theArchiver->LinearMode(kModes[v >= 0 && v < 5 ? v : 4]);
  return ModeOrName(this);
}

// ---- name and mode --------------------------------------------------------------------

BackupNameDialog::BackupNameDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
BackupNameDialog::~BackupNameDialog() = default;

void BackupNameDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "BACKUP NAME:      "));
  ::DataSet* set = WorkingSet();
  // Proposes the set's present name, cut to the 16 characters the field holds.
  std::snprintf(text, sizeof text, "%.16s", set != nullptr ? set->Name() : "");
  name = new ProjectNameField(1, 0, 1, 16, text);
  AddField(name);
}

int BackupNameDialog::Accept() {
  char typed[20];
  // Works on a copy, which StripBlanks trims in place. A name of blanks ends up empty and is
  // replaced by "UNTITLED", so set and archive file both get a name.
  std::snprintf(typed, sizeof typed, "%.16s", name->Text());
  FileSystem::StripBlanks(typed, static_cast<int>(std::strlen(typed)));
  char const* chosen = typed[0] != 0 ? typed : "UNTITLED";
  NameSet(chosen);
  theController->ArchiveFileName(chosen);
  return Start(this);
}

BackupModeDialog::BackupModeDialog(int popLevels) : SelectionDialog(popLevels, kBackupKey, 0) {}
BackupModeDialog::~BackupModeDialog() = default;

char* BackupModeDialog::FormatString() {
  static char text[] = "BACKUP MODE:\n&APPEND &OVERWRITE";
  return text;
}

void BackupModeDialog::Initialize() {
  SelectionDialog::Initialize();
  if (theQD6 == nullptr || theQD6->MountedFlag() == 0) {
    char line[24];
    std::snprintf(line, sizeof line, "NO DISKS %sED", DIALOG_mountName);
    Message(line, "PRESS ANY BUTTON", 1);
    return;
  }
  // ALL PROJECTS on a machine with no defined project can arrive here with a count of zero.
  if (Projects()->SelectedCount() == 0) Message("NOTHING SELECTED", "BACKUP CANCELLED", 1);
}

int BackupModeDialog::Accept() {
  SendBackupMode(Value() == 1 ? 1 : 0);
  // Checked again because the tape and unmounted-media routes also lead here, and the legacy
  // format must hold if the save volume is not BWAV.
  if (!SaveIsBWAV()) theController->ArchiveFormat(3);
  if (theController->ArchiveFormat() == 3) {
    // Starts the run here instead of calling DirectStart, which would set the mode back to 0 and
    // lose an OVERWRITE just chosen.
    theArchiver->IncludeUndoLevels(99);
    return PushNextStep(this, new BackupDialog("BACKUP:", PopLevels() + 1));
  }
  return NameOrStart(this);
}

// ---- the menu no screen opens ---------------------------------------------------------

BackupMenuDialog::BackupMenuDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
BackupMenuDialog::~BackupMenuDialog() = default;

void BackupMenuDialog::AddFields() {
  choice = AddChoice("BACKUP MENU",
                     MORVU_expertFlag != 0 ? "&BACKUP &DELETE BACKUPS &RECOVER BACKUPS"
                                           : "&BACKUP &DELETE BACKUPS",
                     0);
}

int BackupMenuDialog::Accept() {
  // Choice 2 exists only in the expert menu, so without the expert flag recovery cannot be reached
  // from here. Choice 0 takes the default branch into the backup wizard.
  switch (choice->Value()) {
    case 1: return PushNextStep(this, new DiscardBackupDialog(PopLevels() + 1));
    case 2: return PushNextStep(this, new SalvageBackupDialog(PopLevels() + 1));
    default: return PushNextStep(this, new BackupToDialog(PopLevels() + 1));
  }
}
