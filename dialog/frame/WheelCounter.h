// Jog-wheel ticks as a bounded value: the wider the range, the fewer ticks
// a step takes, so a short list turns slowly and a long range quickly.
#pragma once

#include <cstdint>

#include "ValueMap.h"

class WheelCounter {
 public:
  // A new counter shows its minimum; the step comes from the range, the
  // third argument is only a starting shift.
  WheelCounter(long minimum, long maximum, long shift);

  void MinMax(long minimum, long maximum);
  // Both limits sit at the top count of their value, with the current step.
  void MinValue(long value);
  void MaxValue(long value);
  // The middle of the value's step, so either direction takes half a step.
  void Value(long value);
  long Value() const { return count >> shift; }
  // Clamped to the limits.
  void Add(int ticks);
  long Count() const { return count; }
  void Count(long c) { count = static_cast<int32_t>(c); }
  int Shift() const { return shift; }

 private:
  int32_t count = 0;
  int32_t shift;
  int32_t minCount = 0;
  int32_t maxCount = 0;
};
