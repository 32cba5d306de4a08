// The real FAT tools (dosfstools, mtools) run on image files, with a clean
// environment so that no user configuration changes what they do. Names
// beyond ASCII need a UTF-8 locale.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/exec/CommandRunner.h"
#include "tests/support/FsckFat.h"
#include "tests/support/DiskImage.h"

namespace fattools {

inline platform::RunResult Tool(
    std::string const& program, std::vector<std::string> const& args, char const* locale = "C",
    std::vector<std::pair<std::string, std::string>> const& extraEnvironment = {}) {
  testsupport::ToolOptions options;
  options.environment = testsupport::CleanFatToolsEnvironment(locale);
  options.environment.insert(options.environment.end(), extraEnvironment.begin(),
                             extraEnvironment.end());
  options.deadlineMicros = 60'000'000;
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::RunCaptured(command, options);
}

// The bytes of an image from an offset on, into a new sparse file (fsck.fat
// takes no partition offset).
using fsckfat::ExtractFrom;

}  // namespace fattools
