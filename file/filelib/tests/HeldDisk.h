// A recorder disk's volume that holds the task walking it once, at a step
// from one entry to the next, until let go: a task held inside a walk while
// the test shows what another task's step does meanwhile.
#pragma once

#include "file/filelib/audio/Fat32Volume.h"
#include "tests/support/TaskSteps.h"

namespace testsupport {

class HeldDisk : public Fat32Volume {
 public:
  explicit HeldDisk(int id) : Fat32Volume(id, 0) {}
  using Fat32Volume::SelectNextFile;
  int SelectNextFile(char* out, int type, unsigned long* flags, bool wrap) override {
    hold.Here();
    return Fat32Volume::SelectNextFile(out, type, flags, wrap);
  }
  Hold hold;
};

}  // namespace testsupport
