// A benchmark's answer to an argument it does not take, as the programs
// beside the recorder answer: "--help" (or "-h") prints the usage on
// standard output and ends with 0, anything else prints it on standard
// error and ends with 2.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace bench {

// The status to end with; `options` as the usage shows them ("[--count N]").
inline int Usage(char const* argument, char const* program, char const* options) {
  bool const help = std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
  std::fprintf(help ? stdout : stderr, "usage: %s %s\n", program, options);
  return help ? 0 : 2;
}

// A whole-number option: its flag, where its value goes and the least
// value it takes (a smaller one is raised to it).
struct IntOption {
  char const* flag;
  int* value;
  int least;
};

// The command line's options read into their values: -1 when every
// argument was one of them, else the status to end with once the usage
// (`usage` as in Usage) is shown.
inline int ReadOptions(int argc, char** argv, std::initializer_list<IntOption> options,
                       char const* usage) {
  for (int i = 1; i < argc; ++i) {
    IntOption const* found = nullptr;
    for (IntOption const& o : options)
      if (std::strcmp(argv[i], o.flag) == 0 && i + 1 < argc) found = &o;
    if (found == nullptr) return Usage(argv[i], argv[0], usage);
    *found->value = std::max(found->least, std::atoi(argv[++i]));
  }
  return -1;
}

// ReadOptions for a main with nothing to undo yet: where the options say
// to end, the program ends here with that status.
inline void ReadOptionsOrExit(int argc, char** argv, std::initializer_list<IntOption> options,
                              char const* usage) {
  if (int const end = ReadOptions(argc, argv, options, usage); end >= 0) std::exit(end);
}

}  // namespace bench
