// The machine's audio disk image read with outside tools: mtools for the
// volume in the image's first partition, soxi and libsndfile for the wave
// files copied out of it; and where its free room begins, read from the
// volume's own tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Bytes.h"
#include "tests/support/DiskImage.h"
#include "tests/support/Process.h"

namespace e2e {

using testsupport::FsckFindings;
using testsupport::ListVolume;
using testsupport::Mtools;
using testsupport::MtoolsImage;
using testsupport::RunTool;
using testsupport::ToolResult;

inline std::vector<std::string> Lines(std::string const& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A file of the volume ("PROJECTS/PROJ01.BIN") copied out with mtools to
// `scratch` and read back; empty when it cannot be copied.
inline std::string VolumeFile(std::string const& image, std::string const& file,
                              std::string const& scratch) {
  std::filesystem::remove(scratch);
  if (Mtools({"mcopy", "-o", "-i", MtoolsImage(image), "::/" + file, scratch}).status != 0)
    return {};
  return testsupport::ReadAll(scratch);
}

// n bytes of the image from offset (fewer past its end).
inline std::vector<unsigned char> ImageBytes(std::string const& image, uint64_t offset, size_t n) {
  std::vector<unsigned char> b(n);
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
  return b;
}

// The disk block of the volume's first cluster a take can get: the lowest
// one that is free or only kept for recording (both are free again at a
// start), so everything the disk holds lies below it. 0 when none is.
inline uint64_t FirstFreeBlock(std::string const& image) {
  using testsupport::Le32;
  std::vector<unsigned char> const mbr = ImageBytes(image, 0, 512);
  uint64_t const part = Le32(mbr, 0x1C6);
  std::vector<unsigned char> const boot = ImageBytes(image, part * 512, 512);
  uint64_t const reserved = boot[14] | boot[15] << 8;
  uint64_t const perCluster = boot[13];
  uint64_t const perFAT = Le32(boot, 36);
  uint64_t const fat = part + reserved;
  uint64_t const data = fat + 2 * perFAT;
  std::vector<unsigned char> const table = ImageBytes(image, fat * 512, perFAT * 512);
  for (size_t c = 2; c * 4 + 4 <= table.size(); ++c) {
    uint32_t const v = Le32(table, c * 4) & 0x0FFFFFFF;
    if (v == 0 || v == 0x0FFFFFF3) return data + (c - 2) * perCluster;
  }
  return 0;
}

}  // namespace e2e
