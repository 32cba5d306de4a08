// The 32-bit little-endian words of the records' byte images.
#pragma once

#include <cstdint>

namespace model_words {

inline void PutWord(unsigned char* at, uint32_t v) {
  for (int i = 0; i < 4; i++) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t GetWord(unsigned char const* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | at[i];
  return v;
}

}  // namespace model_words
