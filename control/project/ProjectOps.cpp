// Operations on the project list: going to a project, copying, taking a new
// project per recording, swapping, deleting, naming and erasing everything;
// the two song objects they load into; re-cueing and the project digits.
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "ErrorCodes.h"
#include "FileID.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/CFTManager.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Clipboard.h"
#include "model/FileMap.h"
#include "model/SampleCounter.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

// Bit 23 is 0x00800000. DoDeleteProject leaves a file on disk when its ID has this bit: 0x00800012
// is kept, while 0x00000012 goes on to the clipboard test.
constexpr uint32_t kLibraryBit = 1u << 23;

void ChangeStatus() {
  if (theGrafix != nullptr) theGrafix->ChangeStatus();
}

// The slaves' track counts, their first tracks set and their track names
// fetched, each step waited for.
void SlaveTracks(ControllerLink& link) {
  link.WaitForSlaves(2, 0);
  link.GetLogicalTrackCount();
  link.WaitForSlaves(2, 0);
  link.SetSlavesFirstTrack();
  link.WaitForSlaves(2, 0);
  link.GetSlaveTrackNames();
}

}  // namespace

// ---- the two songs ------------------------------------------------------------------------------

void Controller::NewSong() {
  ::Song* fresh = new (std::nothrow)::Song(SampleNumber(0), 0, nullptr);
  // The allocation comes before any change, so that when memory runs out the old song, the
  // engine's region lists and the loaded flag all stay as they were.
  if (fresh == nullptr) {
    Printf("ASSERT: theSong");
    return;
  }
  // The engine holds the old song's lists until the next download.
  for (int t = 0; t < BaseChannelMask::kTracks; t++) theQD6->SetRegionList(t, nullptr);
  // The new song is in place before the old one goes, under the song lock
  // the display's passes read it with: nothing finds a deleted song.
  {
    // DoEraseAll calls NewSong while it already holds SongSem, so the semaphore has to let the
    // same task take it a second time.
    RTXSemaphoreBlock lock(SongSem());
    ::Song* const old = theSong;
    theSong = fresh;
    delete old;
  }
  // Position, change mask and loaded flag must follow the new song. With the tracks all marked,
  // the next DownloadChanges replaces the null lists set above. A projectLoadedFlag of 0 makes
  // LeaveProject skip its undo reset.
  curSample = theSong->StartTime();
  for (int t = 0; t < BaseChannelMask::kTracks; t++) changedTracksMask.SetTrack(t);
  projectLoadedFlag = 0;
  Printf("NewSong");
}

// Replaces the scratch song that LoadProject fills when its second argument is 0. It takes no lock
// and leaves the engine's lists and the change mask alone. Region or list pointers taken from the
// old scratch song are dead after this call; when memory runs out the old one stays.
void Controller::NewTempSong() {
  ::Song* fresh = new (std::nothrow)::Song(SampleNumber(0), 0, nullptr);
  if (fresh == nullptr) {
    Printf("ASSERT: theTempSong");
    return;
  }
  ::Song* const old = theTempSong;
  theTempSong = fresh;
  delete old;
  Printf("NewTempSong");
}

// DownloadChanges works from changedTracksMask, so marking all the tracks first turns it into a
// full reload of the engine from the song's start. Call it once theSong is final, since later
// edits to the song need their own download.
void Controller::ReCue() {
  for (int t = 0; t < BaseChannelMask::kTracks; t++) changedTracksMask.SetTrack(t);
  DownloadChanges(theSong->StartTime());
}

void Controller::ShowProject(int project) {
  if (project < 100) {
    AnimateProjectID(project, 1);
    return;
  }
  if (thePrefs->ScrollProjectLedFlag() == 0 || thePrefs->NewProjectPerTakeFlag() != 0) {
    // Starting at step 0 makes the scroll begin with the hundreds digit wherever the last one
    // stopped. Nothing is lit here: the digits change with the next AnimateProjectID call in a
    // stepping mode.
    projectLEDStep = 0;
    scrollProjectLEDCount = 3;
    return;
  }
  AnimateProjectID(project, 1);
}

// Mode 0 darkens the digits and mode 1 shows a fixed number; with other modes a call advances the
// scroll by one step, so the caller sets its speed. projectDigits is kept up to date even when
// there is no display.
void Controller::AnimateProjectID(int value, int mode) {
  LED* const led = theDisplay != nullptr ? theDisplay->Led() : nullptr;
  if (mode == 0) {
    projectDigits = -1;
    if (led != nullptr) led->DigitLight(-1);
    return;
  }
  if (mode == 1) {
    // Two digits are the most the display can hold, so project 123 shows as 23 here.
    projectDigits = value % 100;
    if (led != nullptr) led->DigitLight(projectDigits);
    return;
  }
  // Project 123 gives h=1, t=2, u=3. Successive steps show 1 on the right, then 12, then 23, then
  // 3 on the left, so the number moves from right to left.
  int const h = value / 100, t = (value % 100) / 10, u = value % 10;
  // The digits' mode for the step: 1 the right digit only, 2 both, 3 the
  // left only, 0 dark.
  int digitMode = 0;
  switch (projectLEDStep) {
    case 0: projectDigits = h, digitMode = 1; break;
    case 1: projectDigits = h * 10 + t, digitMode = 2; break;
    case 2:
      projectDigits = t * 10 + u, digitMode = 2;
      // The count drops on the step that shows the last two digits, so it falls once per pass and
      // stops at 0.
      if (scrollProjectLEDCount > 0) scrollProjectLEDCount--;
      break;
    case 3: projectDigits = u, digitMode = 3; break;
    default: projectDigits = -1; break;
  }
  // The dark steps hold -1 in projectDigits. The LED gets 0 in its place, and digit mode 0 is what
  // keeps it dark.
  if (led != nullptr) led->ScrollDigitLight(projectDigits < 0 ? 0 : projectDigits, digitMode);
  // Steps 4 to 8 are dark, which puts a gap of five steps between passes; after step 8 the scroll
  // starts over at 0.
  projectLEDStep = projectLEDStep >= 8 ? 0 : projectLEDStep + 1;
}

// ---- common steps -------------------------------------------------------------------------------

int Controller::LeaveProject() {
  // Run this while CurProject still names the project being left, because the save must put its
  // song under its own number. The undo reset comes before the save so that the saved state
  // includes it, and is skipped when no project is loaded.
  DoStop();
  if (projectLoadedFlag != 0) DoResetUndo(theSong->UndoDimension());
  return DoSaveState(0);
}

// The current project left for another: the one left, for a fall-back.
int Controller::SwitchProject(int project) {
  // The order matters: the old project is saved first, then the number changes, then the changed
  // preferences are saved with bit 0x04. theSong still holds the old project on return, so the
  // caller has to load the new one next.
  LeaveProject();
  int const previous = thePrefs->CurProject();
  thePrefs->CurProject(project);
  DoDirtyState(0x04);
  DoSaveState(0);
  return previous;
}

int Controller::LoadCurrent(int project) {
  int status = LoadProject(project, 1, nullptr, 1, 0);
  // Settings are recalled whatever the load returned, so that the controller matches the song now
  // in place.
  RecallProjectSettings();
  // A project that has no files yet is an empty project and not a failure, which is how a free
  // number can be opened.
  if (status == ERR_FILE_NOT_FOUND) status = 0;
  return status;
}

// Goes back to the project that SwitchProject returned. If that one fails too, for a reason other
// than missing files, the last free project number is opened, so that CurProject does not stay on
// a project that cannot be loaded.
void Controller::LoadFallback(int previous) {
  thePrefs->CurProject(previous);
  DoDirtyState(0x04);
  DoSaveState(0);
  int status = LoadProject(previous, 1, nullptr, 1, 0);
  if (status != 0 && status != ERR_FILE_NOT_FOUND) {
    int const spare = theSystem->Projects()->LastFreeProject();
    thePrefs->CurProject(spare);
    LoadProject(spare, 1, nullptr, 1, 0);
  }
  RecallProjectSettings();
}

// Sends the loaded song's settings over the link one by one, so theSong must already be the new
// project. The waits between groups let the slaves catch up, and the cue comes last, once settings
// and track names are through.
void Controller::LinkProjectBroadcast() {
  ControllerLink& link = ControllerLink::Get();
  DoResetUndo(0);
  DoSaveState(0);
  link.WaitForSlaves(3, 0);
  link.SetParameterSampleNumber(21, theSong->StartTime(), 0, nullptr);
  link.SetParameter(0, static_cast<unsigned long>(theSong->SampleRate()), 0, nullptr);
  link.SetParameter(3, static_cast<unsigned long>(SyncTimecodeRate()), 0, nullptr);
  link.SetParameter(1, static_cast<unsigned long>(theSong->VariSpeedFlag()), 0, nullptr);
  link.SetParameter(2, static_cast<unsigned long>(theSong->VariSpeedFactor()), 0, nullptr);
  link.WaitForSlaves(2, 0);
  link.SetParameter(9, static_cast<unsigned long>(theSong->PreRoll()), 0, nullptr);
  link.SetParameter(10, static_cast<unsigned long>(theSong->PostRoll()), 0, nullptr);
  link.SetParameter(11, static_cast<unsigned long>(theSong->PreRollFlag()), 0, nullptr);
  link.SetParameter(24, static_cast<unsigned long>(theSong->DisplayMode()), 0, nullptr);
  link.SetParameter(25, 0, 0, nullptr);
  link.WaitForSlaves(2, 0);
  link.SetParameterSampleNumber(26, theSong->SyncOffset(),
                                static_cast<unsigned long>(theSong->SyncSignFlag()), nullptr);
  // Three values share one word: beats per whole note from bit 24, beats per bar from bit 16, and
  // beats per ten minutes in the low 16 bits. With 4, 4 and 1200 (120 beats per minute) the word
  // is 0x040404B0.
  unsigned long const tempo = (static_cast<unsigned long>(theSong->BeatsPerWholeNote()) << 24) +
                              (static_cast<unsigned long>(theSong->BeatsPerBar()) << 16) +
                              (static_cast<unsigned long>(theSong->BeatsPerTenMinutes()) & 0xFFFF);
  link.SetParameter(27, tempo, 0, nullptr);
  link.SetParameter(29, static_cast<unsigned long>(theSong->UndoDimension()), 0, nullptr);
  link.SetParameter(52, static_cast<unsigned long>(theSong->AudioFormat()), 0, nullptr);
  // The low byte alone is sent, so a negative floor travels in two's complement: -90 goes out as
  // 166.
  link.SetParameter(56, static_cast<unsigned long>(theSong->WaveNoiseFloor() & 0xFF), 0, nullptr);
  SlaveTracks(link);
  link.Cue(theSong->StartTime());
  link.WaitForSlaves(6, 0);
}

// ---- the operations -----------------------------------------------------------------------------

int Controller::DoGotoProject(int project, char const* name) {
  ControllerLink& link = ControllerLink::Get();
  // Chase is noted before the project is left, so that it can be switched on again once the new
  // project is cued.
  int const chasing = slaveChaseFlag;
  int result = 0;
  RTXSemaphoreBlock song(SongSem());
  link.SetParameter(20, static_cast<unsigned long>(project), 0, nullptr);
  {
    MorvuLinkBlock block;
    int const previous = SwitchProject(project);
    result = LoadCurrent(project);
    // result keeps the first load's error even when the fall-back succeeds. The caller thus learns
    // that the project was not opened, and the new name below is not given to the project returned
    // to.
    if (result != 0) LoadFallback(previous);
    ReCue();
  }
  if (result == 0 && name != nullptr) DoNameProject(project, name, nullptr, nullptr);
  if (morvuLinkFlag != 0 && link.IsBroadcastMode()) LinkProjectBroadcast();
  ChangeStatus();
  RefreshWaveforms();
  if (thePrefs->StartUpSyncMode() != 0 && !link.IsSlave()) DoSlaveSyncFlag(1);
  // Chase also starts here while start-up is still running, if the power-up preference asks for
  // it; there is then no earlier chase state to restore.
  if (chasing != 0 || (startupComplete == 0 && thePrefs->PowerUpChaseFlag() != 0))
    DoSlaveChaseFlag(1);
  if (MORVU_useCFTFlag != 0) CFTManager::Post(CFTManager::kNewProject);
  return result;
}

int Controller::DoCopyProject(int source, int destination, bool withAudio) {
  ControllerLink& link = ControllerLink::Get();
  int const chasing = slaveChaseFlag;
  RTXSemaphoreBlock song(SongSem());
  // The link command goes out before the MorvuLinkBlock below exists, and the slaves' track data
  // is asked for after its scope has closed.
  link.CopyProject(source, destination, withAudio);
  int result = 0;
  {
    MorvuLinkBlock block;
    *theSystem->Projects()->GetProject(destination) = *theSystem->Projects()->GetProject(source);
    DoStop();
    DoResetUndo(theSong->UndoDimension());
    DoSaveState(0);
    int const loaded = LoadProject(source, 1, nullptr, 1, 0);
    RecallProjectSettings();
    if (loaded == ERR_NO_MEMORY) {
      result = ERR_NO_MEMORY;
    } else {
      if (withAudio) {
        // The same map serves the song and the clipboard, so both are shared through one record of
        // files. The clipboard takes part when it belongs to the source project.
        FileMap shared(0);
        theSong->ShareAllFiles(&shared);
        if (theSystem->Clip()->IsOwnedBy(source) != 0) theSystem->Clip()->ShareAllFiles(&shared);
      }
      DoDirtyState(0x03);
      DoSaveState(0);
      thePrefs->CurProject(destination);
      ShowProject(destination);
      // CurProject already names the destination here, so the emptied song is saved there and the
      // source keeps its regions.
      if (!withAudio) theSong->Reset(0);
      DoDirtyState(0x05);
      DoSaveState(0);
    }
    ChangeStatus();
    ReCue();
  }
  if (morvuLinkFlag != 0 && link.IsBroadcastMode()) {
    SlaveTracks(link);
    link.WaitForSlaves(2, 0);
  }
  if (chasing != 0) DoSlaveChaseFlag(1);
  return result;
}

int Controller::AutoTakeProject() {
  ControllerLink& link = ControllerLink::Get();
  if (link.IsSlave() && link.IsBroadcastMode()) return 0;
  // From here on each return has to pass through MorvuLinkBlock::Restore, as both the early one
  // and the last one do.
  MorvuLinkBlock::Override();
  int const project = theSystem->Projects()->NextFreeProject(-1);
  if (project == 0) {
    MorvuLinkBlock::Restore();
    return ERR_PROJECT_LOAD;
  }
  int const recordOnChase = recordOnChaseFlag;
  // The take's name: the current name in 16 places, the take number from
  // place 12 on.
  char name[17];
  // Blank filling keeps the name at exactly 16 characters, so place 12 exists even for a short
  // name. A longer name is cut.
  std::memset(name, ' ', 16);
  name[16] = 0;
  Project const* now = theSystem->Projects()->GetProject(thePrefs->CurProject());
  if (now->IsDefined() && now->IsNamed()) {
    std::size_t const n = std::strlen(now->Name());
    std::memcpy(name, now->Name(), n < 16 ? n : 16);
  }
  // A name without a take number counts as take 1, so its successor is T002. "MORNING SESSIONS"
  // becomes "MORNING SESST002", since the number overwrites places 12 to 15.
  int take = 1;
  if (name[12] == 'T' && name[13] >= '0' && name[13] <= '9') std::sscanf(name + 13, " %d ", &take);
  char number[8];
  // T007 is followed by T008. The remainder keeps the number to three digits, so T999 is followed
  // by T000.
  std::snprintf(number, sizeof number, "T%03d", (take + 1) % 1000);
  std::memcpy(name + 12, number, 4);
  // The new project is not current yet, so this names its list entry and leaves the running song's
  // name alone.
  DoNameProject(project, name, nullptr, nullptr);

  struct Kept {
    long rate;
    int format, source, timecodeRate, display, perTen, perBar, perWhole, vari, factor, undo, noise;
    SampleNumber start, offset;
    int sign;
    char trackNames[BaseChannelMask::kTracks][::Song::kTrackNameSize + 1];
  };
  // The settings are copied out now because the load below replaces theSong. If there is no memory
  // for them the take still goes ahead, with the settings the load gives.
  auto* kept = new (std::nothrow) Kept;
  if (kept != nullptr) {
    kept->rate = theSong->SampleRate();
    kept->format = theSong->AudioFormat();
    kept->source = theSong->PosSource();
    kept->timecodeRate = SyncTimecodeRate();
    kept->start = theSong->StartTime();
    kept->offset = theSong->SyncOffset();
    kept->sign = theSong->SyncSignFlag();
    kept->display = theSong->DisplayMode();
    kept->perTen = theSong->BeatsPerTenMinutes();
    kept->perBar = theSong->BeatsPerBar();
    kept->perWhole = theSong->BeatsPerWholeNote();
    kept->vari = theSong->VariSpeedFlag();
    kept->factor = theSong->VariSpeedFactor();
    kept->undo = theSong->UndoDimension();
    kept->noise = theSong->WaveNoiseFloor();
    for (int t = 0; t < BaseChannelMask::kTracks; t++)
      std::snprintf(kept->trackNames[t], sizeof kept->trackNames[t], "%s", theSong->TrackName(t));
  }

  int result = 0;
  {
    RTXSemaphoreBlock song(SongSem());
    link.SetParameter(20, static_cast<unsigned long>(project), 0, nullptr);
    int loaded = 0;
    {
      MorvuLinkBlock block;
      int const previous = SwitchProject(project);
      loaded = LoadProject(project, 1, nullptr, 1, 0);
      // The kept settings go in before RecallProjectSettings, so that the controller picks up
      // these and not the loaded ones.
      if (kept != nullptr) {
        theSong->SampleRate(kept->rate);
        theSong->AudioFormat(kept->format);
        theSong->PosSource(kept->source);
        theSong->SmpteRate(kept->timecodeRate);
        theSong->StartTime(kept->start);
        theSong->SyncOffset(kept->offset);
        theSong->SyncSignFlag(kept->sign);
        theSong->DisplayMode(kept->display);
        theSong->BeatsPerTenMinutes(kept->perTen);
        theSong->BeatsPerBar(kept->perBar);
        theSong->BeatsPerWholeNote(kept->perWhole);
        theSong->VariSpeedFlag(kept->vari);
        theSong->VariSpeedFactor(kept->factor);
        theSong->UndoDimension(kept->undo);
        theSong->WaveNoiseFloor(kept->noise);
        for (int t = 0; t < BaseChannelMask::kTracks; t++)
          theSong->TrackName(t, kept->trackNames[t]);
      }
      RecallProjectSettings();
      if (loaded == ERR_FILE_NOT_FOUND) loaded = 0;
      if (loaded != 0) LoadFallback(previous);
      ReCue();
    }
    if (morvuLinkFlag != 0) LinkProjectBroadcast();
    if (loaded == 0 && kept != nullptr) {
      // DoGotoSample takes a pointer to a sample number it may change, so it gets a copy of the
      // start.
      SampleNumber at = kept->start;
      DoGotoSample(&at, 0);
    }
    ChangeStatus();
    RefreshWaveforms();
    if (MORVU_useCFTFlag != 0) CFTManager::Post(CFTManager::kNewProject);
    DoDirtyState(0x01);
    result = DoSaveState(0);
  }
  delete kept;
  // The flag is put back to its value from before the switch, so that going to a new project
  // cannot change whether chasing records.
  recordOnChaseFlag = recordOnChase;
  MorvuLinkBlock::Restore();
  return result;
}

int Controller::DoSwapProjects(int a, int b) {
  ControllerLink& link = ControllerLink::Get();
  int const chasing = slaveChaseFlag;
  RTXSemaphoreBlock song(SongSem());
  link.SwapProjects(a, b);
  {
    MorvuLinkBlock block;
    DoStop();
    Printf("Swapping PROJ%02d with PROJ%02d ...", a, b);
    ProjectArray* list = theSystem->Projects();
    bool const definedA = list->GetProject(a)->IsDefined();
    bool const definedB = list->GetProject(b)->IsDefined();
    if (definedA && definedB) {
      // Number 1000 is a parking place that keeps the second rename from landing on files still in
      // use. Swapping 3 and 7 runs 3 to 1000, 7 to 3, 1000 to 7. With a single defined project one
      // rename is enough.
      RenameProj(a, 1000);
      RenameProj(b, a);
      RenameProj(1000, b);
    } else if (definedA) {
      RenameProj(a, b);
    } else if (definedB) {
      RenameProj(b, a);
    }
    auto swap = [&](ProjectArray* projects) {
      Project const keep = *projects->GetProject(a);
      *projects->GetProject(a) = *projects->GetProject(b);
      *projects->GetProject(b) = keep;
    };
    // The entries of the group's local systems are swapped as well, so that their lists agree with
    // the main one.
    swap(list);
    for (::System* local : groupSystems)
      if (local != nullptr) swap(local->Projects());
    int const current = thePrefs->CurProject();
    unsigned dirty = 0x02;
    // The current song's files moved with it: the preferences follow, or the
    // next start would load the other project under this one's number.
    if (current == a || current == b) {
      thePrefs->CurProject(current == a ? b : a);
      dirty |= 0x04;
    }
    // theSong is not reloaded, as its contents have not changed; what can change is its number, so
    // the digits are shown again.
    ShowProject(thePrefs->CurProject());
    DoDirtyState(dirty);
    DoSaveState(0);
  }
  if (chasing != 0) DoSlaveChaseFlag(1);
  return 0;
}

int Controller::DoDeleteProject(int project, int broadcast) {
  ControllerLink& link = ControllerLink::Get();
  int const chasing = slaveChaseFlag;
  RTXSemaphoreBlock song(SongSem());
  Printf("***DELETE PROJECT %d: Broadcast = %d", project, broadcast);
  // The block is optional because it is wanted for a broadcast delete alone. It lasts until the
  // reset near the end, before chasing starts again.
  std::optional<MorvuLinkBlock> block;
  if (broadcast != 0) {
    link.DeleteProject(project);
    block.emplace();
  }
  Printf("***Stop");
  DoStop();
  Printf("***Save State");
  // Unsaved song edits are written now, because the song's dirty bit is thrown away further down.
  if ((dirtyMask & 0x01) != 0) DoSaveState(0);
  bool const wasCurrent = project == thePrefs->CurProject();
  int reclaim = 0;
  if (thePrefs->SuperReclaimFlag() != 0) {
    Printf("***Load project");
    // With 0 as its second argument the load goes into theTempSong, so the song in use is not
    // disturbed while the deleted project's regions are read.
    reclaim = LoadProject(project, 0, nullptr, 0, 0);
    if (reclaim != ERR_NO_MEMORY) {
      Printf("***Reset undo");
      ResetUndo(theTempSong, 0);
      Printf("***Delete files...");
      for (int t = 0; t < BaseChannelMask::kTracks; t++) {
        ::RegionList* list = theTempSong->RegionList(t);
        if (list == nullptr) continue;
        for (RegionList::Position pos = list->GetHeadPosition(); pos != nullptr;) {
          // GetNext moves pos on before the tests, so the continue below goes to the next region
          // and cannot loop on the same one.
          Region const* region = list->GetNext(pos);
          FileID const file = region->File();
          if ((static_cast<unsigned long>(file) & kLibraryBit) != 0 ||
              theSystem->Clip()->IsFileUsed(file) != 0)
            continue;
          Printf(MORVU_superDebugFlag, "DeleteProject( Proj=%02d ): Deleting %08lx.SND", project,
                 static_cast<unsigned long>(file));
          theQD6->DeleteFile(file, 1);
        }
        // Regions are destroyed after the walk, since the loop reads them through the list's own
        // positions.
        list->DestroyAll();
      }
      Printf("***Done");
    }
  }
  Printf("***Reset project");
  theSystem->Projects()->GetProject(project)->Reset();
  for (::System* local : groupSystems)
    if (local != nullptr) local->Projects()->GetProject(project)->Reset();
  Printf("Delete project %02d.", project);
  // This sets the M_ path names for the project, so it must come before the table of files is
  // built from them.
  M_SetProjectFnames(project);
  // When memory ran out the regions were not read and no audio was deleted. The project files then
  // stay on the volumes, although the list entry has been reset.
  if (reclaim != ERR_NO_MEMORY) {
    char const* const files[] = {M_TmpPath,         M_TxtPath,         M_BinPath,
                                 M_RecoveryTmpPath, M_RecoveryTxtPath, M_RecoveryBinPath};
    for (int i = 0; i < kVolumes; i++) {
      FileVolume* v = theQD6->Volume(i);
      if (v == nullptr) continue;
      Printf("Deleting %d:\\PROJECTS\\PROJ%02d.* ...", i, project);
      for (char const* f : files) v->RemoveFile(f);
    }
  }
  Printf("***Save State (again)");
  DoDirtyState(0x02);
  // If the deleted project is the current one, theSong still holds it. Without clearing the song
  // bit, the save below could write back the files just removed.
  dirtyMask &= ~0x01u;
  DoSaveState(0);
  int reload = 0;
  if (wasCurrent) {
    Printf("***Reload");
    // The files are gone, so this load is expected to find none, and running out of memory is the
    // one outcome passed on to the caller.
    reload = LoadProject(project, 1, nullptr, 0, 0);
    RecallProjectSettings();
    ReCue();
  }
  Printf("***Clean up");
  // The scratch song still belongs to the deleted project, so it is replaced by an empty one.
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  block.reset();
  Printf("***Start chasing again");
  if (chasing != 0) DoSlaveChaseFlag(1);
  Printf("***DONE DELETE PROJECT");
  return reclaim == ERR_NO_MEMORY || reload == ERR_NO_MEMORY ? ERR_NO_MEMORY : 0;
}

int Controller::DoNameProject(int project, char const* name, char const* reel,
                              char const* version) {
  DoStop();
  auto apply = [&](Project* entry) {
    if (reel == nullptr && version == nullptr) {
      entry->Name(name);
      return;
    }
    // Name takes all three texts at once, so a missing reel or version is filled from the entry
    // itself. They are copied first because Name may overwrite the very text that Reel or
    // ReelVersion points to.
    char keptReel[Project::kNameSize], keptVersion[Project::kNameSize];
    std::snprintf(keptReel, sizeof keptReel, "%s", reel != nullptr ? reel : entry->Reel());
    std::snprintf(keptVersion, sizeof keptVersion, "%s",
                  version != nullptr ? version : entry->ReelVersion());
    entry->Name(name, keptReel, keptVersion);
  };
  Project* entry = theSystem->Projects()->GetProject(project);
  apply(entry);
  // The link gets the original arguments, nulls included, before the block below is in force.
  ControllerLink::Get().NameProject(project, name, reel, version);
  MorvuLinkBlock block;
  for (::System* local : groupSystems)
    if (local != nullptr) apply(local->Projects()->GetProject(project));
  TimestampProject(project);
  if (project == thePrefs->CurProject()) {
    // The song takes the name as the entry stored it, so that list and song agree. Its dirty bit
    // is set but nothing is saved here; the caller's next save writes it.
    theSong->Name(entry->Name());
    if (reel != nullptr) theSong->Reel(reel);
    if (version != nullptr) theSong->Version(version);
    if (theGrafix != nullptr) theGrafix->ChangePoints();
    DoDirtyState(0x01);
  }
  return 0;
}

int Controller::DoEraseAll() {
  DoStop();
  RTXSemaphoreBlock song(SongSem());
  // An error does not stop the steps below: the system is reset in any case, and the engine's
  // status is returned at the end.
  int const result = theQD6->EraseAll();
  ResetSystemAndSong(1);
  thePrefs->CurProject(1);
  NewSong();
  projectLoadedFlag = 0;
  RecallProjectSettings();
  // 0x06 combines 0x02 for the project list and 0x04 for the preferences, where the current
  // project is now 1.
  DoDirtyState(0x06);
  DoSaveState(0);
  // NewSong took the region lists away from the engine, so the cue has to come after it.
  ReCue();
  return result;
}

int Controller::DoSetPrefs() {
  // The song decides the display mode, so this must run again after another song is loaded. A mode
  // other than 0 turns the sync display off.
  displayMode = theSong->DisplayMode();
  if (displayMode != 0) syncDisplay = 0;
  if (mtmCounter != nullptr) {
    mtmCounter->BeatsPerTenMinutes(theSong->BeatsPerTenMinutes());
    mtmCounter->BeatsPerBar(theSong->BeatsPerBar());
    mtmCounter->BeatsPerWholeNote(theSong->BeatsPerWholeNote());
  }
  // The cards' settings go to the engine with the rest.
  if (theQD6 != nullptr && thePrefs != nullptr) {
    ::Prefs* p = thePrefs;
    theQD6->SetDigitalIOPrefs(p->DigitalOutEmphasis(), p->TdifSamplePoint(), p->TdifSamplePoint48(),
                              p->TdifTrackGroup(), p->TdifTrackGroup48(), p->TdifRephaseFlag(),
                              p->TdifRephaseFlag48(), p->TdifClockSource(),
                              p->AesMultiSyncChannelPair(), p->AesMultiStatusChannelPair(),
                              p->AdatParams(), p->AdatParams48(), p->MADILegacy96kHzFlag(),
                              p->MADIInterlaceChannels(), p->MADIOpticalIO());
  }
  return 0;
}
