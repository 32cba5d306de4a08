// The sync masters over the clock chip driver and the simulated chip: the
// base's positions, trigger deadline and watchdog, and the family's own
// rules (MIDI time code's first second, the machine link, word clock rate,
// TDIF rephase window, AES multichannel pair fallback).
#include <gtest/gtest.h>

#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SyncMaster.h"
#include "Drivers/sync/SyncSlave.h"
#include "Drivers/sync/Synchronize.h"
#include "tests/support/TestLog.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/ClockChip.h"

namespace sync_master_test {

namespace {

int Rd(int reg, int* value, int board) {
  return sim::spc::InstalledClockChip()->Read(reg, board, value);
}
int Wr(int reg, int value, int board) {
  return sim::spc::InstalledClockChip()->Write(reg, board, value);
}

class SyncMasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log()->Clear();
    platform::Clock::Get().SetVirtual(1000000000);
    platform::Clock::Get().SetAutoAdvance(true);
    chip = sim::spc::InstallClockChip();
    Kelchip::SetRegisterAccess({&Rd, &Wr, nullptr, nullptr, nullptr});
    pb9 = Kelchip::Create();
    ASSERT_EQ(pb9->Initialize(), 0);
    theSynchronizer = &settings;
  }
  void TearDown() override {
    theSynchronizer = nullptr;
    pb9->Shutdown();
    delete pb9;
    Kelchip::SetRegisterAccess({nullptr, nullptr, nullptr, nullptr, nullptr});
    sim::spc::RemoveClockChip();
    platform::Clock::Get().SetAutoAdvance(false);
    platform::Clock::Get().SetReal();
  }

  platform::CountedScope counted;
  std::shared_ptr<sim::spc::ClockChip> chip;
  Kelchip* pb9 = nullptr;
  Synchronize settings;
};

TEST_F(SyncMasterTest, BasePositionsDeadlinesAndWatchdog) {
  SyncMaster base;
  for (int source : {0, 3}) {
    settings.timecodeSource = source;
    EXPECT_EQ(base.GetLatchedTime().Sample(), 0) << source;
    EXPECT_EQ(base.DidTriggerHit(), 0);
  }
  // Without timecode a trigger deadline is 1.5 verify times: 750 ms.
  EXPECT_FALSE(base.DidTriggerFail(750000, 0));
  EXPECT_TRUE(base.DidTriggerFail(750001, 0));
  settings.maxFreewheelMicroSecs = 100000;
  EXPECT_FALSE(base.DidTriggerFail(850000, 0));
  settings.maxFreewheelMicroSecs = 0;

  // Chasing timecode at 30 frames: three frame periods, one frame ahead forward.
  settings.timecodeSource = 1;
  settings.smpteRate = 5;
  base.StartChasing();
  EXPECT_EQ(base.tolerance, 16u);
  EXPECT_EQ(base.forwardOffset, 1600u);
  EXPECT_TRUE(base.DidTriggerFail(100000, 0));
  EXPECT_FALSE(base.DidTriggerFail(99999, 0));
  EXPECT_EQ(base.GetLatchedTime().Sample(), -1);  // nothing latched: the invalid sample
  EXPECT_EQ(base.ChaseRefIsValid(), 0);           // no frame for more than two periods

  EXPECT_EQ(base.GetSyncError(SampleNumber(0x100000005LL), SampleNumber(7)), -2);
  SyncSlave slave;
  EXPECT_EQ(base.ClaimTrigger(&slave), 1);
  EXPECT_EQ(pb9->GetNMISource(0), 5);  // the chase source while the claim is held

  base.SetClockFreq(pb9->WatchdogLimit() + 1000, 1);
  EXPECT_EQ(base.aboveWatchdogLimit, 1);
  EXPECT_EQ(base.WatchdogActive(), 0);
}

TEST_F(SyncMasterTest, FamilyRules) {
  SyncMasterMTC mtc;
  settings.timecodeSource = 2;
  mtc.StartChasing();
  platform::Clock::Get().Step(999999);
  EXPECT_EQ(mtc.GetPLLStatus(), 0);  // the first second never counts as locked
  platform::Clock::Get().Step(1);
  mtc.GetPLLStatus();
  EXPECT_EQ(mtc.chaseStartTime, 0);
  EXPECT_EQ(mtc.NudgeSync(100), 48100);

  SyncMasterMorvuLink link;
  EXPECT_EQ(link.GetPLLStatus(), 1);
  EXPECT_EQ(link.WatchdogActive(), 0);

  SyncMasterWordClock wc;
  settings.ioSampleRate = 96000;
  EXPECT_EQ(wc.WordClockRate(), pb9->Is96kHzCapable() ? 96000u : 48000u);

  struct {
    int source, window;
  } const tdif[] = {{0, 10}, {1, 14}, {2, 4}};
  for (auto const& t : tdif) {
    SyncMasterTDIF m;
    m.ClockSource(t.source);
    m.StartSyncing();
    EXPECT_EQ(m.rephaseWindow, t.window) << t.source;
    m.StopSyncing();
  }

  SyncMasterAESMulti multi;
  multi.SyncChannelPair(12);  // 26 channels: more than any card carries
  EXPECT_EQ(multi.syncChannelPair, 0);
  int const channels = pb9->InstalledChannelsAES();
  multi.SyncChannelPair(channels / 2 - 1);  // the last pair the card carries
  EXPECT_EQ(multi.syncChannelPair, channels >= 2 ? channels / 2 - 1 : 0);

  SyncMasterInternal internal;
  EXPECT_EQ(internal.NudgeSync(-20), 47980);
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 47980, 3.5);
  internal.EndNudge();
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 48000, 1);
}

}  // namespace

}  // namespace sync_master_test
