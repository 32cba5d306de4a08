// The audio device of a machine without DSP boards: neutral answers, no
// callbacks, and the shut-down of the clock chip and the board driver.
#include <gtest/gtest.h>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Kelchip.h"
#include "Drivers/t31lib/T31.h"
#include "tests/support/BoardCallbacksRestore.h"
#include "Playlist.h"

namespace {

// One count serves all five stubs below, so a single comparison with zero shows that none of them
// ran.
int calls = 0;
void Done(unsigned char) { calls++; }
void MoreLists(unsigned char, unsigned char) { calls++; }
void MoreClusts(unsigned char) { calls++; }
void RecClust(unsigned char, Playlist*) { calls++; }
void Error(unsigned char) { calls++; }

// The device lives in an inner scope so that its destructor has run by the last check, which
// expects theAudio to be null again.
TEST(AudioDevice, DefaultsAreNeutral) {
  {
    Audio audio;
    EXPECT_EQ(theAudio, &audio);
    EXPECT_EQ(audio.Initialize(), 0);
    EXPECT_EQ(audio.NumTracks(), 24);
    EXPECT_EQ(audio.IsTrackValid(23), 1);
    EXPECT_EQ(audio.IsTrackValid(24), 0);
    EXPECT_EQ(audio.CounterFrequencyAdjustment(), 1000);
    EXPECT_EQ(audio.MaxJogFactor(), 1);
    EXPECT_EQ(audio.InterleaveFactor(96000), 1);
    EXPECT_EQ(audio.PreFadeNonSeamlessPunch(), 0);
    // No mode may move a position: 12345 and 777 come back exact, not rounded to a boundary.
    for (int mode : {0, 1, 2}) {
      EXPECT_EQ(audio.EditBoundary(SampleNumber(12345), mode), 12345);
      EXPECT_EQ(audio.CueBoundary(SampleNumber(12345), mode), 12345);
      EXPECT_EQ(audio.GoBoundary(777, mode), 777u);
    }
    SampleNumber cue(9);
    unsigned long go = 8;
    audio.AdjustCueAndGoBoundary(&cue, &go, 0);
    EXPECT_EQ(cue, 9);
    EXPECT_EQ(go, 8u);
    EXPECT_TRUE(audio.PlayTracks().IsZero());
    EXPECT_TRUE(audio.RecordTracks().IsZero());

    // The outputs start at distinct nonzero values, so a GetStatus that wrote even a zero into one
    // would show.
    SampleNumber sample(-7);
    unsigned long counter = 0xAB;
    long long time = 42;
    EXPECT_EQ(audio.GetStatus(&sample, &counter, &time, 0), 0);
    EXPECT_EQ(sample, -7);
    EXPECT_EQ(counter, 0xABu);
    EXPECT_EQ(time, 42);
    unsigned short state = 3, errors = 4;
    long speed = 5;
    unsigned long latched = 6;
    Audio::Mask tracks;
    tracks.SetTrack(2);
    EXPECT_EQ(audio.GetStatus(&state, &sample, &errors, &speed, &counter, &latched, &tracks, 0), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(errors, 4);
    EXPECT_EQ(speed, 5);
    EXPECT_EQ(latched, 6u);
    EXPECT_TRUE(tracks.Track(2));

    calls = 0;
    audio.InstallCallbackFunctions(Done, MoreLists, MoreClusts, RecClust, Error);
    EXPECT_EQ(audio.ReadCommandBuffer(), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(audio.SampleSize(24), 0);
    EXPECT_EQ(audio.SampleSize(), 24);
    // The results are joined with a bitwise or, which runs every call and is zero only if each one
    // returned zero.
    EXPECT_EQ(audio.Go(1) | audio.Pause(SampleNumber(0)) | audio.Cue(0, 1, 2) |
                  audio.SetSampleRate(48000, 0, nullptr) | audio.Is96kHzCapable(),
              0);
  }
  EXPECT_EQ(theAudio, nullptr);
}

TEST(AudioDevice, ShutdownEndsTheClockChipAndTheBoardDriver) {
  Audio audio;
  // With neither driver made yet, Shutdown has to cope with both pointers being null.
  audio.Shutdown();  // nothing to end
  new Kelchip();
  T31::Create();
  // These must stop the test on failure, or the null checks after the second Shutdown would pass
  // without proving anything.
  ASSERT_NE(thePB9, nullptr);
  ASSERT_NE(theJR37, nullptr);
  audio.Shutdown();
  EXPECT_EQ(thePB9, nullptr);
  EXPECT_EQ(theJR37, nullptr);
}

}  // namespace
