// Host file entries on real files of a private machine root.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "file/filelib/host/BeDirEntry.h"
#include "file/filelib/tests/HostFileFixture.h"
#include "platform/storage/File.h"
#include "platform/storage/Node.h"

namespace host_file_entry_test {

using filetest::FileErrorOf;
using filetest::HostFileTest;
using filetest::kNotThrown;

namespace {

constexpr long kEntryExists = RTX_ERR_ENTRY_EXISTS;      // B_FILE_EXISTS converted
constexpr long kEntryMissing = RTX_ERR_ENTRY_NOT_FOUND;  // B_ENTRY_NOT_FOUND converted

}  // namespace

// Read together, the rows give the flag bits: 0x100 creates a missing file and truncates an
// existing one, 0x200 beside it keeps the old contents, and 0x400 beside it refuses an existing
// file. So 0x501 fails on a present file and creates an absent one.
TEST_F(HostFileTest, HostFileOpenFlagsCreateTruncateKeepOrRefuse) {
  struct Case {
    unsigned short flags;
    bool exists;
    long error;            // kNotThrown: opens
    char const* contents;  // afterwards, when it opened
  } const cases[] = {
      {0x101, true, kNotThrown, ""},          // truncated
      {0x301, true, kNotThrown, "old data"},  // truncation cancelled
      {0x501, true, kEntryExists, nullptr},
      {0x501, false, kNotThrown, ""},  // created
      {0x000, false, kEntryMissing, nullptr},
      {0x002, false, kEntryMissing, nullptr},  // read and write of an existing file only
      {0x102, false, kNotThrown, ""},
      {0x200, true, kNotThrown, "old data"},  // 0x200 alone changes nothing
      {0x007, true, kNotThrown, "old data"},  // access 7 reads
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << " exists " << c.exists);
    // All rows share one path, so the file left by the row before must go first. Otherwise a row
    // with exists false would find it and take the wrong branch.
    std::filesystem::remove(Host("home/f.txt"));
    if (c.exists) MakeHostFile("home/f.txt", "old data");
    std::string named;
    BeDirEntry entry;
    // FileErrorOf turns the outcome into a value: the code of the error thrown, or kNotThrown. The
    // string receives the path that the error carries.
    long code = FileErrorOf([&] { entry.Open("/boot/home/f.txt", c.flags); }, &named);
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(entry.IsOpen(), c.error == kNotThrown);
    if (c.error != kNotThrown) {
      EXPECT_EQ(named, "/boot/home/f.txt");
      // Rows that fail have a null contents pointer, so they must leave the loop before the string
      // comparison below.
      continue;
    }
    entry.Close();
    EXPECT_EQ(ReadHostFile("home/f.txt"), c.contents);
  }
}

// End of file is reported by a read that delivers nothing, not by one that comes up short. With
// six bytes, reads of 4 and 16 return 4 and 2 with the flag clear; the third returns 0 and sets
// it.
TEST_F(HostFileTest, HostFileReadSetsEndOfFileAndSeekClearsIt) {
  MakeHostFile("home/a.bin", "abcdef");
  BeDirEntry entry("/boot/home/a.bin", 0);
  char buf[16] = {};
  EXPECT_EQ(entry.Read(buf, 4), 4);
  EXPECT_FALSE(entry.IsEOF());
  EXPECT_EQ(entry.Read(buf, 16), 2);
  EXPECT_FALSE(entry.IsEOF());  // bytes came
  EXPECT_EQ(entry.Read(buf, 16), 0);
  EXPECT_TRUE(entry.IsEOF());
  // Offsets from the end are added to the length: 6 - 3 = 3. The result is the new absolute
  // position.
  EXPECT_EQ(entry.Seek(-3, BeDirEntry::kSeekFromEnd), 3);
  EXPECT_FALSE(entry.IsEOF());
  EXPECT_EQ(entry.GetPosition(), 3);
  EXPECT_EQ(entry.GetLength(), 6);
  EXPECT_EQ(entry.Seek(1, static_cast<BeDirEntry::BSeekFlags>(9)), 1);  // unknown mode: from start
  EXPECT_EQ(entry.SeekToEnd(), 6);
  EXPECT_EQ(entry.SeekToBegin(), 0);
}

// A line ends at CR LF, LF, a zero byte or the end of the file, and the terminator is consumed but
// not returned.
TEST_F(HostFileTest, HostFileReadLineHandlesLineEndsAndLimits) {
  MakeHostFile("home/lines.txt", std::string("AB\r\nCD"));
  BeDirEntry entry("/boot/home/lines.txt", 0);
  EXPECT_EQ(entry.ReadLine(), "AB");
  EXPECT_EQ(entry.ReadLine(), "CD");
  // "CD" was ended by the end of the file, but bytes came, so the flag stays clear. A loop over
  // lines therefore gets one more, empty line before IsEOF turns true.
  EXPECT_FALSE(entry.IsEOF());
  EXPECT_EQ(entry.ReadLine(), "");
  EXPECT_TRUE(entry.IsEOF());

  // The length 8 is passed because the text holds a zero byte; built from the pointer alone the
  // string would stop after "one".
  MakeHostFile("home/nul.txt", std::string("one\0two\n", 8));
  BeDirEntry nul("/boot/home/nul.txt", 0);
  EXPECT_EQ(nul.ReadLine(), "one");
  EXPECT_EQ(nul.ReadLine(), "two");

  // 511 characters is the longest line accepted here. Reading "next" afterwards shows that the
  // line feed behind the full line was consumed too, with no empty line left over.
  std::string longest(511, 'x');
  MakeHostFile("home/511.txt", longest + "\nnext\n");
  BeDirEntry ok("/boot/home/511.txt", 0);
  EXPECT_EQ(std::string(ok.ReadLine()), longest);
  EXPECT_EQ(ok.ReadLine(), "next");

  MakeHostFile("home/600.txt", std::string(600, 'y'));
  BeDirEntry tooLong("/boot/home/600.txt", 0);
  std::string named;
  EXPECT_EQ(FileErrorOf([&] { tooLong.ReadLine(); }, &named), RTX_ERR_EOF);
  EXPECT_EQ(named, "/boot/home/600.txt");
}

// The L_ calls put the low byte first and the B_ calls the high byte first, whatever the host's
// own order. Array items are packed by their named width, so an unsigned long takes four bytes
// even where the type has eight.
TEST_F(HostFileTest, HostFileValuesAndStringsHaveTheirByteFormats) {
  {
    BeDirEntry out("/boot/home/v.bin", 0x101);
    out.Write_UINT8(0xA5);
    out.Write_L_UINT16(0x0102);
    out.Write_B_UINT16(0x0102);
    out.Write_L_UINT32(0x01020304);
    out.Write_B_UINT32(0x01020304);
    unsigned short shorts[2] = {0x1122, 0x3344};
    unsigned long longs[1] = {0xAABBCCDD};
    out.WriteArray_B_UINT16s(shorts, 2);
    out.WriteArray_L_UINT32s(longs, 1);
    // A string is stored as a 16-bit count, low byte first, then its characters without a
    // terminator. The empty string is thus two zero bytes, and "hi" is 02 00 68 69.
    out.WriteString("");
    out.WriteString("hi");
    out.WriteLine("end");
  }
  // The explicit length is needed because the data contains zero bytes. It adds up as 1 + 2 + 2 +
  // 4 + 4 for the single values, 4 + 4 for the arrays, 2 + 4 for the strings and 4 for the line.
  std::string const expected(
      "\xA5"
      "\x02\x01"
      "\x01\x02"
      "\x04\x03\x02\x01"
      "\x01\x02\x03\x04"
      "\x11\x22\x33\x44"
      "\xDD\xCC\xBB\xAA"
      "\x00\x00"
      "\x02\x00hi"
      "end\n",
      31);
  EXPECT_EQ(ReadHostFile("home/v.bin"), expected);

  // The file carries no type marks, so the reads must follow the order and widths of the writes
  // exactly.
  BeDirEntry in("/boot/home/v.bin", 0);
  EXPECT_EQ(in.Read_UINT8(), 0xA5);
  EXPECT_EQ(in.Read_L_UINT16(), 0x0102);
  EXPECT_EQ(in.Read_B_UINT16(), 0x0102);
  EXPECT_EQ(in.Read_L_UINT32(), 0x01020304u);
  EXPECT_EQ(in.Read_B_UINT32(), 0x01020304u);
  unsigned short shorts[2] = {};
  unsigned long longs[1] = {};
  in.ReadArray_B_UINT16s(shorts, 2);
  in.ReadArray_L_UINT32s(longs, 1);
  EXPECT_EQ(shorts[0], 0x1122);
  EXPECT_EQ(shorts[1], 0x3344);
  EXPECT_EQ(longs[0], 0xAABBCCDDu);
  EXPECT_EQ(in.ReadString(), "");
  EXPECT_EQ(in.ReadString(), "hi");
  EXPECT_EQ(in.ReadLine(), "end");
  // A value cut short by the end of the file keeps zeros for what is missing.
  in.Seek(-2, BeDirEntry::kSeekFromEnd);
  // The two bytes left are 64 0A. They fill the low half of the little-endian value, which gives
  // 0x00000A64.
  EXPECT_EQ(in.Read_L_UINT32(), 0x0A64u);  // "d\n"
}

// The 16-bit count can hold at most 65535, so 70000 characters cannot be described. The length is
// checked before the count goes out, which leaves the file empty instead of holding a stray count.
TEST_F(HostFileTest, HostFileRefusesAStringTooLongForItsCount) {
  BeDirEntry out("/boot/home/s.bin", 0x101);
  std::string big(70000, 'z');
  EXPECT_EQ(FileErrorOf([&] { out.WriteString(big.c_str()); }), RTX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(out.GetLength(), 0);  // nothing written
}

// Write and WriteAt report a partial result through their count, while value and line writes have
// no count to return and must throw. Write also throws when not a single byte could be stored.
TEST_F(HostFileTest, HostFileShortWritesAreNeverSilent) {
  BeDirEntry out("/boot/home/limited.bin", 0x102);
  char data[250];
  std::memset(data, 'x', sizeof data);
  // The results live outside the block because they are checked after the limit has gone out of
  // scope.
  long first, more, positioned, valueError, lineError;
  {
    filetest::FileSizeLimit limit(102);
    ASSERT_TRUE(limit.Ok());
    first = out.Write(data, sizeof data);
    out.Seek(100, BeDirEntry::kSeekFromStart);
    valueError = FileErrorOf([&] { out.Write_L_UINT32(7); });  // two of four bytes fit
    out.Seek(101, BeDirEntry::kSeekFromStart);
    lineError = FileErrorOf([&] { out.WriteLine("tail"); });  // one byte fits
    more = FileErrorOf([&] { out.Write(data, 10); });         // nothing fits
    // WriteAt takes its own offset: from 92 up to the limit of 102 there is room for 10 of the 50
    // bytes.
    positioned = out.WriteAt(92, data, 50);
  }
  EXPECT_EQ(first, 102);  // the count done, not the count asked
  EXPECT_EQ(valueError, RTX_ERR_DISK_FULL);
  EXPECT_EQ(lineError, RTX_ERR_DISK_FULL);
  EXPECT_NE(more, kNotThrown);
  EXPECT_EQ(positioned, 10);
  EXPECT_EQ(std::filesystem::file_size(Host("home/limited.bin")), 102u);
}

// Paths are normalised before they are judged. "/boot/../dev/zero" becomes "/dev/zero" and is
// refused like it, while climbing above the top stops at the top, so "/boot/../../etc/passwd" is
// looked up as "/etc/passwd" inside the private root.
TEST_F(HostFileTest, HostFilePathsStayInsideTheMachineRoot) {
  struct Case {
    char const* path;
    long error;
  } const cases[] = {
      {"relative.txt", RTX_ERR_ACCESS_DENIED},
      {"/dev/null", RTX_ERR_ACCESS_DENIED},
      {"/boot/../dev/zero", RTX_ERR_ACCESS_DENIED},
      {"/boot/../../etc/passwd", kEntryMissing},  // maps into the root: nothing there
      {"/etc/passwd", kEntryMissing},
      {"", kEntryMissing},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.path);
    BeDirEntry entry;
    EXPECT_EQ(FileErrorOf([&] { entry.Open(c.path, 0); }), c.error);
    EXPECT_FALSE(entry.IsOpen());
    // FileExists answers false for refused paths as well as missing ones; it does not throw as
    // Open does.
    EXPECT_FALSE(BeDirEntry::FileExists(c.path));
  }
  // A name inside the root still opens by a path that climbs and comes back.
  MakeHostFile("home/in.txt", "in");
  BeDirEntry entry("/boot/home/../home/./in.txt", 0);
  EXPECT_EQ(entry.GetFullPath(), "/boot/home/in.txt");
  EXPECT_EQ(FileErrorOf([] { BeDirEntry::Remove("/dev/null"); }), RTX_ERR_ACCESS_DENIED);
  MakeHostFile("home/r.txt", "r");
  // The new name is taken relative to the folder of the old one, so from /boot/home it climbs to
  // "/dev/r". The refusal comes before the file is touched, which the next check confirms.
  EXPECT_EQ(FileErrorOf([] { BeDirEntry::Rename("/boot/home/r.txt", "../../dev/r"); }),
            RTX_ERR_ACCESS_DENIED);
  EXPECT_TRUE(std::filesystem::exists(Host("home/r.txt")));
}

TEST_F(HostFileTest, HostFileNamesRenameRemoveAndExistence) {
  MakeHostFile("home/take.wav", "a");
  MakeHostFile("home/other.wav", "b");
  std::filesystem::create_directories(Host("home/folder"));
  BeDirEntry entry;
  // SetFilePath only records the name. The name parts are available while the entry is closed, and
  // the folder part keeps its trailing slash.
  entry.SetFilePath("/boot/home/take.wav");
  EXPECT_FALSE(entry.IsOpen());
  EXPECT_EQ(entry.GetFileName(), "take.wav");
  EXPECT_EQ(entry.GetFilePath(), "/boot/home/");
  EXPECT_EQ(entry.GetFullPath(), "/boot/home/take.wav");

  EXPECT_TRUE(BeDirEntry::FileExists("/boot/home/take.wav"));
  // A folder does not count as an existing file.
  EXPECT_FALSE(BeDirEntry::FileExists("/boot/home/folder"));
  EXPECT_FALSE(BeDirEntry::FileExists("/boot/home/none.wav"));

  std::string named;
  EXPECT_EQ(FileErrorOf([] { BeDirEntry::Rename("/boot/home/take.wav", "other.wav"); }, &named),
            kEntryExists);
  EXPECT_EQ(named, "/boot/home/take.wav");
  EXPECT_EQ(ReadHostFile("home/other.wav"), "b");  // never replaced
  BeDirEntry::Rename("/boot/home/take.wav", "new.wav");
  EXPECT_EQ(ReadHostFile("home/new.wav"), "a");
  // The source is gone because the rename above moved it to new.wav.
  EXPECT_EQ(FileErrorOf([] { BeDirEntry::Rename("/boot/home/take.wav", "x.wav"); }), kEntryMissing);
  BeDirEntry::Remove("/boot/home/new.wav");
  EXPECT_FALSE(std::filesystem::exists(Host("home/new.wav")));
  EXPECT_EQ(FileErrorOf([] { BeDirEntry::Remove("/boot/home/new.wav"); }, &named), kEntryMissing);
  EXPECT_EQ(named, "/boot/home/new.wav");
  // The constructor with flags opens at once and lets the error out, so GetFileName is not
  // reached.
  EXPECT_EQ(FileErrorOf([] { BeDirEntry("/boot/nofolder/x", 0).GetFileName(); }), kEntryMissing);
}

// The extension is what follows the last dot, returned without it. RequestFileExtension replaces
// an existing extension and appends one where there is none.
TEST_F(HostFileTest, HostFileExtensions) {
  EXPECT_EQ(BeDirEntry::GetFileExtension("TAKE.WAV"), "WAV");
  EXPECT_EQ(BeDirEntry::GetFileExtension("TAKE"), "");
  EXPECT_EQ(BeDirEntry::GetFileExtension("a.b.c"), "c");
  EXPECT_EQ(BeDirEntry::RequestFileExtension("TAKE.WAV", "BWF"), "TAKE.BWF");
  EXPECT_EQ(BeDirEntry::RequestFileExtension("TAKE", "WAV"), "TAKE.WAV");
}

TEST_F(HostFileTest, HostFileOperationsOnAClosedEntryThrow) {
  BeDirEntry entry;
  char c;
  EXPECT_EQ(FileErrorOf([&] { entry.Read(&c, 1); }), RTX_ERR_ILLEGAL_FILE_OP);
  EXPECT_EQ(FileErrorOf([&] { entry.Write(&c, 1); }), RTX_ERR_ILLEGAL_FILE_OP);
  EXPECT_EQ(FileErrorOf([&] { entry.GetLength(); }), RTX_ERR_ILLEGAL_FILE_OP);
  // FileNode is the exception among these calls: on a closed entry it returns null instead of
  // throwing.
  EXPECT_EQ(entry.FileNode(), nullptr);
}

TEST_F(HostFileTest, HostFileTypeIsTheMimeAttribute) {
  MakeHostFile("home/t.txt", "t");
  BeDirEntry entry("/boot/home/t.txt", 2);
  long code = FileErrorOf([&] { entry.SetFileType("text/plain"); });
  // This one code is taken to mean that the file system cannot store attributes; a different error
  // still fails the test at the assertion below.
  if (code == RTX_ERR_ANY) GTEST_SKIP() << "no user attributes on this file system";
  ASSERT_EQ(code, kNotThrown);
  EXPECT_EQ(entry.GetFileType(), "text/plain");
  // Asking the node itself shows that the type was really stored with the file, not just
  // remembered by the entry.
  BNodeInfo info(entry.FileNode());
  char type[B_MIME_TYPE_LENGTH] = {};
  EXPECT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "text/plain");
}

// The last constructor argument is the cache size, 4 bytes here. The underlying file moves in
// steps of that size, while GetPosition reports where the reader stands.
TEST_F(HostFileTest, HostFileCachedReadsRefillByWholeCaches) {
  MakeHostFile("home/c.bin", "0123456789abcdefghij");
  BeCacheDirEntry entry("/boot/home/c.bin", 2, 4);
  // The raw file position shows when the cache went to the file, which the entry's own position
  // hides.
  BFile* file = static_cast<BFile*>(entry.FileNode());
  char buf[16] = {};
  EXPECT_EQ(entry.Read(buf, 10), 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  EXPECT_EQ(file->Position(), 12);  // three refills of 4
  EXPECT_EQ(entry.GetPosition(), 10);

  // Inside the cached bytes 8..11: no file access at all.
  EXPECT_EQ(entry.Seek(9, BeDirEntry::kSeekFromStart), 9);
  EXPECT_EQ(file->Position(), 12);
  EXPECT_EQ(entry.Read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "9a");
  // Outside: the file moves; positions clamp to the file.
  EXPECT_EQ(entry.Seek(-3, BeDirEntry::kSeekFromCurrent), 8);
  // The file has 20 bytes, so 100 is cut to 20; the next seek would reach -80 and is cut to 0.
  EXPECT_EQ(entry.Seek(100, BeDirEntry::kSeekFromStart), 20);
  EXPECT_EQ(entry.Seek(-100, BeDirEntry::kSeekFromCurrent), 0);
  EXPECT_EQ(file->Position(), 0);
  // The typed reads and lines come through the cache too.
  EXPECT_EQ(entry.Read_B_UINT16(), 0x3031);
  EXPECT_EQ(entry.GetPosition(), 2);

  // A write lands where the reader stands, not where the cache read ahead to.
  entry.Seek(0, BeDirEntry::kSeekFromStart);
  // The refill of 4 leaves the file at 4 with the reader at 3. The write must go to offsets 3 and
  // 4, and the following read must continue at 5 without stale cached bytes.
  EXPECT_EQ(entry.Read(buf, 3), 3);
  EXPECT_EQ(entry.Write("XY", 2), 2);
  EXPECT_EQ(entry.GetPosition(), 5);
  EXPECT_EQ(entry.Read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "56");
  entry.Close();
  EXPECT_EQ(ReadHostFile("home/c.bin"), "012XY56789abcdefghij");
}

// The argument is the growth step: 250 bytes need three steps of 100, so the capacity is 300 while
// the length stays 250.
TEST_F(HostFileTest, HostFileMemoryEntryGrowsBySteps) {
  BeMemDirEntry mem(100);
  EXPECT_TRUE(mem.IsOpen());
  EXPECT_EQ(mem.GetFullPath(), "Memory File");
  EXPECT_EQ(mem.GetFileName(), "Memory File");
  EXPECT_EQ(mem.GetFileType(), "");
  std::vector<unsigned char> data(250, 7);
  EXPECT_EQ(mem.Write(data.data(), 250), 250);
  EXPECT_EQ(mem.Capacity(), 300u);
  EXPECT_EQ(mem.GetLength(), 250);
  mem.WriteLine("line");
  mem.Write_B_UINT32(0x01020304);
  mem.Seek(250, BeDirEntry::kSeekFromStart);
  EXPECT_EQ(mem.ReadLine(), "line");
  EXPECT_EQ(mem.Read_B_UINT32(), 0x01020304u);
  mem.SetLength(400);
  EXPECT_EQ(mem.GetLength(), 400);
  EXPECT_GE(mem.Capacity(), 400u);
  // "line" with its line feed fills 250 to 254 and the value 255 to 258. Position 259 is thus the
  // old end, and the next read meets the first byte added by SetLength.
  EXPECT_EQ(mem.GetPosition(), 259);  // SetLength leaves the position
  EXPECT_EQ(mem.Read_UINT8(), 0);     // the new bytes are zero
}

// A growth step of 0 fixes the block at its size. Overwriting up to the last byte works, and one
// byte more throws and leaves length and position alone.
TEST_F(HostFileTest, HostFileFixedMemoryEntryRefusesToGrow) {
  unsigned char* block = static_cast<unsigned char*>(std::malloc(10));
  std::memcpy(block, "0123456789", 10);
  BeMemDirEntry mem(block, 10, 0);
  EXPECT_EQ(mem.Write("ab", 2), 2);
  mem.Seek(8, BeDirEntry::kSeekFromStart);
  EXPECT_EQ(mem.Write("yz", 2), 2);  // up to its length
  std::string named;
  EXPECT_EQ(FileErrorOf([&] { mem.Write("!", 1); }, &named), RTX_ERR_DISK_FULL);
  EXPECT_EQ(named, "Memory File");
  EXPECT_EQ(mem.GetLength(), 10);  // unchanged
  EXPECT_EQ(mem.GetPosition(), 10);

  // Seeking past the end stops at the length, so 10 + 5 becomes 10. Seeking before the start
  // throws here, unlike the cached entry, which stops at 0.
  EXPECT_EQ(mem.Seek(5, BeDirEntry::kSeekFromEnd), 10);
  EXPECT_EQ(FileErrorOf([&] { mem.Seek(-1, BeDirEntry::kSeekFromStart); }),
            RTX_ERR_SEEK_BEFORE_START);
  EXPECT_EQ(mem.GetPosition(), 10);
  mem.Seek(8, BeDirEntry::kSeekFromStart);
  // With two of four bytes left the memory entry returns 0 and consumes nothing, whereas the file
  // entry keeps the bytes it got.
  EXPECT_EQ(mem.Read_L_UINT32(), 0u);
  EXPECT_TRUE(mem.IsEOF());
  EXPECT_EQ(mem.GetPosition(), 8);
  mem.Seek(4, BeDirEntry::kSeekFromStart);
  // The fourth item is a marker that shows the array read stops after the three items asked for.
  unsigned short items[4] = {0, 0, 0, 0xEEEE};
  mem.ReadArray_B_UINT16s(items, 3);
  EXPECT_EQ(items[0], 0x3435);
  EXPECT_EQ(items[1], 0x3637);
  EXPECT_EQ(items[2], ('y' << 8) | 'z');
  EXPECT_EQ(items[3], 0xEEEE);
  EXPECT_EQ(mem.GetPosition(), 10);
  mem.Seek(9, BeDirEntry::kSeekFromStart);
  mem.ReadArray_L_UINT16s(items, 2);  // no whole item left: stops silently
  EXPECT_EQ(mem.GetPosition(), 9);

  // Detach hands the block to the caller, who must free it; it came from malloc, so free is the
  // match. The entry is left with length 0 and still cannot grow, so the next write throws.
  unsigned char* back = mem.Detach();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 10), "ab234567yz");
  std::free(back);
  EXPECT_EQ(mem.GetLength(), 0);
  EXPECT_EQ(FileErrorOf([&] { mem.Write("a", 1); }), RTX_ERR_DISK_FULL);
}

}  // namespace host_file_entry_test
