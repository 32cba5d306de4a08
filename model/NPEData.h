// The edit parameters of one edit: source and destination tracks and range,
// reference point, paste points, loop count, slide, gains, pitch, edit mode
// and crossfade settings. A plain block of 1416 bytes whose memory image is
// its binary form (little-endian); the system record keeps one.
//
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "SampleNumber.h"

class FileStream;

// 1 for the edits that use the clipboard: CUT, COPY, PASTE, REVERSE, IMPORT.
int IsClipboardOperation(int operation);

class NPEData {
 public:
  static constexpr int kImageSize = 1416;
  static constexpr int kMaxPoints = 99;
  static constexpr int kMaxXfadeTime = 9999;

  NPEData();
  ~NPEData();
  NPEData(NPEData const&) = default;
  NPEData& operator=(NPEData const&) = default;

  // Clears the masks, invalidates the four positions, zeroes the points,
  // their types and the reserved block; with all non-zero also the counts,
  // modes and gains, and the crossfade times become 5 ms.
  void Reset(int all);

  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

  // The masks as stored are physical; the getters keep only the tracks the
  // controller has.
  PhysMask FromTracks() const;
  void FromTracks(PhysMask mask) { fromTracks = mask; }
  PhysMask ToTracks() const;
  void ToTracks(PhysMask mask) { toTracks = mask; }
  LogMask FromTracksLogical() const;
  void FromTracksLogical(LogMask mask);
  LogMask ToTracksLogical() const;
  void ToTracksLogical(LogMask mask);

  SampleNumber FromStart() const { return fromStart; }
  void FromStart(SampleNumber s) { fromStart = s; }
  SampleNumber FromEnd() const { return fromEnd; }
  void FromEnd(SampleNumber s) { fromEnd = s; }
  SampleNumber FromRef() const { return fromRef; }
  void FromRef(SampleNumber s) { fromRef = s; }
  SampleNumber ToStart() const { return toStart; }
  void ToStart(SampleNumber s) { toStart = s; }
  SampleNumber FromLength() const { return SampleNumber(fromEnd.Sample() - fromStart.Sample()); }
  // 0 without a reference point.
  SampleNumber FromRefDelta() const {
    return fromRef.IsInvalid() ? SampleNumber(0)
                               : SampleNumber(fromRef.Sample() - fromStart.Sample());
  }
  int LoopCount() const { return loopCount; }
  void LoopCount(int n) { loopCount = n; }
  int SlideTime() const { return slideTime; }
  void SlideTime(int n) { slideTime = n; }
  int EditXfadeCount() const { return editXfadeCount; }
  void EditXfadeCount(int n) { editXfadeCount = n; }
  int EditMode() const { return editMode; }
  void EditMode(int mode) { editMode = mode; }
  int PointCount() const { return pointCount; }
  void PointCount(int n) { pointCount = n; }
  int GainStart() const { return gainStart; }
  void GainStart(int gain) { gainStart = gain; }
  int GainEnd() const { return gainEnd; }
  void GainEnd(int gain) { gainEnd = gain; }
  int XfadeType() const { return xfadeType; }
  void XfadeType(int type) { xfadeType = type; }
  int PitchChange() const { return pitchChange; }
  void PitchChange(int change) { pitchChange = change; }
  // Index 0-98, unchecked.
  SampleNumber PastePoint(int i) const { return points[i]; }
  void PastePoint(int i, SampleNumber s) { points[i] = s; }
  int PasteType(int i) const { return types[i]; }
  void PasteType(int i, int type) { types[i] = type; }

  // Appends while fewer than 99 are held.
  void AddPoint(SampleNumber position, int type);
  // The later points move down; an index past the count changes nothing.
  void DeletePoint(int index);
  int IsPoint(SampleNumber position, int type) const;

  // The edit crossfade in ms and its length in samples at the rate.
  void XfadeTime(int milliseconds, long sampleRate);

  // Undo copies: into, from, and exchanged with the copy.
  void SaveUndo(NPEData* copy);
  void GetUndo(NPEData const* copy);
  void SwapUndo(NPEData* copy);

  // The crossfade renders per track that an edit operation (0-13, unchecked)
  // is assumed to make.
  static int MungeCount(int operation) { return mungeCount[operation]; }

  // Milliseconds.
  // The crossfade times are set on the controller's task while the
  // renderer's status line reads them: each read and written whole (the
  // fields stay plain, the block is the file image).
  int EditXfadeTime() const { return Load(editXfadeTime); }
  void EditXfadeTime(int ms) { Store(editXfadeTime, ms); }
  int PunchXfadeTime() const { return Load(punchXfadeTime); }
  void PunchXfadeTime(int ms) { Store(punchXfadeTime, ms); }
  int DonePunchXfadeTime() const { return Load(donePunchXfadeTime); }
  void DonePunchXfadeTime(int ms) { Store(donePunchXfadeTime, ms); }
  int PlayXfadeTime() const { return Load(playXfadeTime); }
  void PlayXfadeTime(int ms) { Store(playXfadeTime, ms); }

  // Record "NPEData".
  int Export(FileStream* stream) const;
  int Import(FileStream* stream);
  // The 1416-byte image.
  int Write(FileStream* stream) const;
  // Layout 260: the image; 257 to 259: the older field-by-field layouts;
  // any other: status 2, nothing read.
  int Read(FileStream* stream, int version);

 private:
  static void CheckLayout();
  void ClampXfadeTime();
  int ReadFields(FileStream* stream, int version);
  int ReadEditFields(FileStream* stream);
  int ReadGainAndFades(FileStream* stream);
  // The fields the undo copies carry, without the points.
  void CopyFields(NPEData const& from);

  static int const mungeCount[14];

  static int32_t Load(int32_t const& field) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(field)).load(std::memory_order_relaxed);
  }
  static void Store(int32_t& field, int value) {
    std::atomic_ref<int32_t>(field).store(value, std::memory_order_relaxed);
  }

  ChannelMaskTemplate<PhysicalChannelMaskType> fromTracks;  // 0
  SampleNumber fromStart;                                   // 8
  SampleNumber fromEnd;                                     // 16
  SampleNumber fromRef;                                     // 24
  ChannelMaskTemplate<PhysicalChannelMaskType> toTracks;    // 32
  SampleNumber toStart;                                     // 40
  int32_t loopCount;                                        // 48
  int32_t slideTime;
  int32_t editXfadeTime;
  int32_t editXfadeCount;
  int32_t editMode;  // 64
  int32_t pointCount;
  SampleNumber points[kMaxPoints];  // 72
  int32_t types[kMaxPoints];        // 864
  int32_t gainStart;                // 1260
  int32_t gainEnd;
  int32_t punchXfadeTime;
  int32_t donePunchXfadeTime;
  int32_t playXfadeTime;
  int32_t xfadeType;  // 1280
  int32_t pitchChange;
  uint32_t unused[32];  // 1288
};

static_assert(sizeof(NPEData) == NPEData::kImageSize);
