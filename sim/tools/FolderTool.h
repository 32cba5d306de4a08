// The main of a tool that writes into the one folder it is given.
#pragma once

#include <cstdio>

#include "platform/kernel/ProgramOptions.h"

namespace sim {

// The options checked, then exactly one FOLDER (else the usage); write(folder)
// says whether `what` could be written there.
template <class Write>
int WriteIntoFolder(int argc, char** argv, char const* program, char const* usage, char const* what,
                    Write write) {
  int const early = platform::CheckProgramOptions(argc, argv, program, usage);
  if (early >= 0) return early;
  if (argc != 2) {
    std::fputs(usage, stderr);
    return platform::kExitUsage;
  }
  if (!write(argv[1])) {
    std::fprintf(stderr, "%s: cannot write %s into %s\n", argv[0], what, argv[1]);
    return 1;
  }
  return 0;
}

}  // namespace sim
