// An LCD row as the screen shows it: the text filled out with blanks to the
// row's 16 characters.
#pragma once

#include <string>

namespace dialogtest {

// Built fresh rather than resized in place: GCC 12 takes a resize of a
// copied short string for an overrun (-Wstringop-overflow) once inlined.
inline std::string Pad(std::string const& s) {
  std::string row(16, ' ');
  return row.replace(0, s.size() < 16 ? s.size() : 16, s, 0, 16);
}

}  // namespace dialogtest
