// Reading files and little- and big-endian fields back in tests. A field
// read past the end of its buffer throws, so a short file fails its test
// instead of reading whatever lies behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadAll(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> ReadBytes(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint16_t Le16(void const* at) {
  auto const* p = static_cast<unsigned char const*>(at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t Le32(void const* at) {
  auto const* p = static_cast<unsigned char const*>(at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Be16(void const* at) {
  auto const* p = static_cast<unsigned char const*>(at);
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t Be32(void const* at) {
  auto const* p = static_cast<unsigned char const*>(at);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The same at an offset into a string or a vector of bytes.
template <class Bytes>
void const* FieldAt(Bytes const& bytes, size_t at, size_t size) {
  if (at > bytes.size() || bytes.size() - at < size)
    throw std::out_of_range("field at " + std::to_string(at) + " past the end (" +
                            std::to_string(bytes.size()) + " bytes)");
  return bytes.data() + at;
}
template <class Bytes>
uint16_t Le16(Bytes const& bytes, size_t at) {
  return Le16(FieldAt(bytes, at, 2));
}
template <class Bytes>
uint32_t Le32(Bytes const& bytes, size_t at) {
  return Le32(FieldAt(bytes, at, 4));
}
template <class Bytes>
uint16_t Be16(Bytes const& bytes, size_t at) {
  return Be16(FieldAt(bytes, at, 2));
}
template <class Bytes>
uint32_t Be32(Bytes const& bytes, size_t at) {
  return Be32(FieldAt(bytes, at, 4));
}

}  // namespace testsupport
