#include "file/filelib/MoDirExplorer.h"

int MoDirExplorer::Unmount() {
  // Nothing of the host walk is held between calls yet; the explorer is
  // simply no longer set up.
  initialized = 0;
  return 0;
}
