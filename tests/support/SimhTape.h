// SIMH tape images as the simulated tape drive writes them, read back: each
// record's bytes, and the data records as one stream (as tar reads a tape).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Bytes.h"

namespace testsupport {

// Each data record's bytes in order; a tape mark is an empty record.
inline std::vector<std::string> SimhRecords(std::filesystem::path const& image) {
  std::string const all = ReadAll(image);
  std::vector<std::string> records;
  size_t at = 0;
  while (at + 4 <= all.size()) {
    uint32_t length = 0;
    std::memcpy(&length, all.data() + at, 4);
    if (length == 0xFFFFFFFFu) break;
    at += 4;
    if (length == 0) {
      records.emplace_back();
      continue;
    }
    records.push_back(all.substr(at, length));
    at += ((length + 1) & ~1u) + 4;
  }
  return records;
}

// The data records of the image as one stream, tape marks passed over.
inline std::string TapeData(std::filesystem::path const& image) {
  std::string out;
  for (auto const& r : SimhRecords(image)) out += r;
  return out;
}

}  // namespace testsupport
