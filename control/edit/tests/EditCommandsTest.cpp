// The edit commands end to end on recorded audio: files on a FAT image, their
// samples on the simulated board, crossfades rendered by it. After each edit
// what the tracks play is compared with the result computed from the
// recorded pattern, bit for bit outside the crossfades; undo then gives the
// whole region lists back. Bad input changes neither the song nor its undo
// ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EditCommands.h"
#include "MorvuSwitches.h"
#include "EditUndo.h"
#include "EditSongFixture.h"
#include "SongEditHost.h"
#include "engine/WaveFormCache.h"
#include "model/Clipboard.h"
#include "model/FileMap.h"
#include "model/ControllerHooks.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"

namespace fadetest {
namespace {

using regiontest::Describe;

class EditTestHost : public SongEditHost {
 public:
  int PhysicalTracksPerLogicalTrack() override { return perLogical; }
  void Progress(LongOpBlock* block, char const* text) override {
    progress.push_back(text);
    blocks.push_back(block);
  }
  int perLogical = 1;
  std::vector<std::string> progress;
  std::vector<LongOpBlock*> blocks;
};

constexpr long long kXfade = 256;

class EditCommandsTest : public EditSongTest {
 public:
  void SetUp() override {
    FadeFileTest::SetUp();
    StartSong("EDIT", host);
    RecordTwo();
    LayTwo();
    NPEData* npe = system.NPE();
    npe->EditXfadeCount(kXfade);
    npe->FromTracks(PhysMask(1, 0));
    npe->ToTracks(PhysMask(2, 0));
  }
  void TearDown() override {
    // The clipboard's regions count as live too.
    system.Clip()->Reset(SampleNumber(0));
    EndSong();
    FadeFileTest::TearDown();
  }
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

  void Range(long long from, long long to) {
    system.NPE()->FromStart(SampleNumber(from));
    system.NPE()->FromEnd(SampleNumber(to));
  }
  std::string Lists() {
    return Describe(*song->RegionList(0)) + " | " + Describe(*song->RegionList(1));
  }
  std::string Ring() {
    std::string out = std::to_string(song->UndoLevel());
    for (int l = 0; l < song->UndoDimension(); l++)
      out += "," + std::to_string(song->UndoOperation(l));
    return out;
  }

  // Compares what track t plays over the recordings' span (and beyond) with
  // expect(p), skipping the crossfade windows around the joins.
  void ExpectPlays(int t, std::function<int32_t(long long)> expect, std::vector<long long> joins) {
    ExpectPlayed(*song, t, X0 - 4 * S, (kClusters + 12) * S, X0, kXfade, expect, joins);
  }
  EditTestHost host;
  EditUndo undo{&host};
  EditCommands edits{&host, &undo};
};

TEST_F(EditCommandsTest, EditsAtBoundariesAcrossGapsAndTracksPlayTheExpectedAudio) {
  long long const from = X0 + 2 * S + 96, to = X0 + 4 * S + 304, len = to - from;  // on the grid
  long long const T = X0 + 7 * S + 48;  // a destination inside track 1's audio
  struct Case {
    char const* what;
    std::function<void(EditCommandsTest&)> setup;
    std::function<int(EditCommands&)> edit;
    std::function<int32_t(long long)> track0, track1;
    std::vector<long long> joins0, joins1;
  } const cases[] = {
      {"erase",
       nullptr,
       [](EditCommands& e) { return e.DoNPEErase(); },
       [=](long long p) { return p >= from && p < to ? 0 : A(p); },
       B,
       {from, to},
       {}},
      {"erase at region starts, across a gap",
       [](EditCommandsTest& f) {
         f.song->RegionList(0)->DestroyAll();
         f.Lay(0, X0, f.a, 0, 5 * S);
         f.Lay(0, X0 + 6 * S, f.a, 6 * S, 6 * S);
         f.Range(X0 + 5 * S, X0 + 6 * S + 496);
       },
       [](EditCommands& e) { return e.DoNPEErase(); },
       [](long long p) { return p >= X0 + 5 * S && p < X0 + 6 * S + 496 ? 0 : A(p); },
       B,
       {X0 + 5 * S, X0 + 6 * S + 496},
       {}},
      {"cut",
       nullptr,
       [](EditCommands& e) { return e.DoNPECut(); },
       [=](long long p) { return p < from ? A(p) : A(p + len); },
       B,
       {from},
       {}},
      {"insert",
       nullptr,
       [](EditCommands& e) { return e.DoNPEInsert(); },
       [=](long long p) { return p < from ? A(p)
                                 : p < to ? 0
                                          : A(p - len); },
       B,
       {from, to},
       {}},
      {"loop twice, overwriting",
       [](EditCommandsTest& f) {
         f.system.NPE()->LoopCount(2);
         f.system.NPE()->EditMode(1);
       },
       [](EditCommands& e) { return e.DoNPELoop(); },
       [=](long long p) {
         return p >= from && p < to + 2 * len ? A(from + (p - from) % len) : A(p);
       },
       B,
       {from, to, to + len, to + 2 * len},
       {}},
      {"move to another track, overwriting",
       [=](EditCommandsTest& f) {
         f.system.NPE()->ToStart(SampleNumber(T));
         f.system.NPE()->EditMode(1);
       },
       [](EditCommands& e) { return e.DoNPEMove(); },
       [=](long long p) { return p >= from && p < to ? 0 : A(p); },
       [=](long long p) { return p >= T && p < T + len ? A(from + p - T) : B(p); },
       {from, to},
       {T, T + len}},
      {"copy, then paste into another track",
       [=](EditCommandsTest& f) {
         ASSERT_EQ(f.edits.DoNPECopy(), 0);
         f.system.NPE()->PointCount(0);
         f.system.NPE()->AddPoint(SampleNumber(T), 0);
         f.system.NPE()->EditMode(0);
       },
       [](EditCommands& e) { return e.DoNPEPaste(); },
       A,
       [=](long long p) { return p < T         ? B(p)
                                 : p < T + len ? A(from + p - T)
                                               : B(p - len); },
       {},
       {T, T + len}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    for (int t = 0; t < 2; t++) song->RegionList(t)->DestroyAll();
    Lay(0, X0, a, 0, kClusters * S);
    Lay(1, X0, b, 0, kClusters * S);
    Range(from, to);
    if (c.setup) c.setup(*this);
    std::string const before = Lists();
    int const level = song->UndoLevel();
    ASSERT_EQ(c.edit(edits), 0);
    EXPECT_EQ(Fade::QueuedCount(), 0);
    EXPECT_EQ(host.editFlag, 2);
    EXPECT_EQ(song->RegionList(0)->Integrity(1, 0, 0, nullptr), 1);
    EXPECT_EQ(song->RegionList(1)->Integrity(1, 0, 0, nullptr), 1);
    ExpectPlays(0, c.track0, c.joins0);
    ExpectPlays(1, c.track1, c.joins1);
    // The level the edit opened gives both lists back whole, and redo the
    // edit again.
    EXPECT_NE(song->UndoLevel(), level);
    std::string const after = Lists();
    ASSERT_EQ(undo.DoUndoEdit(), 0);
    EXPECT_EQ(Lists(), before);
    ASSERT_EQ(undo.DoRedoEdit(), 0);
    EXPECT_EQ(Lists(), after);
    ASSERT_EQ(undo.DoUndoEdit(), 0);
    system.NPE()->LoopCount(0);
    system.NPE()->EditMode(0);
  }
}

// With waveforms on, each edit mirrors itself into the track's overview
// bytes (one per 512 samples; the crossfade here is under one byte).
TEST_F(EditCommandsTest, EditsKeepTheWaveformOverviewInStep) {
  auto const savedProbe = WaveFormCache::installedMemory;
  WaveFormCache::installedMemory = [] { return 256ul << 20; };
  ASSERT_EQ(waveFormCache.AllocateTrackBuffers(0, 32768, 1), 1);  // waveforms on
  waveFormCache.Reset();
  int const s0 = static_cast<int>((X0 - kBias) / 512);
  int const n = static_cast<int>(kClusters * S / 512);
  for (int i = 0; i < n; ++i)
    *waveFormCache.TrackWaveData(0, s0 + i) = static_cast<unsigned char>(10 + i);
  waveFormCache.ResetLastAudibleIndex(0, SampleNumber(X0 + (n - 1) * 512));
  auto bytes = [](int from, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(*waveFormCache.TrackWaveData(0, from + i));
    return out;
  };
  Range(X0 + 4 * 512, X0 + 8 * 512);
  ASSERT_EQ(edits.DoNPEErase(), 0);
  EXPECT_EQ(bytes(s0, 10), (std::vector<int>{10, 11, 12, 13, 255, 255, 255, 255, 18, 19}));
  Range(X0 + 8 * 512, X0 + 12 * 512);
  ASSERT_EQ(edits.DoNPECut(), 0);
  EXPECT_EQ(bytes(s0 + 6, 4), (std::vector<int>{255, 255, 22, 23})) << "the tail moved up";
  EXPECT_EQ(bytes(s0 + n - 4, 4), (std::vector<int>{255, 255, 255, 255})) << "its end cleared";
  Range(X0 + 2 * 512, X0 + 4 * 512);
  ASSERT_EQ(edits.DoNPEInsert(), 0);
  EXPECT_EQ(bytes(s0, 6), (std::vector<int>{10, 11, 255, 255, 12, 13})) << "a silent gap opened";
  waveFormCache.DeleteTrackBuffers();
  waveFormCache.MakeInactive();
  WaveFormCache::installedMemory = savedProbe;
}

TEST_F(EditCommandsTest, ALoopShowsEachRepetitionOnTheProgressBlock) {
  Range(X0 + 2 * S, X0 + 3 * S);
  system.NPE()->LoopCount(3);
  system.NPE()->FromTracks(PhysMask(2, 0));
  int token = 0;  // the block is the dialog's; the edit only hands it on
  LongOpBlock* const block = reinterpret_cast<LongOpBlock*>(&token);
  for (int const perLogical : {1, 2}) {
    SCOPED_TRACE(perLogical);
    host.perLogical = perLogical;
    host.progress.clear();
    host.blocks.clear();
    ASSERT_EQ(edits.DoNPELoop(block), 0);
    // The loop runs on track 2 (index 1): with two channels a track, logical track 1.
    std::string const track = perLogical == 1 ? "02" : "01";
    EXPECT_EQ(host.progress, (std::vector<std::string>{" TRACK " + track + " 01/03 ",
                                                       " TRACK " + track + " 02/03 ",
                                                       " TRACK " + track + " 03/03 "}));
    EXPECT_EQ(host.blocks, std::vector<LongOpBlock*>(3, block));
    ASSERT_EQ(undo.DoUndoEdit(), 0);
  }
  // With the edit debugging on, each step's list is dumped: the track
  // before and after every repetition, the copy, the looped piece and each
  // repetition's duplicate.
  int const savedDebug = MORVU_mungeDebug;
  MORVU_mungeDebug = 1;
  log->Clear();
  ASSERT_EQ(edits.DoNPELoop(nullptr), 0);
  MORVU_mungeDebug = savedDebug;
  EXPECT_EQ(log->Count("Dumping TRACK ("), 4) << log->Text();
  EXPECT_EQ(log->Count("Dumping LIST ("), 1);
  EXPECT_EQ(log->Count("Dumping LOOPLIST ("), 1);
  EXPECT_EQ(log->Count("Dumping DUPLIST ("), 3);
  ASSERT_EQ(undo.DoUndoEdit(), 0);
  system.NPE()->LoopCount(0);
}

TEST_F(EditCommandsTest, BadInputGivesItsResultAndChangesNothing) {
  struct Case {
    char const* what;
    std::function<void(EditCommandsTest&)> setup;
    std::function<int(EditCommands&)> edit;
    int result;
  } const cases[] = {
      {"empty range", [](EditCommandsTest& f) { f.Range(X0 + S, X0 + S); },
       [](EditCommands& e) { return e.DoNPECut(); }, 0},
      {"reversed range", [](EditCommandsTest& f) { f.Range(X0 + 2 * S, X0 + S); },
       [](EditCommands& e) { return e.DoNPEErase(); }, 0},
      {"past the end of the time line",
       [](EditCommandsTest& f) {
         long long const end = theQD6->LastValidSample().Sample();
         f.Range(end + S, end + 2 * S);
       },
       [](EditCommands& e) { return e.DoNPEInsert(); }, 0},
      {"no disk space", [](EditCommandsTest& f) { f.engine.freeKb = 0; },
       [](EditCommands& e) { return e.DoNPECopy(); }, -1},
      {"no disk space for a move",
       [](EditCommandsTest& f) {
         f.engine.freeKb = 0;
         f.system.NPE()->ToStart(SampleNumber(X0 + 8 * S));
       },
       [](EditCommands& e) { return e.DoNPEMove(); }, -1},
      {"empty clipboard",
       [](EditCommandsTest& f) { f.system.NPE()->AddPoint(SampleNumber(X0 + 3 * S), 0); },
       [](EditCommands& e) { return e.DoNPEPaste(); }, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Range(X0 + S, X0 + 3 * S);
    engine.freeKb = 1u << 30;
    c.setup(*this);
    std::string const lists = Lists(), ring = Ring();
    SampleNumber const clipLength = system.Clip()->Length();
    long long const free = FreeClusters();
    EXPECT_EQ(c.edit(edits), c.result);
    EXPECT_EQ(Lists(), lists);
    EXPECT_EQ(Ring(), ring);
    EXPECT_EQ(system.Clip()->Length().Sample(), clipLength.Sample());
    EXPECT_EQ(FreeClusters(), free);
    EXPECT_EQ(host.editFlag, 0);
  }
}

// An interactive slide is one undo level: each slide starts again from the
// track as the slide start saved it, so two slides play as one to the last
// place, and undo gives the track from before the slide start back.
TEST_F(EditCommandsTest, SlidesWithinOneLevelPlayAsOneSlideToTheLastPlace) {
  long long const from = X0 + 3 * S, to = X0 + 5 * S + 512;
  long long const shift = 2 * S + 64;
  Range(from, to);
  std::string const before = Lists();
  int const level = song->UndoLevel();
  ASSERT_EQ(edits.DoNPESlideStart(), 0);
  int const slideLevel = song->UndoLevel();
  EXPECT_NE(slideLevel, level);
  EXPECT_EQ(song->UndoOperation(slideLevel), 8);
  system.NPE()->SlideTime(S / 2);
  ASSERT_EQ(edits.DoNPESlide(), 0);
  system.NPE()->SlideTime(static_cast<int>(shift));
  ASSERT_EQ(edits.DoNPESlide(), 0);
  EXPECT_EQ(song->UndoLevel(), slideLevel);
  EXPECT_EQ(system.NPE()->ToStart().IsInvalid(), true) << "ToStart restored";
  // The range leaves silence behind and plays shift later over A.
  ExpectPlays(0,
              [=](long long p) {
                if (p >= from + shift && p < to + shift) return A(p - shift);
                return p >= from && p < to ? 0 : A(p);
              },
              {from, to, from + shift, to + shift});
  ASSERT_EQ(undo.DoUndoEdit(), 0);
  EXPECT_EQ(Lists(), before);
}

// A gain change lays the engine's rendering over the range with crossfades
// at both ends; with both gains 0 it changes nothing and opens no level.
TEST_F(EditCommandsTest, GainChangeLaysTheRenderingOverTheRange) {
  long long const from = X0 + 3 * S + 32, to = X0 + 6 * S + 480;
  Range(from, to);
  std::string const before = Lists();
  ASSERT_EQ(edits.DoNPEGainChange(), 0);
  EXPECT_EQ(Lists(), before);
  EXPECT_TRUE(engine.gains.empty());
  EXPECT_EQ(song->UndoList(song->UndoLevel(), 0), nullptr) << "no copy of the track saved";

  system.NPE()->GainStart(0);
  system.NPE()->GainEnd(-600);
  ASSERT_EQ(edits.DoNPEGainChange(), 0);
  ASSERT_EQ(engine.gains.size(), 1u);
  EXPECT_DOUBLE_EQ(engine.gains[0].first, 0.0);
  EXPECT_DOUBLE_EQ(engine.gains[0].second, -6.0);
  ExpectPlays(0, [=](long long p) { return p >= from && p < to ? A(p) / 2 : A(p); }, {from, to});
  ExpectPlays(1, B, {});
  ASSERT_EQ(undo.DoUndoEdit(), 0);
  EXPECT_EQ(Lists(), before);
}

// Reclaim on the disk image: the end of a file that no list uses any more
// is cut off, files only a cleared level used are deleted, and rendered
// files nothing refers to go.
TEST_F(EditCommandsTest, ReclaimFreesExactlyTheClustersNothingUses) {
  song->UndoDimension(1);
  std::string const fileA = "AUDIO/" + DiskEngine::Name(a).substr(7);
  std::string const fileB = "AUDIO/" + DiskEngine::Name(b).substr(7);
  // Erasing the last four clusters of track 0: its level still holds them.
  Range(X0 + 8 * S, X0 + 12 * S);
  ASSERT_EQ(edits.DoNPEErase(), 0);
  EXPECT_EQ(ShownChain(fileA).size(), size_t(kClusters));
  // The next edit clears that level: the tail of A goes, the rest stays.
  Range(X0 + S, X0 + 2 * S);
  system.NPE()->FromTracks(PhysMask(2, 0));
  long long const before = FreeClusters();
  ASSERT_EQ(edits.DoNPEErase(), 0);
  // A's clusters up to the last one track 0 still plays (the fade at the
  // erase's start may have taken over the one before it).
  long long kept = 0;
  for (RegionList::Position p = song->RegionList(0)->GetHeadPosition(); p != nullptr;) {
    Region const* r = song->RegionList(0)->GetNext(p);
    if (r->File().ID() == a.ID())
      kept = std::max(kept, (r->FileOffset().Sample() + r->Length().Sample() - 1) / S + 1);
  }
  EXPECT_GE(kept, 7);
  EXPECT_LE(kept, 8);
  EXPECT_EQ(ShownChain(fileA).size(), size_t(kept));
  AudioFile* f = engine.Open(a);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), FileSystem::Samples2Bytes(SampleNumber(kept * S)));
  delete f;
  // What the image gained is A's tail less the second edit's fade files.
  std::vector<unsigned long> rendered;
  for (RegionList::Position p = song->RegionList(1)->GetHeadPosition(); p != nullptr;) {
    Region const* r = song->RegionList(1)->GetNext(p);
    if (r->File().ID() != b.ID()) rendered.push_back(r->File().ID());
  }
  EXPECT_EQ(FreeClusters() - before, kClusters - kept - static_cast<long long>(rendered.size()));

  // Track 1 emptied: B is used only by the level, which its clearing
  // deletes; the fade files are used by nothing and go with the map.
  song->RegionList(1)->DestroyAll();
  long long const beforeClear = FreeClusters();
  undo.SmartUndo(song, 0);
  song->UndoReset(0);
  EXPECT_EQ(FreeClusters() - beforeClear, kClusters);
  EXPECT_EQ(engine.Open(b), nullptr) << "B deleted";
  FileMap map(0);
  for (unsigned long id : rendered) map.Add(id, id);
  map.Add(a.ID(), a.ID());  // still used by track 0: kept
  long long const beforeDelete = FreeClusters();
  undo.SmartDelete("Test", &map);
  EXPECT_EQ(FreeClusters() - beforeDelete, static_cast<long long>(rendered.size()));
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(ShownChain(fileA).size(), size_t(kept));
}

}  // namespace
}  // namespace fadetest
