// After every test that installs the engine's callbacks: none installed
// again, so a later test's board messages reach no earlier test's counters.
#pragma once

#include "Drivers/BoardCallbacks.h"
#include "tests/support/ProcessState.h"

namespace testsupport {

inline AtEachTestEnd const kBoardCallbacksRestore{[] { BoardCallbacks::Install({}); }};

}  // namespace testsupport
