// The list nodes of the waveform store: the blocks an entry holds, read
// from a track's overview bytes or made for one cluster of a file, and the
// recorded regions that wait for their overview.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/QD6Waves.h"
#include "engine/WaveFormCache.h"

namespace wave_entry_test {

namespace {

constexpr int kSamplesPerCluster = 512 * 8;  // a block of 9 bytes
constexpr int kBlock = kSamplesPerCluster / 512 + 1;

class WaveEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBlock = waveFormCache.WaveBytesPerCluster();
    waveFormCache.WaveBytesPerCluster(0);  // the block is the entry's own size
    ASSERT_NE(waveFormCache.AllocateTrackBuffers(4, 4096, 1), 0);
    for (int i = 0; i < 16; i++)
      *waveFormCache.TrackWaveData(3, i) = static_cast<unsigned char>(0x10 + i);
  }
  void TearDown() override {
    waveFormCache.DeleteTrackBuffers();
    waveFormCache.MakeInactive();
    waveFormCache.WaveBytesPerCluster(savedBlock * 1024);
  }
  static std::string Bytes(WaveEntry const& e) {
    std::string out;
    for (int i = 0; i < e.bufferSize; i++) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", e.DataBuf[i]);
      out += hex;
    }
    return out;
  }
  unsigned long savedBlock = 0;
};

TEST_F(WaveEntryTest, AReadEntryStopsAtTheBufferEndAndKeepsItsCount) {
  // Offset 5 of a 9-byte block: only 4 of the 10 asked bytes fit.
  WaveEntry e(77, 3, 2, 5, 10, kSamplesPerCluster, 1, 0);
  ASSERT_EQ(e.bufferSize, kBlock);
  EXPECT_EQ(Bytes(e), "ffffffffff12131415");
  EXPECT_EQ(e.ByteCount(), 10);
  EXPECT_EQ(e.cluster, 77);
  EXPECT_EQ(e.track, 3);
  EXPECT_EQ(e.index, 2);
  EXPECT_EQ(e.offset, 5);
  EXPECT_EQ(e.fileID, FileID(0));
  EXPECT_EQ(e.volume, 0);
  EXPECT_EQ(e.reserved, 0);
  EXPECT_EQ(e.clusterCount, 0ul);
  EXPECT_EQ(e.clusterIndex, 0ul);
  e.ByteCount(4);
  EXPECT_EQ(e.ByteCount(), 4);
}

TEST_F(WaveEntryTest, EntriesWithoutABufferHoldNone) {
  WaveEntry read(5, 3, 0, 0, 9, kSamplesPerCluster, 0, 0);
  EXPECT_EQ(read.DataBuf, nullptr);
  EXPECT_EQ(read.ByteCount(), 9);
  WaveEntry file(2, FileID(0x1234), 8ul, 40, 3ul, kSamplesPerCluster, 0, 1);
  EXPECT_EQ(file.DataBuf, nullptr);
}

TEST_F(WaveEntryTest, EmptyAndFileClusterEntriesAreFilledAsAsked) {
  WaveEntry empty(kSamplesPerCluster);
  EXPECT_EQ(Bytes(empty), std::string(2 * kBlock, 'f'));
  EXPECT_EQ(empty.cluster, 0);
  EXPECT_EQ(empty.ByteCount(), 0);

  WaveEntry zeros(2, FileID(0x1234), 8ul, 40, 3ul, kSamplesPerCluster, 1, 1);
  EXPECT_EQ(Bytes(zeros), std::string(2 * kBlock, '0'));
  EXPECT_EQ(zeros.volume, 2);
  EXPECT_EQ(zeros.fileID, FileID(0x1234));
  EXPECT_EQ(zeros.clusterCount, 8ul);
  EXPECT_EQ(zeros.cluster, 40);
  EXPECT_EQ(zeros.clusterIndex, 3ul);
  EXPECT_EQ(zeros.track, 0);
  EXPECT_EQ(zeros.ByteCount(), 0);

  WaveEntry noData(2, FileID(0x1234), 8ul, 41, 4ul, kSamplesPerCluster, 1, 0);
  EXPECT_EQ(Bytes(noData), std::string(2 * kBlock, 'f'));
}

TEST_F(WaveEntryTest, ARecordedRegionKeepsItsCopyTrackAndFlag) {
  WaveSpan span{SampleNumber(1000), SampleNumber(64), SampleNumber(500), nullptr, {}};
  WaveRegion r(span, 6, 1);
  span.length = SampleNumber(1);  // the node holds its own copy
  EXPECT_EQ(r.TheRegion().length.Sample(), 500);
  EXPECT_EQ(r.TheRegion().fileOffset.Sample(), 64);
  EXPECT_EQ(r.Track(), 6);
  EXPECT_EQ(r.Flag(), 1);
}

}  // namespace

}  // namespace wave_entry_test
