// The content of one project: its settings (rate, format, timecode and
// synchronisation, rolls, varispeed, routing, tempo), its 48 physical tracks
// with one region list each, the track names, the locate points, the ring of
// undo levels and the project and track notes.
//
// A song owns its points, its region lists and everything its undo levels
// hold. Positions are biased in memory (SampleNumber::Bias) and filed
// without bias; offsets and lengths are never biased. The locate-point
// operations that change the list hold the graphics display's song
// semaphore, because the rendering thread reads the points; everything else
// runs on the task that owns the song and takes no lock.
//
// A file holds 24 track slots: slot i below the count holds track first+i.
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "FileID.h"
#include "SampleNumber.h"
#include "model/LocatePoint.h"

class Clipboard;
class ClusterMap;
class FileMap;
class FileStream;
class NPEData;
class OffsetMap;
class RegionList;
class TrackMap;

// Logs how a project file of 32-bit sample positions is read.
extern int32_t SONG_DebugFlag;

class Song {
 public:
  static constexpr int kTracks = BaseChannelMask::kTracks;
  static constexpr int kFileTracks = 24;
  static constexpr int kMaxPoints = 108;
  static constexpr int kUndoLevels = 99;
  static constexpr int kUndoNames = 14;
  static constexpr int kNameSize = 17;
  static constexpr int kReelSize = 9;
  static constexpr int kVersionSize = 9;
  static constexpr int kTrackNameSize = 17;
  static constexpr int kProjNoteLines = 99;
  static constexpr int kTrackNoteEntries = 96;
  static constexpr int kNoteSize = 256;
  static constexpr int kUnusedSize = 120;
  static constexpr int kRoutes = 24;
  // Project files: written as 291, the binary reader takes 280 to 291.
  static constexpr unsigned long kVersion = 291;
  static constexpr unsigned long kOldestVersion = 280;

  // Sync offset, a reserved argument (no effect), name.
  Song(SampleNumber syncOffset, int reserved, char const* name);
  ~Song();
  Song(Song const&) = delete;
  Song& operator=(Song const&) = delete;

  // Back to an empty project: points, region lists, undo levels and slips
  // go; with names non-zero the names too. Every other setting stays.
  void Reset(int names);
  // StartTime from the class default start mask at the song's timecode rate.
  void InitStartTime();

  // ---- class defaults of new songs ----------------------------------------
  static void DefaultSampleRate(long rate) { defaultSampleRate = static_cast<int32_t>(rate); }
  static long DefaultSampleRate() { return defaultSampleRate; }
  static void DefaultSmpteRate(int rate) { defaultSmpteRate = rate; }
  static int DefaultSmpteRate() { return defaultSmpteRate; }
  static void DefaultVideoRate(int rate) { defaultVideoRate = rate; }
  static int DefaultVideoRate() { return defaultVideoRate; }
  static void DefaultAudioFormat(int format) { defaultAudioFormat = format; }
  static int DefaultAudioFormat() { return defaultAudioFormat; }
  // Hours in bits 24-31, minutes 16-23, seconds 8-15, frames 0-7.
  static void DefaultStartMask(unsigned long mask) {
    defaultStartMask = static_cast<uint32_t>(mask);
  }
  static unsigned long DefaultStartMask() { return defaultStartMask; }
  static void DefaultTimecodeFormat(int format) { defaultTimecodeFormat = format; }
  static int DefaultTimecodeFormat() { return defaultTimecodeFormat; }
  static void DefaultBiphaseRate(int rate) { defaultBiphaseRate = rate; }
  static int DefaultBiphaseRate() { return defaultBiphaseRate; }
  static void DefaultFFOAOffset(int offset) { defaultFFOAOffset = offset; }
  static int DefaultFFOAOffset() { return defaultFFOAOffset; }
  static void DefaultUndoDimension(int levels) { defaultUndoDimension = levels; }
  static int DefaultUndoDimension() { return defaultUndoDimension; }
  static void DefaultWaveNoiseFloor(unsigned char floor) { defaultWaveNoiseFloor = floor; }
  static unsigned char DefaultWaveNoiseFloor() { return defaultWaveNoiseFloor; }
  static void DefaultClusterFillRatio(int ratio) { defaultClusterFillRatio = ratio; }
  static int DefaultClusterFillRatio() { return defaultClusterFillRatio; }

  // ---- settings -------------------------------------------------------------
  SampleNumber StartTime() const { return startTime; }
  void StartTime(SampleNumber biased) { startTime = biased; }
  // The controller's task changes the rate while the animation task reads it
  // (the song file's table reads and writes the field itself while loading).
  long SampleRate() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(sampleRate))
        .load(std::memory_order_relaxed);
  }
  void SampleRate(long rate) {
    std::atomic_ref<int32_t>(sampleRate)
        .store(static_cast<int32_t>(rate), std::memory_order_relaxed);
  }
  SampleNumber SyncOffset() const { return syncOffset; }
  void SyncOffset(SampleNumber offset) { syncOffset = offset; }
  int SyncSignFlag() const { return syncSignFlag; }
  void SyncSignFlag(int flag) { syncSignFlag = flag; }
  int SlaveSync() const { return slaveSync; }
  int PosSource() const { return posSource; }
  void PosSource(int source) { posSource = source; }
  // As the sample rate: a project's recall sets it on the controller's task
  // while the animation task and the renderer format their counters by it.
  int SmpteRate() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(smpteRate))
        .load(std::memory_order_relaxed);
  }
  void SmpteRate(int rate) {
    std::atomic_ref<int32_t>(smpteRate).store(rate, std::memory_order_relaxed);
  }
  int VideoRef() const { return videoRef; }
  int FreewheelFrames() const { return freewheelFrames; }
  int VariSpeedFlag() const { return variSpeedFlag; }
  void VariSpeedFlag(int flag) { variSpeedFlag = flag; }
  // The vari-speed and the pre-roll are set on the controller's and the
  // link's tasks while the renderer's status line reads them.
  int VariSpeedFactor() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(variSpeedFactor))
        .load(std::memory_order_relaxed);
  }
  void VariSpeedFactor(int factor) {
    std::atomic_ref<int32_t>(variSpeedFactor).store(factor, std::memory_order_relaxed);
  }
  int PreRollFlag() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(preRollFlag))
        .load(std::memory_order_relaxed);
  }
  void PreRollFlag(int flag) {
    std::atomic_ref<int32_t>(preRollFlag).store(flag, std::memory_order_relaxed);
  }
  int PreRoll() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(preRoll)).load(std::memory_order_relaxed);
  }
  void PreRoll(int seconds) {
    std::atomic_ref<int32_t>(preRoll).store(seconds, std::memory_order_relaxed);
  }
  int PostRoll() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(postRoll)).load(std::memory_order_relaxed);
  }
  void PostRoll(int seconds) {
    std::atomic_ref<int32_t>(postRoll).store(seconds, std::memory_order_relaxed);
  }
  int BiphaseRate() const { return biphaseRate; }
  int BiphaseBus() const { return biphaseBus; }
  // 2 is 24-bit, any other value 16-bit.
  int AudioFormat() const { return audioFormat; }
  void AudioFormat(int format) { audioFormat = format; }
  int DisplayMode() const { return displayMode; }
  void DisplayMode(int mode) { displayMode = mode; }
  char const* Name() const { return name; }
  void Name(char const* text) { M_NameCopy(name, text, kNameSize); }
  char const* Reel() const { return reel; }
  void Reel(char const* text) { M_NameCopy(reel, text, kReelSize); }
  char const* Version() const { return version; }
  void Version(char const* text) { M_NameCopy(version, text, kVersionSize); }
  // Tracks 0-47; a track outside answers the empty text and stores nothing.
  char const* TrackName(int track) const;
  void TrackName(int track, char const* text);
  unsigned char WaveFormFlag() const { return waveFormFlag; }
  void WaveFormFlag(unsigned char flag) { waveFormFlag = flag; }
  unsigned char WaveNoiseFloor() const { return waveNoiseFloor; }
  void WaveNoiseFloor(unsigned char floor) { waveNoiseFloor = floor; }
  unsigned long DamselModeUsed() const { return damselModeUsed; }
  void DamselModeUsed(unsigned long used) { damselModeUsed = static_cast<uint32_t>(used); }
  unsigned long FileFlattenMungeRatio() const { return fileFlattenMungeRatio; }
  void FileFlattenMungeRatio(unsigned char ratio) { fileFlattenMungeRatio = ratio; }
  unsigned long TheatreModeAction() const { return theatreModeAction; }
  void TheatreModeAction(unsigned long action) {
    theatreModeAction = static_cast<uint32_t>(action);
  }
  // Routes of tracks 0-23.
  int InputRouting(int n) const { return IsRoute(n) ? inputRouting[n] : 0; }
  void InputRouting(int n, int route) {
    if (IsRoute(n)) inputRouting[n] = route;
  }
  int OutputRouting(int n) const { return IsRoute(n) ? outputRouting[n] : 0; }
  void OutputRouting(int n, int route) {
    if (IsRoute(n)) outputRouting[n] = route;
  }
  int DigitalInLeft() const { return digitalInLeft; }
  void DigitalInLeft(int track) { digitalInLeft = track; }
  int DigitalInRight() const { return digitalInRight; }
  void DigitalInRight(int track) { digitalInRight = track; }
  int DigitalOutLeft() const { return digitalOutLeft; }
  void DigitalOutLeft(int track) { digitalOutLeft = track; }
  int DigitalOutRight() const { return digitalOutRight; }
  void DigitalOutRight(int track) { digitalOutRight = track; }
  int DigitalInAllTracksFlag() const { return digitalInAllTracksFlag; }
  void DigitalInAllTracksFlag(int flag) { digitalInAllTracksFlag = flag; }
  ChannelMaskTemplate<LogicalChannelMaskType> DigitalInTracksPref() const {
    return digitalInTracksPref;
  }
  void DigitalInTracksPref(ChannelMaskTemplate<LogicalChannelMaskType> mask) {
    digitalInTracksPref = mask;
  }
  int EightBusMode() const { return eightBusMode; }
  void EightBusMode(int mode) { eightBusMode = mode; }
  // 0xC0000 stands for 12:00.0, 0xF0000 for 15:00.0.
  int StartMarkOffset() const { return startMarkOffset; }
  void StartMarkOffset(int offset) { startMarkOffset = offset; }
  int SlipSample(int track) const { return IsTrack(track) ? slipSample[track] : 0; }
  void SlipSample(int track, int samples) {
    if (IsTrack(track)) slipSample[track] = samples;
  }
  int EndCount() const { return endCount; }
  void EndCount(int count) { endCount = count; }
  int BeatsPerTenMinutes() const { return beatsPerTenMinutes; }
  void BeatsPerTenMinutes(int beats) { beatsPerTenMinutes = beats; }
  int BeatsPerBar() const { return beatsPerBar; }
  void BeatsPerBar(int beats) { beatsPerBar = beats; }
  int BeatsPerWholeNote() const { return beatsPerWholeNote; }
  void BeatsPerWholeNote(int beats) { beatsPerWholeNote = beats; }
  // Lines 0-98 and entries 0-95: at most 255 characters, trailing blanks
  // removed. An index outside answers the empty text and stores nothing.
  char const* ProjNotes(int line) const;
  void ProjNotes(int line, char const* text);
  char const* TrackNotes(int entry) const;
  void TrackNotes(int entry, char const* text);

  // The region list of a physical track; the setter replaces the pointer
  // and deletes nothing.
  ::RegionList* RegionList(int track) const {
    return IsTrack(track) ? regionLists[track] : nullptr;
  }
  void RegionList(int track, ::RegionList* list) {
    if (IsTrack(track)) regionLists[track] = list;
  }

  // ---- content ----------------------------------------------------------------
  int HasAudio() const;
  // No locate point and no audio.
  int IsEmpty() const;
  int ContainsEdits() const;
  int ContainsSharedFiles() const;
  // Earliest region start (BeyondEndOfTime without audio), latest region
  // end (0 without audio), and the length between them.
  SampleNumber SongStart() const;
  SampleNumber SongEnd() const;
  SampleNumber SongLength() const;
  // Whether every region stays inside the engine's range when all audio
  // moves by the delta; MoveAudio moves regions and points without asking,
  // under the song semaphore.
  int CanMoveAudio(SampleNumber delta) const;
  void MoveAudio(SampleNumber delta);

  // ---- file-map walkers: the 48 track lists, then each used undo level's
  // lists and clipboard ------------------------------------------------------
  int Map(FileMap* map, int count, int first);
  int AdjustFileOffset(OffsetMap* map, SampleNumber from, SampleNumber to);
  int MarkRegions(ClusterMap* map) const;
  void ShareAllFiles(FileMap* map);
  void MapMerge(OffsetMap* map, SampleNumber from, SampleNumber to) const;
  void ListFiles(TrackMap* map) const;
  // 1 when a list or an undo clipboard uses the file; the undo level skip
  // is not asked (-1: none).
  int IsFileUsed(FileID const& file, int skip) const;

  // Takes the other song's tracks first to first+count-1 (names, slips,
  // region lists and undo lists) and its locate points. 9 when the audio
  // formats differ (nothing merged), 8 when the rates differ (merged).
  int Consolidate(Song* other, int count, int first);

  // ---- locate points ------------------------------------------------------
  // Takes over the point; a null point, or one more than 108, is refused
  // ("NULL POINT!") and stays with the caller.
  void AddPoint(LocatePoint* point);
  void SortPoints();
  // By position (signed), then by ID.
  static int ComparePoint(void const* a, void const* b);
  LocatePoint* Point(int id) const;
  int PointIndex(int id) const;
  // The point at a list index; null outside the list.
  LocatePoint* SortedPoint(int index) { return Index2Point(index); }
  LocatePoint* Index2Point(int index) const;
  int NumPoints() const { return numPoints; }
  int NumUserPoints() const;
  // The lowest ID 1 to 108 without a point; 0 when all are in use.
  int NextFreePoint() const;
  // The index of the point at, or else the last point before, the
  // position; -1 when there is none.
  int NearestIndex(SampleNumber position) const;
  LocatePoint* NearestPoint(SampleNumber position) const;
  void RenumberAll();
  // The numbering of RenumberAll without sorting or locking; the caller
  // holds the song semaphore.
  void AutoRenumberAll();
  void RemovePoint(int id);
  void RemoveAllPoints();
  // IDs -1 to -9.
  static int IsReservedName(int id);
  static char const* ReservedName(int id);
  static int ReservedNameWidth(int id);

  // ---- undo levels --------------------------------------------------------
  // The name of an edit operation; outside 1-13 "?UNKNOWN?" with the
  // fallback flag, else no name (null).
  static char const* GetUndoName(int operation, int fallback);
  char const* UndoName(int slot, int fallback) const;
  int UndoOperation(int slot) const;
  void UndoOperation(int slot, int operation);
  int UndoFlag(int slot) const;
  void UndoFlag(int slot, int flag);
  SampleNumber UndoCurSample(int slot) const;
  void UndoCurSample(int slot, SampleNumber position);
  ::RegionList* UndoList(int slot, int track) const;
  void UndoList(int slot, int track, ::RegionList* list);
  int UndoLevel() const { return undoLevel; }
  void UndoLevel(int slot) { undoLevel = slot; }
  int UndoDimension() const { return undoDimension; }
  void UndoDimension(int levels) { undoDimension = levels; }
  int UndoFormat() const { return undoFormat; }
  ChannelMaskTemplate<PhysicalChannelMaskType> UndoMask(int slot) const;
  // Empties a slot, deleting what it holds.
  void UndoReset(int slot);
  // The slot's clipboard or edit data, made empty when it has none; null
  // when it cannot be made.
  Clipboard* UndoClip(int slot);
  NPEData* UndoNPE(int slot);

  // The undo section: stream, count, first track, (group,) most levels.
  int ExportUndo(FileStream* stream, int count, int first, int most) const;
  int WriteUndo(FileStream* stream, int count, int first) const;
  int ImportUndo(FileStream* stream, int count, int first, int group, int most);
  int ReadUndo(FileStream* stream, int format, int count, int first, int group, int most);

  // The memory size that limits the undo levels kept when a song is read;
  // tests put in their own.
  static void InstalledMemoryProbe(unsigned long (*probe)());
  static unsigned long InstalledMemory();

  // ---- text and binary forms -------------------------------------------------
  // tracks 0: slip buffers 0 and every region list empty.
  int Export(FileStream* stream, int count, int first, int tracks, int most) const;
  int Write(FileStream* stream, int count, int first) const;
  // group: forced on every region read (negative: none).
  int Import(FileStream* stream, int count, int first, int group, int most);
  // Status 2 for a file version outside 280 to 291, before anything is read.
  int Read(FileStream* stream, int count, int first, int group);

 private:
  struct UndoSlot {
    int32_t operation = 0;
    int32_t flag = 0;
    SampleNumber curSample = SampleNumber::ZeroBias();
    ::RegionList* lists[kTracks] = {};
    NPEData* npe = nullptr;
    Clipboard* clip = nullptr;
  };

  static bool IsTrack(int track) { return track >= 0 && track < kTracks; }
  static bool IsRoute(int n) { return n >= 0 && n < kRoutes; }
  static bool IsSlot(int slot) { return slot >= 0 && slot < kUndoLevels; }
  // A count and first track that the song's 48 tracks and a file's 24
  // slots can hold.
  static bool IsFileRange(int count, int first);
  // UndoDimension as a number of slots that exist.
  int UsedDimension() const;
  bool IsUsedLevel(int slot) const;
  void DeletePoints();
  void DeleteRegionLists();
  void NewRegionLists();

  int WriteSong(FileStream* stream, int count, int first, int tracks, int most, bool text) const;
  int WriteNotes(FileStream* stream) const;
  int ReadSong(FileStream* stream, int count, int first, int group, int most, bool text);
  // The steps of ReadSong, each the status of its reads.
  int ReadSongFields(FileStream* stream, bool text);
  int ReadRoutingFields(FileStream* stream);
  int ReadFlattenFields(FileStream* stream, bool text);
  int ReadTrackFields(FileStream* stream, int count, int first, bool text);
  int ReadCounters(FileStream* stream, bool text);
  int ReadPoints(FileStream* stream, int pointCount, bool text);
  int ReadRegionLists(FileStream* stream, int count, int first, int group, int listFormat,
                      bool text);
  int ReadNotes(FileStream* stream, bool text);
  int WriteUndoSection(FileStream* stream, int count, int first, int most, bool text) const;
  int ReadUndoSection(FileStream* stream, int format, int count, int first, int group, int most,
                      bool text);

  SampleNumber startTime;  // biased
  int32_t sampleRate;
  SampleNumber syncOffset;  // not biased
  int32_t syncSignFlag = 0;
  int32_t slaveSync = 0;
  int32_t posSource;
  int32_t smpteRate;
  int32_t videoRef;
  int32_t smpteLockSpeed = 1;
  int32_t freewheelFrames = 0;
  int32_t variSpeedFlag = 0;
  int32_t variSpeedFactor = 0;
  int32_t preRollFlag = 0;
  int32_t preRoll = 2;
  int32_t postRoll = 2;
  int32_t biphaseRate = 2;
  int32_t biphaseBus = 0;
  int32_t audioFormat;
  int32_t displayMode = 0;
  char name[kNameSize];
  char reel[kReelSize];
  char version[kVersionSize];
  LocatePoint* points[kMaxPoints] = {};
  int32_t numPoints = 0;
  ::RegionList* regionLists[kTracks] = {};
  char trackName[kTracks][kTrackNameSize];
  uint8_t waveFormFlag = 0;
  uint8_t waveNoiseFloor;
  uint8_t vertZoomLevel = 5;
  uint8_t vertZoomTopTrack = 0;
  uint32_t damselModeUsed = 0;
  uint32_t fileFlattenMungeRatio;
  uint32_t theatreModeAction = 0;
  unsigned char unused[kUnusedSize] = {};
  int32_t inputRouting[kRoutes];
  int32_t outputRouting[kRoutes];
  int32_t digitalInLeft = 0;
  int32_t digitalInRight = 1;
  int32_t digitalOutLeft = 0;
  int32_t digitalOutRight = 1;
  int32_t digitalInAllTracksFlag = 1;
  ChannelMaskTemplate<LogicalChannelMaskType> digitalInTracksPref;
  int32_t eightBusMode = 0;
  int32_t startMarkOffset;
  int32_t slipSample[kTracks] = {};
  int32_t endCount = 0;
  int32_t beatsPerTenMinutes = 1200;
  int32_t beatsPerBar = 4;
  int32_t beatsPerWholeNote = 4;
  int32_t unused1 = 0;
  int32_t unused2 = 0;
  int32_t unused3 = 0;
  int32_t unused4 = 0;
  int32_t undoFormat = 256;
  int32_t undoDimension;
  int32_t undoLevel = 0;
  UndoSlot undo[kUndoLevels];
  char projNotes[kProjNoteLines][kNoteSize];
  char trackNotes[kTrackNoteEntries][kNoteSize];

  static int32_t defaultSampleRate;
  static int32_t defaultSmpteRate;
  static int32_t defaultVideoRate;
  static int32_t defaultAudioFormat;
  static uint32_t defaultStartMask;
  static int32_t defaultTimecodeFormat;
  static int32_t defaultBiphaseRate;
  static int32_t defaultFFOAOffset;
  static int32_t defaultUndoDimension;
  static uint8_t defaultWaveNoiseFloor;
  static int32_t defaultClusterFillRatio;
};
