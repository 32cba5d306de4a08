// Reading back the controller's records: the system record of every disk
// group joined into the one the machine uses, the preferences, and a
// project from the disks of all groups, each falling back to its recovery
// copy; and the settings a loaded record brings.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "control/inc/EditUndo.h"
#include "control/inc/ProjectFiles.h"
#include "iface/Archiver.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "iface/MIDIControl.h"
#include "model/FileMap.h"
#include "model/LocatePoint.h"
#include "model/SampleCounter.h"
#include "iface/SonyTransport.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

bool HasAny(FileVolume* v, char const* const* names, int count) {
  for (int i = 0; i < count; i++)
    if (v->IsFile(names[i], 0)) return true;
  return false;
}

// Reads one system record from the main names and, when they give nothing
// (and the file was not of another machine), from the recovery copy, each
// into a record of its own so that a failed read leaves nothing behind. A
// main file that ends early is taken only when the copy gives nothing.
int LoadOneSystem(System** out, FileVolume* v, int* convertMask, char const* recoveryText,
                  char const* emptyText, bool* damaged, bool* copyTaken) {
  *out = nullptr;
  auto attempt = [&](char const* txt, char const* bin, bool wholeOnly, int* loaded) {
    System* s = new (std::nothrow) System;
    if (s == nullptr) return static_cast<int>(ERR_NO_MEMORY);
    int const status = M_LoadSystem(s, v, txt, bin, loaded, convertMask, wholeOnly);
    if (status == 0) {
      delete *out;
      *out = s;
    } else {
      delete s;
    }
    return status;
  };
  int loaded = 0;
  int const main = attempt(M_TxtPath, M_BinPath, true, &loaded);
  int status = main;
  if (loaded == 0 && status != ERR_WRONG_OP_SYSTEM) {
    if (status != 0 && status != ERR_FILE_NOT_FOUND) Printf(recoveryText, ErrorText(status));
    status = attempt(M_RecoveryTxtPath, M_RecoveryBinPath, true, &loaded);
    bool const copyLoaded = loaded != 0;
    if (copyLoaded && main != 0 && main != ERR_FILE_NOT_FOUND) *copyTaken = true;
    if (loaded == 0 && main == ERR_END_OF_FILE) {
      Printf("%s", "Loading what the damaged file holds");
      status = attempt(M_TxtPath, M_BinPath, false, &loaded);
    }
    if (loaded == 0 && status == 0) Printf("%s", emptyText);
    // The file was there but unreadable, and its copy gave nothing whole:
    // what is used now is part of the damaged file, or defaults, which keep
    // the disk usable (the project list is found again from its files).
    if (main != 0 && main != ERR_FILE_NOT_FOUND && !copyLoaded) {
      *damaged = true;
      if (loaded == 0) {
        Printf("%s", emptyText);
        delete *out;
        *out = new (std::nothrow) System;
        status = *out != nullptr ? 0 : static_cast<int>(ERR_NO_MEMORY);
      }
    }
  }
  return status;
}

}  // namespace

void Controller::DeleteGroupSystems() {
  for (::System*& s : groupSystems) {
    delete s;
    s = nullptr;
  }
}

int Controller::LoadSystem() {
  RTXSemaphoreBlock song(SongSem());
  M_SetSystemFnames();
  DeleteGroupSystems();
  char const* const names[] = {M_TxtPath, M_BinPath, M_RecoveryTxtPath, M_RecoveryBinPath};
  int groups = 0;
  bool damaged = false;
  bool copyTaken = false;
  char recovery[64], empty[64];
  for (int i = 0; i < kVolumes; i++) {
    FileVolume* v = EngineVolume(i);
    if (v == nullptr || theQD6->Volume2Disk(i) != 0 || !HasAny(v, names, 4)) continue;
    int const group = theQD6->Volume2Group(i);
    if (group < 0 || group >= kGroupSystems) continue;
    ::System* local = nullptr;
    std::snprintf(recovery, sizeof recovery, "LoadSystem(local=%d): Attempting recovery [%%s]", i);
    std::snprintf(empty, sizeof empty, "Empty system assumed. (local=%d)", i);
    if (LoadOneSystem(&local, v, &convertMask, recovery, empty, &damaged, &copyTaken) != 0 ||
        local == nullptr) {
      delete local;
      continue;
    }
    delete groupSystems[group];
    groupSystems[group] = local;
    groups++;
  }
  ::System* meta = nullptr;
  int status = LoadOneSystem(&meta, theQD6->SaveVolume(), &convertMask,
                             "LoadSystem: Attempting recovery [%s]", "Empty system assumed.",
                             &damaged, &copyTaken);
  systemCopyTaken.store(copyTaken && !damaged ? 1 : 0);
  if (copyTaken && !damaged) Printf("System record damaged: its recovery copy read in its place");
  if (damaged && systemDamage.exchange(1) == 0)
    Printf("System record damaged and its copy too: defaults used, the files kept until told");
  if (status == 0 && meta == nullptr) status = ERR_NO_MEMORY;
  for (int g = 0; g < kGroupSystems && status == 0; g++)
    if (groupSystems[g] != nullptr)
      meta->Projects()->Merge(groupSystems[g]->Projects(), groups >= 2 ? g : -1);
  if (status != 0) {
    delete meta;
  } else {
    delete theSystem;
    theSystem = meta;
  }
  if (status == 0 && convertMask == 0) CheckProjectList();
  return status;
}

int Controller::CheckProjectList() {
  emptyProjectCount = 0;
  unknownProjectCount = 0;
  constexpr int kProjects = ProjectArray::kSlots;
  struct Found {
    bool any = false;
    char path[32] = {};
  };
  static Found found[kGroupSystems][kProjects];
  for (auto& group : found)
    for (Found& f : group) f = Found();
  // The recovery folder first, so that a file in the projects folder is the
  // one recorded for its number.
  char const* const folders[] = {"\\RECOVERY", "\\PROJECTS"};
  for (int i = 0; i < kVolumes; i++) {
    FileVolume* v = EngineVolume(i);
    if (v == nullptr || theQD6->Volume2Disk(i) != 0) continue;
    int const group = theQD6->Volume2Group(i);
    if (group < 0 || group >= kGroupSystems) continue;
    for (int f = 0; f < 2; f++) {
      Directory* dir = f == 0 ? theQD6->RecoveryDir(i) : theQD6->ProjectDir(i);
      bool const loaded = dir == nullptr;
      if (loaded) {
        char pattern[32];
        std::snprintf(pattern, sizeof pattern, "%s\\*.*", folders[f]);
        dir = v->LoadDir(pattern);
      }
      if (dir == nullptr) continue;
      for (int e = 0; e < dir->EntryCount(); e++) {
        DirEntry const* entry = dir->Entry(e);
        if (entry == nullptr || entry->IsEmpty() || entry->IsLongFilename() || entry->IsSubdir() ||
            entry->IsVolume())
          continue;
        char name[9] = {}, ext[4] = {};
        for (int c = 0; c < 8 && entry->Name()[c] > ' '; c++) name[c] = entry->Name()[c];
        for (int c = 0; c < 3 && entry->Ext()[c] > ' '; c++) ext[c] = entry->Ext()[c];
        int n = 0;
        if (std::strncmp(name, "PROJ", 4) != 0 || std::sscanf(name, "PROJ%d", &n) != 1) continue;
        if (n < 1 || n >= kProjects) continue;
        found[group][n].any = true;
        std::snprintf(found[group][n].path, sizeof found[group][n].path, "%s\\%s.%s", folders[f],
                      name, ext);
      }
      if (loaded) dir->DecLockCount();
    }
  }
  for (int n = 1; n < kProjects; n++) {
    bool countedEmpty = false, countedUnknown = false;
    for (int g = 0; g < kGroupSystems; g++) {
      ::System* local = groupSystems[g];
      if (local == nullptr) continue;
      Project* entry = local->Projects()->GetProject(n);
      int const first = theQD6->GroupFirstVolume(g);
      if (entry->IsDefined() && !found[g][n].any) {
        Printf("Empty Proj=%02d Name='%s': No %d:%s%02d.* found", n, entry->Name(), first,
               "\\PROJECTS\\PROJ", n);
        if (!countedEmpty) emptyProjectCount++;
        countedEmpty = true;
      } else if (!entry->IsDefined() && found[g][n].any) {
        Printf("Missing Proj=%02d found on volID=%d:", n, first);
        if (!countedUnknown) unknownProjectCount++;
        countedUnknown = true;
        int const version = local->Projects()->MaxGroupVersion("UNKNOWN");
        entry->Name("UNKNOWN");
        entry->Timestamp();
        if (version > 0) entry->Version(version + 1);
        FileVolume* v = first >= 0 ? EngineVolume(first) : nullptr;
        if (v != nullptr) {
          ::Song* probe = new (std::nothrow)::Song(SampleNumber(0), 0, nullptr);
          if (probe == nullptr) {
            Printf("ASSERT: tempSong");
          } else {
            if (M_LoadSong(probe, v, found[g][n].path, 24, 0) == 0 && probe->Name()[0] != 0) {
              Printf("recover proj name %s from %s", probe->Name(), found[g][n].path);
              entry->Name(probe->Name());
            }
            delete probe;
          }
          theQD6->SetFileParameters(0, 0);
        }
        Project* meta = theSystem->Projects()->GetProject(n);
        if (!meta->IsDefined()) *meta = *entry;
      }
    }
  }
  return 0;
}

namespace {

// The server settings the preferences hold are the network drive's from
// the start, as they were when saved; the login is never saved, so the
// first mount still asks for it. A live record already set is kept.
void ServerFromPrefs(Prefs const* prefs) {
  if (prefs == nullptr || theFileSystem == nullptr) return;
  ::NetVolume* volume = theFileSystem->NetVolume(0);
  if (volume == nullptr || volume->Server()->ValidDataFlag() != 0) return;
  NetServer* server = volume->Server();
  // The protocol has a default of its own (FTP): on a machine whose server
  // was never set up, the server chain follows it too (it went on as CIFS,
  // and its save switched the preference to CIFS).
  server->Protocol(prefs->NetworkTransferProtocolFlag());
  if (prefs->NetworkServerConfiguredFlag() == 0) return;
  std::string address = prefs->NetworkServerIP(), group = prefs->NetworkClientWorkgroup(),
              name = prefs->NetworkServerName(), share = prefs->NetworkServerShare();
  server->Protocol(prefs->NetworkTransferProtocolFlag());
  server->ServerIP(address.data());
  server->ClientWorkgroup(group.data());
  server->ServerName(name.data());
  server->ServerShare(share.data());
  server->ValidUserLoginFlag(0);
  server->ValidDataFlag(1);
}

}  // namespace

int Controller::LoadPrefs() {
  FileVolume* v = theQD6->OpSysVolume();
  if (v == nullptr || !v->IsMounted()) {
    Printf("Prefs not loaded since no volume is mounted");
    return 0;
  }
  char tmp[kPathSize], txt[kPathSize], bin[kPathSize];
  M_PrefsPaths(v, tmp, txt, bin);
  int loaded = 0;
  int status = M_LoadPrefs(thePrefs, v, txt, bin, &loaded);
  // A save stopped between removing the old file and the rename leaves only
  // its ".TMP" file, which is whole by then (it is written out first).
  if (loaded == 0 && status == 0 && v->IsFile(tmp, 0))
    status = M_LoadPrefs(thePrefs, v, tmp, nullptr, &loaded);
  if (loaded != 0) {
    ServerFromPrefs(thePrefs);
    return 0;
  }
  if (status == 0 || status == ERR_FILE_NOT_FOUND) {
    Printf("Default preferences assumed.");
    ServerFromPrefs(thePrefs);
    return ERR_FILE_NOT_FOUND;
  }
  Printf("Can't load %c:%s [%s]. Default preferences assumed.", v->DriveLetter(), txt,
         ErrorText(status));
  thePrefs->Reset();
  ServerFromPrefs(thePrefs);
  // The damaged file stays until the user has been told.
  prefsDamage.store(1);
  return 0;
}

void Controller::PrefsDamageTold() {
  // The defaults in use are what the next save writes.
  if (prefsDamage.exchange(0) != 0) DirtyState(0x04);
}

void Controller::SystemDamageTold() {
  if (systemDamage.exchange(0) != 0) DirtyState(0x02);
}

// A load's file-map errors counted against the project and shown as locate
// points where audio was lost, as many as the song has room for.
void Controller::MarkMappingErrors(::Song* song, FileMap* map, int g, int project) {
  Printf("%d: PROJ%02d loaded with %04xH mapping errors", g, project,
         static_cast<unsigned>(map->ErrorCount()));
  theSystem->Projects()->GetProject(project)->AddErrorCount(map->ErrorCount());
  for (int e = 0; e < map->LoggedErrorCount() && song->NumPoints() <= 107; e++) {
    int track = -1;
    SampleNumber at(0);
    map->GetLoggedError(e, &track, &at);
    char name[24];
    if (track >= 0)
      std::snprintf(name, sizeof name, "LostTrk%d", track + 1);
    else
      std::snprintf(name, sizeof name, "Lost");
    LocatePoint* point = new (std::nothrow) LocatePoint(at, song->NextFreePoint(), name);
    if (point != nullptr) song->AddPoint(point);
  }
}

int Controller::LoadProject(int project, int current, FileMap* map, int missingIsError, int mode) {
  RTXSemaphoreBlock songLock(SongSem());
  if (current != 0) {
    ShowProject(project);
    NewSong();
    NewTempSong();
  } else {
    NewTempSong();
  }
  ::Song* song = current != 0 ? theSong : theTempSong;
  projectLoadedFlag = 1;
  M_SetProjectFnames(project);

  int status = 0;
  int loadedAny = 0;
  int replaceSong = 1;
  int loadMode = 0;
  long otherRate = 0;
  unsigned long clusterBytes = 0;
  bool mapped = false;
  bool copyTaken = false;
  // A restore maps the archived file identifiers to the restored files.
  if (mode == 2) map = theArchiver != nullptr ? theArchiver->RestoreMap() : nullptr;
  for (int g = 0; g < kGroupSystems && status == 0; g++) {
    int count = theQD6->TracksPerDisk();
    int first = g * count;
    int group = g;
    if (mode == 2 && !theQD6->IsMultiProcessor()) {
      first = 0;
      // A record file holds at most 24 tracks.
      count = theQD6->NumTracks() > 24 ? BaseChannelMask::kTracks : 24;
      if (count > ::Song::kFileTracks) count = ::Song::kFileTracks;
    }
    if (mode == 2) group = -1;
    if (first + count > BaseChannelMask::kTracks) continue;
    int const volume = theQD6->GroupFirstVolume(g);
    FileVolume* v = volume >= 0 ? EngineVolume(volume) : nullptr;
    if (v == nullptr) continue;
    if (clusterBytes == 0) clusterBytes = v->BytesPerCluster();
    // A 24-track project read from the first group already holds them all;
    // the other groups read only their recovery copies.
    int const groupMode = loadMode == 1 && mode == 0 ? 1 : mode;
    char const* txt = nullptr;
    char const* bin = nullptr;
    if (groupMode == 0) {
      txt = M_TxtPath;
      bin = M_BinPath;
    } else if (groupMode == 2 && v->IsFile(M_TxtRestorePath, 0)) {
      txt = M_TxtRestorePath;
    }
    // A failed read straight into the song leaves part of it there: the
    // next read starts from an empty song again, so nothing is mixed.
    int const replaceBefore = replaceSong;
    auto startAgain = [&] {
      if (replaceBefore == 0) return;
      song->Reset(1);
      replaceSong = 1;
    };
    int here = 0;
    int mainStatus = 0;
    if (txt != nullptr || bin != nullptr)
      mainStatus = status =
          M_LoadProject(song, project, v, txt, bin, count, first, group, &loadedAny, &here,
                        &replaceSong, &loadMode, &otherRate, groupMode == 0);
    if (here == 0 && status != ERR_WRONG_OP_SYSTEM && groupMode != 2) {
      if (status != 0 && status != ERR_FILE_NOT_FOUND)
        Printf("LoadProject(%d): Attempting recovery [%s]", project, ErrorText(status));
      if (status != 0) startAgain();
      status =
          M_LoadProject(song, project, v, M_RecoveryTxtPath, M_RecoveryBinPath, count, first, group,
                        &loadedAny, &here, &replaceSong, &loadMode, &otherRate, groupMode == 0);
      if (here != 0 && mainStatus != 0 && mainStatus != ERR_FILE_NOT_FOUND) copyTaken = true;
      // Neither is whole: the main file loads with what it holds.
      if (here == 0 && mainStatus == ERR_END_OF_FILE) {
        Printf("LoadProject(%d): loading what %s holds", project, bin);
        startAgain();
        status = M_LoadProject(song, project, v, txt, bin, count, first, group, &loadedAny, &here,
                               &replaceSong, &loadMode, &otherRate, false);
      }
    }
    if (status == 0 && here != 0 && map != nullptr && map->Count() > 0) {
      mapped = true;
      map->ResetErrorCounts();
      song->Map(map, count, first);
      if (map->ErrorCount() > 0) MarkMappingErrors(song, map, g, project);
    }
    if (mode == 2 && MORVU_grafixWaveFlag != 0) {
      song->WaveFormFlag(1);
      if (theArchiver == nullptr || theArchiver->WaveformFlag() == 0)
        song->WaveNoiseFloor(static_cast<unsigned char>(thePrefs->DefaultWaveNoiseFloor()));
    }
  }
  if (loadedAny == 0 && status == 0) status = ERR_FILE_NOT_FOUND;
  // What the user is told of is the current project's.
  if (current != 0) projectCopyTaken.store(copyTaken && status == 0 ? 1 : 0);
  if (copyTaken && status == 0)
    Printf("Project %d damaged: its recovery copy read in its place", project);
  if (loadedAny == 0 && (status != ERR_FILE_NOT_FOUND || missingIsError != 0))
    Printf("Can't load %s [%s]", M_TxtPath, ErrorText(status));
  if (loadedAny == 0 && missingIsError == 0 && status == ERR_FILE_NOT_FOUND) status = 0;

  if (status != 0 && status != ERR_FILE_NOT_FOUND) {
    Printf("***Load project %d failed rc %d [%s]", project, status, ErrorText(status));
    // A new current song clears the project-loaded flag: nothing is saved
    // over the files that failed until a project loads again.
    if (current != 0)
      NewSong();
    else
      NewTempSong();
    theQD6->SetFileParameters(0, 0);
  } else if (current != 0) {
    Printf("***Loaded project %d", project);
    theQD6->SetFileParameters(0, 0);
    // The song is what the disk holds: reclaim keeps to it until a save.
    if (editUndo != nullptr) editUndo->ProjectLoaded();
  } else {
    Printf("***Pseudo-loaded project %d", project);
    theQD6->SetFileParameters(static_cast<int>(clusterBytes), theTempSong->AudioFormat());
  }
  Dual192kTrackSwap(0);
  if (status == 0 && theQD6->MountedFlag() != 0) {
    if (firstLoadDone == 0) theQD6->SetBiphaseCounter(song->StartTime());
    firstLoadDone = 1;
    Project const* entry = theSystem->Projects()->GetProject(project);
    song->Name(entry->Name());
    song->Reel(entry->Reel());
    song->Version(entry->ReelVersion());
  }
  if (status == 0 && mapped) status = SaveProject(project, current, 0);
  if (status == 0 && MORVU_lowMemLimit > 0) {
    long const freeKB = static_cast<long>(RTXMemory::AvailableMemory() / 1024);
    if (freeKB < MORVU_lowMemLimit) {
      Printf("Low memory! FREE=%3ldKB", freeKB);
      return ERR_NO_MEMORY;
    }
  }
  if (status == 0 && otherRate != 0) {
    Printf("Sample Rate Mismatch: Use %ld, but also found %ld", song->SampleRate(), otherRate);
  }
  if (status == ERR_AUDIO_FORMAT_MISMATCH) Printf("Audio Format Mismatch");
  return status;
}

int Controller::ResetSystemAndSong(int newSong) {
  RTXSemaphoreBlock songLock(SongSem());
  dirtyMask = 0;
  int status = LoadSystem();
  if (status == ERR_FILE_NOT_FOUND) status = 0;
  RecallSystemSettings();
  if (newSong != 0) {
    NewSong();
  } else {
    theSong->Reset(1);
    for (int t = 0; t < BaseChannelMask::kTracks; t++) changedTracksMask.SetTrack(t);
  }
  projectLoadedFlag = 0;
  if (status == 0) {
    Update();
    theQD6->UpdateVolumes();
  } else if (theQD6->MountedFlag() != 0) {
    theQD6->Unmount(0);
  }
  ReCue();
  return status;
}

void Controller::LoadStartupRecords() {
  RTXSemaphoreBlock draw(theGrafix != nullptr ? theGrafix->DrawSem() : nullptr);
  LoadPrefs();
  RecallPrefs();
  RecallSystemSettings();
  NewTempSong();
  NewSong();
  // Forced: the track counts, the counters and the engine's channel layout
  // follow the rate even when it is the one already in force.
  DoSampleRate(theSong->SampleRate(), 1);
  RecallProjectSettings();
  Update();
}

void Controller::RecallPrefs() {
  Song::DefaultSampleRate(thePrefs->DefaultSampleRate());
  Song::DefaultSmpteRate(thePrefs->DefaultSmpteRate());
  int const code = thePrefs->DefaultSmpteRate();
  Song::DefaultVideoRate(code == 0 ? 4 : code == 1 ? 2 : code == 4 || code == 5 ? 1 : 0);
  Song::DefaultAudioFormat(thePrefs->DefaultAudioFormat());
  Song::DefaultTimecodeFormat(thePrefs->DefaultTimecodeFormat());
  Song::DefaultBiphaseRate(thePrefs->DefaultBiphaseRate());
  Song::DefaultStartMask(thePrefs->DefaultStartMask());
  Song::DefaultFFOAOffset(thePrefs->DefaultFFOAOffset());
  Song::DefaultUndoDimension(thePrefs->UndoDimension());
  Song::DefaultWaveNoiseFloor(static_cast<unsigned char>(thePrefs->DefaultWaveNoiseFloor()));
  Song::DefaultClusterFillRatio(thePrefs->DefaultClusterFillRatio());
  DoSyncOutput(thePrefs->SyncOutput());
  DoSyncFrames(thePrefs->SyncFrames());
  DoAudioLevel(thePrefs->AudioLevel());
  DoXfadeTime(5, 5, 5, 5);
  DoSoloMode(thePrefs->SoloMode());
  AutoPunchFlag(thePrefs->AutoPunchFlag());
  DoAutoInputFlag(thePrefs->AutoInputFlag());
  DoWriteVerifyFlag(thePrefs->WriteVerifyFlag());
  DoSuperReclaimFlag(thePrefs->SuperReclaimFlag());
  SnapMode(thePrefs->SnapMode());
  MIDI_EnableMMC(thePrefs->MMCEnableFlag());
  SonyTransceiverEnable(thePrefs->SonyEnableFlag());
  int const config = theQD6->IsMultiProcessor() ? 6 : thePrefs->DiskConfig();
  Printf("Initial disk config = %d", config);
  DoDiskConfig(config);
  for (int id = 0; id <= 6; id++) {
    bool const enabled = thePrefs->IsDiskIDEnabled(id);
    FileSystem::EnableDiskID(id, enabled ? 1 : 0);
    if (!enabled) Printf("Ignore Disk ID=%d on Scan", id);
  }
}

void Controller::RecallSystemSettings() {
  DoVariSpeedFlag(0);
  cycleFlag = 0;
  DoPreRollFlag(0);
  DoRecSafeFlag(0);
  DoSetEditFlag(0);
}

void Controller::RecallProjectSettings() {
  RTXSemaphoreBlock songLock(SongSem());
  DoSmpteRate(theSong->SmpteRate());
  // A chase follows the project's timecode (the film counter in biphase
  // sync); the timecode format screen changes it with the project.
  timecodeReference = SyncSource() == 8 ? 3 : SyncTimecodeSource();
  SampleNumber offset = theSong->SyncOffset();
  DoSyncOffset(&offset, theSong->SyncSignFlag());
  if (mtmCounter != nullptr) {
    mtmCounter->BeatsPerTenMinutes(theSong->BeatsPerTenMinutes());
    mtmCounter->BeatsPerBar(theSong->BeatsPerBar());
    mtmCounter->BeatsPerWholeNote(theSong->BeatsPerWholeNote());
  }
  DoAudioFormat(theSong->AudioFormat());
  DoSampleRate(theSong->SampleRate(), 0);
  DoVariSpeedFlag(theSong->VariSpeedFlag());
  SampleNumber start = theSong->StartTime();
  DoStartTime(&start);
  DoPreRollFlag(theSong->PreRollFlag());
  displayMode = theSong->DisplayMode();
  RegionList::ClusterFillRatio(static_cast<int>(theSong->FileFlattenMungeRatio() & 0xFF));
  DoSetDigitalIO();
  for (int t = 0; t < BaseChannelMask::kTracks; t++) changedTracksMask.SetTrack(t);
  if (theGrafix != nullptr) {
    theGrafix->ChangeNames();
    theGrafix->ChangePoints();
  }
}
