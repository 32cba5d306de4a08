// A recorder disk's volume that holds the task walking it once, at a step
// from one entry to the next or at the entry into a folder, until let go: a
// task held inside its step while the test shows what another task's step
// does meanwhile.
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
  int OpenCurrentDirectory(char* path, char* name, unsigned long* flags) override {
    enter.Here();
    return Fat32Volume::OpenCurrentDirectory(path, name, flags);
  }
  Hold hold;
  Hold enter;
};

}  // namespace testsupport
