// The volume manager's start: the host's optical-drive mount is released
// when there is one, and the volumes mounted during boot are unmounted, on
// the Virtual clock. "/boot/cdrom" is a folder of the boot volume here,
// never a volume of its own, so there is never a drive to release.
#include <gtest/gtest.h>

#include <filesystem>

#include "RTXDebug.h"
#include "file/filelib/records/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "file/filelib/records/FileVolume.h"
#include "platform/storage/VolumeTable.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"

namespace {

constexpr bigtime_t kTick = 3437;

class VolumeManagerStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("vmstart"));
    std::filesystem::create_directories(machine.root + "/home/!MORVU!");
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
  }
  void TearDown() override {
    FileSystem::Quit();
    platform::VolumeTable::MountAll();
    RTXDebug::DebugDevice(nullptr);
    delete log;
    machine.Remove();
  }
  // Virtual time the construction took.
  bigtime_t Start() {
    bigtime_t const before = platform::Clock::Get().Now();
    FileSystem::Init();
    return platform::Clock::Get().Now() - before;
  }

  testsupport::TempMachineRoot machine;
  testsupport::CaptureDevice* log = nullptr;
};

}  // namespace

TEST_F(VolumeManagerStartTest, TheOpticalDriveReleaseIsSkippedWithNothingMountedThere) {
  // A volume the host mounted during boot.
  std::filesystem::create_directories(machine.root + "/volumes/Extra");
  auto mounted = [](char const* root) {
    for (auto const& v : platform::VolumeTable::Mounted())
      if (v.systemRoot == root) return true;
    return false;
  };
  ASSERT_TRUE(mounted("/Extra"));
  Start();
  EXPECT_FALSE(mounted("/Extra"));  // unmounted during the start
  EXPECT_TRUE(mounted("/boot"));
  // No host mount at /boot/cdrom: no drive to release, no failure to report.
  EXPECT_FALSE(log->Has("Unable to unmount: /boot/cdrom"));
  EXPECT_FALSE(log->Has("Unmounted: "));
  // The boot volume stays.
  EXPECT_TRUE(theFileSystem->Volume(FileSystem::kBootID)->IsMounted());
}
