// A simulated audio CD drive below /dev/disk, where the CD player looks,
// with a floppy's and a hard disk's raw devices that it must pass over.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "app/CDPlayer.h"
#include "iface/DVDStatus.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/kernel/Clock.h"
#include "sim/scsi/AudioCdTarget.h"
#include "tests/support/CaptureDevice.h"

namespace cdtest {

using sim::AudioCdTarget;

inline constexpr char kCdPath[] = "/dev/disk/ide/atapi/0/master/0/raw";
inline constexpr char kDiskPath[] = "/dev/disk/ide/ata/0/master/0/raw";
inline constexpr char kFloppyPath[] = "/dev/disk/floppy/raw";

// A raw device that answers the geometry query with a device type.
class GeometryOnly : public platform::DeviceHandler {
 public:
  explicit GeometryOnly(uint8 type) : type(type) {}
  status_t Control(platform::DeviceFile&, uint32 op, void* data, size_t length) override {
    if (op != B_GET_GEOMETRY || length < sizeof(device_geometry)) return B_BAD_VALUE;
    device_geometry g{};
    g.device_type = type;
    *static_cast<device_geometry*>(data) = g;
    return B_OK;
  }
  uint8 type;
};

class CDPlayerTest : public ::testing::Test {
 protected:
  // Two minutes, one, three, and a data track.
  static constexpr unsigned long kT1 = 120 * 75, kT2 = 60 * 75, kT3 = 180 * 75;

  void SetUp() override {
    platform::Clock::Get().SetVirtual();
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);
    auto& registry = platform::DeviceRegistry::Get();
    // Searched in name order: the floppy's folder is skipped, the hard
    // disk is no CD, the ATAPI drive is.
    ASSERT_EQ(registry.Register(kFloppyPath, std::make_shared<GeometryOnly>(B_CD)), B_OK);
    ASSERT_EQ(registry.Register(kDiskPath, std::make_shared<GeometryOnly>(B_DISK)), B_OK);
    drive = std::make_shared<AudioCdTarget>(Disc());
    ASSERT_EQ(registry.Register(kCdPath, drive), B_OK);
    DVD_status = 0;
  }
  void TearDown() override {
    player.reset();
    auto& registry = platform::DeviceRegistry::Get();
    for (char const* p : {kCdPath, kDiskPath, kFloppyPath}) registry.Unregister(p);
    DVD_status = 0;
  }
  static std::vector<AudioCdTarget::Track> Disc() {
    return {{kT1}, {kT2}, {kT3}, {75 * 600, false}};
  }
  CD_Player& Player() {
    if (!player) {
      player = std::make_unique<CD_Player>();
      EXPECT_EQ(player->Init(), 0);
    }
    return *player;
  }
  static void Seconds(double s) {
    platform::Clock::Get().Step(static_cast<bigtime_t>(s * 1000000));
  }
  std::string LastError() {
    char text[CD_Player::kErrorSize];
    std::memset(text, 'x', sizeof text);
    Player().GetLastError(text, sizeof text);
    return text;
  }

  testsupport::CaptureDevice* log = nullptr;
  std::shared_ptr<AudioCdTarget> drive;
  std::unique_ptr<CD_Player> player;
};

}  // namespace cdtest
