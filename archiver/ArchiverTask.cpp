// The archiver task: the request protocol, the main loop, the handlers that
// start and step an operation, the state table, the status line and the
// message queue to the user interface.
#include "archiver/ArchiverTask.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "model/Song.h"

#include "archiver/ArchiverSettings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "Drivers/storage/Storage.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "iface/NetworkLink.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "platform/kernel/OS.h"

namespace {

using namespace archiver;

// The log name goes to the log and to the display's mode line. The text goes to the user's status
// line.
struct StateRow {
  char const* logName;
  char const* text;
};

// The row index is the state number, so the rows must stay in the order of the state constants:
// row 10 is the wait for a tape, row 11 its loading. The texts are 14 characters wide, which is
// what Status() keeps, so a new text fully covers the old one.
constexpr StateRow kStates[Archiver::kStateCount] = {
    {"IDLE", "              "},
    {"READY", "    READY     "},
    {"SET", "     SET      "},
    {"BACKINGUP_FILES", "  BACKING UP  "},
    {"RESTORING_FILES", "  RESTORING   "},
    {"EXPORTING_FILES", "  EXPORTING   "},
    {"IMPORTING_FILES", "  IMPORTING   "},
    {"DISCARDING_FILES", "   DELETING   "},
    {"SALVAGING_FILES", "  RECOVERING  "},
    {"PAUSED", "    PAUSED    "},
    {"WAITING_FOR_TAPE", " INSERT TAPE  "},
    {"LOADING_TAPE", " LOADING TAPE "},
    {"CHANGING_PARTITIONS", "   LOCATING   "},
    {"FORMATTING", "  FORMATTING  "},
    {"INITIALIZING", " INITIALIZING "},
    {"CHECKING", "CHECKING TAPE "},
    {"CONFIRMING", "  CONFIRMING  "},
    {"REWINDING_TAPE", "  REWINDING   "},
    {"UNLOADING_TAPE", "  UNLOADING   "},
};

// Indexed by mode number, and in the same order as kStarts in RequestPass(), whose loop index
// becomes the mode.
constexpr char const* kModes[] = {"BACKUP", "RESTORE", "EXPORT", "IMPORT", "DELETE", "RECOVER"};

// Copies at most size - 1 characters and terminates.
void Copy(char* to, size_t size, char const* from) {
  // A longer text is cut to the field.
  if (std::snprintf(to, size, "%s", from != nullptr ? from : "") < 0 && size > 0) to[0] = 0;
}

}  // namespace

// ---- TapeReporter ----------------------------------------------------------------------

int TapeReporter::Report(long long microsecondsLeft) {
  // Works in whole seconds. The minutes stop at 999 so that the three-digit field keeps its width.
  // 45 s left gives "FILES   45 SEC", 125 s gives "FILES 2:05 MIN", and 600 s gives "FILES  010
  // MIN".
  long long const seconds = microsecondsLeft / 1000000;
  long long minutes = seconds / 60;
  if (minutes > 999) minutes = 999;
  // The cast yields null when theArchiver is null or some other implementation. The lines are then
  // still written, but no percentage is sent and no cancel is answered.
  ArchiverTask* archiver = dynamic_cast<ArchiverTask*>(theArchiver);
  if (archiver != nullptr && archiver->WasStartedByMNC() != 0) {
    // Nothing to tell of a transfer without a total.
    unsigned long const percent =
        totalBlocks != 0 ? static_cast<unsigned long>(blockCount * 100ULL / totalBlocks) : 0;
    NetworkLink::Get().SendArchiverProgress(percent);
  }
  // The counts are unsigned, so a block count past the total would wrap to a huge remainder; it is
  // held at 0 instead. 2048 blocks make one MB, so 5000 blocks left show as 2 MB.
  blocksRemaining = blockCount < totalBlocks ? totalBlocks - blockCount : 0;
  Status("FILES%6d MB", static_cast<int>(blocksRemaining / 2048));
  if (seconds >= 600)
    Status2("FILES  %03d MIN", static_cast<int>(minutes));
  else if (seconds < 60)
    Status2("FILES   %02d SEC", static_cast<int>(seconds));
  else
    Status2("FILES %1d:%02d MIN", static_cast<int>(minutes), static_cast<int>(seconds % 60));
  char rate[16];
  // The rate counts blocks, two to a kilobyte, so 3000 blocks per second print as "KPS:01500".
  std::snprintf(rate, sizeof rate, "KPS:%05ld", static_cast<long>(this->rate / 2));
  PrintStatus(30, 0, rate);
  // The abort is polled after the lines are written. The non-zero status is how a transfer that
  // reports its progress learns that it has to stop.
  return archiver != nullptr && archiver->IsAborting() ? ERR_USER_CANCELLED : 0;
}

// CalcThruput() turns the blocks and their time into the time left, which the overload above then
// displays.
int TapeReporter::Report(unsigned long blocks, long long microseconds) {
  return Report(CalcThruput(blocks, microseconds));
}

// Nothing is displayed for a directory entry; the call only gives the operation another point at
// which an abort is noticed.
int TapeReporter::Report(DirEntry const*, int) {
  ArchiverTask* archiver = dynamic_cast<ArchiverTask*>(theArchiver);
  return archiver != nullptr && archiver->IsAborting() ? ERR_USER_CANCELLED : 0;
}

namespace {

// A status line written under its lock, cut to the line's size.
template <size_t N>
__attribute__((format(printf, 3, 0))) void PutLine(std::mutex& lock, char (&line)[N],
                                                   char const* format, va_list args) {
  // The text is formatted before the lock is taken, so a reader on another thread waits for a
  // short copy at most and cannot see a half-written line.
  char made[N];
  std::vsnprintf(made, sizeof made, format, args);
  std::lock_guard<std::mutex> hold(lock);
  std::memcpy(line, made, sizeof made);
}

// The line copied under its lock into the caller's own buffer.
template <size_t N>
char const* CopyLine(std::mutex& lock, char const (&line)[N], char (&copy)[N]) {
  std::lock_guard<std::mutex> hold(lock);
  std::memcpy(copy, line, sizeof copy);
  return copy;
}

}  // namespace

void TapeReporter::Status(char const* format, ...) {
  va_list args;
  va_start(args, format);
  PutLine(statusLock, status, format, args);
  va_end(args);
}

void TapeReporter::Status2(char const* format, ...) {
  va_list args;
  va_start(args, format);
  PutLine(statusLock, status2, format, args);
  va_end(args);
}

// The buffer belongs to the thread and not to the reporter: a second reporter read on the same
// thread overwrites the first one's text. Status2() has a buffer of its own, so both lines can be
// held together.
char const* TapeReporter::Status() const {
  thread_local char copy[sizeof status];
  return CopyLine(statusLock, status, copy);
}

char const* TapeReporter::Status2() const {
  thread_local char copy[sizeof status2];
  return CopyLine(statusLock, status2, copy);
}

// ---- construction ----------------------------------------------------------------------

ArchiverTask::ArchiverTask()
    : RTXTask("ARC:Archiver", 20, 100, 1024),
      dataSet(new ::DataSet),
      workingName(new FileNameTemplate) {
  // The state is already 0, which is idle, so this call sets the status line and the display
  // without trying to disconnect a network volume.
  State(kIdle);
  CustomFileName(workingName);
  BackupMap(&ownBackupMap);
}

// The wait is skipped when no thread was started, and when the archiver's own thread runs the
// destructor, since it would then wait for its own end.
ArchiverTask::~ArchiverTask() {
  // The thread must be gone before the members it uses.
  if (ID() >= 0 && ID() != find_thread(nullptr)) {
    // The stop flag goes up before the signal, because the loop tests it on waking. The event is
    // signalled directly: Wakeup() sends nothing while the task is running, and the task may be
    // just about to park.
    StopFlag(1);
    wakeEvent.Signal();
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  CloseOpenFile();
  FreeImportBuffers();
  ClearImportLists();
  FreeExportBuffers();
  if (exportFile != nullptr) exportFile->Close();
  delete exportFile;
  delete exportSong;
  delete backupSong;
  delete flatMap;
  delete[] archiveBuf;
  delete dataSet;
  // The interface must not keep a pointer to the deleted template. A template that somebody else
  // has installed meanwhile is left in place.
  if (CustomFileName() == workingName) CustomFileName(nullptr);
  delete workingName;
}

// ---- requests --------------------------------------------------------------------------

int ArchiverTask::Card() const {
  // Devices are numbered across the cards in turn: with two cards, device 5 is on card 1. One
  // card, or no device, gives 0.
  int const id = Archiver::Device();
  return cardCount >= 2 && id >= 0 ? id % cardCount : 0;
}

// One event serves all requests, so the semaphore lets a single caller wait at a time. callerWaits
// is set before the request flag; otherwise the task could take the request, find nobody waiting
// and send no signal. The archiver's own task must not call this, as it is the one that gives the
// signal; it stores the flag directly, as DoReady() does.
int ArchiverTask::Post(Request request) {
  RTXSemaphoreBlock block(&syncSemaphore);
  callerWaits[request].store(true);
  requests[request].store(1);
  Wakeup();
  return syncEvent.Wait(0);
}

// A value of -1 means that the task is running; it looks at the request flags again before it
// parks, so no signal is needed.
void ArchiverTask::Wakeup() {
  if (sleepTicks.load() != -1) wakeEvent.Signal();
}

int ArchiverTask::Reset() { return Post(kResetRequest); }

int ArchiverTask::Abort() {
  // A wrong state is only logged here and in Resume(), Confirm(), Ready() and Set(); the request
  // is still posted. The start requests differ: they refuse with -1.
  if (State() == kIdle) Printf("%d: Archiver::Abort(): ALREADY IDLE!", Card());
  RTXSemaphoreBlock block(&syncSemaphore);
  callerWaits[kAbortRequest].store(true);
  // Raised at once: a long step polls it.
  abortFlag.store(1);
  // The abort flag must be up before this request is visible. RequestPass() clears the flag when
  // it takes the request, so in the other order the flag could be raised after that and stay up,
  // cancelling the next operation.
  requests[kAbortRequest].store(1);
  Wakeup();
  return syncEvent.Wait(0);
}

int ArchiverTask::Resume() {
  if (State() != kPaused) Printf("%d: Archiver::Resume(): NOT PAUSED!", Card());
  return Post(kResumeRequest);
}

int ArchiverTask::Confirm(int answer) {
  if (State() != kConfirming) Printf("%d: Archiver::Confirm(): NOT CONFIRMING!", Card());
  RTXSemaphoreBlock block(&syncSemaphore);
  // The answer is stored before the request flag, which is what tells the task that the answer may
  // be read. Zero refuses the medium, any other value accepts it.
  confirmAnswer = answer;
  callerWaits[kConfirmRequest].store(true);
  requests[kConfirmRequest].store(1);
  Wakeup();
  return syncEvent.Wait(0);
}

// The signal comes before the work, so this returns while the task is still preparing the
// operation. The caller follows the progress through State().
int ArchiverTask::Ready() {
  if (State() != kReady) Printf("%d: Archiver::Ready(): NOT READY!", Card());
  return Post(kReadyRequest);
}

int ArchiverTask::Set() {
  if (State() != kSet) Printf("%d: Archiver::Set(): NOT SET!", Card());
  return Post(kSetRequest);
}

// An operation can be started from idle only; otherwise the call returns -1 at once, without
// waiting for the task.
#define MORVU_START_REQUEST(name, flag)                       \
  int ArchiverTask::name() {                                  \
    if (State() != kIdle) {                                   \
      Printf("%d: Archiver::" #name "(): NOT IDLE!", Card()); \
      return -1;                                              \
    }                                                         \
    return Post(flag);                                        \
  }
MORVU_START_REQUEST(Backup, kBackupRequest)
MORVU_START_REQUEST(Export, kExportRequest)
MORVU_START_REQUEST(Import, kImportRequest)
MORVU_START_REQUEST(Discard, kDiscardRequest)
MORVU_START_REQUEST(Salvage, kSalvageRequest)
#undef MORVU_START_REQUEST

int ArchiverTask::Restore(int selection, unsigned long startBlock) {
  if (State() != kIdle) {
    Printf("%d: Archiver::Restore(): NOT IDLE!", Card());
    return -1;
  }
  RTXSemaphoreBlock block(&syncSemaphore);
  // The arguments are stored under the semaphore and before the request flag, so a second caller
  // cannot replace them before the task has taken this request.
  restoreSelection = selection;
  restoreStartBlock = static_cast<uint32_t>(startBlock);
  // Both forms of "no start block" are recognised: 0xFFFFFFFF, and -1 where unsigned long has 64
  // bits, which the cast above also cuts to 0xFFFFFFFF. Any other value, block 0 included, makes
  // the restore a rescue.
  rescueFlag = startBlock != 0xFFFFFFFFUL && startBlock != static_cast<unsigned long>(-1) ? 1 : 0;
  callerWaits[kRestoreRequest].store(true);
  requests[kRestoreRequest].store(1);
  Wakeup();
  return syncEvent.Wait(0);
}

// ---- the task --------------------------------------------------------------------------

bool ArchiverTask::TakeRequest(Request request) { return requests[request].exchange(0) != 0; }

void ArchiverTask::Signal(Request request) {
  // A request the task raised itself has no caller: its signal would
  // release the caller of a later request too early.
  if (callerWaits[request].exchange(false)) syncEvent.Signal();
}

// A flag is cleared before its handler runs, so the same request raised during the handler is kept
// for the next pass. Reset, abort and confirm are signalled after their handlers, so their callers
// return when the work is done; the others are signalled first, so that callers do not wait
// through a long step.
int ArchiverTask::RequestPass() {
  int handled = 0;
  if (TakeRequest(kResetRequest)) {
    DoReset();
    Signal(kResetRequest);
    handled++;
  }
  if (TakeRequest(kAbortRequest)) {
    // Cleared before DoAbort(), so that the unloading there does not run with the abort still
    // showing.
    abortFlag.store(0);
    DoAbort();
    Signal(kAbortRequest);
    handled++;
  }
  if (TakeRequest(kReadyRequest)) {
    Signal(kReadyRequest);
    DoReady();
    handled++;
  }
  if (TakeRequest(kSetRequest)) {
    Signal(kSetRequest);
    DoSet();
    handled++;
  }
  if (TakeRequest(kResumeRequest)) {
    Signal(kResumeRequest);
    State(kWaitingForTape);
    // PollMedium() takes one off for a poll that finds no medium, and pauses again when the count
    // reaches 0.
    mediumCountdown = 120;
    handled++;
  }
  // The signal must follow DoConfirm(): once released, a caller could post another answer over the
  // one still to be read.
  if (TakeRequest(kConfirmRequest)) {
    DoConfirm();
    Signal(kConfirmRequest);
    handled++;
  }
  static constexpr Request kStarts[] = {kBackupRequest, kRestoreRequest, kExportRequest,
                                        kImportRequest, kDiscardRequest, kSalvageRequest};
  // The index doubles as the mode number: kExportRequest at index 2 starts mode 2, "EXPORT".
  for (int m = 0; m < 6; m++) {
    if (!TakeRequest(kStarts[m])) continue;
    // Set before the signal, so that the caller sees the new mode as soon as its request returns.
    Mode(m);
    Signal(kStarts[m]);
    DoStart(m);
    handled++;
  }
  return handled;
}

// Requests are worked off until a pass finds none. The task then sleeps for one poll interval
// while a medium is awaited, or parks on the wake event in any other state.
void ArchiverTask::Main() {
  while (StopFlag() == 0) {
    while (RequestPass() != 0 && StopFlag() == 0) {
    }
    if (StopFlag() != 0) break;
    int const s = State();
    bool const polling = s == kWaitingForTape || s == kLoadingTape;
    // Must come before the flags are read below. Post() stores its flag and then reads sleepTicks,
    // while this side does the reverse, so at least one of the two notices the other.
    sleepTicks.store(polling ? 145 : 0);
    if (polling) {
      RTXTask::Sleep(145);
    } else {
      // A request raised after the pass but before the park is seen here
      // or has signalled the wake event: no wake-up is lost.
      bool pending = false;
      for (auto const& r : requests) pending = pending || r.load() != 0;
      if (!pending) wakeEvent.Wait(0);
    }
    sleepTicks.store(-1);
    if (StopFlag() != 0) break;
    PollMedium();
  }
}

void ArchiverTask::PollMedium() {
  int const s = State();
  if (s != kWaitingForTape && s != kLoadingTape) return;
  int const id = Archiver::Device();
  int const debug = FILESYS_DebugFlag;
  if (FILESYS_DebugFlag != 0) FILESYS_DebugFlag--;
  // The poll sends a SCSI command of its own, which may replace the last sense data. The bytes are
  // put back afterwards so that CheckSense() can still report the command that really failed. The
  // debug level is lowered by one for the poll and restored likewise.
  unsigned char const senseID = SCSI::LastSenseID(), key = SCSI::LastSenseKey(),
                      code = SCSI::LastSenseCode(), qualifier = SCSI::LastSenseQualifier();
  // Without a device the value 4 stands in; it falls to the default case, and the state stays as
  // it is.
  int const medium = id >= 0 ? SCSI::TapeStatus(static_cast<unsigned>(id)) : 4;
  SCSI::LastSenseID(senseID);
  SCSI::LastSenseKey(key);
  SCSI::LastSenseCode(code);
  SCSI::LastSenseQualifier(qualifier);
  FILESYS_DebugFlag = debug;
  switch (medium) {
    case 0:
      WaitForTape();
      mediumCountdown--;
      if (mediumCountdown <= 0) {
        // Marks the task as parked before the paused state can be seen, so a Resume() that follows
        // at once does signal the wake event.
        sleepTicks.store(0);
        State(kPaused);
      }
      break;
    case 1: State(kLoadingTape); break;
    case 2:
      // The medium may be a different one from before, so its volume is reset, looked up again and
      // mounted. Volumes that the engine itself has in use are left alone, as a reset would
      // disturb them.
      if (deviceType != 1 && !EngineVolume(id)) {
        if (theFileSystem != nullptr) {
          theFileSystem->ResetVolume(id);
          archiveVolume = theFileSystem->Volume(id);
          if (archiveVolume != nullptr) archiveVolume->Mount(0);
        }
        SetArchiveDir();
      }
      CheckTape();
      mediumCountdown = 0;
      break;
    default: break;
  }
}

// ---- handlers --------------------------------------------------------------------------

void ArchiverTask::DoReset() {
  int const s = State();
  // In the four states named here no operation holds the medium, so there is nothing to unload.
  if (s != kIdle && s != kWaitingForTape && s != kLoadingTape && s != kUnloadingTape) Unload(1);
  dummyEntry = nullptr;
  backupDir = projectDir = catalogDir = nullptr;
  tapeNumber = 0;
  tapeChangeCount = 0;
  ProjectNumber(0);
  SaveProjectNumber(0);
  MessageReset();
  catalog.Reset();
  dataSet->Reset();
  reporter.Reset();
  RestoredDataFlag(0);
  RestoredPartialFlag(0);
  rescueFlag = 0;
  WaveformFlag(0);
  formatFirstFlag = 0;
  overwritePrompt = 0;
  IncludeUndoLevels(0);
  BackgroundModeFlag(0);
  totalBlockCount = 0;
  blocksDone = 0;
  tapePosition = 0;
  restoreSelection = 1;
  archiveFolderName[0] = 0;
  currentPosition = SampleNumber::Invalid();
  fileEndLimit = SampleNumber::BeyondEndOfTime();
  currentTrack = 0;
  chunkIndex = 0;
  // DoStart() allocates the buffer afresh, with the cluster size valid at that time.
  delete[] archiveBuf;
  archiveBuf = nullptr;
  int tracks = theQD6 != nullptr && theQD6->NumTracks() >= 25 ? BaseChannelMask::kTracks : 24;
  int first = 0;
  // With several cards, the configuration covers just the tracks of the disk group that belongs to
  // the device's card, starting at that group's first track.
  if (cardCount >= 2 && !NoDevice() && theQD6 != nullptr) {
    tracks = theQD6->TracksPerDisk();
    first = theQD6->Group2Track(Card());
  }
  dataSet->Config()->Reset(tracks, first);
  needsCleaningFlag = 0;
  stopRequest.store(0);
  ErrorCode(0);
  // What is known about the device is dropped only when it is gone or was changed; a plain reset
  // keeps it. Without a device the archiver counts as disk-like, so its texts say "DISK".
  if (NoDevice() || deviceChangedFlag != 0) {
    cleaningCheckFlag = 0;
    travanFlag = 0;
    tapeBlocksTotal = 0;
    tapeType = 0;
    vendor[0] = product[0] = revision[0] = serial[0] = 0;
    deviceType = 0;
    archiveVolume = nullptr;
    archiveDirectory = nullptr;
    diskBackupFlag = 1;
  }
  if (!NoDevice()) {
    deviceChangedFlag = 0;
    Identify();
  }
  State(kIdle);
  Printf("Archiver Reset %x: %s-BACK", static_cast<unsigned>(Archiver::Device()),
         diskBackupFlag != 0 ? "DISK" : "TAPE");
}

void ArchiverTask::DoAbort() {
  int const format = ArchiveFormat();
  // In these two formats a backup goes out through the export's writers, so the mode's name could
  // mislead; the log says BACKUP instead.
  if (format == 5 || format == 6)
    Printf("Cancelling BACKUP operation...");
  else
    Printf("Cancelling %s operation...", ModeName(Mode()));
  int const s = State();
  if (s != kIdle && s != kWaitingForTape && s != kLoadingTape && s != kUnloadingTape &&
      Mode() >= 0 && Mode() <= 5)
    Unload(1);
  // An earlier error is kept as the real cause. The code has to be set before State(kIdle), which
  // reads it to decide whether to disconnect the network volume.
  if (ErrorCode() == 0) ErrorCode(ERR_USER_CANCELLED);
  State(kIdle);
}

void ArchiverTask::DoConfirm() {
  // Accepting only moves the state to ready; the work begins with the caller's next Ready().
  if (confirmAnswer != 0)
    State(kReady);
  else
    Eject(2);
}

void ArchiverTask::DoReady() {
  // Writing and reading the data sets themselves come with the backup and
  // restore flows; here the operation is only set going.
  switch (Mode()) {
    case kBackup:
      // Cleared for each new backup, so that a mark left by an earlier formatted medium is not
      // carried over.
      emptyMedium = false;
      if (formatFirstFlag != 0)
        FormatAndBackup();
      else
        StartBackup();
      break;
    case kImport: StartImport(); break;
    case kRestore: RestoreSelectedSets(); break;
    case kExport:
      if (formatFirstFlag != 0)
        FormatAndExport();
      else
        StartExport();
      break;
    // Discard and salvage need no preparation; StepDataSets() does their work from DoSet().
    case kDelete:
    case kRecover: break;
    default: Eject(0); break;
  }
  if (NetworkTransfer() && FileSystem::IsNetworkDrive(Archiver::Device()) &&
      theFileSystem != nullptr && !theFileSystem->ConnectNetVolume(0)) {
    // Raised by the task itself: no caller waits for the abort.
    abortFlag.store(1);
    requests[kAbortRequest].store(1);
    Message("FTP TRANSFER: \n NO CONNECTION ");
  }
  // A flow that still needs a medium keeps its waiting state. After a stop the state is left to
  // the abort, which the next pass takes up.
  if (State() != kWaitingForTape && !Stopping()) State(kSet);
}

void ArchiverTask::DoSet() {
  // An error left by the preparation or by the previous step ends the operation here, before
  // another set is begun.
  if (ErrorCode() != 0) {
    Eject(0);
    State(kIdle);
    return;
  }
  switch (Mode()) {
    case kBackup:
      // Each call starts one data set, and a further Set() is needed for the next. When no project
      // is selected any more, the operation is closed below.
      if (ProjectsSelected()) {
        StartDataSetBackup();
        break;
      }
      // On a tape the catalogue is written once, after the last set. With no set given, this call
      // only closes the medium's catalogue.
      if (IsTape()) {
        int const status = UpdateCatalog(nullptr, ".TMP", 2);
        if (status != 0) {
          // The medium is ejected already; the user learns why.
          Printf("Update Catalog failed");
          CheckSense(status);
          State(kIdle);
          break;
        }
      }
      // While an abort is pending, the unloading and the idle state are left to DoAbort(); doing
      // them here as well would unload twice.
      if (!IsAborting()) {
        Unload(0);
        State(kIdle);
      }
      break;
    case kRestore:
      if (RestoreNextSet()) break;
      if (!IsAborting()) {
        Unload(1);
        State(kIdle);
      }
      break;
    case kExport:
      if (int const project = SelectedExportProject(); project > 0) {
        // The project becomes the current one before the export starts, and
        // SelectedExportProject() prefers the current one while it is still selected.
        ProjectNumber(project);
        StartProjectExport();
        break;
      }
      if (!IsAborting()) {
        Unload(1);
        State(kIdle);
      }
      break;
    case kImport: StartFileImport(); break;
    case kDelete:
    case kRecover: StepDataSets(); break;
    default: Eject(0); break;
  }
}

void ArchiverTask::DoStart(int newMode) {
  // Indexed by mode. Import has no text because it skips the allocation below.
  static constexpr char const* kNoBuffer[] = {"Backup:  no memory for archive buffer",
                                              "Restore:  no memory for archive buffer",
                                              "Export:  no memory for archive buffer",
                                              nullptr,
                                              "Delete backups:  no memory for archive buffer",
                                              "Recover backups:  no memory for archive buffer"};
  // Four names are enough: an unattended run is possible up to import, so modes 4 and 5 do not
  // reach the log line that uses them.
  static constexpr char const* kHandler[] = {"DoBackup", "DoRestore", "DoExport", "DoImport"};
  ErrorCode(0);
  InitDirs();
  if (newMode != kImport) {
    delete[] archiveBuf;
    // Zero-filled, and null instead of an exception when memory is short. The start then ends with
    // an error code and a message, and the state does not change.
    archiveBuf = new (std::nothrow) unsigned char[bytesPerCluster]();
    if (archiveBuf == nullptr) {
      Printf("%s", kNoBuffer[newMode]);
      ErrorCode(ERR_NO_MEMORY);
      Message(" OUT OF MEMORY");
      return;
    }
  }
  wantedTape = -1;
  if (newMode == kBackup || newMode == kExport) {
    backupTime = static_cast<uint32_t>(dataSet->BackupTime());
    setBackupTime = backupTime;
  }
  // From here PollMedium() carries on: it calls CheckTape() once the medium is ready.
  if (FileSystem::IsSCSI(Archiver::Device())) {
    WaitForTape();
    return;
  }
  // A backup runs unattended in background mode only. Restore, export and import also do so when
  // the MNC started them; delete and recover do not in either case. So mode 1 started by the MNC
  // is unattended, while mode 0 started the same way is not unless background mode is on.
  bool const unattended = newMode == kBackup ? BackgroundModeFlag() != 0
                                             : newMode <= kImport && (BackgroundModeFlag() != 0 ||
                                                                      WasStartedByMNC() != 0);
  // Nobody is there to call Ready() and Set(), so both steps are made here. The second depends on
  // the first having reached the set state.
  if (unattended) {
    DoReady();
    if (State() == kSet)
      DoSet();
    else
      Printf("Archiver::%s(): State should be = SET after DoReady() but it is not",
             kHandler[newMode]);
    return;
  }
  CheckTape();
}

// ---- state, status and messages --------------------------------------------------------

char const* ArchiverTask::StateLogName(int s) {
  return s >= 0 && s < kStateCount ? kStates[s].logName : "UNKNOWN";
}

// An unknown state gives 14 blanks, which wipe the old text from the display.
char const* ArchiverTask::StateText(int s) {
  return s >= 0 && s < kStateCount ? kStates[s].text : "              ";
}

char const* ArchiverTask::ModeName(int m) { return m >= 0 && m <= 5 ? kModes[m] : "UNKNOWN"; }

void ArchiverTask::State(int s) {
  // Tests the old state, so it must run before the store below. A connection is closed on the
  // change to idle, not when idle is set again, and it is left alone after an FTP error.
  if (s == kIdle && State() != kIdle && NetworkTransfer() &&
      FileSystem::IsNetworkDrive(Archiver::Device())) {
    if (IsFTPError(ErrorCode()))
      Printf("FTP Error:  Not disconnecting");
    else if (theFileSystem != nullptr)
      theFileSystem->DisconnectNetVolume(0);
  }
  state.store(s);
  // On a pause the previous line stays, so the user still sees what was being waited for.
  if (s != kPaused) Status("%s", StateText(s));
  char line[64];
  char text[64];
  std::snprintf(text, sizeof text, "%s: %s", ModeName(Mode()), StateLogName(s));
  // Padded and cut to 38 characters so that a shorter text covers a longer one: "BACKUP:
  // WAITING_FOR_TAPE" has 24 and gets 14 blanks.
  std::snprintf(line, sizeof line, "%-38.38s", text);
  PrintStatus(40, 0, line);
  Printf(MORVU_ioDebugFlag, "%d: %s", Card(), line);
}

void ArchiverTask::Status(char const* format, ...) {
  char buffer[80];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The state texts come in as arguments: the whole line is translated. It
  // keeps 14 characters and its blanks.
  char const* const line = TranslateText(buffer);
  std::lock_guard<std::mutex> hold(statusLock);
  Copy(status, 15, line);
}

char const* ArchiverTask::Status() const {
  thread_local char copy[sizeof status];
  std::lock_guard<std::mutex> hold(statusLock);
  std::memcpy(copy, status, sizeof copy);
  return copy;
}

char const* ArchiverTask::TranslateText(char const* text) {
  if (text == nullptr) return "";
  // With nothing to replace, the caller's own pointer comes back and no slot is used; such a
  // result lives as long as the caller's text.
  if (diskBackupFlag == 0 || std::strstr(text, "TAPE") == nullptr) return text;
  char* out = translated[translateNext];
  translateNext = (translateNext + 1) % 4;
  Copy(out, 80, text);
  // Both words have four letters, so the text is changed in place and keeps its width: "CHECKING
  // TAPE " becomes "CHECKING DISK ".
  for (char* p = std::strstr(out, "TAPE"); p != nullptr; p = std::strstr(p + 4, "TAPE"))
    std::memcpy(p, "DISK", 4);
  return out;
}

void ArchiverTask::Message(char const* format, ...) {
  RTXSemaphoreBlock block(&msgSemaphore);
  char buffer[40];
  va_list args;
  va_start(args, format);
  // Only the format is translated; a "TAPE" that comes in through an argument stays as it is. Both
  // lines together are cut to 39 characters.
  std::vsnprintf(buffer, sizeof buffer, TranslateText(format), args);
  va_end(args);
  // The first line break separates the two display lines. Without one, second stays null and
  // Copy() leaves the second line empty.
  char* second = std::strchr(buffer, '\n');
  if (second != nullptr) *second++ = 0;
  // A full queue gives up its oldest message, which is logged, so the newest one is kept.
  if (messageCount.load() >= 8) {
    Printf("Archiver::Message(): [%s] [%s] LOST!", messageLine1[messageRead],
           messageLine2[messageRead]);
    messageRead = (messageRead + 1) % 8;
    messageCount--;
  }
  // A longer line is cut to its slot.
  Copy(messageLine1[messageWrite], 20, buffer);
  Copy(messageLine2[messageWrite], 20, second);
  messageWrite = (messageWrite + 1) % 8;
  messageCount++;
}

// Each buffer must hold 20 bytes. Either pointer may be null, but the message is removed all the
// same. An empty queue gives two empty lines and a log entry.
void ArchiverTask::GetMessage(char* line1, char* line2) {
  RTXSemaphoreBlock block(&msgSemaphore);
  if (line1 != nullptr) line1[0] = 0;
  if (line2 != nullptr) line2[0] = 0;
  if (messageCount.load() == 0) {
    Printf("Archiver::GetMessage() NO MESSAGES!");
    return;
  }
  if (line1 != nullptr) Copy(line1, 20, messageLine1[messageRead]);
  if (line2 != nullptr) Copy(line2, 20, messageLine2[messageRead]);
  messageRead = (messageRead + 1) % 8;
  messageCount--;
}

void ArchiverTask::MessageReset() {
  RTXSemaphoreBlock block(&msgSemaphore);
  messageCount.store(0);
  messageRead = messageWrite = 0;
  std::memset(messageLine1, 0, sizeof messageLine1);
  std::memset(messageLine2, 0, sizeof messageLine2);
}

// Returns once another task has fetched the messages with GetMessage() or the queue was reset. The
// task that shows the messages must not call it, or it would wait for itself.
void ArchiverTask::WaitForMessages() {
  while (messageCount.load() != 0) RTXTask::Sleep(29);
}

// Other statuses carry no fresh sense data and are ignored. The two lines take 16 characters each
// with two-digit values, within the 19 that a message line holds.
void ArchiverTask::CheckSense(int s) {
  if (s != ERR_SCSI_CHECK_CONDITION) return;
  Message("SCSI ERROR ID=%02x\nK=%01xH C=%02xH Q=%02xH", SCSI::LastSenseID(), SCSI::LastSenseKey(),
          SCSI::LastSenseCode(), SCSI::LastSenseQualifier());
}
