// The real FAT tools (dosfstools, mtools) run on image files, with a clean
// environment so that no user configuration changes what they do. Names
// beyond ASCII need a UTF-8 locale.
#pragma once

#include <string>
#include <vector>

#include "platform/exec/CommandRunner.h"

namespace fattools {

inline platform::RunResult Tool(std::string const& program, std::vector<std::string> const& args,
                                char const* locale = "C") {
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Capture;
  options.errors = platform::RunOptions::Output::Capture;
  options.environment = {{"LC_ALL", locale}, {"MTOOLSRC", "/dev/null"}, {"HOME", "/nonexistent"}};
  options.timeoutMicros = 60'000'000;
  return platform::CommandRunner::Run(platform::Command(program).Args(args), options);
}

}  // namespace fattools
