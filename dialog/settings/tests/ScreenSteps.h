// Steps the screen tests share, over a fixture that shows screens and
// presses keys: beside the key script, a screen opened and keys pressed
// without a look between them.
#pragma once

#include <initializer_list>
#include <string>

#include "dialog/tests/KeyScript.h"
#include "dialog/frame/Dialog.h"
#include "dialog/tests/LcdRow.h"

namespace dialogtest {

template <class Fixture>
class ScreenSteps : public dialogtest::KeyScript<Fixture> {
 protected:
  using dialogtest::KeyScript<Fixture>::Keys;
  // The rows, the cursor cell read as what it covers.
  void Screen(std::string const& row0, std::string const& row1) {
    ExpectRows(row0, row1, this->Row0(), this->Row1());
  }
  // Opens the screen and checks the rows it opens on.
  void Opened(Dialog* dialog, std::string const& row0, std::string const& row1) {
    this->Show(dialog);
    Screen(row0, row1);
  }
  void Keys(std::initializer_list<unsigned> codes) {
    for (unsigned code : codes) this->Key(code);
  }
};

}  // namespace dialogtest
