// The FTP tests' debug and error streams are temporary files: what the
// library has written to one so far.
#pragma once

#include <cstdio>
#include <string>

namespace ftptest {

inline std::string StreamText(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) text += line;
  return text;
}

}  // namespace ftptest
