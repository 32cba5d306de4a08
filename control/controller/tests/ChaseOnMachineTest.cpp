// Chasing timecode with the whole chain on the simulated machine: the
// controller's chase switch starts the synchroniser, which on its tick (the
// controller's) claims the engine's trigger and hands the latched master
// time to the engine's chase slave; the slave cues and starts the DSP board
// through the controller's own transport commands, at the counter value it
// computes. The board must then run with the tape inside the chase
// threshold; a stopped tape stops it and a jump cues it again.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Drivers/sync/SyncMaster.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXTimer.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "control/inc/ContCommands.h"
#include "engine/RealQD6B.h"
#include "tests/support/ControllerChaseMachine.h"
#include "tests/support/ChaseMachine.h"
#include "tests/support/ChaseTape.h"
#include "engine/SyncSlaveJR37.h"
#include "rembus/Display.h"
#include "sim/clock/ClockDriver.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"
#include "sim/t31/Board.h"
#include "sony/SonyTransceiver.h"
#include "iface/SonyTransport.h"

namespace chase_on_machine_test {
namespace {

using chasetest::kFps;
using chasetest::kSamplesPerFrame;
using chasetest::kStart;

class ChaseOnMachineTest : public chasetest::ControllerChaseTest {
 protected:
  void BeforeStart() override {
    sync = theSynchronizer;
    engine->SetSynchronizer(1);  // timecode
    sync->SetSmpteRate(5);
    sync->RechaseMode(1);
    controller->TimecodeReference(1);
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartController());
    ASSERT_NE(dynamic_cast<SyncSlaveJR37*>(theSynchronizer->Slave()), nullptr);
    ASSERT_EQ(controller->SlaveChaseFlag(1), 0);
    ASSERT_EQ(controller->SlaveChaseFlag(), 1);
    ASSERT_EQ(sync->State(), Synchronize::WaitingForAChange);
  }
  void TearDown() override {
    PrintLogOnFailure({"SYNC: M:", "SMPTEIN", "MoreLists"});
    if (card) card->StopTimecode();
    StopController();
    StopMachine();
  }

  // Four controller ticks go by; the chase runs on each.
  int Wait() {
    RTXTask::Sleep(4);
    return controller->SyncLockFlag();
  }
  int WaitsToLock(int most) {
    return StepsToLock(most, [this] { return Wait(); });
  }
};

}  // namespace

TEST_F(ChaseOnMachineTest, TheControllerChasesATapeAndHoldsTheThreshold) {
  Roll(1.001);  // 0.1 % fast
  ASSERT_GT(WaitsToLock(300), 0) << "no chase lock";
  ExpectChasingAFastTape(*engine);

  long const threshold = 8 * static_cast<long>(sync->Master()->tolerance) * SYNC_thresholdAdjust;
  double worst = 0;
  for (int i = 0; i < 730; ++i) {  // ten seconds
    ASSERT_EQ(Wait(), 10) << i;
    worst = std::max(worst, std::fabs(Error()));
  }
  EXPECT_LE(worst, threshold);
  EXPECT_LE(std::abs(sync->SyncDrift()), threshold);
  EXPECT_EQ(sync->State(), Synchronize::Playing);
  EXPECT_EQ(Lines("SyncSlave::StopPlaying()"), 0);

  // The tape stops: so does the engine, and the chase goes back to waiting
  // (the engine stops before the controller has finished the stop).
  card->StopTimecode();
  int waits = 0;
  while ((engine->IsGoing() || sync->State() != Synchronize::WaitingForAChange) && waits < 200) {
    ++waits;
    Wait();
  }
  ExpectStoppedAndWaiting(*engine);
  EXPECT_EQ(controller->SlaveChaseFlag(), 1);
}

TEST_F(ChaseOnMachineTest, AJumpStopsAndRecuesAtTheNewPlace) {
  Roll(1.0);
  ASSERT_GT(WaitsToLock(300), 0);
  for (int i = 0; i < 20; ++i) Wait();
  card->JumpTimecode(10 * kFps);  // ten seconds on
  tapeFrame += 10 * kFps;
  int waits = 0;
  while (Lines("SyncSlave::StopPlaying()") == 0 && waits < 50) ++waits, Wait();
  EXPECT_EQ(Lines("SyncSlave::StopPlaying()"), 1) << "the jump stops the engine";
  // The stop waits on the controller's task; the lock report follows it.
  while (controller->SyncLockFlag() == 10 && waits < 100) ++waits, Wait();
  ASSERT_GT(WaitsToLock(400), 0) << "no lock after the jump";
  EXPECT_EQ(Lines("SyncSlave::Cue&Go("), 2);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Wait(), 10) << i;
  EXPECT_LE(std::fabs(Error()), 128);
}

// A stop ends the chase, except one that the 9-pin controller sends while it
// holds the transport; a stop from anywhere else takes the transport back.
TEST_F(ChaseOnMachineTest, AStopEndsTheChaseUnlessTheNinePinControllerHoldsTheTransport) {
  SonyTransceiver sony(nullptr);
  SonyTransport transport;
  struct Restore {
    ~Restore() {
      theSonyTransceiver = nullptr;
      theSonyTransport = nullptr;
    }
  } restore;
  sony.Enable(true);
  theSonyTransceiver = &sony;
  theSonyTransport = &transport;
  {
    SonyMachCtrlScope fromNinePin(true);
    EXPECT_EQ(controller->Stop(), 0);
  }
  EXPECT_EQ(controller->SlaveChaseFlag(), 1);
  EXPECT_EQ(transport.Override(), 0);

  EXPECT_EQ(controller->Stop(), 0);  // from the panel
  EXPECT_EQ(transport.Override(), 1);
  EXPECT_EQ(controller->SlaveChaseFlag(), 0);

  // Without the 9-pin controller every stop ends the chase.
  theSonyTransceiver = nullptr;
  ASSERT_EQ(controller->SlaveChaseFlag(1), 0);
  ASSERT_EQ(controller->SlaveChaseFlag(), 1);
  EXPECT_EQ(controller->Stop(), 0);
  EXPECT_EQ(controller->SlaveChaseFlag(), 0);
}

}  // namespace chase_on_machine_test
