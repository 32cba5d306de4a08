// The main screen's CD player: the adapter the start-up installs over the
// CD player, on the simulated audio CD drive; and that drive as a
// machine.ini configures it.
#include <gtest/gtest.h>

#include <cstring>

#include "app/MainDialogCD.h"
#include "app/tests/AudioCdFixture.h"
#include "sim/machine/Machine.h"
#include "tests/support/TempMachineRoot.h"

namespace main_dialog_cd_test {
using cdtest::CDPlayerTest;

namespace {

class MainDialogCDTest : public CDPlayerTest {
 protected:
  void TearDown() override {
    MorvuApp_RemoveMainDialogCD();
    CDPlayerTest::TearDown();
  }
  std::string Error(int size) {
    char text[CD_Player::kErrorSize];
    std::memset(text, 'x', sizeof text);
    MAINDIAL_cdPlayer->GetLastError(text, size);
    return text;
  }
};

TEST_F(MainDialogCDTest, WithoutAPlayerTheMainScreenHasNone) {
  ASSERT_EQ(theCD_Player, nullptr);
  MorvuApp_InstallMainDialogCD();
  EXPECT_EQ(MAINDIAL_cdPlayer, nullptr);
}

TEST_F(MainDialogCDTest, TheChordsRequestsPlayAndStopTheDiscAndReportTheDrivesErrors) {
  CD_Player& cd = Player();
  MorvuApp_InstallMainDialogCD();
  ASSERT_NE(MAINDIAL_cdPlayer, nullptr);
  MainDialogCDPlayer* main = MAINDIAL_cdPlayer;
  MorvuApp_InstallMainDialogCD();  // once only
  EXPECT_EQ(MAINDIAL_cdPlayer, main);

  EXPECT_TRUE(main->CheckMediaPresent());
  EXPECT_EQ(main->PlayFrom(1), 0);
  EXPECT_EQ(cd.CurrentTrack(), 1);
  Seconds(130);  // into the second track
  EXPECT_EQ(cd.CurrentTrack(), 2);
  EXPECT_EQ(main->Stop(), 0);
  EXPECT_EQ(cd.CurrentTrack(), 0);
  EXPECT_EQ(main->PlayFrom(9), -1);  // no such track

  // The disc taken out: no medium, the reason once, cut to the size asked.
  drive->Remove();
  EXPECT_FALSE(main->CheckMediaPresent());
  EXPECT_EQ(Error(9), "No media");
  EXPECT_EQ(Error(CD_Player::kErrorSize), "");

  MorvuApp_RemoveMainDialogCD();
  EXPECT_EQ(MAINDIAL_cdPlayer, nullptr);
}

}  // namespace

namespace {

// The drive a machine.ini names is the one the player finds below /dev/disk.
TEST(MachineAudioCdTest, TheAudioCdOfTheMachineIniIsTheDriveThePlayerPlays) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("audiocd"));
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(
      sim::MachineConfig::Parse("[scsi]\nid5 = audiocd:120,60,600:data\n[board]\n"
                                "cards = 0\n[sync]\ncard = none\n[panel]\npanel = none\n",
                                &config, &error))
      << error;
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  {
    CD_Player cd;
    ASSERT_EQ(cd.Init(), 0);
    int first = 0, last = 0;
    ASSERT_EQ(cd.GetTracks(&first, &last), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(cd.IsAudio(2), 1);
    EXPECT_EQ(cd.IsAudio(3), 0);
    EXPECT_EQ(cd.PlayFrom(1), 0);
    EXPECT_EQ(cd.CurrentTrack(), 1);
    EXPECT_EQ(cd.Stop(), 0);
  }
  sim::Machine::Teardown();
  machine.Remove();
}

}  // namespace

}  // namespace main_dialog_cd_test
