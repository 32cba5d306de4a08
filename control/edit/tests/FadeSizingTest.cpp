// Where the two sides of a join begin and how large each fade cluster is,
// on clusters of 1024 samples and the DSP board's edit grid of 16: the
// list's minimum piece is then 864 samples.
#include <gtest/gtest.h>

#include "Drivers/audio/Audio.h"
#include "Fade.h"
#include "FadeStream.h"
#include "RTXDebug.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "tests/support/RegionFixture.h"
#include "tests/support/CaptureDevice.h"

namespace fade_sizing_test {

namespace {

constexpr long long S = 1024;
constexpr long long kMin = 864;
SampleNumber const kInvalid = SampleNumber::Invalid();
constexpr long long P = 100 * S;  // unbiased, on the cluster grid

SampleNumber B(long long unbiased) { return SampleNumber(unbiased).Bias(); }

class Grid16 : public Audio {
 public:
  SampleNumber EditBoundary(SampleNumber s, int mode) const override {
    long long const down = s.Sample() - s.Sample() % 16;
    return SampleNumber(mode == 1 && down != s.Sample() ? down + 16 : down);
  }
};

class FadeSizing : public regiontest::RegionCountTest {
 protected:
  void TearDown() override {
    in.DestroyAll();
    out.DestroyAll();
    RegionCountTest::TearDown();
  }
  // A fade in over the out list from P on, 100 samples long.
  SampleNumber SizeOfFirst(SampleNumber switchStart = kInvalid) {
    int switched = 0;
    SampleNumber so, eo;
    Fade fade(0, &out, &in, &out, B(P), B(P + 99), 100, &so, &eo, &switched, switchStart,
              switchStart.IsInvalid() ? kInvalid : SampleNumber(switchStart.Sample() + 99),
              switchStart.IsInvalid() ? 0xFFFFFFFFul : 100, 0);
    EXPECT_TRUE(Fade::IsValid(&fade));
    EXPECT_EQ(fade.FadeCurSample().Sample(), B(P).Sample());
    fade.ComputeFadeSize(1);
    return fade.FadeSize();
  }
  regiontest::ClusterSize clusters{2 * S, 2};
  Grid16 grid;
  RegionList in{8}, out{8};
};

TEST_F(FadeSizing, NextPieceCutToOneCluster) {
  regiontest::Fill(&in,
                   {{P, 1500, 1, 0}, {P + 1500 + 2100, 2048, 2, 0}, {P + 5648 + 2048, 10, 3, 0}});
  FadeStream stream(0, 1, B(P), B(P + 99), kInvalid, kInvalid, &in, B(P), B(P + 99), 0);
  struct Case {
    long long at, size;
  } const cases[] = {
      {P, 1024},
      {P + 1000, 24},           // to the end of the file's cluster
      {P + 1024, 476},          // to the end of the region
      {P + 1500, 2100 % 1024},  // a gap: its remainder first
      {P + 5648, 1024},         // a whole number of clusters of silence
      {P + 7706, 1024},         // past the last region
  };
  for (Case const& c : cases)
    EXPECT_EQ(stream.NextClusterSize(B(c.at)).Sample(), c.size) << c.at - P;
  EXPECT_EQ(stream.ActiveFlag(), 1);
  EXPECT_EQ(stream.InputFlag(), 1);
}

TEST_F(FadeSizing, SilenceEndsAFadeOnlyInWholeOrLongPieces) {
  struct Case {
    long long gap;    // silence from P to the next region (0: none follows)
    long long point;  // the silence point, from P
    int silent, compliant;
  } const cases[] = {
      {0, 100, 1, 1},      // to the end of the list: whole clusters
      {1000, 2000, 0, 1},  // the region comes before the point
      {1000, 500, 1, 1},   // a remainder of at least the minimum
      {500, 100, 0, 0},    // a remainder shorter than the minimum
      {2048, 100, 1, 1},
  };
  for (Case const& c : cases) {
    in.DestroyAll();
    if (c.gap != 0) regiontest::Fill(&in, {{P + c.gap, 100, 1, 0}});
    FadeStream stream(0, 0, B(P), B(P + 99), kInvalid, kInvalid, &in, B(P), B(P + 99), 0);
    EXPECT_EQ(stream.IsSilentPast(B(P + c.point)), c.silent) << c.gap << " " << c.point;
    EXPECT_EQ(stream.IsCompliant(), c.compliant) << c.gap;
  }
  in.DestroyAll();
  regiontest::Fill(&in, {{P, 100, 1, 0}});
  FadeStream onRegion(0, 0, B(P), B(P + 99), kInvalid, kInvalid, &in, B(P), B(P + 99), 0);
  EXPECT_EQ(onRegion.IsSilentPast(B(P + 50)), 0);

  // At the switch the roles turn: the out side now fades in, up to the
  // switch end on the grid.
  FadeStream side(0, 0, B(P), B(P + 99), B(P + 1000), B(P + 1099), &in, B(P), B(P + 99), 0);
  side.SwitchContext();
  EXPECT_EQ(side.InputFlag(), 1);
  EXPECT_EQ(side.LastFadedSample().Sample(), B(P + 1103).Sample());
  side.SwitchContext();  // no second switch: nothing left to fade
  EXPECT_EQ(side.InputFlag(), 0);
  EXPECT_TRUE(side.LastFadedSample().IsInvalid());
}

TEST_F(FadeSizing, FirstFadeClusterSizes) {
  struct Case {
    char const* what;
    long long firstPiece;  // from P to the end of the region's cluster
    long long length;      // of the region
    long long size;
  } const cases[] = {
      // Exactly the minimum, then a full piece: split at once (rounded down).
      {"minimum then long", kMin, 5000, kMin},
      // A short piece and the next fit into one cluster: merged, rounded up.
      {"short merged", 200, 900, 912},
      // A short piece before whole clusters: six fade clusters share the
      // material up to the sixth piece's end.
      {"short before long", 200, 8000, 880},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    in.DestroyAll();
    regiontest::Fill(&in, {{P, c.length, 1, S - c.firstPiece}});
    EXPECT_EQ(SizeOfFirst().Sample(), c.size);
  }
  EXPECT_FALSE(log.Has("ASSERT!"));

  // Pieces that never split fall back to the minimum.
  in.DestroyAll();
  for (int i = 0; i < 200; ++i) regiontest::Fill(&in, {{P + 200 * i, 100, 1, 0}});
  EXPECT_EQ(SizeOfFirst().Sample(), kMin);
  EXPECT_TRUE(log.Has("ComputeFadeSize: Couldn't determine optimal size"));
}

TEST_F(FadeSizing, SizesComeFromTheOutSideAfterTheSwitch) {
  // After 200 samples the in side breaks into pieces too short to split.
  regiontest::Fill(&in, {{P, 200, 1, S - 200}});
  for (int i = 1; i < 200; ++i) regiontest::Fill(&in, {{P + 200 * i, 100, 1, 0}});
  SampleNumber const without = SizeOfFirst();
  EXPECT_EQ(without.Sample(), kMin);
  // With the switch at P + 200 the out side (silence here) decides.
  EXPECT_EQ(SizeOfFirst(B(P + 200)).Sample(), 880);
  EXPECT_TRUE(log.Has("FadeSize: Pre-Switching to OUT stream"));
}

TEST_F(FadeSizing, WhereTheSidesBegin) {
  // Nothing on either side up to the switch: no fade at all.
  {
    int switched = 1;
    SampleNumber so = B(7), eo = B(8);
    Fade empty(0, &out, &in, &out, B(P), B(P + 99), 100, &so, &eo, &switched, kInvalid, kInvalid,
               0xFFFFFFFFul, 0);
    EXPECT_TRUE(Fade::IsEmptyCase(&empty));
    EXPECT_FALSE(Fade::IsValid(&empty));
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(so.Sample(), B(7).Sample());
  }

  // The out material is one region from Q, offset 0.
  long long const Q = 200 * S;
  regiontest::Fill(&out, {{Q, 5000, 1, 0}});
  struct Case {
    long long maxStart;  // from Q
    int aligned;
    long long start;  // from Q
  } const cases[] = {
      {2 * S + 100, 0, 2 * S},  // less than the minimum of a later cluster: its start
      {2 * S + 900, 0, 2 * S + 900},
      {500, 0, 0},  // too little of the first cluster: the region's start
      {900, 0, 900},
      {2 * S + 100, 1, 2 * S},  // aligned: the audible cluster start
      {-300, 0, -300},          // silence before the region: taken as it is
      {-300, 1, -1024},         // aligned: back onto the song's cluster grid
  };
  for (Case const& c : cases)
    EXPECT_EQ(Fade::FindTrueStart(B(Q + c.maxStart), &out, c.aligned).Sample(),
              B(Q + c.start).Sample())
        << c.maxStart << " " << c.aligned;

  // The out side starts where a later cluster of its region begins.
  EXPECT_EQ(Fade::FindOutStart(&out, B(Q + 3000), B(Q + 3099), 100, kInvalid).Sample(),
            B(Q + 2 * S).Sample());
  EXPECT_EQ(Fade::FindInStart(&out, B(Q + 3000), B(Q + 3099), 100, kInvalid).Sample(),
            B(Q + 3000).Sample());
  // A fade over silence on the in side begins where its material does.
  EXPECT_EQ(Fade::FindInStart(&out, B(Q - 500), B(Q - 401), 100, kInvalid).Sample(), B(Q).Sample());
}

}  // namespace

}  // namespace fade_sizing_test
