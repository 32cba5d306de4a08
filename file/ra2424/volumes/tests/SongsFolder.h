// The standard-volume tests' set-up: a fresh volume manager of type Manager
// (a VolumeManager) whose standard volume is the host folder
// <root>/volumes/Songs.
#pragma once

#include <filesystem>
#include <string>

#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "tests/support/VolumeFixture.h"

namespace voltest {

template <class Manager>
class SongsFolderTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    folder = root + "/volumes/Songs";
    std::filesystem::create_directories(folder);
    manager = new Manager(5000);
    manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);  // the header copies
    gVolumeManager = manager;
    char name[270];
    StandardVolume::GenVolumeName(name, "Songs");
    volume = new StandardVolume(name, nullptr);
    manager->GetVolTable(kNativeVolume)->AddVolume(volume);
  }
  void TearDown() override {
    delete manager;
    gVolumeManager = nullptr;
    VolumeTest::TearDown();
  }

  std::string folder;
  Manager* manager = nullptr;
  StandardVolume* volume = nullptr;  // owned by the manager
};

}  // namespace voltest
