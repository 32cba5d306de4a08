// MNCP packets as the tests build and read them, from the wire layout alone
// (not through the recorder's packet class): header, payload, and the byte
// that makes the sum of all bytes 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mncptest {

using Bytes = std::vector<unsigned char>;

inline Bytes Wire(unsigned char dest, unsigned long command, Bytes const& payload,
                  unsigned char flags = 0, unsigned short tag = 0, unsigned char major = 1,
                  unsigned char minor = 8) {
  // The length covers the closing sum byte as well, so an empty payload has length 1 and makes a
  // packet of 16 bytes.
  unsigned long const length = payload.size() + 1;
  Bytes b = {dest,
             static_cast<unsigned char>(command),
             static_cast<unsigned char>(command >> 8),
             static_cast<unsigned char>(command >> 16),
             static_cast<unsigned char>(command >> 24),
             major,
             minor,
             0,
             static_cast<unsigned char>(tag),
             static_cast<unsigned char>(tag >> 8),
             flags,
             static_cast<unsigned char>(length),
             static_cast<unsigned char>(length >> 8),
             static_cast<unsigned char>(length >> 16),
             static_cast<unsigned char>(length >> 24)};
  b.reserve(b.size() + payload.size() + 1);
  b.insert(b.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  // Only the low byte of the negated sum is kept. Destination 1, command 2, version 1.8 and no
  // payload add up to 13, so the last byte is 243 and the total 256.
  b.push_back(static_cast<unsigned char>(-static_cast<int>(sum)));
  return b;
}

// A received packet read field by field.
class Reader {
 public:
  explicit Reader(Bytes bytes) : b(std::move(bytes)) {}
  bool SumsToZero() const {
    unsigned sum = 0;
    for (unsigned char c : b) sum += c;
    return (sum & 0xFF) == 0;
  }
  unsigned Dest() const { return At(0, 1); }
  unsigned long Command() const { return At(1, 4); }
  unsigned Tag() const { return At(8, 2); }
  unsigned Flags() const { return At(10, 1); }
  unsigned long Length() const { return At(11, 4); }
  size_t Size() const { return b.size(); }
  // Reads the next little-endian number and moves past it; the fields above leave the position
  // alone.
  unsigned long U(int width) {
    unsigned long const v = At(at, width);
    at += width;
    return v;
  }
  // The caller must ask for no more bytes than remain.
  Bytes Take(int n) {
    Bytes out(b.begin() + at, b.begin() + at + n);
    at += n;
    return out;
  }
  int Position() const { return at; }

 private:
  // Goes from the highest byte down, so 34 12 (hex) reads as 0x1234. Bytes past the end count as
  // 0, so a short packet still yields a value.
  unsigned long At(int from, int width) const {
    unsigned long v = 0;
    for (int i = width - 1; i >= 0; --i)
      v = v << 8 |
          (static_cast<size_t>(from + i) < b.size() ? b[static_cast<size_t>(from + i)] : 0);
    return v;
  }
  Bytes b;
  // The payload starts after the 15 header bytes.
  int at = 15;
};

}  // namespace mncptest
