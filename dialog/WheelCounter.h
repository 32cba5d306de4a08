// Jog-wheel ticks as a bounded value: the wider the range, the fewer ticks
// a step takes, so a short list turns slowly and a long range quickly.
#pragma once

#include <cstdint>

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

// Mappings of a wheel speed, a touch-strip position or a value range onto a
// target range; 32-bit arithmetic, divisions toward zero.
class Map {
 public:
  // Speed -33..33; exact 0 first narrows the range to a twentieth of it
  // (or to -1..1 when it spans less than 50).
  static int Wheel(int speed, int minimum, int maximum, int exact);
  static long WheelLong(long speed, long minimum, long maximum, long exact);
  // Position 0..127.
  static int Strip(int position, int minimum, int maximum);
  static long StripLong(long position, long minimum, long maximum);
  // x clamped to the input range; inLow must differ from inHigh unless the
  // output range is a single value.
  static int Range(int x, int inLow, int inHigh, int outLow, int outHigh);
  static long RangeLong(long x, long inLow, long inHigh, long outLow, long outHigh);
};
