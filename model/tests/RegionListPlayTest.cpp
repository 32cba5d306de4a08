// Region list time queries and play iteration at every kind of boundary.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RTXDebug.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "tests/support/RegionFixture.h"
#include "tests/support/CaptureDevice.h"

namespace region_list_play_test {
namespace {

using regiontest::ClusterSize;
using regiontest::Fill;

// a 100..199, gap, b 300..399 joined by c 400..449.
class RegionListPlay : public ::testing::Test {
 protected:
  // Each region is given as start, length, file ID and offset. GetNext moves pos on in place, so
  // after the first call it stands on b and after the second on c. The node for "-" is null, which
  // lets a step name the end of the list as a position.
  void SetUp() override {
    Fill(&list, {{100, 100, 0xa, 0}, {300, 100, 0xb, 0}, {400, 50, 0xc, 0}});
    RegionList::Position pos = list.GetHeadPosition();
    node["a"] = pos;
    list.GetNext(pos);
    node["b"] = pos;
    list.GetNext(pos);
    node["c"] = pos;
    node["-"] = nullptr;
  }
  void TearDown() override { list.DestroyAll(); }

  // The letter comes from the file ID, so the IDs must run from 0xa in list order: 0xb gives 'a' +
  // 1, which is "b". A null region, meaning silence or the end, gives "-".
  std::string Name(Region const* r) const {
    if (r == nullptr) return "-";
    return std::string(1, static_cast<char>('a' + r->File().ID() - 0xa));
  }
  std::string Name(RegionList::Position pos) const {
    return pos == nullptr ? "-" : Name(list.GetAt(pos));
  }

  RegionList list{10};
  std::map<std::string, RegionList::Position> node;
};

struct Step {
  char const* how;   // "InitFwd", "Fwd", "InitBwd", "Bwd"
  long long s;       // unbiased
  // Init rows leave this as "", which is no key of node. The lookup with at() happens just in the
  // Fwd and Bwd branches, since it would throw for "".
  char const* from;  // the position given to Fwd and Bwd
  // 1 while there is something to play, silence included, and 0 at the end. Region "-" alone
  // therefore does not tell silence from the end.
  int result;
  char const* region;
  // Counted from s itself to the last sample in the direction of play. InitBwd at 449 gives 449 -
  // 400 + 1 = 50, and InitBwd at 500 crosses silence 450..500, which is 51.
  long long remaining;
  // The position to hand to the next call: in silence the region that ends it, inside a region its
  // neighbour in the direction of play.
  char const* pos;
};

Step const kSteps[] = {
    {"InitFwd", 50, "", 1, "-", 50, "a"},  // silence up to the first region
    {"Fwd", 100, "a", 1, "a", 100, "b"},   // which then plays whole
    {"InitFwd", 100, "", 1, "a", 100, "b"},
    {"InitFwd", 199, "", 1, "a", 1, "b"},   // the last sample
    {"InitFwd", 250, "", 1, "-", 50, "b"},  // a gap: up to exactly the next start
    {"Fwd", 200, "b", 1, "-", 100, "b"},
    {"InitFwd", 399, "", 1, "b", 1, "c"},  // on a join
    {"Fwd", 400, "c", 1, "c", 50, "-"},
    {"Fwd", 450, "-", 0, "-", 16000, "-"},  // past the last: the end
    {"InitFwd", 500, "", 0, "-", 16000, "-"},
    {"Fwd", 250, "a", 0, "-", 16000, "-"},  // a position whose region ended before s
    {"InitBwd", 500, "", 1, "-", 51, "c"},  // back to exactly the last end
    {"InitBwd", 449, "", 1, "c", 50, "b"},
    {"InitBwd", 400, "", 1, "c", 1, "b"},  // on a join
    {"Bwd", 399, "b", 1, "b", 100, "a"},
    {"Bwd", 299, "a", 1, "-", 100, "a"},  // the gap back to exactly a's end
    {"InitBwd", 250, "", 1, "-", 51, "a"},
    {"InitBwd", 100, "", 1, "a", 1, "-"},
    {"Bwd", 99, "-", 0, "-", 16000, "-"},
    {"InitBwd", 50, "", 0, "-", 16000, "-"},  // before the first: the end
    {"Bwd", 150, "b", 0, "-", 16000, "-"},
};

TEST_F(RegionListPlay, AnswersAtEveryBoundary) {
  ClusterSize size(2000, 2);  // 1000 samples a cluster: the end is 16 000 samples
  for (Step const& st : kSteps) {
    std::string const what = std::string(st.how) + " " + std::to_string(st.s);
    // Neither pointer starts as null, so a call that forgets to write its outputs cannot pass for
    // a correct "-" answer. The -5 does the same for remaining, as no step expects it.
    Region* r = reinterpret_cast<Region*>(1);
    SampleNumber remaining(-5);
    RegionList::Position pos = reinterpret_cast<RegionList::Position>(1);
    SampleNumber const s = SampleNumber(st.s).Bias();
    std::string const how = st.how;
    int result = 0;
    // Any other word ends in the last branch, so a misspelt name in the table would run as Bwd.
    if (how == "InitFwd")
      result = list.InitFwdRegion(s, &r, &remaining, &pos);
    else if (how == "Fwd")
      result = list.FwdRegion(s, node.at(st.from), &r, &remaining, &pos);
    else if (how == "InitBwd")
      result = list.InitBwdRegion(s, &r, &remaining, &pos);
    else
      result = list.BwdRegion(s, node.at(st.from), &r, &remaining, &pos);
    EXPECT_EQ(result, st.result) << what;
    EXPECT_EQ(Name(r), st.region) << what;
    EXPECT_EQ(remaining.Sample(), st.remaining) << what;
    EXPECT_EQ(Name(pos), st.pos) << what;
  }
}

TEST_F(RegionListPlay, TimeQueries) {
  long long const k = SampleNumber::kBias;
  EXPECT_EQ(Name(list.FindRegion(SampleNumber(k + 150))), "a");
  // 199 is the last sample of a, as ends are inclusive. At the join, 400 already belongs to c.
  EXPECT_EQ(Name(list.FindRegion(SampleNumber(k + 199))), "a");
  EXPECT_EQ(list.FindRegion(SampleNumber(k + 250)), nullptr);
  EXPECT_EQ(Name(list.FindRegion(SampleNumber(k + 400))), "c");
  EXPECT_EQ(list.FindRegion(SampleNumber(k + 50)), nullptr);
  EXPECT_EQ(list.FindRegion(SampleNumber(k + 450)), nullptr);
  EXPECT_EQ(list.StartSample(), k + 100);
  EXPECT_EQ(list.EndSample(), k + 449);
  // The span from first to last sample with the gap counted: 449 - 100 + 1 = 350, although the
  // regions hold just 250 samples.
  EXPECT_EQ(list.Length(), 350);

  RegionList empty(10);
  // An empty list answers plain 0 here, not the bias that stands for time zero.
  EXPECT_EQ(empty.StartSample(), 0);
  EXPECT_EQ(empty.EndSample(), 0);
  EXPECT_EQ(empty.Length(), 0);
  Region* r = nullptr;
  SampleNumber remaining;
  RegionList::Position pos = nullptr;
  ClusterSize size(2000, 2);
  EXPECT_EQ(empty.InitFwdRegion(SampleNumber(k), &r, &remaining, &pos), 0);
  EXPECT_EQ(remaining, 16000);
  EXPECT_EQ(empty.InitBwdRegion(SampleNumber(k), &r, &remaining, &pos), 0);
}

TEST_F(RegionListPlay, EachAnswerIsTracedAtLevelOne) {
  testsupport::CaptureDevice log;
  RTXDebug::DebugDevice(&log);
  RTXDebug::DebugFlag(1);
  RTXDebug::TraceLevel(1);
  Region* r = nullptr;
  SampleNumber remaining;
  RegionList::Position pos = nullptr;
  list.InitFwdRegion(SampleNumber(50).Bias(), &r, &remaining, &pos);
  // pos is both input and output: the silence before left it on a, and this call plays a and moves
  // it to b.
  list.FwdRegion(SampleNumber(100).Bias(), pos, &r, &remaining, &pos);
  list.InitBwdRegion(SampleNumber(50).Bias(), &r, &remaining, &pos);
  RTXDebug::TraceLevel(0);
  // The device is a local, so it is detached before it goes out of scope.
  RTXDebug::DebugDevice(nullptr);
  EXPECT_TRUE(log.Has("InitFwd("));
  // 0x32 is 50, the silence from 50 up to a. In the region's entry below, 64 and c7 are the low
  // digits of the biased start 100 and end 199, and the length 0x64 is 100.
  EXPECT_TRUE(log.Has("RM=000000032 PS="));
  EXPECT_TRUE(log.Has(" SILENCE"));
  EXPECT_TRUE(log.Has("[F0000000a,S004000064,E0040000c7,L000000064]"));
  EXPECT_TRUE(log.Has("InitBwd("));
  EXPECT_TRUE(log.Has(" END"));
}

}  // namespace

}  // namespace region_list_play_test
