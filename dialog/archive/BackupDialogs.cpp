// The runs that start the archiver once the user has chosen everything: a backup sized and.
#include "dialog/archive/BackupDialogs.h"

#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "RTXTask.h"
#include "RTXTime.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "dialog/frame/MountProcedure.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/Shorthands.h"
#include "dialog/frame/StaticField.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/DVDStatus.h"
#include "iface/MIDIControl.h"
#include "iface/SonyTransport.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace {

// The SCSI sequential-access device type: a tape.
constexpr unsigned kTapeDeviceType = 1;

// The multi drive settles (loads, ejects) before the archiver is reset.
void WaitForMultiDrive(Dialog* run) {
  // A negative DVD_status means the drive is still at work, so the status is shown again once a
  // second until it turns zero or positive. The reset follows even if there was nothing to wait
  // for. theArchiver must not be null here; both callers check it first.
  BlinkOpBlock busy(run, "    LOADING     ");
  while (DVD_status < 0) {
    run->ShowDVDStatus();
    RTXTask::Sleep(RTXTask::kTicksPerSecond);
  }
  theArchiver->Reset();
}

void StopMachine(Dialog* run) {
  BlinkOpBlock busy(run);
  theController->Stop();
  theController->TrackSolo(0, -1);
  theController->SaveState(0);
}

// Project numbers run from 1 to 999, so the loop starts at 1.
int SelectedProjects() {
  ProjectArray* projects = theController->System()->Projects();
  int n = 0;
  for (int p = 1; p <= 999; p++)
    if (projects->GetProject(p)->SelectedFlag() != 0) n++;
  return n;
}

// The cancel text of a run, by the length of its operation word.
void CancelText(char* out, size_t size, char const* word) {
  // Shorter forms keep the line at 16 characters: "BACKUP CANCELLED" is 6+1+9, a 7-letter word
  // gives 7+1+8, and an 8-letter word 8+1+7. Longer words run past that.
  size_t const length = std::strlen(word);
  std::snprintf(out, size,
                length <= 6   ? "%s CANCELLED"
                : length == 7 ? "%s CANCEL'D"
                              : "%s CANCL'D",
                word);
}

}  // namespace

// ---- backup ---------------------------------------------------------------------------

BackupDialog::BackupDialog(char const* title, int popLevels) : TapeDialog(title, popLevels) {}

BackupDialog::~BackupDialog() {
  // A staged disc image leaves the system disk's folder listing stale.
  if (theController != nullptr && theController->ArchiveWriteMode() == 2 &&
      theFileSystem != nullptr)
    if (MoDirExplorer* host = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID()))
      host->InitClear();
}

// The order matters: the machine is stopped, the projects are marked, and then the task's block
// count is read for the question in Proceed. The archiver starts only after that question has been
// passed.
void BackupDialog::Initialize() {
  TapeDialog::Initialize();
  if (NoDisks(this, "PRESS ANY BUTTON")) return;
  if (theArchiver == nullptr || theArchiver->NoDevice()) {
    char line[24];
    std::snprintf(line, sizeof line, " ID%2d NOT FOUND", theController->Prefs()->ArchiveDevice());
    Message(" ARCHIVE DEVICE", line, 1);
    return;
  }
  StopMachine(this);
  ArchiverTask* task = TheArchiver();
  {
    BlinkOpBlock busy(this, " MARKING FILES  ");
    int const n = SelectedProjects();
    // Non-zero grouping puts each project in a data set of its own: three projects make three
    // sets, or one set when grouping is 0.
    Printf("Backup %d projects in %d dataset(s)", n, theArchiver->Grouping() != 0 ? n : 1);
    MarkProjects(&busy, true, theController->ArchiveFormat() == 6, true, true);
    if (task != nullptr && task->WorkingDataSet() != nullptr)
      task->WorkingDataSet()->BackupTime(RTXTime::GetDOSDateTime(nullptr));
    if (theQD6 != nullptr) theQD6->SetFileParameters(0, 0);
  }
  // Read after MarkProjects, since the marking decides what the backup holds. Without a task it is
  // 0, and the time question then shows its minimum of one minute.
  unsigned long const needed = task != nullptr ? task->TotalBlockCount() : 0;
  if (Proceed(needed)) {
    BlinkOpBlock busy(this);
    // MIDI machine control and the Sony transceiver are switched off only when the run really
    // starts; a declined backup leaves them as they were.
    MIDI_EnableMMC(0);
    SonyTransceiverEnable(0);
    theArchiver->Backup();
    return;
  }
  WaitForMultiDrive(this);
  char line[40];
  CancelText(line, sizeof line, OpWord());
  Message(line, "PRESS ANY BUTTON", 1);
}

// Two 512-byte blocks make a kilobyte, and each division rounds down. For example, 2,400,000
// blocks are 1,200,000 KB; at 5000 KB/s that is 240 seconds, or 4 minutes. On tape the winding
// part is 1200000 / 1024000 = 1, so 1 + 1 is added and the result is 6. An unknown rate (0) gives
// 1 minute, and a tape always adds at least 2.
long BackupDialog::EstimateMinutes(unsigned long blocks, long rate, bool tape) {
  long const kilobytes = static_cast<long>(blocks / 2);
  long minutes = rate > 0 ? kilobytes / rate / 60 : 0;
  if (minutes == 0) minutes = 1;
  if (tape) {
    long const wind = kilobytes / 1024000;
    minutes += 1 + (wind != 0 ? wind : 1);
  }
  return minutes;
}

bool BackupDialog::Proceed(unsigned long needed) {
  // Widened before multiplying: 5,000,000 blocks are already 2,560,000,000 bytes, more than a
  // signed 32-bit number holds.
  long long const bytes = static_cast<long long>(needed) * 512;
  char size[24], line0[40];
  // Write mode 2 needs room for the staged image, so this test applies even when the settings ask
  // no question.
  if (theController->ArchiveWriteMode() == 2 && !StagingRoom(bytes)) return false;
  // The setting picks the question: 1 shows the size, 2 the estimated time, and other values start
  // without asking. In both questions only YES, returned as 1, lets the run go on.
  switch (theController->Prefs()->ShowBackupSize()) {
    case 1:
      FileSystem::SizeString(size, bytes);
      std::snprintf(line0, sizeof line0, " %s REQUIRED", size);
      return Confirm(line0, "PROCEED?", 1, "NO", "YES") == 1;
    case 2: {
      ArchiverTask* task = TheArchiver();
      long const minutes =
          EstimateMinutes(needed, task != nullptr ? task->DeviceXferRate() : 0,
                          task != nullptr && task->DeviceType() == kTapeDeviceType);
      std::snprintf(line0, sizeof line0, minutes == 1 ? "%ld MINUTE" : "%ld MINUTES", minutes);
      return Confirm(line0, "PROCEED?", 1, "NO", "YES") == 1;
    }
    default: return true;
  }
}

// ---- restore --------------------------------------------------------------------------

RestoreDialog::RestoreDialog(char const* title, int restoreSelection, int popLevels)
    : TapeDialog(title, popLevels), restoreSelection(restoreSelection) {}

RestoreDialog::~RestoreDialog() = default;

void RestoreDialog::Initialize() {
  TapeDialog::Initialize();
  if (NoDisks(this, "PRESS ANY BUTTON")) return;
  if (theArchiver != nullptr) {
    if (theArchiver->NoDevice()) {
      Message(" ARCHIVE DEVICE", "   NOT FOUND", 1);
      return;
    }
    WaitForMultiDrive(this);
  }
  StopMachine(this);
  // Asked again because WaitForMultiDrive has reset the archiver since the first check. It also
  // stops a null archiver, which the block above lets through, from being used below.
  if (theArchiver == nullptr || theArchiver->NoDevice()) return;
  BlinkOpBlock busy(this);
  // Released by the progress screen at the end of the run.
  theFileSystem->Lock(theArchiver->Device());
  MIDI_EnableMMC(0);
  SonyTransceiverEnable(0);
  // startBlock is still all ones, meaning the catalogue, unless RestoreLBATapeDialog has replaced
  // it.
  theArchiver->Restore(restoreSelection, startBlock);
}

// The middle argument is the selection code passed on to the archiver: 0 restores everything, 1
// the chosen data sets, 2 the chosen projects. RestoreLBATapeDialog derives from this class and so
// keeps 0.
RestoreAllDialog::RestoreAllDialog(int popLevels) : RestoreDialog("RESTORE:", 0, popLevels) {}
RestoreAllDialog::~RestoreAllDialog() = default;
RestoreDataSetsDialog::RestoreDataSetsDialog(int popLevels)
    : RestoreDialog("RESTORE:", 1, popLevels) {}
RestoreDataSetsDialog::~RestoreDataSetsDialog() = default;
RestoreProjectsDialog::RestoreProjectsDialog(int popLevels)
    : RestoreDialog("RESTORE:", 2, popLevels) {}
RestoreProjectsDialog::~RestoreProjectsDialog() = default;

RestoreLBATapeDialog::RestoreLBATapeDialog(unsigned long startBlock, int popLevels)
    : RestoreAllDialog(popLevels) {
  // Set in the constructor body because the member belongs to RestoreDialog. It must be in place
  // before Initialize runs, since that starts the restore.
  this->startBlock = static_cast<uint32_t>(startBlock);
}
RestoreLBATapeDialog::~RestoreLBATapeDialog() = default;

RestoreLBADialog::RestoreLBADialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
RestoreLBADialog::~RestoreLBADialog() = default;

void RestoreLBADialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "RESTORE FROM"));
  AddField(new StaticField(0, 0, 1, "LBA#: xxxxxxxx"));
  // The number lies over the eight x's of the line above, which begin at column 6, right after
  // "LBA#: ". The limit 0x7FFFFFFE stays below the all-ones value that stands for the catalogue,
  // so a typed address cannot be taken for it.
  lbaField = new NumericField(1, 6, 1, 8, 0, 0, 0x7FFFFFFE, 0x12, 0);
  AddField(lbaField);
}

int RestoreLBADialog::Accept() {
  unsigned long const value = static_cast<unsigned long>(lbaField->Value());
  Printf("Restore from LBA# %08lxH", value);
  theDialogManager->PushDialog(new RestoreLBATapeDialog(value, PopLevels() + 1));
  return Continue();
}
