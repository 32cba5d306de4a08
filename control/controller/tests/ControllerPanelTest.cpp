// The counter's link and 9-pin tags, the incoming timecode line, macro and
// 49-96 lamps, blink resynchronisation, the screen saver and the changes an
// edit hands to the engine.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "Drivers/sync/Synchronize.h"
#include "iface/Grafix.h"
#include "tests/support/GrafixRecorder.h"
#include "model/RegionList.h"
#include "model/SampleCounter.h"

namespace controltest {
namespace {

using PanelTest = TransportTest;

// Checks what the panel shows for link, sync, macro, disk and chase states, and what a finished
// edit hands to the engine. Most tests go through a table or a few states: they set the flags and
// doubles, force the blink phase by hand, call one update and read the LCD line or lamps. Forcing
// the phase keeps the results free of the clock. Doubles made inside a test are reached through
// global pointers, so creating or installing them has to come before the call that needs them.
TEST_F(PanelTest, CounterTagsOfLinkAndNinePin) {
  struct Case {
    // The second column holds M or the slave's number, and the 9-pin S moves to the first column
    // beside a master. Solo blinks the link's mark and an override blinks the S: blank at flash 0,
    // shown at flash 1. A soloed master with 9-pin on thus reads "S " in the dark phase.
    bool master, slave, soloed, sony, overridden;
    int flash;
    char const* tag;
  } const cases[] = {
      {false, false, false, false, false, 0, "  "}, {true, false, false, false, false, 0, " M"},
      {true, false, false, true, false, 0, "SM"},   {false, false, false, true, false, 0, " S"},
      {false, true, false, false, false, 0, " 3"},  {false, true, true, false, false, 0, "  "},
      {false, true, true, false, false, 1, " 3"},   {false, false, false, true, true, 0, "  "},
      {false, false, false, true, true, 1, " S"},   {true, false, true, true, false, 0, "S "},
  };
  FakeLink link;
  ControllerLink::Install(&link);
  SonyTransceiver sony(nullptr);
  FakeSonyTransport transport;
  theSonyTransport = &transport;
  // The 3 in the expected slave tags is this number.
  controller->Prefs()->MorvuLinkID(3);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.tag);
    link.master = c.master;
    link.slave = c.slave;
    link.soloed = c.soloed;
    sony.Enable(c.sony);
    theSonyTransceiver = &sony;
    transport.Override(c.overridden ? 1 : 0);
    controller->FlashFlag(c.flash);
    controller->UpdateSMPTE();
    EXPECT_EQ(Line(0).substr(14), c.tag);
  }
}

TEST_F(PanelTest, IncomingTimecodeLineAppliesTheSyncOffset) {
  recorder->Mount();
  controller->SyncDisplay(128);
  controller->CurSample(At(3));
  SampleCounter* counter = controller->Counter();
  char two[SampleCounter::kTextSize], four[SampleCounter::kTextSize];
  // The expected texts come from the controller's own counter, so they follow whatever rate and
  // format it uses.
  counter->Format(two, At(2).Unbias(), 1, 0);
  counter->Format(four, At(4).Unbias(), 1, 0);

  // 48000 samples are one second here. With sign 0 the offset is taken off the position, so 3 s
  // shows as 2 s with "+"; with sign 1 it is added, giving 4 s with "-".
  recorder->SetSyncOffset(SampleNumber(48000), 0);
  controller->UpdateLCD();
  std::string line = Line(1);
  EXPECT_EQ(line.substr(0, std::string(two).size()), two);
  EXPECT_EQ(line.substr(15, 1), "+");

  recorder->SetSyncOffset(SampleNumber(48000), 1);
  controller->UpdateLCD();
  line = Line(1);
  EXPECT_EQ(line.substr(0, std::string(four).size()), four);
  EXPECT_EQ(line.substr(15, 1), "-");
}

// Kept outside the test because the state source is a lambda without captures, which can read a
// variable of static lifetime but not a local one.
int macroState = 0;

TEST_F(PanelTest, MacroLampsOnTheKp4Layout) {
  Controller::MacroStateSource([] { return macroState; });
  auto lamps = [&] {
    int lit = 0;
    for (unsigned k = 395; k <= 402; k++) lit += Lit(k);
    return lit;
  };
  macroState = 1;
  MORVU_kp4ManlyFlag = 0;
  controller->UpdateMacroLights();
  EXPECT_EQ(lamps(), 0) << "only on the KP-4 layout";
  MORVU_kp4ManlyFlag = 1;
  controller->UpdateMacroLights();
  EXPECT_EQ(lamps(), 8);
  macroState = 2;  // recording: the fast blink
  // State 2 follows the fast blink flag, so the same state gives no lamps at 0 and eight at 1.
  controller->FastFlashFlag(0);
  controller->UpdateMacroLights();
  EXPECT_EQ(lamps(), 0);
  controller->FastFlashFlag(1);
  controller->UpdateMacroLights();
  EXPECT_EQ(lamps(), 8);
  // Clearing this bit leaves the lamps as they were last drawn, whereas clearing the track lamp
  // bit darkens its lamps.
  controller->UpdateMask(Controller::kUpdateMacros, 0);
  macroState = 0;
  controller->UpdateMacroLights();
  EXPECT_EQ(lamps(), 8) << "the macro bit is clear";
}

TEST_F(PanelTest, Tracks49To96OnlyOnAMasterWhoseSlaveHoldsTrack49) {
  FakeLink link;
  ControllerLink::Install(&link);
  MORVU_kp4ManlyFlag = 1;
  link.master = link.broadcast = true;
  controller->ToggleTracks49_96Flag(0);
  EXPECT_EQ(controller->Tracks49_96Flag(), 0) << "no slave holds track 49";
  // Tracks count from 0 here, so 48 is track 49. With it the same toggle that was refused above
  // succeeds.
  link.slaveFrom = 48;
  controller->ToggleTracks49_96Flag(0);
  EXPECT_EQ(controller->Tracks49_96Flag(), 1);
  EXPECT_TRUE(Lit(431));
  EXPECT_EQ(Lines("***Turning Tracks 49-96 flag on"), 1);
  controller->ToggleTracks49_96Flag(0);
  EXPECT_EQ(controller->Tracks49_96Flag(), 0);
  EXPECT_FALSE(Lit(431));

  // While shown, this unit's own arm lamps go to the second lamp image.
  recorder->Mount();
  controller->TrackArm(0);
  controller->Tracks49_96Light(1);
  // The lit phase is chosen on purpose: lamp 1 would be on in the main image if the arm lamps
  // still went there.
  controller->FlashFlag(1);
  controller->UpdateTrackAndMeterBridgeLights();
  EXPECT_FALSE(Lit(1));
  EXPECT_TRUE(display->LedLocal()->IsLit(1));
}

TEST_F(PanelTest, SynkenBlinkenRestartsThePhases) {
  for (int i = 0; i < 3; i++) controller->AnimationTimer();
  // If every phase were 0 already, the zeros checked after the restart would prove nothing.
  ASSERT_NE(controller->FlashFlag() + controller->PulseFlag() + controller->FastFlashFlag(), 0);
  controller->SynkenBlinken(0x000100);
  EXPECT_EQ(controller->FlashFlag(), 0);
  EXPECT_EQ(controller->PulseFlag(), 0);
  EXPECT_EQ(controller->FastFlashFlag(), 0);
  // The phases run from the start again: the flash turns on at once.
  controller->AnimationTimer();
  EXPECT_EQ(controller->FlashFlag(), 1);
  EXPECT_EQ(controller->PulseFlag(), 1);
}

TEST_F(PanelTest, ScreenSaverLockTellsTheLinkAndTheDisplay) {
  FakeLink link;
  ControllerLink::Install(&link);
  controller->ScreenSaverLock(1);  // no graphics display: only the flag
  EXPECT_EQ(controller->ScreenSaverLock(), 1);
  // From here on a display exists, so the repeated lock reaches it although the flag does not
  // change. The link hears of each call, which is why its list holds true twice.
  Grafix grafix;
  GrafixRecorder view;
  controller->ScreenSaverLock(1);
  EXPECT_EQ(view.saverOn, 1);
  controller->ScreenSaverLock(0);
  EXPECT_EQ(view.saverOn, 0);
  EXPECT_EQ(controller->ScreenSaverLock(), 0);
  EXPECT_EQ(link.saverLocks, (std::vector<bool>{true, true, false}));
}

TEST_F(PanelTest, DownloadChangesHandsTheChangedListsAndLocates) {
  Grafix grafix;
  GrafixRecorder view;
  RegionList list(10);
  // The song's own list is kept and put back below, since the replacement is a local and the song
  // would otherwise hold a pointer to it after the test.
  RegionList* const own = controller->Song()->RegionList(2);
  controller->Song()->RegionList(2, &list);
  // Marking the track is what gets its list downloaded: list 2 reaches the engine, unmarked list 3
  // stays null. The download then empties the mask, so the second call has nothing to hand over.
  controller->ChangeTrack(2);
  recorder->calls.clear();
  controller->DownloadChanges(At(5));
  EXPECT_EQ(recorder->RegionList(2), &list);
  EXPECT_EQ(recorder->RegionList(3), nullptr);
  EXPECT_EQ(view.changedTracks.Track(2), 1);
  EXPECT_TRUE(controller->ChangedTracksMask().IsZero());
  EXPECT_EQ(recorder->CurSample(), At(5));
  controller->Song()->RegionList(2, own);

  // Nothing changed: it still locates.
  controller->DownloadChanges(At(1));
  EXPECT_EQ(recorder->CurSample(), At(1));
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

TEST_F(PanelTest, DiskModeOnLineTwoWithoutDisks) {
  struct Case {
    int config, single, fake;
    char const* line;
  } const cases[] = {
      {0, -1, 0, "*     INT      *"}, {4, -1, 0, "*   SPAN ALL   *"},
      {4, 0, 0, "*  SINGLE: 0   *"},  {6, -1, 0, "*   MORVU 48   *"},
      {9, -1, 0, "*   UNKNOWN    *"}, {1, -1, 1, "*HW INIT FAILED*"},
  };
  // The flag is global, so its value is saved here and restored after the loop to keep later tests
  // unaffected.
  int const fake = QD6_FakeFlag;
  controller->AlertPhase(0);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.line);
    controller->Prefs()->SingleDiskConfigID(c.single);
    controller->DiskConfig(c.config);
    // A set fake flag wins over the disk mode: the last case shows the failed start whatever its
    // configuration is.
    QD6_FakeFlag = c.fake;
    controller->UpdateLCD();
    EXPECT_EQ(Line(1), c.line);
  }
  QD6_FakeFlag = fake;
}

TEST_F(PanelTest, ChasingOnTheInternalClockTheLampsFollowTheFakeCue) {
  recorder->SetSynchronizer(8);
  controller->FakeCue(At(2), 2);
  controller->UpdateTransport();
  EXPECT_TRUE(Lit(52)) << "not chasing: the lamps follow the state";
  EXPECT_EQ(recorder->CurSample(), At(2));

  Synchronize sync;  // the sync processor the chase needs
  ASSERT_EQ(controller->QuickSlaveChaseFlag(1), 0);
  // Speeds beyond 1 either way light fast forward or REWIND, 1 and -1 light PLAY or reverse play,
  // and 0 lights STOP. The dark lamp is in most rows the one the row before lit, so a lamp left on
  // is noticed.
  struct Case {
    int speed;
    unsigned lit, dark;
  } const cases[] = {{2, 54, 52}, {-2, 53, 54}, {1, 49, 52}, {-1, 50, 54}, {0, 52, 49}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.speed);
    controller->FakeCue(At(2), c.speed);
    controller->UpdateTransport();
    EXPECT_TRUE(Lit(c.lit));
    EXPECT_FALSE(Lit(c.dark));
  }
  // The chase is switched off while the sync processor it relies on still exists.
  controller->QuickSlaveChaseFlag(0);
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

class GroupsEngine : public RecordingEngine {
 public:
  long RecKsamples(int group, PhysMask armed) const override {
    // A mask holding just track 1 is what the controller asks with for a group that has nothing
    // armed, and it gets 1000. Otherwise the group's own figure is given, -1 meaning that it does
    // not record.
    return armed.Mask(0) == 1 ? 1000 : group < 3 ? left[group] : -1;
  }
  // A kilo-sample is 1024 samples: at 48000 a second, 100000 of them last 35.5 minutes and 200000
  // last 71.1, shown as 35 and 71.
  long left[3] = {100000, 200000, -1};
};

class GroupTest : public PanelTest {
 protected:
  // Both pointers name the same engine, so the fixture's helpers and this class's own fields work
  // on one object.
  CountingEngine* MakeEngine() override { return recorder = groups = new GroupsEngine; }
  std::string Units(long k) {
    char text[SampleCounter::kTextSize];
    return std::to_string(
        controller->Counter()->Samples2Units(static_cast<unsigned long>(k), text));
  }
  GroupsEngine* groups = nullptr;
};

TEST_F(GroupTest, RecordTimeLeftByDiskGroup) {
  recorder->Mount();
  controller->DiskConfig(0);
  controller->DisplayTimeRemaining(1);
  controller->FlashFlag(0);
  controller->UpdateLCD();
  EXPECT_EQ(Line(0), "RECORD TIME LEFT");
  // 100000 and 200000 kilo-samples are 35 and 71 minutes; group C has no
  // armed track: it shows track 1's time and never blinks.
  EXPECT_EQ(Line(1), "A035  B071  C000");
  controller->FlashFlag(1);
  controller->UpdateLCD();
  EXPECT_EQ(Line(1), "A     B     C000") << "the groups that record blink";
  // 1000 kilo-samples are about 21 seconds, less than a minute, which is why group C reads 000.
  EXPECT_EQ(Units(1000), "0");
}

}  // namespace
}  // namespace controltest
