// The command-line check every program beside the recorder makes before it
// touches anything, as the recorder's own does: "--help" (or "-h") alone
// prints the usage on standard output and ends with 0; any other option
// prints what was refused and the usage on standard error and ends with 2.
// These programs take no other option, and options come first, as the
// system's commands take them: a first argument of "-" or "--" and a letter
// is refused, and from the first that is none ("-", "-5", a path, a text)
// on, everything (a password, a prompt) is the program's, whatever it holds.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstring>

namespace platform {

constexpr int kExitUsage = 2;

inline bool IsProgramOption(char const* argument) {
  if (argument == nullptr || argument[0] != '-') return false;
  char const* rest = argument[1] == '-' ? argument + 2 : argument + 1;
  return std::isalpha(static_cast<unsigned char>(rest[0])) != 0;
}

// -1 when the program runs on; else the status to end with at once.
inline int CheckProgramOptions(int argc, char const* const* argv, char const* program,
                               char const* usage) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc > 1 && IsProgramOption(argv[1])) {
    std::fprintf(stderr, "%s: unknown option \"%s\"\n%s", program, argv[1], usage);
    return kExitUsage;
  }
  return -1;
}

}  // namespace platform
