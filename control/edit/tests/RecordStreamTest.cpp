// The record stream of a track turning the board's recorded entries into
// files on audio volumes and regions for the punch-in merge.
#include "control/edit/tests/RecordStreamFixture.h"

namespace rstest {
namespace {

// A punch of whole clusters and a part-filled last one: one file whose bytes
// (read by mtools) are the recorded samples, one region with the punch's
// fade flags, and the file in the new-files map.
TEST_F(RecordStreamTest, PunchMakesOneFileAndOneRegion) {
  MountBoth();
  PunchIn(48000);
  EXPECT_EQ(Stream().CurrentSample().Sample(), 48000 + kBias);
  Recorded(first, 0, S, /*inFade=*/true);
  EXPECT_TRUE(Stream().IsOpen());
  EXPECT_EQ(engine.OpenRecordStreams(), 1);
  Recorded(first, 0, S);
  Recorded(first, 0, S);
  Recorded(first, 0, 600, false, /*outFade=*/true);
  PunchOut(false, 600);
  EXPECT_FALSE(Stream().IsOpen());
  EXPECT_EQ(engine.OpenRecordStreams(), 0);

  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].start, 48000);
  EXPECT_EQ(r[0].offset, 0);
  EXPECT_EQ(r[0].length, 3 * S + 600);
  EXPECT_EQ(r[0].track, track);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst | RecordStream::kLast | RecordStream::kFadeIn |
                                RecordStream::kFadeOut));
  EXPECT_EQ(FileID(r[0].file).DiskID(), unsigned(kId));
  std::string const bytes = FileBytes(FileID(r[0].file));
  EXPECT_EQ(bytes.size(), size_t((3 * S + 600) * 2));
  EXPECT_EQ(Played(r[0]), Expected(48000, 3 * S + 600));
  // The header gets the data size, offset and place of the region.
  ASSERT_EQ(engine.infos.size(), 1u);
  EXPECT_EQ(engine.infos[0].a, (3 * S + 600) * 2);
  EXPECT_EQ(engine.infos[0].b, 0);
  EXPECT_EQ(engine.infos[0].c, 48000 + kBias);
  unsigned long mapped = 0;
  EXPECT_EQ(RecordStream::NewFilesMap()->Lookup(r[0].file, &mapped), 1);
  EXPECT_EQ(mapped, r[0].file);
  EXPECT_EQ(engine.WaveRecordMask().Track(track), 0);
  // The image is still a sound FAT volume.
  platform::RunResult const check = Tool("/usr/sbin/fsck.vfat", {"-n", images[kId]});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// Where the clusters stop being contiguous, change disk or fill the file up
// to the volume's limit, the file ends and the next begins at the same place
// on the time line: only the punch's first region has flag 1, only its last
// flag 2, and every region plays the samples recorded at its place.
TEST_F(RecordStreamTest, FileEndsSplitThePunchWithoutAGap) {
  // A buffer the board records: on the second disk or the first, the
  // samples from in to out of its cluster.
  struct Buffer {
    bool second;
    unsigned long in;
    unsigned long out;
  };
  Buffer const whole{false, 0, S};
  struct Case {
    char const* name;
    int split;  // 0 gap at a cluster's start, 1 part-filled cluster, 2 disk, 3 size limit
    std::vector<Buffer> buffers;
    std::vector<long long> lengths;
    std::vector<long long> offsets;
  };
  Case const cases[] = {
      {"in offset 400", 0, {whole, whole, {false, 400, S}, whole}, {2 * S, S - 400 + S}, {0, 400}},
      {"part-filled cluster", 1, {whole, {false, 0, 700}, whole, whole}, {S + 700, 2 * S}, {0, 0}},
      {"disk switch", 2, {whole, whole, {true, 0, S}, {true, 0, S}}, {2 * S, 2 * S}, {0, 0}},
      {"size limit", 3, {whole, whole, whole, whole, whole}, {2 * S, 2 * S, S}, {0, 0, 0}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MountBoth();
    PunchIn(1000);
    if (c.split == 3) first->Limit(static_cast<unsigned long>(2 * S * 2));
    for (Buffer const& b : c.buffers) Recorded(b.second ? second : first, b.in, b.out);
    PunchOut();
    std::vector<NewRegion> r = Regions();
    ASSERT_EQ(r.size(), c.lengths.size());
    long long at = 1000;
    for (size_t i = 0; i < r.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(r[i].start, at);
      EXPECT_EQ(r[i].length, c.lengths[i]);
      EXPECT_EQ(r[i].offset, c.offsets[i]);
      unsigned const want =
          (i == 0 ? RecordStream::kFirst : 0) | (i + 1 == r.size() ? RecordStream::kLast : 0);
      EXPECT_EQ(r[i].fade, want);
      EXPECT_EQ(Played(r[i]), Expected(at, r[i].length));
      if (i > 0) {
        EXPECT_NE(r[i].file, r[i - 1].file);
      }
      at += r[i].length;
    }
    if (c.split == 2) {
      EXPECT_EQ(FileID(r[0].file).DiskID(), unsigned(kId));
      EXPECT_EQ(FileID(r[1].file).DiskID(), unsigned(kSecondId));
    }
    EXPECT_EQ(RecordStream::NewFilesMap()->Count(), static_cast<int>(r.size()));
  }
}

// A second punch that begins inside the cluster where the first ended goes
// on in the first punch's file, at the offset of its place on the time line.
TEST_F(RecordStreamTest, PunchIntoTheLastClusterContinuesItsFile) {
  MountBoth();
  // The board records the rest of the shared cluster for the second punch,
  // 200 samples after the first one ended.
  ClusterID const shared = PunchTwiceIntoOneCluster();
  long long const second = SecondPunch();
  {
    std::vector<uint16_t> data(S, 0);
    for (long long i = 0; i < 500; ++i) data[i] = Counter(5000 + S + i);
    for (long long i = 700; i < S; ++i) data[i] = Counter(second + i - 700);
    ASSERT_EQ(
        first->WriteClusters(data.data(), first->LogicalCluster(shared.RawCluster()), S * 2 / 512),
        0);
    pos = second + S - 700;
    Give(Playlist(shared, 700, S));
  }
  Recorded(first, 0, S);
  PunchOut();

  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].file, r[0].file);
  EXPECT_EQ(r[1].start, second);
  EXPECT_EQ(r[1].offset, S + 700);
  EXPECT_EQ(r[1].length, S - 700 + S);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst | RecordStream::kLast));
  EXPECT_EQ(r[1].fade, unsigned(RecordStream::kFirst | RecordStream::kLast));
  EXPECT_EQ(Played(r[0]), Expected(5000, S + 500));
  EXPECT_EQ(Played(r[1]), Expected(second, 2 * S - 700));
  EXPECT_EQ(FileBytes(FileID(r[0].file)).size(), size_t(3 * S * 2));
  EXPECT_EQ(RecordStream::NewFilesMap()->Count(), 1);
  // Both closes describe the whole file from its first sample: the second
  // header covers the first punch too and starts where the first did.
  ASSERT_EQ(engine.infos.size(), 2u);
  EXPECT_EQ(engine.infos[0].a, (S + 500) * 2);
  EXPECT_EQ(engine.infos[0].c, 5000 + kBias);
  EXPECT_EQ(engine.infos[1].a, 3 * S * 2);
  EXPECT_EQ(engine.infos[1].b, (S + 700) * 2);
  EXPECT_EQ(engine.infos[1].c, 5000 + kBias);
}

// A take that begins inside a cluster: the file begins on the cluster
// grid, with silence up to the take. Its header is created and closed at
// the file's first sample and counts the whole file, so that a reader that
// places sample i of the data at the time reference + i hears the take
// where it was recorded, to its last sample.
TEST_F(RecordStreamTest, AnOffGridTakesHeaderStartsAtItsFilesFirstSample) {
  MountBoth();
  long long const at = 10 * S + 400;
  PunchIn(at);
  Recorded(first, 400, S);
  Recorded(first, 0, 900);
  PunchOut(false, 900);
  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].start, at);
  EXPECT_EQ(r[0].offset, 400);
  EXPECT_EQ(r[0].length, S - 400 + 900);
  ASSERT_EQ(engine.created.size(), 1u);
  EXPECT_EQ(engine.created[0].start, 10 * S + kBias);
  ASSERT_EQ(engine.infos.size(), 1u);
  EXPECT_EQ(engine.infos[0].a, (S + 900) * 2);
  EXPECT_EQ(engine.infos[0].b, 400 * 2);
  EXPECT_EQ(engine.infos[0].c, 10 * S + kBias);
  EXPECT_EQ(FileBytes(FileID(r[0].file)).size(), size_t((S + 900) * 2));
}

// Entries out of order are counted as recording errors of the track's disk
// group and lose nothing that was recorded.
TEST_F(RecordStreamTest, OutOfOrderEntriesAreCountedAndKeepTheAudio) {
  MountBoth();
  int const errors = engine.ErrorHostRecord();
  // A punch-out without a file.
  PunchOut();
  EXPECT_EQ(engine.ErrorHostRecord(), errors + 1);
  // A punch-in while a file is open: the open file's region is kept.
  PunchIn(0);
  Recorded(first, 0, S);
  PunchIn(10 * S);
  EXPECT_EQ(engine.ErrorHostRecord(), errors + 2);
  Recorded(first, 0, S);
  PunchOut();
  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].start, 0);
  EXPECT_EQ(r[0].length, S);
  EXPECT_EQ(r[1].start, 10 * S);
  EXPECT_EQ(Played(r[0]), Expected(0, S));
  EXPECT_EQ(Played(r[1]), Expected(10 * S, S));
}

// The disk refuses what a punch needs: a cluster that the volume did not
// reserve cannot be linked (a medium fault), and no new file can be made (the
// disk is full). Each is counted for the track's group; every cluster that
// was linked stays in a region handed over, and the punch still ends with
// its last region, so the merge takes them.
TEST_F(RecordStreamTest, RefusedClustersAndFilesKeepWhatWasRecorded) {
  MountBoth();
  int const errors = engine.ErrorHostRecord();
  PunchIn(2000);
  ClusterID const taken = Recorded(first, 0, S);
  Recorded(first, 0, S);
  // A cluster the volume did not reserve: one the file holds already.
  Give(Playlist(taken, 0, S));
  pos += S;
  EXPECT_EQ(engine.ErrorHostRecord(), errors + 1);
  EXPECT_FALSE(Stream().IsOpen());
  // The next cluster opens a file at its own place.
  Recorded(first, 0, S);
  // Then the disk fills: no file for the clusters past the size limit.
  first->Limit(static_cast<unsigned long>(S * 2));
  engine.full = true;
  Recorded(first, 0, S);
  EXPECT_EQ(engine.ErrorHostRecord(), errors + 2);
  PunchOut();
  EXPECT_EQ(engine.ErrorHostRecord(), errors + 3);  // the punch-out found no file

  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].start, 2000);
  EXPECT_EQ(r[0].length, 2 * S);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst));
  EXPECT_EQ(r[1].start, 2000 + 3 * S);
  EXPECT_EQ(r[1].length, S);
  EXPECT_EQ(r[1].fade, unsigned(RecordStream::kLast));
  EXPECT_EQ(Played(r[0]), Expected(2000, 2 * S));
  EXPECT_EQ(Played(r[1]), Expected(2000 + 3 * S, S));
  platform::RunResult const check = Tool("/usr/sbin/fsck.vfat", {"-n", images[kId]});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// A punch-in whose first cluster lies on another disk than the stream last
// knew keeps the flags of the punch's first region.
TEST_F(RecordStreamTest, DiskSwitchBeforeTheFirstClusterKeepsThePunchFlags) {
  MountBoth();
  Stream().PrevDisk(static_cast<unsigned char>(kSecondId));
  PunchIn(0);
  Recorded(first, 0, S, /*inFade=*/true);
  PunchOut(/*fade=*/true);
  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst | RecordStream::kLast | RecordStream::kFadeIn |
                                RecordStream::kFadeOut));
}

// The stream may stray 500000 samples from the engine's position; one more
// is an error.
TEST_F(RecordStreamTest, DriftBeyondTheLimitIsAnError) {
  MountBoth();
  for (long long drift : {500000LL, -500000LL, 500001LL, -500001LL}) {
    SCOPED_TRACE(drift);
    int const errors = engine.ErrorHostRecord();
    PunchIn(1000000);
    ClusterID const c = first->ReservedAudioCluster();
    engine.At(SampleNumber(1000000 + S + kBias + drift));
    Give(Playlist(c, 0, S));
    EXPECT_EQ(engine.ErrorHostRecord(), errors + (std::llabs(drift) > 500000 ? 1 : 0));
    PunchOut();
  }
}

// In stress mode the files are deleted as they close and no region is kept.
TEST_F(RecordStreamTest, StressModeKeepsNothing) {
  MountBoth();
  MORVU_stressFlag = 1;
  PunchIn(0);
  Recorded(first, 0, S);
  PunchOut();
  EXPECT_TRUE(Regions().empty());
  ASSERT_EQ(engine.deleted.size(), 1u);
  EXPECT_EQ(RecordStream::NewFilesMap()->Count(), 0);
  platform::RunResult const dir = Tool("/usr/bin/mdir", {"-b", "-i", images[kId], "::AUDIO"});
  EXPECT_EQ(dir.output.find(".SND"), std::string::npos) << dir.output;
}

}  // namespace
}  // namespace rstest
