// The simulated machine the chase tests run on: one DSP card (or two), a timecode
// sync card and the clock chip, with the synchroniser's debug lines on so
// that a test can count what the chase did.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Drivers/sync/Synchronize.h"
#include "RTXCommPort.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "tests/support/ChaseTape.h"
#include "tests/support/EngineOnMachine.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"
#include "sim/t31/Board.h"

namespace chasetest {

class ChaseMachineTest : public rtxtest::RuntimeTest, public ChaseTape {
 protected:
  // Before anything starts: what the test changes is kept to put back.
  void SaveGlobals() {
    storage.Save();
    savedSyncDebug = MORVU_syncDebugFlag;
    MORVU_syncDebugFlag = 1;
    // Time runs on only while every thread, this one too, waits.
    platform::Clock::Get().SetAutoAdvance(true);
  }
  // The runtime up, the globals kept and the machine built; call it from
  // SetUp under ASSERT_NO_FATAL_FAILURE.
  void StartMachine() {
    RuntimeTest::SetUp();
    SaveGlobals();
    ASSERT_NO_FATAL_FAILURE(BuildMachine());
  }
  // The clock chip, the machine and the engine's driver; call it under
  // ASSERT_NO_FATAL_FAILURE.
  void BuildMachine() {
    chip = sim::spc::InstallClockChip();
    sim::MachineConfig config;
    config.board.cards = cards;
    config.sync.kind = 1;
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    ASSERT_EQ(RealQD6B::Init(), 1);
    card = sim::spc::InstalledSyncCard();
    ASSERT_NE(card, nullptr);
  }
  // Once the engine is gone.
  void TeardownMachine() {
    RealQD6B::Quit();
    card.reset();
    sim::Machine::Teardown();
    chip.reset();
    sim::spc::RemoveClockChip();
    for (int p = 4; p <= 7; ++p) RTXCommPort::InstallPort(p, nullptr);  // the card's UARTs
  }
  void RestoreGlobals() {
    MORVU_syncDebugFlag = savedSyncDebug;
    QD6_outputSpeed.store(0);
    QD6_interSpeed.store(0);
    storage.Restore();
    platform::Clock::Get().SetAutoAdvance(false);
  }

  // How many steps, at the most, until the lock word says locked (10).
  template <class Step>
  static int StepsToLock(int most, Step step) {
    for (int i = 1; i <= most; ++i)
      if (step() == 10) return i;
    return -1;
  }
  // A tape 0.1 % fast, chased and locked: the engine going after the one
  // cue-and-go the counter started (not at once), the clock chip at 48048 Hz.
  void ExpectChasingAFastTape(RealQD6B const& engine) {
    EXPECT_TRUE(engine.IsGoing());
    EXPECT_EQ(Lines("SyncSlave::Cue&Go("), 1);
    EXPECT_EQ(Lines("Delayed GO detected"), 1);
    EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 48048, 0.5);
  }
  // The tape stopped: the engine and the board stopped once, and the chase
  // waits for the tape to move again.
  void ExpectStoppedAndWaiting(RealQD6B const& engine) {
    EXPECT_FALSE(engine.IsGoing());
    EXPECT_EQ(Lines("SyncSlave::StopPlaying()"), 1);
    EXPECT_FALSE(sim::t31::InstalledBoard(0)->Going());
    EXPECT_EQ(sync->State(), Synchronize::WaitingForAChange);
  }
  int Lines(char const* text) {
    int n = 0;
    for (std::string const& s : log->Strings())
      if (s.find(text) != std::string::npos) ++n;
    return n;
  }

  platform::CountedScope counted;
  int cards = 1;  // DSP cards, 24 tracks each
  std::shared_ptr<sim::spc::ClockChip> chip;
  Synchronize* sync = nullptr;
  enginetest::SavedStorage storage;
  int savedSyncDebug = 0;
};

}  // namespace chasetest
