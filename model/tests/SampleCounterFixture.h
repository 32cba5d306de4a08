// Set-up of the counter tests: a machine state the counters read (timecode
// rate, song start, jog flag and the counter preferences) that each test
// sets as it needs, and small helpers over counter values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/SampleCounter.h"

namespace countertest {

struct MachineState : SampleCounterSource {
  int rate = 5;
  long long songStart = 0;  // unbiased
  int jog = 0;
  int show = 1;
  int frameCalc = 0;
  int startCount = 0;

  int SyncTimecodeRate() const override { return rate; }
  SampleNumber SongStartTime() const override { return SampleNumber(songStart).Bias(); }
  int JogFlag() const override { return jog; }
  int ShowSubframes() const override { return show; }
  int FrameCalcMode() const override { return frameCalc; }
  int StartCount() const override { return startCount; }
};

class CounterTest : public ::testing::Test {
 protected:
  void SetUp() override { SampleCounter::Source(&state); }
  void TearDown() override { SampleCounter::Source(nullptr); }

  static std::string Text(SampleCounter& c, long long sample, int format, int zeroBased = 0) {
    char text[SampleCounter::kTextSize];
    c.Format(text, SampleNumber(sample), format, zeroBased);
    return text;
  }
  static std::string ValueText(SampleCounter& c, int const* value, int format, int zeroBased = 0) {
    char text[SampleCounter::kTextSize];
    c.ValueToText(text, value, format, zeroBased);
    return text;
  }
  static std::string Fields(int const* v) {
    return "[" + std::to_string(v[4]) + " " + std::to_string(v[3]) + " " + std::to_string(v[2]) +
           " " + std::to_string(v[1]) + " " + std::to_string(v[0]) + "]";
  }
  static std::string Width(SampleCounter& c, long long length) {
    char text[SampleCounter::kTextSize];
    c.FormatWidth(SampleNumber(length), text);
    return text;
  }

  MachineState state;
};

}  // namespace countertest
