// Tar header blocks, checked against GNU tar in both directions: archives
// made of our headers are listed and extracted by tar, and the headers tar
// writes are read back here.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXTime.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/TarHeader.h"
#include "file/filelib/tests/HostDirectoryFixture.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/Errors.h"
#include "tests/support/Process.h"

namespace tar_header_test {

namespace {

// 14 December 2026, 03:20:04 (UTC in these tests) as a DOS date and time.
constexpr unsigned long kDosStamp = 0x5D8E1A82;
// The same moment as kDosStamp in Unix seconds. DOS times count in steps of two seconds, so the
// even 04 lets conversions in both directions match exactly.
constexpr unsigned long kUnixStamp = 1797218404;

// A directory entry of the audio volume as it lies on disk.
DirEntry MakeEntry(char const* name11, unsigned long size, unsigned long dateTime) {
  // Zeroed first, so fields that are not set below hold no stray bytes.
  DirEntry e;
  std::memset(&e, 0, sizeof e);
  // Copies exactly 11 bytes: eight of name and three of extension, padded with blanks, with no dot
  // and no terminator. A shorter literal would be read past its end.
  std::memcpy(&e, name11, 11);
  e.Size(size);
  e.DateTime(dateTime);
  return e;
}

// The explicit length keeps zero bytes inside the field, so comparisons cover the terminators too.
std::string Field(TarHeader const& h, int offset, int length) {
  return std::string(reinterpret_cast<char const*>(h.Buffer()) + offset, length);
}

// Runs tar with a fixed time zone and locale, so the listing's dates and texts do not depend on
// the host, and with a deadline of 30 seconds.
platform::RunResult Tar(std::vector<std::string> const& args) {
  testsupport::ToolOptions options;
  options.environment = {{"TZ", "UTC"}, {"LC_ALL", "C"}};
  options.deadlineMicros = 30'000'000;
  std::vector<std::string> command{"/usr/bin/tar"};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::RunCaptured(command, options);
}

struct Listed {
  std::string mode, owner, date, time, name;
  unsigned long size = 0;
};

// "-rwxrwxrwt 0/0  1000 2026-12-14 03:20:04 song.txt" lines of tar -tv.
std::vector<Listed> ParseListing(std::string const& text) {
  std::vector<Listed> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    Listed l;
    in >> l.mode >> l.owner >> l.size >> l.date >> l.time;
    in.get();  // the blank before the name
    // Takes the rest of the line, so a name with blanks in it would stay whole.
    std::getline(in, l.name);
    out.push_back(l);
  }
  return out;
}

class TarHeaderTest : public hostdirtest::TempBoot {
 protected:
  // The check follows the base SetUp; skipping here keeps the test body from running on a host
  // without tar.
  void SetUp() override {
    TempBoot::SetUp();
    if (access("/usr/bin/tar", X_OK) != 0) GTEST_SKIP() << "GNU tar is not installed";
  }
  std::string ReadHost(std::string const& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace

TEST_F(TarHeaderTest, TarHeaderUpdateFillsTheFieldsFromTheEntry) {
  DirEntry const song = MakeEntry("SONG    TXT", 1000, kDosStamp);
  TarHeader h;
  h.Update(&song, 1);
  EXPECT_EQ(std::string(h.Name().StringData()), "song.txt");
  // Twelve bytes: 11 octal digits and a blank. 1000 is 1750 in octal.
  EXPECT_EQ(Field(h, 124, 12), std::string("00000001750 "));
  // Eight bytes: six digits, a blank and a zero. The length is passed because the zero would
  // otherwise end the string.
  EXPECT_EQ(Field(h, 100, 8), std::string("001777 \0", 8));
  EXPECT_EQ(Field(h, 108, 8), std::string("000000 \0", 8));
  EXPECT_EQ(Field(h, 116, 8), std::string("000000 \0", 8));
  EXPECT_EQ(Field(h, 136, 12), std::string("15307660144 "));  // 1797218404 in octal
  EXPECT_EQ(h.Buffer()[156], '0');
  EXPECT_EQ(h.Size(), 1000u);
  EXPECT_EQ(h.Mtime(), kUnixStamp);
  // 1000 bytes need two blocks of 512.
  EXPECT_EQ(h.BlockCount(), 2u);
  EXPECT_TRUE(h.IsValid());
  EXPECT_EQ(h.Check(), 0);
  EXPECT_EQ(h.CheckSum(), h.ComputeCheckSum());
  EXPECT_EQ(h.DateTime(), kDosStamp);
  // Everything past the type flag stays zero: the older tar kind, no magic.
  for (int i = 157; i < 512; ++i) ASSERT_EQ(h.Buffer()[i], 0) << "byte " << i;

  // The second argument of Update picks the case of the name: 1 made "SONG" into "song.txt", 0
  // turns "readme" into "README".
  DirEntry const readme = MakeEntry("readme     ", 512, kDosStamp);
  h.Update(&readme, 0);
  EXPECT_EQ(std::string(h.Name().StringData()), "README");  // no dot for a blank extension
  // Exactly 512 bytes fill one block without a spare one, and the empty file below needs none.
  EXPECT_EQ(h.BlockCount(), 1u);
  DirEntry const empty = MakeEntry("EMPTY   BIN", 0, kDosStamp);
  h.Update(&empty, 0);
  EXPECT_EQ(h.BlockCount(), 0u);
  EXPECT_TRUE(h.IsValid());
}

TEST_F(TarHeaderTest, TarHeaderAnyChangedByteInvalidatesAndZeroBlockIsBlank) {
  DirEntry const song = MakeEntry("SONG    TXT", 1000, kDosStamp);
  TarHeader h;
  h.Update(&song, 1);
  ASSERT_TRUE(h.IsValid());
  // Covers the whole block, the checksum field and its closing blank and zero included. Flipping
  // the lowest bit shifts the byte sum by one, and the second flip restores the byte for the next
  // round.
  for (int i = 0; i < TarHeader::kBlockSize; ++i) {
    h.Buffer()[i] ^= 1;
    EXPECT_FALSE(h.IsValid()) << "byte " << i;
    EXPECT_EQ(h.Check(), ERR_DATA_CORRUPTED) << "byte " << i;
    h.Buffer()[i] ^= 1;
  }
  EXPECT_TRUE(h.IsValid());
  EXPECT_FALSE(h.IsBlank());

  // A newly constructed header is a zero block, the kind that ends an archive. Blank and valid
  // exclude each other here.
  TarHeader end;
  EXPECT_TRUE(end.IsBlank());
  EXPECT_FALSE(end.IsValid());  // no checksum to check
  h.Zero();
  EXPECT_TRUE(h.IsBlank());
}

TEST_F(TarHeaderTest, TarHeaderFieldsThatAreNotOctalAreCorruptEvenWithTheRightChecksum) {
  struct Case {
    char const* what;
    int offset;
    char const* text;
    // Given explicitly, since some texts contain zero bytes.
    int length;
  } const cases[] = {
      {"size with a letter", 124, "0000000175x ", 12},
      {"size with an 8", 124, "00000001780 ", 12},
      {"size all blanks", 124, "            ", 12},
      {"size in base 256", 124, "\x80\0\0\0\0\0\0\0\0\0\x03\xe8", 12},
      {"size with a sign", 124, "-0000001750 ", 12},
      {"mtime with a 9", 136, "15307660149 ", 12},
      {"mtime empty", 136, "\0\0\0\0\0\0\0\0\0\0\0\0", 12},
  };
  DirEntry const song = MakeEntry("SONG    TXT", 1000, kDosStamp);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    TarHeader h;
    h.Update(&song, 1);
    std::memcpy(h.Buffer() + c.offset, c.text, c.length);
    // Stores a matching checksum after the damage, so the failure of Check can come only from the
    // field that does not parse.
    ASSERT_EQ(h.CheckSum(h.ComputeCheckSum()), 0);
    EXPECT_EQ(h.CheckSum(), h.ComputeCheckSum());
    EXPECT_EQ(h.Check(), ERR_DATA_CORRUPTED);
    EXPECT_FALSE(h.IsValid());
  }

  // A checksum field that is not octal never matches.
  TarHeader h;
  h.Update(&song, 1);
  std::memcpy(h.Buffer() + 148, "0061x3 \0", 8);
  EXPECT_EQ(h.Check(), ERR_DATA_CORRUPTED);
}

TEST_F(TarHeaderTest, TarHeaderReadersStayInsideAFullBlock) {
  TarHeader h;
  std::memset(h.Buffer(), 'A', TarHeader::kBlockSize);  // no terminator anywhere
  // The name stops at its field's 100 bytes although no zero ends it.
  EXPECT_EQ(std::string(h.Name().StringData()), std::string(100, 'A'));
  // Letters give no octal digits, so the number readers answer 0 and do not fail.
  EXPECT_EQ(h.Size(), 0u);
  EXPECT_EQ(h.Mtime(), 0u);
  EXPECT_EQ(h.Check(), ERR_DATA_CORRUPTED);
  h.Dump();
  // The figure in the bracket is the length found, here the full field.
  EXPECT_EQ(log->Count("name       [100:" + std::string(100, 'A') + "]"), 1);
  EXPECT_EQ(log->Count("prefix     [155:" + std::string(155, 'A') + "]"), 1);
  EXPECT_EQ(log->Count("typeflag   A "), 1);

  // Twelve digits fill the size field without a blank and still read.
  h.Zero();
  std::memcpy(h.Buffer() + 124, "777777777777", 12);
  std::memset(h.Buffer() + 136, '7', 12);
  // The readers take 12 digits, one more than the setters below will write.
  EXPECT_EQ(h.Size(), 0777777777777ul);
  EXPECT_EQ(h.Mtime(), 0777777777777ul);
}

TEST_F(TarHeaderTest, TarHeaderSettersRefuseWhatTheFieldsCannotHold) {
  DirEntry const song = MakeEntry("SONG    TXT", 1000, kDosStamp);
  TarHeader h;
  h.Update(&song, 0);
  // A copy of the full block; the comparison after the refusals shows that a refused value changes
  // no byte, the checksum included.
  std::string const before(reinterpret_cast<char const*>(h.Buffer()), 512);

  EXPECT_EQ(h.Name(std::string(101, 'n').c_str()), B_NAME_TOO_LONG);
  EXPECT_EQ(h.Name(nullptr), B_BAD_VALUE);
  EXPECT_EQ(h.Size(0100000000000ul), B_BAD_VALUE);  // 8 GiB needs 12 digits
  EXPECT_EQ(h.Mtime(~0ul), B_BAD_VALUE);
  EXPECT_EQ(h.Uid(01000000), B_BAD_VALUE);  // more than 6 digits
  EXPECT_EQ(h.Mode(01000000), B_BAD_VALUE);
  // The flag is one octal digit, so 8 is the first value that does not fit.
  EXPECT_EQ(h.Typeflag(8), B_BAD_VALUE);
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(h.Buffer()), 512), before);
  EXPECT_TRUE(h.IsValid());

  // The largest values that fit.
  std::string const longest(100, 'x');
  // 100 characters fill the field and leave no room for a terminator, which the reader has to cope
  // with; 101 were refused above.
  EXPECT_EQ(h.Name(longest.c_str()), 0);
  EXPECT_EQ(std::string(h.Name().StringData()), longest);
  // Eleven sevens, one less than the size refused above.
  EXPECT_EQ(h.Size(077777777777ul), 0);
  EXPECT_EQ(h.Size(), 077777777777ul);
  EXPECT_EQ(h.Gid(0777777), 0);
  EXPECT_EQ(Field(h, 116, 8), std::string("777777 \0", 8));
  EXPECT_EQ(h.Typeflag(5), 0);
  EXPECT_EQ(h.Buffer()[156], '5');
}

TEST_F(TarHeaderTest, TarHeaderDateTimeKeepsToTheDosYears) {
  TarHeader h;
  h.Mtime(kUnixStamp);
  EXPECT_EQ(h.DateTime(), kDosStamp);
  h.Mtime(0);                             // 1970: before the first DOS year
  // The high half is the date: year 0 counted from 1980, month 1 (32) and day 1 give 0x21.
  EXPECT_EQ(h.DateTime(), 0x00210000ul);  // 1 January 1980, 00:00:00
  h.Mtime(077777777777ul);                // the year 4147
  tm last;
  RTXTime::DOS2Time(h.DateTime(), &last);
  // tm_year counts from 1900, so this is 2107, the last year a DOS date can hold. With month 11
  // and day 31 the result is held to its final day.
  EXPECT_EQ(last.tm_year, 207);
  EXPECT_EQ(last.tm_mon, 11);
  EXPECT_EQ(last.tm_mday, 31);
}

TEST_F(TarHeaderTest, TarHeaderDumpLogsEveryField) {
  DirEntry const song = MakeEntry("SONG    TXT", 1000, kDosStamp);
  TarHeader h;
  h.Update(&song, 1);
  h.Dump();
  EXPECT_EQ(log->Count("name       [  8:song.txt]\n"), 1);
  // The stored text is followed by its value in decimal, octal and hexadecimal: 1000, 1750 and
  // 3e8.
  EXPECT_EQ(log->Count("size       00000001750          1000 000000001750 000003e8\n"), 1);
  EXPECT_EQ(log->Count("mode       001777               1023 000000001777 000003ff\n"), 1);
  EXPECT_EQ(log->Count("magic      [  0:]\n"), 1);
  char const* const names[] = {"name",   "mode",     "uid",      "gid",   "size",    "mtime",
                               "chksum", "typeflag", "linkname", "magic", "version", "uname",
                               "gname",  "devmajor", "devminor", "prefix"};
  std::string const text = log->Text();
  size_t at = 0;
  for (char const* n : names) {  // one line each, in the order of the block
    char padded[16];
    // The padding keeps the names apart: "name" is followed by seven blanks, "uname" and "gname"
    // by six, so a search for the first does not match inside the others and the count stays at
    // one.
    snprintf(padded, sizeof padded, "%-10s ", n);
    // Searching from just past the previous match makes a field that is out of order count as
    // missing.
    size_t const found = text.find(padded, at);
    ASSERT_NE(found, std::string::npos) << n;
    EXPECT_EQ(log->Count(padded), 1) << n;
    at = found + 1;
  }
}

TEST_F(TarHeaderTest, TarHeaderArchiveOfOurHeadersIsListedAndExtractedByGnuTar) {
  struct File {
    char const* name11;
    std::string data;
    char const* listed;
  } const files[] = {
      {"SONG    TXT", std::string(1000, 's'), "song.txt"},
      {"TAKE01  WAV", std::string(512, 't'), "take01.wav"},
      {"EMPTY      ", std::string(), "empty"},
  };
  std::string archive;
  for (auto const& f : files) {
    DirEntry const e = MakeEntry(f.name11, f.data.size(), kDosStamp);
    TarHeader h;
    h.Update(&e, 1);
    archive.append(reinterpret_cast<char const*>(h.Buffer()), 512);
    std::string data = f.data;
    // Pads the data with zeros to whole blocks: 1000 bytes become 1024, 512 stay and an empty file
    // adds nothing.
    data.resize(h.BlockCount() * 512, '\0');
    archive += data;
  }
  // A name that fills its whole field, without a terminator.
  std::string const longest(100, 'L');
  {
    TarHeader h;
    // The date is the high half of the stamp with the day in its lowest bits, so taking off
    // 0x10000 turns the 14th into the 13th.
    DirEntry const e = MakeEntry("X          ", 3, kDosStamp - 0x10000);  // a day earlier
    h.Update(&e, 1);
    ASSERT_EQ(h.Name(longest.c_str()), 0);
    // Name changes the block without renewing the checksum, so it has to be stored again or the
    // header would not be valid.
    ASSERT_EQ(h.CheckSum(h.ComputeCheckSum()), 0);
    archive.append(reinterpret_cast<char const*>(h.Buffer()), 512);
    archive += std::string("abc") + std::string(509, '\0');
  }
  // Two zero blocks close a tar archive.
  archive += std::string(1024, '\0');  // the end of the archive
  std::string const path = Host("home/ours.tar");
  std::ofstream(path, std::ios::binary) << archive;

  // Full time adds the seconds to the listing, and numeric owners give "0/0" where tar might
  // otherwise print names.
  platform::RunResult listed = Tar({"--utc", "--full-time", "--numeric-owner", "-tvf", path});
  ASSERT_TRUE(listed.Succeeded()) << listed.errors;
  // Tar can succeed and still print a complaint, so its error output has to be empty as well.
  EXPECT_EQ(listed.errors, "");
  std::vector<Listed> const rows = ParseListing(listed.output);
  ASSERT_EQ(rows.size(), 4u) << listed.output;
  // Covers the three entries of the table; the long name is the fourth row and is checked below
  // with its own date.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i].listed);
    EXPECT_EQ(rows[i].name, files[i].listed);
    EXPECT_EQ(rows[i].size, files[i].data.size());
    EXPECT_EQ(rows[i].mode, "-rwxrwxrwt");  // 1777
    EXPECT_EQ(rows[i].owner, "0/0");
    EXPECT_EQ(rows[i].date, "2026-12-14");
    EXPECT_EQ(rows[i].time, "03:20:04");
  }
  EXPECT_EQ(rows[3].name, longest);
  EXPECT_EQ(rows[3].size, 3u);
  EXPECT_EQ(rows[3].date, "2026-12-13");

  // The data lands where the block counts say.
  std::string const out = Host("home/out");
  std::filesystem::create_directories(out);
  platform::RunResult extracted = Tar({"-xf", path, "-C", out});
  ASSERT_TRUE(extracted.Succeeded()) << extracted.errors;
  // Tar finds a header by skipping the data blocks before it, so a wrong padding would spoil the
  // files that follow.
  for (auto const& f : files) EXPECT_EQ(ReadHost(out + "/" + f.listed), f.data) << f.listed;
  EXPECT_EQ(ReadHost(out + "/" + longest), "abc");
}

TEST_F(TarHeaderTest, TarHeaderReadsTheHeadersGnuTarWrites) {
  std::string const in = Host("home/in");
  std::filesystem::create_directories(in);
  std::ofstream(in + "/a.txt", std::ios::binary) << std::string(1000, 'a');
  std::ofstream(in + "/take.wav", std::ios::binary) << std::string(1536, 'w');
  std::ofstream(in + "/none", std::ios::binary) << "";
  // In the order in which the names are given to tar, since the archive is walked in step with
  // this table.
  struct Expect {
    char const* name;
    unsigned long size, blocks;
  } const expected[] = {{"a.txt", 1000, 2}, {"take.wav", 1536, 3}, {"none", 0, 0}};

  // These formats differ in what follows the link name, such as the magic, and v7 has none. The
  // readers must accept them alike.
  for (char const* format : {"ustar", "v7", "gnu"}) {
    SCOPED_TRACE(format);
    std::string const path = Host(std::string("home/") + format + ".tar");
    // Time, owner and mode are fixed on the command line, so the headers do not depend on the
    // files just created.
    platform::RunResult made =
        Tar({std::string("--format=") + format, "--mtime=@" + std::to_string(kUnixStamp),
             "--owner=0", "--group=0", "--numeric-owner", "--mode=0644", "-cf", path, "-C", in,
             "a.txt", "take.wav", "none"});
    ASSERT_TRUE(made.Succeeded()) << made.errors;
    std::string const archive = ReadHost(path);

    size_t at = 0;
    for (auto const& e : expected) {
      SCOPED_TRACE(e.name);
      // Checked before the copy, so a wrong block count in an earlier header cannot make it read
      // past the archive.
      ASSERT_LE(at + 512, archive.size());
      TarHeader h;
      std::memcpy(h.Buffer(), archive.data() + at, 512);
      EXPECT_EQ(h.Check(), 0);
      EXPECT_TRUE(h.IsValid());
      EXPECT_FALSE(h.IsBlank());
      EXPECT_EQ(std::string(h.Name().StringData()), e.name);
      EXPECT_EQ(h.Size(), e.size);
      EXPECT_EQ(h.BlockCount(), e.blocks);
      EXPECT_EQ(h.Mtime(), kUnixStamp);
      EXPECT_EQ(h.DateTime(), kDosStamp);
      // Skips the header and its data: from 0 to 1536 after a.txt, to 3584 after take.wav and to
      // 4096 after the empty file.
      at += 512 * (1 + h.BlockCount());
    }
    TarHeader end;
    ASSERT_LE(at + 512, archive.size());
    std::memcpy(end.Buffer(), archive.data() + at, 512);
    // Landing on a zero block confirms that the block counts added up over the three entries.
    EXPECT_TRUE(end.IsBlank());
  }
}

}  // namespace tar_header_test
