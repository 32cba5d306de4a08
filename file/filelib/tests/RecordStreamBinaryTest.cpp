// The binary record stream: the exact bytes of the ".BIN" format, every
// field type read back, the version check, texts longer than the reader's
// buffer, skipping, and short writes; and the opening and closing rules
// both forms share.
#include <string>
#include <vector>

#include "file/filelib/tests/RecordStreamFixture.h"
#include "tests/support/RecordStreamSample.h"

namespace record_stream_binary_test {

using namespace streamtest;

namespace {

// Writes binary record files through the stream and checks their raw bytes, then reads them back
// or feeds the reader hand-made bytes. Most tests use an in-memory volume that can refuse, run
// full or fail to seek at a chosen point, while the byte-exact test goes through the boot drive to
// a real host file. The binary form stores no field names, so reads must follow the order and
// widths of the writes, and one wrong width shifts all that follows. Counts of opens and closes on
// the memory volume show whether a failed Open still gave its file back.
constexpr unsigned long kCode = 0x127;

// Appends the values one by one, so zero bytes stay in the string; building it from a C string
// would stop at the first 0.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// Lowest byte first, as the file stores its version: 0x127 gives 27 01 00 00.
std::string Version(unsigned v) {
  return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
}

}  // namespace

TEST_F(RecordStreamTest, BinaryExampleIsByteExactOnAHostFileAndReadsBack) {
  {
    BinaryFileStream out(boot, "\\PROJECTS\\EXAMPLE.BIN", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    // The ASSERTs inside WriteExample return from that helper alone, so this wrapper is needed to
    // stop the test as well.
    ASSERT_NO_FATAL_FAILURE(WriteExample(out, 0x12345));
    ASSERT_EQ(out.Close(), 0);
  }
  // 31 bytes: version 4, count 4, start 8, two mask words of 4, text length 4, then "AB" and a
  // zero. The length is 2 and leaves the zero out, and the header "Example" adds no bytes. Tracks
  // 0 and 1 give the mask word 3; track 24 is bit 0 of the second word.
  EXPECT_EQ(HostFile("PROJECTS/EXAMPLE.BIN"),
            Bytes({0x27, 0x01, 0, 0, 3, 0, 0, 0, 0x45, 0x23, 0x01, 0, 0,    0,    0, 0,
                   3,    0,    0, 0, 1, 0, 0, 0, 2,    0,    0,    0, 0x41, 0x42, 0}));

  BinaryFileStream in(boot, "\\PROJECTS\\EXAMPLE.BIN", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  // The start was written as 8 bytes. Without this flag the reader would take 4, and the zero high
  // word would be read as the first mask word.
  in.Sample64Flag(1);
  EXPECT_EQ(in.ReadHeader("Example"), 0);
  ExpectExample(in, false);
  unsigned char more = 0;
  // Finding the end here shows that reading the title also consumed the zero stored after its two
  // characters.
  EXPECT_EQ(in.Read(&more, "More", static_cast<unsigned char>(0)), ERR_END_OF_FILE);
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, BothFormsRoundTripTheSameRecord) {
  recordmem::SampleRecord const written = recordmem::SampleRecord::Example();
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    std::unique_ptr<FileStream> out = NewStream(text, &memory, "R", kCode, 1);
    ASSERT_EQ(out->Open(), 0);
    // Save and Load see just the FileStream base, so the same calls serve both forms.
    ASSERT_EQ(written.Save(*out), 0);
    ASSERT_EQ(out->Close(), 0);

    std::unique_ptr<FileStream> in = NewStream(text, &memory, "R", kCode, 0);
    ASSERT_EQ(in->Open(), 0);
    recordmem::SampleRecord read;
    EXPECT_EQ(read.Load(*in), 0);
    EXPECT_TRUE(read == written);
    EXPECT_EQ(in->Close(), 0);
  }
}

TEST_F(RecordStreamTest, BinarySamplePositionsWithoutThe64BitFlagTakeFourBytes) {
  {
    BinaryFileStream out(&memory, "S", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    // Written without the flag, yet 8 bytes go out for each value; the flag changes what the
    // reader takes.
    for (long long v : {-5LL, 0xFDFFFFFFLL, 0x100000007LL}) {
      SampleNumber const s(v);
      ASSERT_EQ(out.Write(&s, "S"), 0);
    }
    ASSERT_EQ(out.Close(), 0);
  }
  EXPECT_EQ(memory.files["S"].data.size(), 4u + 3 * 8);
  BinaryFileStream in(&memory, "S", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  SampleNumber s;
  unsigned long high = 0;
  // Takes the low word 0xFFFFFFFB. It lies above 0xFDFFFFFF, the largest positive one-word
  // position, so it is read as 0xFFFFFFFB - 0x100000000 = -5.
  ASSERT_EQ(in.Read(&s, "S", SampleNumber()), 0);
  EXPECT_EQ(s.Sample(), -5);  // above 0xFDFFFFFF: negative
  ASSERT_EQ(in.Read(&high, "", 0UL), 0);
  EXPECT_EQ(high, 0xFFFFFFFFUL);  // the high word is the next value
  ASSERT_EQ(in.Read(&s, "S", SampleNumber()), 0);
  EXPECT_EQ(s.Sample(), 0xFDFFFFFFLL);
  ASSERT_EQ(in.Read(&high, "", 0UL), 0);
  // Set in mid-file, the flag applies from the next read: the words 7 and 1 join into 0x100000007.
  in.Sample64Flag(1);
  ASSERT_EQ(in.Read(&s, "S", SampleNumber()), 0);
  EXPECT_EQ(s.Sample(), 0x100000007LL);
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, BinaryVersionFarAheadOfTheCodeIsCorruption) {
  struct Case {
    unsigned fileVersion;
    int mode;
    int status;
    char const* message;
  };
  // A file may be up to 512 versions ahead of the code: 0x127 + 0x200 = 0x327 opens with a log
  // line, 0x328 is refused. Older files are accepted too. 0xFFFFFFFF guards the comparison, since
  // as a signed number it would be -1 and pass for an old version.
  std::vector<Case> const cases = {
      {kCode, 0, 0, nullptr},
      {kCode - 1, 0, 0, "F: DIFFERENT BINARY FORMATS DISK:00000126 CODE:00000127"},
      {kCode + 512, 0, 0, "F: DIFFERENT BINARY FORMATS DISK:00000327 CODE:00000127"},
      {kCode + 513, 0, ERR_DATA_CORRUPTED,
       "F: CORRUPTED BINARY FORMAT! DISK:00000328 CODE:00000127"},
      {0xFFFFFFFF, 0, ERR_DATA_CORRUPTED, "CORRUPTED BINARY FORMAT! DISK:ffffffff"},
      {kCode + 513, 2, 0, nullptr},  // only plain reading checks
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.fileVersion);
    log->Clear();
    memory.files["F"].data = Version(c.fileVersion) + Bytes({1, 2, 3, 4});
    BinaryFileStream in(&memory, "F", kCode, c.mode);
    EXPECT_EQ(in.Open(), c.status);
    // The version read from disk stays available even when Open refuses the file.
    EXPECT_EQ(in.FileVersion(), c.fileVersion);
    EXPECT_EQ(in.IsOpen(), c.status == 0);
    if (c.message != nullptr)
      EXPECT_TRUE(log->Has(c.message)) << log->Text();
    else
      EXPECT_FALSE(log->Has("BINARY FORMAT")) << log->Text();
    // After a refused Open the stream is already closed, and closing it again returns 0.
    EXPECT_EQ(in.Close(), 0);
  }
  EXPECT_EQ(memory.opens, memory.closes);
}

TEST_F(RecordStreamTest, BinaryTextsLongerThanTheBufferKeepTheirPlace) {
  {
    BinaryFileStream out(&memory, "T", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    // The texts sit around the 4-byte buffer: one that fits exactly with its terminator, one a
    // single character too long, one far longer and an empty one. The 0x55 after each shows
    // whether the reader stopped at the right byte.
    for (char const* t : {"ABC", "ABCD", "ABCDEFGHIJ", ""}) {
      ASSERT_EQ(out.Write(t, "Name"), 0);
      ASSERT_EQ(out.Write(0x55, "After"), 0);
    }
    ASSERT_EQ(out.Write(static_cast<char const*>(nullptr), "Null"), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  BinaryFileStream in(&memory, "T", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  // Three characters and a terminator fit. For "ABCDEFGHIJ" the reader must still pass over the
  // other seven and the stored zero. The empty text comes back as "" and not as the fallback,
  // unlike in the text form.
  for (char const* want : {"ABC", "ABC", "ABC", ""}) {
    char buffer[4] = "xyz";
    int after = 0;
    ASSERT_EQ(in.Read(buffer, sizeof buffer, "Name", "fallback"), 0);
    EXPECT_STREQ(buffer, want);
    ASSERT_EQ(in.Read(&after, "After", 0), 0);
    EXPECT_EQ(after, 0x55);
  }
  // A buffer of no size takes nothing and still passes the text over.
  char none[1] = {'q'};
  // The null text was stored as an entry of its own, so this returns 0 and the end of the file
  // comes one read later.
  EXPECT_EQ(in.Read(none, 0, "Null", ""), 0);
  EXPECT_EQ(none[0], 'q');
  EXPECT_EQ(in.Read(none, 1, "End", ""), ERR_END_OF_FILE);
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, BinarySkipReadPassesOverStoredBytes) {
  {
    BinaryFileStream out(&memory, "K", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(out.Write(1, "A"), 0);
    unsigned char old[6] = {9, 9, 9, 9, 9, 9};
    // Raw bytes go out without a length in front, so the reader has to know the count, here 6, to
    // skip them.
    ASSERT_EQ(out.Write(old, 6), 0);
    ASSERT_EQ(out.Write(2, "B"), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  BinaryFileStream in(&memory, "K", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  int a = 0, b = 0;
  ASSERT_EQ(in.Read(&a, "A", 0), 0);
  EXPECT_EQ(in.SkipRead(0, "Nothing"), 0);
  EXPECT_EQ(in.SkipRead(6, "Old"), 0);
  EXPECT_TRUE(log->Has("Skipping over 'Old' [00000006 bytes]"));
  ASSERT_EQ(in.Read(&b, "B", 0), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  // Past the end, the next read finds the end of the file.
  EXPECT_EQ(in.SkipRead(100, "Gone"), 0);
  EXPECT_EQ(in.Read(&b, "B", 0), ERR_END_OF_FILE);
  // A file that cannot seek reports it instead of reading on out of step.
  memory.files["K"].noSeek = true;
  EXPECT_EQ(in.SkipRead(1, "X"), ERR_END_OF_FILE);
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, BinaryMaskWordNotReadIsZero) {
  BaseChannelMask mask(5, 5);
  // The second mask word has 2 of its 4 bytes. It must come out as 0, not as the partial 0x22, the
  // old 5 or the fallback 7.
  memory.files["M"].data = Version(kCode) + Bytes({0x11, 0, 0, 0, 0x22, 0});
  BinaryFileStream in(&memory, "M", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  EXPECT_EQ(in.Read(&mask, "M", BaseChannelMask(7, 7)), ERR_END_OF_FILE);
  EXPECT_EQ(mask.Mask(0), 0x11u);
  EXPECT_EQ(mask.Mask(1), 0u);
  // Nothing is left to read, so the first word is cleared too and 0x11 does not linger.
  EXPECT_EQ(in.Read(&mask, "M", BaseChannelMask(7, 7)), ERR_END_OF_FILE);
  EXPECT_EQ(mask.Mask(0), 0u);
  EXPECT_EQ(mask.Mask(1), 0u);
  EXPECT_EQ(in.Close(), 0);
}

// Write failures in both forms: the buffer refusing a byte, or taking fewer
// than asked (a full disk), is -1 and the file still closes.
TEST_F(RecordStreamTest, ShortAndFailedWritesAreReported) {
  recordmem::SampleRecord const record = recordmem::SampleRecord::Example();
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "failing");
    // The reference stays valid while other files are added, as a std::map does not move its
    // elements. The assignment below clears the data and limits of the previous pass.
    recordmem::MemoryFile& f = memory.files["W"];
    f = recordmem::MemoryFile();
    (full ? f.fullAt : f.failWriteAt) = 10;

    BinaryFileStream binary(&memory, "W", kCode, 1);
    ASSERT_EQ(binary.Open(), 0);
    // The version takes 4 of the 10 bytes, so Open succeeds and the failure falls within the
    // record.
    EXPECT_EQ(record.Save(binary), -1);
    EXPECT_EQ(binary.Close(), 0);

    log->Clear();
    TextFileStream text(&memory, "W", kCode, 1);
    ASSERT_EQ(text.Open(), 0);  // the version record is still pending
    EXPECT_EQ(record.Save(text), -1);
    EXPECT_TRUE(log->Has("W(1): ERR = ")) << log->Text();
    EXPECT_TRUE(log->Has("H: Can't write char"));
    EXPECT_EQ(f.data.size(), 10u);
    // The record that failed is dropped; the next one is written after it.
    EXPECT_EQ(text.FieldCount(), 0);
    // On the same limit the binary stream closed with 0; the text stream reports -1 here but is
    // closed all the same.
    EXPECT_EQ(text.Close(), -1);
    EXPECT_FALSE(text.IsOpen());
  }
  // Not even the version fits: Open fails and closes again.
  memory.files["V"].fullAt = 2;
  // The version needs 4 bytes and 2 fit. Binary writes it during Open, whereas the text form above
  // held it back and opened.
  BinaryFileStream tiny(&memory, "V", kCode, 1);
  EXPECT_EQ(tiny.Open(), -1);
  EXPECT_FALSE(tiny.IsOpen());
  EXPECT_EQ(memory.opens, memory.closes);
}

TEST_F(RecordStreamTest, OpeningFailuresCloseTheStream) {
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    auto make = [&](FileVolume* v, char const* name, int mode) {
      return NewStream(text, v, name, kCode, mode);
    };
    memory.mounted = false;
    log->Clear();
    EXPECT_EQ(make(&memory, "X", 0)->Open(), -1);
    EXPECT_TRUE(log->Has("Volume not mounted"));
    EXPECT_EQ(make(nullptr, "X", 1)->Open(), -1);
    memory.mounted = true;

    EXPECT_EQ(make(&memory, "MISSING", 0)->Open(), ERR_FILE_NOT_FOUND);
    auto host = make(boot, "\\PROJECTS\\MISSING", 0);
    EXPECT_NE(host->Open(), 0);
    EXPECT_FALSE(host->IsOpen());

    // Indexing the map creates the entry, so this file exists with no bytes and gives a different
    // status from one that is not found.
    memory.files["EMPTY"].data.clear();
    auto empty = make(&memory, "EMPTY", 0);
    EXPECT_EQ(empty->Open(), ERR_END_OF_FILE);
    EXPECT_FALSE(empty->IsOpen());

    // A failing close is returned and leaves the stream closed.
    auto closing = make(&memory, "C", 1);
    ASSERT_EQ(closing->Open(), 0);
    memory.files["C"].closeStatus = ERR_FILE_WRITE;
    EXPECT_EQ(closing->Close(), ERR_FILE_WRITE);
    EXPECT_FALSE(closing->IsOpen());
    EXPECT_EQ(closing->Close(), 0);
    // Cleared so that the reopening below and the next pass, which use the same file, can close
    // normally.
    memory.files["C"].closeStatus = 0;

    // Reopening starts over.
    auto again = make(&memory, "C", 0);
    ASSERT_EQ(again->Open(), 0);
    // Opening an open stream has to close the first handle, or the count of opens and closes at
    // the end would not balance.
    ASSERT_EQ(again->Open(), 0);
    EXPECT_EQ(again->FileVersion(), kCode);
    EXPECT_EQ(again->Close(), 0);
  }
  EXPECT_EQ(memory.opens, memory.closes + 2);  // the two failed closes
}

TEST_F(RecordStreamTest, ReadErrorsPassTheBufferStatusUp) {
  memory.files["E"].data = Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127",
                                 "END=VersionRecord", "", "BEGIN=R", "A=00000001", "END=R"});
  // The version record ends at byte 66 and "BEGIN=R" starts at 68, so Open succeeds and the error
  // surfaces in ReadHeader, after five whole lines.
  memory.files["E"].failReadAt = 72;  // inside "BEGIN=R"
  TextFileStream text(&memory, "E", kCode, 0);
  ASSERT_EQ(text.Open(), 0);
  EXPECT_EQ(text.ReadHeader("R"), ERR_FILE_READ);
  EXPECT_TRUE(log->Has("E(5): ERR = 12H, Can't read char")) << log->Text();
  EXPECT_EQ(text.Close(), 0);

  memory.files["E"].data = Version(kCode) + Bytes({1, 0, 0, 0, 2, 0, 0, 0});
  // Byte 6 is inside the first number, which spans bytes 4 to 7. The read must return the volume's
  // own error, not end of file.
  memory.files["E"].failReadAt = 6;
  BinaryFileStream binary(&memory, "E", kCode, 0);
  ASSERT_EQ(binary.Open(), 0);
  int v = 0;
  EXPECT_EQ(binary.Read(&v, "A", 0), ERR_FILE_READ);
  EXPECT_EQ(binary.Close(), 0);
}

}  // namespace record_stream_binary_test
