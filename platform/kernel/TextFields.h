// A text taken apart at one separator character (a command line's NULs, a
// search path's colons, a table line's spaces).
#pragma once

#include <string>
#include <vector>

namespace platform {

// The fields between the separators, empty ones too; a separator at the very
// end closes the last field rather than opening an empty one.
inline std::vector<std::string> SplitFields(std::string const& text, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace platform
