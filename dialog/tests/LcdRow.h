// An LCD row as the screen shows it: the text filled out with blanks to the
// row's 16 characters.
#pragma once

#include <string>

namespace dialogtest {

inline std::string Pad(std::string s) {
  s.resize(16, ' ');
  return s;
}

}  // namespace dialogtest
