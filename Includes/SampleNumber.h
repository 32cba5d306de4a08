// A position or length in samples: one signed 64-bit count, kept as two
// 32-bit words (low word first) so that it packs like the records that hold it.
#pragma once

#include <cstdint>

class SampleNumber {
 public:
  constexpr SampleNumber() : m_low(0), m_high(0) {}
  constexpr SampleNumber(long long value) { Sample(value); }
  constexpr SampleNumber& operator=(long long value) {
    Sample(value);
    return *this;
  }

  constexpr operator long long() const { return Sample(); }
  constexpr long long Sample() const {
    return static_cast<long long>((static_cast<uint64_t>(m_high) << 32) | m_low);
  }
  constexpr void Sample(long long value) {
    uint64_t const v = static_cast<uint64_t>(value);
    m_low = static_cast<uint32_t>(v);
    m_high = static_cast<uint32_t>(v >> 32);
  }

  // Wrapping 64-bit arithmetic: positions near the limits must not trap.
  constexpr SampleNumber& operator+=(long long n) {
    Sample(static_cast<long long>(static_cast<uint64_t>(Sample()) + static_cast<uint64_t>(n)));
    return *this;
  }
  constexpr SampleNumber& operator-=(long long n) {
    Sample(static_cast<long long>(static_cast<uint64_t>(Sample()) - static_cast<uint64_t>(n)));
    return *this;
  }

  // Raise to / lower to the other value (signed comparison); the result.
  constexpr SampleNumber Max(SampleNumber other) {
    if (other.Sample() > Sample()) *this = other;
    return *this;
  }
  constexpr SampleNumber Min(SampleNumber other) {
    if (other.Sample() < Sample()) *this = other;
    return *this;
  }

  // Positions are stored biased, so that small negative offsets stay positive.
  static constexpr long long kBias = 0x4000000;
  constexpr SampleNumber Bias() const { return SampleNumber(*this).operator+=(kBias); }
  constexpr SampleNumber Unbias() const { return SampleNumber(*this).operator-=(kBias); }
  static constexpr SampleNumber ZeroBias() { return SampleNumber(kBias); }

  // One all-ones value means both "no position" and "now, without waiting".
  static constexpr SampleNumber Invalid() { return SampleNumber(-1); }
  static constexpr SampleNumber Immediate() { return SampleNumber(-1); }
  constexpr void MakeInvalid() { Sample(-1); }
  constexpr void MakeImmediate() { Sample(-1); }
  constexpr bool IsInvalid() const { return Sample() == -1; }
  constexpr bool IsImmediate() const { return Sample() == -1; }

  // Later than any position (2^36 - 1).
  static constexpr SampleNumber BeyondEndOfTime() { return SampleNumber(0xFFFFFFFFFLL); }
  // The range the older 32-bit record format holds.
  static constexpr SampleNumber MostPositiveSampleNumber() { return SampleNumber(0xFDFFFFFFLL); }
  static constexpr SampleNumber MostNegativeSampleNumber() { return SampleNumber(-0x2000000LL); }

  // Interleaved positions count every channel's sample; a factor of 0 means
  // "not interleaved" and leaves the value.
  constexpr void ConvertFromInterleaved(int factor) {
    if (factor == 0) return;
    Sample(static_cast<long long>(static_cast<uint64_t>(Sample()) *
                                  static_cast<uint64_t>(static_cast<long long>(factor))));
  }
  constexpr void ConvertToInterleaved(int factor) {
    if (factor == 0) return;
    long long const v = Sample();
    // The one quotient that does not fit (INT64_MIN / -1) wraps instead of trapping.
    if (factor == -1) {
      Sample(static_cast<long long>(0 - static_cast<uint64_t>(v)));
      return;
    }
    Sample(v / factor);  // C++ division truncates toward zero
  }

 private:
  uint32_t m_low;
  uint32_t m_high;
};

static_assert(sizeof(SampleNumber) == 8 && alignof(SampleNumber) == 4);

// Record forms. A position from MostNegativeSampleNumber to
// MostPositiveSampleNumber fits the old format's one 32-bit word; any other
// also carries its high word (in text records under the key + "High").
constexpr bool SampleNumberFitsOneWord(SampleNumber s) {
  return s.Sample() >= SampleNumber::MostNegativeSampleNumber().Sample() &&
         s.Sample() <= SampleNumber::MostPositiveSampleNumber().Sample();
}
constexpr unsigned long SampleNumberLowWord(SampleNumber s) {
  return static_cast<uint32_t>(static_cast<uint64_t>(s.Sample()));
}
constexpr unsigned long SampleNumberHighWord(SampleNumber s) {
  return static_cast<uint32_t>(static_cast<uint64_t>(s.Sample()) >> 32);
}
// One word alone: negative (sign-extended) above MostPositiveSampleNumber.
constexpr SampleNumber SampleNumberFromWord(unsigned long low) {
  uint32_t const w = static_cast<uint32_t>(low);
  if (w > static_cast<uint32_t>(SampleNumber::MostPositiveSampleNumber().Sample()))
    return SampleNumber(static_cast<long long>(static_cast<int32_t>(w)));
  return SampleNumber(static_cast<long long>(w));
}
// Both words: high times 2^32 plus the low word.
constexpr SampleNumber SampleNumberFromWords(unsigned long low, unsigned long high) {
  return SampleNumber(static_cast<long long>(
      (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low)));
}
