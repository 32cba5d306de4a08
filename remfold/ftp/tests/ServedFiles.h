// Files the remfold tests put where a server or a mount finds them: written
// whole, with contents whose every part differs from its neighbours, so a
// shifted, lost or repeated block shows when read back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace remfoldtest {

inline void WriteAll(std::filesystem::path const& path, std::string const& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

inline std::string Pattern(size_t size, unsigned seed = 13) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((i * seed + i / 4093) & 0xFF);
  return s;
}

}  // namespace remfoldtest
