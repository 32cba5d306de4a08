#pragma once

#include <cstring>

// Copies a name into a fixed-width field as strncpy does: the rest of the
// field zeroed, and no terminator when the name fills it (the on-disk form).
inline void CopyField(char* to, char const* from, std::size_t width) {
  std::size_t const length = strnlen(from, width);
  std::memcpy(to, from, length);
  std::memset(to + length, 0, width - length);
}
