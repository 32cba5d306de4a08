// Key scripts for the screens' tests of every dialog family: each step
// presses one key and states both LCD rows as the fixture's Screen() reads
// them; a choice taken by its hot key.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/tests/DialogFixture.h"

namespace dialogtest {

struct KeyStep {
  unsigned key;
  std::string row0;
  std::string row1;
};

template <class Base>
class KeyScript : public Base {
 protected:
  void Keys(std::vector<KeyStep> const& steps) {
    for (size_t n = 0; n < steps.size(); n++) {
      SCOPED_TRACE("key step " + std::to_string(n));
      this->Key(steps[n].key);
      this->Screen(steps[n].row0, steps[n].row1);
    }
  }
  // The option of a choice screen with this hot key, taken with ENTER.
  void Pick(char hotKey) {
    this->Key(Letter(hotKey));
    this->Key(Buttons::ENTER);
  }
};

}  // namespace dialogtest
