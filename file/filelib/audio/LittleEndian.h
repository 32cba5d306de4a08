// The little-endian fields of the FAT volume's records and the wave files'
// headers. Internal to the file library.
#pragma once

namespace little_endian {

inline unsigned Get16(unsigned char const* at) { return at[0] | (at[1] << 8); }

inline void Put16(unsigned char* at, unsigned v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

inline unsigned long Get32(unsigned char const* at) {
  return static_cast<unsigned long>(at[0]) | (static_cast<unsigned long>(at[1]) << 8) |
         (static_cast<unsigned long>(at[2]) << 16) | (static_cast<unsigned long>(at[3]) << 24);
}

inline void Put32(unsigned char* at, unsigned long v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace little_endian
