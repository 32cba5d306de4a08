// The background task's tape-mode conversion: the tracks of each selected
// RA2424 project are handed to the track library's track manager, which
// renders them on its backup server's thread into Broadcast-WAV files on
// the save volume; the task follows the work once a second and shows its
// progress.
#include <cstdio>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "archiver/BackgroundReporter.h"
#include "engine/QD6.h"
#include "file/filelib/records/CRA2424ProjectData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/volumes/Volume.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"
#include "archiver/ArchiverShared.h"

namespace {
// Below one render chunk of 24-bit samples the save volume counts as full.
constexpr long long kFullBelow = 98304LL * 3;

}  // namespace

// Projects are converted one after another: a project is handed over and followed to its end
// before the next one is looked at. A missing file system or list, or a list with nothing
// selected, gives 0. A project that can't be converted is skipped with its error in result, and
// the loop goes on.
int BackgroundTaskManager::RA2424TapeModeConvert() {
  int result = 0;
  CDList<CRA2424ProjectData>* list =
      theFileSystem != nullptr ? theFileSystem->RA2424ProjectList() : nullptr;
  if (list == nullptr) return result;
  CDListIterator<CRA2424ProjectData> it;
  it = *list;
  for (CRA2424ProjectData* p = it.node(); p != nullptr; p = ++it) {
    if (!p->Selected()) continue;
    // A missing theQD6, save volume or volume manager all end as a null volume, so the one test
    // below covers every case.
    FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
    ::Volume* volume = save != nullptr && gVolumeManager != nullptr
                           ? gVolumeManager->FindVolume(
                                 static_cast<unsigned char>(save->VolumeID()), kBusSCSI, 0, 0)
                           : nullptr;
    if (volume == nullptr) {
      Printf("Tape mode convert error: can't find destination volume");
      result = ERR_NO_VOLUME;
      continue;
    }
    Printf("Tape mode convert %s", p->ProjectID());
    TrackQueryList* tracks = TrackQueryManager::GetProjectList(p->ProjectID(), nullptr);
    // The query can give null or an empty list. Either way nothing reaches the track manager, so
    // the list is deleted here, and deleting null does nothing.
    if (tracks == nullptr || tracks->Size() == 0) {
      delete tracks;
      Printf("Tape mode convert error: track query list is empty!");
      result = ERR_NO_AUDIO_DATA;
      continue;
    }
    TrackManager* manager = TrackManager::GlobalPointer();
    result = manager->TapeModeConvertTracks(tracks, volume);
    Printf("%09llx space available vs %09llx required",
           static_cast<unsigned long long>(TM_spaceAvailable),
           static_cast<unsigned long long>(TM_spaceRequired));
    // The manager refused the tracks, so there is no work to wait for.
    if (result != 0) continue;
    {
      RTXSemaphoreBlock lock(DrawSem());
      char line[300];
      std::snprintf(line, sizeof line, "Importing %s", p->ProjectName());
      Area(line, nullptr, -1, -1);
    }
    Sleep(kSecond);
    BackupStatus last;
    // The lock is taken inside the body and released at the end of each pass, so the sleep and the
    // next poll run without holding the drawing semaphore.
    while (manager->BackupsInProgress()) {
      Sleep(kSecond);
      last = manager->GetBackupStatus();
      Printf("Operation %3.2f percent complete\n", static_cast<double>(last.mPercentComplete));
      RTXSemaphoreBlock lock(DrawSem());
      // The fraction is cut off, not rounded: 99.7 shows as 99%.
      int const percent = static_cast<int>(last.mPercentComplete);
      char line[40];
      std::snprintf(line, sizeof line, "%d%% Complete", percent);
      Area(nullptr, line, percent, -1);
    }
    // A conversion that stopped early left this project incomplete: it is
    // no success to build a project from.
    BackupStatus const end = manager->GetBackupStatus();
    // The status is read afresh because the one from the loop may predate the end, or be untouched
    // if the loop never ran. The space left then picks the error: the limit is 98304 * 3 = 294912,
    // so 200000 left gives ERR_DISK_FULL and 5000000 gives ERR_FILE_WRITE.
    if (end.mResult != kBackupOk)
      result = volume->GetLastAvailableSpace(0) < kFullBelow ? ERR_DISK_FULL : ERR_FILE_WRITE;
  }
  return result;
}

// Runs the conversion without the drawing lock, which the conversion takes for itself, then shows
// the end and settles the job's status.
void BackgroundTaskManager::ConvertJob() {
  if (!StartListJob(kConvert)) return;
  reporter->Reset();
  int result = RA2424TapeModeConvert();
  {
    RTXSemaphoreBlock lock(DrawSem());
    // A cancel asked for during the work outranks whatever the conversion returned, success
    // included.
    if (status.load() == kCancelRequest) result = ERR_USER_CANCELLED;
    if (result == ERR_USER_CANCELLED) {
      Printf("Tape Mode convert cancelled");
      ShowBriefly("Tape Mode convert cancelled", nullptr, -1);
    } else if (result != 0) {
      char line[80];
      std::snprintf(line, sizeof line, "Tape Mode convert failed with error %d", result);
      ShowFailure(line, result);
    } else {
      Printf("Tape Mode Conversion Complete");
      Area(nullptr, "Complete", 100, 0);
    }
  }
  // The error is stored ahead of the final status, so a watcher that sees kCompleted or kCancelled
  // finds the matching result already there.
  error.store(result);
  if (result != 0 && result != ERR_USER_CANCELLED) {
    EndFailed();
  } else if (status.load() == kWatched) {
    status.store(kCompleted);
  } else if (status.load() == kCancelRequest) {
    status.store(kCancelled);
    ResetQueue();
  }
}
