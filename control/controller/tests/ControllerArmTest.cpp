// Arming, input monitoring and record safe in each transport state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/TransportFixture.h"

namespace controltest {
namespace {

using ArmTest = TransportTest;

TEST_F(ArmTest, RecordSafeKeepsTheArmMaskAndBlocksTheKeys) {
  controller->TrackArm(0);
  controller->TrackArm(5);
  Controller::PhysMask const armed = controller->ArmMask();
  EXPECT_EQ(armed.Mask(0), 0x21ul);
  EXPECT_TRUE(Lit(1));
  EXPECT_TRUE(Lit(283 + 6));  // ARM 6 on the meter bridge
  controller->RecSafeFlag(1);
  EXPECT_TRUE(controller->ArmMask().IsZero());
  EXPECT_TRUE(Lit(82));
  EXPECT_FALSE(Lit(1));
  controller->TrackArm(3);
  controller->ArmAll();
  Controller::LogMask some;
  some.SetTrack(7);
  controller->MultiTrackArm(&some, 0);
  EXPECT_TRUE(controller->ArmMask().IsZero());
  controller->RecSafeFlag(0);
  EXPECT_EQ(controller->ArmMask(), armed);
  EXPECT_FALSE(Lit(82));
  EXPECT_EQ(recorder->MonitorMask(), armed);  // stopped: armed inputs are heard
}

// The 9-pin and machine links read the armed tracks on their own tasks
// while the controller's task arms: each read is a whole mask the
// controller set (and the thread sanitizer sees no race).
TEST_F(ArmTest, AnotherTaskReadsWholeArmMasksWhileTheControllerArms) {
  Controller::PhysMask const all = recorder->InstalledAudioTracksMask();
  std::atomic<bool> stop{false};
  std::atomic<bool> whole{true};
  std::thread reader([&] {
    while (!stop.load()) {
      Controller::LogMask armed;
      controller->GetArmStatus(&armed, nullptr);
      Controller::PhysMask const m = controller->ArmMask();
      if (!m.IsZero() && !(m == all)) whole.store(false);
    }
  });
  for (int n = 0; n < 2000; n++) controller->ArmAll();
  stop.store(true);
  reader.join();
  EXPECT_TRUE(whole.load());
  EXPECT_TRUE(controller->ArmMask().IsZero());  // an even number of toggles
}

TEST_F(ArmTest, ArmAllTwiceDisarmsAndMonitorInputsNeedsArmedTracks) {
  controller->ArmAll();
  EXPECT_EQ(controller->ArmMask(), recorder->InstalledAudioTracksMask());
  controller->ArmAll();
  EXPECT_TRUE(controller->ArmMask().IsZero());
  EXPECT_EQ(controller->MonitorInputsFlag(1, 0), 1);
  EXPECT_EQ(controller->MonitorInputsFlag(1, 1), 0);
  EXPECT_EQ(recorder->MonitorMask(), recorder->InstalledAudioTracksMask());
}

TEST_F(ArmTest, ArmingWhileRollingByArmMode) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->Record(kNow);
  ASSERT_EQ(controller->State(), Controller::kRecording);

  // "9-PIN" without automatic input: the input is heard, it does not record.
  controller->Prefs()->AutoInputFlag(0);
  recorder->calls.clear();
  controller->TrackArm(1);
  EXPECT_EQ(recorder->calls, (Calls{"Arm 1/3"}));

  // Disarming the last recording track ends the pass.
  controller->TrackArm(1);
  recorder->calls.clear();
  controller->TrackArm(0);
  EXPECT_EQ(recorder->calls, (Calls{"Arm 0/0", "CancelAutoPunch"}));
  EXPECT_EQ(controller->State(), Controller::kPlaying);

  // "LOCAL" while playing forwards: arming punches the track in at once.
  controller->Prefs()->ArmMode(1);
  recorder->calls.clear();
  controller->TrackArm(4);
  EXPECT_EQ(controller->State(), Controller::kRecording);
  EXPECT_EQ(recorder->calls, (Calls{"Arm 16/16"}));
  EXPECT_EQ(StopWhileTimeRuns(), 0);
}

TEST_F(ArmTest, AutoInputWhileRecordingChangesWhatIsHeard) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->TrackArm(1);
  controller->Record(kNow);
  recorder->calls.clear();
  controller->AutoInputFlag(1);
  EXPECT_EQ(recorder->calls, (Calls{"Arm 3/3"}));
  EXPECT_TRUE(Lit(65));
  controller->AutoInputFlag(0);
  EXPECT_FALSE(Lit(65));
  EXPECT_EQ(controller->Prefs()->AutoInputFlag(), 0);
  EXPECT_EQ(StopWhileTimeRuns(), 0);
}

TEST_F(ArmTest, TheEngineArmsFromTheControllerAndItsPreferences) {
  QD6::ArmingSource const& source = QD6::Arming();
  ASSERT_NE(source.controllerArmMask, nullptr);
  controller->TrackArm(2);
  EXPECT_EQ(source.controllerArmMask(), controller->ArmMask());
  EXPECT_FALSE(source.controllerArmMask().IsZero());
  controller->Prefs()->AutoInputFlag(0);
  EXPECT_EQ(source.autoInput(), 0);
  controller->Prefs()->AutoInputFlag(1);
  EXPECT_EQ(source.autoInput(), 1);
  controller->Prefs()->MuteIOOnStopFlag(1);
  EXPECT_EQ(source.muteIOOnStop(), 1);
  controller->StartupComplete(0);
  EXPECT_EQ(source.analogMutable(), 0);
  controller->StartupComplete(1);
  EXPECT_EQ(source.analogMutable(), 1);
  EXPECT_EQ(source.controllerState(), static_cast<int>(controller->State()));
}

}  // namespace
}  // namespace controltest
