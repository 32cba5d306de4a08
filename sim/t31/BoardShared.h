// What the simulated board's files share: the fields of its 24-bit words
// and the sample scale. Internal to the board's simulation.
#pragma once

#include <cstdint>

namespace sim::t31 {

constexpr uint32_t kCounterMask = 0xFFFFFF;  // the sample counter's width as scheduled
constexpr uint32_t kUnity = 0x7FFFFF;
constexpr uint32_t kGrid = 16;

inline int32_t Signed24(uint32_t w) { return static_cast<int32_t>(w << 8) >> 8; }

// A cluster's id from its low 24 bits and its high byte.
inline uint32_t Id(uint32_t lo, uint32_t hi) { return (hi & 0xFF) << 24 | (lo & 0xFFFFFF); }

}  // namespace sim::t31
