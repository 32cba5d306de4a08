// The sync screens as the panel meets them, over the simulated sync card's
// synchroniser: the refusals of sources the machine lacks or the timecode
// settings do not allow, the timecode rate and the video standard that
// follows it, the sync offset, and the chase and lock settings.
#include <gtest/gtest.h>

#include <string>

#include "SyncSettingsFixture.h"
#include "dialog/settings/SyncDialogs.h"
#include "engine/QD6.h"
#include "iface/MorvuLink.h"

namespace sync_settings_dialogs_test {

using namespace synctest;

namespace {

constexpr unsigned kExtSync = 98;
constexpr unsigned kOffset = 96;

class SyncSourceTest : public SyncSettingsTest {
 protected:
  // The sync reference screen from the EXT SYNC key, the option reached
  // with DOWN presses from the current source's, then ENTER.
  void Choose(int downs) {
    Key(kExtSync);
    for (int i = 0; i < downs; i++) Key(Buttons::DOWN);
    Key(Buttons::ENTER);
    Switched();
  }
  // A switch of the synchroniser reassigns the digital inputs, which waits
  // on the controller's task.
  void Switched() {
    for (int i = 0; i < 1000 && !OnMain(); i++) StepTicks(1);
    StepTicks(5);
  }
};

}  // namespace

TEST_F(SyncSourceTest, SourcesTheMachineLacksOrTheSettingsForbidAreRefused) {
  Prefs()->VideoRef(3);       // a 30-frame rate: no video standard
  Prefs()->DigitalFormat(0);  // AES/EBU
  Song()->PosSource(1);       // SMPTE
  struct Case {
    int downs;
    char const* label;
    char const* line0;
    char const* line1;
  };
  Case const cases[] = {
      {2, "VIDEO: INVALID", "INVALID VID RATE", "CHECK TC RATE"},
      {4, "MTC: 30", "CURRENT TIMECODE", "FORMAT IS SMPTE"},
      {6, "S/PDIF 2CH SYNC", "CURRENT DIG 2-CH", "FORMAT IS AES"},
      {7, "AES MULTI-CH", "NO AES MULTI-CH", "CARD INSTALLED"},
      {8, "ADAT", "NO ADAT CARD", "INSTALLED"},
      {9, "TDIF L/R IN", "NO TDIF CARD", "INSTALLED"},
      {10, "TDIF WORD SYNC", "NO TDIF CARD", "INSTALLED"},
      {11, "MADI (COAX)", "NO MADI CARD", "INSTALLED"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    Key(kExtSync);
    for (int i = 0; i < c.downs; i++) Key(Buttons::DOWN);
    Screen("SYNC REFERENCE:", c.label);
    Key(Buttons::ENTER);
    Screen(c.line0, c.line1);
    Key(Buttons::ENTER);  // the message goes; the choice stays open
    Screen("SYNC REFERENCE:", c.label);
    EXPECT_EQ(controller->SyncSource(), 0);
    EXPECT_EQ(controller->SlaveSyncFlag(), 0);
    Key(Buttons::CANCEL);
    EXPECT_TRUE(OnMain());
  }
  // With MTC as the format SMPTE is refused the other way round.
  Song()->PosSource(2);
  Keys({kExtSync, Buttons::DOWN, Buttons::DOWN, Buttons::DOWN});
  Screen("SYNC REFERENCE:", "SMPTE: 30");
  Key(Buttons::ENTER);
  Screen("CURRENT TIMECODE", "FORMAT IS MTC");
  Keys({Buttons::ENTER, Buttons::CANCEL});
  EXPECT_TRUE(OnMain());
}

TEST_F(SyncSourceTest, AnInstalledCardIsSyncedToAfterItsChannelChoice) {
  audio.tdif = 48;
  audio.aes = 8;
  Prefs()->AesMultiSyncChannelPair(5);  // beyond an 8-channel card: pair 0 shown
  Choose(7);
  Screen("SYNC TO AES CHNL", " PAIR:  1/ 2");
  Key(Buttons::UP);
  Screen("SYNC TO AES CHNL", " PAIR:  3/ 4");
  Key(Buttons::ENTER);
  Switched();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->AesMultiSyncChannelPair(), 1);
  EXPECT_EQ(controller->SyncSource(), 9);
  EXPECT_EQ(controller->SlaveSyncFlag(), 1);
  EXPECT_EQ(theQD6->GetSynchronizer(), 9);

  // TDIF left/right (two options on): both banks' pages, then the source
  // and the clock.
  Prefs()->TdifClockSource(1);
  Choose(2);
  Screen("SYNC TO TDIF", "BNK:L/R IN 1-8");
  Keys({Buttons::UP, Buttons::ENTER});
  Screen("SYNC TO TDIF", "BNK:L/R IN 25-32");
  Keys({Buttons::UP, Buttons::UP, Buttons::ENTER});
  Switched();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->TdifTrackGroup(), 2);
  EXPECT_EQ(Prefs()->TdifTrackGroup48(), 3);
  EXPECT_EQ(Prefs()->TdifClockSource(), 0);
  EXPECT_EQ(controller->SyncSource(), 10);
  EXPECT_EQ(Prefs()->StartUpSyncMode(), 1);

  // TDIF word sync: the clock source only.
  Choose(1);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->TdifClockSource(), 1);
  EXPECT_EQ(controller->SyncSource(), 11);
}

TEST_F(SyncSourceTest, TheSameSourceAgainLeavesSyncAloneAndExtSyncTogglesIt) {
  controller->TraceFlag(1);
  Choose(1);  // WORDCLK
  EXPECT_EQ(controller->SyncSource(), 4);
  ASSERT_EQ(controller->SlaveSyncFlag(), 1);
  int const syncs = Commands("SlaveSyncFlag");
  int const prefs = Commands("SetPrefs");
  Prefs()->TdifClockSource(1);
  Choose(0);
  EXPECT_EQ(Commands("SlaveSyncFlag"), syncs) << "already synced to word clock";
  EXPECT_EQ(Commands("SetPrefs"), prefs + 1) << "the digital preferences go to the engine";
  EXPECT_EQ(Prefs()->TdifClockSource(), 1);

  // EXT SYNC as the first key switches sync off, a second time on again.
  Keys({kExtSync, kExtSync});
  Switched();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(controller->SlaveSyncFlag(), 0);
  EXPECT_EQ(Prefs()->StartUpSyncMode(), 0);
  Keys({kExtSync, kExtSync});
  Switched();
  EXPECT_EQ(controller->SlaveSyncFlag(), 1);
  EXPECT_EQ(Prefs()->StartUpSyncMode(), 1);
  // After another key EXT SYNC cancels without a change.
  Keys({kExtSync, Buttons::DOWN, kExtSync});
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(controller->SlaveSyncFlag(), 1);
  EXPECT_EQ(controller->SyncSource(), 4);

  // Unknown or link-follower codes open on INTERNAL.
  Prefs()->SlaveSync(7);
  Key(kExtSync);
  Screen("SYNC REFERENCE:", "INTERNAL");
  Key(Buttons::CANCEL);
}

TEST_F(SyncSourceTest, ALinkSlaveCannotChangeSync) {
  MorvuLink link;
  link.IsSlave(true);
  MorvuLink* saved = theMorvuLink;
  theMorvuLink = &link;
  Key(kExtSync);
  Screen("CANT CHANGE SYNC", "IN MORVULINK");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  theMorvuLink = saved;
}

TEST_F(SyncSettingsTest, TheRateSetsTheVideoStandardAndRelocksVideoSync) {
  controller->SmpteRate(1);  // 25
  controller->VideoRate(2);
  Prefs()->SlaveSync(3);
  EXPECT_EQ(Command([this] { return controller->SlaveSyncFlag(1); }), 0);
  OpenOnTask([] { return new TimecodeRateDialog(0, 1); });
  Screen("TC RATE:      ^v", "   24      25");
  Key(Buttons::DOWN);
  Screen("TC RATE:      ^v", "29.97ND 29.97DF");
  EXPECT_TRUE(EnterToMain());
  EXPECT_EQ(controller->SyncTimecodeRate(), 3);
  EXPECT_EQ(Prefs()->SmpteRate(), 3);
  EXPECT_EQ(controller->SyncVideoRef(), 0) << "NTSC";
  EXPECT_EQ(controller->SlaveSyncFlag(), 1);

  // 30 frames has no video standard: video sync goes off and the rate stays.
  OpenOnTask([] { return new TimecodeRateDialog(0, 1); });
  Keys({Buttons::DOWN, Buttons::LEFT});
  Screen("TC RATE:      ^", "  30ND    30DF");
  Key(Buttons::ENTER);
  UntilRow0("INVALID VID RATE");
  Screen("INVALID VID RATE", "CHECK TC RATE");
  EXPECT_EQ(controller->SlaveSyncFlag(), 0);
  EXPECT_EQ(controller->SyncTimecodeRate(), 5);
  EXPECT_EQ(controller->SyncVideoRef(), 1);
  Key(Buttons::ENTER);
  Screen("TC RATE:      ^", "  30ND    30DF");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
}

TEST_F(SyncSettingsTest, TheFormatAlwaysGoesOnToTheRate) {
  controller->TraceFlag(1);
  controller->SmpteRate(1);
  Song()->PosSource(1);
  Opened(new TimecodeFormatDialog(0), "TC FORMAT:", "  SMPTE   MTC");
  Key(Buttons::ENTER);
  Screen("TC RATE:      ^v", "   24      25");
  int const syncs = Commands("SlaveSyncFlag");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << "the rate closes both";
  EXPECT_EQ(Commands("SlaveSyncFlag"), syncs);
  EXPECT_EQ(controller->SyncTimecodeSource(), 1);

  Show(new TimecodeFormatDialog(0));
  Keys({Letter('M'), Buttons::ENTER, Buttons::ENTER});
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->PosSource(), 2);
  EXPECT_EQ(Prefs()->PosSource(), 2);
  EXPECT_EQ(controller->TimecodeReference(), 2);
  EXPECT_NE(controller->DirtyMask() & 5, 0u);
}

TEST_F(SyncSettingsTest, TheSyncOffsetKeepsItsSignApartFromTheTime) {
  Opened(new SyncOffsetDialog(0), "SET SYNC OFFSET:", "00:00:00:00.00+");
  // Hours and minutes typed: one minute.
  for (int d : {0, 0, 0, 1, 0, 0, 0, 0}) Key(Digit(d));
  Key(Buttons::MINUS);
  Screen("SET SYNC OFFSET:", "00:01:00:00.00-");
  Keys({Buttons::PLUS, Buttons::PLAY_FP});
  Screen("SET SYNC OFFSET:", "00:01:00:00.00-");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->SyncOffset().Sample(), 60LL * 48000);
  EXPECT_EQ(Song()->SyncSignFlag(), 1);
  EXPECT_EQ(theQD6->SyncOffset().Sample(), 60LL * 48000);
  EXPECT_EQ(theQD6->SyncSignFlag(), 1);

  // It opens on the stored offset; OFFSET cancels.
  Opened(new SyncOffsetDialog(0), "SET SYNC OFFSET:", "00:01:00:00.00-");
  Key(kOffset);
  EXPECT_TRUE(OnMain());

  // Not in biphase sync.
  Prefs()->SlaveSync(8);
  Opened(new SyncOffsetDialog(0), "   CANNOT SET", "IN BIPHASE SYNC");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

TEST_F(SyncSettingsTest, ChaseAndLockSettings) {
  controller->TraceFlag(1);
  // Lock speed: unchanged does nothing; a change pauses a running sync.
  controller->SyncSmpteLockSpeed(0);
  Opened(new SmpteLockSpeedDialog(0), "SMPTE LOCK:", "  FAST   SLOW");
  unsigned long const dirty = controller->DirtyMask();
  int const syncs = Commands("SlaveSyncFlag");
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("SlaveSyncFlag"), syncs);
  EXPECT_EQ(controller->DirtyMask(), dirty);
  Prefs()->SlaveSync(4);
  EXPECT_EQ(Command([this] { return controller->SlaveSyncFlag(1); }), 0);
  Show(new SmpteLockSpeedDialog(0));
  Keys({Buttons::RIGHT, Buttons::ENTER});
  UntilRow0("");
  EXPECT_EQ(controller->SyncSmpteLockSpeed(), 1);
  EXPECT_EQ(Commands("SlaveSyncFlag"), syncs + 3) << "on, then off and on around the change";
  EXPECT_EQ(controller->SlaveSyncFlag(), 1);

  // Freewheel: 0 to 10 frames; digits beyond are not taken.
  Opened(new FreewheelDialog(0), "FREEWHEEL TIME:", "    10 FRAMES");
  Keys({Digit(0), Digit(4)});
  Screen("FREEWHEEL TIME:", "    04 FRAMES");
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_EQ(Prefs()->FreewheelFrames(), 4);
  EXPECT_EQ(theQD6->FreewheelFrames(), 4);

  // Chase mode codes: NUDGE 2, RECHASE 1, LOCK-AND-DROP 0.
  Prefs()->RechaseFlag(1);
  Opened(new RechaseModeDialog(0), "CHASE MODE:", "RECHASE");
  Key(Buttons::UP);
  Screen("CHASE MODE:", "LOCK-AND-DROP");
  Key(Buttons::ENTER);
  EXPECT_EQ(Prefs()->RechaseFlag(), 0);

  // Threshold: NORMAL 1, WILD 10; another stored value opens on WILD.
  Prefs()->SyncThresholdAdjust(5);
  Opened(new SyncThresholdDialog(0), "SYNC THRESHOLD", " NORMAL   WILD");
  Keys({Buttons::LEFT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->SyncThresholdAdjust(), 1);
  EXPECT_EQ(SYNC_thresholdAdjust, 1);
  Show(new SyncThresholdDialog(0));
  Keys({Buttons::RIGHT, Buttons::ENTER});
  EXPECT_EQ(SYNC_thresholdAdjust, 10);
  SYNC_thresholdAdjust = 1;

  // The sync reference output goes to the engine.
  Opened(new SyncOutputDialog(0), "SYNC REF OUTPUT:", " WORDCLK  THRU");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->SyncOutput(), 1);

  // The plain switches.
  struct Switch {
    std::function<Dialog*()> make;
    char const* row0;
    char const* row1;
    std::function<int()> value;
  };
  Switch const switches[] = {
      {[] { return new ShowSyncDriftDialog(0); }, "SHOW SYNC DRIFT:", "DISABLED ENABLED",
       [this] { return Prefs()->ShowSyncDriftMode(); }},
      {[] { return new PowerUpChaseDialog(0); }, "CHASE ON POWERUP", "DISABLED ENABLED",
       [this] { return Prefs()->PowerUpChaseFlag(); }},
      {[] { return new LostSyncRecordDialog(0); }, "LOST SYNC IN REC", " STOP  CONTINUE",
       [this] { return Prefs()->LostSyncRecordFlag(); }},
  };
  for (Switch const& s : switches) {
    SCOPED_TRACE(s.row0);
    Show(s.make());
    Screen(s.row0, s.row1);
    Keys({Buttons::RIGHT, Buttons::ENTER});
    EXPECT_EQ(s.value(), 1);
    EXPECT_TRUE(OnMain());
  }
}

TEST_F(SyncSettingsTest, StaticTimecodeOutRelocatesOnlyWhileStopped) {
  controller->TraceFlag(1);
  Prefs()->StaticSmpteOutFlag(0);
  int const gotos = Commands("GotoSample");
  Opened(new StaticSmpteOutDialog(0), "STATIC TC OUT:", "DISABLED ENABLED");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  EXPECT_EQ(Prefs()->StaticSmpteOutFlag(), 1);
  EXPECT_EQ(Commands("GotoSample"), gotos + 1);
}

// The biphase screens no menu reaches: the rate changed inside a pause of
// external sync, and the film counter set in the engine.
TEST_F(SyncSettingsTest, BiphaseFrequencyAndCounter) {
  controller->TraceFlag(1);
  Prefs()->BiphaseRate(5);
  Prefs()->SlaveSync(4);
  int const syncs = Commands("SlaveSyncFlag");
  ASSERT_EQ(Command([this] { return controller->SlaveSyncFlag(1); }), 0);
  int const rates = Commands("BiphaseRate");
  Opened(new BiphaseFreqDialog(0), " BI-PHASE FREQ:", "   25 PER FRAME");
  Key(Buttons::UP);
  Screen(" BI-PHASE FREQ:", "   50 PER FRAME");
  EXPECT_TRUE(EnterToMain());
  EXPECT_EQ(Prefs()->BiphaseRate(), 6);
  EXPECT_EQ(Commands("BiphaseRate"), rates + 1);
  EXPECT_EQ(Commands("SlaveSyncFlag"), syncs + 3) << "on, then off and on around the change";
  EXPECT_EQ(controller->SlaveSyncFlag(), 1);

  // Sync off stays off.
  ASSERT_EQ(Command([this] { return controller->SlaveSyncFlag(0); }), 0);
  Show(new BiphaseFreqDialog(0));
  Keys({Buttons::DOWN, Buttons::ENTER});
  UntilRow0("");
  EXPECT_EQ(Prefs()->BiphaseRate(), 5);
  EXPECT_EQ(controller->SlaveSyncFlag(), 0);

  // The counter shows in feet and frames, whatever the song's display,
  // and goes to the engine on ENTER.
  int const counters = Commands("BiphaseCounter");
  Show(new BiphaseCounterDialog(0));
  EXPECT_EQ(Row0(), Pad("BIPHASE COUNTER:"));
  EXPECT_EQ(Row1().substr(0, 4), "Feet") << Row1();
  EXPECT_TRUE(EnterToMain());
  EXPECT_EQ(Commands("BiphaseCounter"), counters + 1);
}

}  // namespace sync_settings_dialogs_test
