// Range edits of region lists: spans taken out, extracted, laid on with
// crossfade windows and merged, checked region by region at the boundaries.
// The crossfade renderer is a stand-in that lays one fade region over each
// window, as the real one does with its fade files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RTXDebug.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "tests/support/RegionFixture.h"
#include "tests/support/CaptureDevice.h"

namespace region_range_edit_test {

namespace {

using regiontest::Describe;
using regiontest::Fill;

SampleNumber B(long long unbiased) { return SampleNumber(unbiased).Bias(); }

struct Render {
  long long fadeStart, fadeEnd;  // unbiased
  unsigned long fadeTime;
  bool hasSwitch;
};

struct Stand {
  std::vector<Render> calls;
  int failAt = -1;    // the call that answers 33 ("Disk full")
  int switchAt = -1;  // the call that reports the switch done
  bool real = true;
} stand;

// One fade region, file 0xF0 + call number, over [fadeStart, fadeEnd].
int StandMunge(int, RegionList* addList, RegionList const*, RegionList const*, SampleNumber fs,
               SampleNumber fe, unsigned long time, SampleNumber* startOut, SampleNumber* endOut,
               bool, int* switchedOut, SampleNumber switchStart, SampleNumber, unsigned long, int) {
  int const n = static_cast<int>(stand.calls.size());
  stand.calls.push_back(
      {fs.Unbias().Sample(), fe.Unbias().Sample(), time, !switchStart.IsInvalid()});
  if (n == stand.failAt) return 33;
  if (fe.Sample() >= fs.Sample()) {
    addList->AddRawRegion(new Region(fs, FileID(0xF0 + n), SampleNumber(0),
                                     SampleNumber(fe.Sample() - fs.Sample() + 1)),
                          nullptr, 1);
    *startOut = fs;
    *endOut = fe;
  }
  if (n == stand.switchAt && switchedOut != nullptr) *switchedOut = 1;
  return 0;
}

FadeRenderer const kStand{[] { return stand.real; }, &StandMunge};

class RangeEdit : public regiontest::RegionCountTest {
 protected:
  void SetUp() override {
    RegionCountTest::SetUp();
    stand = Stand();
  }
  void TearDown() override {
    RegionList::SetFadeRenderer(nullptr);
    RegionCountTest::TearDown();
  }
  // One region over [0, 10000) on track, its middle [4000, 5999] extracted
  // across the track through the stand-in renderer.
  static RegionList* ExtractMiddle(RegionList* track, unsigned long fadeTime, int crossEnds) {
    RegionList::SetFadeRenderer(&kStand);
    Fill(track, {{0, 10000, 1, 0}});
    return track->ExtractRegions(0, B(4000), B(5999), fadeTime, 1, crossEnds);
  }
};

TEST_F(RangeEdit, RemoveRegionsAtEveryBoundary) {
  struct Case {
    char const* what;
    long long from, to;
    char const* left;
    char const* removed;
  } const cases[] = {
      {"from after to", 150, 149, "100+100:1@0 300+100:2@0", ""},
      {"one sample", 150, 150, "100+50:1@0 151+49:1@51 300+100:2@0", "150+1:1@50"},
      {"in silence", 220, 280, "100+100:1@0 300+100:2@0", ""},
      {"first sample", 100, 100, "101+99:1@1 300+100:2@0", "100+1:1@0"},
      {"last sample", 199, 199, "100+99:1@0 300+100:2@0", "199+1:1@99"},
      {"exact region", 100, 199, "300+100:2@0", "100+100:1@0"},
      {"over the gap", 150, 349, "100+50:1@0 350+50:2@50", "150+50:1@50 300+50:2@0"},
      {"gap ends", 200, 299, "100+100:1@0 300+100:2@0", ""},
      {"everything", 0, 1000, "", "100+100:1@0 300+100:2@0"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    RegionList list(4), removed(4), dropped(4);
    Fill(&list, {{100, 100, 1, 0}, {300, 100, 2, 0}});
    list.RemoveRegions(B(c.from), B(c.to), &removed);
    EXPECT_EQ(Describe(list), c.left);
    EXPECT_EQ(Describe(removed), c.removed);
    // Without a list to keep them the pieces are deleted (the fixture counts).
    Fill(&dropped, {{100, 100, 1, 0}, {300, 100, 2, 0}});
    dropped.RemoveRegions(B(c.from), B(c.to), nullptr);
    EXPECT_EQ(Describe(dropped), c.left);
    list.DestroyAll();
    removed.DestroyAll();
    dropped.DestroyAll();
  }
  EXPECT_FALSE(log.Has("ASSERT!"));
}

TEST_F(RangeEdit, CrossfadeWindows) {
  struct Case {
    long long from, to;
    unsigned long in, out;
    long long is, ie, os, oe;
  } const cases[] = {
      {1000, 2000, 100, 100, 950, 1049, 1951, 2050},
      {1000, 2000, 101, 7, 950, 1050, 1998, 2004},
      {1000, 2000, 0, 0, 1000, 999, 2001, 2000},  // empty windows
      {0, 10, 0, 0, 0, 0, 11, 10},                // at the start of time
  };
  RegionList list(1);
  for (Case const& c : cases) {
    SampleNumber is, ie, os, oe;
    list.CalcExtremes(SampleNumber(c.from), SampleNumber(c.to), c.in, c.out, &is, &ie, &os, &oe);
    EXPECT_EQ(is.Sample(), c.is) << c.from << " " << c.in;
    EXPECT_EQ(ie.Sample(), c.ie) << c.from << " " << c.in;
    EXPECT_EQ(os.Sample(), c.os) << c.to << " " << c.out;
    EXPECT_EQ(oe.Sample(), c.oe) << c.to << " " << c.out;
  }
}

TEST_F(RangeEdit, SimulatedEngineCutsHard) {
  stand.real = false;
  RegionList track(4);
  // The fade length is ignored: exactly [from, to] leaves the track.
  RegionList* clip = ExtractMiddle(&track, 480, 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(Describe(*clip), "4000+2000:1@4000");
  EXPECT_EQ(Describe(track), "0+4000:1@0 6000+4000:1@6000");

  // Laying on covers only what the new regions cover.
  RegionList pasted(4);
  Fill(&pasted, {{3000, 500, 2, 0}});
  EXPECT_EQ(track.MungeRegions(0, &pasted, B(3000), B(3499), 480, 0xFFFFFFFF, 0, false), 0);
  EXPECT_TRUE(pasted.IsEmpty());
  EXPECT_EQ(Describe(track), "0+3000:1@0 3000+500:2@0 3500+500:1@3500 6000+4000:1@6000");
  EXPECT_TRUE(stand.calls.empty());

  track.MergeRegions(clip);
  EXPECT_TRUE(clip->IsEmpty());
  delete clip;
  EXPECT_EQ(Describe(track),
            "0+3000:1@0 3000+500:2@0 3500+500:1@3500 4000+2000:1@4000 6000+4000:1@6000");
  track.MoveRegions(SampleNumber(-1000));
  EXPECT_EQ(Describe(track),
            "-1000+3000:1@0 2000+500:2@0 2500+500:1@3500 3000+2000:1@4000 5000+4000:1@6000");
  track.MoveRegions(SampleNumber(1000));
  EXPECT_EQ(Describe(track),
            "0+3000:1@0 3000+500:2@0 3500+500:1@3500 4000+2000:1@4000 6000+4000:1@6000");
  track.DestroyAll();
  EXPECT_FALSE(log.Has("ASSERT!"));
}

TEST_F(RangeEdit, LayingOnWithCrossfades) {
  RegionList::SetFadeRenderer(&kStand);
  // A track of one file, and new material with handles of 100 samples on
  // both sides of [4000, 5999].
  struct Case {
    char const* what;
    unsigned long in, out;
    int failAt, switchAt;
    int status;
    char const* track;
    char const* left;  // what newList still holds
  } const cases[] = {
      {"windows of 100", 100, 100, -1, -1, 0,
       "0+3950:1@0 3950+100:f0@0 4050+1900:2@150 5950+100:f1@0 6050+3950:1@6050", ""},
      {"out as in", 100, 0xFFFFFFFF, -1, -1, 0,
       "0+3950:1@0 3950+100:f0@0 4050+1900:2@150 5950+100:f1@0 6050+3950:1@6050", ""},
      {"no crossfades", 0, 0, -1, -1, 0, "0+4000:1@0 4000+2000:2@100 6000+4000:1@6000", ""},
      {"only out", 0, 100, -1, -1, 0, "0+4000:1@0 4000+1950:2@100 5950+100:f1@0 6050+3950:1@6050",
       ""},
      {"in fails", 100, 100, 0, -1, 33, "0+4050:1@0 5950+4050:1@5950",
       "3900+50:2@0 4050+2050:2@150"},
      {"switch done by the in", 100, 100, -1, 0, 0, "0+3950:1@0 3950+100:f0@0 5950+4050:1@5950",
       "3900+50:2@0 4050+2050:2@150"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    stand = Stand();
    stand.failAt = c.failAt;
    stand.switchAt = c.switchAt;
    RegionList track(4), pasted(4);
    Fill(&track, {{0, 10000, 1, 0}});
    Fill(&pasted, {{3900, 2200, 2, 0}});
    EXPECT_EQ(track.MungeRegions(0, &pasted, B(4000), B(5999), c.in, c.out, 0, false), c.status);
    EXPECT_EQ(Describe(track), c.track);
    EXPECT_EQ(Describe(pasted), c.left);
    // The in window travels with the out window as its switch range.
    ASSERT_FALSE(stand.calls.empty());
    EXPECT_TRUE(stand.calls[0].hasSwitch);
    EXPECT_EQ(stand.calls[0].fadeTime, c.in);
    if (stand.calls.size() > 1) {
      EXPECT_FALSE(stand.calls[1].hasSwitch);
    }
    track.DestroyAll();
    pasted.DestroyAll();
  }
  EXPECT_FALSE(log.Has("ASSERT!"));
}

TEST_F(RangeEdit, ExtractAcrossTheTrackAndLayOneRegion) {
  RegionList track(4);
  // The clip takes the windows too; the track keeps silence crossfaded in.
  RegionList* clip = ExtractMiddle(&track, 100, 0);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(Describe(*clip), "3950+2100:1@3950");
  EXPECT_EQ(Describe(track), "0+3950:1@0 3950+100:f0@0 5950+100:f1@0 6050+3950:1@6050");
  ASSERT_EQ(stand.calls.size(), 2u);
  EXPECT_EQ(stand.calls[0].fadeStart, 3950);
  EXPECT_EQ(stand.calls[1].fadeEnd, 6049);

  // Without crossTrack the regions themselves move into the clip.
  RegionList* plain = track.ExtractRegions(0, B(0), B(999), 100, 0, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Describe(*plain), "0+1050:1@0");
  EXPECT_EQ(Describe(track), "1050+2900:1@1050 3950+100:f0@0 5950+100:f1@0 6050+3950:1@6050");

  // One region laid on through the crossfade path with empty windows.
  Region* r = regiontest::Make({500, 300, 3, 7});
  EXPECT_EQ(plain->MungeRegion(0, r, 1, false), 0);
  EXPECT_EQ(Describe(*plain), "0+500:1@0 500+300:3@7 800+250:1@800");
  plain->DestroyAll();
  delete plain;
  clip->DestroyAll();
  delete clip;
  track.DestroyAll();
  EXPECT_FALSE(log.Has("ASSERT!"));
}

}  // namespace

}  // namespace region_range_edit_test
