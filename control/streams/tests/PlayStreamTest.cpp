// Play streams over real audio files on a FAT image: the entries a stream
// hands the board, entry by entry, and the samples they stand for against
// what the region list plays.
#include "PlayStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

#include "control/tests/FadeFileFixture.h"
#include "MorvuSwitches.h"

namespace play_stream_test {

namespace {

using fadetest::kBias;
using fadetest::S;

constexpr long long P = kBias;

// The engine's side: what the stream sends, and a board that may refuse.
class StreamEngine : public fadetest::DiskEngine {
 public:
  int SendMorePlaylists(int track, Playlist const* l, int first) override {
    sentTrack = track;
    if (refuse != 0) return refuse;
    batches.push_back(std::vector<Playlist>(l, l + 4));
    firsts.push_back(first);
    return 0;
  }
  int CuePlayStream(int track, unsigned char index, unsigned long offset) override {
    cues.push_back({track, index, offset});
    return 0;
  }
  std::vector<std::vector<Playlist>> batches;
  std::vector<int> firsts;
  std::vector<std::tuple<int, int, unsigned long>> cues;
  int sentTrack = -1;
  int refuse = 0;
};

// An entry as the tests write it: a raw cluster (0 silence), in, out.
struct E {
  unsigned long cluster;
  unsigned long in, out;
  bool operator==(E const& o) const { return cluster == o.cluster && in == o.in && out == o.out; }
};
std::ostream& operator<<(std::ostream& os, E const& e) {
  return os << "{" << std::hex << e.cluster << std::dec << ", " << e.in << ", " << e.out << "}";
}
E Silent(unsigned long n) { return {0, 0, n}; }

class PlayStreamTest : public fadetest::FadeFileTest {
 protected:
  void SetUp() override {
    FadeFileTest::SetUp();
    streams.volume = engine.volume;
    streams.store = store;
    theQD6 = &streams;
    savedRatio = RegionList::ClusterFillRatio();
    RegionList::ClusterFillRatio(25);  // pieces down to a quarter cluster
    a = Recorded(8, 1);
    b = Recorded(4, 2);
    c = Recorded(4, 3);
    // R1 3.5 clusters; a gap of 2.25; R2 from the middle of B's first
    // cluster; R3 touching R2, from C's second cluster.
    list.AddTail(new Region(SampleNumber(P + 4096), a, SampleNumber(0), SampleNumber(3584)), 1);
    list.AddTail(new Region(SampleNumber(P + 9984), b, SampleNumber(512), SampleNumber(2048)), 1);
    list.AddTail(new Region(SampleNumber(P + 12032), c, SampleNumber(1024), SampleNumber(1536)), 1);
    stream.Track(5);
  }
  void TearDown() override {
    stream.RegionList(nullptr);
    list.DestroyAll();
    RegionList::ClusterFillRatio(savedRatio);
    theQD6 = &engine;
    FadeFileTest::TearDown();
  }
  // Raw cluster k of a file.
  unsigned long Raw(FileID id, int k) {
    AudioFile* f = FileOf(id);
    return f->RawAudioCluster(f->NextCluster(f->FirstAudioCluster(), k)).ID();
  }
  static std::vector<E> Entries(std::vector<Playlist> const& batch) {
    std::vector<E> out;
    for (Playlist const& p : batch) out.push_back({p.Cluster().ID(), p.InSample(), p.OutSample()});
    return out;
  }
  std::vector<E> Batch(size_t i) const { return Entries(streams.batches.at(i)); }
  std::vector<E> Cache() const {
    return Entries(std::vector<Playlist>(stream.Lists(), stream.Lists() + 4));
  }
  // The samples the board plays after the cue, in playing order: batches
  // in the order sent, their entries 0-3 forward and 3-0 (each from its
  // out down to its in) in reverse.
  std::vector<int32_t> Render(bool forward, size_t n) {
    std::vector<int32_t> out;
    unsigned const index = std::get<1>(streams.cues.back());
    unsigned long const offset = std::get<2>(streams.cues.back());
    for (size_t bi = 0; out.size() < n; ++bi) {
      while (bi >= streams.batches.size()) EXPECT_EQ(stream.MoreLists(0), 0);
      for (int k = 0; k < 4; ++k) {
        int const i = forward ? k : 3 - k;
        if (bi == 0 && (forward ? i < static_cast<int>(index) : i > static_cast<int>(index)))
          continue;
        Playlist const& p = streams.batches[bi][i];
        std::vector<int32_t> v(p.SampleCount(), 0);
        if (!p.IsSilent()) {
          std::vector<int32_t> const all = store->Get(p.Cluster().ID(), S);
          std::copy(all.begin() + p.InSample(), all.begin() + p.OutSample(), v.begin());
        }
        if (!forward) std::reverse(v.begin(), v.end());
        size_t skip = 0;
        if (bi == 0 && i == static_cast<int>(index))
          skip = forward ? offset : p.SampleCount() - offset;
        out.insert(out.end(), v.begin() + static_cast<long>(skip), v.end());
      }
    }
    out.resize(n);
    return out;
  }

  StreamEngine streams;
  RegionList list{10};
  PlayStream stream;
  FileID a, b, c;
  int savedRatio = 85;
};

TEST_F(PlayStreamTest, ForwardCueInARegionSendsEntryByEntryAcrossTheGapAndTheTouchingRegions) {
  stream.RegionList(&list);
  ASSERT_EQ(stream.InitCue(SampleNumber(P + 5000), 1), 0);
  ASSERT_EQ(stream.Cue(), 0);
  // Filling began on the silence grid three clusters before the target;
  // the first batch was one cluster short and dropped its head.
  ASSERT_EQ(streams.batches.size(), 1u);
  EXPECT_EQ(streams.firsts[0], 1);
  EXPECT_EQ(Batch(0),
            (std::vector<E>{Silent(S), Silent(S), {Raw(a, 0), 0, 1024}, {Raw(a, 1), 0, 1024}}));
  EXPECT_EQ(streams.cues.back(), std::make_tuple(5, 2, 904ul));  // a0 + 904 = the target
  ASSERT_EQ(stream.MoreLists(0), 0);
  ASSERT_EQ(stream.MoreLists(0), 0);
  ASSERT_EQ(stream.MoreLists(0), 0);
  EXPECT_EQ(streams.firsts[1], 0);
  // R1 ends inside a3; the gap of 2304 on the grid from R1's end + 1, its
  // odd part next to R2.
  EXPECT_EQ(Batch(1),
            (std::vector<E>{{Raw(a, 2), 0, 1024}, {Raw(a, 3), 0, 512}, Silent(S), Silent(1280)}));
  // R2 from the middle of b0, then R3 at once from C's second cluster.
  EXPECT_EQ(Batch(2), (std::vector<E>{{Raw(b, 0), 512, 1024},
                                      {Raw(b, 1), 0, 1024},
                                      {Raw(b, 2), 0, 512},
                                      {Raw(c, 1), 0, 1024}}));
  EXPECT_EQ(Batch(3), (std::vector<E>{{Raw(c, 2), 0, 512}, Silent(S), Silent(S), Silent(S)}));
  // The ring names the prepared batch and the ones sent before it.
  EXPECT_EQ(stream.StateCount(), 5);
  EXPECT_EQ(stream.LastState(1).Sample(), P + 12032 + 1024);
  EXPECT_EQ(stream.LastState(2).Sample(), P + 9984);
}

TEST_F(PlayStreamTest, CuesIntoGapsPickTheGridAndTheShortRemainderGoesFirst) {
  stream.RegionList(&list);
  // Forward with 1280 left before R2: the first silent entry takes all of
  // it and the next starts R2 at its start.
  stream.CueForward(SampleNumber(P + 8704));
  EXPECT_EQ(stream.FillPosition().Sample(), P + 8704);
  stream.FillCache(0);
  EXPECT_EQ(Cache(),
            (std::vector<E>{
                Silent(1280), {Raw(b, 0), 512, 1024}, {Raw(b, 1), 0, 1024}, {Raw(b, 2), 0, 512}}));

  // Reverse from the upper end of the gap: the remainder plus a cluster
  // first, then whole clusters ending at R1's end.
  PlayStream rev;
  rev.RegionList(&list);
  rev.InitCue(SampleNumber(P + 6912), 0);  // fills from P + 9984
  streams.batches.clear();
  rev.CueReverse(SampleNumber(P + 9984));
  EXPECT_EQ(rev.FillPosition().Sample(), P + 9984);
  rev.FillCache(0);
  EXPECT_EQ(Entries(std::vector<Playlist>(rev.Lists(), rev.Lists() + 4)),
            (std::vector<E>{{Raw(a, 2), 0, 1024}, {Raw(a, 3), 0, 512}, Silent(S), Silent(1280)}));
  // Inside the gap the reverse cue starts on that grid at once.
  rev.CueReverse(SampleNumber(P + 8000));
  EXPECT_EQ(rev.FillPosition().Sample(), P + 8704);
  rev.FillCache(0);
  EXPECT_EQ(
      Entries(std::vector<Playlist>(rev.Lists(), rev.Lists() + 4)),
      (std::vector<E>{{Raw(a, 1), 0, 1024}, {Raw(a, 2), 0, 1024}, {Raw(a, 3), 0, 512}, Silent(S)}));
}

TEST_F(PlayStreamTest, ReverseCueStartsInEntryTwoAtTheSampleBelowTheTarget) {
  stream.RegionList(&list);
  ASSERT_EQ(stream.InitCue(SampleNumber(P + 6912), 0), 0);
  ASSERT_EQ(stream.Cue(), 0);
  // Two overshoots drop the gap's entries; a2 plays from its sample 767 down.
  EXPECT_EQ(
      Batch(0),
      (std::vector<E>{
          {Raw(a, 0), 0, 1024}, {Raw(a, 1), 0, 1024}, {Raw(a, 2), 0, 1024}, {Raw(a, 3), 0, 512}}));
  EXPECT_EQ(streams.cues.back(), std::make_tuple(5, 2, 768ul));
  EXPECT_FALSE(log->Has("AWFUL CUE"));
}

// Whatever the cue point, the board plays exactly what the list holds.
TEST_F(PlayStreamTest, EveryCuePointPlaysTheListForwardAndReverse) {
  stream.RegionList(&list);
  long long const points[] = {
      P + 5000, P + 4096,  P + 4095,  P + 7679,  P + 7680,  P + 8000,  P + 9983,
      P + 9984, P + 10500, P + 12031, P + 12032, P + 13567, P + 13568, P + 20000,
      P + 100,  P + 3000,  P + 6912,  P + 9999,  P + 12345,
  };
  for (long long t : points) {
    for (int dir : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "target P+" << t - P << " dir " << dir);
      streams.batches.clear();
      streams.cues.clear();
      ASSERT_EQ(stream.InitCue(SampleNumber(t), dir), 0);
      ASSERT_EQ(stream.Cue(), 0);
      EXPECT_EQ(std::get<1>(streams.cues.back()), 2);
      long long const n = 9000;
      std::vector<int32_t> got = Render(dir == 1, static_cast<size_t>(n));
      std::vector<int32_t> want = dir == 1 ? Play(list, t, n) : Play(list, t - n, n);
      if (dir == 0) std::reverse(want.begin(), want.end());
      ASSERT_EQ(got, want);
    }
  }
  EXPECT_FALSE(log->Has("AWFUL CUE"));
  EXPECT_FALSE(log->Has("ASSERT!"));
}

TEST_F(PlayStreamTest, AMissingFileIsSilenceOfItsLengthAndNoListIsWholeSilentClusters) {
  RegionList missing(10);
  missing.AddTail(new Region(SampleNumber(P + 4096), a, SampleNumber(0), SampleNumber(1024)), 1);
  missing.AddTail(
      new Region(SampleNumber(P + 5120), FileID(0x7777), SampleNumber(0), SampleNumber(2560)), 1);
  missing.AddTail(new Region(SampleNumber(P + 7680), b, SampleNumber(0), SampleNumber(1024)), 1);
  stream.RegionList(&missing);
  int32_t const before = streams.ErrorHostPlay();
  stream.CueForward(SampleNumber(P + 4096));
  stream.FillCache(0);
  EXPECT_EQ(Cache(), (std::vector<E>{{Raw(a, 0), 0, 1024}, Silent(S), Silent(S), Silent(512)}));
  stream.FillCache(0);
  EXPECT_EQ(Cache()[0], (E{Raw(b, 0), 0, 1024}));
  EXPECT_EQ(log->Count("PlayStream::CueRegion(05): INVALID FILE=00007777"), 1);
  EXPECT_EQ(streams.ErrorHostPlay(), before + 1);
  missing.DestroyAll();

  PlayStream none;
  none.Track(3);
  ASSERT_EQ(none.InitCue(SampleNumber(P + 5000), 1), 0);
  ASSERT_EQ(none.MoreLists(0), 0);
  for (auto const& batch : streams.batches)
    for (Playlist const& p : batch)
      EXPECT_EQ((E{p.Cluster().ID(), p.InSample(), p.OutSample()}), Silent(S));
}

// A region longer than its file's chain: the walk plays the chain, logs
// the break once with the chain's last cluster, counts a play error and
// plays silence to the region's end.
TEST_F(PlayStreamTest, AChainShorterThanItsRegionIsSilenceAfterTheBreak) {
  RegionList cut(10);
  cut.AddTail(new Region(SampleNumber(P + 4096), b, SampleNumber(0), SampleNumber(6 * S)), 1);
  stream.RegionList(&cut);
  int32_t const before = streams.ErrorHostPlay();
  stream.CueForward(SampleNumber(P + 4096));
  stream.FillCache(0);
  EXPECT_EQ(
      Cache(),
      (std::vector<E>{{Raw(b, 0), 0, S}, {Raw(b, 1), 0, S}, {Raw(b, 2), 0, S}, {Raw(b, 3), 0, S}}));
  stream.FillCache(0);
  EXPECT_EQ(Cache()[0], Silent(S));
  EXPECT_EQ(Cache()[1], Silent(S));
  AudioFile* const f = FileOf(b);
  char prev[16];
  std::snprintf(prev, sizeof prev, " PREV=%06x ",
                static_cast<unsigned>(f->NextCluster(f->FirstAudioCluster(), 3)));
  EXPECT_EQ(log->Count("PlayStream::FillForward(05): INVALID CLUSTER="), 1) << log->Text();
  EXPECT_EQ(log->Count(prev), 1) << log->Text();
  char file[16];
  std::snprintf(file, sizeof file, " FILE=%08x", static_cast<unsigned>(b.ID()));
  EXPECT_EQ(log->Count(file), 1) << log->Text();
  EXPECT_EQ(streams.ErrorHostPlay(), before + 1);
  stream.RegionList(nullptr);
  cut.DestroyAll();
}

TEST_F(PlayStreamTest, ReloadRebuildsThePreparedBatchFromTheEditedList) {
  stream.RegionList(&list);
  ASSERT_EQ(stream.InitCue(SampleNumber(P + 5000), 1), 0);
  ASSERT_EQ(stream.MoreLists(0), 0);
  std::vector<E> const prepared = Cache();
  EXPECT_EQ(prepared[0], (E{Raw(b, 0), 512, 1024}));
  // The edit: R2 goes; the prepared batch becomes the gap up to R3.
  RegionList::Position p = list.Find(list.GetAt(1));
  delete list.GetAt(p);
  list.RemoveAt(p);
  SampleNumber const s0 = stream.LastState(0);
  ASSERT_EQ(stream.Reload(), 0);
  // The new gap's grid (from R1's end + 1) puts the cue 256 before where
  // the board stands; the first entry starts where it stands.
  EXPECT_EQ(stream.LastState(0), s0);
  EXPECT_EQ(stream.StateCount(), 3);
  EXPECT_EQ(Cache(),
            (std::vector<E>{Silent(768), Silent(1280), {Raw(c, 1), 0, 1024}, {Raw(c, 2), 0, 512}}));
  // Nothing was sent by the reload itself.
  EXPECT_EQ(streams.batches.size(), 2u);
}

TEST_F(PlayStreamTest, ChangeDirRestartsFromTheBatchBeforeTheOneBeingPlayed) {
  stream.RegionList(&list);
  ASSERT_EQ(stream.InitCue(SampleNumber(P + 5000), 1), 0);
  ASSERT_EQ(stream.MoreLists(0), 0);  // sent: B0 (from P+2048), B1 (from P+6144)
  streams.batches.clear();
  streams.firsts.clear();
  ASSERT_EQ(stream.ChangeDir(SampleNumber(P + 6000), 0), 0);
  // Reverse from where B0 began, downward.
  EXPECT_EQ(stream.Direction(), 0);
  ASSERT_EQ(streams.batches.size(), 1u);
  EXPECT_EQ(streams.firsts[0], 0);
  EXPECT_EQ(Batch(0), (std::vector<E>{Silent(S), Silent(S), Silent(S), Silent(S)}));
  EXPECT_EQ(stream.LastState(2).Sample(), P + 6144);

  // Fewer than three states: the assertion is logged and the initial ones
  // are used.
  PlayStream fresh;
  fresh.RegionList(&list);
  EXPECT_EQ(fresh.Reload(), 0);
  EXPECT_TRUE(log->Has("lastCount >= ( FIND_INDEX + 1 )"));
}

TEST_F(PlayStreamTest, ABoardRefusalIsLoggedAndTheNextBatchIsNotPrepared) {
  stream.RegionList(&list);
  ASSERT_EQ(stream.InitCue(SampleNumber(P + 5000), 1), 0);
  int const count = stream.StateCount();
  streams.refuse = 40;
  EXPECT_EQ(stream.MoreLists(0), 40);
  EXPECT_TRUE(log->Has("PlayStream::MoreLists( TR=05H CUE=0 ): [0028H] Can't send more playlists"));
  EXPECT_EQ(stream.StateCount(), count);
}

TEST_F(PlayStreamTest, SlipMovesTheRegionsByMinusTheCount) {
  EXPECT_EQ(stream.Slip(100), 0);  // no list: nothing
  stream.RegionList(&list);
  EXPECT_EQ(stream.Slip(100), 0);
  EXPECT_EQ(list.GetHead()->StartSample().Sample(), P + 4096 - 100);
  EXPECT_EQ(stream.Slip(-100), 0);
  EXPECT_EQ(list.GetHead()->StartSample().Sample(), P + 4096);
}

TEST_F(PlayStreamTest, PlayDebuggingLogsTheBatchesOfTheTracksInItsMaskOnly) {
  stream.RegionList(&list);
  PlayStream other;
  other.Track(6);
  other.RegionList(&list);
  MORVU_playDebug = ChannelMaskTemplate<PhysicalChannelMaskType>(1u << 5, 0);
  ASSERT_EQ(stream.InitCue(SampleNumber(P + 5000), 1), 0);
  ASSERT_EQ(stream.Cue(), 0);
  ASSERT_EQ(other.InitCue(SampleNumber(P + 5000), 1), 0);
  MORVU_playDebug = ChannelMaskTemplate<PhysicalChannelMaskType>();
  EXPECT_TRUE(log->Has("ResetState(05): CLEAR ALL"));
  EXPECT_TRUE(log->Has("BiasCue( UNDERSHOOT )(05): SILENCE=00000400H"));
  EXPECT_TRUE(log->Has("PlayStream::MoreLists(05): CLEAR"));
  char line[96];
  std::snprintf(line, sizeof line, "MoreLists(05): CLUST=%08lxH(%08lxH) IN=000000H OUT=000400H",
                Raw(a, 0), Raw(a, 0));
  EXPECT_TRUE(log->Has(line)) << line;
  EXPECT_TRUE(log->Has("PlayStream::CueTrack(05): INDEX=2 OFFSET=000388"));
  EXPECT_FALSE(log->Has("(06)"));
}

TEST_F(PlayStreamTest, TheStressTestWalksEachTracksOwnSliceOfTheVolume) {
  MORVU_stressFlag = 1;
  MORVU_stressSize = 0;
  stream.RegionList(&list);
  PlayStream first;  // track 0 sets the tables up
  first.RegionList(&list);
  ASSERT_EQ(first.InitCue(SampleNumber(P + 5000), 1), 0);
  ASSERT_EQ(stream.InitCue(SampleNumber(P + 5000), 1), 0);
  ASSERT_EQ(stream.MoreLists(0), 0);
  long const size = MORVU_stressSize;
  MORVU_stressFlag = 0;
  MORVU_stressSize = 0;
  EXPECT_EQ(size, RegionList::MinSamplesPerCluster());
  unsigned long const cycle = engine.volume->NumLogicalClusters() / 8;
  unsigned long const base = engine.volume->FirstLogicalCluster() + 5 * cycle;  // track 5's slice
  std::vector<unsigned long> slice;
  for (unsigned long j = 0; j < cycle; ++j)
    slice.push_back(engine.volume->RawAudioCluster(base + j).ID());
  long previous = -1;
  for (size_t bi = 1; bi < streams.batches.size(); ++bi) {
    for (Playlist const& p : streams.batches[bi]) {
      EXPECT_EQ(p.SampleCount(), static_cast<unsigned long>(size));
      auto const at = std::find(slice.begin(), slice.end(), p.Cluster().ID());
      ASSERT_NE(at, slice.end()) << std::hex << p.Cluster().ID();
      long const j = at - slice.begin();
      if (previous >= 0) {
        EXPECT_EQ(j, (previous + 1) % static_cast<long>(cycle));
      }
      previous = j;
    }
  }
  EXPECT_GE(previous, 0);
  EXPECT_TRUE(log->Has("Stress(0): CycleSize="));
}

}  // namespace

}  // namespace play_stream_test
