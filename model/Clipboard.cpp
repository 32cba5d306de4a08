// What an edit cut or copied: one region list per physical track.
#include "model/Clipboard.h"

#include <new>
#include <utility>

#include "RTXDebug.h"
#include "model/FileMap.h"
#include "model/OwnedList.h"
#include "model/RegionList.h"
#include "file/filelib/records/FileStream.h"
#include "model/System.h"

namespace {

// The range tests behind the accessors: a number outside the arrays reads as a null list and is
// ignored on a store, so callers may walk first + i past the last track without checking.
bool IsTrack(int track) { return track >= 0 && track < Clipboard::kTracks; }
bool IsGroup(int group) { return group >= 0 && group < Clipboard::kGroups; }

using model_lists::Destroy;

}  // namespace

// The empty braces make every list pointer null. The null tests throughout the class, and the
// first Reset, rely on that.
Clipboard::Clipboard()
    : sourceProjNum(-1),
      sourceSampleRate(0),
      sourceAudioFormat(0),
      hasExtraXfadeData(0),
      unused1(0),
      unused2(0),
      list{},
      length(0),
      refDelta(0),
      groupList{} {}

// The clipboard owns the lists in its slots, so they go with it. A list that must outlive it has
// to be moved out and its slot set to null first, as GetUndo does.
Clipboard::~Clipboard() { Reset(SampleNumber(0)); }

// Destroys the track and group lists and leaves an empty clipboard that still has a length, n, so
// a cut or copy without any regions can keep its duration.
void Clipboard::Reset(SampleNumber n) {
  for (RegionList*& l : list) Destroy(l);
  ResetGroups();
  length = n;
  refDelta = 0;
  sourceProjNum = -1;
  sourceSampleRate = 0;
  sourceAudioFormat = 0;
}

void Clipboard::ResetGroups() {
  for (auto& group : groupList)
    for (RegionList*& l : group) Destroy(l);
}

// Looks at the track lists only; a track that has nothing but group lists does not come from here.
ChannelMaskTemplate<PhysicalChannelMaskType> Clipboard::TrackMask() const {
  return System::TrackMask(list);
}

RegionList* Clipboard::List(int track) const { return IsTrack(track) ? list[track] : nullptr; }

// Stores the pointer without destroying the one it replaces. The clipboard destroys l later, so
// the caller must not, and a list already in the slot has to be dealt with beforehand. For a track
// out of range nothing is stored and l stays with the caller.
void Clipboard::List(int track, RegionList* l) {
  if (IsTrack(track)) list[track] = l;
}

RegionList* Clipboard::GroupList(int group, int track) const {
  return IsGroup(group) && IsTrack(track) ? groupList[group][track] : nullptr;
}

void Clipboard::GroupList(int group, int track, RegionList* l) {
  if (IsGroup(group) && IsTrack(track)) groupList[group][track] = l;
}

// Exchanges pointers and copies no list, so each list keeps exactly one owner. Calling it a second
// time with the same clipboard puts the lists back, which lets one call serve both undo and redo.
void Clipboard::SwapUndo(Clipboard* other) {
  if (other == nullptr) {
    Printf("Can't swap null clipboard");
    return;
  }
  for (int t = 0; t < kTracks; t++) std::swap(list[t], other->list[t]);
  for (int g = 0; g < kGroups; g++)
    for (int t = 0; t < kTracks; t++) std::swap(groupList[g][t], other->groupList[g][t]);
  std::swap(length, other->length);
  std::swap(refDelta, other->refDelta);
  std::swap(sourceProjNum, other->sourceProjNum);
  std::swap(sourceSampleRate, other->sourceSampleRate);
  std::swap(sourceAudioFormat, other->sourceAudioFormat);
}

// Gives other its own duplicates, since both clipboards destroy what they hold. The slots of other
// are overwritten without being destroyed, so it must hold no lists on entry.
void Clipboard::SaveUndo(Clipboard* other) const {
  if (other == nullptr) {
    Printf("Undo clipboard is not defined");
    return;
  }
  for (int t = 0; t < kTracks; t++)
    other->list[t] = list[t] != nullptr ? list[t]->Duplicate() : nullptr;
  for (int g = 0; g < kGroups; g++)
    for (int t = 0; t < kTracks; t++)
      other->groupList[g][t] = groupList[g][t] != nullptr ? groupList[g][t]->Duplicate() : nullptr;
  other->length = length;
  other->refDelta = refDelta;
  other->sourceProjNum = sourceProjNum;
  other->sourceSampleRate = sourceSampleRate;
  other->sourceAudioFormat = sourceAudioFormat;
}

// Moves the lists out of other instead of duplicating them. This clipboard's slots are overwritten
// as they stand, so they must be empty before the call.
void Clipboard::GetUndo(Clipboard* other) {
  if (other == nullptr) {
    Printf("Can't get null clipboard");
    return;
  }
  for (int t = 0; t < kTracks; t++) {
    list[t] = other->list[t];
    // Without this both clipboards would own the list, and the second Reset or destructor would
    // destroy it again.
    other->list[t] = nullptr;
  }
  for (int g = 0; g < kGroups; g++)
    for (int t = 0; t < kTracks; t++) {
      groupList[g][t] = other->groupList[g][t];
      other->groupList[g][t] = nullptr;
    }
  length = other->length;
  refDelta = other->refDelta;
  sourceProjNum = other->sourceProjNum;
  sourceSampleRate = other->sourceSampleRate;
  sourceAudioFormat = other->sourceAudioFormat;
}

// Maps the lists of tracks first to first + count - 1, track lists before group lists. The first
// nonzero status ends the walk, and lists mapped before it stay mapped.
int Clipboard::Map(FileMap* map, int count, int first) {
  for (int i = 0; i < count; i++) {
    int const t = first + i;
    if (!IsTrack(t) || list[t] == nullptr) continue;
    // The map has to be told the track before the list is mapped, because RegionList::Map is not
    // given the track number. A null map skips only this step.
    if (map != nullptr) map->LocalTrack(t);
    int const status = list[t]->Map(map);
    if (status != 0) return status;
  }
  for (int g = 0; g < kGroups; g++) {
    for (int i = 0; i < count; i++) {
      int const t = first + i;
      if (!IsTrack(t) || groupList[g][t] == nullptr) continue;
      if (map != nullptr) map->LocalTrack(t);
      int const status = groupList[g][t]->Map(map);
      if (status != 0) return status;
    }
  }
  return 0;
}

// Every list: the track lists, then group 0 to 7, each in track order.
#define CLIPBOARD_EACH_LIST(l, t)                \
  for (int pass_ = 0; pass_ <= kGroups; pass_++) \
    for (int t = 0; t < kTracks; t++)            \
      if (RegionList* l = pass_ == 0 ? list[t] : groupList[pass_ - 1][t]; l != nullptr)

int Clipboard::AdjustFileOffset(OffsetMap* map, SampleNumber from, SampleNumber to) {
  // The macro ends in an if, so the block is its body and null lists never reach it. Pass 0 takes
  // the track lists and pass 3, for example, group 2. Two loops are hidden here: return leaves
  // both, but break would leave only the current pass.
  CLIPBOARD_EACH_LIST(l, t) {
    int const status = l->AdjustFileOffset(map, from, to);
    if (status != 0) return status;
  }
  return 0;
}

int Clipboard::MarkRegions(ClusterMap* map) const {
  CLIPBOARD_EACH_LIST(l, t) {
    int const status = l->MarkRegions(map);
    if (status != 0) return status;
  }
  return 0;
}

void Clipboard::ShareAllFiles(FileMap* map) { CLIPBOARD_EACH_LIST(l, t) l->ShareAllFiles(map); }

void Clipboard::MapMerge(OffsetMap* map, SampleNumber from, SampleNumber to) const {
  CLIPBOARD_EACH_LIST(l, t) l->MapMerge(map, from, to);
}

// A group list is reported under its track number t, just like the track list of that track.
void Clipboard::ListFiles(TrackMap* map) const { CLIPBOARD_EACH_LIST(l, t) l->ListFiles(map, t); }

int Clipboard::IsFileUsed(FileID const& file) const {
  CLIPBOARD_EACH_LIST(l, t) {
    if (l->IsFileUsed(file) != 0) return 1;
  }
  return 0;
}

#undef CLIPBOARD_EACH_LIST

int Clipboard::Export(FileStream* stream, int count, int first) const {
  return WriteState(stream, count, first, true);
}

int Clipboard::Write(FileStream* stream, int count, int first) const {
  return WriteState(stream, count, first, false);
}

int Clipboard::Import(FileStream* stream, int count, int first, int group) {
  // The 257 has no effect here: ReadState hands the format only to RegionList::Read, and the text
  // path calls Import instead.
  return ReadState(stream, 257, count, first, group, true);
}

int Clipboard::Read(FileStream* stream, int format, int count, int first, int group) {
  return ReadState(stream, format, count, first, group, false);
}

// Writes the header, the fields, the mask and then the track lists; group lists are not written.
// ReadState takes the items in the same order, so the two must change together. After a failure
// nothing more is written.
int Clipboard::WriteState(FileStream* stream, int count, int first, bool text) const {
  BaseChannelMask mask;
  // Bits count from first, not from track 0. With first = 8, the list of track 10 sets bit 2, and
  // reading back with first = 16 puts it on track 18.
  for (int i = 0; i < count; i++)
    if (List(first + i) != nullptr) mask.SetTrack(i);
  int status = stream->WriteHeader("ClipState");
  if (status == 0) status = stream->Write(&length, "ClipLength");
  if (status == 0) status = stream->Write(&refDelta, "RefDelta");
  if (status == 0) status = stream->Write(sourceProjNum, "SourceProjNum");
  if (status == 0) status = stream->Write(sourceSampleRate, "SourceSampleRate");
  if (status == 0) status = stream->Write(sourceAudioFormat, "SourceAudioFormat");
  if (status == 0) status = stream->Write(hasExtraXfadeData, "HasExtraXfadeData");
  if (status == 0) status = stream->Write(unused1, "Unused1");
  if (status == 0) status = stream->Write(unused2, "Unused2");
  if (status == 0) status = stream->Write(&mask, "ClipMask");
  for (int i = 0; status == 0 && i < count; i++) {
    RegionList const* l = List(first + i);
    if (l != nullptr) status = text ? l->Export(stream) : l->Write(stream);
  }
  return status;
}

int Clipboard::ReadState(FileStream* stream, int format, int count, int first, int group,
                         bool text) {
  // Lists are stored below without destroying what the slot held, so the slots must be emptied
  // first. The old contents are therefore gone even when the read fails.
  Reset(SampleNumber(0));
  BaseChannelMask mask;
  int status = stream->ReadHeader("ClipState");
  if (status == 0) status = stream->Read(&length, "ClipLength", SampleNumber(0), 0);
  if (status == 0) status = stream->Read(&refDelta, "RefDelta", SampleNumber(0), 0);
  if (status == 0) status = stream->Read(&sourceProjNum, "SourceProjNum", 0);
  if (status == 0) status = stream->Read(&sourceSampleRate, "SourceSampleRate", 0);
  if (status == 0) status = stream->Read(&sourceAudioFormat, "SourceAudioFormat", 0);
  if (status == 0) status = stream->Read(&hasExtraXfadeData, "HasExtraXfadeData", 0);
  if (status == 0) status = stream->Read(&unused1, "Unused1", 0);
  if (status == 0) status = stream->Read(&unused2, "Unused2", 0);
  if (status == 0) {
    // Only binary streams before version 289 carry the mask as two separate words; text always has
    // the single mask item.
    if (!text && stream->FileVersion() < 289) {
      // Files of 32-bit samples hold the word of tracks 24-47 first.
      unsigned int high = 0;
      unsigned int low = 0;
      status = stream->Read(&high, "ClipMaskHigh", 0u);
      if (status == 0) status = stream->Read(&low, "ClipMask", 0u);
      mask = BaseChannelMask(low, high);
    } else {
      status = stream->Read(&mask, "ClipMask", BaseChannelMask(), 0);
    }
  }
  for (int i = 0; status == 0 && i < count; i++) {
    // A clear bit means that no list was written for this track, so nothing may be read from the
    // stream for it.
    if (mask.Track(i) == 0) continue;
    RegionList* l = new (std::nothrow) RegionList(10);
    if (l == nullptr) {
      Printf(text ? "Clipboard::Import(): NULL LIST!" : "Clipboard::Read(): NULL LIST!");
      status = -1;
      break;
    }
    // The status is tested only by the loop condition, after the list has been stored. A partly
    // read list thus still gets an owner, and the next Reset destroys it.
    status = text ? l->Import(stream, group) : l->Read(stream, format, group);
    // A list for a track beyond the clipboard is read past and dropped.
    if (IsTrack(first + i)) {
      list[first + i] = l;
    } else {
      l->DestroyAll();
      delete l;
    }
  }
  return status;
}
