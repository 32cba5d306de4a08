// The machine's audio disk image read with outside tools: mtools for the
// volume in the image's first partition, soxi and libsndfile for the wave
// files copied out of it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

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

}  // namespace e2e
