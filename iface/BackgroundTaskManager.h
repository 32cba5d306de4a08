// The background task manager "BGD:BackgroundTaskManager", the recorder's
// lowest-priority task: it runs the long file and disc jobs that dialogs
// start, one at a time in queue order, and takes the reports of the
// external burning programs and of the drive-status daemon as events.
//
// The status protocol with the dialogs: a dialog sets Status(1) to watch a
// job (0 to leave it in the background), fills the list the job reads and
// queues the event; it polls Status() until 3 (cancelled), 4 (completed) or
// 5 (failed), reads Error() and sets status and operation back to 0. A
// status of 2 asks for a cancel. The task's body and its jobs live with
// the archiver.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "RTXQueue.h"
#include "RTXTask.h"
#include "iface/DVDStatus.h"
#include "iface/MorvuEvent.h"

class BackgroundReporter;
class CFileManagementData;
class FileSystem;
template <class T>
class CDList;

class BackgroundTaskManager : public RTXTask {
 public:
  // Status values.
  enum : int {
    kIdle = 0,
    kWatched = 1,
    kCancelRequest = 2,
    kCancelled = 3,
    kCompleted = 4,
    kFailed = 5,
  };
  static constexpr int kFinished = kFailed;
  // Event codes.
  enum : uint32_t {
    kDriveStatus = 7,
    kImageStarted = 8,
    kImageProgress = 9,
    kBurnProgress = 10,
    kBurnComplete = 11,
    kImageComplete = 12,
    kBurnStarted = 13,
    kFixating = 14,
    kNextTrack = 15,
    kImageSize = 16,
    kBurnError = 17,
    kImageError = 18,
    kBurnEnded = 19,
    kImageEnded = 20,
    kMakeAndBurnImage = 21,
    kBurnImage = 22,
    kBurnAudioCD = 23,
    kFinalizeCD = 24,
    kCopy = 25,
    kMove = 26,
    kDelete = 28,
    kBackup = 30,
    kExport = 33,
    kImport = 34,
    kSave = 36,
    kZip = 37,
    kConvert = 38,
    kFormat = 39,
  };
  static constexpr unsigned long kQueueSize = 512;
  // Device states of the drive-status daemon.
  static constexpr uint32_t kNoMedia = 0x8000A003u;
  static constexpr uint32_t kNotReady = 0x8000A00Cu;
  static constexpr uint32_t kMediaChanged = 0x8000A00Du;
  static constexpr uint32_t kDoorOpen = 0x8000A012u;
  static constexpr int32_t kBurning = 0x7FFF6000;

  // The new manager becomes theBackgroundTaskManager.
  BackgroundTaskManager();
  ~BackgroundTaskManager() override;
  BackgroundTaskManager(BackgroundTaskManager const&) = delete;
  BackgroundTaskManager& operator=(BackgroundTaskManager const&) = delete;

  void Main() override;
  // Posts the event's type and second word; waits while the queue is full.
  void QueueEvent(MorvuEvent const& event, int unused = 0);
  bool QueueFull();
  void ResetQueue();
  // Handles one event as the task does (the tests' way in).
  void HandleEvent(MorvuEvent const& event);

  void BackgroundTaskFileName(char const* name);
  char const* BackgroundTaskFileName() const { return taskFileName; }
  // The short name of the current operation into out (at least 8 bytes).
  void OpCode(char* out) const;

  static int Status() { return status.load(); }
  static void Status(int value) { status.store(value); }
  static int IsCancelling() { return status.load() == kCancelRequest ? 1 : 0; }
  int Error() const { return error.load(); }
  void Error(int value) { error.store(value); }
  int Operation() const { return operation.load(); }
  void Operation(int value) { operation.store(value); }
  BackgroundReporter* Reporter() { return reporter; }
  int BackgroundTaskTotalMB() const { return totalMB; }
  // The drive-status daemon's last report (the CD player keeps its own
  // command status under the old global name).
  int32_t DeviceStatus() const { return deviceStatus.load(); }

  // Packs the list's zip entries (at most 99) into "<name>.ZIP" in the
  // first entry's destination folder with the zip program: 0, or 19 when
  // no zip file came of it.
  int MakeZipFile(CDList<CFileManagementData>& list, char const* name,
                  BackgroundReporter* reporter);
  // Formats the DVD-RAM or BD-RE medium in the drive; the last SCSI result.
  int FormatDisk(int id, int type);
  // Removes the staged disc-burn files of the list.
  void DeleteTempSysFiles(CDList<CFileManagementData>& list);
  // ISO images of a folder (source) into the folder, with the volume name:
  // the size only (the size event, status 1), or the image "<name>.IMG".
  // The image program runs beside the caller; its messages come as events.
  int GetISOImageSize(char const* source, char const* folder, char const* name);
  int MakeISOImage(char const* source, char const* folder, char const* name);
  // The burn error texts by number, 0 to 53.
  static char const* BurnErrorText(int error);
  // Disc burning by the burner program beside the caller, to the optical
  // drive: the image file that is the burn list's first entry; the list's
  // WAV files as audio tracks (the track slots by each entry's sequence,
  // at most 99; the count); closing an open audio CD. Its messages come
  // as events 13 to 19.
  void BurnISOImage();
  int Build_CD_DA_BurnList(CDList<CFileManagementData>& list);
  void Burn_CD_DA_Tracks(int count, int finalize);
  void Finalize_CD_DA_Disk();
  // Ends a running burner between two of its writes, as killing its
  // program would; its end still reaches the manager as event 19.
  void StopBurner();
  // The drive argument "dev=B,T,L" of the ATAPI burner (at least 128 bytes).
  static void BuildCDRecordDevString(char* out);
  int CDTrackCount() const { return cdTrackCount; }

 private:
  // The list jobs.
  bool StartListJob(uint32_t code);
  void EndListJob();
  // The file system a list job works on; without one the job ends with
  // ERR_NO_VOLUME and this is null.
  FileSystem* ListJobFileSystem();
  // The last lines of a list job on the LCD and in the log: cancelled,
  // failed with its error, or done ("<doneVerb> N file(s)").
  void ReportListJob(char const* verb, char const* doneVerb, int result);
  void CopyJob(uint32_t code);
  void DeleteJob();
  void BackupJob();
  // An export set up on the archiver, its files corrected by the pitch
  // change of the system's edit record.
  void ArchiverExportJob();
  void ZipJob();
  void FormatJob(int type);
  // The tape-mode conversion of the selected RA2424 projects' tracks.
  void ConvertJob();
  int RA2424TapeModeConvert();
  // The image program run with the arguments, its output turned into the
  // image events; 0 when it succeeded.
  int RunImageProgram(std::vector<std::string> const& arguments, bool sizeOnly);
  void Post(uint32_t code, uint32_t parameter);
  void ImageMessage(uint32_t code, uint32_t parameter);
  void ImageEnded();
  // The burn jobs 21 to 24 and the burner's messages.
  void BurnJob(uint32_t code);
  void BurnMessage(uint32_t code, uint32_t parameter);
  void BurnEnded();
  void RunBurner(std::vector<std::string> arguments);
  // The failed job's error text, logged, shown as line 1, and cut to the
  // 16 upper-case characters of the LCD (cut holds 17).
  void FailureText(char const* job, char* cut);
  void DriveStatus(uint32_t device);
  // The two lines and the percentage of the display's background-task
  // area; each change under the display's draw semaphore.
  void Area(char const* line0, char const* line1, int percent, int on);
  // The lines shown for half a second, then the area switched off.
  void ShowBriefly(char const* line0, char const* line1, int percent);
  // A failed job's line and its error's text, logged and left shown.
  void ShowFailure(char const* line, int result);
  // A failed job's end: failed for its watcher, its lines left five
  // seconds, then the area off.
  void EndFailed();

  RTXQueue* queue;
  char taskFileName[1024] = {};
  int totalMB = 0;
  BackgroundReporter* reporter;
  int burnAfterImage = 0;
  std::atomic<int> operation{0};
  std::atomic<int> error{0};
  int cdTrackCount = 0;
  int cdTrackNumber = 1;
  char* cdTrackNames[100] = {};
  std::atomic<int32_t> deviceStatus{0};
  std::thread imageThread;
  std::thread burnThread;
  std::atomic<bool> burnStop{false};
  // Each track's file with its drive letter, which the burner opens.
  std::string cdTrackSources[100];
  static std::atomic<int> status;
};

// Null while no manager exists.
extern BackgroundTaskManager* theBackgroundTaskManager;
