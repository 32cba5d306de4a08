// The listing parser fed as a data connection feeds it: bytes in pieces,
// lines ended by CR LF, detailed lines found with the names of the name
// listing before them.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "remfold/ftp/DirectoryTransfer.h"

namespace listing_parser_test {

namespace {

// The name and target are kept as strings of their own, so a test can compare them after the whole
// listing has been fed.
struct Received {
  std::string name;
  std::string target;  // "(none)" without one
  uint32 mode;
  int64 size;
  time_t time;
};

// Keeps what the parser delivers, in order, and checks the owner and group ids on each entry,
// since a listing's owner names are expected to come out as 0.
class Recorder : public DirectoryEntryListener {
 public:
  int EntryReceived(DirectoryEntry* entry, const char* name, const char* linkTarget) override {
    entries.push_back({name, linkTarget != nullptr ? linkTarget : "(none)", entry->mode,
                       entry->size, entry->modificationTime});
    EXPECT_EQ(entry->uid, 0);
    EXPECT_EQ(entry->gid, 0);
    // The entry is recorded before the refusal, so a refused entry still counts among the
    // delivered ones.
    return refuse;
  }
  std::vector<Received> entries;
  int refuse = 0;
};

// Feeds a listing through a transfer thread one byte-run at a time; the
// result is what the transfer loop sees (size when every line was taken).
ssize_t Feed(DirectoryTransferThread& t, const std::string& bytes, size_t piece = 7) {
  ssize_t taken = 0;
  // Pieces of 7 bytes cut through fields and line ends, so the parser has to carry an unfinished
  // line from one Write to the next.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::string const part = bytes.substr(at, piece);
    ssize_t const n = t.Write(part.data(), part.size());
    taken += n;
    // A short count or a negative result ends the feed. Either way the sum stays below the
    // listing's size: 7 bytes taken and then -1 give 6.
    if (n != ssize_t(part.size())) return taken;
  }
  return taken;
}

NameList Names(std::initializer_list<const char*> names) {
  NameList list;
  for (const char* n : names) list.EntryNameReceived(n);
  return list;
}

// The month counts from 0 as in tm_mon, so Local(2021, 2, 5, 0, 0) is 5 March 2021. mktime reads
// the fields in the process's time zone.
time_t Local(int year, int month, int day, int hour, int minute) {
  tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = 0;
  return mktime(&t);
}

TEST(ListingParser, DetailedLinesOfBothServersWithTheirNames) {
  // vsftpd and pyftpdlib both write the long Unix layout; names with blanks
  // are found through the name list, at the column found on the line before.
  std::string const listing =
      "total 12\r\n"
      "drwxr-xr-x+ 2 ftp ftp 4096 Jan 02 10:00 acl dir\r\n"
      "drwxr-xr-x   2 ftp      ftp          4096 Mar 05  2021 Audio Files\r\n"
      "-rw-r--r--   1 ftp      ftp       1048576 Dec 31 23:59 two  blanks.wav\r\n"
      "-rw-r--r--   1 ftp      ftp            10 Jan  2 10:00  leading.txt\r\n"
      "-rw-r--r--   1 ftp      ftp            10 Jan  2 10:00  padded.txt\r\n"
      "-rw-r--r--   1 ftp      ftp            10 Jan  2 10:00 not listed\r\n"
      "drwxr-xr-x   1 ftp      ftp             0 Feb  1  1999 unlisted dir\r\n"
      "lrwxrwxrwx 1 u g 7 Jan 2 10:00 docs -> /x/docs\r\n"
      "-rw-r--r--   1 ftp      ftp    3000000000 Jul 14  2020 huge\r\n"
      "crw-rw-rw-   1 root     root     1,   3 Jan  2 10:00 null\r\n";
  // "not listed" and "unlisted dir" are absent here on purpose: the file is then dropped and the
  // directory is still delivered. "acl dir" and "null" are named and yet expected to give no
  // entry.
  NameList names = Names({"Audio Files", "two  blanks.wav", " leading.txt", "docs", "huge", "null",
                          "padded.txt", "acl dir"});
  Recorder recorder;
  DirectoryTransferThread t(&recorder);
  t.SetNameList(&names);
  // Years count from 1900, so this is 124. Lines with a time of day and no year take it, which
  // keeps the expected times independent of the clock.
  t.SetCurrentYear(2024 - 1900);
  ASSERT_EQ(Feed(t, listing), ssize_t(listing.size()));

  // Seven of the eleven lines arrive. The skipped ones still count as taken, or Feed would have
  // returned less than the full size.
  ASSERT_EQ(recorder.entries.size(), 7u);
  EXPECT_EQ(recorder.entries[0].name, "Audio Files");
  EXPECT_EQ(recorder.entries[0].mode, 0x4000u | 0755u);
  // A line that shows a year has no time of day and is read as midnight.
  EXPECT_EQ(recorder.entries[0].time, Local(2021, 2, 5, 0, 0));
  EXPECT_EQ(recorder.entries[1].name, "two  blanks.wav");
  EXPECT_EQ(recorder.entries[1].mode, 0x8000u | 0644u);
  EXPECT_EQ(recorder.entries[1].size, 1048576);
  EXPECT_EQ(recorder.entries[1].time, Local(2024, 11, 31, 23, 59));
  // This line and the next have the same two blanks after the time. Only the name list tells
  // whether the second one belongs to the name.
  EXPECT_EQ(recorder.entries[2].name, " leading.txt");  // the name's own blank stays
  EXPECT_EQ(recorder.entries[3].name, "padded.txt");    // a blank before the name goes
  EXPECT_EQ(recorder.entries[4].name, "unlisted dir");  // a directory comes anyway
  EXPECT_EQ(recorder.entries[4].time, Local(1999, 1, 1, 0, 0));
  EXPECT_EQ(recorder.entries[5].name, "docs");
  EXPECT_EQ(recorder.entries[5].target, "/x/docs");
  EXPECT_EQ(recorder.entries[5].mode, 0xA000u | 0777u);
  EXPECT_EQ(recorder.entries[6].name, "huge");
  // 3000000000 does not fit in 31 bits and is capped at the largest such value, although the field
  // is an int64.
  EXPECT_EQ(recorder.entries[6].size, 2147483647);
}

TEST(ListingParser, WithoutANameListNamesRunToTheEndAndLinksAreSkipped) {
  std::string const listing =
      "-rw-r--r-- 1 u g 5 Jan 2 10:00 a  b\r\n"
      "lrwxrwxrwx 1 u g 7 Jan 2 10:00 docs -> /x/docs\r\n"
      "srwxrwxrwx 1 u g 0 Jan 2 10:00 socket\r\n";
  // An empty list differs from one that lacks a name: the file below is delivered under the rest
  // of its line, where a filled list would drop it.
  NameList empty;
  Recorder recorder;
  DirectoryTransferThread t(&recorder);
  t.SetNameList(&empty);
  ASSERT_EQ(Feed(t, listing), ssize_t(listing.size()));
  ASSERT_EQ(recorder.entries.size(), 1u);
  EXPECT_EQ(recorder.entries[0].name, "a  b");
  EXPECT_EQ(recorder.entries[0].target, "(none)");
}

TEST(ListingParser, NamesAreDecodedToTheLocalForm) {
  std::string const listing = "-rw-r--r-- 1 u g 5 Jan 2 10:00 a:b@c\\d\r\n";
  Recorder recorder;
  DirectoryTransferThread t(&recorder);
  ASSERT_EQ(Feed(t, listing), ssize_t(listing.size()));
  ASSERT_EQ(recorder.entries.size(), 1u);
  // On the wire the name is a:b@c\d. The colon becomes \c, the at sign \a, and the backslash is
  // doubled.
  EXPECT_EQ(recorder.entries[0].name, "a\\cb\\ac\\\\d");
}

TEST(ListingParser, AmigaFilesLoseTheirExecuteBits) {
  std::string const listing = "-rwxr-xr-x 1 u g 5 Jan 2 10:00 tool\r\n";
  Recorder recorder;
  DirectoryTransferThread t(&recorder);
  t.SetHostType(kAmigaHost);
  ASSERT_EQ(Feed(t, listing), ssize_t(listing.size()));
  ASSERT_EQ(recorder.entries.size(), 1u);
  // 0755 without its three execute bits is 0644; the file type bits stay.
  EXPECT_EQ(recorder.entries[0].mode, 0x8000u | 0644u);
}

TEST(ListingParser, MalformedLinesAndRefusalsStopTheListing) {
  struct Case {
    const char* what;
    std::string listing;
    int refuse;
    size_t delivered;
  };
  // With "empty line", a is delivered and b, after the gap, is not. With "listener refuses", the
  // one delivered entry is the refused one.
  Case const cases[] = {
      {"empty line", "-rw-r--r-- 1 u g 5 Jan 2 10:00 a\r\n\r\n-rw-r--r-- 1 u g 5 Jan 2 10:00 b\r\n",
       0, 1},
      {"blank line", "   \r\n", 0, 0},
      {"fields missing", "-rw-r--r-- 1 u g 5 Jan\r\n", 0, 0},
      {"no name", "-rw-r--r-- 1 u g 5 Jan 2 10:00\r\n", 0, 0},
      {"listener refuses",
       "-rw-r--r-- 1 u g 5 Jan 2 10:00 a\r\n-rw-r--r-- 1 u g 5 Jan 2 10:00 b\r\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder recorder;
    recorder.refuse = c.refuse;
    DirectoryTransferThread t(&recorder);
    // The whole listing goes in as one piece, so a stop must show in the result of a single Write.
    // Any smaller value passes, negative ones included.
    EXPECT_LT(Feed(t, c.listing, c.listing.size()), ssize_t(c.listing.size()));
    EXPECT_EQ(recorder.entries.size(), c.delivered);
  }
}

TEST(ListingParser, NameListingDeliversLinesAsSentAndSorts) {
  NameList names;
  DirectoryTransferThread t(&names);
  std::string const listing = "b file\r\na:c\r\n\r\nlast without end";
  ASSERT_EQ(Feed(t, listing), ssize_t(listing.size()));
  // An empty line is a name here and sorts first. The tail without a line end is counted as taken
  // but never delivered, and "a:c" stays undecoded.
  std::vector<std::string> const expected = {"", "a:c", "b file"};
  EXPECT_EQ(names.Names(), expected);
}

TEST(ListingParser, MonthsAndPermissionTriples) {
  EXPECT_EQ(DirectoryTransferThread::Month("Dec"), 11);
  // Matching is exact in case and length. An unknown month gives 0, which is also January's index,
  // so the result cannot signal an error.
  EXPECT_EQ(DirectoryTransferThread::Month("dec"), 0);
  EXPECT_EQ(DirectoryTransferThread::Month("Decem"), 0);
  // s, t, S and T are no execute bit; an unknown type gives 0.
  EXPECT_EQ(DirectoryTransferThread::Mode("-rwsr-Sr-t", kOrdinaryHost), 0x8000u | 0644u);
  // The unknown type clears the permissions too, which would otherwise be 0644.
  EXPECT_EQ(DirectoryTransferThread::Mode("prw-r--r--", kOrdinaryHost), 0u);
}

}  // namespace

}  // namespace listing_parser_test
