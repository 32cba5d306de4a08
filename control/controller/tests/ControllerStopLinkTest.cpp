// What a stop leaves to the machine link: the record start a master
// broadcast is used up by the pass that did not record it, with an undo level
// of its own when nothing was recorded; and the state the engine reports back
// while it pauses or when a delayed start begins.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "model/Prefs.h"
#include "model/Song.h"

namespace controltest {
namespace {

class BroadcastLink : public FakeLink {
 public:
  bool CombinedSlaveTracksArmedFlag() const override { return slavesArmed; }
  bool CombinedSlaveBlinkRecordFlag() const override { return slavesBlink; }
  bool UnconsumedBroadcastRecord() const override { return pending; }
  void ConsumeBroadcastRecord() override {
    pending = false;
    consumed++;
  }
  bool slavesArmed = false, slavesBlink = true, pending = true;
  int consumed = 0;
};

// An engine that, like the hardware engine's pause-and-wait at a limit,
// reports the stop while it pauses.
class ReportingEngine : public RecordingEngine {
 public:
  int Pause(SampleNumber at, int now) override {
    int const result = RecordingEngine::Pause(at, now);
    if (reportStop && Listener() != nullptr) Listener()->EngineState(0, 1);
    return result;
  }
  bool reportStop = false;
};

class StopLinkTest : public TransportTest {
 protected:
  CountingEngine* MakeEngine() override { return recorder = reporter = new ReportingEngine; }
  void SetUp() override {
    TransportTest::SetUp();
    controller->Song()->UndoDimension(4);
  }
  ReportingEngine* reporter = nullptr;
};

TEST_F(StopLinkTest, StopConsumesTheBroadcastRecordThePassDidNotUse) {
  struct Case {
    char const* name;
    bool master, slave;
    bool slavesArmed;
    int armHere;     // the unit's own armed track, -1 none
    bool autoPunch;  // RECORD arms an automatic punch ahead, then STOP
    bool consumed, newUndoLevel;
    bool cancelLine;  // "Master cancelled autopunch"
  };
  Case const cases[] = {
      // The slaves were to punch, not this unit: the start is theirs.
      {"master, slaves' punch", true, false, true, -1, true, true, false, false},
      // A slave that had nothing armed lets the master's cancelled punch go.
      {"slave, cancelled punch", false, true, false, -1, true, true, false, true},
      // A pass that recorded nothing takes the start with its own level.
      {"master, plain play", true, false, false, -1, false, true, true, false},
      {"slave, armed here", false, true, false, 0, true, true, true, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    BroadcastLink link;
    link.master = c.master;
    link.slave = c.slave;
    link.broadcast = true;
    link.slavesArmed = c.slavesArmed;
    ControllerLink::Install(&link);
    recorder->Mount();
    if (c.armHere >= 0) controller->TrackArm(c.armHere);
    controller->Prefs()->AutoPunchFlag(c.autoPunch ? 1 : 0);
    Window(3, 4);
    SampleNumber at = At(1);
    controller->CueQD6(&at);
    // Rolling first: a record start from stopped stops before it rolls.
    ASSERT_EQ(controller->Play(1, kNow), 0);
    // The master's record start, as the link holds it from here on.
    link.pending = true;
    link.consumed = 0;
    if (c.autoPunch) {
      ASSERT_EQ(controller->Record(kNow), 0);
      EXPECT_EQ(controller->BlinkRecordFlag(), 1);
    }
    int const level = controller->Song()->UndoLevel();
    int const cancelLines = Lines("SDB: Master cancelled autopunch -- UNDO consumed");
    EXPECT_EQ(StopWhileTimeRuns(), 0);
    EXPECT_EQ(controller->State(), Controller::kStopped);
    EXPECT_EQ(link.consumed, c.consumed ? 1 : 0);
    EXPECT_EQ(controller->Song()->UndoLevel() != level, c.newUndoLevel);
    if (c.newUndoLevel) {
      EXPECT_EQ(controller->Song()->UndoOperation(controller->Song()->UndoLevel()), 1);
    }
    EXPECT_EQ(Lines("SDB: Master cancelled autopunch -- UNDO consumed") - cancelLines,
              c.cancelLine ? 1 : 0);
    if (c.armHere >= 0) controller->TrackArm(c.armHere);
    ControllerLink::Install(nullptr);
  }
}

TEST_F(StopLinkTest, AloneAStopConsumesNothingAndOpensNoUndoLevel) {
  recorder->Mount();
  int const level = controller->Song()->UndoLevel();
  ASSERT_EQ(controller->Play(1, kNow), 0);
  EXPECT_EQ(StopWhileTimeRuns(), 0);
  EXPECT_EQ(controller->Song()->UndoLevel(), level);
}

// The engine's state reports: a pause-and-wait that came to rest stops the
// controller and sends the arm command; a delayed start plays, or records
// while the record key blinks for an automatic punch (no arm command then,
// which would cancel the punch waiting at MARK IN).
TEST_F(StopLinkTest, TheControllerTakesTheStateTheEngineReports) {
  recorder->Mount();
  controller->TrackArm(0);
  ASSERT_EQ(controller->Play(1, kNow), 0);
  recorder->calls.clear();
  QD6::Listener()->EngineState(0, 1);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(controller->PrevState(), Controller::kPlaying);
  EXPECT_EQ(recorder->calls, (Calls{"Arm 0/1"}));  // stopped: the armed track monitors

  QD6::Listener()->EngineState(1, 1);
  EXPECT_EQ(controller->State(), Controller::kPlaying);

  controller->Prefs()->AutoPunchFlag(1);
  Window(3, 4);
  SampleNumber at = At(1);
  controller->CueQD6(&at);
  ASSERT_EQ(controller->Record(kNow), 0);
  ASSERT_EQ(controller->BlinkRecordFlag(), 1);
  ASSERT_NE(QD6::Arming().blinkRecord, nullptr);
  EXPECT_EQ(QD6::Arming().blinkRecord(), 1) << "the engine sees the blinking record key";
  recorder->calls.clear();
  // The engine reports that go as recording, with no arm to send.
  QD6::Listener()->EngineState(2, 0);
  EXPECT_EQ(controller->State(), Controller::kRecording);
  EXPECT_TRUE(recorder->calls.empty());

  // A report out of range changes nothing.
  QD6::Listener()->EngineState(9, 1);
  EXPECT_EQ(controller->State(), Controller::kRecording);
  EXPECT_EQ(Lines("Controller::EngineState(): bad state 9"), 1);
}

// A pass stopped at a limit: the engine reports the stop while it pauses,
// before the controller sets the state itself; the automatic mark-out still
// sees that the pass recorded.
TEST_F(StopLinkTest, MarkOutAfterAStopTheEngineReportedFirst) {
  reporter->reportStop = true;
  controller->Prefs()->AutoMarkInOutFlag(1);
  recorder->Mount();
  controller->TrackArm(0);
  SampleNumber at = At(1);
  controller->CueQD6(&at);
  ASSERT_EQ(controller->Record(kNow), 0);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  controller->CurSample(At(2));
  EXPECT_EQ(StopWhileTimeRuns(), 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(controller->MarkOut(), At(2));
}

}  // namespace
}  // namespace controltest
