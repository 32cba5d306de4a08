// Burning discs: the jobs the burn dialogs queue (make and burn an image,
// burn an image, burn an audio CD, finalize it), the burner's command lines
// and its messages, which drive the background-task area, the job's status
// and the LCD message at the end.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CDList.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXDriver.h"
#include "RTXSemaphore.h"
#include "archiver/DiscBurner.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "platform/kernel/Files.h"
#include "archiver/ArchiverShared.h"

namespace {

constexpr int kBurnList = 35;
constexpr int kBurner = 8;

// The path without its drive ("C:/a/b.wav" -> "/a/b.wav").
std::string WithoutDrive(char const* path) {
  std::string const p = path != nullptr ? path : "";
  size_t const colon = p.find(':');
  return colon == std::string::npos ? p : p.substr(colon + 1);
}

int BurnerID() { return FileSystem::UseSCSI(FileSystem::UseHostConnectedDVD()); }

}  // namespace

// Writes cdrecord's device argument into out, which needs room for 128 characters: 4 for the
// prefix and up to 124 for the rest. When no driver path is found, or it doesn't have the expected
// form, out stays at the bare "dev=".
void BackgroundTaskManager::BuildCDRecordDevString(char* out) {
  std::strcpy(out, "dev=");
  char path[RTXDriver::kMaxPath + 1] = {};
  if (RTXDriver::LocateAtapiDriver(path) != 1) return;
  std::string const p = path;
  // The bus number is the single digit just before "/master" or "/slave", raised by 8; master is
  // target 0 and slave target 1. A path ending in "1/slave" therefore gives "dev=9,1,0".
  size_t at = p.find("/master");
  char const* unit = ",0,0";
  if (at == std::string::npos) {
    at = p.find("/slave");
    unit = ",1,0";
  }
  if (at == std::string::npos || at == 0 || !std::isdigit(static_cast<unsigned char>(p[at - 1])))
    return;
  std::snprintf(out + 4, 124, "%d%s", p[at - 1] - '0' + 8, unit);
}

// Starts one burner run on burnThread and returns without waiting for it. The outcome arrives
// later through Post, as the codes BurnMessage handles.
void BackgroundTaskManager::RunBurner(std::vector<std::string> arguments) {
  // Assigning to a std::thread that is still joinable terminates the program, so the previous run
  // is waited for first. The stop flag is cleared only after that, or a stop meant for the old run
  // could be lost.
  if (burnThread.joinable()) burnThread.join();
  burnStop.store(false);
  // The burner runs beside the manager as a program of its own would; its
  // messages queue behind whatever was queued before them.
  burnThread = std::thread([this, arguments] {
    bool ended = false;
    DiscBurner::Run(
        static_cast<unsigned>(BurnerID()), arguments,
        [this, &ended](uint32_t code, uint32_t parameter) {
          // Remembers whether the end message came through, so that exactly one is posted by the
          // fallback below when Run returns without it.
          ended = ended || code == kBurnEnded;
          Post(code, parameter);
        },
        &burnStop);
    // A program that is gone without its end message still ends the job:
    // without its success message that is "Task incomplete".
    if (!ended) {
      Printf("cdrecord ended without its end message");
      Post(kBurnEnded, 0);
    }
  });
}

// Only raises the flag that RunBurner handed to DiscBurner::Run. It doesn't wait for the thread;
// the next RunBurner joins it and lowers the flag again.
void BackgroundTaskManager::StopBurner() { burnStop.store(true); }

// Burns the first entry of the burn list as a data image. The path without its drive serves the
// display name and the log, while the burner gets the full source path.
void BackgroundTaskManager::BurnISOImage() {
  FileSystem* const fs = theFileSystem;
  CFileManagementData* const first = fs != nullptr ? fs->FileBurnList()->peekHead() : nullptr;
  std::string const source =
      first != nullptr && first->SrcPath() != nullptr ? first->SrcPath() : "";
  std::string const image = WithoutDrive(source.c_str());
  size_t const slash = image.find_last_of('/');
  BackgroundTaskFileName((slash == std::string::npos ? image : image.substr(slash + 1)).c_str());
  ::Prefs* const prefs = theController != nullptr ? theController->Prefs() : nullptr;
  int const mode = prefs != nullptr ? prefs->DVDBurnMode() : 0;
  Printf(mode != 0 ? "DVD mode: Safe (PIO)" : "DVD mode: Normal (UDMA)");
  // The drive's rate is set only for a blank DVD-R; other discs rely on the speed argument in the
  // command line alone.
  if (fs != nullptr && fs->IsBlankDVD_R(BurnerID())) {
    int const speed = prefs != nullptr ? prefs->DVDBurnSpeed() : 0;
    // The rates are multiples of 1385, the single speed: 4x is 4 * 1385 = 5540. A preference
    // outside 1, 2, 4 and 8 keeps 0xFFFF, which is logged as Max.
    unsigned rate = 0xFFFF;
    switch (speed) {
      case 1: rate = 1385; break;
      case 2: rate = 2770; break;
      case 4: rate = 5540; break;
      case 8: rate = 11080; break;
      default: break;
    }
    if (rate == 0xFFFF)
      Printf("DVD speed preference: Max");
    else
      Printf("DVD speed preference: %dx", speed);
    SCSI::SetDVDBurnRate(static_cast<unsigned>(BurnerID()), rate);
  }
  char device[128];
  BuildCDRecordDevString(device);
  // With the laser flag at 0 the same burn runs with -dummy, cdrecord's rehearsal with the laser
  // off, so messages and job status follow the usual path.
  bool const fake = MORVU_laserFlag == 0;
  if (fake)
    Printf("fake burn ISO %s", device);
  else
    Printf("burn ISO %s %s", device, image.c_str());
  Printf("Cur working dir: %s", platform::files::CurrentFolder().c_str());
  // The burner opens the image through the recorder's file system, which
  // needs the drive.
  std::vector<std::string> arguments =
      fake ? std::vector<std::string>{"-v",
                                      "-dummy",
                                      "-eject",
                                      "-ignsize",
                                      "driveropts=burnproof",
                                      device,
                                      "speed=12",
                                      "-data",
                                      source}
           : std::vector<std::string>{
                 "-v",       device,  "-eject", "-ignsize", "driveropts=burnproof",
                 "speed=12", "-data", source};
  RunBurner(std::move(arguments));
}

// Files each list entry under its own Sequence number, not its place in the list, and returns how
// many were accepted. Burn_CD_DA_Tracks then reads slots 1 to that count, so it relies on
// sequences that run from 1 without gaps.
int BackgroundTaskManager::Build_CD_DA_BurnList(CDList<CFileManagementData>& list) {
  cdTrackCount = 0;
  for (CFileManagementData* e = list.peekHead(); e != nullptr; e = list.next(e)) {
    if (cdTrackCount > 99) return 99;
    int const track = e->Sequence();
    // Audio CDs number their tracks 1 to 99. Entries outside that range or without a path are
    // passed over and not counted.
    if (track < 1 || track > 99 || e->SrcPath() == nullptr) continue;
    // Frees a name already held in this slot before it is replaced; deleting null does nothing.
    delete[] cdTrackNames[track];
    std::string const name = WithoutDrive(e->SrcPath());
    cdTrackNames[track] = new char[name.size() + 1];
    std::strcpy(cdTrackNames[track], name.c_str());
    // The source keeps its drive because the burner opens it, while the name above is only for
    // messages.
    cdTrackSources[track] = e->SrcPath();
    cdTrackCount++;
  }
  return cdTrackCount;
}

// Burns the slots filled by Build_CD_DA_BurnList, in track order. Without finalize, -nofix leaves
// the disc unfixated and in the drive, so Finalize_CD_DA_Disk can close it later; with finalize it
// is fixated and ejected.
void BackgroundTaskManager::Burn_CD_DA_Tracks(int count, int finalize) {
  // Number of the next track to be announced. BurnMessage raises it at each kNextTrack, and
  // BurnEnded reads it to see how far the burn came.
  cdTrackNumber = 1;
  BackgroundTaskFileName("Audio");
  char device[128];
  BuildCDRecordDevString(device);
  bool const fake = MORVU_laserFlag == 0;
  Printf(fake ? "fake burn CD-DA %d Tracks" : "burn CD-DA %d Tracks", count);
  std::vector<std::string> arguments = {"-v"};
  if (fake) {
    arguments.insert(arguments.end(), {"-dummy", finalize != 0 ? "-eject" : "-nofix", "-pad",
                                       device, "speed=12", "-audio"});
  } else {
    arguments.insert(arguments.end(),
                     {"-pad", finalize != 0 ? "-eject" : "-nofix", device, "speed=12", "-audio"});
  }
  for (int t = 1; t <= count && t <= 99; t++) arguments.push_back(cdTrackSources[t]);
  RunBurner(std::move(arguments));
}

// Writes no tracks: -fix only fixates a disc burned earlier with -nofix, then it is ejected.
void BackgroundTaskManager::Finalize_CD_DA_Disk() {
  char device[128];
  BuildCDRecordDevString(device);
  bool const fake = MORVU_laserFlag == 0;
  Printf(fake ? " fake finalize" : "finalize CD");
  std::vector<std::string> arguments = {"-v"};
  if (fake) arguments.push_back("-dummy");
  arguments.insert(arguments.end(), {"-eject", "-fix", device});
  RunBurner(std::move(arguments));
}

void BackgroundTaskManager::BurnJob(uint32_t code) {
  FileSystem* const fs = theFileSystem;
  // A watched job puts no messages on the LCD; its watcher learns the result from status and error
  // instead.
  bool const shown = status.load() != kWatched;
  switch (code) {
    case kMakeAndBurnImage: {
      if (shown) ControllerBusy::Get().Message("  MAKING IMAGE  ", nullptr, 0);
      operation.store(static_cast<int>(code));
      if (fs == nullptr) return;
      std::string const name = theController != nullptr && theController->ImageName() != nullptr
                                   ? theController->ImageName()
                                   : "UNTITLED";
      // The lock outlives this function, because the work goes on after it returns. BurnMessage
      // releases it on an error and BurnEnded at the end.
      fs->Lock(kBurner);
      char letter[8] = {}, root[256] = {}, system[512] = {};
      fs->GetSystemPath(letter, root, system, "Temp");
      std::string const staging = std::string(system) + "/Temp/Disk Images";
      // The list is emptied and given the image's future path as its entry, since BurnISOImage
      // burns whatever stands at the head. For the name "A" that path ends in "Temp/Disk
      // Images/A.IMG".
      fs->DelEntry(fs->FileBurnList(), nullptr, 1);
      std::string const image = std::string(letter) + ":" + staging + "/" + name + ".IMG";
      fs->AddEntry(fs->FileBurnList(), image.c_str(), 1, kBurnList, 0, 0, 0, 0);
      std::string const from = std::string(letter) + ":" + staging + "/" + name;
      MakeISOImage(from.c_str(), (std::string(letter) + ":" + staging).c_str(), name.c_str());
      // Marks that a burn is to follow the image making started above.
      burnAfterImage = 1;
      return;
    }
    case kBurnImage:
      if (shown) ControllerBusy::Get().Message(" BURNING CD/DVD ", nullptr, 0);
      operation.store(static_cast<int>(code));
      if (fs != nullptr) fs->Lock(kBurner);
      BurnISOImage();
      return;
    case kBurnAudioCD:
      if (shown) ControllerBusy::Get().Message(" BURNING CD/DVD ", nullptr, 0);
      operation.store(static_cast<int>(code));
      if (fs == nullptr) return;
      cdTrackCount = Build_CD_DA_BurnList(*fs->FileBurnList());
      // The lock is taken only when there are tracks to burn, because it is the burner's messages
      // that release it.
      if (cdTrackCount != 0) {
        fs->Lock(kBurner);
        Burn_CD_DA_Tracks(cdTrackCount,
                          theController != nullptr ? theController->ArchiveFinalizeCD() : 0);
      }
      return;
    case kFinalizeCD:
      operation.store(static_cast<int>(code));
      Finalize_CD_DA_Disk();
      return;
    default: return;
  }
}

// Handles the messages RunBurner posts. The burn counts as failed from its start until
// kBurnComplete says otherwise, so a burner that stops midway is reported as a failure.
void BackgroundTaskManager::BurnMessage(uint32_t code, uint32_t parameter) {
  char line[1200];
  switch (code) {
    case kBurnStarted: {
      RTXSemaphoreBlock lock(DrawSem());
      operation.store(10);
      std::snprintf(line, sizeof line, "Burning %s DVD or CD", taskFileName);
      Area(line, "Compiling List...", -1, 1);
      Printf("cdrecord started");
      DVD_status = kBurning;
      error.store(kTaskIncomplete);
      return;
    }
    case kNextTrack: {
      RTXSemaphoreBlock lock(DrawSem());
      // The parameter is the size of the coming track in MB, kept as the total for kBurnProgress.
      // An image burn has no track count and needs nothing more from this message.
      totalMB = static_cast<int>(parameter);
      if (cdTrackCount != 0) {
        char const* name =
            cdTrackNumber >= 1 && cdTrackNumber <= 99 && cdTrackNames[cdTrackNumber] != nullptr
                ? cdTrackNames[cdTrackNumber]
                : "";
        Printf(MORVU_laserFlag == 0 ? "fake burn %s to Audio CD track %d"
                                    : "burn %s to Audio CD track %d",
               name, cdTrackNumber);
        std::snprintf(line, sizeof line, "Burning Audio CD Track %d of %d", cdTrackNumber,
                      cdTrackCount);
        Area(line, nullptr, -1, -1);
        // Raised after the announcement, so cdTrackNumber - 1 is the number of tracks begun.
        cdTrackNumber++;
      }
      return;
    }
    case kBurnProgress: {
      RTXSemaphoreBlock lock(DrawSem());
      // Both figures are in MB: 175 written of a total of 700 shows as 25 percent.
      std::snprintf(line, sizeof line, "  %d of %d MB's written.", static_cast<int>(parameter),
                    totalMB);
      Printf("cdrecord status: %s", line);
      // Nothing is known of the share before a track's size came.
      int const percent =
          totalMB > 0 ? static_cast<int>(parameter * 100u / static_cast<unsigned>(totalMB)) : 0;
      Area(nullptr, line, percent, -1);
      return;
    }
    case kFixating: {
      RTXSemaphoreBlock lock(DrawSem());
      Printf("cdrecord fixating");
      Area(nullptr, "Finalizing...", -1, -1);
      return;
    }
    case kBurnComplete:
      // Clears only the provisional error set at the start; a specific error from the burner
      // survives a later success message.
      if (error.load() == kTaskIncomplete) error.store(0);
      return;
    case kBurnError:
      if (theFileSystem != nullptr) theFileSystem->UnLock(kBurner);
      if (parameter != 0) {
        Printf("cdrecord error %d", static_cast<int>(parameter));
        error.store(static_cast<int>(parameter));
      } else {
        // An error without a number still needs an entry in error, or BurnEnded would take the
        // burn for a success.
        Printf("cdrecord unspecified error");
        error.store(kPressAnyButton);
      }
      DVD_status = 0;
      operation.store(0);
      return;
    case kBurnEnded: BurnEnded(); return;
    default: return;
  }
}

// Closes the job after success or failure: releases the burner lock, settles the final error,
// frees the track names and resets the state. A watched job then reports through status, any other
// on the LCD.
void BackgroundTaskManager::BurnEnded() {
  // Sixteen characters, the length of the LCD messages below, plus the terminator. It is declared
  // outside the locked block because the failure message uses it after the lock is gone.
  char cut[17] = {};
  {
    RTXSemaphoreBlock lock(DrawSem());
    if (theFileSystem != nullptr) theFileSystem->UnLock(kBurner);
    if (cdTrackCount != 0) {
      Printf("cdrecord %d of %d tracks complete", cdTrackNumber - 1, cdTrackCount);
      // A success message isn't enough for an audio CD: every track must also have been begun.
      // With 5 tracks and cdTrackNumber at 4, only 3 were, so the task is incomplete. An error
      // already set is kept.
      if (cdTrackNumber - 1 < cdTrackCount && error.load() == 0) error.store(kTaskIncomplete);
      for (int t = 0; t < 100; t++) {
        delete[] cdTrackNames[t];
        cdTrackNames[t] = nullptr;
        cdTrackSources[t].clear();
      }
    } else {
      Printf("cdrecord complete");
    }
    if (error.load() != 0) {
      FailureText("BURN", cut);
    } else {
      Area(nullptr, "Task complete...", 100, -1);
    }
  }
  // The disc is another now: its kind is read again.
  if (SCSIDevice* drive = SCSI::Device(static_cast<unsigned>(BurnerID()))) {
    drive->MediaType(-1);
    drive->DVDBookType(-1);
  }
  bool const failed = error.load() != 0;
  // Temporary files are removed only after a success; a failed burn leaves them in place.
  if (!failed && theFileSystem != nullptr) DeleteTempSysFiles(*theFileSystem->FileBurnList());
  DVD_status = 0;
  // Must return to 0, since a nonzero count is what makes kNextTrack and BurnEnded treat a burn as
  // an audio CD.
  cdTrackCount = 0;
  operation.store(0);
  if (status.load() == kWatched) {
    // The watcher acts on the end at once: the drive is free and the area
    // off before it hears of it, and the error stays for it to read.
    {
      RTXSemaphoreBlock lock(DrawSem());
      Area(nullptr, nullptr, -1, 0);
    }
    status.store(failed ? kFailed : kCompleted);
    return;
  }
  // Leaves the final text in the area for a moment. The drawing semaphore isn't held during the
  // pause, so other drawing can go on.
  Sleep(kHalfSecond);
  if (failed)
    ControllerBusy::Get().Message("  BURN FAILED   ", cut, 0);
  else
    ControllerBusy::Get().Message(" BURN COMPLETE  ", nullptr, 0);
  // With no watcher to read the error, it is cleared once the LCD message has been given.
  error.store(0);
  RTXSemaphoreBlock lock(DrawSem());
  Area(nullptr, nullptr, -1, 0);
}
