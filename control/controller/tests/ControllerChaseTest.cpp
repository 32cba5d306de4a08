// The controller's side of syncing and chasing: the lock reports fed as the
// engine gives them, the sync loss while recording, sync jog and slips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/LinkDoubles.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXSystem.h"
#include "tests/support/TransportFixture.h"
#include "model/LocatePoint.h"

namespace controltest {
namespace {

class ChaseTest : public TransportTest {
 protected:
  int Count(std::string const& call) const {
    int n = 0;
    for (std::string const& c : recorder->calls) n += c.rfind(call, 0) == 0;
    return n;
  }
  // The digital reassignment waits on the caller's task: the clock moves on
  // whenever every task waits.
  void Lock(int flags) {
    platform::Clock::Get().SetAutoAdvance(true);
    recorder->Listener()->EngineLockFlag(flags);
    platform::Clock::Get().SetAutoAdvance(false);
  }
};

TEST_F(ChaseTest, NoChaseWithoutTheSyncProcessor) {
  EXPECT_EQ(controller->SlaveChaseFlag(1), 1);
  EXPECT_EQ(controller->CantChaseFlag(), 1);
  EXPECT_EQ(Lines("CAN'T CHASE: No sync processor installed"), 1);
  EXPECT_EQ(controller->SlaveChaseFlag(), 0);
}

TEST_F(ChaseTest, ClockLockLostAndRegained) {
  recorder->SetSynchronizer(3);  // video: not positional
  recorder->Mount();
  controller->TrackArm(0);
  controller->Play(1, kNow);
  ASSERT_EQ(controller->State(), Controller::kPlaying);
  recorder->calls.clear();
  Lock(1);  // not locked: the transport stops, what is heard is muted
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(Lines("DoStop was called in AsyncLockflag"), 1);
  ASSERT_FALSE(recorder->calls.empty());
  EXPECT_EQ(recorder->calls.back(), "MonitorMute");
  EXPECT_EQ(Count("Arm "), 0) << "unlocked, the stop does not open the monitors";
  EXPECT_EQ(controller->SyncLockFlag(), 1);

  recorder->calls.clear();
  StepMicros(1000);
  long long const at = RTXSystem::Time();
  Lock(2);  // locked again: digital routing and the arm command, once
  EXPECT_EQ(Count("Arm "), 1);
  EXPECT_EQ(recorder->DigitalRouting(), controller->Prefs()->DigitalFormat());
  EXPECT_TRUE(Lit(98));
  EXPECT_GE(controller->LockTime(), at);
  Lock(2);  // the same report changes nothing
  EXPECT_EQ(Count("Arm "), 1);

  // Internal sync keeps only the chase bits.
  recorder->SetSynchronizer(0);
  Lock(1 | 4);
  EXPECT_EQ(controller->SyncLockFlag(), 4);
  EXPECT_EQ(controller->LockTime(), 0);
}

TEST_F(ChaseTest, ChaseLockStartsAWaitingRecordOnce) {
  recorder->SetSynchronizer(1);
  recorder->Mount();
  controller->TrackArm(0);
  controller->Prefs()->RecordOnChaseFlag(0);
  Lock(2 | 4);  // chasing, not locked: the CHASE lamp blinks
  Lock(2 | 8);  // no record waiting: nothing starts
  EXPECT_TRUE(Lit(94));
  EXPECT_EQ(controller->State(), Controller::kStopped);
}

TEST_F(ChaseTest, LostSyncWhileRecordingKeepsRecordingAndMarksThePlace) {
  recorder->SetSynchronizer(3);
  recorder->Mount();
  controller->Prefs()->LostSyncRecordFlag(1);
  Lock(2);
  controller->TrackArm(0);
  controller->CurSample(At(7));
  controller->Record(kNow);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  FakeBusy busy;
  busy.probe = [&] { return controller->Song()->NumUserPoints(); };
  ControllerBusy::Install(&busy);
  int const points = controller->Song()->NumUserPoints();
  Lock(0);
  EXPECT_EQ(busy.texts, std::vector<std::string>{""}) << "the blink without a text";
  EXPECT_EQ(busy.open, 0);
  EXPECT_EQ(busy.atShow, points);
  EXPECT_EQ(busy.atHide, points + 1) << "the point is marked under the blink";
  EXPECT_EQ(controller->State(), Controller::kRecording);
  EXPECT_EQ(controller->LostSyncFlag(), 1);
  EXPECT_EQ(controller->InternalSyncFallbackFlag(), 1);
  EXPECT_EQ(controller->SyncLockFlag(), 1);
  EXPECT_EQ(recorder->GetSynchronizer(), 0) << "internal sync";
  LocatePoint* point = controller->Song()->NearestPoint(At(7));
  ASSERT_NE(point, nullptr);
  EXPECT_STREQ(point->Name(), "LostSync");
  EXPECT_EQ(controller->LastLocateID(), point->ID());
  EXPECT_EQ(Lines("Lost sync while recording!  Keep going on Internal..."), 1);
}

TEST_F(ChaseTest, SlipsAndSyncJog) {
  recorder->calls.clear();
  EXPECT_EQ(controller->SlipDelta(0, 1, nullptr), 0);
  EXPECT_EQ(log->Count("SlipDelta:"), 0) << "a slip of 0 reaches nobody";
  EXPECT_EQ(controller->SlipDelta(480, 1, nullptr), 0);
  EXPECT_EQ(Lines("SlipDelta: 000001e0 goDir:1"), 1);

  controller->Scrub(0);
  controller->ShuttleToSeekSpeed(30000, kNow);
  EXPECT_EQ(controller->SlipDelta(480, 1, nullptr), 1);
  EXPECT_EQ(Lines("DoSlipDelta: Non-zero speed jog/shuttle abort slip"), 1);
  controller->Stop();

  controller->SyncJog(1, 1, kNow);
  EXPECT_EQ(controller->SyncJogFlag(), 1);
  EXPECT_EQ(controller->State(), Controller::kShuttling);
  EXPECT_EQ(controller->GetShuttleSpeed(), 48000) << "play speed forwards";
  controller->AbortSyncJog();
  EXPECT_EQ(controller->SyncJogFlag(), 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

TEST_F(ChaseTest, SyncPlayOnASlaveSlipsOrCuesToTheCommonCount) {
  recorder->Mount();
  SampleNumber at = At(1), reference = At(1);
  // No slip is allowed: the slave cues to where the master will be at the
  // count and goes there.
  recorder->calls.clear();
  EXPECT_EQ(controller->SyncPlay(1, 0x1000, &at, 0, &reference), 0);
  EXPECT_EQ(Count("Go FOR"), 1);
  EXPECT_EQ(Count("Cue"), 1);
  controller->Stop();

  // Within the slip limit it slips instead: 2000 counts of go delay are
  // 2096 samples short of the command's count, from the engine's position.
  controller->MaxSlipSamples(100000);
  recorder->Cue(At(0));
  recorder->calls.clear();
  log->Clear();
  EXPECT_EQ(controller->SyncPlay(1, 0x1000, &at, 0, &reference), 0);
  EXPECT_EQ(Lines("SlipDelta: 0000b350 goDir:1"), 1);
  EXPECT_EQ(Count("Cue"), 0);
  EXPECT_EQ(Count("Go FOR"), 1);
}

TEST_F(ChaseTest, SyncPlayWhileRecordingPlaysAndWhileShuttlingWaits) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->Record(kNow);
  SampleNumber at = At(1);
  controller->SyncPlay(1, 0x1000, &at, 0, nullptr);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  StopWhileTimeRuns();
  platform::Clock::Get().SetAutoAdvance(true);  // the monitor mute settles
  controller->Scrub(0);
  platform::Clock::Get().SetAutoAdvance(false);
  recorder->calls.clear();
  EXPECT_EQ(controller->SyncPlay(1, 0x1000, &at, 0, nullptr), 0);
  EXPECT_EQ(controller->State(), Controller::kStopped) << "a shuttle is stopped first";
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

// An engine whose boards can slip up to `limit` samples, noting the chase
// switched on and off.
class LimitedSlipEngine : public RecordingEngine {
 public:
  PhysMask CheckSlip(PhysMask mask, int samples, int* forward, int* reverse) override {
    (void)mask, (void)forward, (void)reverse;
    return std::abs(samples) > limit ? PhysMask::AllTracks() : PhysMask();
  }
  int Chase(int on) override {
    calls.push_back(on != 0 ? "Chase on" : "Chase off");
    return QD6::Chase(on);
  }
  int limit = 1000;
};

class LocateWithSlipTest : public ChaseTest {
 protected:
  CountingEngine* MakeEngine() override { return recorder = new LimitedSlipEngine; }
};

TEST_F(LocateWithSlipTest, ALocateWithSlipSlipsWhereItCanAndLocatesOtherwise) {
  struct Case {
    char const* name;
    bool playing;
    long long distance;
    bool slips;
  } const cases[] = {
      {"stopped, within the slip limit", false, 480, true},
      {"stopped, backwards", false, -960, true},
      {"stopped, beyond the limit", false, 4800, false},
      {"playing", true, -480, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    SampleNumber from = At(2);
    controller->GotoSample(&from, 0);
    if (c.playing) controller->Play(1, kNow);
    recorder->calls.clear();
    log->Clear();
    SampleNumber target(At(2).Sample() + c.distance);
    EXPECT_EQ(controller->GotoSampleWithSlip(&target), 0);
    if (!c.playing) {
      EXPECT_EQ(recorder->CurSample(), target);
    }
    EXPECT_EQ(Count("Cue"), c.slips ? 0 : 1);
    char slip[40];
    std::snprintf(slip, sizeof slip, "SlipDelta: %08x", static_cast<unsigned>(c.distance));
    EXPECT_EQ(log->Count(slip), c.slips ? 1 : 0) << log->Text();
    EXPECT_EQ(controller->State(), Controller::kStopped);
  }

  // Chasing, the locate runs with quick chase off and switches it on again.
  Synchronize sync;
  ASSERT_EQ(controller->QuickSlaveChaseFlag(1), 0);
  SampleNumber target = At(5);
  recorder->calls.clear();
  EXPECT_EQ(controller->GotoSampleWithSlip(&target), 0);
  Calls const chase = {"Chase off", "Cue", "Chase on"};
  Calls got;
  for (std::string const& call : recorder->calls)
    if (call == "Cue" || call.rfind("Chase", 0) == 0) got.push_back(call);
  EXPECT_EQ(got, chase);
  EXPECT_EQ(controller->SlaveChaseFlag(), 1);
  controller->QuickSlaveChaseFlag(0);
}

}  // namespace
}  // namespace controltest
