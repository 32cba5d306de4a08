// The panel keys that type a text into a text field: letters (lower case
// while SHIFT is not latched), digits, blanks, and "@" and "." as the mail
// keys give them in a mail field. Other characters have no key.
#pragma once

#include <string>
#include <vector>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/Shorthands.h"
#include "dialog/tests/DialogFixture.h"

namespace systemtest {

inline std::vector<unsigned> PanelKeys(std::string const& text) {
  std::vector<unsigned> keys;
  for (char c : text) {
    if (c >= 'a' && c <= 'z')
      keys.push_back(dialogtest::Letter(static_cast<char>(c - 'a' + 'A')));
    else if (c >= '0' && c <= '9')
      keys.push_back(dialogtest::Digit(c - '0'));
    else if (c == ' ')
      keys.push_back(Buttons::SPACE);
    else if (c == '@')
      keys.push_back(kHashKey);  // "#": the at sign in a mail field
    else if (c == '.')
      keys.push_back(146);  // "&": a full stop in a mail field
  }
  return keys;
}

}  // namespace systemtest
