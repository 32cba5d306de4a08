// Times from the keypad: ENTER TIME locates to a typed time, PLUS and
// MINUS to a base time plus or minus a typed offset, and the calculator
// stores the difference between the internal time and the sync master's
// as the sync offset.
#pragma once

#include "SampleNumber.h"
#include "dialog/frame/SMPTEDialog.h"
#include "dialog/frame/FieldDialog.h"

class SampleField;

// With the locate flag set and auto-play on, playback follows the locate.
class EnterTimeDialog : public SMPTEDialog {
 public:
  EnterTimeDialog(int locate, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Accept() override;
  SampleNumber InitialTime() override;

  // The time accepted last in this run; invalid until then.
  static SampleNumber LastTime() { return lastTime; }
  static void LastTime(SampleNumber time) { lastTime = time; }

 private:
  static SampleNumber lastTime;
  int32_t locate;
  int32_t firstKey = 1;
};

// An offset added to or subtracted from a base position; the result wraps
// within the engine's range.
class TimeOffsetDialog : public SMPTEDialog {
 public:
  TimeOffsetDialog(SampleNumber base, int add, int locate, int popLevels, unsigned cancel);
  int Tick() override;
  int Accept() override;
  void AddFields() override;
  SampleNumber Base() const { return base; }
  int Locate() const { return locate; }

 private:
  SampleNumber base;
  int32_t add;
  int32_t locate;
  char signChar;
  int32_t blinkCountdown = 0;
  int32_t blinkPhase = 0;
  char baseText[40] = {};
};

class AddTimeDialog : public TimeOffsetDialog {
 public:
  AddTimeDialog(SampleNumber base, int locate, int popLevels);
};

class SubtractTimeDialog : public TimeOffsetDialog {
 public:
  SubtractTimeDialog(SampleNumber base, int locate, int popLevels);
};

// The internal time over the sync master's, both as timecode; ENTER stores
// their difference as the sync offset.
class TimeCalcDialog : public FieldDialog {
 public:
  explicit TimeCalcDialog(int popLevels);
  void Initialize() override;
  int Accept() override;
  void AddFields() override;

 private:
  SampleField* internal = nullptr;
  SampleField* external = nullptr;
};
