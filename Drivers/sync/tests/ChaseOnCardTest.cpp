// The chase over timecode from the simulated sync card: the card's reader
// takes the frames of a tape running off speed, the clock chip's PLL follows
// their rate, and the transport plays at the chip's sample rate. The chase
// must lock within its waits, hold the transport inside its error threshold,
// and handle a lost signal (with and without freewheel) and a jump.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Drivers/sync/SyncMaster.h"
#include "Drivers/sync/SyncSlave.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/sync/tests/KelchipMachine.h"
#include "tests/support/SimCardMachine.h"

namespace {

long long Now() { return platform::Clock::Get().Now(); }

constexpr int kFps = 30;  // rate code 5, non-drop
constexpr double kSamplesPerFrame = 48000.0 / kFps;

// The engine's transport: runs at the clock chip's sample rate; the card's
// frame line latches its position at the instant of the reader's frame.
class CardTransport : public SyncSlave {
 public:
  explicit CardTransport(SMPTEIn* r) : reader(r) {}
  SMPTEIn* reader;
  bool going = false;
  double anchor = 0;  // position at `since`
  long long since = 0;
  double rate = 48000;
  int cues = 0, stops = 0, staticCues = 0;

  double At(long long t) const { return going ? anchor + (t - since) * rate / 1e6 : anchor; }
  // The chip's rate from now on.
  void Follow() {
    anchor = At(Now());
    since = Now();
    rate = sim::spc::ClockChipSampleRate();
  }
  // Cued to the latched position, it plays from the latch instant on.
  void CueAndGo(SampleNumber at, int, unsigned long) override {
    anchor = static_cast<double>(at.Sample()) + (Now() - reader->GetSysTimeStamp()) * rate / 1e6;
    since = Now();
    going = true;
    ++cues;
  }
  void Cue(SampleNumber) override { ++staticCues; }
  void StopPlaying() override {
    anchor = At(Now());
    since = Now();
    going = false;
    ++stops;
  }
  int IsGoing() override { return going; }
  SampleNumber GetLatchedTime() override {
    return SampleNumber(std::llround(At(reader->GetSysTimeStamp())));
  }
};

class ChaseOnCardTest : public KelchipMachineTest {
 protected:
  ChaseOnCardTest() : KelchipMachineTest("chase") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KelchipMachineTest::SetUp());
    // From here time moves only by hand; the card's interrupt thread follows.
    platform::Clock::Get().SetAutoAdvance(false);
    savedSyncDebug = MORVU_syncDebugFlag;
    MORVU_syncDebugFlag = 1;
    sync = new Synchronize();
    transport = new CardTransport(pb9->GetSMPTEIn());
    sync->SelectSyncSlave(transport);
    sync->SetTimecodeSource(1);
    sync->SetSmpteRate(5);
    sync->RechaseMode(1);
  }
  void TearDown() override {
    delete sync;  // and the transport
    MORVU_syncDebugFlag = savedSyncDebug;
    if (HasFailure()) printf("%s\n", Log()->Text().c_str());
    KelchipMachineTest::TearDown();
  }

  // The tape starts at 01:00:00:00 (or where it is told), `speed` times its rate.
  void Roll(double speed, long frame = 3600L * kFps) {
    tapeSpeed = speed;
    tapeFrame = frame;
    tapeStart = Now();
    machine.card->StartTimecode(frame, kFps, speed);
  }
  // Where the tape is, in samples of its own timecode.
  double Tape(long long t) const {
    return (tapeFrame + (t - tapeStart) * kFps * tapeSpeed / 1e6) * kSamplesPerFrame;
  }
  double Error() const { return Tape(Now()) - transport->At(Now()); }

  // One engine tick: the card hands over what came in, then the chase.
  int Tick() {
    platform::Clock::Get().Step(4 * 3437);
    platform::Clock::Get().WaitIdle();
    transport->Follow();
    int const word = sync->HandleSync();
    // With a timecode master the reference lock is the chase lock.
    if (sync->Master() == sync->smpteMaster) {
      EXPECT_TRUE(word == 0 || word == 5 || word == 10) << word;
    }
    timeIn[sync->State()] += 4 * 3437;
    return word;
  }
  // Ticks until chase lock; the ticks taken, or -1.
  int TicksToLock(int most) {
    for (int i = 1; i <= most; ++i)
      if (Tick() == 10) return i;
    return -1;
  }
  // Chasing the timecode of a tape rolled at `speed`: locked, and 20 ticks on.
  void ChaseToLock(double speed) {
    ASSERT_EQ(sync->SelectSyncMaster(1), 1);
    ASSERT_EQ(sync->StartChasing(), 1);
    Roll(speed);
    ASSERT_GT(TicksToLock(200), 0);
    for (int i = 0; i < 20; ++i) Tick();
  }

  Synchronize* sync = nullptr;
  CardTransport* transport = nullptr;
  int savedSyncDebug = 0;
  double tapeSpeed = 1;
  long tapeFrame = 0;
  long long tapeStart = 0;
  std::map<int, long long> timeIn;  // microseconds spent in each chase state
};

TEST_F(ChaseOnCardTest, LocksToFastTapeWithinItsWaitsAndHoldsTheThreshold) {
  ASSERT_EQ(sync->SelectSyncMaster(1), 1);
  ASSERT_EQ(sync->StartChasing(), 1);
  Roll(1.001);  // the tape runs 0.1 % fast
  int const ticks = TicksToLock(200);
  ASSERT_GT(ticks, 0) << "no chase lock";
  SyncMaster* master = sync->Master();
  long long const tick = 4 * 3437;
  // Four ticks' wait and the judging tick, which also waits out the five
  // clean PLL reads the chip needs after its restart on the timecode.
  EXPECT_GE(timeIn[Synchronize::WaitingForLock], 5 * tick);
  EXPECT_LE(timeIn[Synchronize::WaitingForLock], 6 * tick);
  EXPECT_LE(timeIn[Synchronize::WaitingForClaimTrigger], 1000000);
  EXPECT_LE(timeIn[Synchronize::WaitingForTrigger], 3 * master->verifyMicroSecs / 2 + tick);
  EXPECT_LT(ticks * tick, 1000000);  // a second of tape at most
  EXPECT_EQ(transport->cues, 1);
  // The chip follows the tape: the transport runs 0.1 % fast too.
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 48048, 0.5);

  // Ten seconds on, every measurement and the true error stay in the threshold.
  long const threshold = 8 * static_cast<long>(master->tolerance) * SYNC_thresholdAdjust;
  EXPECT_EQ(threshold, 128);
  double worst = 0;
  int worstDrift = 0;
  for (int i = 0; i < 730; ++i) {
    ASSERT_EQ(Tick(), 10) << i;
    worst = std::max(worst, std::fabs(Error()));
    worstDrift = std::max(worstDrift, std::abs(sync->SyncDrift()));
  }
  EXPECT_LE(worst, threshold);
  EXPECT_LE(worstDrift, threshold);
  EXPECT_EQ(transport->stops, 0);
  EXPECT_EQ(sync->State(), Synchronize::Playing);
}

TEST_F(ChaseOnCardTest, LostTimecodeStopsAfterTheTriggerDeadlineAndRechases) {
  ASSERT_NO_FATAL_FAILURE(ChaseToLock(0.999));

  machine.card->StopTimecode();
  long long const lost = Now();
  int ticks = 0;
  while (transport->stops == 0 && ticks < 100) ++ticks, Tick();
  ASSERT_EQ(transport->stops, 1);
  // The deadline: one and a half verify times after the trigger was set,
  // which is at most a trigger cycle before the loss.
  long long const deadline = 3 * sync->Master()->verifyMicroSecs / 2;
  EXPECT_LE(Now() - lost, deadline + 2 * 4 * 3437 + 1000000 / kFps);
  EXPECT_EQ(sync->State(), Synchronize::WaitingForAChange);
  EXPECT_TRUE(Log()->Has("SYNC: TRIGGER TIMED OUT!  FREEWHEEL THRESHOLD EXCEEDED"));
  // A stale position is no static position: the transport is not cued to it.
  for (int i = 0; i < 60; ++i) Tick();
  EXPECT_EQ(transport->staticCues, 0);

  Roll(0.999, 3600L * kFps + 90);
  ASSERT_GT(TicksToLock(200), 0);
  EXPECT_EQ(transport->cues, 2);
  for (int i = 0; i < 100; ++i) Tick();
  EXPECT_LE(std::fabs(Error()), 128);
}

TEST_F(ChaseOnCardTest, FreewheelRidesAShortDropoutButNotALongOne) {
  sync->SetMaxFreewheelMicroSecs(10 * 1000000 / kFps);  // ten frames
  ASSERT_NO_FATAL_FAILURE(ChaseToLock(1.0005));

  // A fifth of a second without signal while the tape runs on.
  machine.card->MuteTimecode(true);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(Tick(), 10) << i;
  machine.card->MuteTimecode(false);
  for (int i = 0; i < 100; ++i) Tick();
  EXPECT_EQ(transport->stops, 0);
  EXPECT_EQ(transport->cues, 1);
  EXPECT_EQ(Tick(), 10);
  EXPECT_LE(std::fabs(Error()), 128);

  // Longer than the freewheel allowance: the chase gives up.
  machine.card->StopTimecode();
  long long const lost = Now();
  while (transport->stops == 0 && Now() - lost < 2000000) Tick();
  EXPECT_EQ(transport->stops, 1);
  EXPECT_GE(Now() - lost, sync->maxFreewheelMicroSecs);
  EXPECT_LE(Now() - lost,
            sync->maxFreewheelMicroSecs + 3 * sync->Master()->verifyMicroSecs / 2 + 100000);
}

TEST_F(ChaseOnCardTest, AJumpInTheTimecodeStopsAndRecuesAtTheNewPlace) {
  ASSERT_NO_FATAL_FAILURE(ChaseToLock(1.001));

  machine.card->JumpTimecode(10 * kFps);  // ten seconds further on
  tapeFrame += 10 * kFps;
  int ticks = 0;
  while (transport->stops == 0 && ticks < 20) ++ticks, Tick();
  EXPECT_EQ(transport->stops, 1);
  EXPECT_LE(ticks, 4);  // the broken frame sequence stops it at once
  // The reader takes the broken frame for a stop of the tape.
  EXPECT_TRUE(Log()->Has("SYNC: REF HAS STOPPED\n"));
  ASSERT_GT(TicksToLock(200), 0);
  EXPECT_EQ(transport->cues, 2);
  for (int i = 0; i < 100; ++i) Tick();
  EXPECT_LE(std::fabs(Error()), 128);
}

struct ClockCase {
  int syncType;
  double speed;     // of the tape against the house clock
  int rechaseMode;  // 2: nudge the clock after the tape
  int thresholdX;   // the threshold, in tolerances
};

class ChaseClocksTest : public ChaseOnCardTest, public ::testing::WithParamInterface<ClockCase> {};

}  // namespace

// Positions come from the card's timecode whatever the clock: the internal
// and video clocks are nudged after a tape off speed; word clock and the
// machine link, locked one to one to the house clock, hold a tape on speed.
TEST_P(ChaseClocksTest, LocksAndHoldsOnEachClockReference) {
  ClockCase const c = GetParam();
  sync->RechaseMode(c.rechaseMode);
  ASSERT_EQ(sync->SelectSyncMaster(c.syncType), 1);
  // The house reference the chip now follows, at its nominal frequency.
  if (pb9->CurrentSource() > 2)
    machine.chip->SetReference(pb9->CurrentSource(), pb9->ReferenceFrequency());
  ASSERT_NEAR(sim::spc::ClockChipSampleRate(), 48000, 24);  // the divider's nearest
  ASSERT_EQ(sync->StartChasing(), 1);
  Roll(c.speed);
  ASSERT_GT(TicksToLock(300), 0);
  double worst = 0;
  for (int i = 0; i < 730; ++i) {
    Tick();
    if (i > 300) worst = std::max(worst, std::fabs(Error()));
  }
  EXPECT_EQ(sync->State(), Synchronize::Playing);
  EXPECT_EQ(transport->stops, 0);
  EXPECT_LE(worst, c.thresholdX * static_cast<double>(sync->Master()->tolerance));
  if (c.rechaseMode == 2) {
    EXPECT_GT(sync->NudgeFreq(), 48000);  // after the fast tape
  }
}

INSTANTIATE_TEST_SUITE_P(Clocks, ChaseClocksTest,
                         ::testing::Values(ClockCase{0, 1.001, 2, 20}, ClockCase{3, 1.001, 2, 20},
                                           ClockCase{4, 1.0, 1, 8}, ClockCase{7, 1.0, 1, 8}));
