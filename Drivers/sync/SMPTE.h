// The timecode value of the whole machine: hours, minutes, seconds, frames
// and hundredths of a frame at one of eight frame-rate codes, converted to
// and from sample positions at any sample rate.
//
// Rate codes: 0 = 24, 1 = 25, 2 = 29.97, 3 = 29.97 drop-frame, 4 = 30
// drop-frame (runs at exactly 30 but labels as drop frame), 5 = 30,
// 6 = 23.976, 7 = 23.976 "drop-frame" (counts exactly like 6). A code
// outside 0-7 reads as 30 frames per second.
//
// Sample rates that are whole multiples of 44056 or 47952 stand for the
// pull-down rates k x 44100 x 1000/1001 and k x 48000 x 1000/1001.
#pragma once

#include <cstdint>

#include "SampleNumber.h"

// Frames per second of a rate code; 30 outside 0-7.
int GetMaxSMPTEFrames(int rate);
// The exact frame frequency of a code (30000/1001 for 29.97); 30 outside 0-7.
double GetExactSMPTEFrequency(int rate);
// The nominal frequency (29.97 for 29.97); 30 outside 0-7.
double GetCoarseSMPTEFrequency(int rate);

class SMPTE {
 public:
  // 00:00:00:00.00 at code 5.
  SMPTE();
  // Out-of-range fields are clamped (FixTime).
  SMPTE(unsigned char hours, unsigned char minutes, unsigned char seconds, unsigned char frames,
        unsigned char subFrames, int rate);
  // The timecode of a sample position; floatingPoint selects the conversion
  // path (1 floating point, 0 exact integer rationals).
  SMPTE(int rate, unsigned long sampleRate, SampleNumber sample, int floatingPoint);
  // The copy always converts in floating point.
  SMPTE(SMPTE const& other);
  // A frame count at code 5 (SetTotalFrames).
  explicit SMPTE(long frameCount);
  // Keeps this value's conversion path.
  SMPTE& operator=(SMPTE const& other);

  unsigned char GetHours() const { return hours; }
  unsigned char GetMinutes() const { return minutes; }
  unsigned char GetSeconds() const { return seconds; }
  unsigned char GetFrames() const { return frames; }
  unsigned char GetSubFrames() const { return subFrames; }
  int GetRate() const { return rate; }
  int FloatingPoint() const { return floatingPoint; }

  // Each setter stores the field, then clamps (FixTime).
  void SetHours(unsigned char value);
  void SetMinutes(unsigned char value);
  void SetSeconds(unsigned char value);
  void SetFrames(unsigned char value);
  void SetSubFrames(unsigned char value);
  // Stores the code without renormalising the fields.
  void SetRate(int code) { rate = code; }
  int GetMaxFrames() const { return GetMaxSMPTEFrames(rate); }

  bool IsValid() const;
  // Clamps every field to its largest legal value when the value is not
  // valid; 1 when anything was clamped.
  int FixTime();

  // Nominal labels since 00:00:00:00 (drop frame not counted, subframes
  // ignored).
  long GetTotalFrames() const;
  // Subframes 0; the count wraps within 24 hours (negative counts back from
  // the end of the day).
  void SetTotalFrames(long count);

  // Frame arithmetic wraps within the day; subframes become 0.
  void AddFrame(long n);
  void AddSecond(long n);
  void AddMinute(long n);
  void AddHour(int n);
  void IncFrame() { AddFrame(1); }
  // Hundredths of a frame; the subframes are kept (floored split).
  void AddSubFrame(long n);

  // This value plus (minus) the other counted at this value's code, wrapped
  // within the day, subframes kept.
  SMPTE& operator+=(SMPTE const& other);
  SMPTE& operator-=(SMPTE const& other);
  // The five fields and the code; the conversion path is not compared.
  bool operator!=(SMPTE const& other) const;

  // Every field from a position. A position before zero or beyond a day
  // wraps within the day of labels, so one frame before zero reads as the
  // day's last label.
  void SetSample(unsigned long sampleRate, SampleNumber sample);
  // The position of the label, rounded half up.
  SampleNumber GetSample(unsigned long sampleRate) const;
  // The position before rounding.
  double GetExactSample(unsigned long sampleRate) const;

 private:
  // Stores one field, then clamps.
  void SetField(uint8_t& field, unsigned char value);

  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t frames;
  uint8_t subFrames;
  int32_t rate;
  int32_t floatingPoint;
};

SMPTE operator+(SMPTE const& a, SMPTE const& b);
SMPTE operator-(SMPTE const& a, SMPTE const& b);
