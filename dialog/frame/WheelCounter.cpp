// Jog-wheel ticks as a bounded value: the wider the range, the fewer ticks a step takes.
#include "dialog/frame/WheelCounter.h"

namespace {

int32_t TopCount(long value, int shift) { return static_cast<int32_t>(((value + 1) << shift) - 1); }

template <typename T>
T Clamp(T v, T low, T high) {
  return v < low ? low : v > high ? high : v;
}

}  // namespace

WheelCounter::WheelCounter(long minimum, long maximum, long s) : shift(static_cast<int32_t>(s)) {
  MinMax(minimum, maximum);
  count = minCount;
}

void WheelCounter::MinMax(long minimum, long maximum) {
  long const range = maximum - minimum;
  shift = range > 2000 ? 1 : range > 500 ? 2 : range > 100 ? 3 : 4;
  MinValue(minimum);
  MaxValue(maximum);
}

void WheelCounter::MinValue(long value) { minCount = TopCount(value, shift); }

void WheelCounter::MaxValue(long value) { maxCount = TopCount(value, shift); }

void WheelCounter::Value(long value) {
  count = static_cast<int32_t>((value << shift) + (1L << (shift - 1)));
}

void WheelCounter::Add(int ticks) {
  // Widened so that a long turn cannot overflow before the clamp.
  long long const c = static_cast<long long>(count) + ticks;
  count = static_cast<int32_t>(Clamp<long long>(c, minCount, maxCount));
}
