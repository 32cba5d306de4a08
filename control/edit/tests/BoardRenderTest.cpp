// Reverse and gain edits rendered by the simulated DSP board into new files
// on a FAT image: the boards engine describes the source clusters, takes
// one new cluster each, and the new regions play the reversed or faded
// audio.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "control/tests/FadeFileFixture.h"
#include "engine/RealQD6B.h"

void InstallEngineSettingsHooks(bool on);

namespace board_render_test {

namespace {

using fadetest::kBias;
using fadetest::S;

// The boards engine, with its file side over the fixture's volume.
class RenderEngine : public RealQD6B {
 public:
  explicit RenderEngine(fadetest::DiskEngine* disk) : disk(disk) {}
  AudioFile* GetNewFile(FileID* id, int track, unsigned long bytes, int a, int b) override {
    ++filesMade;
    return disk->GetNewFile(id, track, bytes, a, b);
  }
  AudioFile* GetFile(FileID id) override { return disk->GetFile(id); }
  void UpdateFileInfo(AudioFile*, unsigned long, unsigned long, SampleNumber, int, int, int,
                      int) override {}
  fadetest::DiskEngine* disk;
  int filesMade = 0;
};

long long clipLength = 0;
long long selStart = 0, selLength = 0;

class BoardRenderTest : public fadetest::FadeFileTest {
 protected:
  void SetUp() override {
    FadeFileTest::SetUp();
    InstallEngineSettingsHooks(true);
    RealQD6B::renderHooks.clipboardLength = [] { return clipLength; };
    RealQD6B::renderHooks.selection = [](long long* s, long long* n) {
      *s = selStart;
      *n = selLength;
    };
    render = std::make_unique<RenderEngine>(&engine);
  }
  void TearDown() override {
    render.reset();
    InstallEngineSettingsHooks(false);
    FadeFileTest::TearDown();
  }
  std::unique_ptr<RenderEngine> render;
};

}  // namespace

TEST_F(BoardRenderTest, ReverseMirrorsEachRegionInTheClipboardAndReversesItsSamples) {
  FileID const a = Recorded(5, 1);
  FileID const b = Recorded(3, 2);
  // Two regions of a clipboard 10000 samples long: one starting inside a
  // cluster and ending inside another, one inside a single cluster.
  RegionList from(10);
  from.AddTail(new Region(SampleNumber(kBias + 100), a, SampleNumber(304), SampleNumber(3200)), 1);
  from.AddTail(new Region(SampleNumber(kBias + 5000), b, SampleNumber(2080), SampleNumber(480)), 1);
  clipLength = 10000;
  long long const freeBefore = FreeClusters();
  RegionList to(10);
  ASSERT_EQ(render->ReverseAudio(0, &from, &to), 0);
  ASSERT_EQ(engine.UpdateVolumes(), 0);
  ASSERT_EQ(to.GetCount(), 2);
  // The second region comes first: the order is reversed, the places mirrored.
  RegionList::Position p = to.GetHeadPosition();
  Region const* second = to.GetNext(p);
  Region const* first = to.GetNext(p);
  EXPECT_EQ(second->StartSample().Sample(), kBias + 10000 - 5000 - 480);
  EXPECT_EQ(first->StartSample().Sample(), kBias + 10000 - 100 - 3200);
  EXPECT_EQ(first->Length().Sample(), 3200);
  // 304..3504 spans clusters 0 to 3; 2080..2560 lies in one.
  EXPECT_EQ(freeBefore - FreeClusters(), 4 + 1);

  std::vector<int32_t> const got = Play(to, kBias, 10000);
  for (long long i = 0; i < 3200; ++i)
    ASSERT_EQ(got[static_cast<size_t>(10000 - 100 - 3200 + i)], Pattern(1, 304 + 3200 - 1 - i))
        << i;
  for (long long i = 0; i < 480; ++i)
    ASSERT_EQ(got[static_cast<size_t>(10000 - 5000 - 480 + i)], Pattern(2, 2080 + 480 - 1 - i))
        << i;
}

TEST_F(BoardRenderTest, GainFadesLinearlyOverTheSelectionAcrossBatches) {
  struct Case {
    double beginDb, endDb;
  } const cases[] = {{-6.0, -6.0}, {0.0, -20.0}, {-20.0, 3.0}};
  // 40 clusters: more than one batch of the board.
  FileID const a = Recorded(40, 3);
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beginDb << " to " << c.endDb);
    // On the board's grid of 16, as every region is.
    long long const start = 1008, length = 40 * S - 2016;
    RegionList from(10);
    from.AddTail(
        new Region(SampleNumber(kBias + start), a, SampleNumber(start), SampleNumber(length)), 1);
    selStart = kBias + start;
    selLength = length;
    RegionList to(10);
    ASSERT_EQ(render->GainChange(0, &from, &to, c.beginDb, c.endDb), 0);
    ASSERT_EQ(to.GetCount(), 1);
    RegionList::Position head = to.GetHeadPosition();
    Region const* r = to.GetNext(head);
    EXPECT_EQ(r->StartSample().Sample(), kBias + start);
    EXPECT_EQ(r->Length().Sample(), length);
    double const g0 = std::pow(10.0, c.beginDb / 20), g1 = std::pow(10.0, c.endDb / 20);
    std::vector<int32_t> const got = Play(to, kBias + start, length);
    for (long long i = 0; i < length; ++i) {
      double const g = g0 + (g1 - g0) * static_cast<double>(i) / static_cast<double>(length);
      double const want = Pattern(3, start + i) * g;
      ASSERT_NEAR(got[static_cast<size_t>(i)], want, 2.0 + std::fabs(want) * 1e-5) << i;
    }
  }
}

TEST_F(BoardRenderTest, NoRoomEndsTheListWithWhatWasRendered) {
  FileID const a = Recorded(2, 4);
  RegionList from(10);
  from.AddTail(new Region(SampleNumber(kBias), a, SampleNumber(0), SampleNumber(S)), 1);
  from.AddTail(new Region(SampleNumber(kBias + S), a, SampleNumber(S), SampleNumber(S)), 1);
  clipLength = 2 * S;
  engine.full = true;
  RegionList to(10);
  EXPECT_EQ(render->ReverseAudio(0, &from, &to), 0);
  EXPECT_EQ(to.GetCount(), 0);
  EXPECT_EQ(render->filesMade, 1) << "the first failure stops the list";
  EXPECT_EQ(from.GetCount(), 2) << "the source stays whole";
}

}  // namespace board_render_test
