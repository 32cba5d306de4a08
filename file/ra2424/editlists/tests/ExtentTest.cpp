// Map regions and extents: region geometry over own and shared buffers,
// consecutive ranges of a sound read through shared regions without a gap
// or a repeat, the read requests, and the 24-to-16-bit dither measured over
// a million samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "file/ra2424/editlists/MrExtent.h"
#include "file/ra2424/editlists/MrMapRegion.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/tests/RenderTest.h"

namespace {

TEST(ExtentTest, RegionsMapTheirFirstSampleInOwnOrSharedBuffers) {
  UserSoundData* sound = new UserSoundData(nullptr, kSample24Bit, kSoundNative);
  sound->vIncRefCount();
  {
    MrReadMapRegion r(1000, 1000, 64, 3, sound, 0);
    EXPECT_EQ(sound->GetRefCount(), 2);  // the region keeps the sound
    ASSERT_NE(r.GetMapAddress(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.GetMapAddress()) % 64, 0u);
    EXPECT_EQ(r.GetLastSampleNum(), 2000);
    EXPECT_TRUE(r.Dirty());
    EXPECT_FALSE(r.MarkedDontRead());
    EXPECT_EQ(r.mUseCount, 1u);
  }
  EXPECT_EQ(sound->GetRefCount(), 1);
  BufAlloc* shared = new BufAlloc(3004, 4096, 1, 0);
  shared->vIncRefCount();
  ASSERT_EQ(shared->GetSize(), 3004u);
  {
    MrMapRegion r(1500, 100, 4096, 2, shared, 1000);
    EXPECT_EQ(shared->GetRefCount(), 2);
    EXPECT_EQ(r.GetMapAddress(), static_cast<unsigned char*>(shared->GetAlignedPtr()) + 1000);
  }
  EXPECT_EQ(shared->GetRefCount(), 1);
  shared->vDecRefCount();
  sound->vDecRefCount();
}

struct ExtentReadTest : RenderTest {};

TEST_F(ExtentReadTest, ConsecutiveRangesReadEverySampleOnceThroughSharedRegions) {
  fx.volume->SetPageSize(512);  // gap regions widen to whole pages
  std::vector<long> v(50000);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<long>((i * 2654435761u) % 16777216u) - 8388608;
  auto* s = static_cast<MappedSoundData*>(Source(v, kFileTypeWAV_24));
  ASSERT_EQ(s->GetSoundDataLength(), 50000);
  int const refs = s->GetRefCount();

  std::mt19937 rng(11);
  std::vector<MrExtentList*> lists;
  std::vector<long> got;
  long long at = 0;
  while (at < 50000) {
    unsigned long n = 1 + rng() % 3000;
    if (at + static_cast<long long>(n) > 50000) n = static_cast<unsigned long>(50000 - at);
    auto* list = new MrExtentList;
    s->SD_GetExtentList(at, n, list, 0, 1);
    ASSERT_EQ(list->TotalLength(), n) << at;
    list->ReadSync(kReadIfDirty);
    long long pos = at;
    for (MrExtent* e = list->FirstExtent(); e; e = list->GetNextExtent(e)) {
      EXPECT_FALSE(e->IsSilenceExtent());
      EXPECT_EQ(e->GetReadOffset(), pos);  // the sound sample it starts at
      pos += e->GetLength();
      for (unsigned long k = 0; k < e->GetLength(); ++k) got.push_back(e->GetSampleVal(k));
    }
    lists.push_back(list);  // kept, so later ranges meet the regions it made
    at += n;
  }
  ASSERT_EQ(got.size(), v.size());
  for (size_t k = 0; k < v.size(); ++k) ASSERT_EQ(got[k], v[k]) << "sample " << k;

  // The regions lie in order, start on pages and do not leave holes.
  long long end = 0;
  int regions = 0;
  for (auto* r = static_cast<MrReadMapRegion*>(s->GetMapRegions().Head()); r;
       r = static_cast<MrReadMapRegion*>(r->GetNext()), ++regions) {
    EXPECT_EQ(r->GetFirstSampleNum() % 512, 0);
    EXPECT_LE(r->GetFirstSampleNum(), end);
    end = std::max(end, r->GetLastSampleNum());
    EXPECT_FALSE(r->Dirty());
  }
  EXPECT_GE(end, 50000);
  EXPECT_LT(regions, static_cast<int>(lists.size()) + 1);

  // A range inside a region reads it again and makes none.
  MrExtentList again;
  s->SD_GetExtentList(10, 20, &again, 0, 1);
  ASSERT_EQ(again.Size(), 1);
  auto* first = static_cast<MrReadMapRegion*>(s->GetMapRegions().Head());
  EXPECT_EQ(static_cast<MrUserSoundExtent*>(again.FirstExtent())->GetRegion(), first);
  EXPECT_EQ(again.FirstExtent()->GetReadOffset(), 10);
  EXPECT_EQ(again.FirstExtent()->GetSampleVal(0), v[10]);  // already read
  int count = 0;
  for (auto* r = s->GetMapRegions().Head(); r; r = r->GetNext()) ++count;
  EXPECT_EQ(count, regions);

  // A write marks the buffers dirty; the next read sees the new samples.
  unsigned char b[3];
  MrExtent::SetSampValInBuff(b, 12345, 3, false);
  ASSERT_EQ(s->WriteSamplesAt(10, 1, b, 1), 1u);
  EXPECT_TRUE(first->Dirty());
  again.ReadSync(kMarkNotToRead);
  again.ReadSync(kReadIfDirtyAndWanted);  // marked: not read
  EXPECT_TRUE(first->Dirty());
  again.ReadSync(kReadIfDirty);
  EXPECT_FALSE(first->Dirty());
  EXPECT_FALSE(first->MarkedDontRead());
  EXPECT_EQ(again.FirstExtent()->GetSampleVal(0), 12345);

  // Every use given back: no region left and the sound's references as before.
  for (MrExtentList* l : lists) delete l;
  again.Truncate();
  EXPECT_EQ(s->GetMapRegions().Head(), nullptr);
  EXPECT_EQ(s->GetRefCount(), refs);

  // A negative start is silence first; reversed extents go to the head.
  MrExtentList neg;
  s->SD_GetExtentList(-100, 40, &neg, 0, 1);
  ASSERT_EQ(neg.Size(), 1);
  EXPECT_TRUE(neg.FirstExtent()->IsSilenceExtent());
  EXPECT_EQ(neg.FirstExtent()->GetLength(), 40u);
  MrExtentList rev;
  s->SD_GetExtentList(-30, 50, &rev, 1, 1);
  ASSERT_EQ(rev.Size(), 2);
  EXPECT_FALSE(rev.FirstExtent()->IsSilenceExtent());
  EXPECT_EQ(rev.FirstExtent()->IsReversed(), 1);
}

// The triangular distribution of the sum of two random bytes.
double TriangularBelow(long r) {
  double p = 0;
  for (long k = 0; k < r && k <= 510; ++k) p += (k <= 255 ? k + 1 : 511 - k) / 65536.0;
  return p;
}

TEST(DitherTest, TriangularOverAMillionSamples) {
  Dither24To16 gen;
  constexpr int kN = 1000000;
  std::vector<int> histogram(511, 0);
  double sum = 0, sumsq = 0;
  for (int i = 0; i < kN; ++i) {
    unsigned long const n = gen.GenNumber();
    ASSERT_LE(n, 510u);
    ++histogram[n];
    sum += static_cast<double>(n);
    sumsq += static_cast<double>(n) * n;
  }
  double const mean = sum / kN, var = sumsq / kN - mean * mean;
  EXPECT_NEAR(mean, 255.0, 0.5);
  EXPECT_NEAR(var, 2 * (256.0 * 256.0 - 1) / 12, 110);  // 1 % of 10,922.5
  // Chi-square against the triangle, in 16 bins (15 degrees of freedom;
  // 60 is far beyond the 0.1 % point of 37.7).
  double chi = 0;
  for (int bin = 0; bin < 16; ++bin) {
    double expect = 0, seen = 0;
    for (int k = bin * 32; k < (bin + 1) * 32 && k <= 510; ++k) {
      expect += kN * (k <= 255 ? k + 1 : 511 - k) / 65536.0;
      seen += histogram[k];
    }
    chi += (seen - expect) * (seen - expect) / expect;
  }
  EXPECT_LT(chi, 60);

  // The dither of 24-bit values: within each pair of 16-bit codes the upper
  // one comes up as often as the triangle lies below the low 9 bits.
  Dither24To16 d;
  std::mt19937 rng(5);
  constexpr int kBins = 8;
  double upper[kBins] = {}, want[kBins] = {}, in[kBins] = {};
  double errSum = 0;
  long errMin = 0, errMax = 0;
  for (int i = 0; i < kN; ++i) {
    long const v = static_cast<long>(rng() % 16777216u) - 8388608;
    long const out = d.Dither(v);
    long const even = (v >> 8) & ~1L;
    ASSERT_TRUE(out == even || out == even + 1) << v;
    long const r = v & 0x1FF;
    int const bin = static_cast<int>(r * kBins / 512);
    upper[bin] += out == even + 1;
    want[bin] += TriangularBelow(r);
    in[bin] += 1;
    long const err = out * 256 - v;
    errSum += static_cast<double>(err);
    errMin = std::min(errMin, err);
    errMax = std::max(errMax, err);
  }
  for (int bin = 0; bin < kBins; ++bin)
    EXPECT_NEAR(upper[bin] / in[bin], want[bin] / in[bin], 0.01) << "bin " << bin;
  // The error: rounding within a pair of codes costs half a 16-bit step on
  // average (-127.5 on the 24-bit scale) and stays within -511 ... +256.
  EXPECT_NEAR(errSum / kN, -127.5, 1.5);
  EXPECT_GE(errMin, -511);
  EXPECT_LE(errMax, 256);

  // The same sequence on every run; one word serves two calls.
  Dither24To16 a, b;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.GenNumber(), b.GenNumber());
  // Low bits above every triangle value always take the upper code, none never.
  EXPECT_EQ(DitherAudio(0x7FFFFF), 0x7FFF);
  EXPECT_EQ(DitherAudio(-8388608), -32768);
}

}  // namespace
