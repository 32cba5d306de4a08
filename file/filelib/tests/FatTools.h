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

namespace fattools {

inline platform::RunResult Tool(
    std::string const& program, std::vector<std::string> const& args, char const* locale = "C",
    std::vector<std::pair<std::string, std::string>> const& extraEnvironment = {}) {
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Capture;
  options.errors = platform::RunOptions::Output::Capture;
  options.environment = {{"LC_ALL", locale}, {"MTOOLSRC", "/dev/null"}, {"HOME", "/nonexistent"}};
  options.environment.insert(options.environment.end(), extraEnvironment.begin(),
                             extraEnvironment.end());
  options.timeoutMicros = 60'000'000;
  return platform::CommandRunner::Run(platform::Command(program).Args(args), options);
}

// The bytes of an image from an offset on, into a new sparse file (fsck.fat
// takes no partition offset).
using fsckfat::ExtractFrom;

}  // namespace fattools
