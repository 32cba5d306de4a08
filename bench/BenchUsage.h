// A benchmark's answer to an argument it does not take, as the programs
// beside the recorder answer: "--help" (or "-h") prints the usage on
// standard output and ends with 0, anything else prints it on standard
// error and ends with 2.
#pragma once

#include <cstdio>
#include <cstring>

namespace bench {

// The status to end with; `options` as the usage shows them ("[--count N]").
inline int Usage(char const* argument, char const* program, char const* options) {
  bool const help = std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
  std::fprintf(help ? stdout : stderr, "usage: %s %s\n", program, options);
  return help ? 0 : 2;
}

}  // namespace bench
