// Changing the number of undo levels: the ring's size is fixed when its
// levels are made, so the levels go out to a transient text file, the ring
// is rebuilt and the levels come back from the file.
#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/RegionList.h"
#include "model/Song.h"

namespace {

// A record file holds 24 tracks, so the lists of the tracks above them wait
// in memory while the ring is rebuilt, level by level in the file's order.
struct UpperLists {
  ::RegionList* lists[::Song::kTracks - ::Song::kFileTracks] = {};
  ::RegionList* clip[::Song::kTracks - ::Song::kFileTracks] = {};
};

void Destroy(::RegionList* list) {
  if (list == nullptr) return;
  list->DestroyAll();
  delete list;
}

void Destroy(UpperLists& u) {
  for (::RegionList*& l : u.lists) Destroy(std::exchange(l, nullptr));
  for (::RegionList*& l : u.clip) Destroy(std::exchange(l, nullptr));
}

// Oldest level first, as the undo section files them.
std::vector<UpperLists> TakeUpperLists(::Song* song) {
  std::vector<UpperLists> kept;
  int const d = std::min(song->UndoDimension(), static_cast<int>(::Song::kUndoLevels));
  if (d <= 0) return kept;
  int const newest = ((song->UndoLevel() % d) + d) % d;
  for (int step = 1; step <= d; step++) {
    int const slot = (newest + step) % d;
    int const op = song->UndoOperation(slot);
    if (op == 0 || song->UndoFlag(slot) != 0) continue;
    UpperLists& u = kept.emplace_back();
    for (int t = ::Song::kFileTracks; t < ::Song::kTracks; t++) {
      u.lists[t - ::Song::kFileTracks] = song->UndoList(slot, t);
      song->UndoList(slot, t, nullptr);
    }
    if (IsClipboardOperation(op))
      if (Clipboard* clip = song->UndoClip(slot))
        for (int t = ::Song::kFileTracks; t < ::Song::kTracks; t++) {
          u.clip[t - ::Song::kFileTracks] = clip->List(t);
          clip->List(t, nullptr);
        }
  }
  return kept;
}

// The reader put the k-th filed level into slot k, after giving the slot of
// the oldest surplus levels to the next one.
void PutUpperLists(::Song* song, std::vector<UpperLists>& kept, int count) {
  int const levels = static_cast<int>(kept.size());
  int const surplus = levels > count ? levels - count : 0;
  for (int i = 0; i < levels; i++) {
    UpperLists& u = kept[i];
    int const slot = i - surplus;
    if (slot < 0 || slot >= song->UndoDimension() || song->UndoOperation(slot) == 0) {
      Destroy(u);
      continue;
    }
    for (int t = ::Song::kFileTracks; t < ::Song::kTracks; t++)
      song->UndoList(slot, t, std::exchange(u.lists[t - ::Song::kFileTracks], nullptr));
    Clipboard* clip =
        IsClipboardOperation(song->UndoOperation(slot)) ? song->UndoClip(slot) : nullptr;
    for (int t = ::Song::kFileTracks; t < ::Song::kTracks; t++) {
      ::RegionList* l = std::exchange(u.clip[t - ::Song::kFileTracks], nullptr);
      if (clip != nullptr)
        clip->List(t, l);
      else
        Destroy(l);
    }
  }
}

}  // namespace

int Controller::DoReloadUndo(int count) { return ReloadUndo(theSong, count); }

int Controller::ReloadUndo(::Song* song, int count) {
  if (song == nullptr || song->UndoDimension() == 0 || song->UndoDimension() == count) return 0;
  Printf("Set undo level to %d", count);
  ResetUndo(song, count);

  RTXSemaphoreBlock const lock(SongSem());
  char path[kPathSize];
  std::snprintf(path, sizeof path, "\\PROJECTS\\UNDO%02d.TMP",
                thePrefs != nullptr ? static_cast<int>(thePrefs->CurProject()) : 0);
  int const trackCount = theQD6->NumTracks() > 24 ? BaseChannelMask::kTracks : 24;
  int const fileTracks = trackCount < ::Song::kFileTracks ? trackCount : ::Song::kFileTracks;
  FileVolume* const volume = theQD6->SaveVolume();

  int status = ERR_NO_MEMORY;
  if (volume == nullptr) {
    status = ERR_NO_VOLUME;
  } else if (auto* out = new (std::nothrow) TextFileStream(volume, path, kProjectFileVersion, 1)) {
    status = out->Open();
    if (status == 0) {
      status = song->ExportUndo(out, fileTracks, 0, 99);
      int const closed = out->Close();
      if (status == 0) status = closed;
    }
    delete out;
  }
  if (status != 0) {
    Printf("Can't create project file %s [%s]", path, ErrorText(status));
    // A half-written file must not be read back by a later reload.
    if (volume != nullptr) volume->RemoveFile(path);
    return status;
  }

  std::vector<UpperLists> upper;
  if (trackCount > fileTracks) upper = TakeUpperLists(song);
  for (int i = 0; i < song->UndoDimension(); i++) song->UndoReset(i);

  auto* in = new (std::nothrow) TextFileStream(volume, path, kProjectFileVersion, 0);
  if (in == nullptr) {
    status = ERR_NO_MEMORY;
  } else {
    status = in->Open();
    if (status == 0) {
      status = song->ImportUndo(in, fileTracks, 0, -1, count);
      // The reader keeps the file's dimension when it is the smaller; a
      // ring that grows gets its new empty levels here.
      if (status == 0 && song->UndoDimension() < count && count <= ::Song::kUndoLevels)
        song->UndoDimension(count);
      int const closed = in->Close();
      if (status == 0) status = closed;
    }
    volume->RemoveFile(path);
    delete in;
  }
  PutUpperLists(song, upper, count);
  if (status != 0) Printf("Can't reload project file %s [%s]", path, ErrorText(status));
  DoDirtyState(0x01);
  return status;
}
