// The song's ring of undo levels: per slot the edit operation, the position
// saved with it, the former region lists of the tracks the edit changed,
// the edit parameters and, for clipboard edits, the former clipboard.
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "model/NPEData.h"
#include "model/RegionList.h"
#include "file/filelib/records/FileStream.h"
#include "file/filelib/records/TextFileStream.h"
#include "model/Clipboard.h"
#include "model/Song.h"
#include "model/System.h"

namespace {

// Stores undo levels in a fixed array of slots used as a ring, with undoLevel standing on the
// newest. Each slot owns its region lists, clipboard and edit data; the last two are made on
// demand, and UndoReset frees them all. Export and Write share one routine that files the levels
// from oldest to newest, while Import and Read share another that fills the slots from 0 and
// leaves undoLevel on the newest level kept. Both routines must keep the same record order,
// because a level's mask and operation tell the reader which parts follow.
char const* const M_undoNames[Song::kUndoNames] = {
    nullptr, "RECORD", "CUT",     "COPY",   "PASTE",  "MOVE", "ERASE",
    "LOOP",  "SLIDE",  "REVERSE", "IMPORT", "INSERT", "GAIN", "PITCH",
};

// Whether the record in memory is the one named (its BEGIN line).
bool IsRecord(TextFileStream const* stream, char const* record) {
  // The first BEGIN field decides; a record without one does not match.
  for (int n = 0; n < stream->FieldCount(); n++)
    if (std::strcmp(stream->Key(n), "BEGIN") == 0)
      return std::strcmp(stream->Value(n), record) == 0;
  return false;
}

// Held as a pointer so that InstalledMemoryProbe can substitute another source for the limit in
// ReadUndoSection; passing null there restores the system's own.
unsigned long (*M_installedMemory)() = &RTXMemory::InstalledMemory;

// The edit-data layout of a project file's version.
int EditDataFormat(unsigned long version) {
  if (version <= 279) return 256;
  if (version == 280) return 257;
  if (version == 281) return 258;
  if (version <= 288) return 259;
  if (version <= 291) return 260;
  return 0xFFFF;
}

// An undo level's part, made when first asked for; null when memory is out.
template <class Part>
Part* UndoPart(Part*& held, int slot, char const* name, char const* failure) {
  if (held == nullptr) {
    held = new (std::nothrow) Part;
    Printf(MORVU_superDebugFlag, "Alloc Undo %s level %d: %lu bytes of memory available", name,
           slot, RTXMemory::AvailableMemory());
    if (held == nullptr)
      Printf("CAN'T CREATE UNDO %s: %lu bytes of memory available", failure,
             RTXMemory::AvailableMemory());
  }
  return held;
}

}  // namespace

void Song::InstalledMemoryProbe(unsigned long (*probe)()) {
  M_installedMemory = probe != nullptr ? probe : &RTXMemory::InstalledMemory;
}

unsigned long Song::InstalledMemory() { return M_installedMemory(); }

char const* Song::GetUndoName(int operation, int fallback) {
  // Entry 0 of the table is null and means no operation, so 0 takes the fallback path together
  // with numbers outside the table. A bad slot number ends here too, since UndoOperation answers 0
  // for it.
  if (operation > 0 && operation < kUndoNames) return M_undoNames[operation];
  return fallback ? "?UNKNOWN?" : nullptr;
}

char const* Song::UndoName(int slot, int fallback) const {
  return GetUndoName(UndoOperation(slot), fallback);
}

int Song::UndoOperation(int slot) const { return IsSlot(slot) ? undo[slot].operation : 0; }
void Song::UndoOperation(int slot, int operation) {
  if (IsSlot(slot)) undo[slot].operation = operation;
}
int Song::UndoFlag(int slot) const { return IsSlot(slot) ? undo[slot].flag : 0; }
void Song::UndoFlag(int slot, int flag) {
  if (IsSlot(slot)) undo[slot].flag = flag;
}
SampleNumber Song::UndoCurSample(int slot) const {
  return IsSlot(slot) ? undo[slot].curSample : SampleNumber::ZeroBias();
}
void Song::UndoCurSample(int slot, SampleNumber position) {
  if (IsSlot(slot)) undo[slot].curSample = position;
}
::RegionList* Song::UndoList(int slot, int track) const {
  return IsSlot(slot) && IsTrack(track) ? undo[slot].lists[track] : nullptr;
}
// Overwrites the former pointer without deleting that list. The slot owns the new list, and
// UndoReset will delete it.
void Song::UndoList(int slot, int track, ::RegionList* list) {
  if (IsSlot(slot) && IsTrack(track)) undo[slot].lists[track] = list;
}

ChannelMaskTemplate<PhysicalChannelMaskType> Song::UndoMask(int slot) const {
  if (!IsSlot(slot)) return ChannelMaskTemplate<PhysicalChannelMaskType>();
  return System::TrackMask(undo[slot].lists);
}

// Returns a slot to its empty state and deletes all that it owns, so pointers obtained earlier
// from UndoList, UndoClip or UndoNPE for this slot are no longer valid afterwards.
void Song::UndoReset(int slot) {
  if (!IsSlot(slot)) return;
  UndoSlot& level = undo[slot];
  for (::RegionList*& l : level.lists) {
    ::RegionList* const doomed = l;
    // The loop variable is a reference, so this clears the slot's own entry. It is cleared before
    // the list is destroyed, so that a look at the slot in the meantime finds null and not a
    // half-destroyed list.
    l = nullptr;
    if (doomed == nullptr) continue;
    doomed->DestroyAll();
    delete doomed;
  }
  if (Clipboard* const clip = level.clip) {
    level.clip = nullptr;
    clip->Reset(SampleNumber(0));
    delete clip;
  }
  if (NPEData* const npe = level.npe) {
    level.npe = nullptr;
    npe->Reset(0);
    delete npe;
  }
  level.curSample = SampleNumber::ZeroBias();
  level.flag = 0;
  level.operation = 0;
}

Clipboard* Song::UndoClip(int slot) {
  if (!IsSlot(slot)) return nullptr;
  return UndoPart(undo[slot].clip, slot, "clip", "CLIPBOARD");
}

NPEData* Song::UndoNPE(int slot) {
  if (!IsSlot(slot)) return nullptr;
  return UndoPart(undo[slot].npe, slot, "NPE", "NPE");
}

// ---- the undo section ------------------------------------------------------------

int Song::ExportUndo(FileStream* stream, int count, int first, int most) const {
  return WriteUndoSection(stream, count, first, most, true);
}

int Song::WriteUndo(FileStream* stream, int count, int first) const {
  return WriteUndoSection(stream, count, first, kUndoLevels, false);
}

// Files only levels that have an operation and a flag of 0. The limit in most applies to the text
// form alone; the binary form files every such level.
int Song::WriteUndoSection(FileStream* stream, int count, int first, int most, bool text) const {
  if (!IsFileRange(count, first)) return ERR_BAD_TRACK_RANGE;
  int const dimension = UsedDimension();
  int used = 0;
  // The count goes out ahead of the levels, so this test must match the one that skips slots in
  // the writing loop; otherwise the reader would expect too many or too few records.
  for (int slot = 0; slot < dimension; slot++)
    if (undo[slot].operation != 0 && undo[slot].flag == 0) used++;
  if (most < 0) most = 0;
  int leftOut = 0;
  if (text && used > most) {
    // The oldest levels are the ones dropped: with 12 in use and a limit of 5, leftOut is 7 and
    // the loop passes over the first 7 it meets.
    leftOut = used - most;
    used = most;
  }

  int status = stream->WriteHeader("UndoInfo");
  if (status == 0) status = stream->Write(static_cast<int>(undoDimension), "UndoDimension");
  if (status == 0) status = stream->Write(used, "UndoLevelsUsed");

  // The second modulo handles a negative undoLevel: -1 in a ring of 10 gives -1, then 9. An empty
  // ring is tested first, as a modulo by zero is undefined.
  int const newest = dimension > 0 ? ((undoLevel % dimension) + dimension) % dimension : 0;
  for (int step = 1; status == 0 && step <= dimension; step++) {
    // The slot after the newest is the oldest in a full ring. With newest 3 and dimension 10, the
    // steps visit 4 to 9, then 0 to 3, so the newest level is filed last.
    int const slot = (newest + step) % dimension;
    UndoSlot const& level = undo[slot];
    if (level.operation == 0 || level.flag != 0) continue;
    if (leftOut > 0) {
      leftOut--;
      continue;
    }
    BaseChannelMask mask;
    // Mask bits count from the start of the filed range, not from physical track 0: with first 24,
    // bit 0 stands for lists[24]. The reader adds its own first, so the range can land on other
    // tracks.
    for (int i = 0; i < count; i++)
      if (level.lists[first + i] != nullptr) mask.SetTrack(i);
    status = stream->WriteHeader("UndoState");
    if (status == 0) status = stream->Write(static_cast<int>(level.operation), "UndoOperation");
    if (status == 0) status = stream->Write(static_cast<int>(level.flag), "UndoFlag");
    if (status == 0) status = stream->Write(&level.curSample, "UndoCurSample");
    if (status == 0) status = stream->Write(&mask, "UndoMask");
    for (int i = 0; status == 0 && i < count; i++) {
      ::RegionList const* l = level.lists[first + i];
      if (l != nullptr) status = text ? l->Export(stream) : l->Write(stream);
    }
    if (status == 0) {
      // A level without edit data files the parameters of a new edit, so
      // that the section keeps its shape.
      NPEData const blank;
      NPEData const* npe = level.npe != nullptr ? level.npe : &blank;
      status = text ? npe->Export(stream) : npe->Write(stream);
    }
    // The reader applies the same test to the operation it has read, so a clipboard must be filed
    // for each such operation, even if the level holds none.
    if (status == 0 && IsClipboardOperation(level.operation)) {
      Clipboard const blank;
      Clipboard const* clip = level.clip != nullptr ? level.clip : &blank;
      status = text ? clip->Export(stream, count, first) : clip->Write(stream, count, first);
    }
  }
  return status;
}

int Song::ImportUndo(FileStream* stream, int count, int first, int group, int most) {
  return ReadUndoSection(stream, 0, count, first, group, most, true);
}

int Song::ReadUndo(FileStream* stream, int format, int count, int first, int group, int most) {
  return ReadUndoSection(stream, format, count, first, group, most, false);
}

// Parts already present in a slot are reused, not replaced. Lists and clipboards take their layout
// from format, but the binary edit data takes its layout from the stream's file version.
int Song::ReadUndoSection(FileStream* stream, int format, int count, int first, int group, int most,
                          bool text) {
  if (!IsFileRange(count, first)) return ERR_BAD_TRACK_RANGE;
  char const* const reader = text ? "Song::ImportUndo()" : "Song::ReadUndo()";
  int const editFormat = text ? 0 : EditDataFormat(stream->FileVersion());
  // There are 99 slots, and a small machine keeps 10 levels.
  if (most > kUndoLevels) most = kUndoLevels;
  if (most > 10 && M_installedMemory() <= 0x1000000UL) most = 10;
  if (most < 0) most = 0;

  int levels = 0;
  int dimension = 0;
  int status = stream->ReadHeader("UndoInfo");
  if (status == 0) status = stream->Read(&dimension, "UndoDimension", 0);
  if (status == 0) status = stream->Read(&levels, "UndoLevelsUsed", 0);
  if (status != 0) {
    Printf("Error %d reading %d undo levels", status, levels);
    return status;
  }
  // In this format the level count comes from the dimension, so empty slots may be among the
  // records; an operation of 0 then ends the level at once.
  if (undoFormat == 3501) levels = dimension;
  // Older machines filed more levels than the ring has slots: the oldest
  // surplus ones pass through a reused slot below. A negative count is damage.
  if (levels < 0) {
    Printf("%s: %d undo levels: data corrupted", reader, levels);
    return ERR_DATA_CORRUPTED;
  }
  // Taken over as filed for now; it is cut to the limit only after the levels have been read.
  undoDimension = dimension;
  // A text file tolerates missing records, so a damaged count beyond the
  // ring would read defaults for ever: past the ring, every level must be
  // there.
  auto const* textStream = text ? dynamic_cast<TextFileStream const*>(stream) : nullptr;

  undoLevel = 0;
  for (int k = 1; status == 0 && k <= levels; k++) {
    UndoSlot& level = undo[undoLevel];
    int operation = 0;
    status = stream->ReadHeader("UndoState");
    // Runs only for text streams with more levels than the ring has slots. For a binary stream
    // textStream is null and the test is passed over.
    if (status == 0 && levels > kUndoLevels && textStream != nullptr &&
        !IsRecord(textStream, "UndoState")) {
      Printf("%s: %d undo levels: data corrupted", reader, levels);
      status = ERR_DATA_CORRUPTED;
    }
    if (status == 0) status = stream->Read(&operation, "UndoOperation", 0);
    if (status == 0) level.operation = operation;
    if (status == 0 && operation != 0) {
      int flag = 0;
      BaseChannelMask mask;
      status = stream->Read(&flag, "UndoFlag", 0);
      if (status == 0) level.flag = flag;
      if (status == 0) status = stream->Read(&level.curSample, "UndoCurSample", SampleNumber(0), 0);
      if (status == 0) status = stream->Read(&mask, "UndoMask", BaseChannelMask(), 0);
      for (int i = 0; status == 0 && i < count; i++) {
        // A clear bit means that no list was filed for the track, so reading one here would
        // consume the data of the next part.
        if (!mask.Track(i)) continue;
        ::RegionList*& list = level.lists[first + i];
        if (list == nullptr) list = new (std::nothrow)::RegionList(10);
        if (list == nullptr) {
          Printf("%s: CAN'T CREATE UNDO LIST", reader);
          status = ERR_NO_MEMORY;
          break;
        }
        status = text ? list->Import(stream, group) : list->Read(stream, format, group);
      }
      if (status == 0) {
        if (level.npe == nullptr) level.npe = new (std::nothrow) NPEData;
        if (level.npe == nullptr) {
          Printf("%s: CAN'T CREATE UNDO NPE", reader);
          status = ERR_NO_MEMORY;
        } else {
          status = text ? level.npe->Import(stream) : level.npe->Read(stream, editFormat);
        }
      }
      if (status == 0 && IsClipboardOperation(operation)) {
        if (level.clip == nullptr) level.clip = new (std::nothrow) Clipboard;
        if (level.clip == nullptr) {
          Printf("%s: CAN'T CREATE UNDO CLIPBOARD", reader);
          status = ERR_NO_MEMORY;
        } else {
          status = text ? level.clip->Import(stream, count, first, group)
                        : level.clip->Read(stream, format, count, first, group);
        }
      }
    }
    // The oldest surplus levels give their slot to the next one.
    if (k <= levels - most)
      UndoReset(undoLevel);
    else if (k < levels)
      undoLevel++;
  }
  if (undoDimension > most) undoDimension = most;
  if (status != 0) Printf("Error %d reading %d undo levels", status, levels);
  return status;
}
