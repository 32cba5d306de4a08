// Record files cut short, with bytes changed or made of garbage: every read
// ends with a status of the formats (0 with fallbacks, 27 "End of file",
// 5 "Data is corrupted" for a binary version far ahead) and never reads
// outside its buffers. The fuzz targets run the same reader.
#include <random>
#include <set>
#include <vector>
#include <string>

#include "file/filelib/tests/RecordStreamFixture.h"
#include "tests/support/RecordStreamSample.h"

namespace record_stream_corrupt_test {

using namespace streamtest;

namespace {

constexpr unsigned long kCode = 0x127;

struct Outcome {
  int open;
  int load;
};

Outcome ReadAs(recordmem::MemoryVolume& memory, bool text, std::string const& bytes) {
  memory.files["F"] = recordmem::MemoryFile();
  memory.files["F"].data = bytes;
  std::unique_ptr<FileStream> in = NewStream(text, &memory, "F", kCode, 0);
  Outcome o{in->Open(), -99};
  if (o.open == 0) {
    recordmem::SampleRecord r;
    o.load = r.Load(*in);
    EXPECT_EQ(in->Close(), 0);
  }
  EXPECT_FALSE(in->IsOpen());
  return o;
}

std::string WriteSample(recordmem::MemoryVolume& memory, bool text) {
  std::unique_ptr<FileStream> out = NewStream(text, &memory, "G", kCode, 1);
  EXPECT_EQ(out->Open(), 0);
  EXPECT_EQ(recordmem::SampleRecord::Example().Save(*out), 0);
  EXPECT_EQ(out->Close(), 0);
  return memory.files["G"].data;
}

}  // namespace

TEST_F(RecordStreamTest, FilesCutShortEndWithEndOfFile) {
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    std::string const whole = WriteSample(memory, text);
    Outcome const full = ReadAs(memory, text, whole);
    EXPECT_EQ(full.open, 0);
    EXPECT_EQ(full.load, 0);
    // The text form is whole once its last END line has a value (END ends
    // a record whatever name it gives).
    size_t const intact = text ? whole.rfind("END=Tail") + 5 : whole.size();
    for (size_t cut = 0; cut < whole.size(); cut++) {
      Outcome const o = ReadAs(memory, text, whole.substr(0, cut));
      if (o.open != 0) {
        EXPECT_EQ(o.open, ERR_END_OF_FILE) << cut;
        continue;
      }
      EXPECT_EQ(o.load, cut >= intact ? 0 : ERR_END_OF_FILE) << cut;
    }
  }
}

TEST_F(RecordStreamTest, ChangedBytesGiveFormatStatusesOnly) {
  std::string const specials = std::string("\0\r\n= \t\xff-", 8);
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    std::set<int> const allowed = text ? std::set<int>{0, ERR_END_OF_FILE}
                                       : std::set<int>{0, ERR_END_OF_FILE, ERR_DATA_CORRUPTED};
    std::string const whole = WriteSample(memory, text);
    for (size_t at = 0; at < whole.size(); at++) {
      for (char c : specials) {
        std::string changed = whole;
        changed[at] = c;
        Outcome const o = ReadAs(memory, text, changed);
        EXPECT_TRUE(allowed.count(o.open)) << at << " " << o.open;
        if (o.open == 0) {
          EXPECT_TRUE(o.load == 0 || o.load == ERR_END_OF_FILE) << at;
        }
      }
    }
  }
}

TEST_F(RecordStreamTest, GarbageFilesGiveFormatStatusesOnly) {
  std::mt19937 random(24);
  static char const kAlphabet[] = "BEGINDVrsoumbcx0123456789abcdefHigh=\r\n \t\0\xff";
  std::string const alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int round = 0; round < 400; round++) {
    std::string bytes(random() % 600, '\0');
    for (char& c : bytes)
      c = round % 2 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    for (bool text : {true, false}) {
      Outcome const o = ReadAs(memory, text, bytes);
      EXPECT_TRUE(o.open == 0 || o.open == ERR_END_OF_FILE ||
                  (!text && o.open == ERR_DATA_CORRUPTED))
          << round << " " << o.open;
      if (o.open == 0) {
        EXPECT_TRUE(o.load == 0 || o.load == ERR_END_OF_FILE) << round;
      }
    }
  }
}

TEST_F(RecordStreamTest, BinaryHugeTextLengthEndsAtTheEndOfTheFile) {
  std::string bytes = std::string("\x27\x01\0\0", 4);
  bytes += std::string(20, '\0');  // the numbers before the name
  bytes += std::string(
      "\xff\xff\xff\xff"
      "abc",
      7);
  Outcome const o = ReadAs(memory, false, bytes);
  EXPECT_EQ(o.open, 0);
  EXPECT_EQ(o.load, ERR_END_OF_FILE);
}

// Keys that end where the line ends (no delimiter after them): the value
// is empty and nothing after the line's end is looked at.
TEST_F(RecordStreamTest, TextKeysRunningToTheEndOfTheirLine) {
  std::string const version =
      Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127", "END=VersionRecord"});
  struct Case {
    std::string tail;
    int status;
  };
  std::vector<Case> const cases = {
      {"BEGIN=R\r\nEND", ERR_END_OF_FILE},                        // END with no value, no line end
      {"BEGIN=R\r\n" + std::string(99, 'K') + "=1\r\nEND=R", 0},  // a key filling a piece
      {"BEGIN", ERR_END_OF_FILE},
      {std::string("BEGIN=R\r\nA\0=5\r\nEND=R", 20), 0},  // a NUL ends the line's text
  };
  for (Case const& c : cases) {
    memory.files["K"].data = version + c.tail;
    TextFileStream in(&memory, "K", kCode, 0);
    ASSERT_EQ(in.Open(), 0);
    EXPECT_EQ(in.ReadHeader("R"), c.status) << c.tail;
    int a = 0;
    in.Read(&a, "A", 3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(in.Close(), 0);
  }
}

}  // namespace record_stream_corrupt_test
