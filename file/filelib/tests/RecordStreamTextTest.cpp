// The text record stream: the exact bytes of the ".TXT" format, every field
// type read back, the record matching rules between file and code versions,
// and the limits of lines, keys, values and fields.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "file/filelib/tests/RecordStreamFixture.h"

namespace record_stream_text_test {

using namespace streamtest;

namespace {

constexpr unsigned long kCode = 0x127;

std::string const kExampleText =
    Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127", "END=VersionRecord", "",
          "BEGIN=Example", "Count=00000003", "Start=00012345", "Tracks=00000003",
          "TracksHigh=00000001", "Title=AB", "END=Example"});

}  // namespace

TEST_F(RecordStreamTest, TextExampleIsByteExactOnAHostFileAndReadsBack) {
  {
    TextFileStream out(boot, "\\PROJECTS\\EXAMPLE.TXT", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    WriteExample(out, 0x12345);
    ASSERT_EQ(out.Close(), 0);
  }
  EXPECT_EQ(HostFile("PROJECTS/EXAMPLE.TXT"), kExampleText);

  TextFileStream in(boot, "\\PROJECTS\\EXAMPLE.TXT", 0x127, 0);
  ASSERT_EQ(in.Open(), 0);
  EXPECT_EQ(in.FileVersion(), 0x127u);
  ASSERT_EQ(in.ReadHeader("Example"), 0);
  ExpectExample(in, true);
  EXPECT_EQ(in.Close(), 0);
  EXPECT_FALSE(log->Has("DIFFERS"));
}

TEST_F(RecordStreamTest, TextSamplePositionsOutsideTheOldRangeTakeAHighLine) {
  TextFileStream out(&memory, "T", kCode, 1);
  ASSERT_EQ(out.Open(), 0);
  WriteExample(out, 0x100000010LL);
  ASSERT_EQ(out.Close(), 0);
  std::string const& text = memory.files["T"].data;
  EXPECT_NE(text.find("\r\nStart=00000010\r\nStartHigh=00000001\r\nTracks="), std::string::npos)
      << text;
}

// Every field type through the text form, each at its limits, with the line
// count that the one-word rule of sample positions gives.
TEST_F(RecordStreamTest, TextRoundTripsEveryFieldType) {
  struct Position {
    long long value;
    bool twoLines;
  };
  std::vector<Position> const positions = {
      {0, false},
      {-1, false},
      {-0x2000000LL, false},  // most negative one-word position
      {0xFDFFFFFFLL, false},  // most positive one
      {0xFE000000LL, true},
      {-0x2000001LL, true},
      {0xFFFFFFFFFLL, true},  // beyond the end of time
      {LLONG_MIN, true},
      {LLONG_MAX, true},
  };
  {
    TextFileStream out(&memory, "ALL", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(out.WriteHeader("All"), 0);
    EXPECT_EQ(out.Write(0xFEDCBA9876543210ULL, "U64"), 0);
    EXPECT_EQ(out.Write(0xDEADBEEFUL, "U32"), 0);
    EXPECT_EQ(out.Write(static_cast<unsigned short>(0xBEEF), "U16"), 0);
    EXPECT_EQ(out.Write(static_cast<unsigned char>(0x7), "U8"), 0);
    EXPECT_EQ(out.Write(-1, "Int"), 0);
    EXPECT_EQ(out.Write(0x80000000u, "UInt"), 0);
    EXPECT_EQ(out.Write("Song 1 / take #2", "Text"), 0);
    EXPECT_EQ(out.Write("", "Empty"), 0);
    ChannelMaskTemplate<LogicalChannelMaskType> const all =
        ChannelMaskTemplate<LogicalChannelMaskType>::AllTracks();
    EXPECT_EQ(out.Write(&all, "Mask"), 0);
    for (size_t i = 0; i < positions.size(); i++) {
      SampleNumber const s(positions[i].value);
      EXPECT_EQ(out.Write(&s, ("P" + std::to_string(i)).c_str()), 0);
    }
    ASSERT_EQ(out.Close(), 0);
  }
  std::string const& text = memory.files["ALL"].data;
  for (char const* line :
       {"U64=fedcba9876543210\r\n", "U32=deadbeef\r\n", "U16=beef\r\n", "U8=07\r\n",
        "Int=ffffffff\r\n", "UInt=80000000\r\n", "Text=Song 1 / take #2\r\n", "Empty=\r\n",
        "Mask=00ffffff\r\n", "MaskHigh=00ffffff\r\n", "P1=ffffffff\r\n", "P2=fe000000\r\n",
        "P3=fdffffff\r\n", "P4=fe000000\r\nP4High=00000000\r\n",
        "P7=00000000\r\nP7High=80000000\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  for (size_t i = 0; i < positions.size(); i++) {
    bool const high = text.find("P" + std::to_string(i) + "High=") != std::string::npos;
    EXPECT_EQ(high, positions[i].twoLines) << i;
  }

  TextFileStream in(&memory, "ALL", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  ASSERT_EQ(in.ReadHeader("All"), 0);
  unsigned long long u64 = 0;
  unsigned long u32 = 0;
  unsigned short u16 = 0;
  unsigned char u8 = 0;
  int i32 = 0;
  long l32 = 0;
  unsigned int ui = 0;
  char textValue[40];
  char empty[16] = "x";
  BaseChannelMask mask;
  in.Read(&u64, "U64", 0ULL);
  in.Read(&u32, "U32", 0UL);
  in.Read(&u16, "U16", static_cast<unsigned short>(0));
  in.Read(&u8, "U8", static_cast<unsigned char>(0));
  in.Read(&i32, "Int", 0);
  in.Read(&l32, "Int", 0L);
  in.Read(&ui, "UInt", 0u);
  in.Read(textValue, sizeof textValue, "Text", "");
  in.Read(empty, sizeof empty, "Empty", "fallback");
  in.Read(&mask, "Mask", BaseChannelMask());
  EXPECT_EQ(u64, 0xFEDCBA9876543210ULL);
  EXPECT_EQ(u32, 0xDEADBEEFUL);
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(u8, 7);
  EXPECT_EQ(i32, -1);
  EXPECT_EQ(l32, -1L);  // a long of the records is 32 bits
  EXPECT_EQ(ui, 0x80000000u);
  EXPECT_STREQ(textValue, "Song 1 / take #2");
  // An empty value is no field: the reader skips its line.
  EXPECT_STREQ(empty, "fallback");
  EXPECT_EQ(mask.Mask(0), 0xFFFFFFu);
  EXPECT_EQ(mask.Mask(1), 0xFFFFFFu);
  for (size_t i = 0; i < positions.size(); i++) {
    SampleNumber s;
    in.Read(&s, ("P" + std::to_string(i)).c_str(), SampleNumber(12345));
    EXPECT_EQ(s.Sample(), positions[i].value) << i;
  }
  EXPECT_EQ(in.Close(), 0);
}

// A file as the original machine would have it, hand-made: keys reordered,
// unknown and repeated keys, LF-only and missing line ends, tabs and blanks.
TEST_F(RecordStreamTest, TextReadsKeysAsTheFormatDefinesThem) {
  memory.files["IN"].data =
      Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127", "END=VersionRecord"}) +
      "\nnoise before the record\r\n"
      "BEGIN=Mix\n"
      "Unknown=5\r\n"
      "Gain\t0000000a\r\n"
      "Pan = 3\r\n"
      "Name=Lead vocal  \r\n"
      "Take=00000001\r\nTake=00000002\r\n"
      "Start=fe000000\r\n"
      "Lengthy=00000005\r\nLengthyHigh=00000001\r\n"
      "ShortWord=123456789\r\n"
      "Bits=fffff1ff\r\n"
      "Negative=-2\r\n"
      "Junk=zz\r\n"
      "Key\r\n"
      "=only\r\n"
      "END=Mix";
  TextFileStream in(&memory, "IN", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  ASSERT_EQ(in.ReadHeader("Mix"), 0);
  int gain = 0, take0 = 0, take1 = 0, take2 = 0, shortWord = 0, negative = 0, junk = 7;
  int missing = 0, key = 0;
  unsigned short bits16 = 0;
  unsigned char bits8 = 0;
  char pan[8], name[32], only[8];
  SampleNumber start, lengthy, absent;
  in.Read(&gain, "Gain", -1);
  in.Read(pan, sizeof pan, "Pan", "");
  in.Read(name, sizeof name, "Name", "");
  in.Read(&take0, "Take", 0);
  unsigned long t = 0;
  in.Read(&t, "Take", 9UL, 1);
  take1 = static_cast<int>(t);
  in.Read(&t, "Take", 9UL, 2);
  take2 = static_cast<int>(t);
  in.Read(&start, "Start", SampleNumber(0));
  in.Read(&lengthy, "Lengthy", SampleNumber(0));
  in.Read(&absent, "Absent", SampleNumber(0x1234));
  in.Read(&shortWord, "ShortWord", 0);
  in.Read(&bits16, "Bits", static_cast<unsigned short>(0));
  in.Read(&bits8, "Bits", static_cast<unsigned char>(0));
  in.Read(&negative, "Negative", 0);
  in.Read(&junk, "Junk", 7);
  in.Read(&missing, "Missing", 42);
  in.Read(&key, "Key", 11);
  in.Read(only, sizeof only, "only", "none");
  EXPECT_EQ(gain, 10);       // a tab ends the key like "="
  EXPECT_STREQ(pan, "= 3");  // a blank before "=" puts "=" into the value
  EXPECT_STREQ(name, "Lead vocal  ");
  EXPECT_EQ(take0, 1);
  EXPECT_EQ(take1, 2);
  EXPECT_EQ(take2, 9);  // only two occurrences: the fallback
  EXPECT_EQ(start.Sample(), -0x2000000LL);
  EXPECT_EQ(lengthy.Sample(), 0x100000005LL);
  EXPECT_EQ(absent.Sample(), 0x1234);
  EXPECT_EQ(shortWord, -1);  // more than 32 bits saturates, as strtoul did
  EXPECT_EQ(bits16, 0xF1FF);
  EXPECT_EQ(bits8, 0xFF);
  EXPECT_EQ(negative, -2);
  EXPECT_EQ(junk, 0);  // no hexadecimal digits read as 0
  EXPECT_EQ(missing, 42);
  EXPECT_EQ(key, 11);  // a key without value is no field
  EXPECT_STREQ(only, "none");
  // The record holds BEGIN, its fields and END, not the lines before it.
  EXPECT_STREQ(in.Key(0), "BEGIN");
  EXPECT_STREQ(in.Value(0), "Mix");
  EXPECT_STREQ(in.Key(in.FieldCount() - 1), "END");
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, TextRecordsMissingFromAnOlderFileYieldFallbacks) {
  // Same version: asking for B where C stands logs "Using defaults", every
  // Read gives its fallback, and C is still there for the next ReadHeader.
  memory.files["F"].data = Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127",
                                 "END=VersionRecord", "", "BEGIN=C", "X=00000005", "END=C"});
  TextFileStream in(&memory, "F", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  ASSERT_EQ(in.ReadHeader("B"), 0);
  EXPECT_TRUE(log->Has("F(4): C found but B expected.  Using defaults for B")) << log->Text();
  int x = 0;
  in.Read(&x, "X", 77);
  EXPECT_EQ(x, 77);
  int const lines = in.LineCount();
  ASSERT_EQ(in.ReadHeader("C"), 0);
  EXPECT_EQ(in.LineCount(), lines);  // matched without reading further
  in.Read(&x, "X", 77);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(in.ReadHeader("D"), ERR_END_OF_FILE);
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, TextRecordsUnknownToThisCodeAreSkippedInANewerFile) {
  memory.files["F"].data =
      Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000200", "END=VersionRecord", "", "BEGIN=A",
            "X=00000001", "END=A", "", "BEGIN=New", "X=00000002", "END=New", "", "BEGIN=B",
            "X=00000003", "END=B"});
  TextFileStream in(&memory, "F", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  EXPECT_EQ(in.FileVersion(), 0x200u);
  EXPECT_TRUE(log->Has("F: TEXT FORMAT DIFFERS DISK:00000200 CODE:00000127"));
  int a = 0, b = 0;
  ASSERT_EQ(in.ReadHeader("A"), 0);
  in.Read(&a, "X", 0);
  ASSERT_EQ(in.ReadHeader("B"), 0);
  in.Read(&b, "X", 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_TRUE(log->Has("F(8): New found but B expected.  Ignoring New")) << log->Text();
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, TextFileWithoutVersionRecordTakesTheCodeVersion) {
  memory.files["F"].data = Crlf({"", "BEGIN=Song", "X=00000004", "END=Song"});
  TextFileStream in(&memory, "F", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  EXPECT_EQ(in.FileVersion(), kCode);
  EXPECT_TRUE(log->Has("Song found but VersionRecord expected.  Using defaults for VersionRecord"));
  ASSERT_EQ(in.ReadHeader("Song"), 0);
  int x = 0;
  in.Read(&x, "X", 0);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, TextLongValuesKeysAndLinesAreCut) {
  std::string const hundred(100, 'v');
  std::string const longKey(40, 'K');
  {
    TextFileStream out(&memory, "L", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(out.WriteHeader("R"), 0);
    ASSERT_EQ(out.Write(hundred.c_str(), "Title"), 0);
    ASSERT_EQ(out.Write(5, longKey.c_str()), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  // Written whole...
  EXPECT_NE(memory.files["L"].data.find("Title=" + hundred + "\r\n"), std::string::npos);

  TextFileStream in(&memory, "L", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  int const before = in.LineCount();
  ASSERT_EQ(in.ReadHeader("R"), 0);
  // ...read back as its first 79 characters, the line in pieces of 99 (the
  // 106-character line and its CR LF make two pieces).
  char title[128];
  in.Read(title, sizeof title, "Title", "");
  EXPECT_EQ(std::string(title), hundred.substr(0, 79));
  EXPECT_EQ(in.LineCount() - before, 6);  // empty, BEGIN, 2 pieces, key line, END
  int k = 0;
  in.Read(&k, longKey.substr(0, 29).c_str(), 0);
  EXPECT_EQ(k, 5);
  in.Read(&k, longKey.c_str(), 9);
  EXPECT_EQ(k, 9);
  // A text read keeps size - 1 characters; a fallback is bounded too, and
  // may be the caller's own buffer.
  char small[4];
  in.Read(small, sizeof small, "Title", "");
  EXPECT_STREQ(small, "vvv");
  in.Read(small, sizeof small, "Nope", "fallback too long");
  EXPECT_STREQ(small, "fal");
  char same[8] = "keep";
  in.Read(same, sizeof same, "Nope", same);
  EXPECT_STREQ(same, "keep");
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, TextRecordHoldsAtMost999Fields) {
  {
    TextFileStream out(&memory, "M", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(out.WriteHeader("Many"), 0);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(out.Write(i, ("K" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(log->Count("NO MORE FIELDS!"), 1);
    EXPECT_TRUE(log->Has("TextFileStream::AddField(K999,000003e7): NO MORE FIELDS!"));
    ASSERT_EQ(out.Close(), 0);
  }
  std::string const& text = memory.files["M"].data;
  EXPECT_NE(text.find("K998=000003e6\r\nEND=Many\r\n"), std::string::npos);
  EXPECT_EQ(text.find("K999="), std::string::npos);

  // Reading keeps BEGIN, 997 fields and END.
  log->Clear();
  TextFileStream in(&memory, "M", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  ASSERT_EQ(in.ReadHeader("Many"), 0);
  EXPECT_EQ(in.FieldCount(), 999);
  EXPECT_STREQ(in.Key(998), "K997");
  EXPECT_EQ(log->Count("NO MORE FIELDS!"), 2);  // K998 and END
  int v = 0;
  in.Read(&v, "K996", -1);
  EXPECT_EQ(v, 996);
  in.Read(&v, "K998", -1);
  EXPECT_EQ(v, -1);
  // The record still ended at its END line: the next one is found.
  EXPECT_EQ(in.ReadHeader("Next"), ERR_END_OF_FILE);
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(RecordStreamTest, TextFieldsBeforeAnyHeaderJoinTheFirstRecord) {
  // A stream that never opened writes nothing and closes with 0.
  TextFileStream never(&memory, "N", kCode, 1);
  EXPECT_EQ(never.Write(1, "A"), 0);
  EXPECT_EQ(never.Close(), 0);
  EXPECT_EQ(memory.files.count("N"), 0u);

  // The version record is pending until the next header: fields written in
  // between join it.
  TextFileStream mixed(&memory, "X", kCode, 1);
  ASSERT_EQ(mixed.Open(), 0);
  ASSERT_EQ(mixed.Write(2, "Extra"), 0);
  ASSERT_EQ(mixed.WriteHeader("R"), 0);
  ASSERT_EQ(mixed.Close(), 0);
  EXPECT_EQ(memory.files["X"].data,
            Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127", "Extra=00000002",
                  "END=VersionRecord", "", "BEGIN=R", "END=R"}));
}

TEST_F(RecordStreamTest, TextRecordNamesAreKeptByTheStream) {
  TextFileStream out(&memory, "N", kCode, 1);
  ASSERT_EQ(out.Open(), 0);
  char name[16];
  for (int i = 1; i <= 2; i++) {
    std::snprintf(name, sizeof name, "Track%02d", i);
    ASSERT_EQ(out.WriteHeader(name), 0);
    ASSERT_EQ(out.Write(i, "N"), 0);
  }
  std::snprintf(name, sizeof name, "gone");
  ASSERT_EQ(out.Close(), 0);
  std::string const& text = memory.files["N"].data;
  EXPECT_NE(text.find(Crlf({"BEGIN=Track01", "N=00000001", "END=Track01"})), std::string::npos);
  EXPECT_NE(text.find(Crlf({"BEGIN=Track02", "N=00000002", "END=Track02"})), std::string::npos);
}

TEST_F(RecordStreamTest, TextBinaryOnlyOperationsDoNothing) {
  TextFileStream out(&memory, "B", kCode, 1);
  ASSERT_EQ(out.Open(), 0);
  unsigned char raw[4] = {1, 2, 3, 4};
  EXPECT_EQ(out.Write(raw, 4), 0);
  EXPECT_EQ(out.SkipRead(10, "X"), 0);
  EXPECT_EQ(out.Read(raw, 4), 0);
  EXPECT_EQ(raw[0], 1);
  ASSERT_EQ(out.Close(), 0);
  EXPECT_EQ(memory.files["B"].data,
            Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127", "END=VersionRecord"}));
}

TEST_F(RecordStreamTest, TextDumpFileLogsTheFileInPiecesOf79) {
  std::string const wide(90, 'w');
  memory.files["D"].data = Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127",
                                 "END=VersionRecord", ("W=" + wide).c_str()});
  TextFileStream in(&memory, "D", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  log->Clear();
  EXPECT_EQ(in.DumpFile(), 0);
  std::vector<std::string> const dumped = log->Strings();
  auto endsWith = [](std::string const& s, std::string const& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  std::string const line = "W=" + wide + "\r\n";
  ASSERT_EQ(dumped.size(), 6u);  // five lines, the last in two pieces
  EXPECT_TRUE(endsWith(dumped[1], "BEGIN=VersionRecord\r\n"));
  EXPECT_TRUE(endsWith(dumped[4], line.substr(0, 79))) << dumped[4];
  EXPECT_TRUE(endsWith(dumped[5], line.substr(79))) << dumped[5];

  memory.files["D"].noSeek = true;
  log->Clear();
  EXPECT_EQ(in.DumpFile(), -1);
  EXPECT_TRUE(log->Has("FileStream::DumpFile:Error with SeekToBeginning! "));
  memory.files["D"].noSeek = false;
  memory.files["D"].failReadAt = 10;
  log->Clear();
  EXPECT_EQ(in.DumpFile(), ERR_FILE_READ);
  EXPECT_TRUE(log->Has(std::string("FileStream::DumpFile:Error with ReadLine! ") +
                       ErrorText(ERR_FILE_READ)));
  EXPECT_EQ(in.Close(), 0);

  BinaryFileStream binary(&memory, "D", kCode, 0);
  log->Clear();
  EXPECT_EQ(binary.DumpFile(), 0);
  EXPECT_TRUE(log->Has("Currently does not work for non-TextFileStreams!"));
}

TEST_F(RecordStreamTest, TextLineBreaksInsideAValueCannotSplitTheRecord) {
  {
    TextFileStream out(&memory, "B", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(out.WriteHeader("Song"), 0);
    ASSERT_EQ(out.Write("intro\r\nEND=Song\nX", "Name"), 0);
    ASSERT_EQ(out.Write(8, "Tempo"), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  EXPECT_NE(memory.files["B"].data.find("Name=intro  END=Song X\r\nTempo=00000008\r\n"),
            std::string::npos);
  TextFileStream in(&memory, "B", kCode, 0);
  ASSERT_EQ(in.Open(), 0);
  ASSERT_EQ(in.ReadHeader("Song"), 0);
  int tempo = 0;
  char name[32];
  in.Read(&tempo, "Tempo", 0);
  in.Read(name, sizeof name, "Name", "");
  EXPECT_EQ(tempo, 8);
  EXPECT_STREQ(name, "intro  END=Song X");
  EXPECT_EQ(in.Close(), 0);
}

// The stream reads and writes in blocks, yet the file sees what it saw a
// character at a time: a record is in the file once the next one begins; a
// read-and-write stream writes where its reading stopped, not where its
// block did; and a move to the end (as the key log appends) is honoured.
TEST_F(RecordStreamTest, TextBlocksKeepTheFilePositionsOfTheRecords) {
  std::string const version =
      Crlf({"", "BEGIN=VersionRecord", "VersionNumber=00000127", "END=VersionRecord"});
  {
    TextFileStream out(boot, "\\PROJECTS\\BLOCKS.TXT", kCode, 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(out.WriteHeader("First"), 0);
    ASSERT_EQ(out.Write(1, "One"), 0);
    ASSERT_EQ(out.WriteHeader("Second"), 0);
    EXPECT_EQ(HostFile("PROJECTS/BLOCKS.TXT"),
              version + Crlf({"", "BEGIN=First", "One=00000001", "END=First"}));
    ASSERT_EQ(out.Write(2, "Two"), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  std::string const second = Crlf({"", "BEGIN=Second", "Two=00000002", "END=Second"});
  std::string const written = HostFile("PROJECTS/BLOCKS.TXT");
  ASSERT_EQ(written, version + Crlf({"", "BEGIN=First", "One=00000001", "END=First"}) + second);

  std::string const third = Crlf({"", "BEGIN=Third", "Six=00000006", "END=Third"});
  {
    // Reading the version record read the whole file ahead.
    TextFileStream rw(boot, "\\PROJECTS\\BLOCKS.TXT", 0x127, 2);
    ASSERT_EQ(rw.Open(), 0);
    ASSERT_EQ(rw.ResetRecord(), 0);  // the version record read
    ASSERT_EQ(rw.WriteHeader("Third"), 0);
    ASSERT_EQ(rw.Write(6, "Six"), 0);
    ASSERT_EQ(rw.WriteHeader(""), 0);
    ASSERT_EQ(rw.Close(), 0);
  }
  std::string const over = HostFile("PROJECTS/BLOCKS.TXT");
  EXPECT_EQ(over.substr(0, version.size() + third.size()), version + third);
  EXPECT_EQ(over.size(), written.size());
  {
    TextFileStream rw(boot, "\\PROJECTS\\BLOCKS.TXT", 0x127, 2);
    ASSERT_EQ(rw.Open(), 0);
    FileStream& stream = rw;
    ASSERT_EQ(stream.SeekToEnd(), 0);
    ASSERT_EQ(rw.ResetRecord(), 0);
    ASSERT_EQ(rw.WriteHeader("Third"), 0);
    ASSERT_EQ(rw.Write(6, "Six"), 0);
    ASSERT_EQ(rw.WriteHeader(""), 0);
    ASSERT_EQ(rw.Close(), 0);
  }
  EXPECT_EQ(HostFile("PROJECTS/BLOCKS.TXT"), over + third);
}

}  // namespace record_stream_text_test
