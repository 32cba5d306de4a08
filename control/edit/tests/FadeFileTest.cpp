// A piece laid into a track with crossfades at both ends: the board renders
// every fade cluster into a fade file of its own, each one region; what the
// track then plays is read back sample by sample from the board's clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ErrorCodes.h"
#include "control/tests/FadeFileFixture.h"
#include "model/FileMap.h"

namespace fadetest {
namespace fade_file_test {
namespace {

constexpr int64_t U = Fade::kUnity;

int32_t Scaled(int32_t sample, int64_t gain) {
  return gain == U ? sample : static_cast<int32_t>((sample * gain) >> 23);
}

// A long piece keeps its middle as it was recorded; a short one is rendered
// through the switch at its far end, and the piece list keeps what the
// switch left over.
TEST_F(FadeFileTest, APieceCrossfadedAtBothEndsBecomesFadeFilesOfOneRegionEach) {
  struct Case {
    char const* what;
    int pieceClusters;  // the range, plus half a cluster of extra material each side
    bool switched;
  } const cases[] = {{"long piece", 5, false}, {"short piece", 2, true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    int const trackClusters = c.pieceClusters + 3;
    FileID const a = Recorded(trackClusters, 1), b = Recorded(c.pieceClusters + 1, 2);
    long long const X = kBias + 40 * S;
    RegionList track(10);
    track.AddTail(new Region(SampleNumber(X), a, SampleNumber(0), SampleNumber(trackClusters * S)),
                  1);
    long long const pieceStart = X + S - 512;
    RegionList piece(10);
    piece.AddTail(new Region(SampleNumber(pieceStart), b, SampleNumber(0),
                             SampleNumber((c.pieceClusters + 1) * S)),
                  1);
    constexpr long long T = 256;
    long long const from = X + S, to = X + (c.pieceClusters + 1) * S - 1;
    long long const inStart = from - T / 2, outStart = to - (T / 2 - 1);
    long long const before = FreeClusters();
    engine.deleted.clear();

    Fade::InitMunge();
    EXPECT_EQ(track.MungeRegions(0, &piece, SampleNumber(from), SampleNumber(to), T, T, 0, false),
              0);
    Fade::PerformMunge();
    EXPECT_EQ(Fade::QueuedCount(), 0);
    EXPECT_GE(engine.batches, 1);
    EXPECT_EQ(piece.IsEmpty(), !c.switched);
    piece.DestroyAll();
    EXPECT_EQ(track.Integrity(1, 0, 0, nullptr), 1);

    // Every fade region is a whole fade file of one cluster, kept in the
    // map of new files; files that ended up empty are gone again.
    std::set<unsigned long> fades;
    bool middleOfB = false;
    for (RegionList::Position p = track.GetHeadPosition(); p != nullptr;) {
      Region const* r = track.GetNext(p);
      if (r->File().ID() == b.ID()) middleOfB = true;
      if (r->File().ID() == a.ID() || r->File().ID() == b.ID()) continue;
      SCOPED_TRACE(r->File().ID());
      EXPECT_TRUE(fades.insert(r->File().ID()).second) << "one region a fade file";
      EXPECT_EQ(r->FileOffset().Sample(), 0);
      EXPECT_LE(r->Length().Sample(), S);
      AudioFile* f = FileOf(r->File());
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->Size(), FileSystem::Samples2Bytes(r->Length()));
      EXPECT_EQ(ShownChain("AUDIO/" + DiskEngine::Name(r->File()).substr(7)).size(), 1u);
    }
    EXPECT_EQ(middleOfB, !c.switched);
    EXPECT_GE(fades.size(), 2u);
    FileMap* made = Fade::NewFilesMap();
    std::set<unsigned long> mapped;
    for (int i = 0; i < made->Count(); ++i) mapped.insert(made->Entry(i)->oldID);
    for (unsigned long id : fades) EXPECT_TRUE(mapped.count(id)) << id;
    for (unsigned long id : engine.deleted) EXPECT_FALSE(fades.count(id));
    EXPECT_EQ(mapped.size(), fades.size() + engine.deleted.size());
    EXPECT_EQ(before - FreeClusters(), static_cast<long long>(fades.size()));

    // A before the piece, B inside, A after; linear ramps across each join.
    long long const n = trackClusters * S;
    std::vector<int32_t> const got = Play(track, X, n);
    int32_t const step = static_cast<int32_t>(U / T);
    for (long long i = 0; i < n; ++i) {
      long long const p = X + i;
      int32_t const sa = Pattern(1, i), sb = Pattern(2, p - pieceStart);
      bool const outJoin = p >= outStart;
      long long const d = p - (outJoin ? outStart : inStart);
      int64_t const rising = p < inStart ? 0 : std::min<int64_t>(U, int64_t(step) * d);
      int64_t const falling = p < inStart ? U : std::max<int64_t>(0, U - int64_t(step) * d);
      int32_t const mixed = outJoin ? Scaled(sa, rising) + Scaled(sb, falling)
                                    : Scaled(sa, falling) + Scaled(sb, rising);
      if (d == T) {
        // The sample after a ramp: the ramp's last step, or the file itself.
        int32_t const plain = outJoin ? sa : sb;
        int32_t const dropped = outJoin ? Scaled(sa, rising) : Scaled(sb, rising);
        EXPECT_TRUE(got[i] == mixed || got[i] == plain || got[i] == dropped) << i;
      } else {
        ASSERT_EQ(got[i], mixed) << "sample " << i;
      }
    }
    for (auto& f : files) delete f.second;
    files.clear();
  }
}

TEST_F(FadeFileTest, NoRoomForAFadeFileIsDiskFull) {
  FileID const a = Recorded(2, 1), b = Recorded(2, 2);
  long long const X = kBias + 8 * S;
  RegionList track(10), piece(10);
  track.AddTail(new Region(SampleNumber(X), a, SampleNumber(0), SampleNumber(2 * S)), 1);
  piece.AddTail(new Region(SampleNumber(X + 256), b, SampleNumber(0), SampleNumber(S)), 1);
  engine.full = true;
  Fade::InitMunge();
  EXPECT_EQ(track.MungeRegions(0, &piece, SampleNumber(X + 512), SampleNumber(X + S - 1), 256, 256,
                               0, false),
            ERR_DISK_FULL);
  EXPECT_EQ(Fade::QueuedCount(), 0);
  piece.DestroyAll();
}

}  // namespace
}  // namespace fade_file_test
}  // namespace fadetest
