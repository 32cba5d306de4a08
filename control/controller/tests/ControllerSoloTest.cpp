// Solo and zoom solo in the three solo modes, the edit selection and mute,
// through the controller's queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "iface/Grafix.h"
#include "tests/support/GrafixRecorder.h"

namespace controltest {
namespace {

using SoloTest = TransportTest;

// Builds the expected masks from track numbers, starting from an empty mask, so the order of the
// numbers does not matter.
Controller::PhysMask Tracks(std::initializer_list<int> tracks) {
  Controller::PhysMask m;
  for (int t : tracks) m.SetTrack(t);
  return m;
}

TEST_F(SoloTest, TrackSoloFollowsTheKeysAndSurvivesOffAndOn) {
  FakeLink link;
  ControllerLink::Install(&link);
  controller->SoloMode(1);  // additive
  EXPECT_EQ(link.parameters.back(), "35:1,0");
  controller->TrackSolo(1, -1);
  EXPECT_EQ(link.parameters.back(), "18:1,1") << "nothing selected yet";
  EXPECT_EQ(recorder->SoloMask(), QD6::AllTracks()) << "nothing selected: all heard";
  EXPECT_TRUE(Lit(84));

  // Each pair is a press and a release. In additive mode the release keeps the track, so after
  // both pairs tracks 2 and 5 are soloed together.
  controller->SetTrackSolo(2, 1);
  controller->SetTrackSolo(2, 0);
  controller->SetTrackSolo(5, 1);
  controller->SetTrackSolo(5, 0);
  EXPECT_EQ(recorder->SoloMask(), Tracks({2, 5}));
  EXPECT_EQ(controller->Solo(2), 1);
  EXPECT_EQ(controller->Solo(3), 0);
  EXPECT_TRUE(Lit(3)) << "TRACK 3 shows track 2's solo";
  EXPECT_TRUE(Lit(235 + 3));

  // Switching solo off changes what the recorder hears but not the controller's own selection,
  // which is why switching it on again restores tracks 2 and 5 without new key presses.
  controller->TrackSolo(0, -1);
  EXPECT_EQ(recorder->SoloMask(), QD6::AllTracks());
  EXPECT_FALSE(Lit(84));
  EXPECT_EQ(controller->SoloMask(), Tracks({2, 5})) << "the selection stays";
  controller->TrackSolo(1, -1);
  EXPECT_EQ(recorder->SoloMask(), Tracks({2, 5}));

  // 32767 is how a result of -1 reaches a sender, since a reply carries only the low 15 bits.
  EXPECT_EQ(controller->SetTrackSolo(60, 1), 32767) << "not a valid audio track";
  EXPECT_EQ(controller->SoloMask(), Tracks({2, 5}));

  // A refused mode must leave both the preference and the selection as they were; a change to mode
  // 2, as below, would have cleared the selection.
  EXPECT_EQ(controller->SoloMode(3), 1) << "no such mode";
  EXPECT_TRUE(log->Has("Solo mode 3 out of range")) << log->Text();
  EXPECT_EQ(controller->Prefs()->SoloMode(), 1);
  EXPECT_EQ(controller->SoloMask(), Tracks({2, 5}));

  controller->SoloMode(2);  // momentary: the selection goes at once
  EXPECT_TRUE(controller->SoloMask().IsZero());
  EXPECT_EQ(recorder->SoloMask(), QD6::AllTracks());
  EXPECT_EQ(controller->Prefs()->SoloMode(), 2);
}

// The animation task draws the lamps from the solo flags while the
// controller's task switches them.
TEST_F(SoloTest, SoloSwitchesWhileTheLampsAreDrawn) {
  recorder->Mount();
  controller->SetTrackSolo(2, 1);
  controller->SetTrackSolo(2, 0);
  // Atomic because the lamp thread reads it while this thread writes it.
  std::atomic<bool> done{false};
  std::thread lamps([&] {
    while (!done) controller->UpdateTrackAndMeterBridgeLights();
  });
  // The value alternates from 1 at i = 0 to 0 at i = 19, so both solos end switched off, as the
  // checks after the join require.
  for (int i = 0; i < 20; i++) {
    int const on = (i + 1) % 2;
    controller->TrackSolo(on, 0);
    controller->ZoomTrackSolo(on, 0);
  }
  // Set before the join, since the lamp thread loops until it sees this flag.
  done = true;
  lamps.join();
  EXPECT_EQ(controller->TrackSoloFlag(), 0);
  EXPECT_EQ(controller->ZoomTrackSoloFlag(), 0);
  EXPECT_EQ(recorder->SoloMask(), QD6::AllTracks());
  // Switching on once more shows that track 2 stayed selected through all the toggling.
  controller->TrackSolo(1, 0);
  EXPECT_EQ(controller->TrackSoloFlag(), 1);
  EXPECT_EQ(recorder->SoloMask(), Tracks({2}));
}

TEST_F(SoloTest, NoSoloSwitchWhileRecording) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->Record(kNow);
  // Asserted, because the refusals below prove nothing unless recording has really begun.
  ASSERT_EQ(controller->State(), Controller::kRecording);
  EXPECT_EQ(controller->TrackSolo(1, 0), 32767);
  // The zoom call returns 0 even though it is refused, so the flag checked below is what shows
  // that nothing switched.
  EXPECT_EQ(controller->ZoomTrackSolo(1, 0), 0);
  EXPECT_EQ(controller->TrackSoloFlag(), 0);
  EXPECT_EQ(controller->ZoomTrackSoloFlag(), 0);
}

TEST_F(SoloTest, ZoomSoloDrivesTheGraphicsDisplay) {
  Grafix grafix;
  GrafixRecorder view;
  MORVU_kp4ManlyFlag = 1;
  // Zoom solo is on from here, but the view stays unzoomed until a track is selected; choosing
  // track 4 then turns it on without another switch.
  controller->ZoomTrackSolo(1, -1);
  EXPECT_EQ(grafix.ZoomSolo(), 1);
  EXPECT_EQ(view.vertZoomSolo, 0) << "nothing selected";
  EXPECT_TRUE(Lit(427));
  controller->SetZoomTrackSolo(4, 1);
  EXPECT_EQ(recorder->ZoomSoloMask(), Tracks({4}));
  EXPECT_EQ(recorder->ZoomSoloFlag(), 1);
  EXPECT_EQ(view.vertZoomSolo, 1);
  EXPECT_EQ(controller->ZoomSolo(4), 1);
  controller->ZoomTrackSolo(0, -1);
  EXPECT_EQ(recorder->ZoomSoloMask(), QD6::AllTracks());
  EXPECT_EQ(recorder->ZoomSoloFlag(), 0);
  EXPECT_EQ(grafix.ZoomSolo(), 0);
  EXPECT_FALSE(Lit(427));
}

// The second argument decides what an empty mask means: with 0 it is passed on as it is, with 1 it
// becomes all tracks. A mask that holds a track goes through unchanged with 1.
TEST_F(SoloTest, DirectSoloMasks) {
  Controller::PhysMask empty;
  controller->SetSoloMask(&empty, 0);
  EXPECT_TRUE(recorder->SoloMask().IsZero()) << "an empty mask silences every track";
  controller->SetSoloMask(&empty, 1);
  EXPECT_EQ(recorder->SoloMask(), QD6::AllTracks());
  Controller::PhysMask some = Tracks({7});
  controller->SetZoomSoloMask(&some, 1);
  EXPECT_EQ(recorder->ZoomSoloMask(), some);
  EXPECT_EQ(recorder->ZoomSoloFlag(), 1);
}

TEST_F(SoloTest, EditSelectionAndMute) {
  FakeLink link;
  ControllerLink::Install(&link);
  // Each call toggles its track: 3 goes in, 9 goes in, then 3 comes out again, which leaves only
  // 9.
  controller->SetTrackEdit(3);
  controller->SetTrackEdit(9);
  controller->SetTrackEdit(3);
  EXPECT_EQ(controller->PhysEditMask(), Tracks({9}));
  controller->SetTrackEdit(70);  // beyond every track: ignored
  EXPECT_EQ(controller->PhysEditMask(), Tracks({9}));
  controller->SetEditFlag(1);
  EXPECT_EQ(controller->EditFlag(), 1);
  EXPECT_EQ(link.parameters.back(), "30:1,0");

  controller->MuteAudio(1, 0xFFFFFFFF);
  EXPECT_EQ(recorder->MuteAudio(), 1);
  controller->MuteAudio(0, 0xFFFFFFFF);
  EXPECT_EQ(recorder->MuteAudio(), 0);

  // Gives the recorder a known position, so that the check after muting can tell that it was
  // located to the same place.
  controller->CurSample(At(2));
  Controller::LogMask muted;
  muted.SetTrack(1);
  recorder->calls.clear();
  controller->MuteTracks(&muted);
  EXPECT_EQ(recorder->MuteTracksMask(), Tracks({1}));
  EXPECT_EQ(recorder->CurSample(), At(2)) << "located again to reload";
  Controller::LogMask status;
  controller->GetMuteStatus(&status);
  EXPECT_EQ(status.Track(1), 1);
}

}  // namespace
}  // namespace controltest
