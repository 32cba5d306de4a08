// The render queue: crossfade ramps rendered by the simulated DSP board
// sample by sample, and the queue's flushes, block limit and space estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "tests/support/T31Fixture.h"
#include "control/tests/GridAudio.h"
#include "Fade.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "model/FileMap.h"

namespace render_queue_test {

namespace {

constexpr uint32_t S = 1024;  // samples per cluster in these tests
constexpr int64_t U = Fade::kUnity;
constexpr unsigned long kNone = 0xFFFFFFFFul;
SampleNumber const kInvalid = SampleNumber::Invalid();

using controltest::GridAudio;

// Hands the flushed operations to the storage front end, as the hardware
// engine does, and keeps a copy of each batch.
class RenderEngine : public QD6 {
 public:
  int MungeClusters(MungeOp const* ops, int count, int spc) override {
    batches.emplace_back(ops, ops + count);
    spcSeen = spc;
    if (toBoard) return theStorage->ComputeMungeBlock(ops, static_cast<unsigned short>(count), spc);
    return status;
  }
  std::vector<std::vector<MungeOp>> batches;
  bool toBoard = false;
  int status = 0;
  int spcSeen = 0;
};

std::vector<int32_t> Pattern(int seed) {
  std::vector<int32_t> v(S);
  for (uint32_t i = 0; i < S; ++i)
    v[i] = static_cast<int32_t>((i * 7919 + seed * 104729) % 0x200000) - 0x100000;
  return v;
}

int32_t Scaled(int32_t sample, int64_t gain) {
  return gain == U ? sample : static_cast<int32_t>((sample * gain) >> 23);
}

class RenderQueue : public T31Fixture {
 protected:
  void SetUp() override {
    T31Fixture::SetUp();
    savedBytes = FileSystem::BytesPerCluster();
    FileSystem::BytesPerCluster(static_cast<int>(S * FileSystem::ByteRatio()));
    oldEngine = theQD6;
    theQD6 = &engine;
    Fade::InitMunge();
  }
  void TearDown() override {
    delete theStorage;
    Fade::InitMunge();
    theQD6 = oldEngine;
    FileSystem::BytesPerCluster(static_cast<int>(savedBytes));
    T31Fixture::TearDown();
  }
  // The board, and the storage front end that finds it.
  void StartStorage() {
    ASSERT_EQ(Start(), 0);
    Storage::Create(0);
    ASSERT_EQ(theStorage->Initialize(), 0);
    engine.toBoard = true;
  }
  GridAudio audio;
  RenderEngine engine;
  unsigned long savedBytes = 0;
  QD6* oldEngine = nullptr;
};

TEST_F(RenderQueue, CrossfadeTypesFollowTheirRampsAcrossTwoClusters) {
  StartStorage();
  auto& store = *Board(0).Store();
  long long const X = SampleNumber::kBias + 40 * S;  // song time of the first fade cluster
  long long const B = X + S;                         // the edit boundary
  constexpr long long T = 256;
  int32_t const step = static_cast<int32_t>(U / T);
  struct Case {
    char const* type;
    long long fadeStart;
  } const cases[] = {{"MID", B - T / 2}, {"PRE", B - T}, {"POST", B}};
  uint32_t next = 100;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.type);
    ClusterID const outSrc[2] = {ClusterID(1, next), ClusterID(1, next + 1)};
    ClusterID const inSrc[2] = {ClusterID(1, next + 2), ClusterID(1, next + 3)};
    ClusterID const dest[2] = {ClusterID(1, next + 4), ClusterID(1, next + 5)};
    next += 6;
    std::vector<int32_t> a[2], b[2];
    for (int k = 0; k < 2; ++k) {
      a[k] = Pattern(int(next) + k), b[k] = Pattern(int(next) + 10 + k);
      store.Write(outSrc[k].ID(), 0, a[k].data(), S);
      store.Write(inSrc[k].ID(), 0, b[k].data(), S);
    }
    SampleNumber const fs(c.fadeStart), fe(c.fadeStart + T - 1);
    Playlist const silent(ClusterID(), 0, S);
    for (int k = 0; k < 2; ++k) {
      SampleNumber const cs(X + k * S), ce(X + k * S + S - 1);
      Fade::MungeOut(dest[k], &silent, SampleNumber(S), outSrc[k], &silent, 0, cs, cs, fs, fe, T,
                     ce, kInvalid, kInvalid, kNone);
      Fade::MungeIn(dest[k], &silent, SampleNumber(S), inSrc[k], &silent, 0, cs, cs, fs, fe, T, ce,
                    kInvalid, kInvalid, kNone);
    }
    ASSERT_EQ(Fade::QueuedCount(), 2);
    Fade::PerformMunge();
    EXPECT_EQ(Fade::QueuedCount(), 0);
    for (int k = 0; k < 2; ++k) {
      auto const out = store.Get(dest[k].ID(), S);
      for (uint32_t j = 0; j < S; ++j) {
        long long const p = X + k * S + j;
        // A fade-in that ended before the cluster leaves its blocks at unity.
        bool const inEnded = c.fadeStart + T - 1 < X + k * S;
        int64_t const gIn = p < c.fadeStart ? 0
                            : inEnded       ? U
                                            : std::min<int64_t>(U, step * (p - c.fadeStart));
        int64_t const gOut =
            p < c.fadeStart ? U : std::max<int64_t>(0, U - step * (p - c.fadeStart));
        ASSERT_EQ(out[j], Scaled(a[k][j], gOut) + Scaled(b[k][j], gIn)) << k << " " << j;
      }
    }
  }
  EXPECT_EQ(engine.spcSeen, int(S));
}

TEST_F(RenderQueue, BlockPlacedLateAndSilentDestinationOnTheBoard) {
  StartStorage();
  auto& store = *Board(0).Store();
  ClusterID const src(1, 20), dest(1, 30), silentDest(1, 31);
  auto const pa = Pattern(3);
  store.Write(src.ID(), 0, pa.data(), S);
  std::vector<int32_t> junk(S, 12345);
  store.Write(silentDest.ID(), 0, junk.data(), S);
  store.Write(dest.ID(), 0, junk.data(), S);
  // A region's chunk of 256 samples from offset 32 of its cluster lands at
  // offset 100 of the fade cluster, without ramps.
  long long const cs = SampleNumber::kBias;
  Fade::MungeIn(dest, nullptr, SampleNumber(S), src, nullptr, 100, SampleNumber(cs),
                SampleNumber(cs + 32), kInvalid, kInvalid, kNone, SampleNumber(cs + 32 + 255),
                kInvalid, kInvalid, kNone);
  Fade::MungeSilence(silentDest, nullptr, SampleNumber(S));
  MungeOp const* op = Fade::Queued(0);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->blocks[0].src.InSample(), 32u);
  EXPECT_EQ(op->blocks[0].src.OutSample(), 288u);
  EXPECT_EQ(op->blocks[0].offset, -100);
  Fade::PerformMunge();
  auto const out = store.Get(dest.ID(), S);
  for (uint32_t d = 0; d < S; ++d)
    ASSERT_EQ(out[d], d >= 100 && d < 356 ? pa[d - 100 + 32] : 0) << d;
  EXPECT_EQ(store.Get(silentDest.ID(), S), std::vector<int32_t>(S, 0));
}

// The queue alone: what each flush hands the engine.
TEST_F(RenderQueue, FlushesBeforeReadingAClusterStillToBeWritten) {
  ClusterID const d1(1, 1), d2(1, 2), s1(1, 50), s2(1, 51);
  SampleNumber const size(S);
  // A whole-cluster block of dest read from src.
  auto const block = [&](ClusterID dest, ClusterID src) {
    Fade::M_FindBlock(dest, nullptr, size, src, nullptr, SampleNumber(0), SampleNumber(S - 1));
  };
  // One flush that rendered flushed alone; kept is the one operation queued.
  auto const flushedOnly = [&](ClusterID flushed, ClusterID kept) {
    ASSERT_EQ(engine.batches.size(), 1u);
    ASSERT_EQ(engine.batches[0].size(), 1u);
    EXPECT_EQ(engine.batches[0][0].dest.Cluster().ID(), flushed.ID());
    ASSERT_EQ(Fade::QueuedCount(), 1);
    EXPECT_EQ(Fade::Queued(0)->dest.Cluster().ID(), kept.ID());
  };
  // d2 reads d1, which is queued: d1 is rendered first.
  block(d1, s1);
  block(d2, d1);
  ASSERT_NO_FATAL_FAILURE(flushedOnly(d1, d2));

  // The operation being built is last: it stays and gets the block.
  Fade::InitMunge();
  engine.batches.clear();
  ClusterID const d3(1, 3);
  block(d1, s1);
  block(d3, s2);
  block(d3, d1);
  ASSERT_NO_FATAL_FAILURE(flushedOnly(d1, d3));
  EXPECT_EQ(Fade::Queued(0)->blockCount, 2);
  EXPECT_EQ(Fade::Queued(0)->blocks[1].src.Cluster().ID(), d1.ID());
}

TEST_F(RenderQueue, FullTableAndNinthBlockAndFailedRender) {
  SampleNumber const size(S - 5);  // rounded up to the grid
  for (uint32_t i = 0; i < 257; ++i) Fade::MungeSilence(ClusterID(2, 1000 + i), nullptr, size);
  ASSERT_EQ(engine.batches.size(), 1u);
  EXPECT_EQ(engine.batches[0].size(), 256u);
  EXPECT_EQ(engine.batches[0][0].dest.OutSample(), S);
  EXPECT_EQ(engine.batches[0][255].dest.Cluster().ID(), ClusterID(2, 1255).ID());
  ASSERT_EQ(Fade::QueuedCount(), 1);
  EXPECT_EQ(Fade::Queued(0)->dest.Cluster().ID(), ClusterID(2, 1256).ID());

  Fade::InitMunge();
  ClusterID const dest(1, 7);
  for (uint32_t i = 0; i < 9; ++i)
    Fade::M_FindBlock(dest, nullptr, SampleNumber(S), ClusterID(1, 60 + i), nullptr,
                      SampleNumber(0), SampleNumber(S - 1));
  MungeOp const* op = Fade::Queued(0);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->blockCount, MungeOp::MAX_SRC_CLUSTERS);
  EXPECT_EQ(op->blocks[7].src.Cluster().ID(), ClusterID(1, 68).ID());
  EXPECT_EQ(op->blocks[6].src.Cluster().ID(), ClusterID(1, 66).ID());

  // A new edit starts with an empty queue and no new fade files.
  Fade::NewFilesMap()->Add(0x1234, 0x1234);
  Fade::InitMunge();
  EXPECT_EQ(Fade::QueuedCount(), 0);
  EXPECT_EQ(Fade::NewFilesMap()->Count(), 0);
  Fade::M_FindBlock(dest, nullptr, SampleNumber(S), ClusterID(1, 60), nullptr, SampleNumber(0),
                    SampleNumber(S - 1));

  // A failed render is dropped all the same.
  engine.status = 0x55;
  engine.batches.clear();
  Fade::PerformMunge();
  EXPECT_EQ(engine.batches.size(), 1u);
  EXPECT_EQ(Fade::QueuedCount(), 0);
  Fade::PerformMunge();
  EXPECT_EQ(engine.batches.size(), 1u);  // nothing queued, nothing sent
}

TEST_F(RenderQueue, RampsOfZeroAndRunningFades) {
  long long const cs = SampleNumber::kBias + 10 * S;
  SampleNumber const c0(cs), ce(cs + S - 1);
  ClusterID const dest(1, 9), src(1, 90);
  struct Case {
    char const* what;
    bool in;
    long long start;
    unsigned long time;
    FadePoint expect;
  } const cases[] = {
      // A ramp inside the chunk starts at its offset.
      {"in inside", true, cs + 64, 128, {64, 0, int32_t(U / 128)}},
      {"out inside", false, cs + 64, 128, {64, int32_t(U), -int32_t(U / 128)}},
      // A ramp begun before the chunk carries its gain in.
      {"in before", true, cs - 32, 128, {0, int32_t(U / 128) * 32, int32_t(U / 128)}},
      {"out before", false, cs - 32, 128, {0, int32_t(U - (U / 128) * 32), -int32_t(U / 128)}},
      // A zero time inside the chunk sets no ramp at all.
      {"in zero", true, cs + 64, 0, {-1, 0, 0}},
      {"out zero", false, cs + 64, 0, {-1, 0, 0}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Fade::InitMunge();
    SampleNumber const rs(c.start), re(c.start + (c.time ? long(c.time) : 1) - 1);
    if (c.in)
      Fade::MungeIn(dest, nullptr, SampleNumber(S), src, nullptr, 0, c0, c0, rs, re, c.time, ce,
                    kInvalid, kInvalid, kNone);
    else
      Fade::MungeOut(dest, nullptr, SampleNumber(S), src, nullptr, 0, c0, c0, rs, re, c.time, ce,
                     kInvalid, kInvalid, kNone);
    MungeOp const* op = Fade::Queued(0);
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->blockCount, 1);
    FadePoint const& got = c.in ? op->blocks[0].fadeIn : op->blocks[0].fadeOut;
    FadePoint const& other = c.in ? op->blocks[0].fadeOut : op->blocks[0].fadeIn;
    EXPECT_EQ(got.start, c.expect.start);
    EXPECT_EQ(got.gain, c.expect.gain);
    EXPECT_EQ(got.step, c.expect.step);
    EXPECT_EQ(other.start, -1);
  }

  // A fade-out followed by a fade back in inside the chunk takes two blocks.
  Fade::InitMunge();
  Fade::MungeOut(dest, nullptr, SampleNumber(S), src, nullptr, 0, c0, c0, SampleNumber(cs + 16),
                 SampleNumber(cs + 79), 64, ce, SampleNumber(cs + 512), SampleNumber(cs + 575), 64);
  MungeOp const* op = Fade::Queued(0);
  ASSERT_EQ(op->blockCount, 2);
  EXPECT_EQ(op->blocks[0].fadeOut.start, 16);
  EXPECT_EQ(op->blocks[0].fadeIn.start, -1);
  EXPECT_EQ(op->blocks[1].fadeIn.start, 512);
  EXPECT_EQ(op->blocks[1].fadeOut.start, -1);
}

TEST(RenderSpace, SpaceForTheFadesOfAnEdit) {
  Fat32Volume volume(0, 0);  // no boot sector: 128 KB clusters of 64 K samples
  long long const spc = static_cast<long long>(volume.SamplesPerCluster());
  struct Case {
    int fades;
    long long samples;
    int kb;
  } const cases[] = {
      {6, 0, 6 * 16 * 128},       // no length: sixteen clusters a fade
      {6, spc * 5, 6 * 5 * 128},  // a short edit: five
      {6, spc * 6, 0},            // a long edit renders nothing extra
      {0, 0, 0},
  };
  for (Case const& c : cases)
    EXPECT_EQ(Fade::MungeSpaceRequired(c.fades, &volume, SampleNumber(c.samples)), c.kb)
        << c.fades << " " << c.samples;
}

}  // namespace

}  // namespace render_queue_test
