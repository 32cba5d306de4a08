// The chase slave's arithmetic between master time, its own position and
// the engine's 24-bit counter, and the transport commands it gives the
// controller: an engine whose counter and latch the test sets, and a
// controller that keeps what it is asked.
#include "engine/SyncSlaveJR37.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/QD6IO.h"
#include "engine/RealQD6B.h"

namespace sync_slave_jr37_test {

namespace {

constexpr long long kBias = SampleNumber::kBias;

class CountedEngine : public RealQD6B {
 public:
  int ReadCounter(unsigned long* c) override {
    *c = counter;
    return 0;
  }
  int ReadSyncTime(unsigned long* c, SampleNumber* s) override {
    *c = latchCounter;
    *s = latchSample;
    return 0;
  }
  int GetDirection() override { return dir; }
  int64_t FixedCueMicroSecs() const override { return 100000; }  // 4800 samples
  unsigned long counter = 0;
  unsigned long latchCounter = 0;
  SampleNumber latchSample{kBias};
  int dir = 1;
};

struct Seen {
  std::vector<long long> cues;  // biased
  std::vector<std::pair<int, unsigned long>> starts;
  std::vector<long long> pauses;
  std::vector<int> plays;
  int stops = 0;
  int state = 0;
  long maxSlip = 2000;
  int linkMaster = 0;
  int syncResets = 0;
};
Seen seen;

class SyncSlaveJR37Test : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = Seen();
    SyncSlaveJR37::ControllerHooks h;
    h.cue = [](SampleNumber* at) {
      seen.cues.push_back(at->Sample());
      return 0;
    };
    h.start = [](int d, unsigned long go) {
      seen.starts.push_back({d, go});
      return 0;
    };
    h.pause = [](SampleNumber* at, int) {
      seen.pauses.push_back(at->Sample());
      return 0;
    };
    h.play = [](int d) {
      seen.plays.push_back(d);
      return 0;
    };
    h.state = [] { return seen.state; };
    h.stop = [] {
      seen.stops++;
      seen.state = 0;
    };
    h.sampleRate = [] { return 48000; };
    h.curSample = [] { return SampleNumber(kBias + 96000); };
    h.direction = [] { return 1; };
    h.maxSlip = [] { return seen.maxSlip; };
    h.linkMaster = [] { return seen.linkMaster; };
    SyncSlaveJR37::hooks = h;
    QD6::ioHooks = QD6IOHooks();
    QD6::ioHooks.syncReset = [] { seen.syncResets++; };
    engine.SetSyncOffset(SampleNumber(1000), 0);
  }
  void TearDown() override {
    SyncSlaveJR37::hooks = SyncSlaveJR37::ControllerHooks();
    QD6::ioHooks = QD6IOHooks();
  }
  CountedEngine engine;
  SyncSlaveJR37 slave{&engine};
};

}  // namespace

TEST_F(SyncSlaveJR37Test, CueAndGoStartsWhereTheMasterWillBeAtTheGoTime) {
  struct Case {
    unsigned long goDelay;
    int direction;
    long long position, go;  // unbiased position, counter
  } const cases[] = {
      // The latch at 0x1000, the counter 100 ticks on: go after the fixed
      // cue time (4800) plus those ticks; the position the master reaches
      // then, plus the sync offset.
      {0, 1, 50000 + 4800 + 100 + 1000, 0x1000 + 4800 + 100},
      // A go delay of its own: the go time uses it, the cue still adds the
      // fixed cue time.
      {2000, 1, 50000 + 4800 + 100 + 1000, 0x1000 + 2000 + 100},
      {0, 0, 50000 - 4800 - 100 + 1000, 0x1000 + 4800 + 100},
  };
  for (Case const& c : cases) {
    seen.cues.clear(), seen.starts.clear();
    seen.state = 3;  // winding: stopped first
    engine.latchCounter = 0x1000;
    engine.counter = 0x1000 + 100;
    slave.CueAndGo(SampleNumber(50000), c.direction, c.goDelay);
    EXPECT_EQ(seen.state, 0);
    ASSERT_EQ(seen.starts.size(), 1u);
    EXPECT_EQ(seen.starts[0].first, c.direction);
    EXPECT_EQ(static_cast<long long>(seen.starts[0].second), c.go);
    ASSERT_EQ(seen.cues.size(), 1u);
    EXPECT_EQ(seen.cues[0], kBias + c.position);
    EXPECT_EQ(slave.Position().Sample(), c.position);
  }
  // The counter wraps at 24 bits.
  engine.latchCounter = 0xFFFFF0;
  engine.counter = 0x000010;
  seen.starts.clear();
  slave.CueAndGo(SampleNumber(50000), 1, 0);
  EXPECT_EQ(seen.starts.at(0).second,
            static_cast<unsigned long>((0xFFFFF0 + 4800 + 0x20) & 0xFFFFFF));
}

TEST_F(SyncSlaveJR37Test, SlipAndGoMovesOnlyWithinTheLargestSlip) {
  struct Case {
    long long master, latched;  // unbiased
    int direction;
    int result;
    long long slip;  // the position moves by this from the latched sample
    unsigned long go;
  } const cases[] = {
      // Target: master + 1600 (go delay) + 0 ticks + 1000 offset = latched + 500.
      {10000, 12100, 1, 1, 500, 0x2000 + 1600},
      // 3000 behind, forward: towards the master and less than the fixed
      // cue time: the largest slip, and the go waits the rest.
      {10000, 15600, 1, 1, -2000, 0x2000 + 1600 + 3000 - 2000},
      // Too far ahead of the master: nothing.
      {10000, 2600, 1, 0, 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.latched);
    seen.starts.clear();
    engine.latchCounter = 0x2000;
    engine.counter = 0x2000;
    engine.latchSample = SampleNumber(kBias + c.latched);
    EXPECT_EQ(slave.SlipAndGo(SampleNumber(c.master), c.direction, 0), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(seen.starts.empty());
      continue;
    }
    ASSERT_EQ(seen.starts.size(), 1u);
    EXPECT_EQ(seen.starts[0].second, c.go);
    EXPECT_EQ(slave.Position().Sample(), c.latched + c.slip);
    EXPECT_EQ(slave.LatchCount(), c.go);
  }
}

TEST_F(SyncSlaveJR37Test, LatchedTimeFollowsTheCounterInTheEnginesDirection) {
  engine.latchCounter = 0x100;
  engine.latchSample = SampleNumber(kBias + 20000);
  slave.ResyncLatchedTime();
  EXPECT_EQ(slave.Position().Sample(), 20000);
  // Forward, 300 ticks later: 300 samples on, less the sync offset.
  engine.latchCounter = 0x100 + 300;
  EXPECT_EQ(slave.GetLatchedTime().Sample(), 20300 - 1000);
  // In reverse a counter that moved forwards moves the position back.
  engine.dir = 0;
  engine.latchCounter = 0x100 + 300 + 200;
  EXPECT_EQ(slave.GetLatchedTime().Sample(), 20100 - 1000);
}

TEST_F(SyncSlaveJR37Test, StopPausesAtOnceWhenNotGoingAndRecordingDropsToPlayOnLostLock) {
  slave.AbortCueAndGo();
  ASSERT_EQ(seen.pauses.size(), 1u);
  EXPECT_EQ(seen.pauses[0], SampleNumber::Immediate().Sample());

  slave.RecordableStatus(0);
  EXPECT_TRUE(seen.plays.empty()) << "only logs outside recording";
  seen.state = 2;
  slave.RecordableStatus(1);
  EXPECT_TRUE(seen.plays.empty());
  slave.RecordableStatus(0);
  EXPECT_EQ(seen.plays, std::vector<int>{1});
}

TEST_F(SyncSlaveJR37Test, LockWatchOnlyOnALinkMasterRealignsOnceWhenLockComes) {
  int locked = 1;
  slave.PLLCheck(&locked, 1, 1);
  EXPECT_EQ(locked, 1) << "a single board that leads no link is not watched";
  seen.linkMaster = 1;
  slave.PLLCheck(&locked, 1, 1);
  EXPECT_EQ(locked, 0) << "the watchdog hides the lock";
  locked = 1;
  slave.PLLCheck(&locked, 0, 1);
  EXPECT_EQ(seen.syncResets, 1);
  slave.PLLCheck(&locked, 0, 1);
  EXPECT_EQ(seen.syncResets, 1) << "once per lock gained";
}

}  // namespace sync_slave_jr37_test
