// The waveform cache: index arithmetic, the level and height tables, buffer
// sizing, live peaks while recording, the edit mirrors and the searches.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MorvuSwitches.h"
#include "engine/WaveFormCache.h"

namespace {

// The probe is a plain function pointer and can't capture fixture state, so the pretended memory
// size lives at namespace scope and a test changes it between caches.
unsigned long memoryInstalled = 256ul << 20;
unsigned long Installed() { return memoryInstalled; }

// Positions on the timeline are passed biased. SampleToIndex and SampleOffset take bare sample
// numbers instead, and MoveAllWaveData takes an unbiased distance.
SampleNumber At(long long sample) { return SampleNumber(sample).Bias(); }

class WaveFormCacheTest : public ::testing::Test {
 protected:
  // The probe is a static of the class and the flag a global, so both are saved here and put back
  // in TearDown; otherwise the pretended memory size would reach later tests. GoogleTest runs
  // TearDown even when an ASSERT ends the test body early.
  void SetUp() override {
    savedProbe = WaveFormCache::installedMemory;
    savedFlag = MORVU_grafixWaveFlag;
    memoryInstalled = 256ul << 20;
    WaveFormCache::installedMemory = &Installed;
  }
  void TearDown() override {
    WaveFormCache::installedMemory = savedProbe;
    MORVU_grafixWaveFlag = savedFlag;
    cache.NoiseFloorThreshold(2);
  }
  // A cache with buffers, every track empty.
  void Allocate() {
    ASSERT_EQ(cache.AllocateTrackBuffers(0, 32768, 1), 1);
    // After the reset each byte reads 255, kNoData, and the 255s expected around written bytes
    // rely on that.
    cache.Reset();
  }
  // Writes straight into the track buffer, so the first and last audible indices do not follow. A
  // test whose operation depends on them must set them with ResetFirstAudibleIndex or
  // ResetLastAudibleIndex.
  void Put(int track, unsigned index, std::vector<int> const& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      *cache.TrackWaveData(track, static_cast<int>(index + i)) =
          static_cast<unsigned char>(bytes[i]);
  }
  std::vector<int> Get(int track, unsigned index, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
      out.push_back(*cache.TrackWaveData(track, static_cast<int>(index) + i));
    return out;
  }

  // Built before SetUp runs and without track buffers; those come only with Allocate, which lets a
  // test check the bufferless state by not calling it.
  WaveFormCache cache{24, 1};
  unsigned long (*savedProbe)() = nullptr;
  int32_t savedFlag = 0;
};

TEST_F(WaveFormCacheTest, IndexArithmeticTruncatesTowardZeroAndMeasuresToTheNearestBoundary) {
  struct {
    // One index covers 512 samples. Truncation puts both -1 and 0 at index 0, and rounding goes up
    // from 256. With r the signed remainder of p by 512, the offset is 512 - r below 256 and r -
    // 512 from there on: 100 gives 412, 300 gives -212, and -1 gives 513.
    long long p, down, rounded, offset;
  } const cases[] = {
      {0, 0, 0, 512},  {100, 0, 0, 412}, {255, 0, 0, 257}, {256, 0, 1, -256},  {300, 0, 1, -212},
      {511, 0, 1, -1}, {512, 1, 1, 512}, {-1, 0, 0, 513},  {-512, -1, 0, 512},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(WaveFormCache::SampleToIndex(c.p, 0), c.down) << c.p;
    EXPECT_EQ(WaveFormCache::SampleToIndex(c.p, 1), c.rounded) << c.p;
    EXPECT_EQ(WaveFormCache::SampleOffset(c.p), c.offset) << c.p;
  }
  // The modulo comes first and leaves 1000, which is nearest to index 2 (sample 1024). The cluster
  // count below is 65536 / 512 = 128, plus one.
  EXPECT_EQ(WaveFormCache::SampleToIndexRoundModulo(65536 + 1000, 65536), 2);
  EXPECT_EQ(WaveFormCache::WaveSamplesPerCluster(65536), 129);
}

TEST_F(WaveFormCacheTest, MagnitudesMapToLevelsUnderEachNoiseFloor) {
  // The first column is an index into the floor table, not a magnitude. A negative magnitude
  // counts by its size: -40 gets level 8, between 34 at level 3 and 46 at level 13.
  struct {
    int floorIndex, magnitude, level;
  } const cases[] = {
      {2, 0, 0},       {2, 3, 0},   {2, 4, 1},  {2, 32, 1}, {2, 33, 2}, {2, 34, 3}, {2, 32767, 254},
      {2, 32768, 255}, {2, -40, 8}, {6, 31, 0}, {6, 32, 1}, {0, 1, 0},  {0, 2, 1},  {0, 32, 1},
  };
  for (auto const& c : cases) {
    cache.NoiseFloorThreshold(c.floorIndex);
    EXPECT_EQ(cache.GetWaveAmp(c.magnitude), c.level)
        << "floor " << c.floorIndex << " magnitude " << c.magnitude;
  }
  cache.NoiseFloorThreshold(6);
  // The setter takes a table index but the getter returns the largest magnitude still treated as
  // silence: index 6 gives 31, so 31 maps to level 0 and 32 to level 1.
  EXPECT_EQ(cache.NoiseFloorThreshold(), 31);
  cache.NoiseFloorThreshold(2);
  EXPECT_EQ(cache.NoiseFloorThreshold(), 3);
  // Level ranges overlap by one where the table says so; the higher wins.
  EXPECT_EQ(WaveFormCache::LoHi(3).min, 34);
  EXPECT_EQ(WaveFormCache::LoHi(13).min, 46);
}

TEST_F(WaveFormCacheTest, HeightTablesFollowTheResolution) {
  EXPECT_EQ(WaveFormCache::Height(0, 1), 1);
  EXPECT_EQ(WaveFormCache::Height(0, 254), 253);
  EXPECT_EQ(WaveFormCache::Height(0, 255), 255);
  EXPECT_EQ(WaveFormCache::Height(0, 0), 0);
  // Height is static, so a resolution chosen through this instance holds for the whole class; the
  // test switches back to 1 at its end.
  cache.Configure(24, 0);
  EXPECT_EQ(WaveFormCache::Height(7, 254), 4);
  EXPECT_EQ(WaveFormCache::Height(0, 255), 179);
  EXPECT_EQ(WaveFormCache::Height(6, 255), 7);
  cache.Configure(24, 1);
}

TEST_F(WaveFormCacheTest, BuffersAreSizedByTheInstalledMemoryAndMode) {
  // At 384 MB, 192 MB (0xC000000) is held back and the other 192 MB is shared by 24 tracks, 8 MB
  // each, rounded down to whole 4096-byte pages plus one more page. At 1 GB the share would exceed
  // the ceiling, which is higher in mode 4 than in mode 1.
  struct {
    unsigned long memory;
    int mode;
    unsigned long bytes;
  } const cases[] = {
      {256ul << 20, 1, 0x200000 + 4096},
      {1ul << 30, 1, 0x7C0000 + 4096},
      {1ul << 30, 4, 0xF80000 + 4096},
      {256ul << 20, 4, 0x200000 + 4096},
      {384ul << 20, 4, ((384ul << 20) - 0xC000000) / 24 / 4096 * 4096 + 4096},
  };
  for (auto const& c : cases) {
    memoryInstalled = c.memory;
    WaveFormCache sized(24, 1);
    ASSERT_EQ(sized.AllocateTrackBuffers(0, 65536, c.mode), 1);
    EXPECT_EQ(sized.BytesPerTrack(), c.bytes) << c.memory << " mode " << c.mode;
    EXPECT_EQ(sized.TrackSize(0), static_cast<int>(c.bytes - 1));
    EXPECT_EQ(sized.WaveBytesPerCluster(), 64u);
    EXPECT_EQ(sized.TrackSize(24), 0) << "only the first 24 tracks have buffers";
    EXPECT_EQ(MORVU_grafixWaveFlag, 1);
  }
}

TEST_F(WaveFormCacheTest, ResetEmptiesTheWholeTrackAndNoOther) {
  Allocate();
  int const last = cache.TrackSize(3);
  Put(3, 0, {10});
  Put(3, 5000, {20, 21});
  Put(3, static_cast<unsigned>(last), {30});
  Put(4, 5000, {40});
  cache.Reset(3);
  // TrackSize gives the last valid index, not a count, so the whole buffer is one byte longer.
  std::vector<unsigned char> const empty(static_cast<size_t>(last) + 1, WaveFormCache::kNoData);
  EXPECT_EQ(std::memcmp(cache.TrackWaveData(3), empty.data(), empty.size()), 0);
  EXPECT_EQ(Get(4, 5000, 1), std::vector<int>{40});
  // The track takes new bytes again, and a second reset clears them too.
  Put(3, 5000, {50});
  EXPECT_EQ(Get(3, 4999, 3), (std::vector<int>{255, 50, 255}));
  cache.Reset(3);
  EXPECT_EQ(Get(3, 5000, 1), std::vector<int>{255});
}

TEST_F(WaveFormCacheTest, WithoutBuffersEveryOperationIsHarmless) {
  SampleNumber p = At(1000);
  // With no buffers the searches answer as if audio were everywhere: no silence is found, any
  // place is audible, and the position stays put.
  EXPECT_EQ(cache.FindSilence(&p, 3, 1, SampleNumber(0)), 0);
  EXPECT_EQ(cache.FindAudible(&p, 3, 1, SampleNumber(0)), 1);
  EXPECT_EQ(cache.IsAudible(p, 3), 1);
  EXPECT_EQ(p.Sample(), At(1000).Sample());
  cache.SetWaveAmp(1000, 5, 3);
  cache.EraseWaveData(3, 0, 10);
  cache.CutWaveData(3, 0, 10);
  EXPECT_EQ(cache.GetWaveAmp(5u, 3), 0);
  EXPECT_EQ(cache.TrackWaveData(3, 0), nullptr);
  EXPECT_EQ(cache.IsValidWaveTrack(3), 1) << "inactive: every track is fine";
}

TEST_F(WaveFormCacheTest, LivePeaksFillTheIndexBeforeAndHonourThePunchWindow) {
  Allocate();
  cache.SetCurSampleIndex(At(10 * 512));
  cache.SetWaveAmp(32767, 12, 1);  // at or above the floor: 11 too
  // The window read starts at index 10, so the 254s are at 11 and 12, while 10 and 13 stay empty.
  EXPECT_EQ(Get(1, 10, 4), (std::vector<int>{255, 254, 254, 255}));
  EXPECT_EQ(cache.LastAudibleIndex(1), 12);
  cache.SetCurSampleIndex(At(0));
  cache.SetWaveAmp(32767, 0, 2);  // index 0 writes only itself
  EXPECT_EQ(Get(2, 0, 2), (std::vector<int>{254, 255}));

  cache.SetAutoPunchInOut(1, At(20 * 512), At(30 * 512));
  cache.SetWaveAmp(32767, 19, 4);
  EXPECT_EQ(Get(4, 19, 1), (std::vector<int>{255})) << "before the punch-in";
  cache.SetWaveAmp(32767, 25, 4);
  EXPECT_EQ(Get(4, 24, 2), (std::vector<int>{254, 254}));
  cache.SetWaveAmp(32767, 31, 4);  // past the punch-out: dropped, window ends
  EXPECT_EQ(Get(4, 31, 1), (std::vector<int>{255}));
  // Index 40 also lies past the punch-out at 30. It is written because the dropped peak at 31 has
  // already ended the window, so the order of these calls matters.
  cache.SetWaveAmp(32767, 40, 4);
  EXPECT_EQ(Get(4, 40, 1), (std::vector<int>{254}));
}

TEST_F(WaveFormCacheTest, CutsMoveTheTailUpAndClearBehindIt) {
  Allocate();
  cache.CutWaveData(0, 2, 2);
  EXPECT_EQ(Get(0, 0, 2), (std::vector<int>{255, 255})) << "no audio yet: nothing";

  Put(0, 0, {10, 11, 12, 13, 14, 15, 16, 17});
  // A cut works up to the last audible index, and Put left that unset; without this call the next
  // cut would do nothing, like the one above.
  cache.ResetLastAudibleIndex(0, At(7 * 512));
  ASSERT_EQ(cache.LastAudibleIndex(0), 7);
  // Bytes 5 to 7 move down to 2 to 4, the three places behind them become 255, and the last
  // audible index drops from 7 to 4.
  cache.CutWaveData(0, 2, 3);
  EXPECT_EQ(Get(0, 0, 8), (std::vector<int>{10, 11, 15, 16, 17, 255, 255, 255}));
  EXPECT_EQ(cache.LastAudibleIndex(0), 4);

  // A cut reaching past the last audible index leaves the byte at its start: the 16 at index 3
  // stays and the 17 at index 4 goes.
  cache.CutWaveData(0, 3, 100);  // past the last audible byte
  EXPECT_EQ(Get(0, 0, 5), (std::vector<int>{10, 11, 15, 16, 255}));
  EXPECT_EQ(cache.LastAudibleIndex(0), 3);
  int const limit = cache.TrackSize(0);
  EXPECT_EQ(*cache.TrackWaveData(0, limit), 255) << "cleared to the buffer's last byte";
}

TEST_F(WaveFormCacheTest, EraseSlipPasteAndMoveKeepTheBytesInStep) {
  Allocate();
  Put(5, 0, {1, 2, 3, 4, 5, 6});
  cache.EraseWaveData(5, 1, 2);
  EXPECT_EQ(Get(5, 0, 6), (std::vector<int>{1, 255, 255, 4, 5, 6}));
  // Erase, paste and move leave this bound at start plus count, one past the last byte they
  // touched: 1 + 2 = 3 here, then 10 + 2 = 12 and 100 + 3 = 103.
  EXPECT_EQ(cache.LastAudibleIndex(5), 3);

  cache.SlipWaveData(5, 3, 2, true);  // the tail two later; the gap keeps old bytes
  EXPECT_EQ(Get(5, 0, 8), (std::vector<int>{1, 255, 255, 4, 5, 4, 5, 6}));
  // The tail from index 3 lands at index 1, over the two erased bytes.
  cache.SlipWaveData(5, 3, -2, true);
  EXPECT_EQ(Get(5, 0, 6), (std::vector<int>{1, 4, 5, 4, 5, 6}));

  CByteArray clip;
  clip.SetSize(3);
  std::memcpy(clip.DataBuf(), "\x50\x51\x52", 3);
  cache.PasteWaveData(5, &clip, 10, 1, 99);  // cut to what the clip holds
  EXPECT_EQ(Get(5, 10, 3), (std::vector<int>{0x51, 0x52, 255}));
  EXPECT_EQ(cache.LastAudibleIndex(5), 12);

  unsigned char block[4] = {7, 8, 9, 10};
  // Of the four bytes aimed at -2, the 9 and 10 land at 0 and 1, and index 2 keeps its 5. Aimed at
  // -4, the block would end just before index 0.
  cache.PasteXFadeWaveData(5, block, -2, 0, 4);  // the first two fall before 0
  EXPECT_EQ(Get(5, 0, 3), (std::vector<int>{9, 10, 5}));
  cache.PasteXFadeWaveData(5, block, -4, 0, 4);  // wholly before 0: ignored
  EXPECT_EQ(Get(5, 0, 1), (std::vector<int>{9}));

  // Filled beforehand because a read starting below 0 does not touch those places in the output; a
  // caller must initialise them itself.
  unsigned char out[4] = {1, 1, 1, 1};
  cache.GetWaveData(out, 5, -2, 4, 0);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 1, 9, 10}))
      << "the skipped bytes stay as they were";

  cache.MoveWaveData(6, 5, 100, 0, 3, 1, 1);  // via a copy: the source is erased
  EXPECT_EQ(Get(6, 100, 3), (std::vector<int>{9, 10, 5}));
  EXPECT_EQ(Get(5, 0, 3), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(cache.LastAudibleIndex(6), 103);
}

TEST_F(WaveFormCacheTest, MovingAllAudioShiftsEveryTrackAndItsBounds) {
  Allocate();
  Put(0, 4, {40, 41});
  cache.ResetFirstAudibleIndex(0, At(4 * 512));
  cache.ResetLastAudibleIndex(0, At(5 * 512));
  Put(1, 1, {7});
  cache.ResetFirstAudibleIndex(1, At(1 * 512));
  cache.ResetLastAudibleIndex(1, At(1 * 512));
  // -1024 samples is two indices down: track 0's bounds go from 4 and 5 to 2 and 3, while track
  // 1's first index would be 1 - 2 = -1 and is held at 0.
  cache.MoveAllWaveData(SampleNumber(-1024));
  EXPECT_EQ(Get(0, 2, 3), (std::vector<int>{40, 41, 255}));
  EXPECT_EQ(cache.FirstAudibleIndex(0), 2);
  EXPECT_EQ(cache.LastAudibleIndex(0), 3);
  EXPECT_EQ(cache.FirstAudibleIndex(1), 0) << "never below 0";
  cache.MoveAllWaveData(SampleNumber(1024));
  EXPECT_EQ(Get(0, 4, 2), (std::vector<int>{40, 41}));
  EXPECT_EQ(Get(0, 0, 2), (std::vector<int>{255, 255}));
}

TEST_F(WaveFormCacheTest, FadesAndCrossfadesWorkFromTheLevelsMagnitudes) {
  Allocate();
  Put(2, 0, {200, 200, 200, 200, 255});
  cache.GainChangeWaveData(2, 0, 4, false, 0);  // a fade-out over four bytes
  std::vector<int> const faded = Get(2, 0, 5);
  EXPECT_GT(faded[0], faded[1]);
  EXPECT_GT(faded[1], faded[2]);
  // Level 0 is recorded silence and 255 means no data, so a finished fade must end at 0, not at
  // 255.
  EXPECT_EQ(faded[3], 0) << "the last step is silence";
  EXPECT_EQ(faded[4], 255) << "empty bytes stay empty";

  unsigned char a[2] = {254, 255}, b[2] = {255, 255};
  // The result goes into the second buffer. An empty byte facing a filled one counts as magnitude
  // 0. Step 0 of 2 already stands halfway, just as the last of the four fade steps above is fully
  // faded.
  cache.XFadeWaveDataBuffers(a, 0, b, 2, 0, false);
  EXPECT_EQ(b[1], 255) << "both empty: untouched";
  EXPECT_EQ(b[0], cache.GetWaveAmp(32767 / 2)) << "half of a and half of silence";

  Put(3, 0, {100, 200});
  // Both ends at -6 dB make a constant gain of 10^(-6/20), about 0.501. It applies to the
  // magnitude behind level 100, not to the level itself, since levels are not proportional to
  // magnitude.
  cache.GainChangeWaveDataX(3, 0, 2, -6.0, -6.0, 0);
  EXPECT_EQ(Get(3, 0, 1)[0],
            cache.GetWaveAmp(static_cast<int>(WaveFormCache::LoHi(100).max * 0.5011872336)));
}

TEST_F(WaveFormCacheTest, IntegrityMendsLoneHolesAndStopsAtARealGap) {
  Allocate();
  // The single hole at index 3 becomes the mean of its neighbours, (100 + 50) / 2 = 75. The
  // two-byte gap at 6 and 7 and the empty start are left alone.
  Put(7, 0, {255, 255, 100, 255, 50, 30, 255, 255, 40});
  cache.CheckIntegrity(7, At(0), At(8 * 512));
  EXPECT_EQ(Get(7, 0, 9), (std::vector<int>{255, 255, 100, 75, 50, 30, 255, 255, 40}));
}

TEST_F(WaveFormCacheTest, SearchesFindAudioAndSilenceWithinTheTrack) {
  Allocate();
  Put(9, 10, {60, 60, 60});  // samples 5120 to 6655
  cache.ResetLastAudibleIndex(9, At(12 * 512));
  SampleNumber p = At(5500);
  EXPECT_EQ(cache.FindAudible(&p, 9, 1, SampleNumber(0)), 1);
  EXPECT_EQ(p.Sample(), At(5500).Sample()) << "inside audio: unchanged";
  p = At(0);
  EXPECT_EQ(cache.FindAudible(&p, 9, 1, SampleNumber(0)), 1);
  EXPECT_EQ(p.Sample(), At(10 * 512).Sample());
  p = At(20 * 512);
  // Searching backwards (0) stops on the final sample of index 12, 13 * 512 - 1 = 6655, not on
  // that index's first sample. The forward search for silence below ends one sample later, at
  // 6656.
  EXPECT_EQ(cache.FindAudible(&p, 9, 0, SampleNumber(0)), 1);
  EXPECT_EQ(p.Sample(), At(13 * 512 - 1).Sample()) << "the last sample of the audio";
  p = At(5500);
  EXPECT_EQ(cache.FindSilence(&p, 9, 1, SampleNumber(0)), 1);
  EXPECT_EQ(p.Sample(), At(13 * 512).Sample());
  p = At(0);
  // The limit at sample 2560 comes before the audio at 5120, so nothing is found. The unbiased
  // SampleNumber(0) passed in the earlier searches did not stop them.
  EXPECT_EQ(cache.FindAudible(&p, 9, 1, At(5 * 512)), 0) << "the limit ends the search";
  EXPECT_EQ(cache.IsAudible(At(5200), 9), 1);
  EXPECT_EQ(cache.IsAudible(At(100), 9), 0);
}

}  // namespace
