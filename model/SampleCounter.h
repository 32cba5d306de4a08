// The counters that turn sample positions into the numbers people read and
// type: SMPTE timecode (hours, minutes, seconds, frames, subframes), bars
// and beats driven by the song's tempo (bars, beats, clocks) and film
// footage (feet, frames, quarter frames).
//
// A counter value is five signed fields, lowest first:
//
//   index  SMPTE      bars and beats  film
//   0      subframes  clocks          quarter frames
//   1      frames     beats           frames
//   2      seconds    bars            feet
//   3      minutes    0               0
//   4      hours      cycle count     cycle count
//
// Field 1 is the counter's unit. A cycle is the span after which the top
// field wraps (24 hours, 999 bars, 10000 feet); the cycle count says how many
// whole cycles a position lies from the start, negative before it.
//
// zeroBased 0 means a position (measured from the song's start where the
// counter has one, fields that count from 1 starting at 1); non-zero means a
// length (from 0, every field from 0).
#pragma once

#include <cstdint>

#include "SampleNumber.h"

// What the counters read of the machine on every conversion. The owner of
// the counters (the controller) installs one that answers from its song,
// its sync settings and the preferences; until then the counters see code 5
// (30 frames per second), a song starting at zero, no jog, subframes shown,
// frame calculation mode 0 and no start count.
class SampleCounterSource {
 public:
  virtual ~SampleCounterSource() = default;
  // The timecode rate code in force (0 to 7).
  virtual int SyncTimecodeRate() const { return 5; }
  // The song's start time, biased as the song keeps it.
  virtual SampleNumber SongStartTime() const { return SampleNumber::ZeroBias(); }
  virtual int JogFlag() const { return 0; }
  // The preferences "ShowSubframes", "FrameCalcMode" and "StartCount".
  virtual int ShowSubframes() const { return 1; }
  virtual int FrameCalcMode() const { return 0; }
  virtual int StartCount() const { return 0; }
};

class SampleCounter {
 public:
  static constexpr int kFields = 5;
  // Every text a counter writes fits this many bytes.
  static constexpr int kTextSize = 64;

  SampleCounter();
  virtual ~SampleCounter();
  SampleCounter(SampleCounter const&) = default;
  SampleCounter& operator=(SampleCounter const&) = default;

  // The source the conversions read; null for the defaults. Not owned.
  static void Source(SampleCounterSource const* source);
  static SampleCounterSource const& Source();

  virtual int TextWidth(int format) = 0;
  virtual int FieldCount(int format) = 0;
  // Where a field sits in the text (column of its last character, width),
  // its range and its label; any pointer may be null.
  virtual void SetField(int field, int* column, int* width, int* min, int* max, int zeroBased,
                        char const** label) = 0;
  virtual void SetSample(SampleNumber sample, int* value, int zeroBased) = 0;
  // text holds kTextSize bytes.
  virtual void ValueToText(char* text, int const* value, int format, int zeroBased) = 0;
  virtual SampleNumber GetSample(int const* value, int zeroBased) = 0;
  // The value as one running count of units.
  virtual int GetTotalCount(int const* value, int zeroBased) = 0;
  virtual int SetTotalCount(int count, int* value, int zeroBased) = 0;
  // A length in units of 1024 samples as a clock-time text (kTextSize
  // bytes); the answer is in minutes (feet for film).
  virtual int Samples2Units(unsigned long kiloSamples, char* text) = 0;
  virtual int ValueToInt(int const* value) = 0;
  virtual void IntToValue(int packed, int* value) = 0;
  virtual void Initialize();

  // Stores the rate and recalculates.
  void SampleRate(int rate);
  int SampleRate() const { return sampleRate; }
  // Initialize, then the lowest field's start and the samples in one unit.
  void Recalc();

  void Format(char* text, SampleNumber sample, int format, int zeroBased);
  // a becomes a + b as running counts.
  void Add(int* a, int const* b, int zeroBasedA, int zeroBasedB);
  // A length as a number and the name of its largest field ("3 Mins",
  // "1 Frm"), rounded by half a unit of that field.
  void FormatWidth(SampleNumber length, char* text);

  // The start of the unit that holds the sample.
  SampleNumber SnapBackward(SampleNumber sample);
  SampleNumber SnapNearest(SampleNumber sample);
  SampleNumber SnapForward(SampleNumber sample);
  // The unit boundary counted from a given position.
  SampleNumber SnapFrom(SampleNumber sample, SampleNumber from);

  SampleNumber CycleLength() const { return cycleLength; }
  int SamplesPerUnit() const { return samplesPerUnit; }
  int LowestFieldStart() const { return lowestFieldStart; }
  int TopUnitsPerCycle() const { return topUnitsPerCycle; }
  int CountUnitsPerCycle() const { return countUnitsPerCycle; }

 protected:
  // The cue margin of SnapForward and SnapFrom: one unit as the audio
  // hardware can cue it, less 16 samples.
  long long CueMargin() const;

  int32_t sampleRate = 48000;
  SampleNumber cycleLength;
  int32_t samplesPerUnit = 1600;
  int32_t lowestFieldStart = 0;
  int32_t topUnitsPerCycle = 0;
  int32_t countUnitsPerCycle = 0;
};

class SMPTECounter : public SampleCounter {
 public:
  int TextWidth(int format) override;
  int FieldCount(int format) override;
  // For this counter the zeroBased argument is the text format: format 6
  // moves every column 3 to the left.
  void SetField(int field, int* column, int* width, int* min, int* max, int format,
                char const** label) override;
  void SetSample(SampleNumber sample, int* value, int zeroBased) override;
  void ValueToText(char* text, int const* value, int format, int zeroBased) override;
  // A second argument above 31999 is taken as the sample rate.
  SampleNumber GetSample(int const* value, int rateOrMode) override;
  int GetTotalCount(int const* value, int zeroBased) override;
  int SetTotalCount(int count, int* value, int zeroBased) override;
  int Samples2Units(unsigned long kiloSamples, char* text) override;
  int ValueToInt(int const* value) override;
  void IntToValue(int packed, int* value) override;
  void Initialize() override;
};

class MTMCounter : public SampleCounter {
 public:
  MTMCounter();

  int TextWidth(int format) override;
  int FieldCount(int format) override;
  void SetField(int field, int* column, int* width, int* min, int* max, int zeroBased,
                char const** label) override;
  void SetSample(SampleNumber sample, int* value, int zeroBased) override;
  void ValueToText(char* text, int const* value, int format, int zeroBased) override;
  SampleNumber GetSample(int const* value, int zeroBased) override;
  int GetTotalCount(int const* value, int zeroBased) override;
  int SetTotalCount(int count, int* value, int zeroBased) override;
  int Samples2Units(unsigned long kiloSamples, char* text) override;
  int ValueToInt(int const* value) override;
  void IntToValue(int packed, int* value) override;
  void Initialize() override;

  // Only stored: the owner calls Recalc afterwards. 1200 beats per ten
  // minutes is 120 beats per minute.
  void BeatsPerTenMinutes(int beats) { beatsPerTenMinutes = beats; }
  int BeatsPerTenMinutes() const { return beatsPerTenMinutes; }
  void BeatsPerBar(int beats) { beatsPerBar = beats; }
  int BeatsPerBar() const { return beatsPerBar; }
  // The note value of a beat (4: a quarter note).
  void BeatsPerWholeNote(int beats) { beatsPerWholeNote = beats; }
  int BeatsPerWholeNote() const { return beatsPerWholeNote; }
  int ClocksPerBeat() const { return clocksPerBeat; }
  int ClocksPerBar() const { return clocksPerBar; }
  int ClockDigits() const { return clockDigits; }
  int BeatDigits() const { return beatDigits; }

 private:
  // Samples and clocks in ten minutes, as exact integers.
  long long SamplesPerTenMinutes() const;
  long long ClocksPerTenMinutes() const;
  long long Origin(int zeroBased) const;

  int32_t beatsPerTenMinutes = 1200;
  int32_t beatsPerBar = 4;
  int32_t beatsPerWholeNote = 4;
  int32_t clocksPerBeat = 96;
  int32_t clocksPerBar = 384;
  int32_t clockDigits = 2;
  int32_t beatDigits = 1;
  double clocksPerTenMinutes = 115200.0;
  double samplesPerTenMinutes = 28800000.0;
};

class FilmCounter : public SampleCounter {
 public:
  FilmCounter();

  int TextWidth(int format) override;
  int FieldCount(int format) override;
  void SetField(int field, int* column, int* width, int* min, int* max, int zeroBased,
                char const** label) override;
  void SetSample(SampleNumber sample, int* value, int zeroBased) override;
  void ValueToText(char* text, int const* value, int format, int zeroBased) override;
  SampleNumber GetSample(int const* value, int zeroBased) override;
  int GetTotalCount(int const* value, int zeroBased) override;
  int SetTotalCount(int count, int* value, int zeroBased) override;
  int Samples2Units(unsigned long kiloSamples, char* text) override;
  int ValueToInt(int const* value) override;
  void IntToValue(int packed, int* value) override;
  void Initialize() override;

  int FramesPerFoot() const { return framesPerFoot; }
  // The timecode rate code the footage is counted at.
  int FilmFrameRate() const { return filmFrameRate; }

 private:
  // The position of a number of film frames and subframes at the film rate.
  long long FrameSample(long long frames, int subFrames) const;

  int32_t framesPerFoot = 16;
  int32_t filmFrameRate = 0;
};
