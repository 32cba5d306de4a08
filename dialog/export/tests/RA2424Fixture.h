// The RA2424 project screens on the wizards' recorder: a save volume that
// takes Broadcast-WAV audio to stand in while the choice checks its kind,
// and the project list the device step fills, emptied with the screens.
#pragma once

#include "dialog/tests/WizardFixture.h"
#include "file/filelib/audio/Fat32Volume.h"

namespace wizardtest {

class NativeVolume : public Fat32Volume {
 public:
  using Fat32Volume::Fat32Volume;
  bool IsNativeBWAV() const override { return true; }
};

class RA2424Test : public WizardTest {
 protected:
  // The save volume takes Broadcast-WAV audio until OwnSaveVolume.
  void NativeSaveVolume() {
    saved = imports->volume;
    imports->volume = &native;
  }
  void OwnSaveVolume() {
    if (saved != nullptr) imports->volume = saved;
    saved = nullptr;
  }
  // The screens gone, the save volume back and the projects found forgotten.
  void CloseProjectChoice() {
    if (manager != nullptr) {
      manager->PopDialogs(1 << 20);
      Settle();
    }
    OwnSaveVolume();
    theFileSystem->ClearRA2424ProjectEntries();
  }

  NativeVolume native{0, 0};
  FileVolume* saved = nullptr;
};

}  // namespace wizardtest
