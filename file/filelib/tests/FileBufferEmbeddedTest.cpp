// The audio volume's file buffer on a small volume held in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/tests/EmbeddedFileModel.h"
#include "file/filelib/tests/HostFileFixture.h"

namespace file_buffer_embedded_test {

using filetest::EmbeddedFileModel;
using filetest::FileBufferTest;

namespace {

// The byte counts in the tests are chosen against this size: 3000 bytes take three clusters (1024
// + 1024 + 952), and 5000 take five.
constexpr unsigned long kCluster = 1024;

// The bytes repeat after 23, which does not divide the cluster size, so a cluster read from the
// wrong place differs: byte 1024 is 'a' + 12 = 'm', not 'a' again.
std::string Pattern(size_t n, char seed = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}

// Reads on from the buffer's current position until a read delivers nothing. The loop ends on the
// count and not on the status, and it uses EXPECT because gtest's ASSERT macros cannot return from
// a function that yields a string.
std::string ReadAll(FileBuffer& buffer, int chunk) {
  std::string out;
  std::vector<char> piece(chunk);
  for (;;) {
    // Reset for each round, so a read that never sets its count ends the loop instead of appending
    // the last piece again.
    int got = -1;
    EXPECT_EQ(buffer.Read(piece.data(), chunk, &got), 0);
    if (got <= 0) break;
    out.append(piece.data(), got);
  }
  return out;
}

}  // namespace

TEST_F(FileBufferTest, EmbeddedReadsAcrossClustersAndStopsShortAtTheEnd) {
  // The buffer works through a pointer to the model, so the model is declared first and outlives
  // it.
  EmbeddedFileModel file(kCluster, 16);
  std::string const contents = Pattern(3000);
  file.Fill(contents);
  EmbeddedFileBuffer buffer(&file, 0);
  ASSERT_EQ(buffer.Open(false), 0);
  EXPECT_EQ(file.locks, 1);
  // In pieces of 700 the second read covers 700 to 1399 and so crosses the cluster boundary at
  // 1024; the fifth finds just 200 bytes left.
  EXPECT_EQ(ReadAll(buffer, 700), contents);

  // 100 bytes asked at 30 before the end: status 0, 30 bytes.
  ASSERT_EQ(buffer.Seek(2970), 0);
  char piece[100];
  int got = -1;
  EXPECT_EQ(buffer.Read(piece, 100, &got), 0);
  EXPECT_EQ(got, 30);
  EXPECT_EQ(std::string(piece, 30), contents.substr(2970));
  EXPECT_EQ(buffer.CurPos(), 3000u);
  // A read at the very end is no error: status 0 with a count of 0, which is what ends the loop in
  // ReadAll.
  EXPECT_EQ(buffer.Read(piece, 100, &got), 0);
  EXPECT_EQ(got, 0);

  // Seeking to where the buffer stands reads nothing.
  ASSERT_EQ(buffer.Seek(1500), 0);
  // Counted after the first seek to 1500, which may itself have to load a cluster; what is
  // compared is the second seek alone.
  int const reads = file.reads;
  EXPECT_EQ(buffer.Seek(1500), 0);
  EXPECT_EQ(file.reads, reads);
  EXPECT_EQ(buffer.Seek(9999), 0);  // clamped to the size
  EXPECT_EQ(buffer.CurPos(), 3000u);
  EXPECT_EQ(buffer.FileSize(), 3000);
  EXPECT_EQ(buffer.Close(), 0);
  EXPECT_EQ(file.locks, 0);
  EXPECT_EQ(file.Contents(), contents);  // a read buffer writes nothing
  EXPECT_EQ(file.writes, 0);
}

TEST_F(FileBufferTest, EmbeddedReadOnlyEntriesOpenForReadingOnly) {
  EmbeddedFileModel file(kCluster, 4);
  file.Fill("data");
  file.readOnly = true;
  for (int mode : {1, 2}) {
    EmbeddedFileBuffer writer(&file, mode);
    EXPECT_EQ(writer.Open(false), ERR_WRITE_PROTECTED);
    EXPECT_EQ(file.locks, 0);  // a refused open leaves the directory unlocked
  }
  EmbeddedFileBuffer reader(&file, 0);
  EXPECT_EQ(reader.Open(false), 0);
  char c[4];
  // Starts at -1 to show that a refused write still sets its count, to 0.
  int written = -1;
  EXPECT_EQ(reader.Write(c, 4, &written), ERR_WRITE_PROTECTED);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_EQ(file.Contents(), "data");
}

// The position at Close decides the size. After writing 10 bytes over 100, flag 1 leaves 10 bytes,
// while flag 0 leaves the 10 new bytes followed by the old 90.
TEST_F(FileBufferTest, EmbeddedCloseCutsTheFileAtThePositionUnlessTruncationIsOff) {
  for (int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    EmbeddedFileModel file(kCluster, 8);
    std::string const old = Pattern(100, 'A');
    file.Fill(old);
    EmbeddedFileBuffer buffer(&file, 1);
    buffer.TruncateFlag(flag);
    ASSERT_EQ(buffer.Open(false), 0);
    int written = 0;
    ASSERT_EQ(buffer.Write("0123456789", 10, &written), 0);
    EXPECT_EQ(written, 10);
    ASSERT_EQ(buffer.Close(), 0);
    EXPECT_EQ(file.locks, 0);
    EXPECT_NE(file.dateTime, 0u);  // stamped at open
    if (flag) {
      EXPECT_EQ(file.Contents(), "0123456789");
    } else {
      EXPECT_EQ(file.Contents(), "0123456789" + old.substr(10));
    }
    EXPECT_EQ(file.Used(), 1u);
  }
}

TEST_F(FileBufferTest, EmbeddedSequentialWritesGrowTheChainClusterByCluster) {
  EmbeddedFileModel file(kCluster, 8);
  EmbeddedFileBuffer buffer(&file, 1);
  ASSERT_EQ(buffer.Open(true), 0);
  std::string const contents = Pattern(5000);
  // Steps of 333 never line up with a cluster: the fourth write covers 999 to 1331 and has to fill
  // one cluster and begin the next. The sixteenth and last write is 5 bytes.
  for (size_t at = 0; at < contents.size(); at += 333) {
    int n = static_cast<int>(std::min<size_t>(333, contents.size() - at));
    int written = 0;
    ASSERT_EQ(buffer.Write(contents.data() + at, n, &written), 0);
    ASSERT_EQ(written, n);
  }
  EXPECT_EQ(buffer.CurPos(), 5000u);
  ASSERT_EQ(buffer.Close(), 0);
  EXPECT_EQ(file.size, 5000u);
  EXPECT_EQ(file.Chain(), 5u);
  EXPECT_EQ(file.Used(), 5u);  // no cluster taken that the file does not use
  EXPECT_EQ(file.Contents(), contents);

  // A fresh buffer with pieces larger than a cluster, so a single read has to follow the chain
  // over several links.
  EmbeddedFileBuffer reader(&file, 0);
  ASSERT_EQ(reader.Open(false), 0);
  EXPECT_EQ(ReadAll(reader, 4096), contents);
}

TEST_F(FileBufferTest, EmbeddedOverwritingInPlaceKeepsTheChain) {
  EmbeddedFileModel file(kCluster, 8);
  std::string contents = Pattern(3000);
  file.Fill(contents);
  EmbeddedFileBuffer buffer(&file, 2);
  ASSERT_EQ(buffer.Open(false), 0);
  ASSERT_EQ(buffer.Seek(1000), 0);
  // Bytes 1000 to 1099: 24 of them end the first cluster, 76 begin the second.
  std::string const patch(100, '#');  // across the first cluster boundary
  int written = 0;
  ASSERT_EQ(buffer.Write(patch.data(), 100, &written), 0);
  char back[10];
  int got = 0;
  // Reading and writing share one position, so without a seek this starts at 1100 and leaves the
  // position at 1110.
  ASSERT_EQ(buffer.Read(back, 10, &got), 0);  // reads on where it wrote
  EXPECT_EQ(std::string(back, got), contents.substr(1100, 10));
  ASSERT_EQ(buffer.Close(), 0);
  contents.replace(1000, 100, patch);
  EXPECT_EQ(file.Contents().substr(0, 1110), contents.substr(0, 1110));
  EXPECT_EQ(file.Chain(), 2u);  // cut after the last byte written
  EXPECT_EQ(file.Used(), 2u);   // the cut-off cluster is free again
}

// Unlike a buffer opened for reading, which clamps a seek to the file's size, a writing one
// extends the file. The seek itself sets the size to 2500 and links three clusters, since 2048 <
// 2500 <= 3072, before anything is written.
TEST_F(FileBufferTest, EmbeddedSeekingPastTheEndWhileWritingGrowsChainAndSize) {
  EmbeddedFileModel file(kCluster, 8);
  file.Fill(Pattern(100));
  EmbeddedFileBuffer buffer(&file, 1);
  buffer.TruncateFlag(0);
  ASSERT_EQ(buffer.Open(false), 0);
  ASSERT_EQ(buffer.Seek(2500), 0);
  EXPECT_EQ(file.size, 2500u);
  EXPECT_EQ(file.Chain(), 3u);
  int written = 0;
  ASSERT_EQ(buffer.Write("END", 3, &written), 0);
  ASSERT_EQ(buffer.Close(), 0);
  EXPECT_EQ(file.size, 2503u);
  EXPECT_EQ(file.Chain(), 3u);
  EXPECT_EQ(file.Contents().substr(2500), "END");
  EXPECT_EQ(file.Contents().substr(2048, 452), std::string(452, '\0'));  // the new cluster's gap
}

TEST_F(FileBufferTest, EmbeddedSeekToEndAppends) {
  EmbeddedFileModel file(kCluster, 8);
  file.Fill("first");
  EmbeddedFileBuffer buffer(&file, 2);
  ASSERT_EQ(buffer.Open(false), 0);
  ASSERT_EQ(buffer.SeekToEnd(), 0);
  int written = 0;
  ASSERT_EQ(buffer.Write("+more", 5, &written), 0);
  ASSERT_EQ(buffer.Close(), 0);
  EXPECT_EQ(file.Contents(), "first+more");
  EXPECT_EQ(buffer.SeekToBeginning(), ERR_FILE_READ);  // closed
}

TEST_F(FileBufferTest, EmbeddedTruncateAtTheStartFreesTheWholeChain) {
  EmbeddedFileModel file(kCluster, 8);
  file.Fill(Pattern(3000));
  EmbeddedFileBuffer buffer(&file, 2);
  ASSERT_EQ(buffer.Open(false), 0);
  // The position is still 0 after Open, so the whole chain lies behind the cut and the entry's
  // first cluster goes back to 0.
  ASSERT_EQ(buffer.Truncate(), 0);
  EXPECT_EQ(file.size, 0u);
  EXPECT_EQ(file.first, 0u);
  EXPECT_EQ(file.Used(), 0u);
  ASSERT_EQ(buffer.Seek(2048), 0);  // a cluster boundary: two clusters back
  EXPECT_EQ(file.Chain(), 2u);
  ASSERT_EQ(buffer.Close(), 0);
  EXPECT_EQ(file.size, 2048u);
}

// The count includes bytes the buffer accepted but could not store. Of 4000 bytes, 2048 fill both
// clusters, 1024 wait in the buffer and the last 928 are not taken.
TEST_F(FileBufferTest, EmbeddedAFullDiskFailsTheWriteAndSaysHowMuchWent) {
  EmbeddedFileModel file(kCluster, 2);
  EmbeddedFileBuffer buffer(&file, 1);
  ASSERT_EQ(buffer.Open(false), 0);
  std::string const contents = Pattern(4000);
  int written = -1;
  EXPECT_EQ(buffer.Write(contents.data(), 4000, &written), ERR_DISK_FULL);
  EXPECT_EQ(written, 3072);  // two clusters on the disk, one more in the buffer
  EXPECT_EQ(file.Contents(), contents.substr(0, 2048));
  EXPECT_EQ(buffer.Close(), ERR_DISK_FULL);  // the buffered rest cannot go either
  EXPECT_EQ(file.locks, 1);                  // not closed: still locked
}

TEST_F(FileBufferTest, EmbeddedClusterFailuresArePassedUp) {
  EmbeddedFileModel file(kCluster, 8);
  file.Fill(Pattern(3000));
  // Must follow Fill, which builds the chain this looks up.
  file.failCluster = file.fat[file.first];  // the second cluster
  EmbeddedFileBuffer reader(&file, 0);
  ASSERT_EQ(reader.Open(false), 0);
  char piece[2000];
  int got = -1;
  EXPECT_EQ(reader.Read(piece, 2000, &got), ERR_SCSI_CHECK_CONDITION);
  // The first cluster was delivered before the second failed, so the count is valid alongside the
  // error status.
  EXPECT_EQ(got, 1024);
  // Position 1500 lies in the failing second cluster.
  EXPECT_EQ(reader.Seek(1500), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(reader.Close(), 0);
}

TEST_F(FileBufferTest, EmbeddedWholeClusterWritesAndForcedWritesReportTheirClusters) {
  EmbeddedFileModel file(kCluster, 8);
  EmbeddedFileBuffer recorder(&file, 1);
  ASSERT_EQ(recorder.Open(false), 0);
  std::string const a(kCluster, 'a'), b(kCluster, 'b');
  int written = 0;
  ASSERT_EQ(recorder.WriteBuffer(a.data(), kCluster, &written), 0);
  unsigned long const firstCluster = recorder.CurCluster();
  ASSERT_EQ(recorder.WriteBuffer(b.data(), kCluster, &written), 0);
  EXPECT_EQ(written, static_cast<int>(kCluster));
  // CurCluster names the cluster just written, so the first one's table entry must link to the
  // second.
  EXPECT_EQ(file.fat[firstCluster], recorder.CurCluster());
  EXPECT_EQ(file.size, 2 * kCluster);
  EXPECT_EQ(file.Contents(), a + b);

  EmbeddedFileModel other(kCluster, 8);
  EmbeddedFileBuffer copier(&other, 1);
  ASSERT_EQ(copier.Open(false), 0);
  ASSERT_EQ(copier.Write(a.data(), 100, &written), 0);
  unsigned long cluster = 0;
  // Sends a partly filled buffer to the disk without closing. The file was empty, so the reported
  // cluster is its first, and the size becomes the 100 bytes written, not a full cluster.
  ASSERT_EQ(copier.ForceWrite(&cluster), 0);
  EXPECT_EQ(cluster, other.first);
  EXPECT_EQ(other.size, 100u);
  EXPECT_EQ(copier.Close(), 0);
}

TEST_F(FileBufferTest, EmbeddedWaveformLevelsFollowTheLevelTable) {
  // The level table needs neither a file nor an Open, hence the null model.
  EmbeddedFileBuffer probe(nullptr, 0);
  unsigned char const* table = probe.LevelTable();
  ASSERT_NE(table, nullptr);
  // The table is indexed by a sample's magnitude, up to 32768 for the most negative 16-bit value.
  // Several pairs sit on both sides of a step, such as 32 and 33 or 34 and 35.
  struct {
    int magnitude, level;
  } const cases[] = {{0, 0},       {3, 0},      {4, 1},       {32, 1},      {33, 2},
                     {34, 2},      {35, 3},     {1022, 127},  {1023, 128},  {1050, 128},
                     {5789, 192},  {5947, 192}, {30211, 253}, {31040, 253}, {31041, 254},
                     {32767, 254}, {32768, 255}};
  for (auto const& c : cases) EXPECT_EQ(table[c.magnitude], c.level) << c.magnitude;
  // The reverse lookup, from a level to its range of magnitudes, has to agree with the table:
  // level 2 covers 33 to 34.
  EXPECT_EQ(M_MorvuWaveLoHi[2].min, 33);
  EXPECT_EQ(M_MorvuWaveLoHi[2].max, 34);
  EXPECT_EQ(M_MorvuWaveLoHi[192].min, 5789);
}

TEST_F(FileBufferTest, EmbeddedWaveformOfFullScaleAndOfSilence) {
  // One level byte stands for 512 samples, so 131072 bytes / 2 / 512 = 128 levels.
  constexpr unsigned long kBig = 131072;  // 128 level bytes
  EmbeddedFileModel file(kBig, 4);
  std::string loud(kBig, '\0');
  for (size_t i = 0; i < kBig; i += 2) loud[i + 1] = '\x80';  // -32768, little-endian
  file.Fill(loud + std::string(kBig, '\0'));
  EmbeddedFileBuffer buffer(&file, 0);
  ASSERT_EQ(buffer.Open(false), 0);
  // One element more than the levels produced; its 0xAA shows whether anything is written after
  // them.
  std::vector<unsigned char> levels(129, 0xAA);
  ASSERT_EQ(buffer.WaveDownsample(16, levels.data(), file.first, 0, 0, nullptr), 0);
  // The expected level is 254, the table's value for 32767, although its entry for 32768 is 255.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(levels[i], 254) << i;
  EXPECT_EQ(levels[128], 0xAA);  // 128 bytes produced: nothing repeated after them
  ASSERT_EQ(buffer.WaveDownsample(16, levels.data(), file.fat[file.first], 0, 0, nullptr), 0);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(levels[i], 0) << i;
  // Preset to 99 so that the 0 expected below must come from the call.
  unsigned long cluster = 99;
  ASSERT_EQ(buffer.WaveDownsample(16, levels.data(), 0, 0, 1, &cluster), 0);  // what is buffered
  EXPECT_EQ(cluster, 0u);  // a cluster read for its levels is not the file's own
  EXPECT_EQ(levels[0], 0);

  // 24-bit samples from the caller: the top two bytes count; loud over the
  // threshold, quiet under it.
  std::vector<unsigned char> samples(98304, 0);
  for (size_t i = 0; i < 512 * 3; i += 3) samples[i + 2] = 0x40;  // +16384
  // The levels are all 0 from the silent cluster, so they are refilled to make sure the 0 expected
  // next is newly written.
  std::fill(levels.begin(), levels.end(), 0xAA);
  // The magnitude 16384 is below the threshold of 20000 and comes out as 0; the same samples with
  // threshold 0 give their table level.
  ASSERT_EQ(buffer.WaveDownsample(24, levels.data(), 0, 20000, samples.data()), 0);
  EXPECT_EQ(levels[0], 0);
  ASSERT_EQ(buffer.WaveDownsample(24, levels.data(), 0, 0, samples.data()), 0);
  EXPECT_EQ(levels[0], buffer.LevelTable()[16384]);
  EXPECT_EQ(levels[1], 0);
  EXPECT_EQ(levels[64], levels[63]);  // 64 of 1536-byte blocks fit: the next repeats the last
}

}  // namespace file_buffer_embedded_test
