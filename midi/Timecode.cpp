// A timecode counted in whole frames: hours, minutes, seconds and frames.
#include "midi/Timecode.h"

namespace {

// Converts an entered time to a frame count and back. ForceRecalc checks the entered fields,
// counts them into totalFrames and derives the output fields, while AddStep moves the count alone.
// Both wrap or clamp the count at the ends of the day before converting it. Stepping leaves the
// entered fields alone, so a recalculation returns to the time last set.
constexpr long kDay24 = 2073600;
constexpr long kDay25 = 2160000;
constexpr long kDay30 = 2592000;
// Drop-frame numbering skips 108 numbers an hour: 2592000 - 24 * 108.
constexpr long kDay30Drop = 2589408;

}  // namespace

Timecode::Timecode() { SetTimecode(0, 0, 0, 0, 30, 0, 0, 0, 0); }

int Timecode::SetTimecode(unsigned char h, unsigned char m, unsigned char s, unsigned char f,
                          unsigned char newFps, unsigned short newDrop, long newOffset,
                          long newStep, unsigned short newRollOver) {
  inHours = h;
  inMinutes = m;
  inSeconds = s;
  inFrames = f;
  fps = newFps;
  drop = newDrop;
  offset = static_cast<int32_t>(newOffset);
  step = static_cast<int32_t>(newStep);
  rollOver = newRollOver;
  return ForceRecalc();
}

// With recalc 0 the count and the frames-per values stay those of the old rate until the next
// recalculation.
int Timecode::SetFPS(unsigned char newFps, unsigned short recalc) {
  fps = newFps;
  return recalc != 0 ? ForceRecalc() : 0;
}

int Timecode::SetDrop(unsigned short newDrop, unsigned short recalc) {
  drop = newDrop;
  return recalc != 0 ? ForceRecalc() : 0;
}

// An invalid time is reported but still converted: 00:01:00:00 with drop returns kDroppedFrame,
// counts as 1798 and reads back as 00:00:59:28.
int Timecode::ForceRecalc() {
  int const valid = IsTimecodeValid();
  CalcFramesPer();
  int const roll = CalcTotalFramesFromInputTimecode();
  CalcTimecodeFromTotalFrames();
  return valid | roll;
}

int Timecode::AddStep() {
  totalFrames += step;
  int const roll = RolloverAdjust();
  CalcTimecodeFromTotalFrames();
  return roll;
}

int Timecode::IsTimecodeValid() const {
  int code = 0;
  if (inHours > 23 || inMinutes >= 60 || inSeconds >= 60 || inFrames >= fps) code |= kInvalidTime;
  if (drop == 1 && inMinutes % 10 != 0 && inSeconds == 0 && inFrames <= 1) code |= kDroppedFrame;
  return code;
}

void Timecode::CalcFramesPer() {
  framesPerHour = static_cast<uint32_t>(fps * 3600 - drop * 108);
  framesPerTenMinutes = static_cast<uint16_t>(fps * 600 - drop * 18);
  framesPerMinute = static_cast<uint16_t>(fps * 60 - drop * 2);
}

// Drop skips two numbers in each minute not divisible by ten. 01:00:00:00 has 60 - 6 = 54 such
// minutes before it, so it counts as 108000 - 108 = 107892.
int Timecode::CalcTotalFramesFromInputTimecode() {
  long const m = inHours * 60L + inMinutes;
  totalFrames =
      static_cast<int32_t>(inFrames + inSeconds * long{fps} + inMinutes * long{fps} * 60 +
                           inHours * long{fps} * 3600 + offset - long{drop} * 2 * (m - m / 10));
  return RolloverAdjust();
}

long Timecode::FramesPerDay() const {
  switch (fps) {
    case 24: return kDay24;
    case 25: return kDay25;
    case 30: return drop != 0 ? kDay30Drop : kDay30;
    default: return 0;
  }
}

// Corrects by one day at most. At 30 frames without drop, -2 becomes 2591998 (23:59:59:28) with
// roll-over and 0 without. A rate that has no day length leaves the count alone.
int Timecode::RolloverAdjust() {
  long const day = FramesPerDay();
  if (totalFrames < 0) {
    if (day == 0) return 0;
    totalFrames = rollOver != 0 ? static_cast<int32_t>(totalFrames + day) : 0;
    return kBelowZero;
  }
  if (totalFrames >= kDay24 && day != 0 && totalFrames >= day) {
    totalFrames = static_cast<int32_t>(rollOver != 0 ? totalFrames - day : day - 1);
    return kPastDay;
  }
  return 0;
}

void Timecode::CalcTimecodeFromTotalFrames() {
  // A rate of 0 frames has no time; a count still below zero (no day to wrap
  // it by) has none either.
  if (fps == 0 || framesPerHour == 0 || framesPerTenMinutes == 0 || framesPerMinute == 0 ||
      totalFrames < 0) {
    outHours = outMinutes = outSeconds = outFrames = 0;
    return;
  }
  long const t = totalFrames;
  long const perMinute = long{fps} * 60;
  long const hours = t / framesPerHour;
  remainder = static_cast<int32_t>(t - hours * framesPerHour);
  tensOfMinutes = static_cast<unsigned char>(remainder / framesPerTenMinutes);
  remainderOfTen = static_cast<int32_t>(remainder - tensOfMinutes * long{framesPerTenMinutes});
  // With drop, the first minute of each ten has 1800 frames and the others 1798, so it is taken
  // off before dividing. Count 1800 gives minute 1 and a = 1800 - (1800 - 2) = 2, which is
  // 00:01:00:02.
  pastFirstMinute = remainderOfTen / perMinute != 0 ? 1 : 0;
  long const rest = remainderOfTen - pastFirstMinute * perMinute;
  long const later = pastFirstMinute != 0 ? rest / framesPerMinute : 0;
  long const minutes = tensOfMinutes * 10L + pastFirstMinute + later;
  long const a =
      remainder - (minutes * perMinute - long{drop} * (2 * minutes - 2 * (minutes / 10)));
  long const seconds = a / fps;
  outHours = static_cast<unsigned char>(hours);
  outMinutes = static_cast<unsigned char>(minutes);
  outSeconds = static_cast<unsigned char>(seconds);
  outFrames = static_cast<unsigned char>(a - seconds * fps);
}
