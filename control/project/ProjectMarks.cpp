// Marking: every region of every project marks its audio file with the
// project that uses it (and, with a cluster map, the clusters it covers);
// space reclaim deletes or trims what no project uses, and projects are
// remapped through the file maps that this produces.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/ClusterMap.h"
#include "control/inc/Controller.h"
#include "control/inc/EditGrid.h"
#include "control/inc/ProjectFiles.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/LocatePoint.h"
#include "engine/QD6.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Clipboard.h"
#include "model/FileMap.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

// The first nonzero status wins: Keep(5, 7) is 5 and Keep(0, 7) is 7. The second argument is
// evaluated before the call, so work passed in it still runs after an earlier error.
int Keep(int status, int next) { return status != 0 ? status : next; }

// The engine's marks cleared, then mark(n) for each defined project in
// turn, named on the long operation's display, until one fails: its status.
template <class Mark>
int MarkEachProject(System* system, LongOpBlock* op, Mark mark) {
  // Marks left by an earlier pass would make unused files look used, so they go before the first
  // project is marked.
  theQD6->ClearMarks();
  int status = 0;
  for (int n = 1; n <= kProjects && status == 0; n++) {
    Project const* entry = system->Projects()->GetProject(n);
    if (entry == nullptr || !entry->IsDefined()) continue;
    char text[24];
    std::snprintf(text, sizeof text, " MARK PROJ %03d  ", n);
    Controller::LongOpText(op, text);
    status = mark(n);
  }
  return status;
}

}  // namespace

int M_MarkRegionList(::RegionList* list, int format, int project, ClusterMap* map) {
  // A missing list counts as an empty one. GetNext also advances p, which is why the loop has no
  // step of its own, and a region that fails does not keep those after it from being marked.
  if (list == nullptr) return 0;
  int status = 0;
  for (::RegionList::Position p = list->GetHeadPosition(); p != nullptr;)
    status = Keep(status, theQD6->MarkRegion(list->GetNext(p), format, project, map));
  return status;
}

// Marks what the song can still reach: its live tracks, then the region lists held for undo. Audio
// that just an undo level refers to must be marked too, or a reclaim could take it and the undo
// would have nothing to restore.
int Controller::MarkAll(::Song* song, int project, ClusterMap* map) {
  if (song == nullptr) return 0;
  int const format = song->AudioFormat();
  int status = 0;
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    status = Keep(status, M_MarkRegionList(song->RegionList(t), format, project, map));
  for (int level = 0; level < song->UndoDimension() && level < ::Song::kUndoLevels; level++) {
    int const op = song->UndoOperation(level);
    // A level with no operation, or with its undo flag set, adds no marks.
    if (op == 0 || song->UndoFlag(level) != 0) continue;
    for (int t = 0; t < BaseChannelMask::kTracks; t++)
      status = Keep(status, M_MarkRegionList(song->UndoList(level, t), format, project, map));
    // Clipboard operations also keep a clip with the level, whose own track lists and group lists
    // can name further audio.
    if (IsClipboardOperation(op) == 0) continue;
    Clipboard* const clip = song->UndoClip(level);
    if (clip == nullptr) continue;
    for (int t = 0; t < BaseChannelMask::kTracks; t++) {
      status = Keep(status, M_MarkRegionList(clip->List(t), format, project, map));
      for (int g = 0; g < Clipboard::kGroups; g++)
        status = Keep(status, M_MarkRegionList(clip->GroupList(g, t), format, project, map));
    }
  }
  return status;
}

int Controller::MarkAllProjects(ClusterMap* map, int* failed, LongOpBlock* op, int resetUndo) {
  int const status = MarkEachProject(theSystem, op, [&](int n) {
    // The current project is loaded into theSong and has its settings and cue restored; the others
    // pass through theTempSong, each replacing the last.
    bool const current = n == thePrefs->CurProject();
    int load = LoadProject(n, current ? 1 : 0, nullptr, 1, 0);
    if (current) {
      RecallProjectSettings();
      ReCue();
      // A defined project without a file has nothing to mark, so it is skipped and the pass goes
      // on. For the current project the same error is kept and ends the pass.
      Printf("Marking current project %d", n);
    } else if (load == ERR_FILE_NOT_FOUND) {
      return 0;
    }
    ::Song* const song = current ? theSong : theTempSong;
    // Bit 0x01 is borrowed to learn whether ResetUndo changed this song. It is cleared first, so
    // if it is set afterwards the project is saved; then the earlier value is put back. With the
    // bit set before and ResetUndo changing nothing, no save happens and the bit ends up set
    // again.
    if (resetUndo != 0) {
      unsigned long const before = dirtyMask & 0x01;
      dirtyMask &= ~0x01ul;
      ResetUndo(song, 0);
      if ((dirtyMask & 0x01) != 0) {
        SaveProject(n, current ? 1 : 0, 0);
        dirtyMask &= ~0x01ul;
      }
      dirtyMask |= before;
    }
    if (load == 0) load = MarkAll(song, n, map);
    // The pass stops at the first error, so this holds the number of the project that caused it.
    if (load != 0 && failed != nullptr) *failed = n;
    return load;
  });
  theQD6->SetFileParameters(0, 0);
  return status;
}

int Controller::DoMarkAllAudioFiles(LongOpBlock* op) {
  // Playback is stopped and the song semaphore held before the songs are replaced. State is saved
  // ahead of the marking because the current project is loaded again during it. The cluster map is
  // dropped on return, while the engine's marks stay set for the caller.
  DoStop();
  RTXSemaphoreBlock const lock(SongSem());
  theSystem->Clip()->Reset(SampleNumber(0));
  DoDirtyState(0x02);
  DoSaveState(0);
  ClusterMap map;
  int failed = 0;
  return MarkAllProjects(&map, &failed, op, 0);
}

// Carries a file map into the system, the clipboard and then the defined projects. An error does
// not stop the project loop, since a project left out would go on naming files by their old
// identity; the first error is what returns.
int Controller::ReMap(LongOpBlock* op, FileMap* fileMap) {
  int const engineFormat = theQD6->AudioFormat();
  int const songFormat = theSong->AudioFormat();
  if (songFormat != engineFormat) theQD6->SetAudioFormat(songFormat);
  int status = theSystem->Map(fileMap);
  Clipboard* const clip = theSystem->Clip();
  if (status == 0 && clip->Length().Sample() != 0) {
    // The clip may come from a song of another format, so the engine is switched to the clip's
    // format while it is mapped and back to the song's before the projects are loaded.
    if (clip->SourceAudioFormat() != songFormat) theQD6->SetAudioFormat(clip->SourceAudioFormat());
    status = clip->Map(fileMap, BaseChannelMask::kTracks, 0);
  }
  if (theQD6->AudioFormat() != songFormat) theQD6->SetAudioFormat(songFormat);
  SaveSystem(0);
  LongOpText(op, " MAPPING FILES  ");
  for (int n = 1; n <= kProjects; n++) {
    Project const* entry = theSystem->Projects()->GetProject(n);
    if (entry == nullptr || !entry->IsDefined()) continue;
    bool const current = n == thePrefs->CurProject();
    // Passing fileMap to the load is what remaps the project.
    int const load = LoadProject(n, current ? 1 : 0, fileMap, 1, 0);
    if (current) {
      RecallProjectSettings();
      ReCue();
    }
    status = Keep(status, load);
  }
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  if (status != 0) Printf("ReMap all projects: error %d [%s]", status, ErrorText(status));
  return status;
}

// Loads the current project into theTempSong like the rest, so theSong is untouched until ReMap. A
// load error, a missing file included, ends the pass, and then nothing is mapped.
int Controller::MarkSharedFiles(LongOpBlock* op) {
  int status = MarkEachProject(theSystem, op, [&](int n) {
    int const load = LoadProject(n, 0, nullptr, 1, 0);
    return load == 0 ? MarkAll(theTempSong, n, nullptr) : load;
  });
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  FileMap fileMap(0);
  if (status == 0) status = theQD6->MapSharedFiles(&fileMap);
  theQD6->ClearMarks();
  // An empty map means no file changed identity, so the costly reload of the projects is skipped.
  if (status == 0 && fileMap.Count() != 0) status = ReMap(op, &fileMap);
  return status;
}

// inOut carries two values: on entry the shortest length in seconds worth recovering, on return
// the project that failed, or 0. It is therefore read before it is zeroed.
int Controller::DoReclaimSpace(int recover, int* inOut, LongOpBlock* op, int resetUndo) {
  int const minimum = inOut != nullptr ? *inOut : 0;
  if (inOut != nullptr) *inOut = 0;
  Printf("%sing space ...", recover != 0 ? "Recover" : "Reclaim");
  DoStop();
  RTXSemaphoreBlock const lock(SongSem());
  theSystem->Clip()->Reset(SampleNumber(0));
  DoDirtyState(0x02);
  DoSaveState(0);
  auto* map = new ClusterMap;
  int failed = 0;
  int status = MarkAllProjects(map, &failed, op, resetUndo);
  if (status != 0 && inOut != nullptr) *inOut = failed;
  // Both branches depend on complete marks, so neither runs if marking failed; a file used by an
  // unread project would otherwise pass for unused.
  if (status == 0 && recover != 0) {
    status = RecoverAudio(minimum, inOut, op);
  } else if (status == 0) {
    LongOpText(op, " RECLAIM UNUSED ");
    status = theQD6->ReclaimSpace();
    // Trimming works from the clusters gathered in map during marking. Files it renames or splits
    // leave projects pointing at old names, hence the ReMap when either count is nonzero.
    if (status == 0 && thePrefs->SuperReclaimFlag() != 0) {
      FileMap fileMap(0);
      status = map->TrimFiles(&fileMap, 1);
      if (status == 0 && (fileMap.Count() != 0 || fileMap.SplitCount() != 0))
        status = ReMap(op, &fileMap);
    }
  }
  // Failures reach this point as well, so the temporary song, the marks and the map are released
  // whatever the outcome.
  NewTempSong();
  theQD6->ClearMarks();
  theQD6->UpdateVolumes();
  delete map;
  return status;
}

// Builds a new project out of audio files that no project marked, so it must run after
// MarkAllProjects and before the marks are cleared. With no free project it returns before
// changing anything.
int Controller::RecoverAudio(int minSeconds, int* failed, LongOpBlock* op) {
  int const project = theSystem->Projects()->NextFreeProject(-1);
  if (project <= 0) return ERR_NO_MEMORY;
  LongOpText(op, " RECOVER UNUSED ");
  // The open project is saved before the current project number moves to the free one.
  DoSaveState(0);
  thePrefs->CurProject(project);
  int const load = LoadProject(project, 1, nullptr, 0, 0);
  RecallProjectSettings();
  if (load != 0 && failed != nullptr) *failed = project;

  char name[Project::kNameSize];
  std::snprintf(name, sizeof name, "RECOVERED       ");
  // A highest existing version of 2 gives 3, which is set explicitly and copied to the song's
  // name; a result of 1 is left as DoNameProject made it.
  int const version = theSystem->Projects()->MaxGroupVersion(name) + 1;
  DoNameProject(project, name, nullptr, nullptr);
  if (version > 1) {
    theSystem->Projects()->GetProject(project)->Version(version);
    theSong->Name(theSystem->Projects()->GetProject(project)->Name());
  }
  Printf("Recovering audio to PROJ=%02d '%s'", project,
         theSystem->Projects()->GetProject(project)->Name());

  long long const second = theSong->SampleRate();
  // Next free position for each group, counted from zero without the bias. It lives outside the
  // volume loop so that volumes sharing a group follow one another on the same tracks.
  SampleNumber nextStart[10] = {};
  unsigned long const minimum =
      FileSystem::Samples2Bytes(SampleNumber(static_cast<long long>(minSeconds) * second));
  for (int v = 0; v < 10 && load == 0; v++) {
    Directory* const dir = theQD6->AudioDir(v);
    if (dir == nullptr) continue;
    char text[24];
    std::snprintf(text, sizeof text, " RECOVER DRIVE%d ", v);
    LongOpText(op, text);
    int const group = theQD6->Volume2Group(v);
    std::vector<DirEntry*> entries;
    entries.reserve(static_cast<size_t>(dir->EntryCount()));
    for (int i = 0; i < dir->EntryCount(); i++) {
      DirEntry* const e = dir->Entry(i);
      // On a FAT directory a first name byte of 0 is an unused entry and 0xE5 a deleted one.
      if (e == nullptr || e->IsLongFilename() || e->Name()[0] == 0 ||
          static_cast<unsigned char>(e->Name()[0]) == 0xE5 || std::strncmp(e->Ext(), "SND", 3) != 0)
        continue;
      // An entry with bit 0x20 set is in use: the bit is cleared and the file left alone. Those
      // without it are the candidates.
      if ((e->Attributes() & 0x20) != 0) {
        e->Attributes(static_cast<unsigned char>(e->Attributes() & ~0x20));
        dir->SetDirty(e);
      } else {
        entries.push_back(e);
      }
    }
    std::sort(entries.begin(), entries.end(),
              [](DirEntry const* a, DirEntry const* b) { return M_CompareEntry(a, b) < 0; });
    long long const spc =
        static_cast<long long>(dir->Volume() != nullptr ? dir->Volume()->SamplesPerCluster() : 0);
    size_t p = 0;
    while (p < entries.size() && group >= 0) {
      DirEntry* const lead = entries[p];
      // This ends the whole volume, not just one file, so it relies on the sort placing longer
      // files first.
      if (lead->Size() < minimum) break;
      long long length = FileSystem::Bytes2Samples(lead->Size()).Sample();
      long long const piece = ::RegionList::MinSamplesPerCluster();
      // A last cluster holding less than the minimum piece is filled up to it. With 16384 samples
      // per cluster and a piece of 4096, a length of 50000 leaves 848, so 3248 are added to give
      // 53248.
      if (spc > 0 && length % spc != 0 && length % spc < piece) length += piece - length % spc;
      length = editgrid::EditBoundary(length, 0);
      SampleNumber const start(SampleNumber::kBias + nextStart[group].Sample());
      size_t k = 0;
      for (; p + k < entries.size() && static_cast<int>(k) < theQD6->TracksPerDisk(); k++) {
        DirEntry* const e = entries[p + k];
        if (e->Size() != lead->Size()) break;
        unsigned long const bytes = FileSystem::Samples2Bytes(SampleNumber(length));
        if (e->Size() != bytes) {
          e->Size(bytes);
          dir->SetDirty(e);
        }
        // The file name is the id in hexadecimal: "0000001A" gives 26.
        unsigned long id = 0;
        std::sscanf(e->Name(), " %8lx ", &id);
        auto* region =
            new (std::nothrow) Region(start, FileID(id), SampleNumber(0), SampleNumber(length));
        if (region == nullptr) {
          Printf("Recover: NULL REGION!");
          continue;
        }
        // With 8 tracks per disk, group 1 and k of 2 this is track 10.
        int const track = group * theQD6->TracksPerDisk() + static_cast<int>(k);
        if (theSong->RegionList(track) == nullptr) theSong->RegionList(track, new ::RegionList(10));
        theSong->RegionList(track)->AddTail(region, 1);
      }
      // Moving on by at least one keeps the loop from standing still when no entry was taken.
      p += k > 0 ? k : 1;
      // Each start gets a locate point while there is room, unless one already sits exactly there.
      if (theSong->NumPoints() <= 107) {
        LocatePoint const* near = theSong->NearestPoint(start);
        if (near == nullptr || near->SongOffset().Sample() != start.Sample())
          theSong->AddPoint(new LocatePoint(start, theSong->NextFreePoint(), ""));
      }
      long long const end = nextStart[group].Sample() + length;
      // Leaves more than one and at most two seconds of gap before the edit rounding. At 48000
      // samples a second an end of 100000 gives (2 + 2) * 48000 = 192000.
      nextStart[group] = SampleNumber(editgrid::EditBoundary((end / second + 2) * second, 0));
    }
  }
  DoDirtyState(0x01);
  DoSaveState(0);
  ReCue();
  return load;
}
