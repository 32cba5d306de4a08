// Saving the controller's records: the dirty state after a quiet period,
// everything on request, and the system, project and preference files on
// every volume that carries them.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "control/inc/EditUndo.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

int Group2Track(int group) { return group * theQD6->TracksPerDisk(); }

// "3:" or "A:" at the front of a name: a drive prefix the project list may
// carry from an import.
char const* WithoutDrivePrefix(char const* name) {
  bool const hex = (name[0] >= '0' && name[0] <= '9') || (name[0] >= 'A' && name[0] <= 'F') ||
                   (name[0] >= 'a' && name[0] <= 'f');
  return hex && name[1] == ':' ? name + 2 : name;
}

}  // namespace

int Controller::DoSaveState(int all) {
  DoSetEditFlag(0);
  int const project = thePrefs->CurProject();
  if (projectLoadedFlag == 0 && (all != 0 || (dirtyMask & 0x01) != 0)) {
    if (dirtyMask != 0)
      Printf("SaveState( dirtyMask=%02xH ) aborted since no song was ever loaded for PROJ%02d",
             static_cast<unsigned>(dirtyMask), project);
    dirtyMask &= ~0x01u;
    return 0;
  }
  if (all != 0) return DoSaveAll(all);
  if (dirtyMask == 0) return 0;

  int result = theQD6->CheckVolumes();
  RTXSemaphoreBlock song(SongSem());
  Printf("Saving state ...");
  bool savedProject = false;
  if (result == 0 && (dirtyMask & 0x01) != 0) {
    result = SaveProject(project, 1, 0);
    if (result == 0) TimestampProject(project);
    savedProject = result == 0;
    // New audio since the project was flattened: its flatten folder no
    // longer matches it.
    if (saveFlattenedProjFlag != 0 && flattenedProjDirty != 0) {
      DeleteStaleFlattenFolder(project);
      flattenedProjDirty = 0;
    }
    saveFlattenedProjFlag = 1;
  }
  if (result == 0 && (dirtyMask & 0x02) != 0) result = SaveSystem(0);
  if (result == 0 && (dirtyMask & 0x04) != 0) result = SavePrefs(1);
  result |= theQD6->UpdateVolumes();
  // A save that found no room (a full disk) is not forgotten: what it
  // should have written stays dirty for the next save, or a take recorded
  // before it would be saved only if something else marked it again.
  // Without a volume to save on there is nothing to try again.
  if (result == 0 || theQD6->SaveVolume() == nullptr) dirtyMask = 0;
  if (result == 0) Printf(FILESYS_DebugFlag, "State saved without error");
  // Told once (1: to tell, 2: told) until a save succeeds again.
  if (result != 0 && theQD6->SaveVolume() != nullptr) {
    int32_t none = 0;
    if (saveFailedFlag.compare_exchange_strong(none, 1))
      Printf("State not saved [%s]", ErrorText(result));
  } else if (result == 0) {
    saveFailedFlag.store(0);
  }
  // The project on the disk now holds what took over the new takes' ends.
  if (result == 0 && savedProject && editUndo != nullptr) editUndo->ProjectSaved();
  // A play or record that opened the save volume for crash recovery and
  // stopped while state was dirty left it open for this save to close. A
  // save that failed (a full disk) leaves it open: the crash-recovery
  // copies then still hold what the disk does not.
  if (MORVU_useCFTFlag != 0 && doPlayOpenVol != 0 && MORVU_stressFlag == 0 && result == 0) {
    if (FileVolume* v = theQD6->SaveVolume(); v != nullptr) v->CloseForCFT();
    doPlayOpenVol = 0;
    Printf("CFT: Save State closing the volume");
  }
  return result;
}

int Controller::DoSaveAll(int text) {
  FileVolume* save = theQD6->SaveVolume();
  int result = save != nullptr ? save->CheckCache(0) : ERR_NO_VOLUME;
  RTXSemaphoreBlock song(SongSem());
  Printf("Saving all projects ...");
  int const current = thePrefs->CurProject();
  M_SetProjectFnames(current);
  if (save != nullptr && !save->IsFile(text != 0 ? M_TxtPath : M_BinPath, 0)) dirtyMask |= 0x01;
  bool const savedProject = result == 0 && (dirtyMask & 0x01) != 0;
  if (savedProject) {
    result = SaveProject(current, 1, text);
    if (result == 0) TimestampProject(current);
  }
  for (int n = 1; n <= ProjectArray::kLastProject && result == 0; n++) {
    if (n == current || !theSystem->Projects()->GetProject(n)->IsDefined()) continue;
    M_SetProjectFnames(n);
    if (save->IsFile(text != 0 ? M_TxtPath : M_BinPath, 0)) continue;
    if (LoadProject(n, 0, nullptr, 1, 0) == 0) result = SaveProject(n, 0, text);
  }
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  dirtyMask |= 0x02;
  if (result == 0) result = SaveSystem(text);
  if (result == 0 && (dirtyMask & 0x04) != 0) result = SavePrefs(1);
  result |= theQD6->UpdateVolumes();
  // A save that found no room (a full disk) is not forgotten: what it
  // should have written stays dirty for the next save, or a take recorded
  // before it would be saved only if something else marked it again.
  // Without a volume to save on there is nothing to try again.
  if (result == 0 || theQD6->SaveVolume() == nullptr) dirtyMask = 0;
  if (result == 0 && savedProject && editUndo != nullptr) editUndo->ProjectSaved();
  for (int t = 0; t < BaseChannelMask::kTracks; t++) changedTracksMask.SetTrack(t);
  DownloadChanges(theSong->StartTime());
  return result;
}

int Controller::SaveSystem(int text) {
  if (systemDamage.load() != 0) {
    Printf("System not saved: the damaged files stay until the user is told");
    return 0;
  }
  M_SetSystemFnames();
  int status = 0;
  for (int i = 0; i < kVolumes && status == 0; i++) {
    FileVolume* v = EngineVolume(i);
    if (v == nullptr) continue;
    theSystem->ClusterSize(v->BytesPerCluster());
    Printf("Saving %d:%s ...", i, text != 0 ? M_TxtPath : M_BinPath);
    status = M_SaveSystem(theSystem, v, text, M_TmpPath, M_TxtPath, M_BinPath);
    int const copy =
        M_SaveSystem(theSystem, v, text, M_RecoveryTmpPath, M_RecoveryTxtPath, M_RecoveryBinPath);
    if (status == 0) status = copy;
  }
  return status;
}

int Controller::SaveProject(int project, int useCurrentSong, int format) {
  M_SetProjectFnames(project);
  ::Song* song = useCurrentSong != 0 ? theSong : theTempSong;
  if (song == nullptr) return ERR_NO_MEMORY;
  Dual192kTrackSwap(0);
  int status = 0;
  if (format != 0) {
    if (theQD6->IsMultiProcessor()) {
      for (int g = 0; g < kGroupSystems && status == 0; g++) {
        int const first = theQD6->GroupFirstVolume(g);
        if (first < 0) continue;
        status = M_SaveSong(song, EngineVolume(first), M_TxtBackupPath, theQD6->TracksPerDisk(),
                            Group2Track(g), 1, 99);
      }
    } else {
      // A record file holds at most 24 tracks.
      int const tracks = theQD6->NumTracks() > 24 ? BaseChannelMask::kTracks : 24;
      status = M_SaveSong(song, theQD6->SaveVolume(), M_TxtBackupPath,
                          tracks < ::Song::kFileTracks ? tracks : ::Song::kFileTracks, 0, 1, 99);
    }
  }
  Project* meta = theSystem->Projects()->GetProject(project);
  for (int i = 0; i < kVolumes && status == 0; i++) {
    FileVolume* v = EngineVolume(i);
    if (v == nullptr) continue;
    int const group = theQD6->Volume2Group(i);
    ::System* local = GroupSystem(group);
    if (local != nullptr) {
      Project* entry = local->Projects()->GetProject(project);
      if (!entry->IsNamed() && meta->IsNamed()) {
        *entry = *meta;
        char name[Project::kNameSize];
        std::snprintf(name, sizeof name, "%s", WithoutDrivePrefix(meta->Name()));
        entry->Name(name);
        Printf("Creating %d:%s as '%s' ...", i, format != 0 ? M_TxtPath : M_BinPath, name);
      }
    }
    Printf("Saving %d:%s ...", i, format != 0 ? M_TxtPath : M_BinPath);
    int const first = Group2Track(group < 0 ? 0 : group);
    int const count = theQD6->TracksPerDisk();
    status = M_SaveProject(project, song, v, format, M_TmpPath, M_TxtPath, M_BinPath, count, first);
    int const copy = M_SaveProject(project, song, v, format, M_RecoveryTmpPath, M_RecoveryTxtPath,
                                   M_RecoveryBinPath, count, first);
    if (status == 0) status = copy;
    // The overview beside the project, so the next load shows it at once.
    if (status == 0 && MORVU_grafixWaveFlag != 0 && MORVU_stationFlag == 0)
      theQD6->SaveWaveEntries(1);
  }
  Dual192kTrackSwap(0);
  return status;
}

int Controller::SavePrefs(int text) {
  FileVolume* v = theQD6->OpSysVolume();
  if (v == nullptr || !v->IsMounted()) return ERR_NO_VOLUME;
  if (prefsDamage.load() != 0) {
    Printf("Prefs not saved: the damaged file stays until the user is told");
    return 0;
  }
  char tmp[kPathSize], txt[kPathSize], bin[kPathSize];
  M_PrefsPaths(v, tmp, txt, bin);
  Printf("Saving %c:%s ...", v->DriveLetter(), text != 0 ? txt : bin);
  return M_SavePrefs(thePrefs, v, text, tmp, txt, bin);
}

void Controller::TimestampProject(int project) {
  theSystem->Projects()->GetProject(project)->Timestamp();
  for (::System* local : groupSystems)
    if (local != nullptr) local->Projects()->GetProject(project)->Timestamp();
  DoDirtyState(0x02);
}

int Controller::RenameProj(int from, int to) {
  M_SetProjectFnames(from);
  char const* const files[] = {M_TxtPath, M_BinPath, M_RecoveryTxtPath, M_RecoveryBinPath};
  for (int i = 0; i < kVolumes; i++) {
    FileVolume* v = EngineVolume(i);
    if (v == nullptr) continue;
    for (int f = 0; f < 4; f++) {
      if (v->FindFile(files[f], 0) == nullptr) continue;
      char name[32];
      std::snprintf(name, sizeof name, "PROJ%02d.%s", to, (f % 2) == 0 ? "TXT" : "BIN");
      Printf("Renaming %c:%s to %s ...", v->DriveLetter(), files[f], name);
      v->RenameFile(files[f], name);
    }
  }
  return 0;
}
