// The background task manager's task and its list jobs: copying the copy
// list's entries (as copy, export, import or save), deleting the delete
// list's, and the backup in background mode; the drive-status daemon's
// reports; the status protocol with the watching dialogs.
#include "iface/BackgroundTaskManager.h"

#include <cstdio>
#include <cstring>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/ArchiverTask.h"
#include "archiver/BackgroundReporter.h"
#include "control/inc/Controller.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/Grafix.h"
#include "model/NPEData.h"
#include "model/System.h"
#include "archiver/ArchiverShared.h"

namespace {

constexpr int kTwoSeconds = 582;

// The result is a format string for snprintf with the item's number and the total, in that order.
// The kFormat text has no %d, and printf-style calls ignore surplus arguments, so the same call
// serves it.
char const* Verb(int operation) {
  switch (operation) {
    case BackgroundTaskManager::kCopy: return "Copying file %d of %d";
    case BackgroundTaskManager::kMove: return "Moving file %d of %d";
    case BackgroundTaskManager::kDelete: return "Deleting file %d of %d";
    case BackgroundTaskManager::kExport: return "Exporting file %d of %d";
    case BackgroundTaskManager::kImport: return "Importing file %d of %d";
    case BackgroundTaskManager::kSave: return "Saving file %d of %d";
    case BackgroundTaskManager::kZip: return "Zipping file %d of %d";
    case BackgroundTaskManager::kConvert: return "Converting file %d of %d";
    case BackgroundTaskManager::kFormat: return "Formatting disk";
    default: return "Processing file %d of %d";
  }
}

}  // namespace

// ---- the reporter ----------------------------------------------------------------------

int BackgroundReporter::Report(char const* name, unsigned long bytes, int mode) {
  if (mode == kStarting) {
    RTXSemaphoreBlock lock(DrawSem());
    int const operation =
        theBackgroundTaskManager != nullptr ? theBackgroundTaskManager->Operation() : 0;
    char line[128];
    // The item that begins is not counted yet, hence the + 1: with 2 of 5 done this gives "Copying
    // file 3 of 5".
    std::snprintf(line, sizeof line, Verb(operation), processedFiles + 1, totalFiles);
    char converted[257] = {};
    long room = 256;
    if (name != nullptr) FileSystem::ConvertFromUTF8(name, converted, &room);
    char shown[80];
    // Short names are padded and long ones cut to 70 bytes, so a name fills the same width
    // whatever stood there before.
    std::snprintf(shown, sizeof shown, "%-70.70s", converted);
    if (GrafixView* const view = CurrentRenderer(); view != nullptr) {
      view->BackgroundTaskMsg(0, line);
      view->BackgroundTaskMsg(1, shown);
    }
  } else if (mode == kDone) {
    RTXSemaphoreBlock lock(DrawSem());
    // Counted before the percentage is formed, so the item just ended is in it: 3 of 8 gives 37,
    // the fraction dropped.
    processedFiles++;
    processedBytes += bytes;
    // Without a total nothing is known of the share done.
    int const percent = totalFiles > 0 ? static_cast<int>(processedFiles * 100.0 / totalFiles) : 0;
    if (GrafixView* const view = CurrentRenderer(); view != nullptr)
      view->BackgroundTaskPercent(percent);
  }
  return 0;
}

// ---- the task --------------------------------------------------------------------------

BackgroundTaskManager::BackgroundTaskManager()
    : RTXTask("BGD:BackgroundTaskManager", 5, 100, 64 * 1024),
      queue(new RTXQueue("Queue::Message", kQueueSize)),
      reporter(new BackgroundReporter) {
  status.store(kIdle);
  if (theBackgroundTaskManager == nullptr) theBackgroundTaskManager = this;
}

BackgroundTaskManager::~BackgroundTaskManager() {
  // The image program's messages go to the queue: it ends first.
  if (imageThread.joinable()) imageThread.join();
  // The burn is told to stop before the join, which would otherwise last until the burn ends by
  // itself.
  StopBurner();
  if (burnThread.joinable()) burnThread.join();
  // The body ends before the queue it waits on goes. It waits for its next
  // record without limit, so a record wakes it to see the stop flag.
  StopFlag(1);
  // A thread that was never started has nothing to wait for, and a thread waiting for itself would
  // never return.
  if (ID() >= 0 && ID() != find_thread(nullptr)) {
    // Sent without waiting. If a full queue refuses the record, the task has others to wake it,
    // and Main tests the stop flag after each receive, before handling anything.
    if (queue != nullptr) queue->SendMessage(RTXMessage{}, -1);
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  delete queue;
  queue = nullptr;
  delete reporter;
  for (char*& name : cdTrackNames) {
    delete[] name;
    name = nullptr;
  }
  if (theBackgroundTaskManager == this) theBackgroundTaskManager = nullptr;
}

// The type travels in the upper half of word 0 and the stripped event in word 1, as Main unpacks
// them: type 0x21 is sent as 0x00210000. Types above 0xFFFF would lose their upper bits.
void BackgroundTaskManager::QueueEvent(MorvuEvent const& event, int) {
  RTXMessage message{};
  message.word[0] = (event.Type() & 0xFFFF) << 16;
  message.word[1] = event.StripEvent();
  if (queue != nullptr) queue->SendMessage(message, 0);
}

bool BackgroundTaskManager::QueueFull() { return queue != nullptr && queue->MessageCount() >= 128; }

void BackgroundTaskManager::ResetQueue() {
  if (queue == nullptr) return;
  Printf("ResetQueue: consume %d messages", queue->MessageCount());
  queue->ConsumeAll();
}

void BackgroundTaskManager::BackgroundTaskFileName(char const* name) {
  long room = sizeof taskFileName - 1;
  taskFileName[0] = 0;
  if (name != nullptr) FileSystem::ConvertFromUTF8(name, taskFileName, &room);
  taskFileName[sizeof taskFileName - 1] = 0;
}

void BackgroundTaskManager::OpCode(char* out) const {
  char const* name = "????";
  switch (operation.load()) {
    case 0: name = "NONE"; break;
    case 9: name = " IMG"; break;
    case 10: name = "BURN"; break;
    case kCopy: name = "COPY"; break;
    case kMove: name = "MOVE"; break;
    case kDelete: name = "DELETE"; break;
    case 32: name = "IMAGE"; break;
    case kExport: name = "EXPORT"; break;
    case kImport: name = "IMPORT"; break;
    case kSave: name = "SAVE"; break;
    case kZip: name = "ZIP"; break;
    case kConvert: name = "CONVRT"; break;
    case kFormat: name = "FORMAT"; break;
    default: break;
  }
  std::strcpy(out, name);
}

// Handles one record at a time on this thread, so records that arrive during a copy or delete stay
// queued until it returns. That is what lets a cancel drop them through ResetQueue.
void BackgroundTaskManager::Main() {
  if (theFileSystem != nullptr) theFileSystem->SetCancellingFunctionPointer(&IsCancelling);
  while (StopFlag() == 0 && queue != nullptr) {
    RTXMessage message{};
    // Idle, the task sleeps until a record comes (the destructor posts one).
    int const received = queue->ReceiveMessage(message, 0);
    if (received == B_TIMED_OUT || received == B_WOULD_BLOCK || received == B_INTERRUPTED) continue;
    if (received != 0 || StopFlag() != 0) break;
    HandleEvent(MorvuEvent(message.word[0] >> 16, message.word[1]));
  }
}

void BackgroundTaskManager::HandleEvent(MorvuEvent const& event) {
  uint32_t const code = event.Type();
  switch (code) {
    case kDriveStatus: DriveStatus(event.StripEvent()); return;
    case kExport:
      // The explorer's exports are entries of the copy list; without one
      // the event is the pitch chain's export through the archiver.
      if (StartListJob(code)) {
        if (theFileSystem != nullptr &&
            theFileSystem->GetEntryCount(theFileSystem->FileCopyList(), kExport) > 0)
          CopyJob(code);
        else
          ArchiverExportJob();
      }
      return;
    case kCopy:
    case kMove:
    case kImport:
    case kSave:
      if (StartListJob(code)) CopyJob(code);
      return;
    case kDelete:
      if (StartListJob(code)) DeleteJob();
      return;
    case kBackup:
      if (StartListJob(code)) BackupJob();
      return;
    case kZip:
      if (StartListJob(code)) ZipJob();
      return;
    case kFormat: FormatJob(static_cast<int>(event.StripEvent())); return;
    default: break;
  }
  // The image codes must be picked out before the range test on kImageStarted to kImageEnded
  // below, which would otherwise hand those in the range to BurnMessage. What is left of that
  // range belongs to the burner.
  if (code == kImageStarted || code == kImageSize || code == kImageProgress ||
      code == kImageComplete || code == kImageError || code == kImageEnded) {
    ImageMessage(code, event.StripEvent());
    return;
  }
  if (code >= kMakeAndBurnImage && code <= kFinalizeCD) {
    BurnJob(code);
    return;
  }
  if (code >= kImageStarted && code <= kImageEnded) {
    BurnMessage(code, event.StripEvent());
    return;
  }
  if (code == kConvert) {
    ConvertJob();
    return;
  }
  Printf("Monitor found unknown event type %x", static_cast<unsigned>(code));
}

// ---- list jobs -------------------------------------------------------------------------

void BackgroundTaskManager::Area(char const* line0, char const* line1, int percent, int on) {
  // Null texts and negative numbers leave their part of the area as it is, so Area(nullptr,
  // nullptr, -1, 0) only switches it off. Without a renderer nothing is shown and the job goes on.
  GrafixView* const view = CurrentRenderer();
  if (view == nullptr) return;
  if (line0 != nullptr) view->BackgroundTaskMsg(0, line0);
  if (line1 != nullptr) view->BackgroundTaskMsg(1, line1);
  if (percent >= 0) view->BackgroundTaskPercent(percent);
  if (on >= 0) view->BackgroundTaskLCDOnFlag(on);
}

void BackgroundTaskManager::ShowBriefly(char const* line0, char const* line1, int percent) {
  Area(line0, line1, percent, -1);
  Sleep(kHalfSecond);
  Area(nullptr, nullptr, -1, 0);
}

// Unlike ShowBriefly this leaves the area on, so the error remains readable until something else
// changes or hides it.
void BackgroundTaskManager::ShowFailure(char const* line, int result) {
  Printf("%s", line);
  Printf("%s", ErrorText(result));
  Area(line, ErrorText(result), -1, -1);
}

void BackgroundTaskManager::EndFailed() {
  // The status changes before the five-second pause, so a watching dialog can learn of the failure
  // at once, and DrawSem is taken only after the pause so that it is not held throughout.
  if (status.load() == kWatched) status.store(kFailed);
  Sleep(kFiveSeconds);
  RTXSemaphoreBlock lock(DrawSem());
  Area(nullptr, nullptr, -1, 0);
}

// False means the caller must not run the job: the status is already kCancelled. On true the
// operation is stored, from which the reporter picks its verb, and the area is on at 0 percent.
bool BackgroundTaskManager::StartListJob(uint32_t code) {
  if (status.load() == kCancelRequest) {
    // A cancel asked before the job began drops it and what waits behind.
    status.store(kCancelled);
    ResetQueue();
    return false;
  }
  operation.store(static_cast<int>(code));
  RTXSemaphoreBlock lock(DrawSem());
  Area(nullptr, nullptr, 0, 1);
  return true;
}

// A null result means the job has already been ended with ERR_NO_VOLUME, so the caller only
// returns.
FileSystem* BackgroundTaskManager::ListJobFileSystem() {
  FileSystem* const fs = theFileSystem;
  if (fs == nullptr) {
    error.store(ERR_NO_VOLUME);
    EndListJob();
  }
  return fs;
}

// Jobs store error before calling this, because the idle case reads it and a watcher may read it
// as soon as the status changes. A watched job ends as kCompleted even with an error; kFailed is
// set here only for an unwatched one. After a cancel the queued records are dropped too.
void BackgroundTaskManager::EndListJob() {
  switch (status.load()) {
    case kWatched: status.store(kCompleted); break;
    case kCancelRequest:
      status.store(kCancelled);
      ResetQueue();
      break;
    case kIdle:
      if (error.load() != 0) status.store(kFailed);
      break;
    default: break;
  }
}

// A cancel is told apart from errors first, since it is also a non-zero result. The count is the
// reporter's, so three finished files give "Copied 3 file(s)" for the done verb "Copied".
void BackgroundTaskManager::ReportListJob(char const* verb, char const* doneVerb, int result) {
  char line[80];
  int const done = reporter->TotalProcessedFiles();
  if (result == ERR_USER_CANCELLED) {
    std::snprintf(line, sizeof line, "%s cancelled after %d file(s)", verb, done);
    Printf("%s", line);
    ShowBriefly(line, nullptr, -1);
  } else if (result != 0) {
    std::snprintf(line, sizeof line, "%s failed after %d file(s) with error %d", verb, done,
                  result);
    ShowFailure(line, result);
  } else {
    std::snprintf(line, sizeof line, "%s %d file(s)", doneVerb, done);
    Printf("%s", line);
    ShowBriefly(line, "Complete", 100);
  }
}

// Serves copy, move, export, import and save; the code selects the list entries, and only kMove
// adds the removal of the source. An error on one entry does not end the loop, and result keeps
// the latest non-zero one. A cancel ends it before the next entry.
void BackgroundTaskManager::CopyJob(uint32_t code) {
  FileSystem* const fs = ListJobFileSystem();
  if (fs == nullptr) return;
  CDList<CFileManagementData>* const list = fs->FileCopyList();
  ListJobVolumes const volumes(fs, list, true);
  FileVolume* const source = volumes.source;
  FileVolume* const destination = volumes.destination;
  bool network = archiver::NetworkTransfer() && source != destination;
  bool ftpMark = false;
  bool const usesNet =
      network && ((source != nullptr && FileSystem::IsNetworkDrive(source->VolumeID())) ||
                  (destination != nullptr && FileSystem::IsNetworkDrive(destination->VolumeID())));
  if (usesNet && fs->ConnectNetVolume(0) == 0) ftpMark = true;
  // Reset also clears the total, so it comes before TotalFiles; the total counts only entries of
  // this operation.
  reporter->Reset();
  reporter->TotalFiles(fs->GetEntryCount(list, static_cast<int>(code)));
  int result = 0;
  bool const move = code == kMove;
  for (CFileManagementData* e = list->peekHead();
       e != nullptr && result != ERR_USER_CANCELLED && status.load() != kCancelRequest;) {
    // Read now, because e may be deleted below.
    CFileManagementData* const next = list->next(e);
    if (e->Operation() == static_cast<int>(code) && e->SrcPath() != nullptr &&
        e->DestPath() != nullptr) {
      int one = e->IsDirectory() != 0
                    ? fs->CopyDir(e->DestPath(), e->SrcPath(), true, network, reporter)
                    : fs->CopyFile(e->DestPath(), e->SrcPath(), true, network, reporter);
      // A move takes the source away only once it is copied.
      if (move && one == 0)
        one = e->IsDirectory() != 0 ? fs->RemoveDir(e->SrcPath(), 1, false)
                                    : fs->RemoveFile(e->SrcPath());
      if (one != 0) result = one;
    }
    if (move && result == 0 && status.load() != kCancelRequest) {
      list->remove(e);
      delete e;
    }
    e = next;
  }
  {
    RTXSemaphoreBlock lock(DrawSem());
    volumes.UnLock();
    // A cancel overrides what the loop returned, so one that arrives during the last file is still
    // reported as a cancel.
    if (status.load() == kCancelRequest) result = ERR_USER_CANCELLED;
    if (result != 0 && result != ERR_USER_CANCELLED && ftpMark) {
      Printf("Failed FTP connection");
      Printf("%s", ErrorText(result));
      ShowBriefly("Failed FTP connection", ErrorText(result), -1);
    } else {
      ReportListJob(move ? "Move" : "Copy", move ? "Moved" : "Copied", result);
    }
  }
  error.store(result);
  EndListJob();
  if (usesNet) fs->DisconnectNetVolume(0);
}

void BackgroundTaskManager::DeleteJob() {
  FileSystem* const fs = ListJobFileSystem();
  if (fs == nullptr) return;
  CDList<CFileManagementData>* const list = fs->FileDeleteList();
  ListJobVolumes const volumes(fs, list, false);
  reporter->Reset();
  reporter->TotalFiles(fs->GetEntryCount(list, kDelete));
  int result = 0;
  CDListIterator<CFileManagementData> it(*list);
  for (CFileManagementData* e = it.node();
       e != nullptr && result != ERR_USER_CANCELLED && status.load() != kCancelRequest;) {
    CFileManagementData* const next = list->next(e);
    if (e->Operation() == kDelete && e->SrcPath() != nullptr) {
      char name[257] = {};
      // The name is copied out here because e may be gone when the end is reported.
      e->GetValidEntry(name, nullptr);
      reporter->Report(name, 0, CopyReporter::kStarting);
      int const one = e->IsDirectory() != 0 ? fs->RemoveDir(e->SrcPath(), 1, false)
                                            : fs->RemoveFile(e->SrcPath());
      if (one != 0) result = one;
      if (result == 0 && status.load() != kCancelRequest) {
        list->remove(e);
        delete e;
      }
      // Reported for a failed removal as well, so the percentage follows the entries handled; no
      // bytes are counted for deletions.
      reporter->Report(name, 0, CopyReporter::kDone);
    }
    e = next;
  }
  {
    RTXSemaphoreBlock lock(DrawSem());
    volumes.UnLock();
    if (status.load() == kCancelRequest) result = ERR_USER_CANCELLED;
    ReportListJob("Delete", "Deleted", result);
  }
  error.store(result);
  EndListJob();
}

// Only starts the archiver's own backup and polls it; background mode stays on until the error
// code has been read.
void BackgroundTaskManager::BackupJob() {
  if (theArchiver == nullptr) {
    error.store(ERR_NO_VOLUME);
    EndListJob();
    return;
  }
  theArchiver->BackgroundModeFlag(1);
  theArchiver->Backup();
  // Backup is given a second to leave the idle state; the loop below would take an archiver still
  // idle for one that has finished.
  Sleep(kSecond);
  while (theArchiver->State() != Archiver::kIdle && theArchiver->ErrorCode() == 0 &&
         StopFlag() == 0)
    Sleep(kSecond);
  error.store(theArchiver->ErrorCode());
  theArchiver->BackgroundModeFlag(0);
  {
    RTXSemaphoreBlock lock(DrawSem());
    Area(nullptr, nullptr, -1, 0);
  }
  EndListJob();
}

void BackgroundTaskManager::ArchiverExportJob() {
  if (theArchiver == nullptr) {
    error.store(ERR_NO_VOLUME);
    EndListJob();
    return;
  }
  ::System const* const system = theController != nullptr ? theController->System() : nullptr;
  NPEData const* const edit = system != nullptr ? system->NPE() : nullptr;
  // The edit's pitch change is set for this export only and put back to 0 at the end; with no edit
  // to ask it is 0 throughout.
  theArchiver->PitchChange(edit != nullptr ? edit->PitchChange() : 0);
  theArchiver->BackgroundModeFlag(1);
  auto* const task = dynamic_cast<ArchiverTask*>(theArchiver);
  int result = task != nullptr ? task->Export() : ERR_NO_VOLUME;
  if (result == 0) {
    // The request is taken before the archiver leaves idle: the export has
    // ended once the task sleeps again, idle, for a few looks in a row. A
    // state that waits for a user's answer has no one here to give it.
    int stable = 0;
    bool stuck = false;
    while (stable < 4 && StopFlag() == 0) {
      Sleep(kSecond / 20);
      if (status.load() == kCancelRequest && task->State() != Archiver::kIdle) task->Abort();
      int const state = task->State();
      bool const waits = state == Archiver::kReady || state == Archiver::kSet ||
                         state == Archiver::kPaused || state == Archiver::kConfirming;
      // One look at a busy or unparked task sets the count back to 0, so four quiet looks in a
      // row, about a fifth of a second, are needed. A short pass through idle between two states
      // does not count as the end.
      stable = task->Parked() && (state == Archiver::kIdle || waits) ? stable + 1 : 0;
      stuck = waits;
    }
    // stuck holds what the last look saw: a state waiting for an answer rather than idle. The
    // archiver is aborted so that it does not keep waiting, and the job ends with ERR_FILE_WRITE.
    if (stuck) {
      Printf("Export: the archiver waits in state %d", task->State());
      task->Abort();
      result = ERR_FILE_WRITE;
    } else {
      result = task->ErrorCode();
    }
  } else {
    Printf("Export: the archiver is not idle");
  }
  theArchiver->BackgroundModeFlag(0);
  theArchiver->PitchChange(0);
  {
    RTXSemaphoreBlock lock(DrawSem());
    if (status.load() == kCancelRequest) result = ERR_USER_CANCELLED;
    ShowBriefly(result == 0 ? "Export complete" : "Export failed",
                result == 0 ? "Complete" : ErrorText(result), result == 0 ? 100 : -1);
  }
  error.store(result);
  EndListJob();
  // No dialog watches the pitch export to read its end.
  operation.store(0);
}

// ---- the drive-status daemon -----------------------------------------------------------

void BackgroundTaskManager::DriveStatus(uint32_t device) {
  // deviceStatus keeps the last of the four events, while DVD_status holds a value only for not
  // ready and door open and is 0 otherwise. Other values change nothing.
  RTXSemaphoreBlock lock(DrawSem());
  int32_t const value = static_cast<int32_t>(device);
  switch (device) {
    case kNoMedia:
      Printf("Handle Daemon message -> B_DEV_NO_MEDIA");
      DVD_status = 0;
      deviceStatus.store(value);
      break;
    case kNotReady:
      Printf("Handle Daemon message -> B_DEV_NOT_READY");
      DVD_status = value;
      deviceStatus.store(value);
      break;
    case kMediaChanged:
      Printf("Handle Daemon message -> B_DEV_MEDIA_CHANGED");
      // The volumes are reset and mounted anew only while the archiver is idle; during a job the
      // change is just recorded.
      if (theArchiver != nullptr && theArchiver->State() == Archiver::kIdle &&
          theFileSystem != nullptr) {
        int const id = FileSystem::UseSCSI(FileSystem::UseHostConnectedDVD());
        theFileSystem->ResetVolume(id);
        if (FileSystem::IsHostConnectedDVD(theArchiver->Device())) theArchiver->ResetDevice();
        theFileSystem->MountAllHostVolumes();
        if (MoDirExplorer* explorer = theFileSystem->SCSIExplr(id)) {
          explorer->InitClear();
          explorer->InitRestore(theFileSystem->Volume(id));
        }
      }
      DVD_status = 0;
      deviceStatus.store(value);
      break;
    case kDoorOpen:
      Printf("Handle Daemon message -> B_DEV_DOOR_OPEN");
      DVD_status = value;
      deviceStatus.store(value);
      if (theFileSystem != nullptr) theFileSystem->UnMountDVDVolumes();
      Sleep(kTwoSeconds);
      // With records still waiting the door-open value stays in DVD_status; a later event of
      // another kind replaces it.
      if (queue != nullptr && queue->MessageCount() > 0) {
        Printf("waiting for %d pending messages", queue->MessageCount());
      } else {
        DVD_status = 0;
      }
      break;
    default: break;
  }
}
