// A timecode counted in whole frames: hours, minutes, seconds and frames to
// and from a total frame count, drop-frame numbering at 30 frames, the
// 24-hour wrap and a fixed step. The MTC transmitter keeps the time it sends
// in one of these.
#pragma once

#include <cstdint>

// The status byte of a MIDI time code quarter frame.
inline constexpr unsigned char kQuarterFrame = 0xF1;

class Timecode {
 public:
  // Result codes, combined with OR.
  enum : int {
    kInvalidTime = 1,   // a field out of range
    kDroppedFrame = 2,  // a frame number drop-frame numbering skips
    kBelowZero = 4,     // the count went below zero: wrapped, or clamped to 0
    kPastDay = 8,       // the count reached a day: wrapped, or clamped to its last frame
  };

  // 00:00:00:00 at 30 frames, no drop, offset and step 0, roll-over off.
  Timecode();

  int SetTimecode(unsigned char h, unsigned char m, unsigned char s, unsigned char f,
                  unsigned char fps, unsigned short drop, long offset, long step,
                  unsigned short rollOver);
  int SetFPS(unsigned char fps, unsigned short recalc);
  int SetDrop(unsigned short drop, unsigned short recalc);
  void SetStep(long step) { this->step = static_cast<int32_t>(step); }
  // The validity of the input time ORed with the roll-over of its count.
  int ForceRecalc();
  // The step added to the count; the roll-over code.
  int AddStep();

  int IsTimecodeValid() const;
  void CalcFramesPer();
  int CalcTotalFramesFromInputTimecode();
  void CalcTimecodeFromTotalFrames();
  int RolloverAdjust();

  // The time of the total count.
  unsigned char Hours() const { return outHours; }
  unsigned char Minutes() const { return outMinutes; }
  unsigned char Seconds() const { return outSeconds; }
  unsigned char Frames() const { return outFrames; }
  long TotalFrames() const { return totalFrames; }
  unsigned char FPS() const { return fps; }
  unsigned short Drop() const { return drop; }
  long Step() const { return step; }
  long Offset() const { return offset; }
  unsigned short RollOver() const { return rollOver; }
  // Frames in a day at the rate; 0 at a rate that has none.
  long FramesPerDay() const;

 private:
  unsigned char inHours = 0, inMinutes = 0, inSeconds = 0, inFrames = 0;
  int32_t totalFrames = 0;
  unsigned char outHours = 0, outMinutes = 0, outSeconds = 0, outFrames = 0;
  // Of the last conversion.
  unsigned char tensOfMinutes = 0;
  unsigned char pastFirstMinute = 0;
  int32_t remainder = 0;
  int32_t remainderOfTen = 0;
  unsigned char fps = 30;
  unsigned short drop = 0;
  int32_t offset = 0;
  int32_t step = 0;
  unsigned short rollOver = 0;
  uint32_t framesPerHour = 0;
  uint16_t framesPerTenMinutes = 0;
  uint16_t framesPerMinute = 0;
};
