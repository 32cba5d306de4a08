// The RIFF/WAVE chunk walker on files laid out byte by byte: unknown, odd
// and extra chunks are walked over, "data" ends the walk, and the chunk
// sizes the reader refuses are refused.
#include <gtest/gtest.h>

#include <string>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/editlists/WaveReader.h"
#include "tests/support/HostFolderVolume.h"

namespace {

// Puts out the low `bytes` bytes of v, least significant first, and drops higher bits: LE(200000,
// 4) gives 40 0D 03 00 in hex. More than 4 bytes would shift a 32-bit value out of range.
std::string LE(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A chunk with its size; odd bodies get their pad byte unless told not to.
std::string Chunk(const char* id, const std::string& body, bool pad = true,
                  uint32_t size = 0xFFFFFFFF) {
  // 0xFFFFFFFF stands for "use the real body length"; another size lets a header disagree with its
  // body. The id must have at least four characters, hence the trailing blank in "fmt ".
  std::string c = std::string(id, 4) + LE(size == 0xFFFFFFFF ? body.size() : size, 4) + body;
  // The pad byte is not counted in the size field: "abc" is stored with size 3 but takes 8 + 3 + 1
  // = 12 bytes.
  if (pad && (body.size() & 1)) c += '\0';
  return c;
}

std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16) {
  // Byte rate and block size are derived, so they agree with the other fields: mono, 48000, 24
  // bits gives 144000 bytes per second and blocks of 3.
  std::string b = LE(tag, 2) + LE(channels, 2) + LE(rate, 4) + LE(rate * channels * bits / 8, 4) +
                  LE(channels * bits / 8, 2) + LE(bits, 2);
  while (b.size() < size) b += '\0';
  return Chunk("fmt ", b);
}

std::string Bext(uint32_t timeLow, uint32_t timeHigh, const std::string& history = "") {
  // The fixed part is 602 zero bytes. Each replacement below is as long as what it overwrites, so
  // later offsets hold and the history starts right at 602.
  std::string b(602, '\0');
  b.replace(256, 6, "Studio");
  b.replace(338, 4, LE(timeLow, 4));
  b.replace(342, 4, LE(timeHigh, 4));
  return Chunk("bext", b + history);
}

std::string Riff(const std::string& chunks) {
  // The RIFF size covers the four bytes of "WAVE" as well as the chunks, but not its own 8-byte
  // header.
  return "RIFF" + LE(chunks.size() + 4, 4) + "WAVE" + chunks;
}

struct WaveChunkTest : ::testing::Test {
  SoundVolumeFixture fx;
  // The data set is exactly as long as the bytes, so a cut file really ends there. The fixture
  // owns it; tests use the bare pointer until they finish.
  mxDataSet* File(const std::string& bytes) {
    auto* ds = new mxDataSet(kMemoryVolume, 1, bytes.size());
    EXPECT_EQ(ds->vDataSetWrite(0, 1, bytes.size(), const_cast<char*>(bytes.data()), false),
              bytes.size());
    files.emplace_back(ds);
    return ds;
  }
  // Declared after fx, so the data sets are destroyed before the volume fixture.
  std::vector<std::unique_ptr<mxDataSet>> files;
};

TEST_F(WaveChunkTest, UnknownOddAndExtraChunksAreWalkedOver) {
  std::string const data = Chunk("data", std::string(10, 'x'));
  struct Case {
    const char* what;
    std::string file;
  } const cases[] = {
      {"LIST first",
       Riff(Chunk("LIST", "INFOISFT\4\0\0\0sox\0") + Fmt(1, 1, 48000, 24) + Bext(7, 0) + data)},
      {"odd unknown chunk with its pad",
       Riff(Chunk("junk", "abc") + Fmt(1, 2, 44100, 16) + Bext(7, 0) + Chunk("cue ", "") + data)},
      {"odd unknown chunk without pad",
       Riff(Chunk("junk", "abcde", false) + Fmt(1, 2, 44100, 16) + Bext(7, 0) + data)},
      {"fact and a large unknown chunk",
       Riff(Chunk("fact", LE(5, 4)) + Chunk("big ", std::string(5000, 'z')) + Fmt(1, 1, 48000, 16) +
            Bext(7, 0) + data)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mxDataSet* ds = File(c.file);
    tFmtChunkStruct fmt;
    // An assertion that stops the test, since the reader called next is given no offset and has
    // nothing to read if the chunk was not found.
    ASSERT_NE(WaveReader::FindChunkInfo(ds, "fmt "), 0);
    // The result is not the chunk's size: a 16-byte PCM body gives 18.
    EXPECT_EQ(WaveReader::ReadFmtChunk(ds, &fmt), 18u);
    EXPECT_TRUE(fmt.sampleRate == 48000 || fmt.sampleRate == 44100);
    tBextChunkStruct bext;
    ASSERT_NE(WaveReader::FindChunkInfo(ds, "bext"), 0);
    EXPECT_EQ(WaveReader::ReadBextChunk(ds, &bext), 606u);  // exactly 602: no coding history
    EXPECT_EQ(bext.timeReferenceLow, 7u);
    EXPECT_STREQ(bext.codingHistory, "");
    uint32_t size = 0;
    long long const at = WaveReader::PositionToData(ds, &size);
    EXPECT_EQ(size, 10u);
    // The file ends with the ten data bytes and no pad, so the payload must start ten bytes before
    // the end, whatever came before it.
    EXPECT_EQ(at, static_cast<long long>(c.file.size()) - 10);
  }
}

TEST_F(WaveChunkTest, ChunksAfterDataAreNotFoundAndBadStartsFindNothing) {
  mxDataSet* late = File(Riff(Fmt(1, 1, 48000, 16) + Chunk("data", "abcd") + Bext(1, 0)));
  // Shows that the walk works on this file, so the zero for "bext" comes from its place behind
  // "data".
  EXPECT_NE(WaveReader::FindChunkInfo(late, "fmt "), 0);
  EXPECT_EQ(WaveReader::FindChunkInfo(late, "bext"), 0);
  // Starts at a nonzero value so that the zero below proves the call wrote it.
  uint32_t size = 99;
  EXPECT_EQ(WaveReader::PositionToData(File("RIFX" + LE(4, 4) + "WAVE"), &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(WaveReader::ReadWaveHeader(File("RIFF" + LE(4, 4) + "AVI ")), 0);
  EXPECT_EQ(WaveReader::ReadWaveHeader(File("RIFF")), 0);
  // Cut inside a chunk: the walk ends without finding anything.
  std::string whole = Riff(Chunk("LIST", std::string(100, 'q')) + Fmt(1, 1, 48000, 16));
  // The LIST body runs from offset 20 to 120. The cut at 60 falls inside it, before "fmt " would
  // begin.
  EXPECT_EQ(WaveReader::FindChunkInfo(File(whole.substr(0, 60)), "fmt "), 0);
  // A size above the skip limit skips nothing: the walk reads on inside it.
  std::string inner = Fmt(1, 1, 48000, 16);
  // Only 24 bytes follow the LIST header. Had the walk skipped the stated 200000, it would have
  // passed the end and missed "fmt ".
  mxDataSet* huge = File(Riff("LIST" + LE(200000, 4) + inner));
  EXPECT_NE(WaveReader::FindChunkInfo(huge, "fmt "), 0);
}

TEST_F(WaveChunkTest, ChunkReadersRefuseWhatTheyRefuse) {
  struct Case {
    const char* what;
    std::string chunk;
    const char* id;
    // Zero means refused. Accepted "bext" chunks give body plus 4, so 15 bytes of history make
    // 621.
    unsigned long expect;
  } const cases[] = {
      {"PCM fmt of 18 bytes", Fmt(1, 1, 48000, 16, 18), "fmt ", 0},
      {"float fmt of 18 bytes", Fmt(3, 1, 48000, 32, 18), "fmt ", 18},
      {"fmt below 16", Chunk("fmt ", std::string(14, '\1')), "fmt ", 0},
      {"fmt above the limit", Chunk("fmt ", LE(1, 2), true, 163836), "fmt ", 0},
      {"extensible fmt",
       Chunk("fmt ", LE(0xFFFE, 2) + LE(1, 2) + LE(48000, 4) + LE(144000, 4) + LE(3, 2) +
                         LE(24, 2) + LE(22, 2) + LE(24, 2) + LE(4, 4) + LE(1, 2) + LE(0, 2) +
                         LE(0x10, 2) + LE(0x80, 2) + LE(0xAA000080, 4) + LE(0x719B3800, 4)),
       "fmt ", 40},
      {"bext below 602", Chunk("bext", std::string(601, '\0')), "bext", 0},
      {"bext with history", Bext(1, 2, "A=PCM,F=48000\r\n"), "bext", 602 + 15 + 4},
      {"bext with a history past its field", Bext(1, 2, std::string(400, 'h')), "bext",
       602 + 400 + 4},
      {"fact", Chunk("fact", LE(99, 4) + "xyzw"), "fact", 12},
      {"fact above the limit", Chunk("fact", LE(99, 4), true, 163836), "fact", 0},
      {"MPEG extension", Chunk("mext", std::string(12, '\0')), "mext", 12},
      {"short MPEG extension", Chunk("mext", std::string(10, '\0')), "mext", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mxDataSet* ds = File(Riff(c.chunk + Chunk("data", "ab")));
    // The walk must find even the chunks with bad sizes, so that a zero further down is the
    // reader's own refusal.
    ASSERT_NE(WaveReader::FindChunkInfo(ds, c.id), 0);
    unsigned long got = 0;
    if (std::string(c.id) == "fmt ") {
      tFmtChunkStruct fmt;
      got = WaveReader::ReadFmtChunk(ds, &fmt);
      // Only the extensible case returns 40, so the fields past the plain format are checked for
      // it alone.
      if (got == 40) {
        EXPECT_EQ(fmt.validBits, 24);
        EXPECT_EQ(fmt.subFormatShorts[0], 1);
      }
    } else if (std::string(c.id) == "bext") {
      tBextChunkStruct bext;
      got = WaveReader::ReadBextChunk(ds, &bext);
      if (got) {
        EXPECT_EQ(bext.timeReferenceHigh, 2u);
        // The long history makes a chunk of 8 + 602 + 400 = 1010 bytes and still fills index 255;
        // the short one must leave a zero there.
        EXPECT_EQ(bext.codingHistory[255], c.chunk.size() > 1000 ? 'h' : '\0');
      }
    } else if (std::string(c.id) == "fact") {
      tFactChunkStruct fact;
      got = WaveReader::ReadFactChunk(ds, &fact);
      if (got) {
        EXPECT_EQ(fact.sampleCount, 99u);
      }
    } else {
      tMextChunkStruct mext;
      got = WaveReader::ReadMextChunk(ds, &mext);
    }
    EXPECT_EQ(got, c.expect);
  }
}

}  // namespace
