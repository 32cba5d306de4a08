// The background jobs that pack, format and clean up: a zip file of the
// copy list's entries made by the zip program, the format of a DVD-RAM or
// BD-RE medium with its progress read from the drive, and the removal of a
// disc burn's staged files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/BackgroundReporter.h"
#include "control/inc/ControllerBusy.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "platform/exec/CommandRunner.h"
#include "platform/storage/SystemPaths.h"
#include "archiver/ArchiverShared.h"

namespace {

constexpr int kMaxZipEntries = 99;
// The platform's zip program is Debian's, found on the PATH.
constexpr char kZipProgram[] = "zip";

// "X:/folder/name.ext": the folder with its drive ("X:/folder/") and the
// name with its extension.
void Split(std::string const& path, std::string* folder, std::string* name) {
  // "C:/a/b.wav" gives "C:/a/" and "b.wav"; "C:b.wav", with no slash, gives "C:" and "b.wav". With
  // neither slash nor colon, find returns npos and npos + 1 wraps to 0, so the folder is empty and
  // the whole path is the name.
  size_t const at = path.find_last_of("/\\");
  *folder = at == std::string::npos ? path.substr(0, path.find(':') + 1) : path.substr(0, at + 1);
  *name = at == std::string::npos ? path.substr(path.find(':') + 1) : path.substr(at + 1);
}

}  // namespace

// Maps a path with a drive letter to the host's file system. It works only for a Fat32Volume that
// is a host drive; for anything else it returns false and leaves *host as it was, so callers must
// test the result.
bool HostPathOf(std::string const& path, std::string* host) {
  if (theFileSystem == nullptr) return false;
  char const* rest = nullptr;
  // The cast gives null both for an unknown volume and for one of another type, and the test below
  // treats them alike.
  auto* volume = dynamic_cast<Fat32Volume*>(theFileSystem->GetVolume(path.c_str(), &rest, true));
  std::string system;
  if (volume == nullptr || !volume->IsHostDrive() || rest == nullptr ||
      volume->HostPath(rest, &system) != 0)
    return false;
  *host = platform::SystemPaths::ToHost(system);
  return true;
}

// ---- zip -----------------------------------------------------------------------------------

int BackgroundTaskManager::MakeZipFile(CDList<CFileManagementData>& list, char const* name,
                                       BackgroundReporter* r) {
  FileSystem* const fs = theFileSystem;
  // A null name is taken as empty, since building a std::string from null is undefined.
  std::string const zipName = std::string(name != nullptr ? name : "") + ".ZIP";
  BackgroundTaskFileName(zipName.c_str());
  CFileManagementData* first = nullptr;
  // The first zip entry with a destination decides where the archive goes; the destinations of
  // later entries are not read.
  for (CFileManagementData* e = list.peekHead(); e != nullptr && first == nullptr; e = list.next(e))
    if (e->Operation() == kZip && e->DestPath() != nullptr) first = e;
  if (fs == nullptr || first == nullptr) {
    // No destination is known without an entry to zip.
    Printf("zip: no entry to zip");
    return ERR_FILE_WRITE;
  }
  std::string destFolder, destName;
  // Only the folder is used, as the archive brings its own name: "C:/Out/a.wav" with the name
  // "Songs" gives "C:/Out/Songs.ZIP".
  Split(first->DestPath(), &destFolder, &destName);
  std::string const zipPath = destFolder + zipName;
  std::string hostZip;
  if (!HostPathOf(zipPath, &hostZip)) {
    Printf("zip: %s is not on a host volume", zipPath.c_str());
    return ERR_FILE_WRITE;
  }
  // The zip program adds to an archive that already exists, so an old one is removed first, or its
  // entries would turn up in the new set.
  if (fs->IsFile(zipPath.c_str(), 0)) fs->RemoveFile(zipPath.c_str());
  if (r != nullptr) r->Report(zipName.c_str(), 0, CopyReporter::kStarting);
  platform::Command command(kZipProgram);
  // The archive must come before the names to pack. With -r, a name that is a folder is packed
  // with its contents.
  command.Arg("-r").Arg(hostZip);
  std::string working;
  int files = 0;
  for (CFileManagementData* e = list.peekHead();
       e != nullptr && files < kMaxZipEntries && Status() != kCancelRequest; e = list.next(e)) {
    if (e->Operation() != kZip || e->SrcPath() == nullptr) continue;
    std::string folder, file;
    Split(e->SrcPath(), &folder, &file);
    // Names are passed without their folder and are looked up in the working directory, so the
    // entries need to share one source folder. An entry that isn't on a host drive is passed over.
    if (!HostPathOf(folder, &working)) continue;
    // A name is only ever a name to zip, never one of its options.
    command.Arg(file[0] == '-' ? "./" + file : file);
    files++;
  }
  if (r != nullptr) r->Report(zipName.c_str(), 0, CopyReporter::kDone);
  Printf("zip %d files to %s", files, hostZip.c_str());
  platform::RunOptions options;
  options.workingDirectory = working;
  options.output = platform::RunOptions::Output::Capture;
  options.errors = platform::RunOptions::Output::Capture;
  // Its messages are read below.
  options.environment.emplace_back("LC_ALL", "C");
  platform::RunResult const run = platform::CommandRunner::Run(command, options);
  // A good exit alone isn't enough: the archive must also be found through the file system.
  if (run.Succeeded()) return fs->IsFile(zipPath.c_str(), 0) ? 0 : ERR_FILE_WRITE;
  // A zip that ended in an error lacks files, even when it was written: it
  // is not left to pass for the whole set.
  // The zip program tells its errors on its output.
  std::string const said = run.output + run.errors;
  Printf("zip: %s", said.c_str());
  if (fs->IsFile(zipPath.c_str(), 0)) fs->RemoveFile(zipPath.c_str());
  // The match relies on the English message, which is why LC_ALL is set to C for the program.
  return said.find("No space left on device") != std::string::npos ? ERR_DISK_FULL : ERR_FILE_WRITE;
}

// Packs the copy list as one job. The whole archive counts as a single file in the reporter,
// however many entries go into it.
void BackgroundTaskManager::ZipJob() {
  FileSystem* const fs = ListJobFileSystem();
  if (fs == nullptr) return;
  CDList<CFileManagementData>* const list = fs->FileCopyList();
  ListJobVolumes const volumes(fs, list, true);
  reporter->Reset();
  reporter->TotalFiles(1);
  int result = MakeZipFile(*list, archiver::ZipFileName(), reporter);
  {
    RTXSemaphoreBlock lock(DrawSem());
    volumes.UnLock();
    // Read after the program has ended; a cancel replaces its result, so it is reported as a
    // cancel and not as a failure.
    if (status.load() == kCancelRequest) result = ERR_USER_CANCELLED;
    ReportListJob("Zip", "Zipped", result);
  }
  error.store(result);
  // Taken before EndListJob, so the test below goes by the status the job ran with.
  bool const unwatched = status.load() == kIdle;
  EndListJob();
  // A failure nobody watches stays on the screen a while.
  if (unwatched && result != 0) {
    Sleep(kFiveSeconds);
    RTXSemaphoreBlock lock(DrawSem());
    Area(nullptr, nullptr, -1, 0);
  }
}

// ---- format --------------------------------------------------------------------------------

int BackgroundTaskManager::FormatDisk(int id, int type) {
  // Starts the format and stays until the drive has finished, drawing progress about once a
  // second. It takes the drawing lock for each update, so it is called without it.
  unsigned const uid = static_cast<unsigned>(id);
  ReadFormatCapacitiesSCSI capacities;
  // This local hides the member of the same name: here status is a SCSI result, not the state of
  // the job.
  int status = SCSI::Do(uid, &capacities);
  // Owned by this function. After it is created there is no return before the delete at the end,
  // and a new early exit would have to free it too.
  FormatUnitSCSI* format = nullptr;
  if (theFileSystem != nullptr && theFileSystem->IsDVD_RAM(id))
    format = new FormatDVDRAMSCSI(type);
  else if (theFileSystem != nullptr && theFileSystem->IsBD_RE(id))
    format = new FormatBDRESCSI(type);
  if (format == nullptr) return status;
  format->Timeout(255);
  status = SCSI::Do(uid, format);
  auto progress = [&](RequestSenseSCSI_MMC2 const& sense) {
    RTXSemaphoreBlock lock(DrawSem());
    GrafixView* const view = CurrentRenderer();
    if (view != nullptr && view->BackgroundTaskLCDOnFlag() == 0) view->BackgroundTaskLCDOnFlag(1);
    char line[40];
    std::snprintf(line, sizeof line, "Formatting %X:", static_cast<unsigned>(id));
    // The indicator is a 16-bit fraction of 65536: 32768 gives 50, and the highest value, 65535,
    // gives 99. The multiplication comes first, as dividing first would give 0 throughout.
    int const percent = sense.ProgressIndicator() * 100 / 65536;
    Area(line, nullptr, percent, -1);
    Printf("Operation %d percent complete\n", percent);
    std::snprintf(line, sizeof line, "%d%% Complete", percent);
    Area(nullptr, line, -1, -1);
  };
  // Success here means that the drive took the command; the format itself may still be running, so
  // the drive is polled.
  if (status == 0) {
    TestUnitReadySCSI ready;
    status = SCSI::Do(uid, &ready);
    // Not ready, format in progress.
    while (status == ERR_SCSI_CHECK_CONDITION && SCSI::LastSenseKey() == 2 &&
           SCSI::LastSenseCode() == 0x04 && SCSI::LastSenseQualifier() == 0x04) {
      RequestSenseSCSI_MMC2 sense;
      // A sense without a valid progress field only skips the drawing; the wait goes on until the
      // unit's answer changes.
      if (SCSI::Do(uid, &sense) == 0 && sense.IsValid() && sense.SenseKeySpecificValid())
        progress(sense);
      Sleep(kSecond);
      // Any other answer ends the wait. If it is an error, it skips the loop below and becomes the
      // result of the format.
      status = SCSI::Do(uid, &ready);
    }
    // A drive can answer ready while it still reports progress. Status isn't changed in this loop,
    // so it ends only through the break, when the sense fails or has no progress left, and 0 is
    // returned.
    while (status == 0) {
      RequestSenseSCSI_MMC2 sense;
      if (SCSI::Do(uid, &sense) != 0 || !sense.IsValid() || !sense.SenseKeySpecificValid()) break;
      progress(sense);
      Sleep(kSecond);
    }
  }
  delete format;
  return status;
}

void BackgroundTaskManager::FormatJob(int type) {
  // A job cancelled while it was queued ends here, before the drive is locked or any state is set,
  // so there is nothing to undo.
  if (status.load() == kCancelRequest) {
    status.store(kCancelled);
    ResetQueue();
    return;
  }
  int const id = FileSystem::UseSCSI(FileSystem::UseHostConnectedDVD());
  operation.store(kFormat);
  {
    RTXSemaphoreBlock lock(DrawSem());
    char line[40];
    std::snprintf(line, sizeof line, "Formatting %X:", static_cast<unsigned>(id));
    Area(line, "0% Complete", 0, 1);
  }
  DVD_status = kBurning;
  reporter->Reset();
  // Paired with the UnLock near the end; no return may come between them, or the drive would stay
  // locked.
  if (theFileSystem != nullptr) theFileSystem->Lock(id);
  int result = FormatDisk(id, type);
  {
    RTXSemaphoreBlock lock(DrawSem());
    // The cancel is looked at only now, once FormatDisk has returned; it doesn't interrupt the
    // format.
    if (status.load() == kCancelRequest) result = ERR_USER_CANCELLED;
    Sleep(kSecond / 10);
    if (result == ERR_USER_CANCELLED) {
      Printf("Format disk cancelled");
      ShowBriefly("Format disk cancelled", nullptr, -1);
    } else if (result != 0) {
      char line[80];
      std::snprintf(line, sizeof line, "Format disk failed with error %d [%s]", result,
                    ErrorText(result));
      ShowFailure(line, result);
    } else {
      Printf("Format Disk Complete");
      Area(nullptr, "Complete", 100, 0);
    }
  }
  // The end on the LCD, in place of the dialog's "FORMATTING DISK:".
  ControllerBusy::Get().Message(result == ERR_USER_CANCELLED ? "FORMAT CANCELLED"
                                : result != 0                ? " FORMAT FAILED  "
                                                             : "FORMAT COMPLETE ",
                                nullptr, 0);
  error.store(result);
  // A cancel always ends in 32: it is taken here, or the next job queued
  // would find it still asked and be dropped.
  if (status.load() == kCancelRequest) {
    status.store(kCancelled);
    ResetQueue();
  }
  if (result != 0) {
    EndFailed();
  } else if (status.load() == kWatched) {
    status.store(kCompleted);
  }
  // The state is released last: the drive stays locked, and operation and DVD_status stay set, for
  // one more second after the end is shown.
  Sleep(kSecond);
  if (theFileSystem != nullptr) theFileSystem->UnLock(id);
  operation.store(0);
  DVD_status = 0;
}

// ---- staged burn files ---------------------------------------------------------------------

void BackgroundTaskManager::DeleteTempSysFiles(CDList<CFileManagementData>& list) {
  // Removes the staged files that the list names. The list itself keeps its entries, and a system
  // path that can't be had, or a missing staging folder, means nothing is deleted.
  FileSystem* const fs = theFileSystem;
  if (fs == nullptr) return;
  char letter[8] = {}, root[256] = {}, system[512] = {};
  if (fs->GetSystemPath(letter, root, system, nullptr) != 0) return;
  std::string const staging = std::string(letter) + ":" + system + "/Temp/Disk Images";
  if (!fs->IsFile(staging.c_str(), 0) && !fs->IsFile(staging.c_str(), 0x10)) return;
  for (CFileManagementData* e = list.peekHead(); e != nullptr; e = list.next(e)) {
    // The list may also hold files from elsewhere; only a source path containing the staging
    // folder is deleted, so the originals are left alone.
    if (e->SrcPath() == nullptr || std::strstr(e->SrcPath(), staging.c_str()) == nullptr) continue;
    // Copied, so the name can still be split after the file has been removed.
    std::string const path = e->SrcPath();
    fs->RemoveFile(path.c_str());
    std::string folder, name;
    Split(path, &folder, &name);
    size_t const dot = name.rfind('.');
    // An image also has a folder of the same name beside it: for "Disc1.IMG" the folder "Disc1" in
    // the staging folder goes too. Only the two spellings ".IMG" and ".img" match.
    if (dot != std::string::npos && (name.substr(dot) == ".IMG" || name.substr(dot) == ".img")) {
      std::string const dir = staging + "/" + name.substr(0, dot);
      if (fs->IsFile(dir.c_str(), 0x10) || fs->IsFile(dir.c_str(), 0))
        fs->RemoveDir(dir.c_str(), 1, false);
    }
  }
}
