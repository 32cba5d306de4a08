// FORMAT DISK: a whole device formatted by the background task manager.
#include "dialog/disk/FormatDeviceDialogs.h"

#include <cstdio>

#include "Controller.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

namespace {

int Closing(Dialog const* dialog, char const* line0, char const* line1) {
  return dialog->Message(line0, line1, 1);
}

}  // namespace

// The SCSI disks are listed beside the optical drives: the disks are what
// this screen formats and refuses while they are in use.
FormatDeviceDialog::FormatDeviceDialog(int itemValue, int popLevels)
    : ArchiveDeviceDialog(popLevels, 3, false, false, false, false, true, true, false,
                          "FORMAT DISK:"),
      itemValue(itemValue) {}

int FormatDeviceDialog::Accept() {
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  Prefs* const prefs = ThePrefs();
  int const id = prefs != nullptr ? prefs->ArchiveDevice() : -1;
  int const beosId = prefs != nullptr ? prefs->BeOSDevice() : 0;
  FileVolume* const volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
  if (id == FileSystem::kNetworkID) return Closing(this, " CAN'T FORMAT ", " NETWORK DRIVE ");
  bool const scsi = FileSystem::IsSCSI(id);
  bool haveExplorer = false;
  if (scsi) {
    if (theQD6 != nullptr && theQD6->IsMountedAudioVolume(id) != 0)
      return Closing(this, " CAN'T FORMAT ", " A MOUNTED DISK ");
    if (volume != nullptr && !volume->IsMounted()) volume->Mount(1);
    haveExplorer = theFileSystem->SCSIExplr(id) != nullptr;
  } else if (beosId > 0 && theFileSystem != nullptr) {
    haveExplorer = theFileSystem->BootExplr(beosId) != nullptr;
  }
  if (!haveExplorer || volume == nullptr)
    return Closing(this, " NO DISK FOUND  ", "PRESS ANY BUTTON");

  bool const hostDVD = FileSystem::IsHostConnectedDVD(id);
  char question[24];
  if (hostDVD) {
    if (DVD_status != 0) {
      ShowDVDStatus();
      return Closing(this, "   TRY LATER    ", " TASK RUNNING!  ");
    }
    std::snprintf(question, sizeof question, "%s",
                  theFileSystem->IsDVD_RAM(id) ? "FORMAT DVD-RAM?"
                  : theFileSystem->IsBD_RE(id) ? "FORMAT BD-RE?"
                                               : "FORMAT DISK?");
  } else {
    if (prefs != nullptr && !prefs->IsDiskIDEnabled(id)) {
      char line[24];
      std::snprintf(line, sizeof line, "   DISK ID: %X", id);
      return Closing(this, line, "  IS DISABLED  ");
    }
    std::snprintf(question, sizeof question, "FORMAT DISK %c?", FileSystem::VolumeToLetter(id));
  }
  if (Confirm(question, 0, "NO", "YES") != 1)
    return Closing(this, "FORMAT CANCELLED", "PRESS ANY BUTTON");

  if (hostDVD) {
    BlinkOpBlock block(this, "   UNMOUNTING   ");
    Printf("unmount host vol %X", id);
    theFileSystem->UnMountDVDVolumes();
  }
  int hadVolume = 0;
  int deviceType = 0;
  {
    BlinkOpBlock block(this, "    CHECKING    ");
    int check = 0;
    if (scsi) {
      unsigned long blocks = 0;
      unsigned short sectorSize = 0;
      check = SCSI::CheckDrive(static_cast<unsigned>(id), &blocks, &sectorSize, &deviceType, 0);
      if (check != 0) deviceType = 0;
    }
    if (check == 0) {
      int const m = volume->Mount(0);
      if (m == ERR_NO_VOLUME) {
        Printf("No volume to init");
      } else if (m == 0) {
        hadVolume = 1;
        volume->Unmount(0);
      }
    }
  }
  if (!scsi) return Continue();
  if (deviceType != 0 && deviceType != 5 && deviceType != 7)
    return Closing(this, "NOT IMPLEMENTED", "PRESS ANY BUTTON");
  // With the chooser's levels, so that the end of the format closes both.
  theDialogManager->PushDialog(new FormatTypeDialog(id, hadVolume, PopLevels() + 1));
  return Continue();
}

int FormatTypeDialog::Accept() {
  bool go = hadVolume == 0 || Confirm("ERASE OLD DATA?", 0, "NO", "YES") == 1;
  if (theGrafix != nullptr && theGrafix->BackgroundTaskLCDOnFlag() != 0) {
    if (BackgroundTaskManager::Status() == BackgroundTaskManager::kFailed) {
      theGrafix->BackgroundTaskLCDOnFlag(0);
      BackgroundTaskManager::Status(BackgroundTaskManager::kIdle);
    } else {
      return Message("   TRY LATER    ", " TASK RUNNING!  ", 1);
    }
  }
  if (!go) {
    if (FileSystem::IsHostConnectedDVD(volumeId) && theFileSystem != nullptr) {
      BlinkOpBlock block(this, "    MOUNTING    ");
      Printf("remount host vol %X", volumeId);
      theFileSystem->MountAllHostVolumes();
    }
    return Message("FORMAT CANCELLED", "PRESS ANY BUTTON", 1);
  }
  if (theBackgroundTaskManager != nullptr)
    theBackgroundTaskManager->QueueEvent(
        MorvuEvent(BackgroundTaskManager::kFormat, static_cast<uint32_t>(Value())), 0);
  return Message("FORMATTING DISK:", "PRESS ANY BUTTON", 1);
}
