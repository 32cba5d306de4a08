// The edit parameters of one edit: source and destination tracks and range,
// reference point, paste points, loop count, slide, gains, pitch, edit mode
// and crossfade settings. A plain block of 1416 bytes whose memory image is
// its binary form (little-endian); the system record keeps one.
//
// So far the record, its reset and both record forms with every older
// binary layout, and the crossfade times; the controller-filtered track
// masks, the paste-point list and the undo copies come with the edit engine.
#pragma once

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

  // Milliseconds.
  int EditXfadeTime() const { return editXfadeTime; }
  void EditXfadeTime(int ms) { editXfadeTime = ms; }
  int PunchXfadeTime() const { return punchXfadeTime; }
  void PunchXfadeTime(int ms) { punchXfadeTime = ms; }
  int DonePunchXfadeTime() const { return donePunchXfadeTime; }
  void DonePunchXfadeTime(int ms) { donePunchXfadeTime = ms; }
  int PlayXfadeTime() const { return playXfadeTime; }
  void PlayXfadeTime(int ms) { playXfadeTime = ms; }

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
