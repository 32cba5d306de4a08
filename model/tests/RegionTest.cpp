// Regions: the pool of slots, the cluster arithmetic, the binary record's
// versions; and the play-list entry's bit layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Playlist.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Region.h"
#include "tests/support/RegionFixture.h"

namespace region_test {
namespace {

using regiontest::ClusterSize;

TEST(RegionPool, BlocksComeAndGoWithTheirRegions) {
  Region::Init();
  // The block counts below assume no region of another test is alive.
  ASSERT_EQ(Region::GlobalCount(), 0);
  int const live = 0;
  int const blocks = Region::NodeCount();
  ASSERT_EQ(Region::RegionsPerBlock(), 682);
  std::vector<Region*> made;
  for (int i = 0; i < 682; i++) made.push_back(new Region);
  EXPECT_EQ(Region::NodeCount(), blocks + 1);
  made.push_back(new Region);  // the 683rd makes the second block
  EXPECT_EQ(Region::NodeCount(), blocks + 2);
  EXPECT_EQ(Region::GlobalCount(), live + 683);

  // A released slot is the first one tried next.
  Region* const freed = made[100];
  delete freed;
  Region* const again = new Region(SampleNumber(5), FileID(1), SampleNumber(0), SampleNumber(1));
  EXPECT_EQ(again, freed);
  made[100] = again;

  // The lone region of the second block: deleting it frees the block.
  delete made.back();
  made.pop_back();
  EXPECT_EQ(Region::NodeCount(), blocks + 1);
  for (Region* r : made) delete r;
  EXPECT_EQ(Region::NodeCount(), blocks);
  EXPECT_EQ(Region::GlobalCount(), live);
  Region* fresh = new (std::nothrow) Region;
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Region::NodeCount(), blocks + 1);
  delete fresh;
  Region::Quit();
  Region::Quit();  // twice: nothing more to end
  // Without a semaphore the next region sets the pool up again.
  Region* after = new Region;
  EXPECT_EQ(Region::RegionsPerBlock(), 682);
  EXPECT_EQ(Region::NodeCount(), blocks + 1);
  delete after;
}

TEST(RegionPool, FreeSlotsAndLiveRegionsAreTold) {
  Region local(SampleNumber(-1), FileID(0xFFFFFFFF), SampleNumber(-1), SampleNumber(-1));
  EXPECT_FALSE(local.IsInvalid());  // all-ones numbers, but a live region
  Region slot;
  slot.MakeInvalid();
  EXPECT_TRUE(slot.IsInvalid());
  std::memset(static_cast<void*>(&slot), 0, sizeof(Region));  // a plain region again
}

TEST(Region, CopiesKeepNumbersAndMarkAndClearTemporaries) {
  Region a(SampleNumber(100).Bias(), FileID(0x12), SampleNumber(7), SampleNumber(50));
  a.Mark();
  a.TempTrack(9);
  a.TempFade(3);
  Region b(a);
  EXPECT_EQ(b.StartSample(), a.StartSample());
  EXPECT_EQ(b.FileOffset(), 7);
  EXPECT_EQ(b.Length(), 50);
  EXPECT_EQ(b.File().ID(), 0x12u);
  EXPECT_EQ(b.IsMarked(), 1);
  EXPECT_EQ(b.TempTrack(), 0);
  EXPECT_EQ(b.TempFade(), 0);
  EXPECT_EQ(b.AudioFile(), nullptr);
  b.ShrinkStart(SampleNumber(10));
  EXPECT_EQ(b.StartSample(), SampleNumber(110).Bias());
  EXPECT_EQ(b.FileOffset(), 17);
  EXPECT_EQ(b.EndSample(), a.EndSample());
  b.ShrinkEnd(SampleNumber(39));
  EXPECT_EQ(b.Length(), 1);
  EXPECT_TRUE(b.ContainsSample(b.StartSample()));
  EXPECT_FALSE(b.ContainsSample(SampleNumber(111).Bias()));
}

// spc 1000: a region at song sample 10 000 (biased) from file offset 1500.
TEST(Region, ClusterArithmetic) {
  ClusterSize size(2000, 2);
  long long const s0 = SampleNumber(10000).Bias().Sample();
  Region r(SampleNumber(s0), FileID(1), SampleNumber(1500), SampleNumber(2000));
  ASSERT_EQ(r.SamplesPerCluster(), 1000);
  EXPECT_EQ(r.BytesPerCluster(), 2000u);
  EXPECT_EQ(r.Sample2Offset(SampleNumber(s0 + 10)), 1510);
  EXPECT_EQ(r.Offset2Sample(SampleNumber(1510)), s0 + 10);
  EXPECT_EQ(r.StartClusterOffset(), 1);
  EXPECT_EQ(r.ClusterCount(), 3);  // file samples 1500..3499: clusters 1, 2, 3
  EXPECT_EQ(r.ClusterOffset(SampleNumber(s0 + 499)), 1);
  EXPECT_EQ(r.ClusterOffset(SampleNumber(s0 + 500)), 2);
  // The first cluster begins before the region; audible from its start.
  EXPECT_EQ(r.ClusterStart(SampleNumber(s0 + 3)), s0 - 500);
  EXPECT_EQ(r.AudibleClusterStart(SampleNumber(s0 + 3)), s0);
  EXPECT_EQ(r.ClusterEnd(SampleNumber(s0 + 3)), s0 + 499);
  EXPECT_EQ(r.ClusterSamples(SampleNumber(s0)), 500);
  EXPECT_EQ(r.ClusterSamples(SampleNumber(s0 + 1700)), 300);
  EXPECT_EQ(r.ClusterSamples(r.EndSample()), 1);
  EXPECT_EQ(r.ClusterEnd(r.EndSample()), s0 + 2499);
  EXPECT_EQ(r.AudibleClusterEnd(r.EndSample()), r.EndSample());

  Region inside(SampleNumber(s0), FileID(1), SampleNumber(10), SampleNumber(900));
  EXPECT_EQ(inside.ClusterCount(), 1);
  Region straddle(SampleNumber(s0), FileID(1), SampleNumber(999), SampleNumber(2));
  EXPECT_EQ(straddle.ClusterCount(), 2);
}

TEST(Region, WithoutClusterSizeTheFileIsOneCluster) {
  ClusterSize size(0, 2);
  Region r(SampleNumber(100).Bias(), FileID(0), SampleNumber(5), SampleNumber(10));
  EXPECT_EQ(r.SamplesPerCluster(), 0);
  EXPECT_EQ(r.ClusterCount(), 1);
  EXPECT_EQ(r.ClusterSamples(r.StartSample()), 10);
  EXPECT_EQ(r.AudibleClusterEnd(r.StartSample()), r.EndSample());
}

// The three words in order, and each flag on its own bit.
TEST(Playlist, PacksItsThreeWordsBitForBit) {
  Playlist p(ClusterID(0x3, 0x0ABCDEF), 0x12, 0x345);
  p.InFade(1);
  p.OutFade(1);
  p.PunchOut(1);
  uint32_t words[3];
  static_assert(sizeof(Playlist) == sizeof(words));
  std::memcpy(words, &p, sizeof(words));
  EXPECT_EQ(words[0], 0x30ABCDEFu);
  EXPECT_EQ(words[1], 0x800012u);
  EXPECT_EQ(words[2], 0x1800345u);
  EXPECT_EQ(p.InFade(), 0x800000u);
  EXPECT_EQ(p.OutFade(), 0x800000u);
  EXPECT_EQ(p.PunchOut(), 0x1000000u);
  EXPECT_EQ(p.Cluster().DiskID(), 3u);
  EXPECT_EQ(p.Cluster().RawCluster(), 0x0ABCDEFu);

  p.OutFade(0);
  EXPECT_EQ(p.OutSample(), 0x1000345u);  // the punch-out stays
  p.PunchOut(0);
  EXPECT_EQ(p.SampleCount(), 0x345u - 0x800012u);  // raw words: the fade spoils the count
  p.InSample(0x40);                                // a whole word: the fade flag goes
  EXPECT_EQ(p.InFade(), 0u);
  EXPECT_EQ(p.SampleCount(), 0x305u);

  Playlist fromBoard(ClusterID(0x10000002), 0, 0x7FFFFF | Playlist::kFade | Playlist::kPunchOut);
  EXPECT_NE(fromBoard.PunchOut(), 0u);
  EXPECT_EQ(fromBoard.OutSample() & 0x7FFFFF, 0x7FFFFFu);

  Playlist silent;
  EXPECT_TRUE(silent.IsSilent());
  silent = Playlist(ClusterID(0), 0x01, 0x000200);  // a punch-in position, still silent
  EXPECT_TRUE(silent.IsSilent());
  silent.MakeSilent(480);
  std::memcpy(words, &silent, sizeof(words));
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 480u);
  EXPECT_EQ(Playlist::NumPlaylists(), 4);
}

}  // namespace

}  // namespace region_test
