// The undo ring of the current song and the reclaim of audio that nothing refers to any more.
#include "EditUndo.h"

#include <map>

#include "FileID.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "engine/QD6.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "iface/MorvuLink.h"
#include "model/Clipboard.h"
#include "model/ControllerHooks.h"
#include "model/FileMap.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

// ---- the ring -------------------------------------------------------------------------

int EditUndo::InitUndo(int code) {
  // The renderer's status line shows the newest level and its operation
  // under the song lock; the slot being reused gives up its lists here.
  RTXSemaphoreBlock const lock(SongSem());
  ::Song* const song = host->CurrentSong();
  Clipboard* const clip = host->SystemRecord()->Clip();
  int const d = song->UndoDimension();
  bool const clipOp = IsClipboardOperation(code) != 0;
  // A clipboard edit first settles whose files the clipboard uses. If its audio format differs
  // from the song's, its contents are dropped instead.
  if (clipOp) {
    if (song->AudioFormat() == clip->SourceAudioFormat())
      OwnClipboard();
    else
      clip->Reset(SampleNumber(0));
  }
  int n = 0;
  if (d > 0) {
    // Keeping d - 1 levels frees the oldest one, along with every level that has been undone. The
    // slot after the current one is then empty and becomes the new level, so a new edit ends the
    // chance to redo.
    DoResetUndo(d - 1);
    n = (song->UndoLevel() + 1) % d;
  } else {
    // Without levels slot 0 serves the edit as scratch.
    SmartUndo(song, 0);
    song->UndoReset(0);
  }
  song->UndoLevel(n);
  // An operation code other than 0 is what marks a level as filled; Exchange, SmartUndo and Uses
  // skip levels where it is 0.
  song->UndoOperation(n, code);
  song->UndoCurSample(n, host->CurSample());
  host->SystemRecord()->NPE()->SaveUndo(song->UndoNPE(n));
  if (clipOp) clip->SaveUndo(song->UndoClip(n));
  return 0;
}

// Records a track for the current level and has to be called before the track is changed. Only the
// first call for a track counts: a second one within the same edit returns early, so the level
// keeps the state from before the edit.
void EditUndo::SaveUndo(int track) {
  ::Song* const song = host->CurrentSong();
  int const level = song->UndoLevel();
  if (song->UndoList(level, track) != nullptr) return;
  RegionList const* const list = song->RegionList(track);
  if (list == nullptr) return;
  Printf(MORVU_superDebugFlag, "track %d save undo %d regions with %lu bytes of memory available",
         track, list->GetCount(), RTXMemory::AvailableMemory());
  song->UndoList(level, track, list->Duplicate());
}

// Exchanges the two list pointers without copying any regions. After an undo the level holds the
// edited list, so the same exchange serves for the redo.
void EditUndo::SwapUndo(int level, int track) {
  ::Song* const song = host->CurrentSong();
  RegionList* const current = song->RegionList(track);
  RegionList* const saved = song->UndoList(level, track);
  song->RegionList(track, saved);
  song->UndoList(level, track, current);
  if (saved != nullptr) saved->DebugFlag(1);
}

int EditUndo::DoUndoEdit() { return Exchange(false); }
int EditUndo::DoRedoEdit() { return Exchange(true); }

int EditUndo::Exchange(bool redo) {
  ::Song* const song = host->CurrentSong();
  ::System* const system = host->SystemRecord();
  int const d = song->UndoDimension();
  if (d == 0) {
    AssertFailedLine("theSong->UndoDimension()", kEditSource, redo ? 539 : 353, 0);
    return 0;
  }
  // Undo works on the current level, redo on the one after it. In a ring of 4 at level 3, redo
  // looks at level 0.
  int const level = redo ? (song->UndoLevel() + 1) % d : song->UndoLevel();
  int const op = song->UndoOperation(level);
  // A flag of 0 means the edit is in force and 1 that it has been undone, so undo needs a 0 and
  // redo a 1.
  if (op == 0 || song->UndoFlag(level) != (redo ? 1 : 0)) {
    // Nothing to take back: exchanging an empty level would put a blank
    // edit record in force, and exchanging a level the wrong way round
    // would apply the edit again while the ring steps back.
    AssertFailedLine("operation", kEditSource, redo ? 547 : 361, 0);
    return 0;
  }
  bool const waves = MORVU_grafixWaveFlag != 0 && theQD6 != nullptr;
  // The overview of what the edit recorded goes to its files first.
  if (waves) theQD6->SaveWaveEntries(1);
  if (theMorvuLink != nullptr) theMorvuLink->Undo(song->UndoFlag(level), op);
  MorvuLinkBlock const block;
  host->StopForUndo();

  // Counted for the log line below: with 5 levels filled and 3 in force, an undo shows 3/5 and a
  // redo 4/5.
  int used = 0, inForce = 0;
  for (int i = 0; i < d; i++) {
    if (song->UndoOperation(i) == 0) continue;
    used++;
    if (song->UndoFlag(i) == 0) inForce++;
  }
  bool const clipOp = IsClipboardOperation(op) != 0;
  Clipboard* const clip = system->Clip();
  auto const mask = song->UndoMask(level);
  auto const clipMask = system->ClipMask();
  auto const undoClipMask = clipOp && song->UndoClip(level) != nullptr
                                ? song->UndoClip(level)->TrackMask()
                                : ChannelMaskTemplate<PhysicalChannelMaskType>();
  Printf("%s %s: LEVEL=%d/%d, TRACKS=%06lx %06lx CLIPBOARD=%06lx %06lx UNDOCLIP=%06lx %06lx",
         song->UndoFlag(level) == 1 ? "REDO" : "UNDO", song->UndoName(level, 1),
         redo ? inForce + 1 : inForce, used, mask.Mask(0), mask.Mask(1), clipMask.Mask(0),
         clipMask.Mask(1), undoClipMask.Mask(0), undoClipMask.Mask(1));
  {
    RTXSemaphoreBlock const lock(SongSem());
    host->DoSetEditFlag(2);
    system->NPE()->SwapUndo(song->UndoNPE(level));
    if (clipOp) {
      if (song->AudioFormat() == clip->SourceAudioFormat())
        OwnClipboard();
      else
        clip->Reset(SampleNumber(0));
      clip->SwapUndo(song->UndoClip(level));
      if (waves) theQD6->GetClipBoardWaveData();
    }
    for (int t = 0; t < Song::kTracks; t++) {
      // A level holds lists only for the tracks its edit saved; the others are left as they are.
      if (song->UndoList(level, t) == nullptr) continue;
      SwapUndo(level, t);
      host->ChangeTrack(t);
      if (waves) theQD6->BulkWaveEntries(t, song->RegionList(t));
    }
    // The swapped tracks' overview read back from the files.
    if (waves) theQD6->ReadWaveEntries();
    song->UndoFlag(level, song->UndoFlag(level) == 0 ? 1 : 0);
    // Redo makes the level current, undo steps back to the one before. Adding d keeps the value
    // from going negative: from level 0 in a ring of 4 it is (4 + 0 - 1) % 4 = 3.
    song->UndoLevel(redo ? level : (d + level - 1) % d);
    host->DoDirtyState(3);
  }
  // The download runs after the block above has released the song lock.
  host->DownloadChanges(song->UndoCurSample(level));
  return 0;
}

int EditUndo::DoUndoNPE() {
  ::Song* const song = host->CurrentSong();
  if (song->UndoDimension() == 0) return 0;
  NPEData* const npe = host->SystemRecord()->NPE();
  // Only the edit record is exchanged here; the track lists, the level's flag and the current
  // level stay as they are. The crossfade times then in force are handed to the host.
  npe->SwapUndo(song->UndoNPE(song->UndoLevel()));
  host->DoXfadeTime(npe->EditXfadeTime(), npe->PlayXfadeTime(), npe->PunchXfadeTime(),
                    npe->DonePunchXfadeTime());
  host->DoDirtyState(2);
  return 0;
}

int EditUndo::DoResetUndo(int keep) { return ResetUndo(host->CurrentSong(), keep); }

int EditUndo::ResetUndo(::Song* song, int keep) {
  // The renderer's status line reads the levels under the song lock; a
  // project's load, reload and flatten reset them too.
  RTXSemaphoreBlock const lock(SongSem());
  // InitUndo already holds the song lock when it comes here, so the same thread must be able to
  // take it twice.
  int const d = song->UndoDimension();
  int level = song->UndoLevel();
  // Walks back from the current level, newest first. With 4 levels, current level 1 and keep 3 it
  // visits 1, 0, 3 and 2, and resets 2 because it is the fourth. Undone levels go whatever their
  // place.
  for (int i = 1; i <= d; i++) {
    if (i > keep || song->UndoFlag(level) == 1) {
      Printf(MORVU_superDebugFlag, "Reset Undo level %d: %lu bytes of memory available", level,
             RTXMemory::AvailableMemory());
      // Must precede UndoReset: it reads the level's lists to find files that can be deleted.
      SmartUndo(song, level);
      song->UndoReset(level);
      host->DoDirtyState(1);
    }
    level = (d + level - 1) % d;
  }
  return 0;
}

// ---- reclaim ----------------------------------------------------------------------------

bool EditUndo::ReclaimOn() const {
  Prefs const* const prefs = ControllerPrefs();
  return prefs != nullptr && prefs->SuperReclaimFlag() != 0;
}

bool EditUndo::InUse(::Song* song, unsigned long id, int level) const {
  // Library files count as in use, which keeps them from ever being deleted here. SmartUndo passes
  // the level it is dropping, and the callers that drop none pass -1.
  FileID const file(id);
  return file.IsLib() || song->IsFileUsed(file, level) != 0 ||
         host->SystemRecord()->Clip()->IsFileUsed(file) != 0;
}

void EditUndo::SmartUndo(::Song* song, int level) {
  if (!ReclaimOn()) return;
  int const op = song->UndoOperation(level);
  if (op == 0) return;
  for (int t = 0; t < Song::kTracks; t++)
    if (RegionList const* list = song->UndoList(level, t)) SmartUndo(song, level, list);
  // InitUndo stores a clipboard in the level only for clipboard operations, so only then are its
  // track and group lists examined.
  if (IsClipboardOperation(op) == 0) return;
  Clipboard const* const clip = song->UndoClip(level);
  if (clip == nullptr) return;
  for (int t = 0; t < Clipboard::kTracks; t++)
    if (RegionList const* list = clip->List(t)) SmartUndo(song, level, list);
  for (int g = 0; g < Clipboard::kGroups; g++)
    for (int t = 0; t < Clipboard::kTracks; t++)
      if (RegionList const* list = clip->GroupList(g, t)) SmartUndo(song, level, list);
}

void EditUndo::SmartUndo(::Song* song, int level, RegionList const* list) {
  int deleted = 0;
  for (RegionList::Position pos = list->GetHeadPosition(); pos != nullptr;) {
    Region const* const region = list->GetNext(pos);
    unsigned long const id = region->File().ID();
    // The order matters: KeptForSavedProject also puts the file on the waiting list, so it may be
    // asked only about files that nothing in memory uses.
    if (InUse(song, id, level) || KeptForSavedProject(id)) continue;
    Printf("SmartUndo: Deleting %08lx.SND", id);
    if (theQD6 != nullptr) theQD6->DeleteFile(FileID(id), 1);
    deleted++;
  }
  if (deleted != 0 && theQD6 != nullptr) theQD6->UpdateDiskFull(1);
}

void EditUndo::SmartDelete(char const* what, FileMap* files) {
  if (files == nullptr) return;
  int deleted = 0;
  if (ReclaimOn()) {
    ::Song* const song = host->CurrentSong();
    for (int i = 0; i < files->Count(); i++) {
      unsigned long const id = files->Entry(i)->oldID;
      if (InUse(song, id, -1) || KeptForSavedProject(id)) continue;
      Printf(MORVU_superDebugFlag, "SmartDelete[%s]: Deleting %08lx.SND", what, id);
      if (theQD6 != nullptr) theQD6->DeleteFile(FileID(id), 1);
      deleted++;
    }
  }
  // The map is emptied even when reclaim is switched off and no file was deleted.
  files->Reset();
  if (deleted != 0 && theQD6 != nullptr) theQD6->UpdateDiskFull(1);
}

void EditUndo::TakeRecorded(unsigned long id) {
  // Remembers a take until the next save or load; until then SmartReclaim does not shorten its
  // file.
  std::lock_guard<std::mutex> lock(unsavedLock);
  unsavedTakes.insert(id);
}

bool EditUndo::KeptForSavedProject(unsigned long id) {
  std::lock_guard<std::mutex> lock(unsavedLock);
  // A file the saved project does not play may go at once. Otherwise it is noted for ProjectSaved,
  // and the insert's result limits the message to the first time.
  if (savedUse.count(id) == 0) return false;
  if (deferred.insert(id).second)
    Printf("Reclaim: %08lx.SND kept until the project is saved without it", id);
  return true;
}

void EditUndo::ProjectSaved() {
  ::Song* const song = host->CurrentSong();
  std::map<unsigned long, long long> const now = Uses(song);
  std::set<unsigned long> waiting;
  {
    std::lock_guard<std::mutex> lock(unsavedLock);
    unsavedTakes.clear();
    savedUse = now;
    // The waiting files are moved out under the lock and deleted after it is released. The new
    // saved use is already in force by then.
    waiting.swap(deferred);
  }
  // What waited for this save: the project on the disk no longer plays it.
  int deleted = 0;
  for (unsigned long id : waiting) {
    // A file that is in use again is kept, and it is no longer waiting; if it falls out of use
    // later, it is judged afresh.
    if (now.count(id) != 0 || InUse(song, id, -1)) continue;
    Printf("Reclaim: Deleting %08lx.SND", id);
    if (theQD6 != nullptr) theQD6->DeleteFile(FileID(id), 1);
    deleted++;
  }
  if (deleted != 0 && theQD6 != nullptr) theQD6->UpdateDiskFull(1);
}

void EditUndo::ProjectLoaded() {
  ::Song* const song = host->CurrentSong();
  std::map<unsigned long, long long> const now = Uses(song);
  std::lock_guard<std::mutex> lock(unsavedLock);
  unsavedTakes.clear();
  // Another project's files that waited for its save stay: its file on
  // the disk still plays them.
  deferred.clear();
  savedUse = now;
}

// Which clusters of each file the song, its undo levels and the clipboard
// it owns play, counted from the file's start.
std::map<unsigned long, long long> EditUndo::Uses(::Song* song) const {
  std::map<unsigned long, long long> used;  // file -> clusters up to the last used
  if (song == nullptr) return used;
  auto mark = [&used](RegionList const* list) {
    if (list == nullptr) return;
    for (RegionList::Position pos = list->GetHeadPosition(); pos != nullptr;) {
      Region const* const r = list->GetNext(pos);
      if (r->File().IsLib() || r->Length().Sample() <= 0) continue;
      // Guards the division below against a cluster size of zero.
      long long const spc = r->SamplesPerCluster() > 0 ? r->SamplesPerCluster() : 1;
      // Number of clusters up to and including the one with the region's last sample. Offset 500
      // and length 1000 at 400 samples per cluster end at sample 1499, which gives 1499 / 400 + 1
      // = 4.
      long long const clusters = (r->FileOffset().Sample() + r->Length().Sample() - 1) / spc + 1;
      // A new entry starts at 0, and the largest value over all regions of a file wins.
      long long& n = used[r->File().ID()];
      if (clusters > n) n = clusters;
    }
  };
  auto markClip = [&mark](Clipboard const* clip) {
    if (clip == nullptr) return;
    for (int t = 0; t < Clipboard::kTracks; t++) mark(clip->List(t));
    for (int g = 0; g < Clipboard::kGroups; g++)
      for (int t = 0; t < Clipboard::kTracks; t++) mark(clip->GroupList(g, t));
  };
  for (int t = 0; t < Song::kTracks; t++) mark(song->RegionList(t));
  for (int level = 0; level < song->UndoDimension(); level++) {
    if (song->UndoOperation(level) == 0) continue;
    for (int t = 0; t < Song::kTracks; t++) mark(song->UndoList(level, t));
    if (IsClipboardOperation(song->UndoOperation(level)) != 0) markClip(song->UndoClip(level));
  }
  Clipboard const* const clip = host->SystemRecord()->Clip();
  // A clipboard that belongs to another project is not counted.
  if (clip->IsOwnedBy(host->CurProject())) markClip(clip);
  return used;
}

// Which clusters of each file the lists use, counted from the file's start;
// the files are shortened behind the last one. Shared files are left alone.
// The project on the disk is what a crash goes back to: no file is
// shortened below what it plays until it is saved again.
void EditUndo::SmartReclaim() {
  if (!ReclaimOn() || theQD6 == nullptr) return;
  std::map<unsigned long, long long> used = Uses(host->CurrentSong());
  {
    std::lock_guard<std::mutex> lock(unsavedLock);
    // Takes not yet covered by a save leave the map, so their files are not looked at below.
    for (unsigned long id : unsavedTakes) used.erase(id);
    for (auto& [id, clusters] : used) {
      auto const saved = savedUse.find(id);
      // The larger need wins: if the song now plays 4 clusters of a file and the saved project 10,
      // then 10 are kept.
      if (saved != savedUse.end() && saved->second > clusters) clusters = saved->second;
    }
  }
  int trimmed = 0;
  for (auto const& [id, clusters] : used) {
    AudioFile* const file = theQD6->GetFile(FileID(id));
    if (file == nullptr) continue;
    long long const spc =
        file->Volume() != nullptr ? static_cast<long long>(file->Volume()->SamplesPerCluster()) : 0;
    unsigned long const bytes =
        spc > 0 ? FileSystem::Samples2Bytes(SampleNumber(clusters * spc)) : 0;
    // Files are only ever shortened. A file without a volume or a cluster size has bytes at 0 and
    // is passed over.
    if (bytes != 0 && file->Size() > bytes) {
      file->SetFileSize(bytes);
      trimmed++;
    }
    // The object from GetFile is released on each pass, whether or not the file was shortened.
    delete file;
  }
  if (trimmed == 0) return;
  Printf("Reclaim: Trimmed %d files", trimmed);
  theQD6->UpdateVolumes();
  theQD6->UpdateDiskFull(1);
  host->DoDirtyState(3);
  for (int t = 0; t < Song::kTracks; t++) host->ChangeTrack(t);
}

void EditUndo::OwnClipboard() {
  Clipboard* const clip = host->SystemRecord()->Clip();
  int const source = clip->SourceProjNum();
  int const current = host->CurProject();
  // A source of -1 is given the current project's number, and 0 or the current project needs no
  // work. For any other project, the files the clipboard shares are passed to LoadProject in the
  // map, after the current state has been saved.
  if (source == -1) {
    clip->SourceProjNum(current);
    return;
  }
  if (source == 0 || source == current) return;
  FileMap map(0);
  clip->ShareAllFiles(&map);
  if (map.Count() != 0) {
    host->DoSaveState(0);
    int const status = host->LoadProject(source, 0, &map, 1, 0);
    Printf(" %s files from proj %d", status == 0 ? "Promoted" : "Can't promote", source);
    host->NewTempSong();
  }
  // With the source at 0, later calls return early.
  clip->SourceProjNum(0);
}
