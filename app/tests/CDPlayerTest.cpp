// The CD player on a simulated audio CD drive found below /dev/disk: the
// table of contents, play ranges and the position moving on the Virtual
// clock, pause and resume, the port volumes and mute, the tray, and the
// optical drive's shared status that keeps the player off the drive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/tests/AudioCdFixture.h"

namespace cd_player_test {
using cdtest::CDPlayerTest;
using sim::AudioCdTarget;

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
  platform::DeviceRegistry::Get().Unregister(cdtest::kCdPath);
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

}  // namespace cd_player_test
