// The waveform cache's index arithmetic and the mending of lone holes.
#include <gtest/gtest.h>

#include "iface/WaveFormCache.h"

TEST(WaveFormCacheTest, IndexArithmeticRoundsAndMeasuresToTheNearestBoundary) {
  // The offset changes sign halfway: a remainder of 100 gives 512 - 100 = 412, while 256 gives 256
  // - 512 = -256.
  struct {
    long long s;
    long long down, rounded, offset;
  } const cases[] = {
      {0, 0, 0, 512}, {255, 0, 0, 257}, {256, 0, 1, -256}, {511, 0, 1, -1}, {1024 + 100, 2, 2, 412},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(WaveFormCache::SampleToIndex(c.s, 0), c.down) << c.s;
    EXPECT_EQ(WaveFormCache::SampleToIndex(c.s, 1), c.rounded) << c.s;
    EXPECT_EQ(WaveFormCache::SampleOffset(c.s), c.offset) << c.s;
  }
  // 66536 + 256 leaves 1256 modulo 65536, and 1256 / 512 is 2.
  EXPECT_EQ(WaveFormCache::SampleToIndexRoundModulo(65536 + 1000, 65536), 2);
  EXPECT_EQ(WaveFormCache::WaveSamplesPerCluster(65536), 129);
}

TEST(WaveFormCacheTest, IntegrityMendsLoneHolesInsideARunOnly) {
  WaveFormCache cache;
  ASSERT_NE(cache.AllocateTrackBuffers(1, 32768, 1), 0);  // 32 bytes a track
  EXPECT_TRUE(cache.Active());
  // Three kinds of hole: a leading pair at 0 and 1, a lone one at 3 and an inner pair at 6 and 7.
  // Only the lone one changes, to (10 + 20) / 2 = 15.
  unsigned char const levels[] = {255, 255, 10, 255, 20, 30, 255, 255, 40};
  for (unsigned i = 0; i < sizeof levels; ++i) cache.SetWaveAmp(levels[i], i, 7);
  // The run covers indexes 0 to 8.
  cache.CheckIntegrity(7, SampleNumber(0).Bias(), SampleNumber(8 * 512).Bias());
  unsigned char const want[] = {255, 255, 10, 15, 20, 30, 255, 255, 40};
  for (unsigned i = 0; i < sizeof want; ++i) EXPECT_EQ(*cache.TrackWaveData(7, i), want[i]) << i;
  unsigned char out[4];
  cache.GetWaveData(out, 7, -2, 4, 0);  // before the start reads as no data
  // The first two bytes lie before the track; out[2] and out[3] are its indexes 0 and 1, which
  // hold no data themselves.
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[3], 255);
  cache.GetWaveData(out, 7, 2, 4, 0);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 15);
  cache.Reset(7);
  EXPECT_EQ(*cache.TrackWaveData(7, 2), 255);
  // Index 32 is one past the last of the 32 bytes.
  EXPECT_EQ(cache.TrackWaveData(7, 32), nullptr);
}
