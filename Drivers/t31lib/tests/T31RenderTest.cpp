// Edit renders computed by the simulated board, and SCSI through the board.
#include <algorithm>
#include <cstring>
#include <map>

#include "tests/support/T31Fixture.h"
#include "ErrorCodes.h"

namespace {

constexpr uint32_t S = 1024;
constexpr int64_t U = 0x7FFFFF;

std::vector<int32_t> Pattern(int seed) {
  std::vector<int32_t> v(S);
  for (uint32_t i = 0; i < S; ++i)
    v[i] = static_cast<int32_t>((i * 7919 + seed * 104729) % 0x200000) - 0x100000;
  return v;
}

// Writes the pattern of seed into cluster c of the store; the pattern.
template <class Store>
std::vector<int32_t> Put(Store& store, ClusterID c, int seed) {
  std::vector<int32_t> v = Pattern(seed);
  store.Write(c.ID(), 0, v.data(), S);
  return v;
}

// A 24-bit gain fraction applied; 0x7FFFFF is unity.
int32_t Scaled(int32_t sample, int64_t gain) {
  return gain == U ? sample : static_cast<int32_t>((sample * gain) >> 23);
}

// A munge of the given number of blocks into the whole of cluster dest.
MungeOp Into(ClusterID dest, uint16_t blocks) {
  MungeOp op;
  op.dest = Playlist(dest, 0, S);
  op.blockCount = blocks;
  return op;
}

// Renders on one started board.
class T31OneBoard : public T31Fixture {
 protected:
  void SetUp() override {
    T31Fixture::SetUp();
    ASSERT_EQ(Start(), 0);
  }
};

}  // namespace

TEST_F(T31OneBoard, CrossfadeFollowsTheGainRamps) {
  auto& store = *Board(0).Store();
  ClusterID const a(1, 10), b(1, 11), dest(1, 500);
  auto const pa = Put(store, a, 1), pb = Put(store, b, 2);

  MungeOp op = Into(dest, 2);
  op.blocks[0].src = Playlist(a, 0, S);
  op.blocks[0].fadeOut = FadePoint{512, 0x7FFFFF, -0x10000};  // falls to 0 in 128 samples
  op.blocks[1].src = Playlist(b, 0, S);
  op.blocks[1].fadeIn = FadePoint{512, 0, 0x10000};  // rises to unity in 128 samples
  ASSERT_EQ(theJR37->ComputeMungeBlock(&op, 1, S, 16, 0), 0);

  auto const out = store.Get(dest.ID(), S);
  for (uint32_t d = 0; d < S; ++d) {
    int64_t const ga = d < 512 ? U : std::max<int64_t>(0, U - int64_t(d - 512) * 0x10000);
    int64_t const gb = d < 512 ? 0 : std::min<int64_t>(U, int64_t(d - 512) * 0x10000);
    ASSERT_EQ(out[d], Scaled(pa[d], ga) + Scaled(pb[d], gb)) << d;
  }
}

TEST_F(T31OneBoard, BlockPlacedLateInTheDestinationAndSilentDestination) {
  auto& store = *Board(0).Store();
  ClusterID const a(1, 20), dest(1, 600), silent(1, 601);
  auto const pa = Put(store, a, 3);
  std::vector<int32_t> junk(S, 12345);
  store.Write(silent.ID(), 0, junk.data(), S);

  MungeOp ops[2] = {Into(dest, 1), Into(silent, 0)};
  ops[0].blocks[0].src = Playlist(a, 0, 256);
  ops[0].blocks[0].offset = -100;  // the block's first sample lands on destination sample 100
  Observe();
  ASSERT_EQ(theJR37->ComputeMungeBlock(ops, 2, S, 16, 0), 0);
  ASSERT_EQ(sent.size(), 1u);
  // Two operations; the silent one is its destination record and one 13-word record.
  EXPECT_EQ(sent[0].words[2], 2u);
  EXPECT_EQ(sent[0].words[0], 3u + 5 + 13 + 5 + 13);

  auto const out = store.Get(dest.ID(), S);
  for (uint32_t d = 0; d < S; ++d) ASSERT_EQ(out[d], d >= 100 && d < 356 ? pa[d - 100] : 0) << d;
  EXPECT_EQ(store.Get(silent.ID(), S), std::vector<int32_t>(S, 0));
}

TEST_F(T31Fixture, RenderCommandsSplitByDiskAndBoard) {
  sim::t31::BoardConfig config;
  config.boards = 2;
  ASSERT_EQ(Start(config), 0);
  MungeOp ops[3];
  ops[0].dest = Playlist(ClusterID(2, 1), 0, S);
  ops[1].dest = Playlist(ClusterID(2, 2), 0, S);
  ops[2].dest = Playlist(ClusterID(3, 1), 0, S);
  Observe();
  ASSERT_EQ(theJR37->ComputeMungeBlock(ops, 3, S, 16, 0), 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].board, 0);
  EXPECT_EQ(sent[0].words[2], 2u);
  EXPECT_EQ(sent[1].board, 1);
  EXPECT_EQ(sent[1].words[2], 1u);
}

TEST_F(T31OneBoard, GainChangeRampsFromUnityToHalf) {
  auto& store = *Board(0).Store();
  Playlist const sources[2] = {Playlist(ClusterID(1, 30), 0, S), Playlist(ClusterID(1, 31), 0, S)};
  ClusterID const dests[2] = {ClusterID(1, 40), ClusterID(1, 41)};
  auto const p0 = Put(store, sources[0].Cluster(), 4), p1 = Put(store, sources[1].Cluster(), 5);
  // The gain word is a fraction of 16: unity is 0x7FFFFF / 16. Falling by
  // 128 words a sample (a 24-bit two's-complement step) halves it by 2048.
  int64_t const unity = 0x7FFFFF / 16;
  ASSERT_EQ(theJR37->GainChange(sources, dests, unity, 0, 0x1000000 - 128, 0, 2, S), 0);
  for (int c = 0; c < 2; ++c) {
    auto const out = store.Get(dests[c].ID(), S);
    auto const& in = c == 0 ? p0 : p1;
    for (uint32_t j = 0; j < S; ++j) {
      int64_t const k = c * S + j;
      int64_t const word = unity - 128 * k;
      ASSERT_EQ(out[j], static_cast<int32_t>(in[j] * 16 * word / 0x7FFFFF)) << c << " " << j;
    }
  }
}

TEST_F(T31OneBoard, ReverseAudioMirrorsTheCluster) {
  auto& store = *Board(0).Store();
  Playlist const source(ClusterID(1, 50), 0, S);
  ClusterID const dest(1, 51);
  auto const p = Put(store, source.Cluster(), 6);
  ASSERT_EQ(theJR37->ReverseAudio(&source, &dest, 1, S), 0);
  auto const out = store.Get(dest.ID(), S);
  for (uint32_t j = 0; j < S; ++j) ASSERT_EQ(out[j], p[S - 1 - j]) << j;
}

// ---- SCSI -------------------------------------------------------------------------------------

namespace {

// A disk of 512-byte sectors on the board's bus, at the ids it is given.
struct FakeDisk {
  std::map<int, std::vector<uint8_t>> sectors;  // device -> bytes
  int present = 3;
  int busy = -1;
  uint8_t Serve(int device, uint8_t const* cdb, bool write, std::vector<uint8_t>& data,
                std::vector<uint8_t>& sense) {
    if (device == busy) return 8;
    if (device > present) return 255;
    uint32_t const lba = uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
    if (cdb[0] == 0x28 || cdb[0] == 0x2A || cdb[0] == 0x2E) {
      auto& disk = sectors[device];
      size_t const at = size_t(lba) * 512;
      if (lba >= 100000) {
        sense.assign({0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x21});
        return 2;
      }
      if (disk.size() < at + data.size()) disk.resize(at + data.size());
      if (write)
        std::memcpy(disk.data() + at, data.data(), data.size());
      else
        std::memcpy(data.data(), disk.data() + at, data.size());
      return 0;
    }
    return 0;
  }
  // Puts this disk on the board's SCSI bus.
  void Attach(sim::t31::Board& board) {
    board.SetScsiDevice([this](int d, uint8_t const* c, bool w, std::vector<uint8_t>& data,
                               std::vector<uint8_t>& s) { return Serve(d, c, w, data, s); });
  }
};

// Two boards whose SCSI buses both lead to one fake disk.
class T31TwoBoards : public T31Fixture {
 protected:
  void SetUp() override {
    T31Fixture::SetUp();
    sim::t31::BoardConfig config;
    config.boards = 2;
    ASSERT_EQ(Start(config), 0);
    disk.Attach(Board(0));
    disk.Attach(Board(1));
  }
  FakeDisk disk;
};

}  // namespace

TEST_F(T31Fixture, SectorsTravelThroughTheBoard) {
  ASSERT_EQ(Start(), 0);
  FakeDisk disk;
  disk.Attach(Board(0));
  Observe();
  std::vector<uint8_t> out(512), in(512);
  for (int i = 0; i < 512; ++i) out[i] = static_cast<uint8_t>(i * 3);
  unsigned char sense[32] = {};
  ASSERT_EQ(theJR37->WriteSectors(5 - 2, 7, 1, out.data(), sense, 32, 512, 45), 0);
  EXPECT_EQ(sent.back().words[2], 0x802003u);
  EXPECT_EQ(sent.back().words[4] & 0xFF, 0x2Au);
  ASSERT_EQ(theJR37->ReadSectors(3, 7, 1, in.data(), sense, 32, 512, 45), 0);
  EXPECT_EQ(in, out);

  std::vector<uint8_t> big(256 * 512);
  ASSERT_EQ(theJR37->ReadSectors(3, 0x00012345, 256, big.data(), sense, 32, 512, 45), 0);
  auto const& w = sent.back().words;
  EXPECT_EQ(w[2], (131072u << 4) + 3);
  EXPECT_EQ(w[4], 0x000028u);
  EXPECT_EQ(w[5], 0x452301u);
  EXPECT_EQ(w[6], 0x000100u);
  EXPECT_EQ(w[7], 0u);

  theJR37->WriteVerify(1);
  ASSERT_EQ(theJR37->WriteSectors(3, 8, 1, out.data(), sense, 32, 512, 45), 0);
  EXPECT_EQ(sent.back().words[4] & 0xFF, 0x2Eu);

  // Statuses: check condition (with its sense data), no device, busy.
  EXPECT_EQ(theJR37->ReadSectors(3, 200000, 1, in.data(), sense, 32, 512, 45),
            ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(sense[12], 0x21);
  EXPECT_EQ(theJR37->ReadSectors(9, 0, 1, in.data(), sense, 32, 512, 45), ERR_NO_SCSI_DEVICE);
  disk.busy = 2;
  EXPECT_EQ(theJR37->ReadSectors(2, 0, 1, in.data(), sense, 32, 512, 45), ERR_SCSI_BUSY);
}

TEST_F(T31Fixture, ClusterOperations) {
  sim::t31::BoardConfig config;
  config.samplesPerCluster = S;
  ASSERT_EQ(Start(config), 0);
  auto& store = *Board(0).Store();
  ClusterID const src[2] = {ClusterID(0, 5), ClusterID(0, 6)};
  ClusterID const dst[2] = {ClusterID(0, 7), ClusterID(0, 8)};
  auto const p = Put(store, src[0], 7);
  unsigned char sense[32];
  ASSERT_EQ(theJR37->CopyClusters(src, dst, 2, 0, 0, sense, 32, 45), 0);
  EXPECT_EQ(store.Get(dst[0].ID(), S), p);
  ASSERT_EQ(theJR37->ZeroClusters(dst, 1, sense, 32, 45), 0);
  EXPECT_EQ(store.Get(dst[0].ID(), S), std::vector<int32_t>(S, 0));
  unsigned short count = 0;
  EXPECT_EQ(theJR37->BackupClusters(4, src, 0x8001, 0, 0, &count, sense, 32, 45),
            ERR_SCSI);  // no backup device on the simulated bus: status 255 is not 0
}

TEST_F(T31TwoBoards, CopyAcrossBoardsGoesThroughTheHost) {
  disk.sectors[0].assign(4 * 512, 0);
  for (int i = 0; i < 4 * 512; ++i) disk.sectors[0][i] = static_cast<uint8_t>(i);
  Observe();
  ClusterID const from(0, 1), to(1, 3);  // disk 0 on board 0, disk 1 on board 1
  unsigned char sense[32];
  ASSERT_EQ(theJR37->CopyClusters(&from, &to, 1, 2 * 512, 2, sense, 32, 45), 0);
  for (auto const& c : sent) EXPECT_EQ(c.words[1] & 0xFFFF, uint32_t(T31::kScsiCommand));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].board, 0);
  EXPECT_EQ(sent[1].board, 1);
  ASSERT_GE(disk.sectors[1].size(), 8u * 512);
  EXPECT_TRUE(std::equal(disk.sectors[1].begin() + 6 * 512, disk.sectors[1].begin() + 8 * 512,
                         disk.sectors[0].begin() + 2 * 512));
}

TEST_F(T31TwoBoards, TapeAcrossBoardsCopiesBeforeBackupAndAfterRestore) {
  ClusterID const clusters[1] = {ClusterID(0, 1)};  // disk 0 on board 0, the tape on board 1
  unsigned char sense[32];
  unsigned short count = 0;
  Observe();
  // Without room on the tape's board nothing is sent.
  EXPECT_EQ(theJR37->BackupClusters(1, clusters, 1, 2 * 512, 2, &count, sense, 32, 45),
            ERR_NO_MEMORY);
  EXPECT_EQ(theJR37->RestoreClusters(1, clusters, 1, 2 * 512, 2, &count, sense, 32, 45),
            ERR_NO_MEMORY);
  EXPECT_TRUE(sent.empty());

  ClusterID const room(1, 9);
  theJR37->InitCopyBufferClusters(&room, 1);
  auto kinds = [this] {
    std::vector<std::pair<int, uint32_t>> k;
    for (auto const& c : sent) k.push_back({c.board, c.words[1] & 0xFFFF});
    sent.clear();
    return k;
  };
  using K = std::vector<std::pair<int, uint32_t>>;
  uint32_t const scsi = T31::kScsiCommand, tape = T31::kClusterOp;
  // The simulated bus has no tape (status 255): a backup has copied its clusters to the
  // tape's board first; a restore fails before it copies anything back.
  EXPECT_EQ(theJR37->BackupClusters(1, clusters, 1, 2 * 512, 2, &count, sense, 32, 45), ERR_SCSI);
  EXPECT_EQ(kinds(), (K{{0, scsi}, {1, scsi}, {1, tape}}));
  EXPECT_EQ(theJR37->RestoreClusters(1, clusters, 1, 2 * 512, 2, &count, sense, 32, 45), ERR_SCSI);
  EXPECT_EQ(kinds(), (K{{1, tape}}));
  theJR37->InitCopyBufferClusters(nullptr, 0);
}

TEST_F(T31OneBoard, BlockRunningPastItsClusterContinuesInTheNext) {
  auto& store = *Board(0).Store();
  ClusterID const a(1, 60), next(1, 61), dest(1, 62);
  auto const pa = Put(store, a, 8), pn = Put(store, next, 9);
  MungeOp op = Into(dest, 1);
  op.blocks[0].src = Playlist(a, 512, S + 256);  // 768 samples from the middle of a
  op.blocks[0].srcNext = Playlist(next, 0, S);
  Observe();
  ASSERT_EQ(theJR37->ComputeMungeBlock(&op, 1, S, 16, 0), 0);
  // Destination, source and continuation records.
  EXPECT_EQ(sent.back().words[0], 3u + 5 + 13 + 13);
  auto const out = store.Get(dest.ID(), S);
  for (uint32_t d = 0; d < S; ++d)
    ASSERT_EQ(out[d], d < 512 ? pa[512 + d] : d < 768 ? pn[d - 512] : 0) << d;
}
