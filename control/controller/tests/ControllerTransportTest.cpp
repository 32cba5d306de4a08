// Stop, play, record and punching driven through the controller's queue, as
// a dialog drives them, against an engine that notes every transport call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "control/inc/ControllerBusy.h"
#include "file/filelib/records/FileSystem.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"

namespace controltest {
namespace {

// One RECORD press after the set-up, from stopped at 1 s.
struct RecordCase {
  char const* name;
  int armTrack;  // -1 none
  // Applied after the track is armed, so a 1 here takes the arming off again and the press only
  // plays.
  int recSafe;
  int mounted;
  int secondsLeft;
  int autoPunch;
  int autoInput;
  // Seconds, to be read against the press at 1 s: 5 to 8 lies ahead, 0.2 to 0.5 is already past,
  // and 0.5 to 8 surrounds the position.
  double in, out;  // no window when out is 0
  // Record's answer is 0 in every row, even where lack of space stops the press, so state and
  // calls are what tell the rows apart.
  int result;
  Controller::StateType state;
  // Compared whole and in order. In "Arm a/b" the first mask is what records and the second what
  // monitors, with track index 0 as bit 0. Without auto input the armed track goes on monitoring
  // as it did while stopped, so that punch row has no "Arm" before "Go FOR".
  Calls calls;      // engine calls from the press on
  // False in the two rows that still wait for MARK IN, although their state is already kRecording.
  bool recordLamp;  // RECORD steadily lit
};

// All rows run on one controller, so the loop writes every setting again before each press and
// stops the transport after it. A new column needs the same, or a row would inherit the value of
// the row before.
TEST_F(TransportTest, RecordPressRefusalsAndPunches) {
  // Arming track 1 sends "Arm 0/1" while stopped; the press then starts the
  // engine and tells it what records.
  RecordCase const cases[] = {
      {"plain record",
       0,
       0,
       1,
       3600,
       0,
       1,
       0,
       0,
       0,
       Controller::kRecording,
       {"Arm 1/1", "Go FOR"},
       true},
      {"nothing armed plays",
       -1,
       0,
       1,
       3600,
       0,
       1,
       0,
       0,
       0,
       Controller::kPlaying,
       {"Go FOR"},
       false},
      {"record safe disarms: plays",
       0,
       1,
       1,
       3600,
       0,
       1,
       0,
       0,
       0,
       Controller::kPlaying,
       {"Go FOR"},
       false},
      {"no audio disk plays",
       0,
       0,
       0,
       3600,
       0,
       1,
       0,
       0,
       0,
       Controller::kPlaying,
       {"Arm 0/0", "Go FOR"},
       false},
      {"out of space does nothing", 0, 0, 1, 0, 0, 1, 0, 0, 0, Controller::kStopped, {}, false},
      {"punch with auto input",
       0,
       0,
       1,
       3600,
       1,
       1,
       5,
       8,
       0,
       Controller::kRecording,
       {"PunchIn 1", "PunchOut 0", "Arm 0/0", "Go FOR"},
       false},
      {"punch without auto input",
       0,
       0,
       1,
       3600,
       1,
       0,
       5,
       8,
       0,
       Controller::kRecording,
       {"PunchIn 1", "PunchOut 1", "Go FOR"},
       false},
      {"past the window only plays",
       0,
       0,
       1,
       3600,
       1,
       1,
       0.2,
       0.5,
       0,
       Controller::kPlaying,
       {"Arm 0/0", "Go FOR"},
       false},
      {"inside the window punches out at MARK OUT",
       0,
       0,
       1,
       3600,
       1,
       1,
       0.5,
       8,
       0,
       Controller::kRecording,
       {"Arm 1/1", "PunchOut 0", "Go FOR"},
       true},
  };
  for (RecordCase const& c : cases) {
    SCOPED_TRACE(c.name);
    controller->Prefs()->AutoPunchFlag(c.autoPunch);
    controller->Prefs()->AutoInputFlag(c.autoInput);
    controller->Prefs()->AutoMarkInOutFlag(0);
    controller->Song()->RemoveAllPoints();
    if (c.out != 0) Window(c.in, c.out);
    if (c.mounted)
      recorder->Mount();
    else
      recorder->Unmount(0);
    recorder->secondsLeft = c.secondsLeft;
    // Drops the arming of the previous row; the row with armTrack -1 depends on starting with
    // nothing armed.
    controller->RecClear();
    if (c.armTrack >= 0) {
      EXPECT_EQ(controller->TrackArm(c.armTrack), 0);
    }
    // Has to follow TrackArm, since the row tests that record safe disarms a track that was armed
    // without complaint.
    controller->RecSafeFlag(c.recSafe);
    SampleNumber at = At(1);
    controller->CueQD6(&at);
    // Mounting, arming and cueing also reach the engine, so the list is emptied last, right before
    // the press.
    recorder->calls.clear();

    EXPECT_EQ(controller->Record(kNow), c.result);
    EXPECT_EQ(controller->State(), c.state);
    EXPECT_EQ(recorder->calls, c.calls);
    // With the flash flag at 0 a lamp that merely blinks reads dark, so lamp 51 passes only when
    // it is steadily lit.
    controller->FlashFlag(0);
    controller->UpdateTransport();
    EXPECT_EQ(Lit(51), c.recordLamp);
    EXPECT_EQ(Lit(49), c.state != Controller::kStopped);
    EXPECT_EQ(Lit(52), c.state == Controller::kStopped);

    // Stopping a take waits for its crossfade, so the clock must move during the call. With the
    // clock standing still, Stop would not return.
    EXPECT_EQ(StopWhileTimeRuns(), 0);
    // The next row arms its track before it sets its own record safe value, so a 1 left over would
    // already be in force at that point.
    controller->RecSafeFlag(0);
  }
}

// The automatic marks: off, an ordinary take and its stop log no failure;
// on, the take's end becomes MARK OUT.
TEST_F(TransportTest, AnOrdinaryTakeLogsNoMarkFailureAndAutoMarksSetMarkOut) {
  recorder->Mount();
  controller->Prefs()->AutoPunchFlag(0);
  // Off comes first, so the invalid MARK OUT is checked before any pass has set one. The log is
  // not cleared in between, and the failure check therefore covers both takes.
  for (int autoMarks : {0, 1}) {
    SCOPED_TRACE(autoMarks);
    controller->Prefs()->AutoMarkInOutFlag(autoMarks);
    controller->Song()->RemoveAllPoints();
    controller->RecClear();
    EXPECT_EQ(controller->TrackArm(0), 0);
    SampleNumber at = At(1);
    controller->CueQD6(&at);
    ASSERT_EQ(controller->Record(kNow), 0);
    ASSERT_EQ(controller->State(), Controller::kRecording);
    EXPECT_EQ(StopWhileTimeRuns(), 0);
    EXPECT_FALSE(log->Has("Failed to MarkOut"));
    EXPECT_EQ(controller->MarkOut().IsInvalid(), autoMarks == 0);
  }
}

// These refusals return 1, unlike the press without disk space, which returns 0. The transport
// keeps playing and the engine hears nothing.
TEST_F(TransportTest, RecordTooCloseToTheMarksIsIgnored) {
  controller->Prefs()->AutoPunchFlag(1);
  recorder->Mount();
  controller->TrackArm(0);
  Window(1.1, 8);  // 100 ms ahead: too close
  SampleNumber at = At(1);
  controller->CueQD6(&at);
  // The press has to come while rolling. No time runs in this test, so the position is still 1 s
  // for both windows: MARK IN at 1.1 s and then MARK OUT at 1.1 s are each 100 ms away.
  controller->Play(1, kNow);
  recorder->calls.clear();
  EXPECT_EQ(controller->Record(kNow), 1);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_TRUE(log->Has("too close to MARK IN"));

  Window(0.5, 1.1);  // inside, 100 ms before MARK OUT
  EXPECT_EQ(controller->Record(kNow), 1);
  EXPECT_TRUE(log->Has("too close to MARK OUT"));
  EXPECT_EQ(controller->State(), Controller::kPlaying);
}

// One pass through the transitions, each step starting from the state the last one left. The call
// list is cleared between steps so that each comparison shows only what that step sent.
TEST_F(TransportTest, StopPlayAndPunchOutByPlay) {
  // Stopped: nothing goes to the engine, the flags are reset.
  recorder->calls.clear();
  EXPECT_EQ(controller->Stop(), 0);
  EXPECT_TRUE(recorder->calls.empty());

  controller->TrackArm(2);
  recorder->Mount();
  recorder->calls.clear();
  EXPECT_EQ(controller->Play(1, kNow), 0);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  EXPECT_TRUE(theQD6->IsRolling());
  // Playing with auto input: nothing monitors.
  EXPECT_EQ(recorder->calls, (Calls{"Arm 0/0", "Go FOR"}));
  recorder->calls.clear();
  EXPECT_EQ(controller->Play(1, kNow), 0);  // same direction: left as it is
  EXPECT_TRUE(recorder->calls.empty());

  // The engine is already rolling, so only the arming changes and no second "Go" is sent. Track
  // index 2 is bit 2, hence the mask 4.
  EXPECT_EQ(controller->Record(kNow), 0);
  EXPECT_EQ(controller->State(), Controller::kRecording);
  EXPECT_EQ(recorder->calls, (Calls{"Arm 4/4"}));
  recorder->calls.clear();
  EXPECT_EQ(controller->Play(1, kNow), 0);  // punch out
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  EXPECT_EQ(recorder->calls, (Calls{"CancelAutoPunch", "Arm 0/0"}));

  recorder->calls.clear();
  // A change of direction passes through a full stop: the first three calls are the ones Stop
  // sends below, with the track monitored again as "Arm 0/4", and the last two are those of a
  // fresh play.
  EXPECT_EQ(controller->Play(0, kNow), 0);  // the other direction restarts
  EXPECT_EQ(recorder->calls, (Calls{"Pause", "CancelAutoPunch", "Arm 0/4", "Arm 0/0", "Go REV"}));
  EXPECT_EQ(controller->Direction(), 0);
  controller->UpdateTransport();
  EXPECT_TRUE(Lit(50));  // REV-PLAY
  EXPECT_TRUE(Lit(53));

  recorder->calls.clear();
  EXPECT_EQ(controller->Stop(), 0);
  EXPECT_EQ(recorder->calls, (Calls{"Pause", "CancelAutoPunch", "Arm 0/4"}));
  EXPECT_FALSE(theQD6->IsRolling());
  EXPECT_EQ(controller->BlinkRecordFlag(), 0);
}

// A start at a given count is handed to the engine at once, but the state stays kStopped until
// that count is reached. With kNow the state changes within the call.
TEST_F(TransportTest, PlayAtACountWhileStoppedGoesLater) {
  recorder->calls.clear();
  EXPECT_EQ(controller->Play(1, 0x1234), 0);
  EXPECT_EQ(recorder->calls, (Calls{"Go FOR"}));
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_TRUE(log->Has("Go: FOR 00001234"));
}

TEST_F(TransportTest, StopAfterRecordingWaitsForTheCrossfade) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->Record(kNow);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  // Stays -1 until Stop has returned on the other task, which is how the test sees that the call
  // is still waiting.
  int result = -1;
  std::unique_ptr<RTXTask> sender(
      rtxtest::MakeTask("SND:Sender", [&](RTXTask*) { result = theController->Stop(); }));
  ASSERT_EQ(sender->Schedule(), B_OK);
  // Lets the task run up to its wait inside Stop, so that the ticks below are counted from there.
  Settle();
  StepTicks(1);  // 5 ms crossfade: 2 ticks
  EXPECT_EQ(result, -1);
  StepTicks(1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);
}

TEST_F(TransportTest, DualDiskAbove96kHzRefusesToRollWithAMessage) {
  FakeBusy busy;
  ControllerBusy::Install(&busy);
  // The file system's start waits for the boot volumes: on a task of its
  // own while time moves.
  std::atomic<bool> made{false};
  // The task sets the flag only after Init has returned, and the loop below moves the clock in 50
  // ms steps, 100 at most, until it sees it. That bounds the wait at 5 s of simulated time.
  std::unique_ptr<RTXTask> maker(rtxtest::MakeTask("FS:Init", [&](RTXTask*) {
    FileSystem::Init();
    made = true;
  }));
  ASSERT_EQ(maker->Schedule(), B_OK);
  Settle();
  for (int i = 0; i < 100 && !made; i++) StepMicros(50000);
  ASSERT_TRUE(made);
  theFileSystem->MirrorActive(1);
  controller->Song()->SampleRate(192000);
  recorder->calls.clear();
  EXPECT_EQ(controller->Play(1, kNow), 1);
  EXPECT_EQ(controller->Record(kNow), 1);
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_EQ(controller->State(), Controller::kStopped);
  // One message for each refused press, Play and then Record, with the same text.
  EXPECT_EQ(busy.messages, (std::vector<std::string>{"DUAL DISK CAN'T |PLAY OVER 96KHZ |0",
                                                     "DUAL DISK CAN'T |PLAY OVER 96KHZ |0"}));
  EXPECT_TRUE(log->Has("CAN'T PLAY at this sample rate"));
  EXPECT_TRUE(log->Has("CAN'T RECORD at this sample rate"));
  // Mirroring and the high rate are both taken back before the last play, which then starts and
  // leaves the message count at two.
  theFileSystem->MirrorActive(0);
  controller->Song()->SampleRate(96000);
  EXPECT_EQ(controller->Play(1, kNow), 0);
  EXPECT_EQ(busy.messages.size(), 2u) << "a rate it can play asks nothing";
  FileSystem::Quit();
  // The double is a local of this test, so the pointer to it is withdrawn before it goes out of
  // scope.
  ControllerBusy::Install(nullptr);
}

TEST_F(TransportTest, TheatreModePausesAtTheNextLocatePointAfterThePostRoll) {
  controller->Song()->TheatreModeAction(1);
  controller->Song()->PreRollFlag(1);
  controller->Song()->PostRoll(2);
  controller->MarkPoint(At(3), 1, "SCENE");
  SampleNumber at = At(1);
  controller->CueQD6(&at);
  recorder->calls.clear();
  EXPECT_EQ(controller->Play(1, kNow), 0);
  // The position is logged in hex: 3 s at 48000 is 144000, or 0x23280, above the 0x4000000 where
  // second 0 lies.
  EXPECT_TRUE(log->Has("***Pausing at next locate: 004023280")) << log->Text();
  ASSERT_FALSE(recorder->calls.empty());
  EXPECT_EQ(recorder->calls.front(), "Pause") << "the pause is set before the engine goes";
  EXPECT_EQ(recorder->calls.back(), "Go FOR");
  // The locate point at 3 s plus the post-roll of 2 s.
  EXPECT_EQ(recorder->PendingStopSample(), At(5));
  controller->Stop();

  // Backwards, or with theatre mode off, a play is a plain play.
  for (int const dir : {0, 1}) {
    if (dir == 1) controller->Song()->TheatreModeAction(0);
    controller->CueQD6(&at);
    // Emptied after the Stop and the cue, because Stop sends a "Pause" of its own that would spoil
    // the count.
    recorder->calls.clear();
    EXPECT_EQ(controller->Play(dir, kNow), 0);
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "Pause"), 0) << dir;
    // The log is kept from the first play, so a count still at 1 means neither of these plays
    // added a line.
    EXPECT_EQ(log->Count("***Pausing at next locate"), 1);
    controller->Stop();
  }
}

TEST_F(TransportTest, OnVideoSyncAStartFromRestWaitsForAFrame) {
  recorder->SetSynchronizer(3);
  // The count the engine double answers with. It replaces kNow as the start, as the "Go" line in
  // the log shows.
  recorder->frameGo = 0x5000;
  // Play from rest: five frames, the engine's count; the audio's position
  // moved with it is slipped.
  audio->frameShift = 240;
  recorder->calls.clear();
  EXPECT_EQ(controller->Play(1, kNow), 0);
  EXPECT_EQ(recorder->calls.front(), "FrameBoundary 5");
  EXPECT_EQ(recorder->calls.back(), "Go FOR");
  EXPECT_TRUE(log->Has("Go: FOR 00005000")) << log->Text();
  EXPECT_EQ(controller->State(), Controller::kStopped) << "rolling waits for the count";
  // The shift of 240 set above, in hex.
  EXPECT_EQ(log->Count("SlipDelta: 000000f0"), 1) << log->Text();
  // Already rolling: no new alignment.
  recorder->calls.clear();
  EXPECT_EQ(controller->Play(1, 0x6000), 0);
  EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "FrameBoundary 5"), 0);
  controller->Stop();
  audio->frameShift = 0;

  // A record start asks for its frames the same way.
  controller->TrackArm(0);
  recorder->Mount();
  recorder->calls.clear();
  EXPECT_EQ(controller->Record(kNow), 0);
  EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "FrameBoundary 5"), 1);
  EXPECT_EQ(StopWhileTimeRuns(), 0);

  // A boundary the engine can't give: nothing starts.
  recorder->frameAnswer = 1;
  for (bool const record : {false, true}) {
    recorder->calls.clear();
    EXPECT_EQ(record ? controller->Record(kNow) : controller->Play(1, kNow), 1);
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "Go FOR"), 0);
  }
  EXPECT_TRUE(log->Has("DoPlay::Failed GetFrameBoundary"));
  EXPECT_TRUE(log->Has("DoRecord::Failed GetFrameBoundary"));

  // In varispeed the frames don't hold the start.
  controller->Song()->VariSpeedFlag(1);
  recorder->calls.clear();
  // The boundary request would still fail here, so a start that succeeds shows that varispeed does
  // not ask for one.
  EXPECT_EQ(controller->Play(1, kNow), 0);
  EXPECT_EQ(recorder->calls.back(), "Go FOR");
  EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "FrameBoundary 5"), 0);
}

TEST_F(TransportTest, AStateChangeRelightsTheArmLamps) {
  controller->TrackArm(2);
  ASSERT_TRUE(Lit(3));
  // Lamp numbers start at 1, so track index 2 has lamp 3. Writing to the display directly leaves
  // the controller's arming as it was, and only a redraw can light the lamp again.
  display->Led()->ButtonLight(3, 0);  // something else drew over it
  ASSERT_FALSE(Lit(3));
  EXPECT_EQ(controller->Play(1, kNow), 0);
  EXPECT_TRUE(Lit(3));
}

TEST(RecordMonitorEvents, KeepTheirOrderByTheWrappedDifference) {
  CDList<RecordMonitorEvent> list;
  // Added out of order, so the sort has to move them.
  for (long long at : {0x4000900LL, 0x4000100LL, 0x4000500LL})
    list.addToTail(new RecordMonitorEvent(SampleNumber(at)));
  list.sort(&recordMonitorEventCmp);
  std::vector<long long> order;
  for (RecordMonitorEvent* e = list.peekHead(); e != nullptr; e = list.next(e))
    order.push_back(e->Sample());
  EXPECT_EQ(order, (std::vector<long long>{0x4000100LL, 0x4000500LL, 0x4000900LL}));
  // The two differ only above the low 32 bits, so their difference wraps to 0.
  RecordMonitorEvent a(SampleNumber(0x100000000LL)), b(SampleNumber(0x0LL));
  EXPECT_EQ(recordMonitorEventCmp(&a, &b), 0) << "positions 2^32 apart are one to the compare";
}

}  // namespace
}  // namespace controltest
