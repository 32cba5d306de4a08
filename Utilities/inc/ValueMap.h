// Arithmetic shared by the front panel's dialogs and the controller's wind
// and shuttle: a wheel speed, a touch-strip position or a value range mapped
// onto a target range.
#pragma once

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
