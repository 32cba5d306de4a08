// Arithmetic shared by the front panel's dialogs and the controller's wind and shuttle.
#include "ValueMap.h"

#include <cstdint>

namespace {

template <typename T>
T Clamp(T v, T low, T high) {
  return v < low ? low : v > high ? high : v;
}

}  // namespace

int Map::Wheel(int speed, int minimum, int maximum, int exact) {
  return static_cast<int>(WheelLong(speed, minimum, maximum, exact));
}

long Map::WheelLong(long speed, long minimum, long maximum, long exact) {
  speed = Clamp(speed, -33L, 33L);
  if (exact == 0) {
    if (maximum - minimum >= 50) {
      minimum /= 20;
      maximum /= 20;
    } else {
      minimum = -1;
      maximum = 1;
    }
  }
  return static_cast<int32_t>(minimum + (speed + 33) * (maximum - minimum) / 66);
}

int Map::Strip(int position, int minimum, int maximum) {
  return static_cast<int>(StripLong(position, minimum, maximum));
}

long Map::StripLong(long position, long minimum, long maximum) {
  position = Clamp(position, 0L, 127L);
  return static_cast<int32_t>(minimum + (maximum - minimum + 1) * position / 128);
}

int Map::Range(int x, int inLow, int inHigh, int outLow, int outHigh) {
  return static_cast<int>(RangeLong(x, inLow, inHigh, outLow, outHigh));
}

long Map::RangeLong(long x, long inLow, long inHigh, long outLow, long outHigh) {
  if (outLow == outHigh) return outLow;
  if (inLow == inHigh) return outLow;  // an empty input range maps onto its start
  long const low = inLow < inHigh ? inLow : inHigh;
  long const high = inLow < inHigh ? inHigh : inLow;
  x = Clamp(x, low, high);
  return static_cast<int32_t>(outLow + (x - inLow) * (outHigh - outLow) / (inHigh - inLow));
}
