// Marks, pre-roll, post-roll, snap, locate, cycle and snippet positions.
#include <gtest/gtest.h>

#include "tests/support/TransportFixture.h"
#include "model/LocatePoint.h"
#include "model/SampleCounter.h"

namespace controltest {
namespace {

using MarksTest = TransportTest;

TEST_F(MarksTest, MarkInAndOutRemoveEachOtherWhenCrossed) {
  controller->MarkIn(At(2));
  controller->MarkOut(At(4));
  EXPECT_EQ(controller->MarkIn(), At(2));
  EXPECT_EQ(controller->MarkOut(), At(4));
  controller->MarkIn(At(4));  // at MARK OUT
  EXPECT_EQ(controller->MarkIn(), At(4));
  EXPECT_TRUE(controller->MarkOut().IsInvalid());
  controller->MarkOut(At(4));  // at MARK IN
  EXPECT_TRUE(controller->MarkIn().IsInvalid());
  EXPECT_EQ(controller->MarkOut(), At(4));
  controller->MarkOut(SampleNumber::Invalid());
  EXPECT_TRUE(controller->MarkOut().IsInvalid());
  EXPECT_EQ(controller->Song()->NumPoints(), 0);

  controller->MarkPoint(At(3), 7, "VERSE");
  controller->MarkPoint(At(1), 7, "INTRO");  // moves and renames
  LocatePoint* p = controller->Song()->Point(7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->SongOffset(), At(1));
  EXPECT_STREQ(p->Name(), "INTRO");
}

TEST_F(MarksTest, PreAndPostRoll) {
  ::Song* song = controller->Song();
  song->PreRoll(2);
  song->PostRoll(3);
  song->PreRollFlag(0);
  EXPECT_EQ(controller->ApplyPreRoll(At(1)), At(1));
  EXPECT_EQ(controller->ApplyPostRoll(At(1)), At(1));
  controller->PreRollFlag(1);
  EXPECT_EQ(song->PreRollFlag(), 1);
  EXPECT_TRUE(Lit(85));
  EXPECT_EQ(controller->ApplyPreRoll(At(1)), SampleNumber::ZeroBias());  // not before zero
  EXPECT_EQ(controller->ApplyPreRoll(At(5)), At(3));
  EXPECT_EQ(controller->ApplyPostRoll(At(5)), At(8));
}

TEST_F(MarksTest, SnapByTheActiveCounter) {
  SampleNumber const odd(kZero + 48000 + 1000);
  controller->Prefs()->SnapMode(0);
  EXPECT_EQ(controller->ApplySnap(odd, 0), odd);
  controller->SnapMode(1);
  EXPECT_TRUE(Lit(380));

  // Timecode: one frame at 30 frames a second is 1600 samples.
  controller->DisplayMode(0);
  controller->Counter()->SampleRate(48000);
  EXPECT_EQ(controller->ApplySnap(odd, 0), SampleNumber(kZero + 48000 + 1600));
  EXPECT_EQ(controller->ApplySnap(odd, -1), SampleNumber(kZero + 48000));
  controller->MarkIn(SampleNumber(kZero + 100));
  EXPECT_EQ(controller->ApplySnap(odd, -2), SampleNumber(kZero + 100 + 1600 * 31));

  // Bars and beats at 120 beats a minute: a beat is 24000 samples.
  controller->DisplayMode(1);
  controller->Counter()->SampleRate(48000);
  SampleNumber const offBeat(kZero + 24000 * 3 + 13000);
  EXPECT_EQ(controller->ApplySnap(offBeat, 0), SampleNumber(kZero + 24000 * 4));
  EXPECT_EQ(controller->ApplySnap(offBeat, -1), SampleNumber(kZero + 24000 * 3));
  controller->DisplayMode(0);
}

TEST_F(MarksTest, LocateCuesWhenStoppedAndRollsOnWhenClose) {
  SampleNumber target = At(10);
  recorder->calls.clear();
  EXPECT_EQ(controller->GotoSample(&target, 0), 0);
  EXPECT_EQ(recorder->calls, (Calls{"Cue"}));
  EXPECT_EQ(controller->CurSample(), At(10));

  controller->Play(1, kNow);
  recorder->calls.clear();
  // Ahead by more than the margin and less than one cue time (1 s).
  SampleNumber near = At(10.5);
  controller->GotoSample(&near, 0);
  EXPECT_EQ(recorder->PendingStopSample(), SampleNumber::Invalid());
  // The stop pauses the engine 224 samples before the target; no cue.
  EXPECT_EQ(recorder->calls, (Calls{"Pause", "CancelAutoPunch"}));
  EXPECT_TRUE(log->Has("STOP EXEC: Current=004075300 stop=00407afe0"));
}

TEST_F(MarksTest, NextAndPreviousLocatePoint) {
  controller->MarkPoint(At(1), 1, "A");
  controller->MarkPoint(At(3), 2, "B");
  controller->MarkIn(At(4));  // reserved points are skipped
  controller->MarkPoint(At(5), 3, "C");
  SampleNumber at = At(3);
  controller->CueQD6(&at);
  SampleNumber out;
  controller->NextLocPoint(&out, 1, 1);
  EXPECT_EQ(out, At(5));
  EXPECT_EQ(controller->LastLocateID(), 3);
  controller->NextLocPoint(&out, 0, 0);  // sitting on B: the one before
  EXPECT_EQ(out, At(1));
  at = At(6);
  controller->CueQD6(&at);
  controller->NextLocPoint(&out, 1, 0);
  EXPECT_TRUE(out.IsInvalid());
}

TEST_F(MarksTest, CycleAndSnippetPositions) {
  SampleNumber in = At(4), out = At(2);
  recorder->calls.clear();
  EXPECT_EQ(controller->Cycle(&in, &out), 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_TRUE(recorder->calls.empty());

  controller->Song()->PreRollFlag(1);
  controller->Song()->PreRoll(1);
  controller->Song()->PostRoll(1);
  in = At(2);
  out = At(4);
  EXPECT_EQ(controller->Cycle(&in, &out), 0);
  EXPECT_EQ(controller->CycleFlag(), 1);
  EXPECT_TRUE(Lit(70));
  // The play that follows stops first, which clears the pause point; the
  // engine keeps the pause.
  EXPECT_EQ(recorder->PendingStopSample(), At(5));
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  StopWhileTimeRuns();

  // Snippet without MARK IN: stopped, nothing more.
  controller->Song()->RemoveAllPoints();
  EXPECT_EQ(controller->PlaySnippet(1), 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);

  // No pre-roll: the snippet starts 100 samples before MARK IN.
  controller->Song()->PreRollFlag(0);
  Window(2, 4);
  EXPECT_EQ(controller->PlaySnippet(3), 0);
  EXPECT_EQ(recorder->CurSample(), SampleNumber(static_cast<long long>(At(2)) - 100));
  EXPECT_EQ(recorder->PendingStopSample(), At(4));
  StopWhileTimeRuns();

  // Recording snippet with nothing armed only plays.
  EXPECT_EQ(controller->PlaySnippet(5), 0);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  StopWhileTimeRuns();
}

}  // namespace
}  // namespace controltest
