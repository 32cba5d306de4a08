// The wait of a disk test whose screen follows a process of its own (the zip
// program): the clock goes on a dialog tick at a time until what the process
// leaves is there (zip renames its work file at the end) or the screen shows
// its end, within testsupport::Eventually's deadline.
#pragma once

#include <functional>

#include "tests/support/TaskSteps.h"

template <class Base>
class TickWaiting : public Base {
 protected:
  bool WaitFor(std::function<bool()> const& done) {
    return testsupport::Eventually(done, [this] { this->DialogTicks(1); });
  }
};
