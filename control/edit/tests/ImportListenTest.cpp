// Import of an audio file entry onto a track or into the clipboard, and
// listening to the clipboard from the song's start, through the
// controller's queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XfadeTimes.h"
#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Clipboard.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"

namespace controltest {
namespace {

using regiontest::Describe;
using regiontest::Fill;

// The rate spread of the controller tests on an edit grid of 16.
class GridRateAudio : public RateAudio {
 public:
  SampleNumber EditBoundary(SampleNumber s, int mode) const override {
    // The remainder is made non-negative before it is subtracted, so negative samples also round
    // down: -5 % 16 is -5, +16 and % 16 give 11, and -5 - 11 is -16. Mode 1 then steps up to 0.
    long long const v = s.Sample(), down = v - (v % 16 + 16) % 16;
    return SampleNumber(mode == 1 && down != v ? down + 16 : down);
  }
};

// Counts what reaches the engine. List changes still go on to QD6, because the listening test
// reads the loaded lists back through theQD6.
class ListenEngine : public RecordingEngine {
 public:
  int SetRegionList(int track, ::RegionList* list) override {
    if (list != nullptr) loaded.push_back(track);
    return QD6::SetRegionList(track, list);
  }
  int UpdateVolumes() override { return ++updates, 0; }
  std::vector<int> loaded;
  int updates = 0;
};

class ImportListenTest : public TransportTest {
 protected:
  // One engine under two pointers: recorder is the fixture's, engine2 gives the tests the counters
  // without a cast.
  CountingEngine* MakeEngine() override { return recorder = engine2 = new ListenEngine; }
  void SetUp() override {
    TransportTest::SetUp();
    // Destroys the old audio object before the new one is constructed. Assignment alone would
    // build the new one first and run the old destructor last.
    audio.reset();
    audio = std::make_unique<GridRateAudio>();
    controller->Prefs()->ImportDestination(0);
  }
  void TearDown() override {
    // Comes before the base teardown because Clip() is reached through the controller.
    Clip()->Reset(SampleNumber(0));
    TransportTest::TearDown();
  }
  Clipboard* Clip() { return controller->System()->Clip(); }
  RegionList* Track(int t) { return controller->Song()->RegionList(t); }
  static DirEntry Entry(char const* name, unsigned long bytes) {
    DirEntry e{};
    e.SetFilename(name);
    e.Size(bytes);
    return e;
  }
  static unsigned long Bytes(long long samples) {
    return static_cast<unsigned long>(FileSystem::Samples2Bytes(SampleNumber(samples)));
  }
  // Takes an unbiased position and biases it here. The entry is a copy and the position a local,
  // so whatever the controller writes to either is dropped.
  int Import(DirEntry e, int track, long long at, int normalise = 0) {
    SampleNumber where = SampleNumber(at).Bias();
    return controller->ImportEntry(&e, track, &where, normalise);
  }

  ListenEngine* engine2 = nullptr;
};

TEST_F(ImportListenTest, RefusedImportsChangeNothing) {
  Fill(Track(0), {{0, 4800, 1, 0}});
  struct Case {
    char const* what;
    unsigned long bytes;
    // Counted from 0, while the log line counts from 1: 24 is reported as track 25 and -1 as track
    // 0.
    int track;
    int result;
    char const* line;
  } const cases[] = {
      {"empty file", 0, 0, 22, "can't import zero length file 0000ABCD.SND"},
      {"shorter than the edit grid", Bytes(15), 0, 22,
       "can't import zero length file 0000ABCD.SND"},
      {"track 25", Bytes(4800), 24, 62, "can't import 0000ABCD.SND to track 25"},
      {"no track", Bytes(4800), -1, 62, "can't import 0000ABCD.SND to track 0"},
  };
  // 0 imports onto the song's track, 1 into the clipboard; the refusals must be the same for both.
  for (int destination : {0, 1}) {
    controller->Prefs()->ImportDestination(destination);
    for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      std::string const before = Describe(*Track(0));
      EXPECT_EQ(Import(Entry("0000ABCD.SND", c.bytes), c.track, 0), c.result);
      EXPECT_EQ(Describe(*Track(0)), before);
      EXPECT_EQ(Clip()->TrackMask().IsZero(), true);
      EXPECT_EQ(Clip()->Length().Sample(), 0);
      // At least one, since the log is not cleared between cases and two of them expect the same
      // line.
      EXPECT_GE(Lines(c.line), 1);
    }
  }
  EXPECT_EQ(engine2->updates, 0);
}

TEST_F(ImportListenTest, ImportLaysTheFileOnTheTrackAsOneRegion) {
  Fill(Track(3), {{0, 48000, 1, 0}});
  // The length is worked back from the bytes, which are all the entry carries, and cut to the grid
  // of 16: 9605 samples give 600 * 16 = 9600.
  long long const n = FileSystem::Bytes2Samples(Bytes(9600 + 5)).Sample() / 16 * 16;
  EXPECT_EQ(Import(Entry("0000ABCD.SND", Bytes(9600 + 5)), 3, 4800), 0);
  // Describe writes start+length:file@offset, with the file in hex. The import replaces what it
  // covers and shifts nothing: with n = 9600 the tail starts at 14400, still at offset 14400 of
  // file 1, and is 48000 - 14400 = 33600 long.
  EXPECT_EQ(Describe(*Track(3)),
            "0+4800:1@0 4800+" + std::to_string(n) + ":abcd@0 " + std::to_string(4800 + n) + "+" +
                std::to_string(48000 - 4800 - n) + ":1@" + std::to_string(4800 + n));
  EXPECT_EQ(Track(3)->ContainsEdits(), 1);
  EXPECT_EQ(engine2->updates, 1);
  EXPECT_NE(controller->DirtyMask() & 3u, 0u);
  // A name that is not a file identifier imports file 0.
  EXPECT_EQ(Import(Entry("TAKE.WAV", Bytes(4800)), 5, 0), 0);
  EXPECT_EQ(Describe(*Track(5)), "0+4800:0@0");
}

// Two imports into the clipboard's track at 0 and 5 s: the clipboard covers
// both regions, and carries no extra crossfade material.
TEST_F(ImportListenTest, ImportsIntoTheClipboardExtendItToCoverThem) {
  controller->Prefs()->ImportDestination(1);
  // Set beforehand so that the 0 expected below can only come from the imports.
  Clip()->HasExtraXfadeData(1);
  EXPECT_EQ(Import(Entry("00000010.SND", Bytes(48000)), 0, 0), 0);
  EXPECT_EQ(Clip()->Length().Sample(), 48000);
  EXPECT_EQ(Import(Entry("00000011.SND", Bytes(48000)), 0, 5 * 48000), 0);
  EXPECT_EQ(Describe(*Clip()->List(0)), "0+48000:10@0 240000+48000:11@0");
  // The length runs to the end of the last region, gap included: 240000 + 48000 = 288000.
  EXPECT_EQ(Clip()->Length().Sample(), 6 * 48000);
  EXPECT_EQ(Clip()->HasExtraXfadeData(), 0);
  EXPECT_TRUE(Track(0)->IsEmpty());
  // Normalised, a list starts after the longest crossfade material.
  long long const c = M_XfadeTime2Count(9999, controller->SampleRate());
  // The 7 s asked for do not count when normalising: the region lands at c.
  EXPECT_EQ(Import(Entry("00000012.SND", Bytes(4800)), 1, 7 * 48000, 1), 0);
  EXPECT_EQ(Describe(*Clip()->List(1)), std::to_string(c) + "+4800:12@0");
}

// Listening plays the clipboard's lists from the song's start and gives
// them back exactly; the song's lists return to the engine. A slave of a
// broadcasting link leaves the transport to its master.
TEST_F(ImportListenTest, ListenPlaysTheClipboardAndPutsEverythingBack) {
  long long const c = M_XfadeTime2Count(9999, 48000);
  Clip()->SourceSampleRate(48000);
  Clip()->Length(SampleNumber(48000));
  auto* list = new RegionList(10);
  Fill(list, {{c, 24000, 0x20, 0}, {c + 24000, 24000, 0x21, 0}});
  Clip()->List(2, list);
  Fill(Track(0), {{0, 96000, 1, 0}});
  controller->Song()->StartTime(SampleNumber(4800).Bias());
  std::string const clip = Describe(*list);
  // Each region moves by 4800 - c, from the clipboard's lead-in to the song's start: c becomes
  // 4800 and c + 24000 becomes 28800.
  std::string const listening = "4800+24000:20@0 28800+24000:21@0";
  FakeLink link;
  ControllerLink::Install(&link);
  for (bool slave : {false, true}) {
    SCOPED_TRACE(slave ? "link slave" : "alone");
    link.slave = link.broadcast = slave;
    link.parameters.clear();
    controller->CurSample(SampleNumber(30000).Bias());

    EXPECT_EQ(controller->Listen(1), 0);
    // The engine gets the clipboard's own list, not a copy, so the shift is made in place and has
    // to be undone exactly when listening ends.
    EXPECT_EQ(theQD6->RegionList(2), list);
    EXPECT_EQ(theQD6->RegionList(0), nullptr) << "only the clipboard plays";
    EXPECT_EQ(Describe(*list), listening);
    EXPECT_EQ(controller->WavesFromClip(), 1);
    // A slave still has its lists swapped and shifted; only the transport stays put.
    EXPECT_EQ(controller->State(), slave ? Controller::kStopped : Controller::kPlaying);
    // A second listen does not move the lists again.
    EXPECT_EQ(controller->Listen(1), 0);
    EXPECT_EQ(Describe(*list), listening);

    EXPECT_EQ(controller->Listen(0), 0);
    EXPECT_EQ(Describe(*list), clip);
    EXPECT_EQ(controller->WavesFromClip(), 0);
    EXPECT_EQ(controller->State(), Controller::kStopped);
    EXPECT_EQ(theQD6->RegionList(0), Track(0));
    EXPECT_EQ(controller->Song()->StartTime().Sample(), SampleNumber(4800).Bias().Sample());
    EXPECT_EQ(controller->CurSample().Sample(), SampleNumber(30000).Bias().Sample());
    // The repeated Listen(1) is announced again although it moves no list. The second Listen(0)
    // comes after this check.
    std::vector<std::string> const told = {"23:1,0", "23:1,0", "23:0,0"};
    EXPECT_EQ(link.parameters, slave ? std::vector<std::string>() : told);
    // Off again moves nothing.
    EXPECT_EQ(controller->Listen(0), 0);
    EXPECT_EQ(Describe(*list), clip);
  }
  // The link is a local, so it is uninstalled before it goes out of scope. The checks above are
  // EXPECTs, which carry on after a failure; an ASSERT would return past this line.
  ControllerLink::Install(nullptr);
}

}  // namespace
}  // namespace controltest
