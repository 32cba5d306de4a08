// Region lists: the container, the overlap-resolving insertion case by case
// and against a plain model of the time line under thousands of random
// edits, and the consistency check.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "tests/support/RegionFixture.h"
#include "tests/support/CaptureDevice.h"

namespace region_list_edit_test {

namespace {

using regiontest::CheckLists;
using regiontest::ClusterSize;
using regiontest::Describe;
using regiontest::Fill;
using regiontest::Make;
using regiontest::Piece;

class RegionListEdit : public regiontest::RegionCountTest {};

TEST_F(RegionListEdit, ContainerKeepsOrderAndOwnsNothing) {
  RegionList list(2);  // small blocks: nodes come from several
  Region* a = Make({0, 10, 1, 0});
  Region* b = Make({20, 10, 2, 0});
  Region* c = Make({40, 10, 3, 0});
  Region* d = Make({60, 10, 4, 0});
  RegionList::Position pb = list.AddTail(b, 1);
  list.AddHead(a, 1);
  // The four insertions build the order step by step: b, then a b, then a b d, then a b c d.
  list.InsertAfter(pb, d, 1);
  list.InsertBefore(list.Find(d), c, 1);
  // Describe prints a region as start+length:file@offset, with the file in hexadecimal. The
  // expected texts in the tests below use the same form.
  EXPECT_EQ(Describe(list), "0+10:1@0 20+10:2@0 40+10:3@0 60+10:4@0");
  // Indexes count from 0, so with four regions 3 is the last and 4 answers null.
  EXPECT_EQ(list.FindIndex(2), list.Find(c));
  EXPECT_EQ(list.FindIndex(4), nullptr);
  EXPECT_EQ(list.GetAt(3), d);
  // With a position given, the search starts behind it. That is why a is not found from its own
  // position.
  EXPECT_EQ(list.Find(a, list.Find(a)), nullptr);

  RegionList::Position pos = list.GetTailPosition();
  // GetPrev answers the region at the position and then steps the position back, so the first call
  // gives the tail itself.
  EXPECT_EQ(list.GetPrev(pos), d);
  EXPECT_EQ(list.GetPrev(pos), c);

  {
    // When this list goes out of scope only its nodes go with it. The regions have to live on,
    // since the first list still uses them.
    RegionList shared(list);  // the same regions, not copies
    EXPECT_EQ(shared.GetHead(), a);
    EXPECT_EQ(shared.GetCount(), 4);
  }
  // Duplicate makes new regions as well as a new list. The twin's regions must be destroyed before
  // the list is deleted, because deleting a list does not free what it points to.
  RegionList* twin = list.Duplicate();
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(Describe(*twin), Describe(list));
  EXPECT_NE(twin->GetHead(), a);
  twin->DestroyAll();
  delete twin;

  RegionList moved(10);
  Fill(&moved, {{30, 5, 9, 0}, {35, 2, 8, 0}});
  // Inserting a whole list moves its regions: the source is empty afterwards, so there is still
  // just one list responsible for them.
  list.InsertAfter(list.Find(b), &moved, 1);
  EXPECT_TRUE(moved.IsEmpty());
  EXPECT_EQ(Describe(list), "0+10:1@0 20+10:2@0 30+5:9@0 35+2:8@0 40+10:3@0 60+10:4@0");
  // At a null position: the head or the tail, in the other's order.
  Fill(&moved, {{-30, 1, 5, 0}, {-20, 1, 6, 0}});
  list.InsertBefore(nullptr, &moved, 1);
  Fill(&moved, {{70, 1, 5, 0}, {80, 1, 6, 0}});
  list.InsertAfter(nullptr, &moved, 1);
  EXPECT_EQ(Describe(list),
            "-30+1:5@0 -20+1:6@0 0+10:1@0 20+10:2@0 30+5:9@0 35+2:8@0 40+10:3@0 60+10:4@0 "
            "70+1:5@0 80+1:6@0");
  // Removing unlinks a region and hands it to the caller, who has to delete it. These four calls
  // take away the two regions added at each end.
  delete list.RemoveHead();
  delete list.RemoveHead();
  delete list.RemoveTail();
  delete list.RemoveTail();
  RegionList front(10);
  Fill(&front, {{-9, 1, 7, 0}});
  list.AddHead(&front, 1);  // copies the pointers; front keeps its region
  EXPECT_EQ(list.GetHead(), front.GetHead());
  // The region is now in both lists. It is only unlinked here and then freed once through front;
  // destroying it through both lists would free it twice.
  list.RemoveHead();
  front.DestroyAll();

  EXPECT_EQ(list.RemoveTail(), d);
  delete d;
  // DestroyAt takes out the node and frees the region in one step, unlike the Remove calls.
  list.DestroyAt(list.Find(b));
  list.ContainsEdits(1);
  list.DestroyAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.ContainsEdits(), 0);
}

// Access to an empty list leaves an assertion in the log and answers null; in this fixture the
// assertion does not end the test.
TEST_F(RegionListEdit, EmptyListAccessAsserts) {
  RegionList list(10);
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.RemoveTail(), nullptr);
  EXPECT_TRUE(log.Has("ASSERT!"));
}

// Base track: a 100..199, b 300..399, c 500..599, d 800..899; r is file f.
struct RawCase {
  char const* name;
  // Start, length, file and file offset, so {300, 100, 0xf, 7} is printed as 300+100:f@7.
  Piece r;
  char const* after;
  // What the list of removed pieces holds afterwards, in time order. Empty if the new region
  // covers nothing.
  char const* removed;
};

constexpr char kBase[] = "100+100:a@0 300+100:b@0 500+100:c@0 800+100:d@0";

// Cutting a region moves its file offset along with its start, so the samples that remain play as
// before. In TwoSplit, b runs from 300 to 399 and the new region from 320 to 339: the left part is
// 300+20 at offset 0, the right part 340+60 at offset 40, and 320+20 at offset 20 is removed. The
// two Ends cases mark the border: a length of 150 from 150 ends at 299 and leaves b whole, while
// 151 takes its first sample.
RawCase const kRawCases[] = {
    {"AddHead", {10, 20, 0xf, 0}, "10+20:f@0 100+100:a@0 300+100:b@0 500+100:c@0 800+100:d@0", ""},
    {"AddTail",
     {950, 10, 0xf, 0},
     "100+100:a@0 300+100:b@0 500+100:c@0 800+100:d@0 950+10:f@0",
     ""},
    {"CompletelyBefore",
     {220, 50, 0xf, 0},
     "100+100:a@0 220+50:f@0 300+100:b@0 500+100:c@0 800+100:d@0",
     ""},
    {"CompletelyReplace",
     {300, 100, 0xf, 7},
     "100+100:a@0 300+100:f@7 500+100:c@0 800+100:d@0",
     "300+100:b@0"},
    {"ExactLastHalf",
     {350, 50, 0xf, 0},
     "100+100:a@0 300+50:b@0 350+50:f@0 500+100:c@0 800+100:d@0",
     "350+50:b@50"},
    {"EclipseBefore",
     {250, 150, 0xf, 0},
     "100+100:a@0 250+150:f@0 500+100:c@0 800+100:d@0",
     "300+100:b@0"},
    {"TwoSplit",
     {320, 20, 0xf, 0},
     "100+100:a@0 300+20:b@0 320+20:f@0 340+60:b@40 500+100:c@0 800+100:d@0",
     "320+20:b@20"},
    {"FirstHalf",
     {280, 40, 0xf, 0},
     "100+100:a@0 280+40:f@0 320+80:b@20 500+100:c@0 800+100:d@0",
     "300+20:b@0"},
    {"FirstHalfSameStart",
     {300, 10, 0xf, 0},
     "100+100:a@0 300+10:f@0 310+90:b@10 500+100:c@0 800+100:d@0",
     "300+10:b@0"},
    {"EclipseBeyondToEndBefore",
     {50, 600, 0xf, 0},
     "50+600:f@0 800+100:d@0",
     "100+100:a@0 300+100:b@0 500+100:c@0"},
    {"EclipseBeyondToEndMidway",
     {50, 300, 0xf, 0},
     "50+300:f@0 350+50:b@50 500+100:c@0 800+100:d@0",
     "100+100:a@0 300+50:b@0"},
    {"ExtendBeyondToEndMidway",
     {150, 200, 0xf, 0},
     "100+50:a@0 150+200:f@0 350+50:b@50 500+100:c@0 800+100:d@0",
     "150+50:a@50 300+50:b@0"},
    {"EndsJustBeforeNext",
     {150, 150, 0xf, 0},
     "100+50:a@0 150+150:f@0 300+100:b@0 500+100:c@0 800+100:d@0",
     "150+50:a@50"},
    {"EndsOnNextsFirstSample",
     {150, 151, 0xf, 0},
     "100+50:a@0 150+151:f@0 301+99:b@1 500+100:c@0 800+100:d@0",
     "150+50:a@50 300+1:b@0"},
    {"CoversEverything",
     {0, 2000, 0xf, 0},
     "0+2000:f@0",
     "100+100:a@0 300+100:b@0 500+100:c@0 800+100:d@0"},
};

TEST_F(RegionListEdit, AddRawRegionCases) {
  for (RawCase const& c : kRawCases) {
    // The list for the removed pieces is optional. The track must come out the same with and
    // without it.
    for (bool collect : {true, false}) {
      RegionList list(10);
      Fill(&list, {{100, 100, 0xa, 0}, {300, 100, 0xb, 0}, {500, 100, 0xc, 0}, {800, 100, 0xd, 0}});
      ASSERT_EQ(Describe(list), kBase);
      RegionList removed(10);
      Region* r = Make(c.r);
      list.AddRawRegion(r, collect ? &removed : nullptr, 1);
      EXPECT_EQ(Describe(list), c.after) << c.name;
      EXPECT_EQ(Describe(removed), collect ? c.removed : "") << c.name;
      // The region passed in is itself in the list, not a copy, so the list's DestroyAll frees it.
      // The removed pieces are separate regions and need a DestroyAll of their own.
      EXPECT_NE(list.Find(r), nullptr) << c.name;
      EXPECT_EQ(list.Integrity(0, 0, 0, nullptr), 1) << c.name;
      removed.DestroyAll();
      list.DestroyAll();
    }
  }
  RegionList empty(10);
  empty.AddRawRegion(Make({5, 5, 1, 0}), nullptr, 1);
  EXPECT_EQ(Describe(empty), "5+5:1@0");
  empty.DestroyAll();
  EXPECT_FALSE(log.Has("ASSERT!"));
}

// A region from before the first to beyond the third takes the first one's node.
TEST_F(RegionListEdit, EclipseBeyondReusesTheFirstNode) {
  RegionList list(10);
  Fill(&list, {{100, 100, 0xa, 0}, {300, 100, 0xb, 0}});
  RegionList::Position first = list.GetHeadPosition();
  Region* r = Make({50, 400, 0xf, 0});
  // The new region runs from 50 to 449 and covers both a and b. One of the two nodes goes; the
  // other stays at its address, so a position fetched before the call now leads to the new region.
  list.AddRawRegion(r, nullptr, 1);
  EXPECT_EQ(list.GetHeadPosition(), first);
  EXPECT_EQ(list.GetAt(first), r);
  EXPECT_EQ(list.GetCount(), 1);
  list.DestroyAll();
}

// The reference: per sample of a window, the file and offset that play there.
struct Sample {
  uint32_t file = 0;  // 0: silence
  long long offset = 0;
  // The comparison lets whole time lines be checked with a single ASSERT_EQ.
  bool operator==(Sample const&) const = default;
};
constexpr long long kWindow = 3000;

// Lays the regions out sample by sample, so that two lists cut differently but playing the same
// compare equal. A sample that already has a file reveals an overlap, which works only as long as
// no region uses file 0.
std::vector<Sample> Expand(RegionList const& list) {
  std::vector<Sample> line(kWindow);
  for (RegionList::Position pos = list.GetHeadPosition(); pos != nullptr;) {
    Region const* r = list.GetNext(pos);
    // Start positions are stored with a bias. It has to come off before the number can serve as an
    // index into the window.
    long long const s0 = r->StartSample().Unbias().Sample();
    for (long long i = 0; i < r->Length().Sample(); i++) {
      long long const at = s0 + i;
      if (at < 0 || at >= kWindow) continue;
      EXPECT_EQ(line[at].file, 0u) << "overlap at " << at;
      line[at] = {static_cast<uint32_t>(r->File().ID()), r->FileOffset().Sample() + i};
    }
  }
  return line;
}

// Walks the window forward and backward through the play iteration and
// rebuilds what plays; each answer must hold for all its samples and end
// where the answer changes.
std::vector<Sample> Play(RegionList const& list, bool forward) {
  std::vector<Sample> line(kWindow);
  Region* r = nullptr;
  SampleNumber remaining;
  RegionList::Position pos = nullptr;
  long long s = forward ? 0 : kWindow - 1;
  // The Init call looks up the place from scratch; the later calls go on from the position it
  // returned. A zero result means that nothing more follows in this direction, and the rest of the
  // line stays silent.
  int more = forward ? list.InitFwdRegion(SampleNumber(s).Bias(), &r, &remaining, &pos)
                     : list.InitBwdRegion(SampleNumber(s).Bias(), &r, &remaining, &pos);
  while (s >= 0 && s < kWindow) {
    if (!more) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(pos, nullptr);
      break;
    }
    // An answer for zero samples would leave s where it is, and the walk would not advance.
    EXPECT_GT(remaining.Sample(), 0);
    for (long long i = 0; i < remaining.Sample(); i++) {
      long long const at = forward ? s + i : s - i;
      if (at < 0 || at >= kWindow) break;
      // A null region together with a nonzero result is a gap before the next region. For a region
      // 100+100 the forward walk first gets 100 samples of silence, then the 100 samples of the
      // region.
      if (r != nullptr)
        line[at] = {static_cast<uint32_t>(r->File().ID()),
                    r->Sample2Offset(SampleNumber(at).Bias()).Sample()};
    }
    s = forward ? s + remaining.Sample() : s - remaining.Sample();
    // The old position goes in as the place to continue from, while the new one comes back through
    // pos.
    RegionList::Position const from = pos;
    more = forward ? list.FwdRegion(SampleNumber(s).Bias(), from, &r, &remaining, &pos)
                   : list.BwdRegion(SampleNumber(s).Bias(), from, &r, &remaining, &pos);
  }
  return line;
}

TEST_F(RegionListEdit, RandomEditsMatchAPlainModel) {
  // The fixed seed makes a failing step come back on the next run, and SCOPED_TRACE puts its
  // number into the message.
  std::mt19937 rng(20261215);
  RegionList list(10);
  std::vector<Sample> model(kWindow);
  int inserted = 0;
  int destroyed = 0;
  for (int step = 0; step < 4000; step++) {
    SCOPED_TRACE(step);
    // About three steps in four insert, the others destroy. An empty list forces an insertion, so
    // the index chosen in the other branch has at least one region to pick from.
    if (list.IsEmpty() || rng() % 4 != 0) {
      long long const start = static_cast<long long>(rng() % (kWindow - 10));
      // Most regions are up to 120 samples long. About one in eight may reach 900, enough to cover
      // several others at once.
      long long length = 1 + static_cast<long long>(rng() % (rng() % 8 == 0 ? 900 : 120));
      // The model has no samples beyond the window, so the region is cut to end with it.
      if (start + length > kWindow) length = kWindow - start;
      // Files run from 1 to 40, because 0 stands for silence in the model.
      uint32_t const file = 1 + rng() % 40;
      long long const offset = static_cast<long long>(rng() % 100000);
      bool const collect = rng() % 2 == 0;
      RegionList removed(10);
      list.AddRawRegion(Make({start, length, file, offset}), collect ? &removed : nullptr, 1);
      // What was taken away is exactly what the region covered, in order.
      std::vector<Sample> covered(kWindow);
      // This must be read before the model takes over the new region below. Until then it still
      // shows the line as it was before the insertion.
      for (long long i = 0; i < length; i++) covered[start + i] = model[start + i];
      if (collect) {
        ASSERT_EQ(removed.Integrity(0, 0, 0, nullptr), 1);
        ASSERT_EQ(Expand(removed), covered);
      }
      for (long long i = 0; i < length; i++) model[start + i] = {file, offset + i};
      removed.DestroyAll();
      inserted++;
    } else {
      RegionList::Position pos =
          list.FindIndex(static_cast<int>(rng() % static_cast<unsigned>(list.GetCount())));
      Region const* r = list.GetAt(pos);
      long long const s0 = r->StartSample().Unbias().Sample();
      // The samples are silenced before DestroyAt, since the region that supplies the start and
      // length is freed there.
      for (long long i = 0; i < r->Length().Sample(); i++) model[s0 + i] = Sample{};
      list.DestroyAt(pos);
      destroyed++;
    }
    int bad = -1;
    // The list's own check and the model complement each other: the check finds overlaps and empty
    // regions, the model a wrong file or offset in a list that is otherwise in order.
    ASSERT_EQ(list.Integrity(0, 0, 0, &bad), 1);
    ASSERT_EQ(bad, 0);
    ASSERT_EQ(Expand(list), model);
    if (step % 8 == 0) {
      ASSERT_EQ(Play(list, true), model);
      ASSERT_EQ(Play(list, false), model);
    }
  }
  // Roughly a quarter of the 4000 steps should destroy something. The bound makes sure that this
  // branch really had its share.
  EXPECT_GT(destroyed, 500);
  EXPECT_GT(list.GetCount(), 5);
  EXPECT_FALSE(log.Has("ASSERT!"));
  list.DestroyAll();
}

// A device whose edit grid is 4 samples.
class GridAudio : public Audio {
 public:
  // Rounds down to a multiple of 4, below zero too: 10 becomes 8, and -3 becomes -4. The added 4
  // is needed because the remainder of a negative number is negative in C++.
  SampleNumber EditBoundary(SampleNumber s, int) const override {
    return SampleNumber(s.Sample() - (s.Sample() % 4 + 4) % 4);
  }
};

struct RulesCase {
  char const* name;
  std::vector<Piece> pieces;
  // Nonzero also checks piece lengths and gaps against the cluster size. Overlaps and empty
  // regions fail even with 0.
  int clusterRules;
  bool grid;  // the device's edit grid of 4 samples
  int ok;
};

TEST_F(RegionListEdit, IntegrityRules) {
  ClusterSize size(2000, 2);  // 1000 samples a cluster: the least piece 850 (848 on the grid)
  CheckLists on(1);
  // A length beyond whole clusters must leave a large enough piece. The gap from 1000 to 2899 has
  // 1900 samples, a cluster and 900, and passes; the gap to 2099 has 1100, a cluster and only 100,
  // and fails. The last case fails in the same way with a region of 1100. A gap of one sample is
  // fine until the cluster rules apply.
  RulesCase const cases[] = {
      {"whole clusters", {{0, 1000, 1, 0}, {2000, 2000, 2, 1000}}, 1, true, 1},
      {"one-sample gap, no cluster rules", {{0, 1000, 1, 0}, {1001, 1000, 2, 0}}, 0, false, 1},
      {"one-sample gap", {{0, 1000, 1, 0}, {1001, 1000, 2, 0}}, 1, false, 0},
      {"gap of a cluster and a large piece", {{0, 1000, 1, 0}, {2900, 1000, 2, 0}}, 1, true, 1},
      {"gap with a small piece", {{0, 1000, 1, 0}, {2100, 1000, 2, 0}}, 1, false, 0},
      {"overlap", {{0, 100, 1, 0}, {50, 100, 2, 0}}, 0, false, 0},
      {"adjacent", {{0, 100, 1, 0}, {100, 100, 2, 0}}, 0, false, 1},
      {"empty region", {{0, 0, 1, 0}}, 0, false, 0},
      {"short first piece", {{0, 100, 1, 0}}, 1, false, 0},
      {"start off the grid", {{2, 1000, 1, 0}}, 1, true, 0},
      {"offset off the grid", {{0, 1000, 1, 1}}, 1, true, 0},
      {"short last piece", {{0, 1100, 1, 0}}, 1, true, 0},
  };
  for (RulesCase const& c : cases) {
    // The device is not passed to the list. It is deleted at the end of its case so that the
    // following cases run without a grid, and theAudio must be null again after the loop.
    GridAudio* grid = c.grid ? new GridAudio : nullptr;
    RegionList list(10);
    for (Piece const& p : c.pieces) list.AddTail(Make(p), 1);
    int bad = -1;
    // Without clearing, the messages of an earlier failing case would be found again in a later
    // one.
    log.Clear();
    EXPECT_EQ(list.Integrity(c.clusterRules, 0, 1, &bad), c.ok) << c.name;
    // Each failing case breaks its rule at one region, so the count is exactly 1. The start value
    // -1 shows that Integrity sets the count on success too.
    EXPECT_EQ(bad, c.ok ? 0 : 1) << c.name;
    // A failed check lists the whole list and asserts what broke.
    EXPECT_EQ(log.Has(" BAD!"), !c.ok) << c.name;
    EXPECT_EQ(log.Has("ASSERT!"), !c.ok) << c.name;
    list.DestroyAll();
    delete grid;
  }
  EXPECT_EQ(theAudio, nullptr);
}

TEST_F(RegionListEdit, IntegritySwitchedOffAndRepairCount) {
  RegionList list(10);
  // The regions cover 0 to 99, 50 to 149 and 60 to 69. The second and third each start before the
  // previous one has ended, which gives the count of 2.
  Fill(&list, {{0, 100, 1, 0}, {50, 100, 2, 0}, {60, 10, 3, 0}});
  {
    // The switch affects only calls with 1 as the third argument: they answer 1 without looking.
    // With 0 the list is examined anyway and the faults are counted and logged, but not asserted.
    // When the block ends the checks are on again, and the same list fails below.
    CheckLists off(0);
    EXPECT_EQ(list.Integrity(0, 0, 1, nullptr), 1);
    EXPECT_FALSE(log.Has("RLIST"));
    int bad = 0;
    EXPECT_EQ(list.Integrity(0, 0, 0, &bad), 0);  // repair counts regardless
    EXPECT_EQ(bad, 2);
    EXPECT_TRUE(log.Has(" BAD!"));
    EXPECT_FALSE(log.Has("ASSERT!"));
  }
  EXPECT_EQ(list.Integrity(0, 0, 1, nullptr), 0);
  EXPECT_TRUE(log.Has("ASSERT!"));
  list.DestroyAll();
}

TEST_F(RegionListEdit, ClusterSizesAndDiskSpace) {
  ClusterSize size(32768, 2);
  EXPECT_EQ(RegionList::MaxSamplesPerCluster(), 16384);
  EXPECT_EQ(RegionList::AbsMinSamplesPerCluster(), 16384 * 85 / 100);
  // The ratio belongs to the class and not to one list, so it has to go back to 85 or later tests
  // would work with 100. At 85 percent, 16384 samples give 13926.4, which is cut to 13926.
  RegionList::ClusterFillRatio(100);
  EXPECT_EQ(RegionList::MinSamplesPerCluster(), 16384);
  RegionList::ClusterFillRatio(85);
  EXPECT_EQ(RegionList::MinSamplesPerCluster(), 13926);
  RegionList list(10);
  Fill(&list, {{0, 100, 1, 0}});
  // Space is counted in whole clusters of 32 KB, so 100 samples already take 32. The 16385 samples
  // added next are one more than a cluster holds and take two, making 3 clusters and 96.
  EXPECT_EQ(list.DiskSpace(), 32u);
  Fill(&list, {{20000, 16385, 2, 0}});
  EXPECT_EQ(list.ClusterCount(), 3);
  EXPECT_EQ(list.DiskSpace(), 96u);
  list.DestroyAll();
}

// Sharing goes region by region through the engine, which renames the files.
TEST_F(RegionListEdit, ShareAllFilesAsksTheEngineForEachRegion) {
  struct Engine : QD6 {
    // Stands in for the real sharing: it sets the library bit of the region's file and counts the
    // calls, so the test can see that both regions were passed on.
    int ShareRegion(Region* region, FileMap*) override {
      region->File().LibBit(1);
      shared++;
      return 0;
    }
    int shared = 0;
  } engine;
  // theQD6 is global and engine is a local, so the old pointer has to be back in place before the
  // test ends.
  QD6* const before = theQD6;
  RegionList list(10);
  Fill(&list, {{0, 10, 1, 0}, {20, 10, 2, 0}});
  EXPECT_EQ(list.ContainsSharedFiles(), 0);
  theQD6 = nullptr;
  list.ShareAllFiles(nullptr);  // no engine: nothing to do
  EXPECT_EQ(list.ContainsSharedFiles(), 0);
  theQD6 = &engine;
  list.ShareAllFiles(nullptr);
  theQD6 = before;
  EXPECT_EQ(engine.shared, 2);
  EXPECT_EQ(list.ContainsSharedFiles(), 1);
  // File 2 with its library bit set is 0x800002. Group 3 then goes into the bits above that,
  // giving 0x3800002.
  EXPECT_EQ(list.IsFileUsed(FileID(0x800002)), 1);
  list.ForceAllGroups(3);
  EXPECT_EQ(list.GetTail()->File().ID(), 0x3800002u);
  list.DestroyAll();
}

// The edit trace names each case, only for a list being traced.
TEST_F(RegionListEdit, EditTraceNamesTheCase) {
  // The switch is global and is put back after the second insertion. It is not enough by itself:
  // the list's own DebugFlag must be set too, as the first insertion shows by leaving no trace.
  int const old = MORVU_mungeDebug;
  MORVU_mungeDebug = 1;
  RegionList list(10);
  Fill(&list, {{100, 100, 0xa, 0}});
  list.AddRawRegion(Make({120, 10, 0xf, 0}), nullptr, 1);
  EXPECT_FALSE(log.Has("TwoSplit"));
  list.DebugFlag(1);
  // By now a has been split around 120 to 129, and this insertion splits its right part, 130 to
  // 199. The trace is in hexadecimal: 0x96 is the start 150, 0x9f the last sample 159 and 0xa the
  // length. Start and end are printed with their bias, the 4000000 in front.
  list.AddRawRegion(Make({150, 10, 0xf, 0}), nullptr, 1);
  MORVU_mungeDebug = old;
  EXPECT_TRUE(log.Has(" TwoSplit (more) F0000000f:S004000096:O000000000:E00400009f:L00000000a"));
  // One insertion can pass through more than one case: after TwoSplit the same call goes on and
  // logs LastHalf as well.
  EXPECT_TRUE(log.Has(" LastHalf "));
  list.DestroyAll();
}

}  // namespace

}  // namespace region_list_edit_test
