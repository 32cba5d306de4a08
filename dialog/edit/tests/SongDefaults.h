// The song class's defaults for new songs, put back after every test of a
// file that includes this: the settings screens and project loads change
// them, and later tests of the program must not start from those.
#pragma once

#include "tests/support/ProcessState.h"
#include "tests/support/SongClassDefaults.h"

namespace dialogtest {

using SongDefaults = testsupport::SongClassDefaults;

inline SongDefaults const songDefaultsAtStart;
inline testsupport::AtEachTestEnd const restoreSongDefaults([] { songDefaultsAtStart.Restore(); });

}  // namespace dialogtest
