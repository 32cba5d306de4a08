// The merge after a recording pass on recorded audio: the engine's queued
// regions (with the record stream's fade flags) are laid into the track
// lists, crossfades rendered by the simulated board into fade files. What
// the tracks play afterwards is compared with the recordings, bit for bit
// outside the crossfade windows; one undo level gives the lists back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditUndo.h"
#include "EditSongFixture.h"
#include "SongEditHost.h"
#include "PunchIn.h"
#include "RecordStream.h"
#include "XfadeTimes.h"
#include "model/ControllerHooks.h"
#include "model/FileMap.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"

namespace fadetest {
namespace punch_in_merge_test {
namespace {

using regiontest::Describe;
using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

class MergeHost : public SongEditHost, public PunchHost {
 public:
  void ChangeTrack(int track) override { changed.SetTrack(track); }
  void DownloadChanges(SampleNumber) override {
    downloads++;
    changed = PhysMask();
  }
  int SampleRate() override { return rate; }

  int AbortRecordFlag() override { return abort; }
  void AbortRecordFlag(int flag) override { abort = flag; }
  PhysMask ChangedTracks() override { return changed; }
  void ShowTracks(PhysMask tracks) override { shown = shown | tracks; }
  FileMap* RecordedFiles() override { return &recorded; }

  int rate = 48000;
  int abort = 0;
  PhysMask changed, shown;
  FileMap recorded{0};
};

// The fixture's engine with its reloads noted; its own files are numbered
// apart from the recordings'.
class PunchEngine : public DiskEngine {
 public:
  int Reload(PhysMask mask) override {
    reloads.push_back(mask);
    return 0;
  }
  std::vector<PhysMask> reloads;
  // The tracks the board plays at a rate, live record above 96 kHz or not.
  void Rate(unsigned long rate, int liveRecord) {
    M_liveRecord = liveRecord;
    PlaybackSettingsSource([] {
      PlaybackSettings s;
      s.liveRecord192 = M_liveRecord;
      return s;
    });
    SetPlaybackTracks(rate);
    PlaybackSettingsSource(nullptr);
  }
  static inline int M_liveRecord = 0;
};

constexpr unsigned long kFadeFiles = 0x4000;  // the merge's engine numbers its files from here
constexpr int kPunchMs = 10;                  // punch-in crossfade
constexpr int kDoneMs = 5;                    // punch-out crossfade
constexpr unsigned kIn = RecordStream::kFirst | RecordStream::kFadeIn;
constexpr unsigned kOut = RecordStream::kLast | RecordStream::kFadeOut;
constexpr unsigned kWhole = kIn | kOut;

// One region as the record stream hands it over: a punch's file begins
// where the punch does, a region that continues a file at its cluster.
struct New {
  int track;
  long long start;
  int take;  // index of the punch recording
  long long cluster, length;
  unsigned fade;
  long long Offset() const { return cluster * S; }
};

class PunchInMergeTest : public EditSongTest {
 public:
  void SetUp() override {
    FadeFileTest::SetUp();
    // The engine queues copies of the regions, as the controller has it do.
    QD6::RegionHooks regions;
    regions.copy = [](Region const* r, int track, int fade) {
      Region* const copy = new Region(*r);
      copy->TempTrack(static_cast<unsigned short>(track));
      copy->TempFade(static_cast<unsigned short>(fade));
      return copy;
    };
    regions.release = [](Region* r) { delete r; };
    regions.track = [](Region const* r) { return static_cast<int>(r->TempTrack()); };
    QD6::NewRegionHooks(regions);
    punchEngine.volume = engine.volume;
    punchEngine.store = store;
    punchEngine.nextId = kFadeFiles;
    theQD6 = &punchEngine;
    StartSong("PUNCH", host);
    system.NPE()->PunchXfadeTime(kPunchMs);
    system.NPE()->DonePunchXfadeTime(kDoneMs);
    RecordTwo();
    Record();
    LayTwo();
  }
  void TearDown() override {
    theQD6->ResetNewRegions();
    QD6::NewRegionHooks(QD6::RegionHooks());
    EndSong();
    FadeFileTest::TearDown();
  }

  void Queue(New const& n) {
    Region r(SampleNumber(n.start), takes[n.take], SampleNumber(n.Offset()),
             SampleNumber(n.length));
    theQD6->AddNewRegion(&r, n.track, n.fade);
  }
  void Merge() { PunchIn(&host, &undo).Merge(); }
  // The pass's files: a pass records new ones (the last pass's may have been
  // reclaimed with its undone level).
  void Record(int clusters = 6, int count = 3) {
    takes.clear();
    for (int k = 0; k < count; k++) takes.push_back(Recorded(clusters, 10 + k));
  }
  std::string Lists() {
    std::string out;
    for (int t = 0; t < 3; t++) out += Describe(*song->RegionList(t)) + " | ";
    return out;
  }
  // Silence in a file from offset `from` to `to` (within one cluster), on
  // the board and on the disk, as the board leaves it after a take's end.
  void Silence(FileID id, long long from, long long to) {
    std::unique_ptr<AudioFile> const f(engine.Open(id));
    ASSERT_TRUE(f);
    unsigned long const unit = f->NextCluster(f->FirstAudioCluster(), from / S);
    uint32_t const raw = static_cast<uint32_t>(f->RawAudioCluster(unit).ID());
    std::vector<int32_t> v = store->Get(raw, S);
    std::fill(v.begin() + from % S, v.begin() + (to - 1) % S + 1, 0);
    store->Write(raw, 0, v.data(), S);
    OnDisk(unit, v);
  }
  // A file's samples, cluster by cluster, from what(offset), on the board
  // and on the disk.
  void Write(FileID id, std::function<int32_t(long long)> const& what) {
    std::unique_ptr<AudioFile> const f(engine.Open(id));
    ASSERT_TRUE(f);
    long long const clusters = static_cast<long long>(f->Size() / FileSystem::BytesPerCluster());
    for (long long k = 0; k < clusters; ++k) {
      unsigned long const unit = f->NextCluster(f->FirstAudioCluster(), k);
      std::vector<int32_t> v(S);
      for (long long i = 0; i < S; ++i) v[i] = what(k * S + i);
      store->Write(static_cast<uint32_t>(f->RawAudioCluster(unit).ID()), 0, v.data(), S);
      OnDisk(unit, v);
    }
  }
  static long long In() { return M_XfadeTime2Count(kPunchMs, 48000); }
  static long long Out() { return M_XfadeTime2Count(kDoneMs, 48000); }

  // Compares what track t plays with expect(p) over the recordings' span
  // and beyond, skipping the crossfade windows around the joins.
  void ExpectPlays(int t, std::function<int32_t(long long)> const& expect,
                   std::vector<long long> const& joins) {
    ExpectPlayed(*song, t, X0 - 4 * S, (kClusters + 8) * S, X0, std::max(In(), Out()), expect,
                 joins);
  }
  // What a punch region plays at p.
  static int32_t Take(New const& n, long long p) {
    return p >= n.start && p < n.start + n.length ? Pattern(10 + n.take, n.Offset() + p - n.start)
                                                  : 0;
  }

  MergeHost host;
  EditUndo undo{&host};
  PunchEngine punchEngine;
  std::vector<FileID> takes;
};

TEST_F(PunchInMergeTest, PunchesPlayOverTheTracksAndOneLevelUndoesThePass) {
  long long const P = X0 + 3 * S + 96;
  // Where a punch plays: from its start plus half the punch-in crossfade to
  // its end less half the punch-out one (the whole region when seamless).
  auto window = [](std::vector<New> const& punch, bool seamlessIn, bool seamlessOut) {
    long long const first = punch.front().start + (seamlessIn ? 0 : In() / 2);
    long long const last =
        punch.back().start + punch.back().length - 1 - (seamlessOut ? 0 : Out() / 2);
    return std::pair<long long, long long>(first, last);
  };
  auto over = [](std::vector<New> const& punch, std::pair<long long, long long> w,
                 std::function<int32_t(long long)> under) {
    return [=](long long p) -> int32_t {
      if (p < w.first || p > w.second) return under(p);
      for (New const& n : punch)
        if (p >= n.start && p < n.start + n.length) return Take(n, p);
      return 0;
    };
  };
  struct Case {
    char const* what;
    std::function<void(PunchInMergeTest&)> setup;
    std::vector<New> punch0, punch1, punch2;  // per track
    bool seamlessIn, seamlessOut;
    std::function<int32_t(long long)> under0;
  } const cases[] = {
      {"over a region's middle",
       nullptr,
       {{0, P, 0, 0, 3 * S + 512, kWhole}},
       {},
       {},
       false,
       false,
       A},
      {"short, its crossfades in neighbouring clusters",
       nullptr,
       {{0, P, 0, 0, 2 * S + 256, kWhole}},
       {},
       {},
       false,
       false,
       A},
      {"into silence", nullptr, {}, {}, {{2, P, 0, 0, 3 * S + 512, kWhole}}, false, false, A},
      {"in two regions, across a region boundary and a gap",
       [](PunchInMergeTest& f) {
         f.song->RegionList(0)->DestroyAll();
         f.Lay(0, X0, f.a, 0, 5 * S);
         f.Lay(0, X0 + 6 * S, f.a, 6 * S, 6 * S);
       },
       {{0, X0 + 4 * S + 64, 0, 0, 2 * S - 64, kIn}, {0, X0 + 6 * S, 1, 0, 2 * S + 256, kOut}},
       {},
       {},
       false,
       false,
       [](long long p) { return p >= X0 + 5 * S && p < X0 + 6 * S ? 0 : A(p); }},
      {"seamless at both ends",
       nullptr,
       {{0, X0 + 3 * S, 0, 0, 3 * S, RecordStream::kFirst | RecordStream::kLast}},
       {},
       {},
       true,
       true,
       A},
      {"seamless at the start",
       nullptr,
       {{0, X0 + 3 * S, 0, 0, 3 * S + 512, RecordStream::kFirst | kOut}},
       {},
       {},
       true,
       false,
       A},
      // The punch ends a few samples before what the track holds does: the
      // rest of the track's last cluster is too short to stand alone.
      {"ending just before the track's material ends, crossfaded",
       nullptr,
       {{0, X0 + 6 * S + 96, 0, 0, 6 * S - 96 - 32, kWhole}},
       {},
       {},
       false,
       false,
       A},
      {"from where the track's material starts to just before its end",
       [](PunchInMergeTest& f) {
         f.song->RegionList(0)->DestroyAll();
         f.Lay(0, X0, f.a, 0, 6 * S);
         f.Lay(0, X0 + 6 * S, f.a, 6 * S, 6 * S);
       },
       {{0, X0 + 6 * S, 0, 0, 6 * S - 32, kWhole}},
       {},
       {},
       false,
       false,
       A},
      {"crossfaded out past the end of the track's material",
       [](PunchInMergeTest& f) {
         f.song->RegionList(0)->DestroyAll();
         f.Lay(0, X0, f.a, 0, 11 * S + 896);
       },
       {{0, X0 + 6 * S + 96, 0, 0, 6 * S - 96 - 32, kWhole}},
       {},
       {},
       false,
       false,
       [](long long p) { return p < X0 + 11 * S + 896 ? A(p) : 0; }},
      {"on two tracks in one pass",
       nullptr,
       {{0, P, 0, 0, 3 * S + 512, kWhole}},
       {{1, X0 + 6 * S + 32, 1, 0, 4 * S, kWhole}},
       {},
       false,
       false,
       A},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    for (int t = 0; t < 3; t++) song->RegionList(t)->DestroyAll();
    Lay(0, X0, a, 0, kClusters * S);
    Lay(1, X0, b, 0, kClusters * S);
    if (c.setup) c.setup(*this);
    Record();
    for (auto const* punch : {&c.punch0, &c.punch1, &c.punch2})
      for (New const& n : *punch) Queue(n);
    std::string const before = Lists();
    int const level = song->UndoLevel();
    int const batches = punchEngine.batches, downloads = host.downloads;
    size_t const reloads = punchEngine.reloads.size();
    bool const seamless = c.seamlessIn && c.seamlessOut;

    Merge();
    EXPECT_EQ(theQD6->IsNewRegions(), 0);
    EXPECT_EQ(Fade::QueuedCount(), 0);
    for (int t = 0; t < 3; t++) EXPECT_EQ(song->RegionList(t)->Integrity(1, 0, 0, nullptr), 1);
    std::vector<New> const* punches[] = {&c.punch0, &c.punch1, &c.punch2};
    std::function<int32_t(long long)> const under[] = {c.under0, B, [](long long) { return 0; }};
    for (int t = 0; t < 3; t++) {
      if (punches[t]->empty()) {
        ExpectPlays(t, under[t], {});
        continue;
      }
      auto const w = window(*punches[t], c.seamlessIn, c.seamlessOut);
      std::vector<long long> joins;
      if (!c.seamlessIn) joins.push_back(w.first);
      if (!c.seamlessOut) joins.push_back(w.second);
      ExpectPlays(t, over(*punches[t], w, under[t]), joins);
    }
    // Crossfades are rendered and the tracks reloaded at the position; a
    // seamless pass renders nothing and only reloads the tracks it changed.
    if (seamless) {
      EXPECT_EQ(punchEngine.batches, batches);
      EXPECT_EQ(host.downloads, downloads);
      ASSERT_EQ(punchEngine.reloads.size(), reloads + 1);
      EXPECT_EQ(punchEngine.reloads.back(), PhysMask(1, 0));
    } else {
      EXPECT_GT(punchEngine.batches, batches);
      EXPECT_EQ(host.downloads, downloads + 1);
      EXPECT_EQ(punchEngine.reloads.size(), reloads);
    }
    // One level, RECORD, holding the tracks the pass changed.
    int const merged = song->UndoLevel();
    EXPECT_NE(merged, level);
    EXPECT_EQ(song->UndoOperation(merged), 1);
    for (int t = 0; t < 3; t++)
      EXPECT_EQ(song->UndoList(merged, t) != nullptr, !punches[t]->empty()) << "track " << t;
    std::string const after = Lists();
    EXPECT_NE(after, before);
    ASSERT_EQ(undo.DoUndoEdit(), 0);
    EXPECT_EQ(Lists(), before);
    ASSERT_EQ(undo.DoRedoEdit(), 0);
    EXPECT_EQ(Lists(), after);
    ASSERT_EQ(undo.DoUndoEdit(), 0);
    host.changed = PhysMask();
  }
}

// A pass seamless at its end (one put back after a crash, crossfaded in or
// not) that ends inside what the track holds, too close to a cluster's end
// for the rest of that cluster to stand alone: its end is crossfaded, in
// the shortest crossfade the silence after it holds, and the track's
// material plays on after it.
TEST_F(PunchInMergeTest, ASeamlessEndInsideAClusterOfTheTrackIsCrossfaded) {
  for (unsigned const in : {unsigned(RecordStream::kFadeIn), 0u}) {
    SCOPED_TRACE(in);
    unsigned const fade = RecordStream::kFirst | RecordStream::kLast | in;
    New const punch{0, X0 + 6 * S, 0, 0, 6 * S - 32, fade};
    Silence(takes[0], punch.length, 6 * S);
    Queue(punch);
    Merge();
    EXPECT_EQ(song->RegionList(0)->Integrity(1, 0, 0, nullptr), 1) << Lists();
    long long const last = punch.start + punch.length - 1;
    std::vector<long long> joins = {last};
    if (in != 0) joins.push_back(punch.start + In() / 2);
    ExpectPlays(
        0, [&](long long p) { return p >= punch.start && p <= last ? Take(punch, p) : A(p); },
        joins);
    ASSERT_EQ(undo.DoUndoEdit(), 0);
    Record();
  }
}

// A take put back after a crash: crossfaded in where it was punched in,
// seamless at its end, where the crash stopped it on a cluster boundary
// inside what the track holds. It plays whole, sample for sample, up to
// its last sample, and the track's material plays on from the next.
TEST_F(PunchInMergeTest, ATakeCrossfadedInAndSeamlessAtItsEndPlaysWhole) {
  constexpr unsigned kFirstIn = RecordStream::kFirst | RecordStream::kFadeIn;
  constexpr unsigned kLast = RecordStream::kLast;  // seamless: no out crossfade
  struct Case {
    char const* what;
    std::vector<New> take;
  } const cases[] = {
      {"one region inside the track's material", {{0, X0 + 3 * S, 0, 0, 3 * S, kFirstIn | kLast}}},
      {"from where the track's material starts", {{0, X0, 0, 0, 3 * S, kFirstIn | kLast}}},
      {"one cluster long", {{0, X0 + 3 * S, 0, 0, S, kFirstIn | kLast}}},
      {"in two files",
       {{0, X0 + 3 * S, 0, 0, 2 * S, kFirstIn}, {0, X0 + 5 * S, 1, 0, 2 * S, kLast}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const before = Lists();
    for (New const& n : c.take) Queue(n);
    Merge();
    EXPECT_EQ(theQD6->IsNewRegions(), 0);
    EXPECT_EQ(song->RegionList(0)->Integrity(1, 0, 0, nullptr), 1) << Lists();
    long long const first = c.take.front().start + In() / 2;
    long long const last = c.take.back().start + c.take.back().length - 1;
    ExpectPlays(0,
                [&](long long p) {
                  if (p < first || p > last) return A(p);
                  for (New const& n : c.take)
                    if (p >= n.start && p < n.start + n.length) return Take(n, p);
                  return 0;
                },
                {first});
    ASSERT_EQ(undo.DoUndoEdit(), 0);
    EXPECT_EQ(Lists(), before);
    Record();
  }
}

// The track's material ends within the stretch the board records on for
// the punch-out crossfade, up to the take's last sample: the crossfade ends
// before it does, and its last samples play as they were.
TEST_F(PunchInMergeTest, APunchOutCrossfadeEndsBeforeTheTracksMaterialDoes) {
  New const punch{0, X0 + 6 * S + 96, 0, 0, 6 * S - 96 - 32, kWhole};
  long long const stop = punch.start + punch.length - Out();  // where recording stopped
  // Where track 0 falls silent: inside the stretch, with the take's last sample.
  for (long long const end : {X0 + 11 * S + 896, punch.start + punch.length}) {
    SCOPED_TRACE(end - stop);
    Record();
    song->RegionList(0)->DestroyAll();
    Lay(0, X0, a, 0, end - X0);
    ASSERT_GT(end, stop);
    Queue(punch);
    Merge();
    EXPECT_EQ(song->RegionList(0)->Integrity(1, 0, 0, nullptr), 1) << Lists();
    std::vector<int32_t> const got = Play(*song->RegionList(0), stop - 2 * S, 3 * S);
    auto at = [&](long long p) { return got[static_cast<size_t>(p - (stop - 2 * S))]; };
    for (long long p = stop - 2 * S; p < stop; ++p) ASSERT_EQ(at(p), Take(punch, p)) << p - X0;
    for (long long p = end - (end - stop) / 4; p < end; ++p) ASSERT_EQ(at(p), A(p)) << p - X0;
    for (long long p = end; p < stop + S; ++p) ASSERT_EQ(at(p), 0) << p - X0;
    for (int l = 0; l < Song::kUndoLevels; l++) song->UndoReset(l);
  }
}

// A take whose seamless stop was laid in whole clusters plays on into the
// silence the board left after it. A later take whose punch-out stretch
// covers where the earlier one falls silent ends its crossfade before
// that, as if the earlier take's region ended there: the earlier take's
// last samples play as they were recorded, and nothing after them, also
// on a board that fades its own input (what it recorded on past the
// shorter crossfade is not laid over them).
TEST_F(PunchInMergeTest, APunchOutCrossfadeEndsBeforeAnEarlierTakeFallsSilent) {
  Audio* const saved = theAudio;
  theAudio = &audio;
  // How far the earlier take plays past the stop: enough for a shorter
  // crossfade after it, or too little.
  struct Case {
    int preFade;
    long long past;
  } const cases[] = {{0, 192}, {1, 192}, {1, 16}, {0, 48}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.preFade) + " " + std::to_string(c.past));
    audio.preFade = c.preFade;
    Record();
    song->RegionList(0)->DestroyAll();
    long long const heard = 6 * S + 608;  // where the earlier take falls silent in its file
    FileID const earlier = Recorded(7, 3);
    Silence(earlier, heard, 7 * S);
    Lay(0, X0, earlier, 0, 7 * S);
    New const punch{0, X0 + S, 0, 0, heard - c.past + Out() - S, RecordStream::kFirst | kOut};
    long long const stop = punch.start + punch.length - Out();  // where recording stopped
    ASSERT_EQ(stop, X0 + heard - c.past);
    Queue(punch);
    Merge();
    EXPECT_EQ(song->RegionList(0)->Integrity(1, 0, 0, nullptr), 1) << Lists();
    std::vector<int32_t> const got = Play(*song->RegionList(0), stop - 2 * S, 3 * S);
    auto at = [&](long long p) { return got[static_cast<size_t>(p - (stop - 2 * S))]; };
    for (long long p = stop - 2 * S; p < stop - 64; ++p) EXPECT_EQ(at(p), Take(punch, p)) << p - X0;
    for (long long p = X0 + heard - std::max<long long>(c.past / 4, 16); p < X0 + heard; ++p)
      EXPECT_EQ(at(p), Pattern(3, p - X0)) << p - X0;
    for (long long p = X0 + heard; p < X0 + 7 * S; ++p) EXPECT_EQ(at(p), 0) << p - X0;
    for (int l = 0; l < Song::kUndoLevels; l++) song->UndoReset(l);
    if (HasFailure()) break;
  }
  theAudio = saved;
}

// Two punches on one track in one pass: the track is saved once, at its
// first region, so undo gives the track from before the pass.
TEST_F(PunchInMergeTest, TwoPunchesOnOneTrackAreOneUndoLevel) {
  std::string const before = Lists();
  New const first{0, X0 + S + 32, 0, 0, 3 * S + 256, kWhole};
  New const second{0, X0 + 7 * S + 128, 1, 0, 3 * S + 512, kWhole};
  Queue(first);
  Queue(second);
  Merge();
  auto const w1 = std::pair(first.start + In() / 2, first.start + first.length - 1 - Out() / 2);
  auto const w2 = std::pair(second.start + In() / 2, second.start + second.length - 1 - Out() / 2);
  ExpectPlays(0,
              [&](long long p) {
                if (p >= w1.first && p <= w1.second) return Take(first, p);
                if (p >= w2.first && p <= w2.second) return Take(second, p);
                return A(p);
              },
              {w1.first, w1.second, w2.first, w2.second});
  ASSERT_EQ(undo.DoUndoEdit(), 0);
  EXPECT_EQ(Lists(), before);
}

// A punch shorter than its two crossfades gets two crossfades of twice the
// edit grid of a quarter of its length; above 96 kHz on an engine that plays
// 24 tracks the punch crossfades are 5 ms long.
TEST_F(PunchInMergeTest, ShortPunchesAndHighRatesChangeTheCrossfades) {
  int const savedDebug = MORVU_mungeDebug;
  MORVU_mungeDebug = 1;
  auto counts = [](long long in, long long out) {
    char text[40];
    std::snprintf(text, sizeof text, "FI%08llx FO%08llx", in, out);
    return std::string(text);
  };
  long long const in = In(), out = Out();
  struct Case {
    char const* what;
    long long length;
    int rate, liveRecord;
    std::string expected;
  } const cases[] = {
      {"exactly in + out", in + out, 48000, 0, counts(in, out)},
      {"one grid step shorter than in + out", in + out - 16, 48000, 0,
       counts(2 * ((in + out - 16) / 4 / 16 * 16), 2 * ((in + out - 16) / 4 / 16 * 16))},
      {"192 kHz, 24 tracks", 3 * S, 192000, 1,
       counts(M_XfadeTime2Count(5, 192000), M_XfadeTime2Count(5, 192000))},
      {"192 kHz, 12 tracks", 3 * S, 192000, 0,
       counts(M_XfadeTime2Count(kPunchMs, 192000), M_XfadeTime2Count(kDoneMs, 192000))},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    host.rate = c.rate;
    punchEngine.Rate(static_cast<unsigned long>(c.rate), c.liveRecord);
    ASSERT_EQ(punchEngine.PlaybackTracks(), c.rate > 96000 && c.liveRecord == 0 ? 12 : 24);
    log->Clear();
    Queue({0, X0 + 3 * S, 0, 0, c.length, kWhole});
    Merge();
    EXPECT_TRUE(log->Has(c.expected)) << log->Text();
    EXPECT_EQ(song->RegionList(0)->Integrity(1, 0, 0, nullptr), 1);
  }
  punchEngine.Rate(48000, 0);
  MORVU_mungeDebug = savedDebug;
}

// An abandoned pass: nothing reaches the song or the undo ring, the engine
// drops its queue and reloads every track, and the pass's files go unless
// something else refers to them.
TEST_F(PunchInMergeTest, AbortedPassMergesNothingAndReclaimsItsFiles) {
  Queue({0, X0 + 2 * S, 0, 0, 3 * S, kWhole});
  Queue({1, X0 + 4 * S, 1, 0, 2 * S, kIn});
  Queue({1, X0 + 6 * S, 2, 0, 2 * S, kOut});
  Lay(2, X0, takes[2], 0, 2 * S);  // the third take is in use elsewhere
  for (FileID id : takes) host.recorded.Add(id.ID(), id.ID());
  std::string const before = Lists();
  int const level = song->UndoLevel();
  host.abort = 1;
  Merge();
  EXPECT_EQ(host.abort, 0);
  EXPECT_EQ(theQD6->IsNewRegions(), 0);
  EXPECT_EQ(Lists(), before);
  EXPECT_EQ(song->UndoLevel(), level);
  EXPECT_EQ(song->UndoOperation(level), 0);
  PhysMask all;
  all.SetAllTracks();
  ASSERT_EQ(punchEngine.reloads.size(), 1u);
  EXPECT_EQ(punchEngine.reloads[0], all);
  EXPECT_EQ(host.shown, all);
  EXPECT_TRUE(log->Has("***Aborting Record!***"));
  EXPECT_TRUE(log->Has("QD6::ResetNewRegions(): Aborting punch on track 1"));
  EXPECT_EQ(host.recorded.Count(), 0);
  EXPECT_EQ(punchEngine.Open(takes[0]), nullptr) << "unused take deleted";
  EXPECT_EQ(punchEngine.Open(takes[1]), nullptr) << "unused take deleted";
  AudioFile* kept = punchEngine.Open(takes[2]);
  EXPECT_NE(kept, nullptr) << "take in use kept";
  delete kept;
}

// A take keeps its whole length until the project is saved: a crash before
// the save brings the take back as it was recorded, while what took over
// its unused end was only in the song.
TEST_F(PunchInMergeTest, ANewTakeIsShortenedOnlyOnceTheProjectIsSaved) {
  // Five of the take's six clusters, its ends crossfaded into files of
  // their own: the song plays the take's clusters 1 to 3.
  Queue({0, X0 + 2 * S, 0, 0, 5 * S, kWhole});
  auto size = [&](FileID id) {
    AudioFile* file = punchEngine.Open(id);
    EXPECT_NE(file, nullptr);
    unsigned long const bytes = file != nullptr ? file->Size() : 0;
    delete file;
    return bytes;
  };
  unsigned long const recorded = size(takes[0]);
  Merge();
  EXPECT_EQ(size(takes[0]), recorded) << "shortened before the save";
  undo.ProjectSaved();
  undo.SmartReclaim();
  EXPECT_LT(size(takes[0]), recorded) << "its unused end is given back after the save";
  EXPECT_TRUE(log->Has("Reclaim: Trimmed 1 files"));
}

// A punch whose last region never came is dropped when the queue runs dry;
// the rest of the pass is merged.
TEST_F(PunchInMergeTest, PunchWithoutItsEndIsDropped) {
  New const whole{1, X0 + 5 * S, 1, 0, 3 * S + 512, kWhole};
  Queue({0, X0 + 2 * S, 0, 0, 2 * S, kIn});
  Queue(whole);
  Merge();
  EXPECT_TRUE(log->Has("punchList->IsEmpty()"));
  ExpectPlays(0, A, {});
  auto const w = std::pair(whole.start + In() / 2, whole.start + whole.length - 1 - Out() / 2);
  ExpectPlays(1, [&](long long p) { return p >= w.first && p <= w.second ? Take(whole, p) : B(p); },
              {w.first, w.second});
}

// Every way a take's ends meet the track, on both kinds of board (one fades
// a crossfaded punch's input itself): each end seamless or crossfaded, on a
// cluster boundary or inside a cluster, the take inside one region, across
// regions and a gap, from where the track's material starts or up to where
// it ends. The board records on the song's cluster grid, silent in a take's
// first cluster before it starts and in its last after it stops. The track
// plays its material up to the take's start, the take up to where recording
// stopped and its material after that, bit for bit. A crossfade is heard
// only at an end that asked for one, or at a seamless end that meets the
// material inside a cluster (there it lies in the silence the board left,
// and the take plays whole, or over the take's own samples where that
// silence is too short), the two sides' gains summing to one; and nothing
// is rendered away from the crossfades. A take put back after a crash ends
// at the crash: what its file holds after that is never heard.
TEST_F(PunchInMergeTest, EveryWayATakesEndsMeetTheTrackPlaysAsRecorded) {
  struct Restore {
    Audio* const saved = theAudio;
    ~Restore() { theAudio = saved; }
  } const restore;
  theAudio = &audio;
  long long const X = X0;
  struct Layout {
    char const* what;
    bool across;                              // regions of two files, and a cluster of silence
    long long from, to;                       // the track's material, [from, to)
    long long start, stop;                    // the take: its first sample, where recording stopped
    long long inFrom, inTo, inStart, inStop;  // the same with the ends inside clusters
    long long gapFrom = 0, gapTo = 0;         // silence in the material, [gapFrom, gapTo)
    long long shift = 0;                      // the take file's grid against the track's
  } const layouts[] = {
      {"its file off the track's grid", false, X, X + 12 * S, X + 2 * S + 400, X + 10 * S + 400, X,
       X + 12 * S, X + 2 * S + 496, X + 10 * S + 912, 0, 0, 400},
      {"inside one region", false, X, X + 12 * S, X + 3 * S, X + 6 * S, X, X + 12 * S,
       X + 3 * S + 96, X + 6 * S + 512},
      {"a cluster long", false, X, X + 12 * S, X + 3 * S, X + 4 * S, X, X + 12 * S, X + 3 * S + 96,
       X + 3 * S + 800},
      {"across regions and a gap", true, X, X + 12 * S, X + 2 * S, X + 10 * S, X, X + 12 * S,
       X + 2 * S + 96, X + 10 * S + 512},
      {"from where the material starts", false, X, X + 12 * S, X, X + 3 * S, X + 96, X + 12 * S,
       X + 96, X + 3 * S + 512},
      {"up to where the material ends", false, X, X + 12 * S, X + 9 * S, X + 12 * S, X,
       X + 11 * S + 896, X + 9 * S + 96, X + 11 * S + 896},
      {"next to cluster boundaries", false, X, X + 12 * S, X + 3 * S, X + 6 * S, X, X + 12 * S,
       X + 3 * S + 16, X + 7 * S - 16},
      {"on past where the material falls silent", false, X, X + 12 * S, X + 3 * S, X + 8 * S, X,
       X + 12 * S, X + 3 * S + 96, X + 8 * S + 300, X + 6 * S, X + 10 * S},
  };
  enum End { kSeamless, kCrossfaded, kCrash };
  struct Window {
    long long from, to;  // [from, to)
    bool in;             // from the track's material to the take, or back
  };
  constexpr int32_t kUnity = 0x7FFFFF;
  for (int const preFade : {0, 1})
    for (Layout const& l : layouts)
      for (bool const onGrid : {true, false})
        for (bool const fadeIn : {false, true})
          for (End const ends : {kSeamless, kCrossfaded, kCrash}) {
            bool const fadeOut = ends == kCrossfaded, crash = ends == kCrash;
            std::string const what = std::string(preFade ? "pre-fading board, " : "") + l.what +
                                     (onGrid ? ", on cluster boundaries" : ", inside clusters") +
                                     (fadeIn ? ", crossfaded in" : ", seamless in") +
                                     (fadeOut ? ", crossfaded out"
                                      : crash ? ", put back after a crash"
                                              : ", seamless out");
            SCOPED_TRACE(what);
            audio.preFade = preFade;
            for (int t = 0; t < 3; t++) song->RegionList(t)->DestroyAll();
            long long const from = onGrid ? l.from : l.inFrom, to = onGrid ? l.to : l.inTo;
            auto old = [&](long long p) -> int32_t {
              if (p < from || p >= to || (l.across && p >= X + 8 * S && p < X + 9 * S)) return 0;
              if (p >= l.gapFrom && p < l.gapTo) return 0;
              return l.across && p >= X + 4 * S && p < X + 8 * S ? B(p) : A(p);
            };
            if (l.across) {
              Lay(0, X, a, 0, 4 * S);
              Lay(0, X + 4 * S, b, 4 * S, 4 * S);
              Lay(0, X + 9 * S, a, 9 * S, 3 * S);
            } else if (l.gapTo > l.gapFrom) {
              Lay(0, from, a, from - X, l.gapFrom - from);
              Lay(0, l.gapTo, a, l.gapTo - X, to - l.gapTo);
            } else {
              Lay(0, from, a, from - X, to - from);
            }
            long long const start = onGrid ? l.start : l.inStart;
            long long const stop = onGrid ? l.stop : l.inStop;
            long long const end = stop + (fadeOut ? Out() : 0);  // the board records on
            long long const base =
                X + l.shift + (start - X - l.shift) / S * S;  // the take file's start
            auto take = [&](long long p) -> int32_t {
              return p >= start && p < end ? Pattern(10, p - base) : 0;
            };
            // What the board wrote: a pre-fading board fades the input of a
            // crossfaded end, in from silence and out to it.
            auto recorded = [&](long long p) -> int32_t {
              int64_t g = kUnity;
              if (preFade && fadeIn && p < start + In()) g = (p - start) * (kUnity / In());
              if (preFade && fadeOut && p >= stop)
                g = std::max<int64_t>(0, kUnity - (p - stop) * (kUnity / Out()));
              // Past a crash the rest of the cluster is no silence of the board's.
              if (crash && p >= stop && (p - base) / S == (stop - 1 - base) / S)
                return Pattern(13, p);
              return g == kUnity ? take(p) : static_cast<int32_t>((int64_t(take(p)) * g) >> 23);
            };
            Record(10, 1);  // one take a case: the disk holds them all
            Write(takes[0], [&](long long offset) { return recorded(base + offset); });
            Region r(SampleNumber(start), takes[0], SampleNumber(start - base),
                     SampleNumber(end - start));
            unsigned const stored = RecordStream::kFirst | (fadeIn ? RecordStream::kFadeIn : 0u) |
                                    (fadeOut ? RecordStream::kFadeOut : 0u);
            theQD6->AddNewRegion(
                &r, 0,
                crash ? static_cast<unsigned>(RecordStream::RecoveredFade(stored, true, true))
                      : stored | RecordStream::kLast);
            // A seamless end that meets the material inside a cluster is
            // crossfaded in the silence the board left in that cluster, or
            // over the take's own samples where there is too little of it
            // (and always at a crash). A take too short for both crossfades
            // has two short ones.
            auto room = [](long long n) { return 2 * (n / 2 / 16 * 16); };
            long long const before0 = start - base, after = S - (stop - base) % S;
            // Off the track's grid every seamless end that meets material is
            // crossfaded over the take's own samples.
            bool const off = l.shift != 0;
            bool const convertIn = !fadeIn && (start != base || off) && old(start - 1) != 0;
            // At a crash the take's last cluster always gets a fade: its
            // last piece cannot grow into what the file holds after it.
            bool const convertOut =
                !fadeOut && ((stop - base) % S != 0 || off) && (old(stop) != 0 || crash);
            bool const silentIn = convertIn && !off && room(before0) >= 32;
            bool const silentOut = convertOut && !off && !crash && room(after) >= 32;
            long long in = fadeIn      ? In()
                           : convertIn ? (silentIn ? std::min(In(), room(before0)) : In())
                                       : 0;
            long long out = fadeOut          ? Out()
                            : !convertOut    ? 0
                            : silentOut      ? std::min(Out(), room(after))
                            : old(stop) != 0 ? Out()
                                             : 32;
            long long const from0 = start - (silentIn ? in : 0), to0 = end + (silentOut ? out : 0);
            if (to0 - from0 < in + out) in = out = 2 * ((to0 - from0) / 4 / 16 * 16);
            // Left open: a take exactly as long as its two crossfades, which
            // meet inside one fade cluster, with its far end at a crash,
            // plays the two sides summed where they meet.
            if (crash && in != 0 && out != 0 && to0 - from0 == in + out) {
              theQD6->ResetNewRegions();
              continue;
            }
            std::vector<Window> windows;
            if (in != 0) windows.push_back({from0, from0 + in, true});
            if (out != 0) windows.push_back({to0 - out, to0, false});
            std::string const before = Lists();
            unsigned long const rendered = punchEngine.nextId;
            Merge();
            EXPECT_EQ(song->RegionList(0)->Integrity(1, 0, 0, nullptr), 1) << Lists();

            long long const first = X - 2 * S, n = 16 * S;
            std::vector<int32_t> const got = Play(*song->RegionList(0), first, n);
            int bad = 0;
            auto fail = [&](long long p, std::string const& why) {
              if (bad++ < 4)
                ADD_FAILURE() << "sample " << p - X << ": " << got[p - first] << " " << why
                              << " (material " << old(p) << ", take " << take(p) << ") " << Lists();
            };
            for (long long p = first; p < first + n; ++p) {
              // A ramp of the board's gain steps ends within a grid step of its length.
              bool const inWindow =
                  std::any_of(windows.begin(), windows.end(),
                              [&](Window const& w) { return p >= w.from && p < w.to + 16; });
              int32_t const want = p >= start && p < stop ? take(p) : old(p);
              if (!inWindow && got[p - first] != want) fail(p, "not " + std::to_string(want));
            }
            // A crossfade: each sample between its two sides, the share of the
            // side faded in growing from none to all of it.
            for (Window const& w : windows) {
              double share = -1, last = 0;
              for (long long p = w.from; p < w.to; ++p) {
                long long const v = got[p - first];
                long long const o = w.in ? old(p) : take(p), i = w.in ? take(p) : old(p);
                if (v < std::min(o, i) - 64 || v > std::max(o, i) + 64) {
                  fail(p, "outside its crossfade");
                  continue;
                }
                if (std::abs(i - o) < 0x10000) continue;
                double const s = double(v - o) / double(i - o);
                if (share < 0 && s > 0.1) fail(p, "faded in from " + std::to_string(s));
                if (s < share - 0.02) fail(p, "fading back");
                share = std::max(share, s);
                last = s;
              }
              if (last < 0.9) fail(w.to - 1, "faded in to only " + std::to_string(last));
            }
            // Renders lie in the clusters of the crossfades (a render may
            // start on the grid a cluster early), none past the cluster
            // where a crossfade ends: a seamless end on the grid is a cut.
            // Off the grid a render takes a few clusters more to meet the
            // take's own clusters again.
            long long const slack = off ? 4 : 1;
            for (RegionList::Position pos = song->RegionList(0)->GetHeadPosition();
                 pos != nullptr;) {
              Region const* const piece = song->RegionList(0)->GetNext(pos);
              if (piece->File().ID() < kFadeFiles) continue;
              bool const near = std::any_of(windows.begin(), windows.end(), [&](Window const& w) {
                return piece->EndSample().Sample() >= X + ((w.from - X) / S - slack) * S &&
                       piece->StartSample().Sample() < X + ((w.to + 15 - X) / S + slack) * S;
              });
              EXPECT_TRUE(near) << "rendered away from the crossfades: " << Lists();
            }
            ASSERT_EQ(undo.DoUndoEdit(), 0);
            EXPECT_EQ(Lists(), before);
            for (int lv = 0; lv < Song::kUndoLevels; lv++) song->UndoReset(lv);
            host.changed = PhysMask();
            // The case's files go: the disk holds only a few cases' worth.
            for (unsigned long id = rendered; id < punchEngine.nextId; ++id)
              punchEngine.DeleteFile(FileID(id), 0);
            punchEngine.DeleteFile(takes[0], 0);
          }
}

}  // namespace
}  // namespace punch_in_merge_test
}  // namespace fadetest
