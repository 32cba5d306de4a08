// The restore chain's first screens (the drive that holds the backup, then what is restored).
#include "dialog/archive/RestoreDialogs.h"

#include <cstdio>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "dialog/archive/BackupDialogs.h"
#include "dialog/archive/BackupPickers.h"
#include "dialog/archive/MediumChoice.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/archive/ArchiveServerLogins.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "iface/MIDIControl.h"
#include "iface/SonyTransport.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Backups of a native broadcast-wave disk are read as such.
void SetArchiveFormat() {
  // A missing engine or save volume gives 3, like a save volume that is not native broadcast-wave;
  // 4 needs both objects and a true IsNativeBWAV().
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  theController->ArchiveFormat(save != nullptr && save->IsNativeBWAV() ? 4 : 3);
}

// With no engine no disk counts as mounted, so the refusals built on this let the drive through.
bool MountedAudio(int device) {
  return theQD6 != nullptr && theQD6->IsMountedAudioVolume(device) != 0;
}

// A delete or recover lists the backups of a bus disk like any other
// drive's; a delete refuses a mounted audio disk.
template <class Picker, class Login>
int ChooseBackups(ArchiveDeviceDialog* step, bool refuseMountedAudio) {
  // ChooseMedium has already run the drive check and dealt with network and host drives, so this
  // lambda sees only SCSI ids. It is called before ChooseMedium returns, while step still exists.
  return ChooseMedium<Picker, Login>(step, [=](int device) {
    if (refuseMountedAudio && MountedAudio(device))
      return step->Message("CANT DELETE FROM", " A MOUNTED DISK ", 1);
    return PushPicker<Picker>(step, theFileSystem->SCSIExplr(device));
  });
}

// The start of a delete or recover run.
template <class Start>
void StartRun(TapeDialog* run, Start start) {
  // The device check comes before anything is touched: when it fails, the archiver is not reset
  // and the controller keeps playing.
  if (theArchiver != nullptr) {
    if (theArchiver->NoDevice()) {
      run->Message(" ARCHIVE DEVICE", "   NOT FOUND", 1);
      return;
    }
    theArchiver->Reset();
  }
  {
    // The inner braces end this blink before the one around start() is made. SaveState comes last,
    // so what it saves is the controller already stopped and after the solo call.
    BlinkOpBlock busy(run);
    theController->Stop();
    theController->TrackSolo(0, -1);
    theController->SaveState(0);
  }
  // The start functions dereference theArchiver unchecked, so this return must stay ahead of
  // start(). Without an archiver the run ends here, with the controller stopped and its state
  // saved.
  if (theArchiver == nullptr) return;
  MIDI_EnableMMC(0);
  SonyTransceiverEnable(0);
  BlinkOpBlock busy(run);
  start();
}

}  // namespace

// ---- restore source -------------------------------------------------------------------

BackupSourceDialog::BackupSourceDialog(int popLevels, int accessMode, bool listTapes,
                                       char const* title)
    : ArchiveDeviceDialog(popLevels, accessMode, true, true, true, false, true, true, listTapes,
                          title) {}

// Runs for the restore, delete and recover choosers alike, so the format follows the save volume
// each time one of them opens.
void BackupSourceDialog::Initialize() {
  SetArchiveFormat();
  ArchiveDeviceDialog::Initialize();
}

RestoreFromDialog::RestoreFromDialog(int popLevels)
    : BackupSourceDialog(popLevels, 1, true, "RESTORE FROM:") {}
RestoreFromDialog::~RestoreFromDialog() = default;

// Dual disk is refused before ChooseMedium runs the base Accept, so the drive choice is not yet
// taken when the message shows.
int RestoreFromDialog::Accept() {
  if (theFileSystem->MirrorActive() != 0) return Message(" CAN'T RESTORE  ", "  IN DUAL DISK  ", 1);
  return ChooseMedium<RestoreExploreDirDialog, ServerRestoreUserNameDialog>(
      this, [this](int device) {
        BlinkOpBlock busy(this, "    READING     ");
        // Tape is tested first because it skips the folder picker and goes straight to the choice
        // of what to restore. Any other bus disk must be unmounted as audio and of a valid format
        // before its folders are listed.
        if (SCSI::IsTape(static_cast<unsigned>(device)) != 0)
          return PushNextStep(this, new RestoreChoiceDialog(PopLevels() + 1));
        if (MountedAudio(device)) return Message("CANT RESTORE FRM", " A MOUNTED DISK ", 1);
        if (theFileSystem->ValidBackRestMedia(device))
          return PushNextStep(
              this, new RestoreExploreDirDialog(theFileSystem->SCSIExplr(device), PopLevels() + 1));
        return Message(" CAN'T RESTORE ", "FROM THIS FORMAT", 1);
      });
}

// ---- restore choice -------------------------------------------------------------------

RestoreChoiceDialog::RestoreChoiceDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
RestoreChoiceDialog::~RestoreChoiceDialog() = default;

void RestoreChoiceDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "RESTORE PROJ:"));
  // Option order and choices[] must agree, since the field's value indexes the array. With only
  // the expert flag set, value 1 is "SELECTED" and choices[1] is kSelected. The initial value
  // lands on kSelected in all three lists: 2, 1 and 0. The debug flag alone changes nothing.
  char const* options = "&SELECTED&ALL PROJECTS";
  int selected = 0;
  if (MORVU_expertFlag != 0 && MORVU_ioDebugFlag != 0) {
    options = "&FROM TAPE LBA#&SUBSET&SELECTED&ALL PROJECTS";
    choices[0] = kFromLBA, choices[1] = kSubset, choices[2] = kSelected, choices[3] = kAll;
    selected = 2;
  } else if (MORVU_expertFlag != 0) {
    options = "&FROM TAPE LBA#&SELECTED&ALL PROJECTS";
    choices[0] = kFromLBA, choices[1] = kSelected, choices[2] = kAll;
    selected = 1;
  } else {
    choices[0] = kSelected, choices[1] = kAll;
  }
  choiceField = AddChoice(nullptr, options, selected);
}

int RestoreChoiceDialog::Accept() {
  // A value outside 0 to 3 is read as entry 0, which keeps the index inside the array.
  int const v = choiceField->Value();
  switch (choices[v >= 0 && v < 4 ? v : 0]) {
    case kFromLBA: return PushNextStep(this, new RestoreLBADialog(PopLevels() + 1));
    case kSubset: return PushNextStep(this, new RestoreProjectsDialog(PopLevels() + 1));
    case kSelected: return PushNextStep(this, new RestoreDataSetsDialog(PopLevels() + 1));
    case kAll: return PushNextStep(this, new RestoreAllDialog(PopLevels() + 1));
  }
  return Continue();
}

// ---- delete and recover ---------------------------------------------------------------

DiscardBackupDialog::DiscardBackupDialog(int popLevels)
    : BackupSourceDialog(popLevels, 3, false, "DELETE FROM:") {}
DiscardBackupDialog::~DiscardBackupDialog() = default;

int DiscardBackupDialog::Accept() {
  // Passing true refuses a mounted audio disk. Tapes need no branch here, as in the restore chain,
  // because this chooser is built with listTapes false.
  return ChooseBackups<DiscardFileExploreDirDialog, ServerDiscardFileUserNameDialog>(this, true);
}

SalvageBackupDialog::SalvageBackupDialog(int popLevels)
    : BackupSourceDialog(popLevels, 3, false, "RECOVER FROM:") {}
SalvageBackupDialog::~SalvageBackupDialog() = default;

int SalvageBackupDialog::Accept() {
  // Recovering passes false, so a mounted audio disk is listed too.
  return ChooseBackups<SalvageFileExploreDirDialog, ServerSalvageFileUserNameDialog>(this, false);
}

// run is a plain function pointer, so a derived dialog can pass only a lambda without captures.
BackupRunDialog::BackupRunDialog(char const* title, void (*run)(), int popLevels)
    : TapeDialog(title, popLevels), run(run) {}

// The work starts as soon as the screen opens, with no further key. The base goes first because
// StartRun shows its messages and blink on this dialog.
void BackupRunDialog::Initialize() {
  TapeDialog::Initialize();
  StartRun(this, run);
}

// The lambda reads theArchiver when it is called, not when the dialog is built, so StartRun's null
// check covers it.
DiscardDataSetsDialog::DiscardDataSetsDialog(int popLevels)
    : BackupRunDialog(
          "DELETE BACKUPS:", [] { theArchiver->Discard(); }, popLevels) {}
DiscardDataSetsDialog::~DiscardDataSetsDialog() = default;

SalvageDataSetsDialog::SalvageDataSetsDialog(int popLevels)
    : BackupRunDialog(
          "RECOVER BACKUPS:", [] { theArchiver->Salvage(); }, popLevels) {}
SalvageDataSetsDialog::~SalvageDataSetsDialog() = default;

// ---- tape compression -----------------------------------------------------------------

TapeOptimizationDialog::TapeOptimizationDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
TapeOptimizationDialog::~TapeOptimizationDialog() = default;

char* TapeOptimizationDialog::FormatString() {
  // The order of the options fixes their values: DISABLED is 0 and ENABLED is 1, as InitialValue
  // and Accept assume. The buffer is static because the caller gets a pointer to it.
  static char text[] = "BACKUP OPTIMIZER\n&DISABLED &ENABLED";
  return text;
}

int TapeOptimizationDialog::InitialValue() { return FILESCSI_tapeCompressionFlag != 0 ? 1 : 0; }

int TapeOptimizationDialog::Accept() {
  // The flag changes only on accept, so leaving the screen otherwise keeps the old setting. Any
  // value but 1 stores 0.
  FILESCSI_tapeCompressionFlag = Value() == 1 ? 1 : 0;
  return Complete();
}
