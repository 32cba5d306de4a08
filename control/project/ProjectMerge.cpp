// Merging restored projects: each selected project of a data set becomes
// the system's next free project, its restored file renamed after the new
// number; files that several merged projects use become shared files, and
// every merged project is loaded again, checked and repaired.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "MorvuSwitches.h"
#include "RTXSemaphore.h"
#include "iface/Archiver.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectErrors.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Clipboard.h"
#include "model/DataSet.h"
#include "model/FileMap.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"

namespace {

// Brings the selected projects of a data set into the system in two passes. The first copies each
// entry into a free slot, renames its restored file to the slot's number, loads and saves it, and
// leaves its selected flag set as the mark for the second. Between them waveforms are prepared and
// the files that several projects use are mapped. The second pass loads each marked project with
// that map, fits its undo ring and repairs it. Both passes work through theTempSong, which the
// next load replaces, so changes have to be saved before it.
constexpr int kGroups = 8;

// One region list with content is enough; a track without a list counts as empty. The merge makes
// or loads waveforms only when a merged song passes this test.
bool HoldsAudio(::Song const* song) {
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (::RegionList const* l = song->RegionList(t); l != nullptr && !l->IsEmpty()) return true;
  return false;
}

// The merged projects' waveforms: restored with the data set's where the
// backup kept them, made from the audio otherwise.
void MergedWaves(LongOpBlock* op) {
  bool const restored = theArchiver != nullptr && theArchiver->WaveformFlag() != 0;
  for (int g = 0; g < kGroups; g++) {
    if (restored) {
      Controller::LongOpText(op, " LOADING WAVES  ");
      theQD6->RestoreWaveClusterData(g, theArchiver->SaveVolume(), theArchiver->RestoreMap());
    } else {
      Controller::LongOpText(op, "  MAKING WAVES  ");
      theQD6->CreateWaveClusterData(g, op);
    }
  }
}

}  // namespace

// The merged project's name: its data set name and reel, its version after
// the highest of the name when the system holds it already.
void Controller::NameMergedProject(Project const* source, Project* target, int n, int j,
                                   char const* base, int highest, LongOpBlock* op) {
  ProjectArray* const system = theSystem->Projects();
  // Another project of the name: the merged one comes after the highest.
  int sameName = 0;
  // The target already holds the copy of the source and so counts itself: 1 means the name is its
  // own, 2 or more that another project has it too.
  for (int p = 1; p <= ProjectArray::kLastProject; p++)
    if (Project const* e = system->GetProject(p); e->IsDefined() && e->IsBaseName(base)) sameName++;
  // The caller read highest before the copy was made, so the target's own version is not in it.
  // With 3 as the highest, the target becomes 4. A source version above 1 is renumbered even when
  // no other project has the name.
  if (sameName > 1 || source->Version() > 1) target->Version(highest + 1);
  char name[Project::kNameSize + 1];
  // The whole field: a short base name ends before the version suffix.
  std::memcpy(name, target->Name(), Project::kNameSize - 1);
  name[Project::kNameSize - 1] = 0;
  // Zero bytes inside the base name become blanks, or the string would end there and lose the
  // version suffix behind it.
  for (int i = 0; i < Project::kBaseNameLength; i++)
    if (name[i] == 0) name[i] = ' ';
  DoNameProject(n, name, source->Reel(), source->ReelVersion());
  char text[24];
  std::snprintf(text, sizeof text, "  ADD PROJ %03d  ", n);
  LongOpText(op, text);
  Printf("Dataset PROJ%02d '%s' ---> System PROJ%02d '%s'", j, source->Name(), n, target->Name());
}

// A merged project loaded again: its undo ring fitted to the preferences,
// checked and (while no repair has failed) repaired, and its errors counted.
int Controller::RepairMergedProject(Project* entry, int p, int* repairStatus, LongOpBlock* op) {
  int const dimension = thePrefs->UndoDimension();
  if (theTempSong->UndoDimension() != dimension) {
    ReloadUndo(theTempSong, dimension);
    theTempSong->UndoDimension(dimension);
    SaveProject(p, 0, 0);
    // The changed ring has just gone through SaveProject, so it leaves no dirty bit behind.
    dirtyMask &= ~0x01ul;
  }
  ProjectErrors errors;
  int status = 0;
  // After one failed repair the remaining projects skip even the check, and the method returns 0
  // for them.
  if (*repairStatus == 0) {
    // The call with 0 only checks and fills errors; the call with 1 below repairs, and is made
    // only when the check itself worked and found something.
    status = DoRepairProject(0, p, &errors, op);
    if (status == 0 && errors.TotalErrors(0) != 0) {
      if (theSystem->Clip()->Length().Sample() != 0) {
        theSystem->Clip()->Reset(SampleNumber(0));
        DoDirtyState(0x02);
      }
      // The repair counts into its own object, so errors keeps what the check found for the sum
      // below.
      ProjectErrors fixing;
      *repairStatus = DoRepairProject(1, p, &fixing, op);
      SaveProject(p, 1, 0);
    }
  }
  int sum = 0;
  // Tracks count from 1 here, not from 0 as in HoldsAudio.
  for (int t = 1; t <= BaseChannelMask::kTracks; t++)
    sum += errors.LengthErrors(t) + errors.FileErrors(t) + errors.DiskErrors(t);
  if (sum != 0) entry->AddErrorCount(sum);
  // This is the check's status; a failed repair is reported through repairStatus alone.
  return status;
}

int Controller::DoMergeProjects(DataSet* set, LongOpBlock* op) {
  if (set == nullptr) return ERR_PROJECT_LOAD;
  RTXSemaphoreBlock const lock(SongSem());
  Printf("Merging projects ...");
  ProjectArray* const system = theSystem->Projects();

  int status = theQD6->UpdateVolumes();
  if (status == 0) {
    int const cur = thePrefs->CurProject();
    LoadProject(cur, 0, nullptr, 1, 0);
    Project const* entry = system->GetProject(cur);
    if (entry == nullptr || !entry->IsDefined()) status = DoDeleteProject(cur, 0);
  }
  // The flag marks the merged projects for the second pass, so a selection left from before would
  // be repaired along with them.
  for (int p = 1; p <= ProjectArray::kLastProject; p++) system->GetProject(p)->SelectedFlag(0);
  theQD6->ClearMarks();

  int merged = 0, withErrors = 0, errorSum = 0;
  bool audio = false;
  for (int j = 1; j <= ProjectArray::kLastProject && status != ERR_NO_MEMORY; j++) {
    Project const* source = set->Projects()->GetProject(j);
    if (source == nullptr || !source->IsDefined() || source->SelectedFlag() == 0) continue;
    M_SetProjectFnames(j);
    char base[Project::kBaseNameLength + 2];
    source->GetBaseName(base);
    int const highest = system->MaxGroupVersion(base);

    char pattern[kPathSize];
    std::snprintf(pattern, sizeof pattern, "\\RESTORE\\PROJ*%d*.TMP", j);
    char found[16] = {};
    for (int g = 0; g < kGroups && status == 0 && found[0] == 0; g++) {
      FileVolume* v = theQD6->Volume(theQD6->GroupFirstVolume(g));
      if (v == nullptr || theQD6->GroupFirstVolume(g) < 0) continue;
      if (DirEntry const* e = v->FindFile(pattern, 0))
        std::snprintf(found, sizeof found, "%s", e->GetFilename());
    }
    // The project is skipped before a slot is taken for it, and the loop goes on with the next.
    if (found[0] == 0) {
      Printf("'%s' file not found", pattern);
      continue;
    }
    int const n = system->NextFreeProject(-1);
    if (n <= 0) {
      Printf("NO MORE PROJECTS");
      // This status also keeps the waveforms, the mapping and the second pass from running;
      // projects merged so far stay in the system.
      status = ERR_PROJECT_LOAD;
      break;
    }
    Project* const target = system->GetProject(n);
    *target = *source;
    NameMergedProject(source, target, n, j, base, highest, op);

    char from[kPathSize], to[24];
    std::snprintf(from, sizeof from, "\\RESTORE\\%s", found);
    // Slot 7 gives PROJ07.TXT; a number of three digits is written in full.
    std::snprintf(to, sizeof to, "%s%02d%s", "PROJ", n, ".TXT");
    // Unlike the search above, this does not stop at the first hit: the file is renamed in each
    // group whose first volume holds it.
    for (int g = 0; g < kGroups && status == 0; g++) {
      int const vn = theQD6->GroupFirstVolume(g);
      FileVolume* v = vn >= 0 ? theQD6->Volume(vn) : nullptr;
      if (v != nullptr && v->IsFile(from, 0)) v->RenameFile(from, to);
    }
    // The file names were set for the data set's number j; the file now carries n, so they are
    // switched before the load.
    M_SetProjectFnames(n);
    status = LoadProject(n, 0, nullptr, 1, 2);
    if (status != 0) {
      Printf("'%s' LOAD ERROR %04xH [%s]", M_TxtRestorePath, status, ErrorText(status));
      break;
    }
    if (HoldsAudio(theTempSong)) audio = true;
    if (int const e = target->ErrorCount(); e != 0) {
      Printf("PROJ%02d merged with %04xH mapping errors", n, e);
      withErrors++;
      errorSum += e;
    }
    target->SelectedFlag(1);
    MarkAll(theTempSong, n, nullptr);
    SaveProject(n, 0, 0);
    dirtyMask &= ~0x01ul;
    merged++;
  }
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  if (withErrors != 0)
    Printf("%d projects merged, %d with %04xH errors.", merged, withErrors, errorSum);
  else
    Printf("%d projects merged successfully.", merged);
  // State is saved after other failures too, because the projects merged before them are already
  // entered in the system.
  if (status != ERR_NO_MEMORY) {
    DoDirtyState(0x02);
    DoSaveState(0);
  }
  if (status == 0 && MORVU_grafixWaveFlag != 0 && audio) MergedWaves(op);

  FileMap* shared = nullptr;
  if (status == 0) {
    LongOpText(op, " MAPPING FILES  ");
    shared = new FileMap(0);
    status = theQD6->MapSharedFiles(shared);
    theQD6->ClearMarks();
  }
  int repairStatus = 0;
  bool loaded = false;
  for (int p = 1; p <= ProjectArray::kLastProject && status == 0 && shared != nullptr; p++) {
    Project* const entry = system->GetProject(p);
    if (entry->SelectedFlag() == 0) continue;
    status = LoadProject(p, 0, shared, 1, 0);
    // Only running out of memory ends the pass here. After another load error the project still
    // goes on to the check and repair.
    if (status != ERR_NO_MEMORY) status = 0;
    if (status != 0) break;
    status = RepairMergedProject(entry, p, &repairStatus, op);
    loaded = true;
  }
  // The map belongs to this method and has to outlive the loads that use it; it is null when
  // mapping was not reached.
  delete shared;
  theQD6->MakeWaves(op, 0);
  for (int p = 1; p <= ProjectArray::kLastProject; p++) system->GetProject(p)->SelectedFlag(0);
  if (loaded) {
    // The second pass has loaded other projects, so the current one is brought back; its load
    // error counts only if nothing failed earlier.
    int const reload = LoadProject(thePrefs->CurProject(), 1, nullptr, 1, 0);
    RecallProjectSettings();
    if (status == 0) status = reload;
    ReCue();
  }
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  if (status != ERR_NO_MEMORY && status != ERR_PROJECT_LOAD)
    status = repairStatus != 0 ? repairStatus : status;
  // A run that merged nothing is an error, even if each step succeeded.
  if (status == 0 && merged == 0) status = ERR_PROJECT_LOAD;
  return status;
}
