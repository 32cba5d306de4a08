// Bringing the audio disks into use and out of it: mount, unmount, shut-down
// with everything saved, and moving all audio of the project in time.
#include <cstdio>

#include "Drivers/audio/Audio.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "control/inc/SongLock.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "control/ControlShared.h"

namespace {

void (*M_longOpText)(LongOpBlock*, char const*) = nullptr;

void ShowProgress(LongOpBlock* progress, char const* text) {
  if (progress != nullptr && M_longOpText != nullptr) M_longOpText(progress, text);
}

}  // namespace

void Controller::LongOpTextHook(void (*show)(LongOpBlock*, char const*)) { M_longOpText = show; }
void Controller::LongOpText(LongOpBlock* progress, char const* text) {
  ShowProgress(progress, text);
}

int Controller::SaveBeforeReset() {
  // Reloading the system starts a clean dirty mask: what is still unsaved
  // is written first, or it would be lost.
  if (dirtyMask == 0 || theQD6->MountedFlag() == 0) return 0;
  return DoSaveState(0);
}

int Controller::DoMount(int) {
  convertMask = 0;
  ControllerLink::Get().Mount(0, 0, 0);
  MorvuLinkBlock block;
  int status = 0;
  bool failed = false;
  if (theQD6->MountedFlag() != 0) {
    SaveBeforeReset();
  } else {
    DoStop();
    if (diskConfig != 6 && theQD6->IsMultiProcessor()) {
      Printf("Auto-switching to MORVU 48 mode ...");
      DoDiskConfig(6);
    }
    ShareDiskPrefs();
    status = theQD6->Mount();
    failed = status != 0;
    if (!failed) {
      // Text project files or unfinished recordings on a disk: its project
      // list is converted before it is checked.
      char const* const patterns[] = {"\\PROJECTS\\PROJ*.TXT", "\\RECOVERY\\PROJ*.TXT",
                                      "\\AUDIO\\*.~ND"};
      for (int i = 0; i < kVolumes; i++) {
        FileVolume* v = theQD6->Volume(i);
        if (v == nullptr) continue;
        for (char const* pattern : patterns) {
          if (!v->IsFile(pattern, 0)) continue;
          convertMask |= 0x01;
          Printf("Converting systems due to %X:\\%s", i, pattern + 1);
        }
      }
      FileVolume* save = theQD6->SaveVolume();
      if ((save == nullptr || !save->IsMounted()) && QD6_FakeFlag == 0) {
        failed = true;
      } else if (save != nullptr) {
        SampleNumber const last(static_cast<long long>(save->SamplesPerCluster()) - 1);
        maxSlipSamples = static_cast<int32_t>(
            theAudio != nullptr ? theAudio->EditBoundary(last, 0).Sample() : last.Sample());
        Printf("***Setting maximum slip samples to %xH", static_cast<unsigned>(maxSlipSamples));
      }
    }
  }
  if (failed) {
    DoUnmount(0, 0);
    if (status == 0) status = ERR_UNKNOWN;
  }
  thePrefs->BeOSDevice(-1);
  SavePrefs(1);
  if (status == 0) status = ResetSystemAndSong(1);
  // The disk's map beside the system files, for the dialogs to show.
  FileVolume* const save = theQD6->SaveVolume();
  if (!failed && save != nullptr) {
    DefaultDiskNotesFileName(save->VolumeID());
    DiskNotesFormat(0);
    char path[kNotesPathSize];
    DiskNotesHostPath(path, sizeof path, ".TXT");
    if (path[0] != 0) {
      if (theFileSystem->IsFile(path, 0)) theFileSystem->RemoveFile(path);
      DoMakeDiskNotesDoc(path, false);
    }
  }
  return status;
}

int Controller::DoUnmount(int eject, int writeNotes) {
  FileVolume* const save = theQD6->MountedFlag() != 0 ? theQD6->SaveVolume() : nullptr;
  int const volumeId = save != nullptr ? save->VolumeID() : -1;
  int status = 0;
  unsavedStatus = 0;
  if (theQD6->MountedFlag() != 0) {
    DoStop();
    unsavedStatus = SaveBeforeReset();
    if (unsavedStatus != 0) {
      // What the save could not write (a full disk) is still in the
      // crash-recovery copies: the disk stays open for them, so the next
      // start puts the takes back, and the last good project files stay.
      Printf("Unmount: state not saved [%s]; the disk stays open for record recovery",
             ErrorText(unsavedStatus));
      doPlayOpenVol = 0;
    }
    RTXSemaphoreBlock song(SongSem());
    // The disk leaves with its own map.
    if (writeNotes != 0 && volumeId >= 0) {
      char folder[FileSystem::kPathSize];
      DiskNotesDiskFolder(folder, sizeof folder, volumeId);
      if (!theFileSystem->IsFile(folder, 0)) theFileSystem->CreateDir(folder, 16, true);
      char path[kNotesPathSize];
      std::snprintf(path, sizeof path, "%s/%s%s", folder, DiskNotesFileName(), ".TXT");
      if (theFileSystem->IsFile(path, 0)) theFileSystem->RemoveFile(path);
      DoMakeDiskNotesDoc(path, false);
    }
    status = theQD6->Unmount(eject);
    // What the unmount could not write is not saved either.
    if (unsavedStatus == 0) unsavedStatus = status;
  }
  if (status == 0) status = ResetSystemAndSong(0);
  NewTempSong();
  // The copy beside the system files described the disk that has gone.
  if (theQD6->MountedFlag() == 0 && writeNotes != 0 && volumeId >= 0) {
    DefaultDiskNotesFileName(volumeId);
    DiskNotesFormat(0);
    for (char const* extension : {".TXT", ".PDF"}) {
      char path[kNotesPathSize];
      DiskNotesHostPath(path, sizeof path, extension);
      if (path[0] == 0 || !theFileSystem->IsFile(path, 0)) continue;
      Printf("Delete %s", path);
      theFileSystem->RemoveFile(path);
    }
  }
  return status;
}

int Controller::DoShutdown(LongOpBlock* progress, int saveFlags, int eject, int writeNotes) {
  RTXSystem::SyncCommand();
  ControllerLink::Get().Mount(1, eject, saveFlags);
  MorvuLinkBlock block;
  DoStop();
  if ((saveFlags & 0x8000) != 0) theQD6->MonitorMute(0);
  int const flags = saveFlags & 0x3FFF;
  ShowProgress(progress, "  SAVING STATE  ");
  DoSaveState(flags);
  if (flags != 0 && theQD6->MountedFlag() != 0) {
    DoMakeAllProjNotesDocs(progress);
    DoMakePortable(progress);
  }
  ShowProgress(progress, "   UNMOUNTING   ");
  return DoUnmount(eject, writeNotes);
}

int Controller::DoMoveAudio(SampleNumber* delta) {
  if (delta == nullptr) return 0;
  if (theAudio != nullptr) *delta = theAudio->EditBoundary(*delta, 0);
  ControllerLink::Get().MoveAudio(*delta);
  MorvuLinkBlock block;
  DoStop();
  DoResetUndo(0);
  theSong->MoveAudio(*delta);
  DoDefineLocatePoints();
  // The moved song is the project's from now on.
  DoDirtyState(0x01);
  Printf("MoveAudio: deltaSamples=%09llxH", static_cast<unsigned long long>(delta->Sample()));
  ReCue();
  return 0;
}
