// Large test files without keeping them in memory: a byte pattern written
// a megabyte at a time, and a comparison of two files read the same way.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace testsupport {

// The pattern repeats every kPatternPeriod bytes.
constexpr long long kPatternPeriod = 251;

// The n bytes of the pattern from offset at, shifted by seed.
inline void FillPattern(char* to, size_t n, long long at, int seed = 0) {
  for (size_t i = 0; i < n; ++i)
    to[i] = static_cast<char>((at + static_cast<long long>(i)) % kPatternPeriod + seed);
}

// size bytes of the pattern, shifted by seed.
inline void WritePattern(std::filesystem::path const& path, long long size, int seed = 0) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  for (long long at = 0; at < size;) {
    size_t const n = static_cast<size_t>(std::min<long long>(size - at, chunk.size()));
    FillPattern(chunk.data(), n, at, seed);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    at += static_cast<long long>(n);
  }
}

inline bool SameBytes(std::filesystem::path const& a, std::filesystem::path const& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y || std::filesystem::file_size(a) != std::filesystem::file_size(b)) return false;
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() ||
        std::memcmp(p.data(), q.data(), static_cast<size_t>(x.gcount())) != 0)
      return false;
  }
  return true;
}

}  // namespace testsupport
