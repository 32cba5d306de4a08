/*
 * Checks the controller's state and its links to the engine, the song and the preferences, mostly
 * by direct calls on the test thread. Tests that need the controller's task, for queued commands
 * or initialisation, call Start first. Track counts and mask conversions follow the song's sample
 * rate, so those tests set the rate before they convert. An installed link and the engine's static
 * disk preferences outlive a test's locals, so the tests that change them put them back before
 * they end.
 */
#include <string>

#include "engine/QD6.h"
#include "tests/support/ControllerFixture.h"
#include "ErrorCodes.h"
#include "iface/Grafix.h"
#include "control/inc/ControllerLink.h"
#include "engine/RealQD6B.h"
#include "model/FileMap.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "model/TrackSelector.h"

namespace controller_state_test {
using controltest::ControllerTest;

namespace {

using LogMask = Controller::LogMask;
using PhysMask = Controller::PhysMask;

}  // namespace

TEST_F(ControllerTest, FreshControllerHoldsItsRecordsAndDefaults) {
  // The global is set by construction alone, before the task is started; the end of this test
  // shows that deletion clears it again.
  EXPECT_EQ(theController, controller);
  EXPECT_NE(controller->Prefs(), nullptr);
  EXPECT_NE(controller->System(), nullptr);
  ASSERT_NE(controller->Song(), nullptr);
  EXPECT_STREQ(controller->FullName(), "CTL:Controller");
  EXPECT_EQ(controller->Priority(), 20);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(controller->UpdateMask(), 0x7Fu);
  EXPECT_EQ(controller->WindRate().Sample(), 48000);
  EXPECT_EQ(controller->SDQFactor(), 1);
  EXPECT_EQ(controller->NumViewableTracks(), 24);
  EXPECT_EQ(controller->NetworkLinkFlag(), 1);
  EXPECT_EQ(controller->Direction(), 1);
  EXPECT_EQ(controller->DiskConfig(), 4);
  // The start position is the biased zero, not a plain sample number 0.
  EXPECT_EQ(controller->CurSample(), SampleNumber::ZeroBias());
  EXPECT_EQ(controller->BadSampleRate(), 0xFFFFFFFFul);
  EXPECT_EQ(controller->BadInputFormat(), -1);
  EXPECT_EQ(controller->TraceFlag(), 0);
  EXPECT_TRUE(controller->ArmMask().IsZero());
  // The two selectors start in different modes, 0 for solo and 1 for zoom solo.
  EXPECT_EQ(controller->SoloSelector()->Mode(), 0);
  EXPECT_EQ(controller->ZoomSoloSelector()->Mode(), 1);
  // The prebuilt tick message: the controller's own command, no reply.
  RTXMessage const& tick = controller->TickMessage();
  EXPECT_TRUE(Controller::IsValidMagicCookie(&tick));
  EXPECT_EQ(tick.word[2], 0u);
  // Asserted, because the next line reads the name through this pointer.
  ASSERT_NE(Controller::MessageCommand(tick), nullptr);
  EXPECT_STREQ(Controller::MessageCommand(tick)->Name(), "Tick");
  delete controller;
  controller = nullptr;
  EXPECT_EQ(theController, nullptr);
}

TEST_F(ControllerTest, InitialisationWaitsForStartUpToRelease) {
  Grafix display;
  // Holding this semaphore keeps the controller's task from initialising, so nothing is polled or
  // answered until the Signal below.
  display.DrawSem()->Wait(0);  // start-up is not complete
  // Commands posted before the task runs wait in the queue.
  int result = -1;
  // Sent from its own task because the call waits for an answer. Made here, it would block the
  // very thread that has to release the display.
  RTXTask* sender =
      rtxtest::MakeTask("SND:Sender", [&result](RTXTask*) { result = theController->Nothing(); });
  ASSERT_EQ(sender->Schedule(), B_OK);
  Start();
  // Eight ticks would bring four engine polls if the queue timer were running, so the zero counts
  // below show that it has not been created.
  StepTicks(8);
  EXPECT_EQ(engine->initialized.load(), 0);
  EXPECT_EQ(controller->QueueTimer(), nullptr);
  EXPECT_EQ(engine->polls.load(), 0);
  EXPECT_EQ(result, -1);
  display.DrawSem()->Signal();
  Settle();
  EXPECT_EQ(engine->initialized.load(), 1);
  EXPECT_EQ(result, 0);
  // Polls come every second tick once the timer exists, so four ticks give two; the eight ticks
  // stepped earlier are not made up.
  StepTicks(4);
  EXPECT_EQ(engine->polls.load(), 2);
  delete sender;
  delete controller;  // the display goes after the controller that waited on it
  controller = nullptr;
}

TEST_F(ControllerTest, AccessorsReadWhatIsSet) {
  controller->State(Controller::kPlaying, 0);
  controller->CurSample(SampleNumber(12345));
  // Each state change moves the old state into PrevState, so playing is remembered when winding
  // begins.
  controller->State(Controller::kWinding, 0);
  EXPECT_EQ(controller->State(), Controller::kWinding);
  EXPECT_EQ(controller->PrevState(), Controller::kPlaying);
  controller->CurSample(SampleNumber(99999));  // the wind keeps the position
  EXPECT_EQ(controller->CurSample().Sample(), 12345);
  controller->ChangeTrack(5);
  controller->ChangeTrack(40);
  // The mask holds 24 channels in each word: track 5 is bit 5 of the first word, and track 40 is
  // bit 40 - 24 = 16 of the second.
  EXPECT_EQ(controller->ChangedTracksMask(), PhysMask((1u << 5), (1u << 16)));
  controller->UpdateMask(0x15);
  EXPECT_EQ(controller->UpdateMask(), 0x15u);
  EXPECT_EQ(controller->Counter(0), static_cast<SampleCounter*>(controller->SmpteCounter()));
  EXPECT_EQ(controller->Counter(1), static_cast<SampleCounter*>(controller->MtmCounter()));
  EXPECT_EQ(controller->Counter(2), static_cast<SampleCounter*>(controller->FilmCounter()));
  // There are three counters, so index 3 gives null instead of reading past them; a call without
  // an index gives the same counter as index 0 here.
  EXPECT_EQ(controller->Counter(3), nullptr);
  EXPECT_EQ(controller->Counter(), controller->Counter(0));
}

TEST_F(ControllerTest, TextFieldsKeepAtMost31Characters) {
  std::string const forty(40, 'x');
  controller->ImageName(forty.c_str());
  EXPECT_EQ(std::string(controller->ImageName()), forty.substr(0, 31));
  controller->DiskNotesFileName("NOTES");
  EXPECT_STREQ(controller->DiskNotesFileName(), "NOTES");
  // A null name is stored as an empty string, so readers still get a valid pointer.
  controller->ZipFileName(nullptr);
  EXPECT_STREQ(controller->ZipFileName(), "");
  std::string const long300(300, 't');
  controller->NewProjectTemplate(long300.c_str());
  // The template has a larger limit than the names above: 300 characters are cut to 256.
  EXPECT_EQ(std::string(controller->NewProjectTemplate()).size(), 256u);
}

TEST_F(ControllerTest, SmallQueries) {
  // The limit itself is excluded: 499999 is still a double click, 500000 is not.
  EXPECT_TRUE(controller->IsDoubleClick(499999));
  EXPECT_FALSE(controller->IsDoubleClick(500000));
  struct {
    int format;
    int bytes;
  } const formats[] = {{0, 2}, {1, 0}, {2, 3}, {3, 0}};
  // Formats 1 and 3 have no byte size and give 0, so a caller that divides by this value must
  // check it first.
  for (auto const& f : formats) {
    controller->Song()->AudioFormat(f.format);
    EXPECT_EQ(controller->AudioBytesPerSample(), f.bytes) << f.format;
  }
  // Instant record needs both arm mode 1 and the recording state. The three checks show that
  // either one alone is not enough.
  controller->Prefs()->ArmMode(1);
  EXPECT_FALSE(controller->IsInstantRecordMode());
  controller->State(Controller::kRecording, 0);
  EXPECT_TRUE(controller->IsInstantRecordMode());
  controller->Prefs()->ArmMode(0);
  EXPECT_FALSE(controller->IsInstantRecordMode());
}

TEST_F(ControllerTest, DiskConfigCommandSetsTheStateAndThePreference) {
  Start();
  controller->Prefs()->DiskConfig(4);
  // The preferences are saved at once; this engine has no system volume.
  EXPECT_EQ(controller->DiskConfig(2), ERR_NO_VOLUME);
  // The new configuration holds in both places even though the command returned the error from
  // saving.
  EXPECT_EQ(controller->DiskConfig(), 2);
  EXPECT_EQ(controller->Prefs()->DiskConfig(), 2);
  EXPECT_TRUE(log->Has("Saving state ..."));
  // No dirty bit is left either, despite that error.
  EXPECT_EQ(controller->DirtyMask(), 0u);
}

TEST_F(ControllerTest, TheEngineConfiguresDisksFromTheControllersPreferences) {
  Start();
  // The preferences are static in the engine and would carry over into later tests, so they are
  // copied here and restored at the end.
  RealQD6B::DiskPrefs const saved = RealQD6B::diskPrefs;
  controller->Prefs()->SingleDiskConfigID(2);
  controller->Prefs()->CustomTracksPerDisk(16);
  controller->Prefs()->CustomGroupMask(3, 0x24);
  controller->Prefs()->Seamless64k(1);
  // The preferences are set before this command because it is the step that passes them to the
  // engine.
  controller->DiskConfig(5);
  EXPECT_EQ(RealQD6B::diskPrefs.singleDiskConfigID, 2);
  EXPECT_EQ(RealQD6B::diskPrefs.customTracksPerDisk, 16);
  EXPECT_EQ(RealQD6B::diskPrefs.customGroupMask[3], 0x24);
  EXPECT_EQ(RealQD6B::diskPrefs.seamless64k, 1);
  RealQD6B::diskPrefs = saved;
}

TEST_F(ControllerTest, DiskConfigInfoAsksForTheRightVolume) {
  struct {
    int single;
    int askSave;
    int asked;
  } const cases[] = {{3, 0, 3}, {3, 1, -1}, {-1, 0, -1}, {0, 0, 0}};
  for (auto const& c : cases) {
    controller->Prefs()->SingleDiskConfigID(c.single);
    // 99 occurs in none of the cases, so an output that was not written shows up at once.
    engine->asked = 99;
    int single = 99, mirror = 99, bytes = 99;
    // The engine is asked about the single disk only when askSave is 0; otherwise it is asked with
    // -1. The configured disk is reported either way, so the third case row differs from the
    // second only in its preference.
    EXPECT_EQ(controller->DiskConfigInfo(&single, &mirror, &bytes, c.askSave), 0);
    EXPECT_EQ(single, c.single);
    EXPECT_EQ(mirror, -1);  // no mirroring without the file system
    EXPECT_EQ(bytes, 0);    // no volume mounted
    EXPECT_EQ(engine->asked, c.asked) << c.single << " " << c.askSave;
  }
}

// ---- track spaces ----

TEST_F(ControllerTest, TracksPerLogicalTrackAndCountsByRate) {
  engine->Cards(2);  // 48 tracks
  struct {
    long rate;
    int f;
    int logical;
    int zoomLevels;
  } const rates[] = {{44100, 1, 48, 0}, {48000, 1, 48, 0},  {88200, 2, 24, 0},
                     {96000, 2, 24, 0}, {176400, 4, 12, 0}, {192000, 4, 12, 0}};
  // With 48 channels the logical count is 48 / f: 48, 24 or 12. RequestMoreTracks gives that count
  // only when it is at most 24, so 96000 gives 24 while 48000 gives 0.
  for (auto const& r : rates) {
    controller->Song()->SampleRate(r.rate);
    EXPECT_EQ(controller->PhysicalTracksPerLogicalTrack(0), r.f) << r.rate;
    // A non-zero argument is taken as the rate itself, while 0 above means the song's rate.
    EXPECT_EQ(controller->PhysicalTracksPerLogicalTrack(static_cast<int>(r.rate)), r.f);
    EXPECT_EQ(controller->NumLogicalTracks(0), r.logical) << r.rate;
    EXPECT_EQ(controller->DisplayTrack(3), 3 * r.f) << r.rate;
    EXPECT_EQ(controller->VlmPlusAddZoomLevels(), r.zoomLevels) << r.rate;
    EXPECT_EQ(controller->RequestMoreTracks(), r.logical <= 24 ? r.logical : 0) << r.rate;
  }
  // The engine's meters group channels at the rate it runs: a song being
  // replaced on the controller task is never read from the timer task.
  unsigned int word = 0;
  // Saved so that the track counts checked at the end do not depend on what the rate changes do to
  // the mask.
  auto const installed = theQD6->InstalledAudioTracksMask();
  controller->Song()->SampleRate(96000);
  // The song is at 96000 while the engine runs at 48000, so a factor of 1 can only come from the
  // engine's rate.
  theQD6->SetSampleRate(48000, 48000, &word);
  EXPECT_EQ(QD6::TracksPerLogicalTrack(), 1);
  theQD6->SetSampleRate(96000, 48000, &word);
  EXPECT_EQ(QD6::TracksPerLogicalTrack(), 2);
  theQD6->SetSampleRate(48000, 48000, &word);
  theQD6->InstalledTracksMask(installed);
  controller->Song()->SampleRate(48000);
  EXPECT_EQ(controller->NumPhysicalTracks(), 48);
  EXPECT_EQ(controller->LocalValidTracks(), LogMask::AllTracks());
}

TEST_F(ControllerTest, MasksConvertByTheRate) {
  struct {
    long rate;
    LogMask logical;
    PhysMask physical;  // of the logical mask
    PhysMask partial;   // channels given
    LogMask partialLogical;
  } const cases[] = {
      // 1:1, all 48 tracks.
      {48000, LogMask(0x800001, 0x800001), PhysMask(0x800001, 0x800001), PhysMask(0x10, 0),
       LogMask(0x10, 0)},
      // Track 2 is channels 4 and 5; channel 4 alone is no track.
      {96000, LogMask(0x4, 0), PhysMask(0x30, 0), PhysMask(0x10, 0), LogMask()},
      // Track 23 is channels 46 and 47; channels 6 and 7 are track 3.
      {96000, LogMask(0x800000, 0), PhysMask(0, 0xC00000), PhysMask(0xC0, 0), LogMask(0x8, 0)},
      // Track 11 is channels 44 to 47; tracks 12 and up are ignored.
      {192000, LogMask(0x801800, 0xFFFFFF), PhysMask(0, 0xF00000), PhysMask(0xF0, 0x7),
       LogMask(0x2, 0)},
  };
  for (auto const& c : cases) {
    controller->Song()->SampleRate(c.rate);
    EXPECT_EQ(controller->Logical2PhysicalMask(c.logical), c.physical) << c.rate;
    // A track counts only when all its channels are set. At 192000 the second word's 0x7 is
    // channels 24 to 26, three of track 6's four, so it is dropped, while 0xF0 is the whole of
    // track 1.
    EXPECT_EQ(controller->Physical2LogicalMask(c.partial), c.partialLogical) << c.rate;
    // Back again, less what the rate cannot hold.
    LogMask held = c.logical;
    // Clears the tracks that do not exist at this rate. At 192000 that is 48 / 4 = 12 and up, so
    // 0x801800 keeps just track 11, 0x800.
    for (int t = BaseChannelMask::kTracks / controller->PhysicalTracksPerLogicalTrack(0);
         t < BaseChannelMask::kTracks; t++)
      held.ClearTrack(t);
    EXPECT_EQ(controller->Physical2LogicalMask(c.physical), held) << c.rate;
  }
}

TEST_F(ControllerTest, LinkFormGroupsChannelsByEachUnitsFactor) {
  struct : ControllerLink {
    // This count matters for factor 1. Slave 1 reports 0 here, yet its pairs still count in the
    // first case because its factor is 2.
    int ActiveSlaveNumLogicalTracks(int slave) const override { return slave == 2 ? 3 : 0; }
  } link;
  ControllerLink::Install(&link);
  // Each 24-channel word belongs to one unit, in the order of the four factors. In the quadruple
  // case the unit's channels 0 and 1 are half a group and drop out, while slave 1's channels 0 to
  // 3 form its first track, placed after the unit's six as track 6, 0x40.
  PhysMask const first(0x000003, 0x00000F);  // unit channels 0-1, slave 1 channels 0-3
  PhysMask const second(0x000005, 0x000001);
  struct {
    int f[4];
    LogMask expected;
  } const cases[] = {
      // unit 1:1 (48 tracks, capped at its 24 channels), then slave 1 by pairs.
      {{1, 2, 0, 0}, LogMask(0x000003, 0x000003)},
      // A group of factor 0 adds nothing: slave 2 (3 tracks, channels 0 and 2)
      // follows the unit's 12 pairs at once.
      {{2, 0, 1, 0}, LogMask(0x005001, 0)},
      // Quadruples: 6 tracks a group.
      {{4, 4, 0, 0}, LogMask(0x000040, 0)},
      // Slave 3 with factor 1 and no track count.
      {{0, 0, 0, 1}, LogMask()},
  };
  controller->Song()->SampleRate(48000);
  for (auto const& c : cases) {
    EXPECT_EQ(controller->Physical2LogicalMask(first, second, c.f[0], c.f[1], c.f[2], c.f[3]),
              c.expected)
        << c.f[0] << c.f[1] << c.f[2] << c.f[3];
  }
  // The link is a local object, so it is uninstalled before it goes out of scope and leaves a
  // dangling pointer.
  ControllerLink::Install(nullptr);
}

TEST_F(ControllerTest, ArmGroupingNeedsTheLinkMaster) {
  struct Link : ControllerLink {
    bool IsMaster() const override { return master; }
    // Only slave 1's factor varies; the other slaves stay at one channel per track.
    int PhysicalToLogicalTrackCount(int slave) const override { return slave == 1 ? slaveF : 1; }
    bool master = false;
    int slaveF = 1;
  } link;
  ControllerLink::Install(&link);
  struct {
    bool master;
    long rate;
    int slaveF;
    int grouping;
    bool mode0, mode1, compact;
  } const cases[] = {
      {false, 48000, 2, 1, false, false, false},  // alone: never
      {true, 48000, 1, 1, true, false, false},    // master, all units 1:1
      {true, 96000, 1, 1, false, true, true},     // this unit pairs its channels
      {true, 48000, 2, 1, true, true, true},      // slave 1 pairs its channels
      {true, 48000, 2, 0, true, true, false},     // grouping preference off
  };
  // Both modes need the master. Mode 0 also needs this unit to be 1:1, and mode 1 needs at least
  // one unit that groups channels, so the fourth case allows both. Compact grouping is mode 1
  // combined with the preference.
  for (auto const& c : cases) {
    link.master = c.master;
    link.slaveF = c.slaveF;
    controller->Song()->SampleRate(c.rate);
    controller->Prefs()->TrkArmGrouping(c.grouping);
    EXPECT_EQ(controller->IsTrackArmGroupingAllowed(0), c.mode0) << c.master << c.rate << c.slaveF;
    EXPECT_EQ(controller->IsTrackArmGroupingAllowed(1), c.mode1) << c.master << c.rate << c.slaveF;
    EXPECT_EQ(controller->IsCompactGroupingOnAndAllowed(), c.compact) << c.grouping;
    EXPECT_FALSE(controller->IsTrackArmGroupingAllowed(2));
  }
  ControllerLink::Install(nullptr);
}

TEST_F(ControllerTest, TheEngineQueuesCopiesOfRecordedRegions) {
  ::Region recorded(SampleNumber(100), FileID(), SampleNumber(0), SampleNumber(50));
  // Counted after the local region exists, so every difference from here on is a copy made by the
  // engine.
  int const before = ::Region::GlobalCount();
  engine->AddNewRegion(&recorded, 4, 0x10003);
  EXPECT_EQ(engine->IsNewRegions(), 1);
  EXPECT_EQ(::Region::GlobalCount(), before + 1);
  ::Region* got = nullptr;
  int track = -1;
  unsigned fade = 0;
  engine->GetNewRegion(&got, &track, &fade);
  ASSERT_NE(got, nullptr);
  EXPECT_NE(got, &recorded);
  EXPECT_EQ(track, 4);
  EXPECT_EQ(got->TempTrack(), 4);
  // Of 0x10003 the region keeps 3; the upper bit does not reach the fade.
  EXPECT_EQ(got->TempFade(), 3);
  EXPECT_EQ(got->StartSample(), recorded.StartSample());
  // The region taken from the queue belongs to the caller, who must delete it or the final count
  // would be one too high.
  delete got;
  engine->AddNewRegion(&recorded, 1, 0);
  // Unlike a fetched region, one still queued is freed by the reset, which brings the count back
  // to its start.
  engine->ResetNewRegions();
  EXPECT_EQ(::Region::GlobalCount(), before);
}

TEST_F(ControllerTest, TheEngineSlipsWithinTheControllersLargestSlip) {
  RealQD6B boards;
  boards.InstalledTracksMask(PhysMask(0x3, 0));
  int forward = 0, reverse = 0;
  controller->MaxSlipSamples(4000);
  boards.CheckSlip(PhysMask(0x1, 0), 1, &forward, &reverse);
  // The maximum is split evenly between the two directions, 4000 / 2 = 2000 each.
  EXPECT_EQ(forward, 2000);
  EXPECT_EQ(reverse, 2000);
  controller->MaxSlipSamples(0);
  // With no slip allowed, the requested channel comes back in the returned mask.
  EXPECT_EQ(boards.CheckSlip(PhysMask(0x1, 0), 1, &forward, &reverse), PhysMask(0x1, 0));
}

TEST_F(ControllerTest, TheBoardsEngineFilesFromTheSongAndTheProjectData) {
  RealQD6B::FileHooks const& hooks = RealQD6B::fileHooks;
  ASSERT_NE(hooks.sampleRate, nullptr);
  controller->Song()->SampleRate(96000);
  // The hook reads the song when it is called, so it gives the rate set one line earlier.
  EXPECT_EQ(hooks.sampleRate(), 96000);
  controller->Song()->AudioFormat(2);
  EXPECT_EQ(hooks.bytesPerSample(), 3);
  controller->Prefs()->CurProject(12);
  EXPECT_EQ(hooks.curProject(), 12);
  // Bit 0 is checked to be clear first, so that the hook alone can have set it below.
  EXPECT_EQ(controller->DirtyMask() & 1u, 0u);
  hooks.projectDirty();
  EXPECT_EQ(controller->DirtyMask() & 1u, 1u);

  ::Region region(SampleNumber(0), FileID(0x123), SampleNumber(0), SampleNumber(10));
  EXPECT_EQ(hooks.regionFile(&region), FileID(0x123));
  // This writes to the region itself, not to a copy, as the read below shows.
  hooks.setRegionFile(&region, FileID(0x456));
  EXPECT_EQ(region.File(), FileID(0x456));
  FileMap map;
  hooks.mapFile(&map, 5, 9);
  unsigned long mapped = 0;
  // Lookup returns 1 when it finds the entry and writes the mapped number through the pointer.
  EXPECT_EQ(map.Lookup(5, &mapped), 1);
  EXPECT_EQ(mapped, 9ul);
  EXPECT_NE(hooks.markClusters, nullptr);
}

TEST_F(ControllerTest, TheWaveformStoreSeesTheModelsRegionsAndMaps) {
  QD6WaveHooks const& hooks = QD6::waveHooks;
  ASSERT_NE(hooks.span, nullptr);
  ::Region region(SampleNumber(200), FileID(0x11), SampleNumber(0), SampleNumber(40));
  WaveSpan span;
  // Asserted, since the span's fields are compared only if the hook filled them.
  ASSERT_TRUE(hooks.span(&region, &span));
  EXPECT_EQ(span.start, region.StartSample());
  EXPECT_EQ(span.length, region.Length());
  FileMap map;
  map.Add(3, 8);
  unsigned long mapped = 0;
  // The hook passes on both the found result and the mapped number of the model's own map.
  EXPECT_EQ(hooks.fileMapLookup(&map, 3, &mapped), 1);
  EXPECT_EQ(mapped, 8ul);
}

}  // namespace controller_state_test
