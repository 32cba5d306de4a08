// The hardware engine chasing timecode on the simulated machine: the sync
// card's reader takes the frames of a running tape, the synchroniser claims
// the trigger and hands the latched master time to the engine's chase slave,
// which cues and starts the DSP board at the counter value it computes. The
// board then has to run with the tape inside the chase threshold; a stopped
// tape stops it and a jump cues it again at the new place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Drivers/sync/SyncMaster.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXTask.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "tests/support/ChaseMachine.h"
#include "tests/support/ChaseTape.h"
#include "tests/support/EngineOnMachine.h"
#include "engine/SyncSlaveJR37.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"
#include "sim/t31/Board.h"

namespace chase_slave_on_machine_test {
namespace {

using chasetest::kFps;
using chasetest::kSamplesPerFrame;
using chasetest::kStart;

constexpr int kTickTicks = 4;  // the controller's tick, in runtime ticks

RealQD6B* M_engine = nullptr;

// The synchroniser's lock word, as the engine reports it each tick.
class LockWord : public QD6Listener {
 public:
  void EngineSample(SampleNumber) override {}
  void EngineDirection(int) override {}
  void EngineLockFlag(int flags) override { word = flags; }
  int word = 0;
};

class ChaseSlaveOnMachineTest : public chasetest::ChaseMachineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartMachine());
    engine = new RealQD6B;
    M_engine = engine;
    theQD6 = engine;
    engine->Initialize();  // the chase slave goes to the synchroniser here
    QD6::Listener(&lock);
    slave = dynamic_cast<SyncSlaveJR37*>(theSynchronizer->Slave());
    ASSERT_NE(slave, nullptr);
    // The controller's transport commands, straight to the engine.
    SyncSlaveJR37::ControllerHooks h;
    h.cue = [](SampleNumber* at) { return M_engine->Cue(*at); };
    h.start = [](int d, unsigned long go) { return M_engine->Go(d, go); };
    h.pause = [](SampleNumber* at, int now) {
      ++pauses;
      return M_engine->Pause(*at, now);
    };
    h.state = [] { return M_engine->State() == QD6::kRolling ? 1 : 0; };
    h.sampleRate = [] { return 48000; };
    h.curSample = [] { return M_engine->CurSample(); };
    h.direction = [] { return M_engine->GetDirection(); };
    h.taskId = [] { return 0x51; };
    SyncSlaveJR37::hooks = h;
    pauses = 0;
    timer.Start(engine);

    sync = theSynchronizer;
    sync->SetTimecodeSource(1);
    sync->SetSmpteRate(5);
    sync->RechaseMode(1);
    ASSERT_EQ(sync->SelectSyncMaster(1), 1);
    ASSERT_EQ(sync->StartChasing(), 1);
  }
  void TearDown() override {
    if (HasFailure() || getenv("CHASE_LOG"))
      for (std::string const& s : log->Strings())
        if (s.find("SYNC: M:") == std::string::npos && s.find("SMPTEIN") == std::string::npos)
          printf("%s\n", s.c_str());
    if (card) card->StopTimecode();
    timer.Stop();
    SyncSlaveJR37::hooks = SyncSlaveJR37::ControllerHooks();
    QD6::Listener(nullptr);
    if (theQD6 == engine) theQD6 = nullptr;
    delete engine;
    M_engine = nullptr;
    platform::Clock::Get().SetAutoAdvance(true);
    TeardownMachine();
    RestoreGlobals();
    RuntimeTest::TearDown();
  }

  // One controller tick: the engine's tick runs the chase.
  int Tick() {
    RTXTask::Sleep(kTickTicks);
    engine->Tick();
    return lock.word;
  }
  int TicksToLock(int most) {
    return StepsToLock(most, [this] { return Tick(); });
  }

  SyncSlaveJR37* slave = nullptr;
  enginetest::EngineTimer timer;
  LockWord lock;
  static inline int pauses = 0;
};

}  // namespace

TEST_F(ChaseSlaveOnMachineTest, CuesAndStartsAtTheLatchedTimeAndHoldsTheThreshold) {
  Roll(1.001);  // 0.1 % fast
  int const ticks = TicksToLock(300);
  ASSERT_GT(ticks, 0) << "no chase lock";
  ExpectChasingAFastTape(*engine);

  long const threshold = 8 * static_cast<long>(sync->Master()->tolerance) * SYNC_thresholdAdjust;
  double worst = 0;
  int worstDrift = 0;
  for (int i = 0; i < 730; ++i) {  // ten seconds
    ASSERT_EQ(Tick(), 10) << i;
    worst = std::max(worst, std::fabs(Error()));
    worstDrift = std::max(worstDrift, std::abs(sync->SyncDrift()));
  }
  EXPECT_LE(worst, threshold);
  EXPECT_LE(worstDrift, threshold);
  EXPECT_EQ(sync->State(), Synchronize::Playing);
  EXPECT_EQ(pauses, 0);
}

TEST_F(ChaseSlaveOnMachineTest, AStoppedTapeStopsTheEngine) {
  Roll(0.999);
  ASSERT_GT(TicksToLock(300), 0);
  for (int i = 0; i < 20; ++i) Tick();
  card->StopTimecode();
  int ticks = 0;
  while (engine->IsGoing() && ticks < 200) ++ticks, Tick();
  EXPECT_EQ(pauses, 1);
  ExpectStoppedAndWaiting(*engine);
}

TEST_F(ChaseSlaveOnMachineTest, AJumpRecuesAtTheNewPlace) {
  Roll(1.0);
  ASSERT_GT(TicksToLock(300), 0);
  for (int i = 0; i < 20; ++i) Tick();
  card->JumpTimecode(10 * kFps);  // ten seconds on
  tapeFrame += 10 * kFps;
  int ticks = 0;
  while (pauses == 0 && ticks < 50) ++ticks, Tick();
  EXPECT_EQ(pauses, 1) << "the jump stops the engine";
  ASSERT_GT(TicksToLock(400), 0) << "no lock after the jump";
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(Lines("SyncSlave::Cue&Go("), 2);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Tick(), 10) << i;
  EXPECT_LE(std::fabs(Error()), 128);
}

}  // namespace chase_slave_on_machine_test
