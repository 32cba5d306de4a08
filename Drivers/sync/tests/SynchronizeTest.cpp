// The chase over a scripted reference and transport in Virtual time: the
// reference runs at its own pace, the transport at the machine clock that
// the chase nudges; the shared trigger latches both at one instant.
#include <gtest/gtest.h>

#include <cmath>

#include "Drivers/sync/SyncMaster.h"
#include "Drivers/sync/SyncSlave.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/sync/tests/ChaseScope.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"

namespace synchronize_test {

namespace {

long long Now() { return platform::Clock::Get().Now(); }

// The transport: plays from a cue at the machine clock's rate.
class Transport : public SyncSlave {
 public:
  double rate = 48000;
  bool going = false;
  double position = 0;
  long long since = 0;
  double latched = 0;
  long long latchedAt = 0;  // the trigger instant
  int cues = 0, stops = 0, staticCues = 0;
  long long staticAt = -1;

  double At(long long t) const { return going ? position + (t - since) * rate / 1e6 : position; }
  void Retime(double newRate) {
    position = At(Now());
    since = Now();
    rate = newRate;
  }
  // Cued to the master's latched position, it plays on from that instant.
  void CueAndGo(SampleNumber at, int, unsigned long) override {
    position = static_cast<double>(at.Sample());
    since = latchedAt;
    going = true;
    ++cues;
  }
  void Cue(SampleNumber at) override {
    ++staticCues;
    staticAt = at.Sample();
  }
  void StopPlaying() override {
    position = At(Now());
    going = false;
    ++stops;
  }
  int IsGoing() override { return going; }
  SampleNumber GetLatchedTime() override { return SampleNumber(std::llround(latched)); }
};

// Timecode running at `speed` times the nominal rate; frames every 1/30 s.
class Reference : public testsupport::FrameLatchingMaster<Transport> {
 public:
  explicit Reference(Transport* t) : FrameLatchingMaster(t) {
    nudgeCapable = 1;
    syncing = 1;
    tolerance = 16;
  }
  double speed = 1.0;
  double start = 48000.0 * 3600;
  bool playing = true;
  bool valid = true;  // timecode is read (it may stand still)
  long frames = 100;  // consecutive good frames at a hit
  int lastNudge = 0;

  double At(long long t) const override { return start + t * 48000 * speed / 1e6; }
  bool Latches() override { return playing; }
  void StartSyncing() override { syncing = 1; }
  void StopSyncing() override { syncing = 0; }
  int GetPLLStatus() override { return 1; }
  int WatchdogActive() override { return 0; }
  int ChaseRefIsValid() override { return valid; }
  long ConsecutiveFramesCount() override { return frames; }
  int IsPlaying() override { return playing; }
  int IsForward() override { return 1; }
  void StartChasing() override {}
  void StartDefaultSync() override {}
  // The nudge moves the machine clock the transport plays at.
  int NudgeSync(int offset) override {
    lastNudge = offset;
    transport->Retime(48000.0 + offset);
    return 48000 + offset;
  }
};

class SynchronizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sync = new Synchronize();
    transport = new Transport();
    sync->SelectSyncSlave(transport);
    sync->SetTimecodeSource(1);
    reference = new Reference(transport);
    sync->master = reference;
  }
  void TearDown() override {
    sync->master = nullptr;
    delete reference;
    delete sync;  // and the transport
  }
  testsupport::ChaseScope scope{&MORVU_syncDebugFlag};
  // One engine tick: four runtime ticks of Virtual time, then the chase.
  int Tick() {
    platform::Clock::Get().Step(4 * 3437);
    return sync->HandleSync();
  }
  double Error() const { return reference->At(Now()) - transport->At(Now()); }

  Synchronize* sync = nullptr;
  Transport* transport = nullptr;
  Reference* reference = nullptr;
};

TEST_F(SynchronizeTest, WithoutTimecodeThereIsNoChase) {
  sync->SetTimecodeSource(0);
  EXPECT_EQ(sync->StartChasing(), 0);
  EXPECT_EQ(sync->State(), Synchronize::NotTryingToChase);
  EXPECT_EQ(sync->StopChasing(), 0);
  EXPECT_EQ(transport->stops, 0);
}

TEST_F(SynchronizeTest, ChaseLocksToFastTimecodeByNudgingAndHoldsIt) {
  sync->RechaseMode(2);
  reference->speed = 1.001;  // the tape runs 0.1 % fast
  ASSERT_EQ(sync->StartChasing(), 1);
  int ticks = 0;
  int status = 0;
  for (; ticks < 200 && (status & 0x0C) != 8; ++ticks) status = Tick();
  ASSERT_EQ(status & 0x0C, 8) << "no chase lock";
  EXPECT_LT(ticks, 40);  // a second or so from the start
  EXPECT_EQ(sync->State(), Synchronize::Playing);
  EXPECT_EQ(transport->cues, 1);
  // Ten seconds on: the nudged clock follows the tape, the error stays small.
  double worst = 0;
  for (int i = 0; i < 730; ++i) {
    status = Tick();
    if (i > 300) worst = std::max(worst, std::fabs(Error()));
  }
  EXPECT_EQ(sync->State(), Synchronize::Playing);
  EXPECT_EQ(transport->stops, 0);
  EXPECT_GT(reference->lastNudge, 0);
  EXPECT_LT(worst, 20.0 * reference->tolerance);
  EXPECT_EQ(status & 0x0C, 8);
}

TEST_F(SynchronizeTest, LostTimecodeAndJumpsRechase) {
  sync->RechaseMode(1);  // no nudging: re-chase on a drift over the threshold
  ASSERT_EQ(sync->StartChasing(), 1);
  int status = 0;
  for (int i = 0; i < 200 && (status & 0x0C) != 8; ++i) status = Tick();
  ASSERT_EQ(status & 0x0C, 8);

  // The timecode stops: the transport stops and the chase waits for a change.
  reference->playing = false;
  Tick();
  EXPECT_EQ(transport->stops, 1);
  EXPECT_EQ(sync->State(), Synchronize::WaitingForAChange);
  reference->playing = true;
  status = 0;
  for (int i = 0; i < 200 && (status & 0x0C) != 8; ++i) status = Tick();
  EXPECT_EQ(sync->State(), Synchronize::Playing);
  EXPECT_EQ(transport->cues, 2);

  // A jump of a second: thirteen hits over the threshold stop and re-cue.
  reference->start += 48000;
  for (int i = 0; i < 400 && transport->cues < 3; ++i) Tick();
  EXPECT_EQ(transport->stops, 2);
  EXPECT_EQ(transport->cues, 3);
  for (int i = 0; i < 100; ++i) status = Tick();
  EXPECT_EQ(status & 0x0C, 8);
  EXPECT_LT(std::fabs(Error()), 8.0 * reference->tolerance);
}

TEST_F(SynchronizeTest, LockAndDropLeavesTheSlavePlayingOnTheClock) {
  sync->RechaseMode(0);
  ASSERT_EQ(sync->StartChasing(), 1);
  int status = 0, ticks = 0;
  bool sawLock = false;
  for (; ticks < 200 && sync->State() != Synchronize::Playing; ++ticks) Tick();
  ASSERT_EQ(sync->State(), Synchronize::Playing);
  // A clock master, locked at once: no four-tick wait for the lock.
  EXPECT_FALSE(Log()->Has("SYNC: lockTimeout=04"));
  EXPECT_TRUE(Log()->Has("SYNC: Skipping wait for lock"));
  for (int i = 0; i < 50 && sync->State() == Synchronize::Playing; ++i) {
    status = Tick();
    sawLock = sawLock || (status & 0x0C) == 8;
  }
  // The first good hit ends the chase; the word says not chasing, the slave plays on.
  EXPECT_EQ(sync->State(), Synchronize::NotTryingToChase);
  EXPECT_FALSE(sawLock);
  EXPECT_EQ(status & 0x0C, 0);
  EXPECT_TRUE(transport->going);
  EXPECT_EQ(transport->stops, 0);
}

TEST_F(SynchronizeTest, AHitOnASingleGoodFrameRearmsTheTrigger) {
  reference->frames = 1;
  ASSERT_EQ(sync->StartChasing(), 1);
  for (int i = 0; i < 30; ++i) Tick();
  EXPECT_EQ(sync->State(), Synchronize::WaitingForTrigger);
  EXPECT_TRUE(Log()->Has("SYNC: TRIGGER HIT PROPERLY. COUNT=1\n"));
  EXPECT_EQ(transport->cues, 0);
  reference->frames = 2;
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(transport->cues, 1);
}

TEST_F(SynchronizeTest, StandingTimecodeCuesTheSlaveOncePerPosition) {
  reference->speed = 0;  // parked on a position, timecode still read
  reference->playing = false;
  ASSERT_EQ(sync->StartChasing(), 1);
  struct {
    int syncFrames;
    bool valid;
    int cues;  // static cues after a second standing
  } const table[] = {{0, true, 1}, {6, true, 0}, {0, false, 0}};
  for (auto const& t : table) {
    sync->SetSyncFrames(t.syncFrames);
    reference->valid = t.valid;
    reference->start += 4800;  // a new position
    transport->staticCues = 0;
    long long const moved = Now();
    long long firstCue = -1;
    while (Now() - moved < 1000000) {
      Tick();
      if (transport->staticCues == 1 && firstCue < 0) firstCue = Now() - moved;
    }
    EXPECT_EQ(transport->staticCues, t.cues) << t.syncFrames << " " << t.valid;
    EXPECT_EQ(sync->State(), Synchronize::WaitingForAChange);
    if (t.cues == 1) {
      EXPECT_EQ(transport->staticAt, std::llround(reference->start));
      EXPECT_GT(firstCue, 333333);
      EXPECT_LT(firstCue, 333333 + 3 * 4 * 3437);
    }
  }
}

TEST(SynchronizeMastersTest, SelectionAndForwards) {
  Synchronize sync;
  EXPECT_EQ(theSynchronizer, &sync);
  struct {
    int type;
    SyncMaster* Synchronize::*master;
  } const table[] = {{1, &Synchronize::smpteMaster},     {2, &Synchronize::mtcMaster},
                     {3, &Synchronize::videoMaster},     {4, &Synchronize::wordClockMaster},
                     {5, &Synchronize::aesMaster},       {6, &Synchronize::adatMaster},
                     {7, &Synchronize::morvuLinkMaster}, {8, &Synchronize::internalMaster},
                     {9, &Synchronize::aesMultiMaster},  {10, &Synchronize::tdifMaster},
                     {11, &Synchronize::tdifMaster},     {12, &Synchronize::madiMaster},
                     {0, &Synchronize::internalMaster},  {99, &Synchronize::internalMaster}};
  for (auto const& t : table) {
    EXPECT_EQ(sync.SelectSyncMaster(t.type), 1);
    EXPECT_EQ(sync.Master(), sync.*t.master) << t.type;
    EXPECT_EQ(sync.Master()->syncing, 1) << t.type;
  }
  sync.SetTDIFClockSource(1);
  EXPECT_EQ(static_cast<SyncMasterTDIF*>(sync.tdifMaster)->clockSource, 1);
  sync.SetVideoRate(2);
  EXPECT_EQ(static_cast<SyncMasterVideoV*>(sync.videoMaster)->videoRate, 2);
}

}  // namespace

}  // namespace synchronize_test
