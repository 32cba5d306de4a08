// The content of one project: its settings (rate, format, timecode and synchronisation, rolls.
#include "model/Song.h"

#include <cstring>
#include <new>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "model/OwnedList.h"
#include "model/FileMap.h"
#include "model/NPEData.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Grafix.h"
#include "model/Clipboard.h"

// Builds, empties, measures, walks and merges the tracks, points and undo levels of a song. The
// constructor creates one region list per track, and Reset replaces them; a list pointer can still
// be null, so the loops test it before use. The file-map walkers go through the live lists first
// and then the undo levels in use, and those that return a status stop at the first non-zero one.
// Consolidate moves lists between songs by handing over the pointer and clearing it in the giver,
// so that each list keeps a single owner.
int32_t SONG_DebugFlag = 0;

// What a song copies from these at construction is its own afterwards, so a later change leaves
// existing songs alone. The start mask is different: InitStartTime reads it afresh on each call.
int32_t Song::defaultSampleRate = 48000;
int32_t Song::defaultSmpteRate = 5;
int32_t Song::defaultVideoRate = 0;
int32_t Song::defaultAudioFormat = 0;
uint32_t Song::defaultStartMask = 0;
int32_t Song::defaultTimecodeFormat = 1;
int32_t Song::defaultBiphaseRate = 0;
int32_t Song::defaultFFOAOffset = 0xC0000;
int32_t Song::defaultUndoDimension = 10;
uint8_t Song::defaultWaveNoiseFloor = 2;
int32_t Song::defaultClusterFillRatio = 85;

namespace {

using model_lists::Destroy;

RegionList* NewList() {
  // A failed allocation is only logged, and the track is then left with a null list.
  RegionList* list = new (std::nothrow) RegionList(10);
  if (list == nullptr) {
    Printf("NO REGIONLIST!");
    return nullptr;
  }
  list->DebugFlag(1);
  return list;
}

// Text cut to the 255 characters of a note, without trailing blanks.
void NoteCopy(char* note, char const* text) {
  // Clearing the whole note first ends the text wherever the copy stops and makes a null text an
  // empty note. The text must not lie inside the note, since it would be wiped before it is read.
  std::memset(note, 0, Song::kNoteSize);
  if (text == nullptr) return;
  size_t const n = strnlen(text, Song::kNoteSize - 1);
  std::memcpy(note, text, n);
  FileSystem::StripBlanks(note, static_cast<int>(n));
}

}  // namespace

// A default of zero for the sample rate, noise floor or cluster fill ratio is replaced by 48000, 2
// or 85; the other defaults are taken as they stand, zero included.
Song::Song(SampleNumber offset, int, char const* text)
    : sampleRate(defaultSampleRate != 0 ? defaultSampleRate : 48000),
      syncOffset(offset),
      posSource(defaultTimecodeFormat),
      smpteRate(defaultSmpteRate),
      videoRef(defaultVideoRate),
      audioFormat(defaultAudioFormat),
      waveNoiseFloor(defaultWaveNoiseFloor != 0 ? defaultWaveNoiseFloor : 2),
      fileFlattenMungeRatio(
          defaultClusterFillRatio != 0 ? static_cast<uint32_t>(defaultClusterFillRatio) : 85u),
      startMarkOffset(defaultFFOAOffset),
      undoDimension(defaultUndoDimension) {
  Name(text);
  Reel("");
  Version("");
  // Routing starts one to one: track 0 to route 0, up to track 23 to route 23.
  for (int n = 0; n < kRoutes; n++) {
    inputRouting[n] = n;
    outputRouting[n] = n;
  }
  digitalInTracksPref.MakeInvalid();
  NewRegionLists();
  for (auto& t : trackName) t[0] = '\0';
  std::memset(projNotes, 0, sizeof projNotes);
  std::memset(trackNotes, 0, sizeof trackNotes);
  if (MORVU_grafixWaveFlag) {
    waveFormFlag = 1;
    Printf("Song recorded with waveform flag on");
  }
  // Needs sampleRate and smpteRate, which the initializer list has already set.
  InitStartTime();
}

Song::~Song() {
  DeletePoints();
  DeleteRegionLists();
  // Goes through all 99 slots and not just those within undoDimension, because lowering that
  // number deletes nothing.
  for (int slot = 0; slot < kUndoLevels; slot++) UndoReset(slot);
}

void Song::Reset(int names) {
  if (names) {
    Name("");
    Reel("");
    Version("");
    for (auto& t : trackName) t[0] = '\0';
  }
  DeletePoints();
  // The old lists have to go before new ones are made, as NewRegionLists overwrites the pointers.
  // List pointers fetched before a Reset must not be used after it.
  DeleteRegionLists();
  NewRegionLists();
  for (int slot = 0; slot < kUndoLevels; slot++) UndoReset(slot);
  undoLevel = 0;
  for (int32_t& s : slipSample) s = 0;
}

// Unpacks one byte each for hours, minutes, seconds and frames, so a mask of 0x01000000 means
// 01:00:00:00. The setters for the sample rate and timecode rate do not call this, so startTime
// keeps its old value until someone does.
void Song::InitStartTime() {
  uint32_t const mask = defaultStartMask;
  SMPTE const start(static_cast<unsigned char>(mask >> 24), static_cast<unsigned char>(mask >> 16),
                    static_cast<unsigned char>(mask >> 8), static_cast<unsigned char>(mask), 0,
                    smpteRate);
  unsigned long const rate = static_cast<unsigned long>(static_cast<uint32_t>(sampleRate));
  int factor = theAudio != nullptr ? theAudio->InterleaveFactor(rate) : 1;
  // Keeps the division below from dividing by zero. With a rate of 96000 and a factor of 2, the
  // start is counted at 48000 samples per second.
  if (factor <= 0) factor = 1;
  startTime = start.GetSample(rate / static_cast<unsigned long>(factor)).Bias();
}

void Song::DeletePoints() {
  // Covers the whole array whatever numPoints says; unused entries are null, which delete accepts.
  // Clearing each pointer makes a second call harmless.
  for (LocatePoint*& p : points) {
    delete p;
    p = nullptr;
  }
  numPoints = 0;
}

void Song::DeleteRegionLists() {
  for (::RegionList*& l : regionLists) Destroy(l);
}

void Song::NewRegionLists() {
  // Frees nothing, so it belongs on a fresh song or straight after DeleteRegionLists.
  for (::RegionList*& l : regionLists) l = NewList();
}

// ---- per-track and per-line fields -------------------------------------------

char const* Song::TrackName(int track) const { return IsTrack(track) ? trackName[track] : ""; }

void Song::TrackName(int track, char const* text) {
  if (!IsTrack(track)) return;
  char* slot = trackName[track];
  size_t const n = text != nullptr ? strnlen(text, kTrackNameSize - 1) : 0;
  // The empty string stands in for a null text because memcpy must not be given a null pointer,
  // even for zero bytes.
  std::memcpy(slot, text != nullptr ? text : "", n);
  slot[n] = '\0';
}

char const* Song::ProjNotes(int line) const {
  return line >= 0 && line < kProjNoteLines ? projNotes[line] : "";
}

void Song::ProjNotes(int line, char const* text) {
  if (line >= 0 && line < kProjNoteLines) NoteCopy(projNotes[line], text);
}

char const* Song::TrackNotes(int entry) const {
  return entry >= 0 && entry < kTrackNoteEntries ? trackNotes[entry] : "";
}

void Song::TrackNotes(int entry, char const* text) {
  if (entry >= 0 && entry < kTrackNoteEntries) NoteCopy(trackNotes[entry], text);
}

// ---- content -------------------------------------------------------------------

int Song::HasAudio() const {
  for (::RegionList const* l : regionLists)
    if (l != nullptr && !l->IsEmpty()) return 1;
  return 0;
}

int Song::IsEmpty() const { return numPoints == 0 && !HasAudio() ? 1 : 0; }

// Passes on the first non-zero answer of a list as it is, so test the result for non-zero rather
// than for 1. Undo levels are not asked.
int Song::ContainsEdits() const {
  for (::RegionList const* l : regionLists) {
    if (l == nullptr) continue;
    if (int const edits = l->ContainsEdits()) return edits;
  }
  return 0;
}

int Song::ContainsSharedFiles() const {
  for (::RegionList const* l : regionLists) {
    if (l == nullptr) continue;
    if (int const shared = l->ContainsSharedFiles()) return shared;
  }
  return 0;
}

SampleNumber Song::SongStart() const {
  // Starting from the latest possible position lets the first region found lower it. Only the head
  // of each list is looked at, which relies on the lists being kept in time order.
  SampleNumber start = SampleNumber::BeyondEndOfTime();
  for (::RegionList const* l : regionLists)
    if (l != nullptr && !l->IsEmpty()) start.Min(l->GetHead()->StartSample());
  return start;
}

SampleNumber Song::SongEnd() const {
  SampleNumber end = 0;
  for (::RegionList const* l : regionLists)
    if (l != nullptr && !l->IsEmpty()) end.Max(l->GetTail()->EndSample());
  return end;
}

SampleNumber Song::SongLength() const {
  if (!HasAudio()) return 0;
  // The end sample belongs to the region, hence the 1: from 100 to 199 is 100 samples.
  return SampleNumber(SongEnd().Sample() - SongStart().Sample() + 1);
}

int Song::CanMoveAudio(SampleNumber delta) const {
  if (!HasAudio()) return 1;
  SampleNumber const start = SongStart();
  SampleNumber const end = SongEnd();
  int can;
  if (delta.Sample() < 0) {
    // The moved start has to stay above the zero position: a start 100 samples past it may move by
    // -99 but not by -100. A delta of zero takes the other branch.
    can = start.Sample() > SampleNumber::ZeroBias().Sample() - delta.Sample() ? 1 : 0;
  } else {
    // Without an engine there is no range to check against.
    can = theQD6 != nullptr && end.Sample() < theQD6->LastValidSample().Sample() - delta.Sample()
              ? 1
              : 0;
  }
  if (!can)
    Printf("Can'tMoveAudio: deltaSamples=%09llxH start=%09llxH end=%09llxH",
           static_cast<unsigned long long>(delta.Sample()),
           static_cast<unsigned long long>(start.Sample()),
           static_cast<unsigned long long>(end.Sample()));
  return can;
}

void Song::MoveAudio(SampleNumber delta) {
  // The rendering thread reads the points and lists under the song semaphore.
  RTXSemaphoreBlock lock(theGrafix != nullptr ? theGrafix->SongSem() : nullptr, 0);
  // All points shift by the same delta, so their order holds and no sorting is needed. The undo
  // levels are not moved.
  for (int i = 0; i < numPoints; i++)
    if (points[i] != nullptr)
      points[i]->SongOffset(SampleNumber(points[i]->SongOffset().Sample() + delta.Sample()));
  for (::RegionList* l : regionLists)
    if (l != nullptr) l->MoveRegions(delta);
}

// ---- file-map walkers ------------------------------------------------------------

int Song::UsedDimension() const {
  // The setter stores any number, so it is limited here before it bounds a loop over the slots: -3
  // gives 0 and 200 gives 99.
  if (undoDimension <= 0) return 0;
  return undoDimension < kUndoLevels ? undoDimension : kUndoLevels;
}

// Does not check the slot; callers keep it within 0 to 98. Operation 0 marks a level as empty.
bool Song::IsUsedLevel(int slot) const { return undo[slot].operation != 0; }

bool Song::IsFileRange(int count, int first) {
  // Both numbers are limited before they are added, so the sum cannot overflow. A count of 24 from
  // track 24 fits, from track 25 it does not.
  return count >= 0 && count <= kFileTracks && first >= 0 && first <= kTracks &&
         first + count <= kTracks;
}

int Song::Map(FileMap* map, int count, int first) {
  if (count < 0 || first < 0 || first + count > kTracks) return ERR_BAD_TRACK_RANGE;
  int status = 0;
  for (int t = first; status == 0 && t < first + count; t++) {
    // The map is told the track before its list is walked, so the two calls must stay in this
    // order.
    if (map != nullptr) map->LocalTrack(t);
    if (regionLists[t] != nullptr) status = regionLists[t]->Map(map);
  }
  for (int slot = 0; status == 0 && slot < UsedDimension(); slot++) {
    if (!IsUsedLevel(slot)) continue;
    for (int t = first; status == 0 && t < first + count; t++) {
      if (undo[slot].lists[t] == nullptr) continue;
      if (map != nullptr) map->LocalTrack(t);
      status = undo[slot].lists[t]->Map(map);
    }
    if (status == 0 && undo[slot].clip != nullptr) status = undo[slot].clip->Map(map, count, first);
  }
  // Runs after a failure too, so the map is not left set to the last track walked.
  if (map != nullptr) map->LocalTrack(-1);
  return status;
}

int Song::AdjustFileOffset(OffsetMap* map, SampleNumber from, SampleNumber to) {
  // A failing list ends the walk, and the lists already adjusted are not put back.
  int status = 0;
  for (int t = 0; status == 0 && t < kTracks; t++)
    if (regionLists[t] != nullptr) status = regionLists[t]->AdjustFileOffset(map, from, to);
  for (int slot = 0; status == 0 && slot < UsedDimension(); slot++) {
    if (!IsUsedLevel(slot)) continue;
    for (int t = 0; status == 0 && t < kTracks; t++)
      if (undo[slot].lists[t] != nullptr)
        status = undo[slot].lists[t]->AdjustFileOffset(map, from, to);
    if (status == 0 && undo[slot].clip != nullptr)
      status = undo[slot].clip->AdjustFileOffset(map, from, to);
  }
  return status;
}

int Song::MarkRegions(ClusterMap* map) const {
  int status = 0;
  for (int t = 0; status == 0 && t < kTracks; t++)
    if (regionLists[t] != nullptr) status = regionLists[t]->MarkRegions(map);
  for (int slot = 0; status == 0 && slot < UsedDimension(); slot++) {
    if (!IsUsedLevel(slot)) continue;
    for (int t = 0; status == 0 && t < kTracks; t++)
      if (undo[slot].lists[t] != nullptr) status = undo[slot].lists[t]->MarkRegions(map);
    if (status == 0 && undo[slot].clip != nullptr) status = undo[slot].clip->MarkRegions(map);
  }
  return status;
}

void Song::ShareAllFiles(FileMap* map) {
  // There is no status to stop on, so the walk always runs to the end.
  for (::RegionList* l : regionLists)
    if (l != nullptr) l->ShareAllFiles(map);
  for (int slot = 0; slot < UsedDimension(); slot++) {
    if (!IsUsedLevel(slot)) continue;
    for (::RegionList* l : undo[slot].lists)
      if (l != nullptr) l->ShareAllFiles(map);
    if (undo[slot].clip != nullptr) undo[slot].clip->ShareAllFiles(map);
  }
}

void Song::MapMerge(OffsetMap* map, SampleNumber from, SampleNumber to) const {
  for (::RegionList const* l : regionLists)
    if (l != nullptr) l->MapMerge(map, from, to);
  for (int slot = 0; slot < UsedDimension(); slot++) {
    if (!IsUsedLevel(slot)) continue;
    for (::RegionList const* l : undo[slot].lists)
      if (l != nullptr) l->MapMerge(map, from, to);
    if (undo[slot].clip != nullptr) undo[slot].clip->MapMerge(map, from, to);
  }
}

void Song::ListFiles(TrackMap* map) const {
  for (int t = 0; t < kTracks; t++)
    if (regionLists[t] != nullptr) regionLists[t]->ListFiles(map, t);
  for (int slot = 0; slot < UsedDimension(); slot++) {
    if (!IsUsedLevel(slot)) continue;
    for (int t = 0; t < kTracks; t++)
      if (undo[slot].lists[t] != nullptr) undo[slot].lists[t]->ListFiles(map, t);
    // A clipboard is listed without a track number, unlike the track lists.
    if (undo[slot].clip != nullptr) undo[slot].clip->ListFiles(map);
  }
}

int Song::IsFileUsed(FileID const& file, int skip) const {
  for (::RegionList const* l : regionLists)
    if (l != nullptr && l->IsFileUsed(file)) return 1;
  for (int slot = 0; slot < UsedDimension(); slot++) {
    // With skip 3, a file held by level 3 alone counts as unused; -1 matches no slot. The live
    // lists are asked in either case.
    if (slot == skip || !IsUsedLevel(slot)) continue;
    for (::RegionList const* l : undo[slot].lists)
      if (l != nullptr && l->IsFileUsed(file)) return 1;
    if (undo[slot].clip != nullptr && undo[slot].clip->IsFileUsed(file)) return 1;
  }
  return 0;
}

// ---- merging -----------------------------------------------------------------------

int Song::Consolidate(Song* other, int count, int first) {
  // Merging a song with itself must stop here, because the loop below destroys a track's list
  // before taking the other song's.
  if (other == nullptr || other == this) return 0;
  if (count < 0 || first < 0 || first + count > kTracks) return ERR_BAD_TRACK_RANGE;
  if (other->audioFormat != audioFormat) return ERR_AUDIO_FORMAT_MISMATCH;
  // Differing rates are only noted: the merge goes ahead and the code is returned at the end. The
  // checks above return before anything has changed.
  int const result = other->sampleRate != sampleRate ? ERR_SAMPLE_RATE_MISMATCH : 0;

  for (int i = 0; i < other->numPoints; i++) {
    LocatePoint const* p = other->points[i];
    if (p == nullptr || numPoints >= kMaxPoints) continue;
    // NearestPoint answers the point at or before the position, so comparing positions finds a
    // duplicate; the point already in this song is kept.
    LocatePoint const* near = NearestPoint(p->SongOffset());
    if (near != nullptr && near->SongOffset().Sample() == p->SongOffset().Sample()) continue;
    int id = p->ID();
    if (Point(id) != nullptr) {
      // Negative IDs are the reserved names. One that is already present here stays, and the other
      // song's is dropped instead of being renumbered.
      if (id < 0) continue;
      id = NextFreePoint();
    }
    LocatePoint* copy = new (std::nothrow) LocatePoint(*p);
    if (copy == nullptr) continue;
    copy->ID(id);
    // The points are copied, so the other song keeps its own. AddPoint takes over the copy, which
    // is not null and for which room was checked above.
    AddPoint(copy);
  }

  int const levels = other->UsedDimension();
  for (int t = first; t < first + count; t++) {
    TrackName(t, other->trackName[t]);
    slipSample[t] = other->slipSample[t];
    Destroy(regionLists[t]);
    regionLists[t] = other->regionLists[t];
    // Without this both songs would delete the same list. Afterwards the other song has no list on
    // this track.
    other->regionLists[t] = nullptr;
    // Lists move between equal slot numbers, and only for the levels the other song uses; slots
    // beyond those keep the lists they have here.
    for (int slot = 0; slot < levels; slot++) {
      Destroy(undo[slot].lists[t]);
      undo[slot].lists[t] = other->undo[slot].lists[t];
      other->undo[slot].lists[t] = nullptr;
    }
  }
  return result;
}
