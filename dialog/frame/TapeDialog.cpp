// The progress screen of one archiver run (backup, restore, export, import, discard, recover).
#include "dialog/frame/TapeDialog.h"

#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "archiver/ArchiverTask.h"
#include "archiver/TapeCatalog.h"
#include "control/inc/Controller.h"
#include "dialog/frame/StatusDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "iface/MIDIControl.h"
#include "iface/MorvuEvent.h"
#include "iface/SonyTransport.h"
#include "model/DataSet.h"
#include "model/FileMap.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "model/TrackConfig.h"
#include "platform/kernel/OS.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Follows one archiver run from the screen side: Tick() polls the archiver's messages, error code
// and state, and answers the states that wait for the dialog. A confirming archiver goes to
// AnswerConfirming(), one ready for a set to PrepareSet(), which marks or merges projects before
// it lets the run go on. ShowProgress() draws the status line in between. Once the archiver is
// idle again, EndOfRun() settles partial data, unloads the medium, reloads the project and picks
// the closing text. Cancelling only aborts the archiver; the screen itself leaves through that
// same end, so the cleanup is shared.
constexpr unsigned kMvlinkSolo = 433;

// The second attempt uses a fresh command object and is made only when the first returns nonzero;
// its own result is just logged. Both texts are Printf formats and must take exactly one int, the
// return code.
void OpenMultiDriveTray(char const* first, char const* retry) {
  StartUnitSCSI open(0, 1, 0);
  int rc = SCSI::Do(kMultiDrive, &open);
  Printf(first, rc);
  if (rc != 0) {
    StartUnitSCSI again(0, 1, 0);
    rc = SCSI::Do(kMultiDrive, &again);
    Printf(retry, rc);
  }
}

}  // namespace

// opWord is the title without its colon, used later in "CANCEL ...?" and in the closing text.
// Titles are cut to seven characters, so "RESTORE:" becomes "RESTORE"; "TEMPLATE:" is copied uncut
// because EndOfRun() compares opWord with the full word "TEMPLATE". A null title gives an empty
// word.
TapeDialog::TapeDialog(char const* title, int popLevels) : MessageDialog(title, "", popLevels) {
  if (title != nullptr && std::strcmp(title, "TEMPLATE:") == 0)
    std::snprintf(opWord, sizeof opWord, "%s", title);
  else
    std::snprintf(opWord, sizeof opWord, "%.7s", title != nullptr ? title : "");
  if (char* colon = std::strchr(opWord, ':')) *colon = 0;
}

// Null when there is no archiver or when the global is some other type, so callers test the result
// before using it.
ArchiverTask* TapeDialog::TheArchiver() { return dynamic_cast<ArchiverTask*>(theArchiver); }

// The disc must have room for the data once and the system volume for twice that; a volume that is
// not there counts as zero bytes free. With 3 GB to stage and 4 GB free on the system volume, 6 GB
// are needed and the message reports 2 GB extra required. The disc is tested first, so only one
// shortage is shown at a time. Needs the file system and the dialog manager in place.
bool TapeDialog::StagingRoom(long long bytes) {
  char size[24], line0[40], line1[40];
  FileVolume* disc = theFileSystem->Volume(FileSystem::UseHostConnectedDVD());
  long long const discFree = disc != nullptr ? disc->FreeBytes() : 0;
  if (discFree < bytes) {
    OverLimitLine(bytes, discFree, line1, sizeof line1);
    Push(new MessageDialog("DATA DOESN'T FIT", line1, 0));
    theDialogManager->ProcessDialog();
    return false;
  }
  FileVolume* system = theFileSystem->Volume(theFileSystem->GetSystemDeviceID());
  long long const systemFree = system != nullptr ? system->FreeBytes() : 0;
  if (systemFree < 2 * bytes) {
    FileSystem::SizeString(size, 2 * bytes - systemFree);
    char const letter = FileSystem::VolumeToLetter(theFileSystem->GetSystemDeviceID());
    std::snprintf(line0, sizeof line0, " %c:%.7s FULL", letter,
                  theFileSystem->GetSystemDeviceVolName());
    std::snprintf(line1, sizeof line1, "%s XTRA REQ'D", size);
    Printf("%c:%s FULL %s", letter, theFileSystem->GetSystemDeviceVolName(), size);
    Push(new MessageDialog(line0, line1, 0));
    theDialogManager->ProcessDialog();
    return false;
  }
  return true;
}

// True means the message is already up and the caller should not start a run. A preference of zero
// or below reads as not set; an ID of 3 gives " ID 3 NOT FOUND". The archiver and the controller
// must exist.
bool TapeDialog::DeviceMissing() {
  if (!theArchiver->NoDevice()) return false;
  int const pref = theController->Prefs()->ArchiveDevice();
  char line[24];
  std::snprintf(line, sizeof line, " ID%2d NOT FOUND", pref);
  Message(" ARCHIVE DEVICE", pref <= 0 ? "  PREF NOT SET" : line, 1);
  return true;
}

// Signals only when the calling thread is the one holding the semaphore, so it can be called
// without knowing whether the lock was taken. Signalling another thread's hold would let two
// threads into the track update at once.
void TapeDialog::ReleaseTrackLock() {
  RTXSemaphore* lock = theGrafix != nullptr ? theGrafix->UpdateTracksSem() : nullptr;
  if (lock != nullptr && lock->TaskID() == find_thread(nullptr)) lock->Signal();
}

// Remembers whether MMC and the Sony transceiver were on at the start; EndOfRun() switches back on
// only what was on here.
void TapeDialog::Initialize() {
  MessageDialog::Initialize();
  mmcWasEnabled = MIDI_MMCEnabled();
  sonyWasEnabled = SonyTransceiverEnabled() ? 1 : 0;
}

// The busy text stays up exactly as long as Abort() runs, since the block object ends with the
// function. Nothing is closed here: a later Tick() sees the archiver idle and goes through
// EndOfRun().
void TapeDialog::AbortRun(ArchiverTask* archiver, char const* busyText) {
  BlinkOpBlock busy(this, busyText);
  archiver->Abort();
}

// Confirm() returns the index of the chosen answer, so 1 is YES; with anything else the run
// carries on untouched.
void TapeDialog::AskCancel(ArchiverTask* archiver) {
  char line[40];
  std::snprintf(line, sizeof line, "CANCEL %s?", opWord);
  if (Confirm(line, 0, "NO", "YES") == 1) AbortRun(archiver, "   CANCELLING   ");
}

// Each branch returns Continue(), so no key closes the screen or reaches the base class while the
// run lasts. Without an archiver the cancel keys do nothing.
int TapeDialog::ButtonPress(unsigned code) {
  ArchiverTask* archiver = TheArchiver();
  switch (code) {
    case Buttons::MENUESC_FP:
    case Buttons::MENUPREV:
    case Buttons::CANCEL:
      if (archiver != nullptr) AskCancel(archiver);
      return Continue();
    case kMvlinkSolo:
      if (MORVU_machineLinkFlag == 0) MAINDIAL_PushScreen(MainScreen::kMorvuLinkSolo, {});
      return Continue();
    default: return Continue();
  }
}

// The order of the tests matters: waiting messages first, then errors, then a question, then state
// changes, and progress last. Most branches return at once, leaving the rest for the next tick,
// which reads the archiver afresh.
int TapeDialog::Tick() {
  ArchiverTask* archiver = TheArchiver();
  if (archiver == nullptr) return MessageDialog::Tick();
  unsigned long const blocks = archiver->Reporter()->BlockCount();

  // Taken before the error test, so messages still queued when a run fails are shown, one per
  // tick, before the run is closed.
  if (archiver->MessageCount() != 0) {
    char line1[20], line2[20];
    archiver->GetMessage(line1, line2);
    Message(line1, line2[0] != 0 ? line2 : "PRESS ANY BUTTON", 0);
    return Continue();
  }
  bool finished = false;
  int const state = archiver->State();
  // An error in a working archiver takes two steps: this tick aborts it, and the first tick that
  // finds it idle with the error still set marks the run as finished. Ending straight away would
  // unload the medium under a running archiver.
  if (archiver->ErrorCode() != 0) {
    if (state != Archiver::kIdle) {
      AbortRun(archiver, "   CANCELLING   ");
      return Continue();
    }
    finished = true;
  }
  // Returns before lastState is updated, so the question is asked again on each tick for as long
  // as the archiver stays in this state.
  if (!finished && state == Archiver::kConfirming) return AnswerConfirming(archiver);
  // Each state is acted on once, when it is entered; further ticks in the same state only draw
  // progress. Without this, Ready() or Set() would be called again on every tick.
  if (!finished && state != lastState) {
    // Idle counts as the end only after an earlier state has been recorded. While lastState is
    // still -1 the archiver may simply not have started yet.
    bool const ended = lastState != -1 && state == Archiver::kIdle;
    lastState = state;
    if (ended) {
      finished = true;
    } else if (state == Archiver::kReady) {
      BlinkOpBlock busy(this);
      archiver->Ready();
      return Continue();
    } else if (state == Archiver::kSet) {
      return PrepareSet(archiver);
    } else if (state == Archiver::kPaused) {
      // The state text of the pause is the medium the archiver waits for.
      char text[20];
      std::snprintf(text, sizeof text, "%s", archiver->Status());
      Message(text, "PRESS ANY BUTTON", 0);
      if (theDialogManager != nullptr) theDialogManager->ProcessDialog();
      archiver->Resume();
      return Continue();
    }
  }
  ShowProgress(archiver, blocks);
  if (!finished) return MessageDialog::Tick();
  return EndOfRun(archiver);
}

// Five calls flip the blinking frame and five flips swap the text, so the alternate text changes
// every 25 calls. The line is always 16 characters: the frame sign, 14 characters of text padded
// or cut, and the frame sign again.
void TapeDialog::ShowProgress(ArchiverTask* archiver, unsigned long blocks) {
  if (--blinkCount <= 0) {
    blinkCount = 5;
    blinkState ^= 1;
    if (--altCount <= 0) {
      altCount = 5;
      altState ^= 1;
    }
  }
  int const state = archiver->State();
  char const* text = archiver->Status();
  // A range test over the enum: it relies on the file-handling states lying together between these
  // two values, so a state added among them counts as running.
  bool const running = state >= Archiver::kBackingUpFiles && state <= Archiver::kImportingFiles;
  // A rescue or a restore of picked projects has no size to show. Otherwise the two reporter texts
  // take turns, for exports and imports at any size and for other runs only above 0x4000 (16384)
  // blocks; below that Status() stays up.
  if (blocks != 0 && running) {
    if (archiver->RescueFlag() != 0 || archiver->RestoreSelection() == 2)
      text = " SIZE UNKNOWN ";
    else if (altState == 1 && (state == Archiver::kExportingFiles ||
                               state == Archiver::kImportingFiles || blocks > 0x4000))
      text = archiver->Reporter()->Status2();
    else
      text = archiver->Reporter()->Status();
  } else if (state == Archiver::kWaitingForTape) {
    text = blinkState != 0 ? archiver->Status() : "";
  }
  char const frame = blinkState != 0 ? '+' : ' ';
  char line[24];
  std::snprintf(line, sizeof line, "%c%-14.14s%c", frame, text, frame);
  if (theDisplay != nullptr) {
    theDisplay->Lcd()->WriteString(0, 1, line, 1);
    if (state == Archiver::kImportingFiles && archiver->GetReformatFileCount() != 0)
      theDisplay->Lcd()->WriteString(0, 0, "  REFORMATTING  ", 1);
  }
}

// Restoring everything is all or nothing: one set refused by the cluster rule aborts the whole
// run, even if the sets before it were already marked. The space check comes after the marking
// because it is the marks that tell the archiver what will be restored.
void TapeDialog::ConfirmAll(ArchiverTask* archiver) {
  TapeCatalog* catalog = archiver->Catalog();
  {
    BlinkOpBlock busy(this);
    for (int i = 0; i < catalog->SetCount(); i++) {
      ::DataSet* set = catalog->DataSet(i);
      set->SelectedFlag(1);
      if (char const* refusal = M_ClusterRefusal(set, archiver)) {
        Printf("CAN'T RESTORE: %s", refusal);
        AbortRun(archiver, "   CANCELLING   ");
        Message("CAN'T RESTORE:", refusal, 0);
        return;
      }
    }
  }
  int group = -1;
  unsigned long missing = 0, absent = 0;
  if (archiver->IsSpaceAvailable(&group, &missing, &absent)) {
    archiver->Confirm(1);
    return;
  }
  if (char full[40]; AudioDriveFull(group, missing, absent, full, sizeof full)) {
    AbortRun(archiver, "   CANCELLING   ");
    Message("AUDIO DRIVE FULL", full, 0);
    return;
  }
  // Stop (0) and no answer (-1) are both passed on as a refusal; only an explicit 1 lets the
  // restore proceed.
  archiver->Confirm(M_ArchiveSpaceAnswer(this, archiver) == 1 ? 1 : 0);
}

// How the question is put depends on the mode: backup and export ask about erasing when the
// archiver wants it, restore opens the set list (selection 1), the project list (2) or takes all
// sets, and delete and recover use the set list. Import is confirmed without asking.
int TapeDialog::AnswerConfirming(ArchiverTask* archiver) {
  switch (archiver->Mode()) {
    case Archiver::kBackup:
    case Archiver::kExport:
      if (archiver->OverwritePrompt() != 0) {
        char const* line0 = "ERASE EXISTING";
        switch (archiver->MediaFormat()) {
          case ArchiverTask::kAudioDisk: line0 = "ERASE AUDIO"; break;
          case ArchiverTask::kUDFDisk: line0 = "ERASE UDF"; break;
          case ArchiverTask::kHFSDisk: line0 = "ERASE HFS"; break;
          case ArchiverTask::kFAT32Disk: line0 = "ERASE FAT32"; break;
          default: break;
        }
        char line1[12];
        std::snprintf(line1, sizeof line1, "%s?",
                      archiver->DiskBackupFlag() != 0 ? "DISK" : "TAPE");
        // After NO, a removable SCSI device gets a plain refusal under the unloading text, while a
        // fixed or non-SCSI one has its run aborted. The early return skips the cancel question
        // below, as the user has just answered.
        if (Confirm(line0, line1, 0, "NO", "YES") == 0) {
          SCSIDevice* device = FileSystem::IsSCSI(archiver->Device())
                                   ? SCSI::Device(static_cast<unsigned>(archiver->Device()))
                                   : nullptr;
          if (device == nullptr || device->RemovableFlag() == 0) {
            AbortRun(archiver, "   CANCELLING   ");
          } else {
            BlinkOpBlock busy(this, "   UNLOADING    ");
            archiver->Confirm(0);
          }
          return Continue();
        }
      }
      archiver->Confirm(1);
      break;
    case Archiver::kRestore:
      if (archiver->RestoreSelection() == 1) {
        if (theDialogManager != nullptr) {
          theDialogManager->PushDialog(new DataSetStatusDialog(archiver, 0));
          theDialogManager->ProcessDialog();
        }
      } else if (archiver->RestoreSelection() == 2) {
        if (theDialogManager != nullptr) {
          theDialogManager->PushDialog(new ProjectStatusDialog(archiver, 0));
          theDialogManager->ProcessDialog();
        }
      } else {
        ConfirmAll(archiver);
      }
      break;
    case Archiver::kImport: {
      BlinkOpBlock busy(this);
      archiver->Confirm(1);
      break;
    }
    case Archiver::kDelete:
    case Archiver::kRecover:
      if (theDialogManager != nullptr) {
        theDialogManager->PushDialog(new DataSetStatusDialog(archiver, 0));
        theDialogManager->ProcessDialog();
      }
      break;
    default: break;
  }
  // Read again because the answer given above may have moved the archiver on.
  int const after = archiver->State();
  // Left without an answer (still confirming): the question comes again at
  // the next tick unless the user cancels now.
  if (after != Archiver::kIdle && after != Archiver::kReady) AskCancel(archiver);
  return Continue();
}

// The archiver stands still until Set() is called, so marking for a backup or export, and merging
// what a restore has already brought in, happen first. Leaving by an error path without Set()
// keeps the next set from being started.
int TapeDialog::PrepareSet(ArchiverTask* archiver) {
  int const mode = archiver->Mode();
  if (mode == Archiver::kBackup || mode == Archiver::kExport) {
    int result = 0;
    {
      BlinkOpBlock busy(this, " MARKING FILES  ");
      ProjectArray* projects = Projects();
      ::DataSet* set = archiver->WorkingDataSet();
      if (projects != nullptr && projects->SelectedCount() != 0 && set != nullptr &&
          set->TapeStatus() != 1) {
        int const format = theController != nullptr ? theController->ArchiveFormat() : 0;
        // A backup marks audio; an export adds flat files, and only for formats 5 and 6. For other
        // export formats nothing is marked and result stays 0.
        if (mode == Archiver::kBackup)
          result = MarkProjects(&busy, true, false, true, false);
        else if (format == 5 || format == 6)
          result = MarkProjects(&busy, false, true, true, false);
      }
    }
    if (result != 0) {
      BlinkOpBlock busy(this);
      archiver->Confirm(0);
      return Continue();
    }
  } else if (mode == Archiver::kRestore && archiver->RestoredDataFlag() != 0 &&
             archiver->RestoredPartialFlag() == 0) {
    int result = 0;
    {
      BlinkOpBlock busy(this);
      ::DataSet* set = archiver->Catalog()->DataSet(archiver->DataSetNumber());
      if (set != nullptr && theController != nullptr)
        result = theController->MergeProjects(set, &busy);
    }
    if (result != 0) {
      // Storing the error in the archiver is what ends the run: the next ticks find it, abort and
      // close through EndOfRun().
      archiver->ErrorCode(result);
      Printf("Archiver::ErrorCode() = %d [%s]", result, ErrorText(result));
      Message(" ARCHIVER ERROR ", "PRESS ANY BUTTON", 0);
      return Continue();
    }
  }
  BlinkOpBlock busy(this);
  archiver->Set();
  return Continue();
}

// Returns 0 or the first error from MarkProject(), which stops the loop. The working set must
// exist; PrepareSet() checks that before calling. Old backup files, marks, block map and set
// contents are cleared first, so that nothing from an earlier set is counted into this one.
int TapeDialog::MarkProjects(LongOpBlock* block, bool markAudio, bool addFlatFiles, bool flatFlag,
                             bool allSelected) {
  ArchiverTask* archiver = TheArchiver();
  ProjectArray* projects = Projects();
  if (archiver == nullptr || projects == nullptr || theController == nullptr) return 0;
  for (int id = 0; id < FileSystem::kNumSCSI && theFileSystem != nullptr; id++) {
    FileVolume* volume = theFileSystem->Volume(id);
    if (volume == nullptr) continue;
    Printf(MORVU_ioDebugFlag, "%d: Erasing old backup files", id);
    for (char const* pattern : {"\\BACKUP\\*.TMP", "\\BACKUP\\*.TXT", "\\BACKUP\\*.BIN"})
      volume->RemoveFile(pattern);
  }
  if (theQD6 != nullptr) theQD6->ClearMarks();
  OffsetMap* map = archiver->BackupMap();
  if (map != nullptr) map->Reset();
  ::DataSet* set = archiver->WorkingDataSet();
  set->ResetAll();
  // Adds the map's present block counts to the set, group by group, passing over groups without a
  // first volume and empty ones. It adds whatever the map holds, so calling it twice without a
  // reset in between counts the same blocks twice.
  auto addGroups = [&](int project) {
    for (int g = 0; g < 8 && map != nullptr; g++) {
      if (theQD6 != nullptr && theQD6->GroupFirstVolume(g) < 0) continue;
      int const count = map->GroupCount(g);
      if (count == 0) continue;
      set->AddGroupCount(g, static_cast<unsigned long>(count));
      Printf("MarkProject(%d): %08d blocks marked", project, count);
    }
  };
  int result = 0;
  for (int p = 1; p <= 999 && result == 0; p++) {
    Project* project = projects->GetProject(p);
    if (project == nullptr || project->SelectedFlag() == 0) continue;
    if (block != nullptr) block->Printf(" MARK PROJ %03d  ", p);
    result = theController->MarkProject(p, set);
    if (result != 0) break;
    bool stop = false;
    // One project per set: the set takes the project's name, and the loop ends after the first
    // selected project. With allSelected it goes on instead, and the marks and map are cleared
    // after each project; if 100 blocks of the first stayed in the map, they would be added again
    // with the second.
    if (archiver->Grouping() == 1) {
      set->Name(project->Name());
      if (markAudio) {
        theController->AddWaveforms(set);
        archiver->ProjectNumber(p);
        theController->AdjustProject(p);
        addGroups(p);
        if (allSelected) {
          if (theQD6 != nullptr) theQD6->ClearMarks();
          if (map != nullptr) map->Reset();
        } else {
          stop = true;
        }
      }
    }
    if (addFlatFiles) {
      {
        // The inner scope holds the track semaphore only while the flat files are added and frees
        // it before the loop goes on.
        RTXSemaphoreBlock hold(theGrafix != nullptr ? theGrafix->UpdateTracksSem() : nullptr);
        theController->AddFlatFiles(p, set, flatFlag);
      }
      archiver->ProjectNumber(p);
      if (!allSelected) stop = true;
    }
    if (stop) break;
  }
  // Several projects in one set: all are marked first, then the waveforms are added once for the
  // lot, and only then is each project adjusted. The blocks are added a single time at the end;
  // the project number passed there serves the log line only.
  if (result == 0 && markAudio && archiver->Grouping() == 0) {
    theController->AddWaveforms(set);
    for (int p = 1; p <= 999; p++) {
      Project* project = projects->GetProject(p);
      if (project == nullptr || project->SelectedFlag() == 0) continue;
      archiver->ProjectNumber(p);
      theController->AdjustProject(p);
    }
    addGroups(archiver->ProjectNumber());
  }
  if (allSelected) archiver->AddBlockCount(static_cast<int>(set->BlockCount()));
  return result;
}

// A restore's end: a partial project salvaged or its space reclaimed, and
// each project told whose audio came incomplete. True when one did; a
// salvage's failure is the run's error when it had none.
bool TapeDialog::RestoreEnded(ArchiverTask* archiver, int* err) {
  bool partial = false;
  if (archiver->RestoredPartialFlag() != 0) {
    int result = 0;
    ::DataSet* set = archiver->Catalog()->DataSet(archiver->DataSetNumber());
    if (Confirm("SALVAGE PARTIAL", "PROJ? ", 1, "NO", "YES") == 1) {
      BlinkOpBlock busy(this);
      if (set != nullptr && theController != nullptr)
        result = theController->MergeProjects(set, &busy);
    } else {
      BlinkOpBlock busy(this, " RECLAIMING ALL ");
      int count = 0;
      if (theController != nullptr) result = theController->ReclaimSpace(0, &count, &busy, 0);
    }
    if (*err == 0) *err = result;
  }
  if (ProjectArray* projects = Projects()) {
    for (int p = 1; p <= 999; p++) {
      Project* project = projects->GetProject(p);
      if (project == nullptr || project->ErrorCount() == 0) continue;
      partial = true;
      Printf("PROJ%03d partially restored with %d playlist errors", p, project->ErrorCount());
      char line[24];
      std::snprintf(line, sizeof line, "  IN PROJECT %d", p);
      Message("AUDIO INCOMPLETE", line, 0);
      if (theDialogManager != nullptr) theDialogManager->ProcessDialog();
      // Cleared once reported, so the same errors are not announced again after a later restore;
      // the dirty state is raised because the project has changed.
      project->ErrorCount(0);
      if (theController != nullptr) theController->DirtyState(1);
    }
  }
  return partial;
}

// An import's end: a partial clip or project kept when asked, else taken
// back; the waveforms of what is kept made. True when a partial one is kept.
bool TapeDialog::ImportEnded(ArchiverTask* archiver, int err, int destination) {
  bool partial = false;
  Prefs* prefs = ThePrefs();
  bool keep = true;
  if (destination == 1 && theController != nullptr) theController->PostEdit();
  char empty[1] = {0};
  archiver->DelFile(empty, 1);
  if (err != 0) {
    if (destination == 1) {
      if (archiver->RestoredDataFlag() != 0 &&
          Confirm("SALVAGE PARTIAL", "CLIP? ", 1, "NO", "YES") == 1) {
        partial = true;
      } else {
        if (theController != nullptr) theController->UndoEdit();
        keep = false;
      }
    } else if (archiver->ProjectNumber() != 0 && archiver->SaveProjectNumber() != 0) {
      if (archiver->RestoredDataFlag() != 0 &&
          Confirm("SALVAGE PARTIAL", "PROJ? ", 1, "NO", "YES") == 1) {
        partial = true;
      } else {
        BlinkOpBlock busy(this);
        if (theController != nullptr) theController->DeleteProject(archiver->ProjectNumber(), 0);
        // Sets the preference back to the project that was current before the import, which
        // BackToProject() then loads; otherwise it would go to the number just deleted.
        if (prefs != nullptr) prefs->CurProject(archiver->SaveProjectNumber());
        keep = false;
      }
    } else {
      keep = false;
    }
  }
  if (keep && theQD6 != nullptr) {
    BlinkOpBlock busy(this);
    theQD6->MakeWaves(&busy, 1);
    theQD6->GetClipBoardWaveData();
  }
  return partial;
}

// The medium unloaded and the archive's names and project selection cleared.
void TapeDialog::UnloadMedium(ArchiverTask* archiver) {
  {
    BlinkOpBlock busy(this, "   UNLOADING    ");
    if (archiver->TapeType() == ArchiverTask::kSonySDX) {
      Printf("SCSI scan");
      SCSI::Scan();
    }
    if (DVD_status < 0) {
      ShowDVDStatus();
      RTXTask::Sleep(1455);
      if (DVD_status < 0) OpenMultiDriveTray("Eject DVD to reset status rc %d", "Retry rc %d");
    }
    archiver->Reset();
  }
  if (theController != nullptr) {
    theController->ArchiveDirName("");
    theController->ArchiveFileName("");
  }
  if (ProjectArray* projects = Projects()) projects->ResetSelected();
}

// The current project loaded again (an import into it needs no reload) and,
// after an import as a project of its own, located to its start.
void TapeDialog::BackToProject(int mode, int destination) {
  Prefs* prefs = ThePrefs();
  if (!(mode == Archiver::kImport && destination == 1) && theController != nullptr &&
      prefs != nullptr) {
    BlinkOpBlock busy(this);
    theController->GotoProject(prefs->CurProject(), nullptr);
    if (theQD6 != nullptr) theQD6->SetFileParameters(0, 0);
    if (mode == Archiver::kImport && destination == 0 && theController->Song() != nullptr) {
      SampleNumber start = theController->Song()->SongStart();
      if (prefs->ImportProjectStartTime() != 0) {
        theController->StartTime(&start);
        theController->DirtyState(1);
      }
      theController->GotoSample(&start, 0);
    }
  }
}

// Error and mode are copied before UnloadMedium() resets the archiver, so the steps below that use
// them do not rely on its keeping them.
int TapeDialog::EndOfRun(ArchiverTask* archiver) {
  int err = archiver->ErrorCode();
  bool partial = false;
  int const mode = archiver->Mode();
  Prefs* prefs = ThePrefs();
  int const destination = prefs != nullptr ? prefs->ImportDestination() : 0;

  if (mode == Archiver::kRestore)
    partial = RestoreEnded(archiver, &err);
  else if (mode == Archiver::kImport)
    partial = ImportEnded(archiver, err, destination);

  UnloadMedium(archiver);
  BackToProject(mode, destination);
  if (mmcWasEnabled != 0) MIDI_EnableMMC(1);
  if (sonyWasEnabled != 0) SonyTransceiverEnable(1);

  char result[48];
  // Kept partial data outranks the error: a cancelled import whose clip was salvaged reads
  // "PARTIAL ...", not cancelled.
  if (partial) {
    std::snprintf(result, sizeof result, "PARTIAL %s", opWord);
  } else if (err == ERR_USER_CANCELLED) {
    // The ending shrinks as the word grows so the text stays within 16 characters: "BACKUP
    // CANCELLED", "RESTORE CANCEL'D" and "TEMPLATE CANCL'D" are each exactly 16.
    size_t const length = std::strlen(opWord);
    std::snprintf(result, sizeof result,
                  length <= 6   ? "%s CANCELLED"
                  : length == 7 ? "%s CANCEL'D"
                                : "%s CANCL'D",
                  opWord);
  } else if (err != 0) {
    Printf("Archiver::ErrorCode() %d [%s]", err, ErrorText(err));
    if (RAMCheck(err, opWord, 1) != 0) return Continue();
    std::snprintf(result, sizeof result, "%s FAILED", opWord);
  } else if (std::strcmp(opWord, "TEMPLATE") == 0) {
    std::snprintf(result, sizeof result, "%s CREATED", opWord);
    if (theFileSystem != nullptr)
      if (MoDirExplorer* host = theFileSystem->BootExplr(archiver->BeOSDevice())) host->InitClear();
  } else {
    std::snprintf(result, sizeof result, "%s COMPLETE", opWord);
  }
  Printf("%s", result);

  // The recorder's volumes are written through to their host files; the
  // half second lets the drives settle before the medium is released.
  snooze(500000);
  if (theFileSystem != nullptr && prefs != nullptr) theFileSystem->UnLock(prefs->ArchiveDevice());
  ReleaseTrackLock();

  // The mode is 0 without a controller, so the branches for 2 and 3 can use it untested. After a
  // run without error, modes 1 to 3 close the screen without the result message; 2 and 3 also
  // queue a background event and set the mode back to 0, while 1 is left as it is.
  int const writeMode = theController != nullptr ? theController->ArchiveWriteMode() : 0;
  if (err == 0 && writeMode == 3) {
    if (theBackgroundTaskManager != nullptr)
      theBackgroundTaskManager->QueueEvent(MorvuEvent(23, 0, 0, 0, nullptr), 0);
    theController->ArchiveWriteMode(0);
    return Complete();
  }
  if (err == 0 && writeMode == 2) {
    if (theBackgroundTaskManager != nullptr)
      theBackgroundTaskManager->QueueEvent(MorvuEvent(21, 0, 0, 0, nullptr), 0);
    if (theFileSystem != nullptr)
      if (MoDirExplorer* host = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID()))
        host->InitClear();
    theController->ArchiveWriteMode(0);
    return Complete();
  }
  if (err == 0 && writeMode == 1) return Complete();
  return Message(result, "PRESS ANY BUTTON", 1);
}
