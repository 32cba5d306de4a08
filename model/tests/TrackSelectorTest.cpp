// Track-key presses and releases turned into selections under the three
// modes.
#include <gtest/gtest.h>

#include <initializer_list>

#include "model/TrackSelector.h"

namespace track_selector_test {

namespace {

using Mask = TrackSelector::Mask;

Mask Tracks(std::initializer_list<int> tracks) {
  Mask m;
  for (int t : tracks) m.SetTrack(t);
  return m;
}

void Tap(TrackSelector& s, int track) {
  s.Select(track, 1);
  s.Select(track, 0);
}

}  // namespace

TEST(TrackSelectorTest, ModeZeroSelectsAloneOrTogether) {
  TrackSelector s;
  EXPECT_EQ(s.Mode(), 0);
  Tap(s, 3);
  EXPECT_EQ(s.SelectedTracks(), Tracks({3}));
  Tap(s, 3);  // the only selected track: deselected
  EXPECT_TRUE(s.SelectedTracks().IsZero());

  // Pressed together while one is held: selected together.
  s.Select(3, 1);
  s.Select(5, 1);
  s.Select(3, 0);
  s.Select(5, 0);
  EXPECT_EQ(s.SelectedTracks(), Tracks({3, 5}));
  Tap(s, 5);  // one of several: selected alone
  EXPECT_EQ(s.SelectedTracks(), Tracks({5}));
  Tap(s, 9);  // an unselected one: alone
  EXPECT_EQ(s.SelectedTracks(), Tracks({9}));

  // Holding a selected track while adding others keeps them all.
  s.Select(9, 1);
  s.Select(1, 1);
  s.Select(2, 1);
  s.Select(2, 0);
  s.Select(1, 0);
  s.Select(9, 0);
  EXPECT_EQ(s.SelectedTracks(), Tracks({1, 2, 9}));
}

TEST(TrackSelectorTest, ModeOneToggles) {
  TrackSelector s;
  s.Mode(1);
  Tap(s, 3);
  Tap(s, 7);
  EXPECT_EQ(s.SelectedTracks(), Tracks({3, 7}));
  Tap(s, 3);
  EXPECT_EQ(s.SelectedTracks(), Tracks({7}));
  Tap(s, 40);
  EXPECT_EQ(s.SelectedTracks(), Tracks({7, 40}));
}

TEST(TrackSelectorTest, ModeTwoSelectsWhileHeld) {
  TrackSelector s;
  s.Mode(2);
  s.Select(7, 1);
  EXPECT_EQ(s.SelectedTracks(), Tracks({7}));
  s.Select(8, 1);
  EXPECT_EQ(s.SelectedTracks(), Tracks({7, 8}));
  s.Select(7, 0);
  EXPECT_EQ(s.SelectedTracks(), Tracks({8}));
  s.Select(8, 0);
  EXPECT_TRUE(s.SelectedTracks().IsZero());
}

TEST(TrackSelectorTest, ChangingModeEmptiesTheSelection) {
  TrackSelector s;
  s.Select(3, 1);  // still held
  Tap(s, 4);
  s.Mode(1);
  EXPECT_TRUE(s.SelectedTracks().IsZero());
  // The key held before the change no longer counts: a new press toggles.
  s.Select(3, 0);
  Tap(s, 5);
  EXPECT_EQ(s.SelectedTracks(), Tracks({5}));
  s.Mode(3);  // other modes select nothing
  Tap(s, 6);
  EXPECT_TRUE(s.SelectedTracks().IsZero());
  s.Mode(0);
  Tap(s, 6);
  EXPECT_EQ(s.SelectedTracks(), Tracks({6}));
}

}  // namespace track_selector_test
