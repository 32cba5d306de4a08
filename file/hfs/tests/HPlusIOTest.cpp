// The lowest layer of the HFS+ engine: big-endian fields, Mac OS Roman names
// and the decomposed Unicode on disk, lowercasing, the wildcard matcher, and
// sector transfers on devices with 512- and 2048-byte sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/hfs/HPlus.h"
#include "file/scsi/ScsiManager.h"

namespace h_plus_io_test {

namespace {

// Builds a name from raw code units, so a test can feed sequences that would not come from Mac OS
// Roman text, such as a mark with no letter before it. The count is not checked against the array
// in UniStr.
UniStr Units(std::vector<uint16_t> const& u) {
  UniStr s{};
  s.length = static_cast<uint16_t>(u.size());
  for (size_t i = 0; i < u.size(); ++i) s.unicode[i] = u[i];
  return s;
}

UniStr Ascii(char const* text) { return ConvertToUnicode(text); }

TEST(HPlusNames, MacRomanNamesGoToDecomposedUnicodeAndBack) {
  // "Résumé" in Mac OS Roman.
  char const resume[] = "R\x8Esum\x8E";
  // The six bytes become eight units, since both accented letters split into a base letter and the
  // mark 0x301.
  UniStr const u = ConvertToUnicode(resume);
  std::vector<uint16_t> const want = {'R', 'e', 0x301, 's', 'u', 'm', 'e', 0x301};
  ASSERT_EQ(u.length, want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(u.unicode[i], want[i]) << i;
  char back[64];
  EXPECT_STREQ(ConvertToASCII(&u, back, sizeof back), resume);

  // These cases run in one direction, from Unicode to bytes, because several lose information:
  // 0x430 keeps its low byte 0x30, which is the digit 0, and could not be turned back.
  struct Case {
    std::vector<uint16_t> units;
    char const* mac;
  } const cases[] = {
      {{'C', 0x300}, "C"},             // no such composite: the mark goes
      {{0x300, 'a'}, "a"},             // a mark with nothing before it
      {{0x430}, "0"},                  // another page: its low byte
      {{0x2015}, ""},                  // a page Mac OS Roman holds, no such character
      {{0x20AC, 0x2122}, "\xDB\xAA"},  // euro, trade mark
      {{0x00E9}, "\x8E"},              // precomposed Latin-1 letter
      {{0x00A0, 0x00A6}, "\xCA\xA6"},  // no-break space; broken bar keeps its byte
      {{'N', 0x303, 'y', 0x308}, "\x84\xD8"},
  };
  for (auto const& c : cases) {
    UniStr const s = Units(c.units);
    char out[16];
    EXPECT_STREQ(ConvertToASCII(&s, out, sizeof out), c.mac) << c.mac;
  }
  // The output is bounded and terminated.
  char small[4];
  UniStr const longName = Ascii("abcdefgh");
  // Four bytes hold three characters and the terminator. With a size of zero there is no room even
  // for the terminator, and the result is null.
  EXPECT_STREQ(ConvertToASCII(&longName, small, sizeof small), "abc");
  EXPECT_EQ(ConvertToASCII(&longName, small, 0), nullptr);
  // A name longer than a counted name holds is cut at a whole character.
  std::string const many(300, '\x8E');
  UniStr const cut = ConvertToUnicode(many.c_str());
  // Each character takes two units, so 127 of them fill 254. A 128th would need 256, more than the
  // 255 units a counted name holds, and unit 253 is therefore a mark and not a bare letter.
  EXPECT_EQ(cut.length, 254);
  EXPECT_EQ(cut.unicode[253], 0x301);
}

TEST(HPlusNames, LowercaseAndWildcards) {
  // The last four entries map to themselves. Unicode has lowercase forms for 0x218 and 0x400, but
  // the engine leaves them alone, so a general-purpose lowercasing routine could not replace
  // GetLowerCase.
  struct {
    uint16_t unit, lower;
  } const lower[] = {{0x41, 0x61},     {0xC0, 0xE0},     {0x178, 0xFF},    {0x130, 0x69},
                     {0x18E, 0x258},   {0x391, 0x3B1},   {0x410, 0x430},   {0x531, 0x561},
                     {0x10A0, 0x10D0}, {0x1E00, 0x1E01}, {0x1F08, 0x1F00}, {0x2160, 0x2170},
                     {0x24B6, 0x24D0}, {0xFF21, 0xFF41}, {0x218, 0x218},   {0x400, 0x400},
                     {0x61, 0x61},     {0x1E9E, 0x1E9E}};
  for (auto const& c : lower) EXPECT_EQ(GetLowerCase(c.unit), c.lower) << std::hex << c.unit;

  // These results differ from shell globbing: "ab*" matches "a", "*.*" matches a name with no dot,
  // and "*.wav" does not match "take1.wav.wav".
  struct {
    char const* pattern;
    char const* name;
    int match;
  } const wild[] = {
      {"*.*", "readme", 1},    {"*.wav", "take1.wav", 1}, {"*.wav", "take1.wav.wav", 0},
      {"ab*", "a", 1},         {"a*c", "abc", 1},         {"a*c", "ac", 1},
      {"abc", "abcd", 0},      {"abc", "abc", 1},         {"*", "", 1},
      {"take*", "take 12", 1}, {"*1", "take 12", 0},      {"name.*", "name", 1},
  };
  for (auto const& c : wild) {
    UniStr const p = Ascii(c.pattern), n = Ascii(c.name);
    EXPECT_EQ(WildcardCompare(&p, &n), c.match) << c.pattern << " " << c.name;
  }
}

TEST(HPlusBytes, BigEndianFieldsAndStrings) {
  unsigned char b[16] = {};
  Put32BitWord(0x12345678, b);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[3], 0x78);
  EXPECT_EQ(Get32BitWord(b), 0x12345678u);
  // The eight bytes go to offsets 4 to 11, a position that is not a multiple of eight, and are
  // then read back both whole and as two 32-bit halves.
  Put64BitWord(0x0102030405060708LL, b + 4);
  EXPECT_EQ(Get64BitWord(b + 4), 0x0102030405060708ULL);
  unsigned long high = 0, low = 0;
  GetLogicalSize(b + 4, &high, &low);
  EXPECT_EQ(high, 0x01020304u);
  EXPECT_EQ(low, 0x05060708u);
  std::string const text(300, 'x');
  std::vector<unsigned char> out(400, 0);
  PutString(text.c_str(), out.data());
  // The leading length is a single byte, so 300 wraps to 300 - 256 = 44, and GetString returns
  // that many characters.
  EXPECT_EQ(out[0], 44);
  char back[300];
  GetString(out.data(), back);
  EXPECT_EQ(std::string(back), std::string(44, 'x'));
}

// A device of 2048- or 512-byte sectors in memory that records the requests.
class RecordingManager : public ScsiManager {
 public:
  // Each byte holds the number of its 512-byte piece, whatever the device's sector size, so data
  // read shows where it came from. With 2048-byte sectors there are 256 pieces, numbered 0 to 255;
  // a larger disk would repeat numbers.
  explicit RecordingManager(unsigned long sector) : size(sector), data(64 * sector) {
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i / 512);
  }
  int ReadCapacity(unsigned char, unsigned char, unsigned long* length) override {
    *length = size;
    return 0;
  }
  int Read(unsigned char, unsigned char, unsigned long lba, unsigned long count,
           unsigned char* buffer, unsigned long* done) override {
    // Logged before the range check, so a refused request is recorded too. An empty log therefore
    // proves that the device was never asked.
    requests.push_back({'R', lba, count});
    if ((lba + count) * size > data.size()) return 18;
    std::memcpy(buffer, data.data() + lba * size, count * size);
    if (done != nullptr) *done = count;
    return 0;
  }
  int Write(unsigned char, unsigned char, unsigned long lba, unsigned long count,
            unsigned char* buffer, unsigned long* done) override {
    requests.push_back({'W', lba, count});
    if ((lba + count) * size > data.size()) return 19;
    std::memcpy(data.data() + lba * size, buffer, count * size);
    if (done != nullptr) *done = count;
    return 0;
  }
  struct Request {
    char kind;
    unsigned long lba, count;
    bool operator==(Request const&) const = default;
  };
  unsigned long size;
  std::vector<unsigned char> data;
  std::vector<Request> requests;
};

class HPlusSectors : public ::testing::Test {
 protected:
  // Borrows the manager without owning it. Call this once per test: a second call would overwrite
  // the saved pointer, and TearDown would restore the wrong manager.
  void Use(RecordingManager* manager) {
    saved = G_SCSI;
    G_SCSI = manager;
  }
  void TearDown() override { G_SCSI = saved; }
  ScsiManager* saved = nullptr;
};

TEST_F(HPlusSectors, LargeSectorsAreReadWholeAndWrittenBackKeepingTheRest) {
  RecordingManager disk(2048);
  Use(&disk);
  // The volume limit stays zero here, and the transfers below are still expected to succeed.
  HMNT_RECORD m{};
  m.sectorSize = 2048;
  m.partitionStart = 1;  // device sectors
  std::vector<unsigned char> before = disk.data;
  // 512-byte sectors 3 to 6 of the volume: device sectors 1 and 2, from 1536.
  std::vector<unsigned char> buf(4 * 512);
  unsigned long done = 0;
  ASSERT_EQ(MacReadSector(&m, 3, 4, buf.data(), &done), 0);
  EXPECT_EQ(done, 4u);
  // The partition starts at piece 4, so volume sectors 3 to 6 are pieces 7 to 10.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i * 512], static_cast<unsigned char>(4 + 3 + i)) << i;
  std::vector<RecordingManager::Request> const reads = {{'R', 1, 1}, {'R', 2, 1}};
  EXPECT_EQ(disk.requests, reads);
  disk.requests.clear();
  std::fill(buf.begin(), buf.end(), 0xEE);
  ASSERT_EQ(MacWriteSector(&m, 3, 4, buf.data(), &done), 0);
  for (size_t i = 0; i < disk.data.size(); ++i) {
    size_t const sector = i / 512;
    bool const written = sector >= 4 + 3 && sector < 4 + 7;
    ASSERT_EQ(disk.data[i], written ? 0xEE : before[i]) << i;
  }
  // Both device sectors are partly covered, so each is read before it is written; otherwise pieces
  // 4 to 6 and piece 11 would be lost.
  std::vector<RecordingManager::Request> const writes = {
      {'R', 1, 1}, {'W', 1, 1}, {'R', 2, 1}, {'W', 2, 1}};
  EXPECT_EQ(disk.requests, writes);
  // Whole device sectors in the middle go in one request.
  disk.requests.clear();
  std::vector<unsigned char> big(12 * 512);
  ASSERT_EQ(MacReadSector(&m, 2, 12, big.data(), &done), 0);
  // Volume sectors 2 to 13 are pieces 6 to 17: half of device sector 1, all of 2 and 3, and half
  // of 4.
  std::vector<RecordingManager::Request> const mixed = {{'R', 1, 1}, {'R', 2, 2}, {'R', 4, 1}};
  EXPECT_EQ(disk.requests, mixed);
}

TEST_F(HPlusSectors, SmallSectorsAreOneRequestAndTheVolumeBoundHolds) {
  RecordingManager disk(512);
  Use(&disk);
  HMNT_RECORD m{};
  m.sectorSize = 512;
  m.partitionStart = 10;
  m.limitSectors = 20;
  std::vector<unsigned char> buf(8 * 512);
  ASSERT_EQ(MacReadSector(&m, 4, 8, buf.data(), nullptr), 0);
  std::vector<RecordingManager::Request> const one = {{'R', 14, 8}};
  EXPECT_EQ(disk.requests, one);
  EXPECT_EQ(buf[0], 14);
  // Past the volume: refused before the device is asked.
  disk.requests.clear();
  // Sectors 16 to 23 pass the limit of 20 but would lie at 26 to 33 of the 64 on the device, so
  // the refusal comes from the volume's bound. The write below oversteps by a single sector.
  EXPECT_EQ(MacReadSector(&m, 16, 8, buf.data(), nullptr), cScsiReadError);
  EXPECT_EQ(MacWriteSector(&m, 19, 2, buf.data(), nullptr), cScsiWriteError);
  EXPECT_TRUE(disk.requests.empty());
  // A block is now four sectors, so block 2 starts at volume sector 8, device sector 18.
  m.vh.blockSize = 2048;
  unsigned long done = 9;
  EXPECT_EQ(ReadAllocationBlock(&m, 2, 1, buf.data(), &done), 0);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(buf[0], 10 + 8);
  // Block 4 alone, sectors 16 to 19, would fit; block 5 does not, and the count comes back as
  // zero, not one.
  EXPECT_NE(ReadAllocationBlock(&m, 4, 2, buf.data(), &done), 0);
  EXPECT_EQ(done, 0u);
}

}  // namespace

}  // namespace h_plus_io_test
