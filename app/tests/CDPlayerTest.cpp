// The CD player on a simulated audio CD drive found below /dev/disk: the
// table of contents, play ranges and the position moving on the Virtual
// clock, pause and resume, the port volumes and mute, the tray, and the
// optical drive's shared status that keeps the player off the drive.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "RTXDebug.h"
#include "app/CDPlayer.h"
#include "archiver/DVDStatus.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/kernel/Clock.h"
#include "sim/scsi/AudioCdTarget.h"
#include "tests/support/CaptureDevice.h"

using sim::AudioCdTarget;

namespace {

constexpr char kCdPath[] = "/dev/disk/ide/atapi/0/master/0/raw";
constexpr char kDiskPath[] = "/dev/disk/ide/ata/0/master/0/raw";
constexpr char kFloppyPath[] = "/dev/disk/floppy/raw";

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

}  // namespace

TEST_F(CDPlayerTest, InitFindsTheCdDriveAndReadsItsTracks) {
  CD_Player& cd = Player();
  EXPECT_EQ(theCD_Player, &cd);
  EXPECT_TRUE(log->Has("CD_Player: Successfully initialized"));
  EXPECT_EQ(cd.Init(), 0);
  int first = 0, last = 0;
  EXPECT_EQ(cd.GetTracks(&first, &last), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 4);
  EXPECT_EQ(cd.GetTracks(nullptr, &last), 0);
  EXPECT_EQ(cd.CheckMediaPresent(), 1);
  EXPECT_EQ(cd.IsAudio(1), 1);
  EXPECT_EQ(cd.IsAudio(4), 0);
  EXPECT_EQ(cd.IsAudio(5), -1);
  EXPECT_TRUE(log->Has("CD_Player::Track out of range"));

  // The disc taken out: no medium, and the reason is kept once.
  drive->Remove();
  EXPECT_EQ(cd.CheckMediaPresent(), 0);
  EXPECT_EQ(LastError(), "No media present");
  EXPECT_EQ(LastError(), "");
  EXPECT_TRUE(log->Has("CD_Player: No media present"));
  // A new disc is read after its change is reported.
  drive->Insert({{kT1}});
  EXPECT_EQ(cd.GetTracks(&first, &last), 0);
  EXPECT_EQ(last, 1);
  player.reset();
  EXPECT_EQ(theCD_Player, nullptr);
}

TEST_F(CDPlayerTest, WithoutADriveInitFailsWithAReason) {
  platform::DeviceRegistry::Get().Unregister(kCdPath);
  CD_Player cd;
  EXPECT_EQ(cd.Init(), -1);
  char text[CD_Player::kErrorSize] = {};
  cd.GetLastError(text, 10);  // too short a buffer: nothing copied, nothing cleared
  EXPECT_STREQ(text, "");
  cd.GetLastError(text, sizeof text);
  EXPECT_STREQ(text, "No CD drive");
  EXPECT_EQ(cd.Play(1), -1);
}

TEST_F(CDPlayerTest, PlaysTrackRangesAsTheClockRuns) {
  CD_Player& cd = Player();
  EXPECT_EQ(cd.Play(3, 2), -1);
  EXPECT_TRUE(log->Has("CD_Player::Invalid track range"));
  EXPECT_EQ(cd.Play(0, 1), -1);
  EXPECT_EQ(cd.Play(1, 5), -1);
  EXPECT_EQ(cd.PlayFrom(9), -1);
  EXPECT_TRUE(log->Has("CD_Player::Invalid track"));
  EXPECT_TRUE(cd.HasCompleted());  // nothing played yet: no status

  // One track plays through to its end, and no further.
  ASSERT_EQ(cd.Play(2), 0);
  EXPECT_EQ(cd.CurrentTrack(), 2);
  Seconds(59);
  EXPECT_EQ(cd.CurrentTrack(), 2);
  EXPECT_FALSE(cd.HasCompleted());
  Seconds(2);
  EXPECT_TRUE(cd.HasCompleted());
  EXPECT_EQ(cd.CurrentTrack(), 0);

  // From track 1 to the end: across the track boundary; pause holds the place.
  ASSERT_EQ(cd.PlayFrom(1), 0);
  Seconds(121);
  EXPECT_EQ(cd.CurrentTrack(), 2);
  EXPECT_EQ(cd.Pause(), 0);
  EXPECT_TRUE(cd.IsPaused());
  unsigned long const held = drive->Position();
  Seconds(600);
  EXPECT_EQ(drive->Position(), held);
  EXPECT_EQ(cd.CurrentTrack(), 2);
  EXPECT_EQ(cd.Resume(), 0);
  EXPECT_FALSE(cd.IsPaused());
  Seconds(60);
  EXPECT_EQ(cd.CurrentTrack(), 3);
  EXPECT_EQ(cd.Stop(), 0);
  EXPECT_TRUE(cd.HasCompleted());
  // A data track does not play.
  EXPECT_EQ(cd.Play(4), -1);
}

TEST_F(CDPlayerTest, VolumesAreClampedAndMuteRestoresTheFirstSaved) {
  CD_Player& cd = Player();
  int left = -1, right = -1;
  EXPECT_EQ(cd.SetVolume(300, -5), 0);
  EXPECT_EQ(cd.GetVolume(&left, &right), 0);
  EXPECT_EQ(left, 255);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(cd.SetVolume(200, 100), 0);
  EXPECT_EQ(cd.Mute(), 0);
  EXPECT_EQ(drive->PortVolume(0), 0);
  EXPECT_EQ(drive->PortVolume(1), 0);
  EXPECT_EQ(cd.Mute(), 0);  // the second Mute must not save the silence
  EXPECT_EQ(cd.UnMute(), 0);
  EXPECT_EQ(drive->PortVolume(0), 200);
  EXPECT_EQ(drive->PortVolume(1), 100);
  EXPECT_EQ(cd.GetVolume(nullptr, &right), 0);
  EXPECT_EQ(right, 100);
}

TEST_F(CDPlayerTest, TheSharedDriveStatusDecidesAccessAndTheTray) {
  CD_Player& cd = Player();
  // The burner has the drive: every operation steps back with its status.
  DVD_status = 1;
  EXPECT_EQ(cd.AccessBlocked(), 1);
  EXPECT_EQ(cd.Play(1), 1);
  EXPECT_EQ(cd.Eject(), 1);
  EXPECT_EQ(cd.CheckMediaPresent(), 1);
  EXPECT_EQ(cd.Mute(), 1);
  EXPECT_FALSE(drive->TrayOpen());
  EXPECT_EQ(drive->PortVolume(0), 255);

  // No medium, a medium change and door open leave the drive free.
  for (status_t free : {B_DEV_NO_MEDIA, B_DEV_MEDIA_CHANGED}) {
    DVD_status = free;
    EXPECT_EQ(cd.AccessBlocked(), 0);
  }
  // Door open: Eject only logs; Close loads the disc.
  DVD_status = B_DEV_DOOR_OPEN;
  EXPECT_TRUE(cd.DoorOpen());
  EXPECT_EQ(cd.Eject(), 0);
  EXPECT_TRUE(log->Has("CD_Player::Door already open."));
  EXPECT_FALSE(drive->TrayOpen());
  DVD_status = 0;
  EXPECT_TRUE(cd.DoorClosed());
  EXPECT_EQ(cd.Eject(), 0);
  EXPECT_TRUE(drive->TrayOpen());
  EXPECT_EQ(cd.CheckMediaPresent(), 0);
  DVD_status = B_DEV_DOOR_OPEN;
  EXPECT_EQ(cd.Close(), 0);
  EXPECT_FALSE(drive->TrayOpen());
  DVD_status = 0;
  EXPECT_EQ(cd.Close(), 0);
  EXPECT_TRUE(log->Has("CD_Player::Door already closed."));
  EXPECT_EQ(cd.CheckMediaPresent(), 1);
}
