// The machine and network link switches, the foot switch and the sync-mark
// trigger.
#include <gtest/gtest.h>

#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "model/LocatePoint.h"
#include "model/NPEData.h"
#include "model/Project.h"
#include "model/System.h"
#include "iface/NetworkLink.h"

namespace controltest {
namespace {

// Works the controller's link switches, foot switch and sync-mark trigger, and checks the flags,
// lamps, engine settings and link calls that follow. The link double answers the controller's
// questions from fields a test sets beforehand and counts or keeps what the controller sends it. A
// test therefore sets those fields first, calls the controller, then compares the controller's own
// flags with what the link and the recording engine noted. The fixture owns both link objects, so
// they outlive the controller's teardown.
class ScanningLink : public FakeLink {
 public:
  int ConfigureSlaves() override { return scan; }
  void ConfigureBroadcastMode() override { broadcasts++; }
  void DisableMorvuLink() override { disables++; }
  void SelectIdleMode() override { idles++; }
  int UnitID() const override { return unit; }
  void RealignBias(int b) override { bias = b; }
  int TaskID() const override { return 77; }
  void FromTracksMask(PhysMask mask) override { from = mask; }
  void ToTracksMask(PhysMask mask) override { to = mask; }
  // The slaves hold projects below 5.
  int NextMorvuLinkedProject(int n) override {
    // Each number asked about is kept, so a test can see where the search began. Anything below 5
    // is answered with 5 and the rest comes back unchanged: 0 gives 5, 5 gives 5.
    asked.push_back(n);
    return n < 5 ? 5 : n;
  }
  int scan = 0, broadcasts = 0, disables = 0, idles = 0, unit = 0, bias = 0;
  PhysMask from, to;
  std::vector<int> asked;
};

// The links are the fixture's: the controller's tasks read them until the
// controller is gone.
class LinkSettingsTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    ControllerLink::Install(&link);
  }
  void TearDown() override {
    // The base teardown comes first, while both link members still exist. The global network
    // pointer is cleared after it, so nothing is left pointing at a member that dies with the
    // fixture.
    TransportTest::TearDown();
    NetworkLink::Install(nullptr);
  }
  ScanningLink link;
  NetworkLink network;
};

TEST_F(LinkSettingsTest, MachineLinkOnAMaster) {
  link.scan = 44;  // no slave answers
  // A scan result other than 0 is handed back as it is and the link stays off: 44 from the scan is
  // 44 to the caller. The failed attempt also disables the link and selects idle mode, once each.
  EXPECT_EQ(controller->MorvuLinkFlag(1, 1), 44);
  EXPECT_EQ(controller->MorvuLinkFlag(), 0);
  EXPECT_FALSE(Lit(432));
  EXPECT_EQ(link.disables, 1);
  EXPECT_EQ(link.idles, 1);

  link.scan = 0;
  EXPECT_EQ(controller->MorvuLinkFlag(1, 1), 0);
  EXPECT_EQ(controller->MorvuLinkFlag(), 1);
  EXPECT_TRUE(Lit(432));
  EXPECT_EQ(link.broadcasts, 1);

  // Switched on beforehand so that the 0 read below shows that leaving the link also drops the
  // view of tracks 49-96.
  controller->Tracks49_96Light(1);
  EXPECT_EQ(controller->MorvuLinkFlag(0, 0), 0);
  EXPECT_EQ(controller->Tracks49_96Flag(), 0);
  EXPECT_FALSE(Lit(432));
}

TEST_F(LinkSettingsTest, ASoloedSlaveOnlyLeavesSoloMode) {
  link.unit = 2;
  link.slave = link.soloed = true;
  FakeBusy busy;
  // The probe is read when the blink opens and again when it closes, so the two idle counts give
  // the order of the steps and not just their number.
  busy.probe = [&] { return link.idles; };
  ControllerBusy::Install(&busy);
  controller->MorvuLinkFlag(0, 0);
  // A request for 0 on a soloed slave disables the link once, yet the flag reads 1. The full
  // leave, which clears the flag, takes an unsoloed slave.
  EXPECT_EQ(controller->MorvuLinkFlag(), 1);
  EXPECT_EQ(link.disables, 1);
  EXPECT_TRUE(busy.texts.empty()) << "no slow leave for a soloed slave";

  // An unsoloed slave leaves the link under the busy blink.
  link.soloed = false;
  controller->MorvuLinkFlag(0, 0);
  EXPECT_EQ(controller->MorvuLinkFlag(), 0);
  EXPECT_EQ(busy.texts.size(), 1u);
  EXPECT_EQ(busy.atShow, 0);
  EXPECT_EQ(busy.atHide, 1) << "idle mode is selected under the blink";
  EXPECT_EQ(busy.open, 0);
}

TEST_F(LinkSettingsTest, NetworkLink) {
  NetworkLink::Install(&network);
  EXPECT_EQ(controller->NetworkLinkFlag(0, 1), 0);
  EXPECT_EQ(controller->NetworkLinkFlag(), 0);
  EXPECT_EQ(network.CurrentMode(), NetworkLink::kMaster) << "off still selects the mode";

  link.slave = true;
  link.unit = 1;
  // The slave follows its master's clock: the digital routing waits.
  platform::Clock::Get().SetAutoAdvance(true);
  controller->MorvuLinkFlag(1, 0);
  platform::Clock::Get().SetAutoAdvance(false);
  EXPECT_EQ(recorder->GetSynchronizer(), 7);
  controller->Prefs()->NetworkControlFlag(0);
  // With network control off in the preferences a slave's request is refused with 43, the flag
  // stays 0 and the mode becomes idle. The same call succeeds once the preference is on.
  EXPECT_EQ(controller->NetworkLinkFlag(1, 0), 43);
  EXPECT_EQ(controller->NetworkLinkFlag(), 0);
  EXPECT_EQ(network.CurrentMode(), NetworkLink::kIdle);
  controller->Prefs()->NetworkControlFlag(1);
  EXPECT_EQ(controller->NetworkLinkFlag(1, 0), 0);
  EXPECT_EQ(network.CurrentMode(), NetworkLink::kSlave);
}

TEST_F(LinkSettingsTest, FootSwitch) {
  recorder->Mount();
  controller->FootTogglePlay();
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  controller->FootTogglePunch();  // nothing armed: nothing happens
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  controller->FootTogglePlay();
  EXPECT_EQ(controller->State(), Controller::kStopped);

  controller->TrackArm(0);
  controller->FootTogglePlay();
  // A punch while playing with a track armed starts recording, and a second punch falls back to
  // playing. The transport is still rolling after that, hence the stop before the locate.
  controller->FootTogglePunch();
  EXPECT_EQ(controller->State(), Controller::kRecording);
  controller->FootTogglePunch();
  EXPECT_EQ(controller->State(), Controller::kPlaying) << "punched out";
  StopWhileTimeRuns();

  // Pre-roll is off so that the locate can be compared with the mark itself, and not with a place
  // before it.
  controller->Song()->PreRollFlag(0);
  controller->MarkPoint(At(4), 3, "Verse");
  controller->LastLocateID(3);
  controller->FootLastLoc();
  EXPECT_EQ(recorder->CurSample(), At(4));
}

TEST_F(LinkSettingsTest, SyncMarkTrigger) {
  // Levels act as decibels below 32391: -40 divides by 100, and 323.91 loses its fraction to give
  // 323. From 1 upwards the result would pass 32767, so it is held there and 1 and 20 give the
  // same amplitude.
  struct Case {
    long level;
    unsigned long amplitude;
  } const cases[] = {{-10, 10243}, {-40, 323}, {0, 32391}, {1, 32767}, {20, 32767}};
  for (Case const& c : cases) {
    // A valid place is set in each round, so that the invalid one read afterwards shows that a new
    // level discards the old trigger place.
    controller->ThresholdSample(At(1));
    controller->SetThresholdLevel(c.level);
    EXPECT_EQ(recorder->ThresholdLevel(), c.amplitude) << c.level;
    EXPECT_TRUE(controller->ThresholdSample().IsInvalid());
  }
  controller->Prefs()->SyncMarkTriggerLevel(-40);
  // Passing 1 works as a toggle: the first call arms the trigger, the second cancels it. The table
  // left the engine at 32767, so 323 shows that arming fetches the level from the preferences.
  controller->SyncMarkTriggerWaitingFlag(1);
  EXPECT_EQ(controller->SyncMarkTriggerWaitingFlag(), 1);
  EXPECT_EQ(recorder->ThresholdLevel(), 323ul);
  EXPECT_TRUE(Lit(88));
  controller->SyncMarkTriggerWaitingFlag(1);
  EXPECT_EQ(controller->SyncMarkTriggerWaitingFlag(), 0);
  EXPECT_FALSE(Lit(88));
}

TEST_F(LinkSettingsTest, AlignmentDataReleasesTheTriggerAndStoresTheBias) {
  // 77 is the task number the link double reports, so the claim released below is the one held in
  // the link's name.
  recorder->ClaimTrigger(77);
  SampleNumber master(0x1000);
  controller->AlignmentData(&master, 0x000010);
  EXPECT_EQ(recorder->TriggerOwner(), 0);
  EXPECT_EQ(link.bias, 0x10) << "the board-less counter reads 0";
}

TEST_F(LinkSettingsTest, ResetPrefsSavesAndAppliesTheFactorySettings) {
  controller->Prefs()->SyncOutput(1);
  controller->SyncOutput(1);
  controller->Prefs()->SaveStateDelay(9);
  // A fresh Prefs supplies the factory values. The two asserts make sure the values set above
  // differ from them, or the test would pass without any reset.
  int const factoryDelay = Prefs().SaveStateDelay();
  ASSERT_NE(factoryDelay, 9);
  ASSERT_EQ(Prefs().SyncOutput(), 0);
  log->Clear();
  platform::Clock::Get().SetAutoAdvance(true);
  controller->ResetPrefs();
  platform::Clock::Get().SetAutoAdvance(false);
  EXPECT_EQ(controller->Prefs()->SaveStateDelay(), factoryDelay);
  EXPECT_EQ(controller->Prefs()->SyncOutput(), 0);
  EXPECT_EQ(recorder->SyncOutput(), 0) << "applied to the engine";
  EXPECT_GE(Lines("Saving state ..."), 1) << "the preferences marked dirty and saved";
  EXPECT_EQ(controller->DirtyMask() & 4, 0u);
  EXPECT_EQ(controller->SlaveSyncFlag(), 0);
  EXPECT_EQ(Lines("Stop syncing to 0"), 1);
}

// The edit's tracks reach the link when the dialogs hand the edit over, so
// that an edit the link sends carries the slaves' share of them.
TEST_F(LinkSettingsTest, TheEditsTracksAndNewProjectNumbersGoThroughTheLink) {
  NPEData edit;
  // The edit is filled from the controller first, so handing it back changes its tracks and leaves
  // the rest as it was.
  controller->NPEGetData(&edit);
  ControllerLink::PhysMask from, to;
  from.SetTrack(0);
  from.SetTrack(1);
  to.SetTrack(2);
  edit.FromTracks(from);
  edit.ToTracks(to);
  controller->NPESetData(&edit);
  EXPECT_EQ(link.from, from);
  EXPECT_EQ(link.to, to);

  // A new project's number is one the slaves have free too.
  ProjectArray* projects = controller->System()->Projects();
  // The search asks the link about a number below 5, gets 5 back and settles on it, so the result
  // is free on both sides.
  int const local = projects->NextFreeProject(-1, nullptr);
  ASSERT_FALSE(link.asked.empty());
  EXPECT_LT(link.asked.front(), 5);
  EXPECT_EQ(local, 5);
}

}  // namespace
}  // namespace controltest
