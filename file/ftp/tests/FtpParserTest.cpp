// The parsers of outside text: MLST fact lines, MDTM times, long listings
// of the kinds pyftpdlib and vsftpd send, MLSD listings; the file list's
// sort orders; and the feature texts of a connection record.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "file/ftp/FtpLibrary.h"

namespace ftp_parser_test {

namespace {

// The caller owns the lines of the returned list and ends with DisposeLineListContents.
TextLineList Lines(std::vector<char const*> const& texts) {
  TextLineList list;
  InitLineList(&list);
  for (char const* t : texts) AddLine(&list, t);
  return list;
}

// Copies the names in the order of the next links, so the result shows the list's order and
// outlives its disposal.
std::vector<std::string> Names(RemoteFileList const& list) {
  std::vector<std::string> names;
  for (RemoteFileEntry* e = list.first; e != nullptr; e = e->next) names.push_back(e->relativeName);
  return names;
}

}  // namespace

TEST(FtpParsers, MlstFactLines) {
  MlstFactSet item;
  ASSERT_EQ(
      UnMlsT(nullptr, "type=file;size=1024;modify=20040526120000;UNIX.mode=644; take 1.wav", &item),
      0);
  EXPECT_EQ(item.typeFact, '-');
  EXPECT_EQ(item.sizeFact, 1024);
  EXPECT_EQ(item.modifyFact, 1085572800);
  // 644 in decimal is 01204 in octal, so the mask 0777 leaves 0204 and not 0644.
  EXPECT_EQ(item.mode, 644 & 0777);  // 644 read as decimal
  EXPECT_STREQ(item.name, "take 1.wav");

  // item still holds the facts of the first line, so the sizeFact of -1 below shows that a fact
  // the line does not give is reset, not carried over.
  ASSERT_EQ(UnMlsT(nullptr, " Type=dir;UNIX.mode=0755;perm=el;UNIX.owner=ftp; songs", &item), 0);
  EXPECT_EQ(item.typeFact, 'd');
  EXPECT_EQ(item.mode, 0755);  // a leading zero: octal
  EXPECT_STREQ(item.permFact, "el");
  EXPECT_STREQ(item.owner, "ftp");
  EXPECT_EQ(item.sizeFact, -1);

  ASSERT_EQ(UnMlsT(nullptr, "size=5 the name", &item), 0);  // a blank ends the facts
  EXPECT_STREQ(item.name, "the name");
  EXPECT_EQ(item.sizeFact, 5);

  // -2 marks a well-formed line for the listed directory itself or its parent; -1 marks a line
  // that cannot be used: an unknown type, no facts, no name after them, or a blank before the
  // first equals sign.
  struct Bad {
    char const* line;
    int result;
  } const bad[] = {
      {"type=cdir; .", -2}, {"type=pdir; ..", -2}, {"type=socket; s", -1},
      {"nofacts", -1},      {"type=file", -1},     {"ty pe=file; x", -1},
  };
  for (Bad const& b : bad) EXPECT_EQ(UnMlsT(nullptr, b.line, &item), b.result) << b.line;
  // A name this long is refused, not cut: a shortened name would mean another file.
  std::string const huge = "type=file; " + std::string(1100, 'n');
  EXPECT_EQ(UnMlsT(nullptr, huge.c_str(), &item), -1);
}

TEST(FtpParsers, MdtmTimesAreUtcInEveryZone) {
  char const* const saved = getenv("TZ");
  // setenv may change or free the text getenv returned, so it is copied first; after that saved is
  // only compared with null.
  std::string const before = saved != nullptr ? saved : "";
  // POSIX zone texts count westward: EST5EDT is five hours behind UTC, JST-9 nine ahead. The same
  // expected numbers for all of them show that local time has no part in the result.
  for (char const* zone : {"UTC0", "EST5EDT", "JST-9", "NZST-12NZDT"}) {
    setenv("TZ", zone, 1);
    tzset();
    EXPECT_EQ(UnMDTMDate("20040526120000"), 1085572800) << zone;
    // The year is written as 19 and then 100, the years since 1900, which makes 15 digits instead
    // of 14. 1900 + 100 is 2000, so the time is 31 January 2000, 23:59:59.
    EXPECT_EQ(UnMDTMDate("191000131235959"), 949363199) << zone;  // the year-2000 bug
  }
  // The checks above are EXPECTs, which do not leave the test, so the zone is put back even when
  // one fails.
  if (saved != nullptr)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(UnMDTMDate("2004"), -1);
  EXPECT_EQ(UnMDTMDate("20041326120000"), -1);
  EXPECT_EQ(UnMDTMDate(nullptr), -1);
}

// A time broken down in UTC and in the machine's zone; 0 is now, and no
// place to put it gives none.
TEST(FtpParsers, TimesBreakDownInUtcAndInTheLocalZone) {
  char const* const saved = getenv("TZ");
  std::string const before = saved != nullptr ? saved : "";
  setenv("TZ", "JST-9", 1);
  tzset();
  tm t{};
  ASSERT_EQ(Gmtime(1085572800, &t), &t);
  // tm_year counts from 1900, so 104 is 2004.
  EXPECT_EQ(t.tm_year, 104);
  EXPECT_EQ(t.tm_mday, 26);
  EXPECT_EQ(t.tm_hour, 12);
  ASSERT_EQ(Localtime(1085572800, &t), &t);
  EXPECT_EQ(t.tm_hour, 21);
  time_t const now = time(nullptr);
  ASSERT_EQ(Gmtime(0, &t), &t);
  // timegm turns the UTC fields back into seconds. now was read before the call, so the result may
  // be equal or later but not earlier.
  EXPECT_GE(timegm(&t), now);
  EXPECT_EQ(Gmtime(1085572800, nullptr), nullptr);
  EXPECT_EQ(Localtime(1085572800, nullptr), nullptr);
  if (saved != nullptr)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(FtpParsers, LongListingsOfBothServers) {
  time_t const now = 1765843200;  // 16 Dec 2025 00:00 UTC
  // Five entries come out of these lines. The device, the total line and "." are passed over; the
  // heading "sub:" is no entry but goes in front of the name below it.
  TextLineList lines = Lines({
      // vsftpd
      "drwxr-xr-x    2 0        0            4096 Dec 16  2024 songs",
      "-rw-r--r--    1 0        0         1048576 Nov 02 09:05 take 1.wav",
      "lrwxrwxrwx    1 0        0               9 Jan 03 10:00 last -> take1.wav",
      // pyftpdlib
      "-rw-r--r--   1 engineer engineer        0 Jun 30 23:59 empty.txt",
      "crw-rw-rw-   1 root     root       1,   3 Jan 01  2020 null",
      "total 12",
      "drwxr-xr-x   2 0        0            4096 Dec 16 09:05 .",
      "sub:",
      "-rw-r--r--   1 0        0              42 Mar 01  2023 inner.txt",
  });
  RemoteFileList list;
  // The clock is the parser's own: use its result's times relative to now.
  ASSERT_EQ(UnLslR(nullptr, &list, &lines, 0), 5);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"songs", "take 1.wav", "last", "empty.txt",
                                                   "sub/inner.txt"}));
  RemoteFileEntry const* songs = list.first;
  EXPECT_EQ(songs->type, 'd');
  EXPECT_STREQ(songs->listingPrefix, "drwxr-xr-x    2 0        0");
  RemoteFileEntry const* take = songs->next;
  EXPECT_EQ(take->type, '-');
  EXPECT_EQ(take->size, 1048576);
  RemoteFileEntry const* link = take->next;
  EXPECT_EQ(link->type, 'l');
  EXPECT_STREQ(link->linkTarget, "take1.wav");
  EXPECT_EQ(list.last->size, 42);
  EXPECT_EQ(list.last->modifyTime, 1677628800);  // 1 Mar 2023 UTC
  DisposeFileInfoListContents(&list);
  DisposeLineListContents(&lines);

  // A date without a year lies within half a year of now.
  char line[] = "-rw-r--r-- 1 a b 10 Dec 20 10:00 x";
  char name[64], target[64], prefix[64];
  long long size;
  time_t when;
  int type;
  // The clock passed in is 15 Jan 2026. In 2026, 20 December would lie eleven months ahead, so the
  // year before is taken.
  ASSERT_EQ(UnLslRLine(line, "", name, sizeof name, target, sizeof target, prefix, sizeof prefix,
                       &size, &when, now + 30 * 86400, 2026, &type),
            0);
  EXPECT_EQ(when, 1766224800);  // 20 Dec 2025 10:00, not 2026
  // A device line has two numbers, here 8 and 0, in place of a size, and is refused.
  char device[] = "brw-rw---- 1 root disk 8, 0 Jan 01 2020 sda";
  EXPECT_EQ(UnLslRLine(device, "", name, sizeof name, target, sizeof target, prefix, sizeof prefix,
                       &size, &when, now, 2025, &type),
            -1);
  // Unreadable lines are passed over as long as others can be read; a listing with no readable
  // line at all is an error.
  TextLineList junk = Lines({"garbage line", "550 no"});
  EXPECT_EQ(UnLslR(nullptr, &list, &junk, 0), -1);
  DisposeLineListContents(&junk);
}

TEST(FtpParsers, DosListingsOfAMicrosoftServer) {
  // Years come with two or four digits, and hours run to 12: 12:16AM is 00:16 and 12:05PM is
  // 12:05. XM is neither half of the day, so the last line is dropped and three entries remain.
  TextLineList lines = Lines({
      "04-27-00  09:09PM       <DIR>          licensed",
      "07-18-98  12:16AM              1,024 read me.txt",
      "12-31-2024  12:05PM  <JUNCTION>  link",
      "01-02-03  10:00XM  5 bad",
  });
  RemoteFileList list;
  ASSERT_EQ(UnLslR(nullptr, &list, &lines, kServerTypeMicrosoftFTP), 3);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"licensed", "read me.txt", "link"}));
  RemoteFileEntry const* dir = list.first;
  EXPECT_EQ(dir->type, 'd');
  EXPECT_EQ(dir->modifyTime, 956869740);  // 27 Apr 2000 21:09: "00" is 2000
  // A DOS line gives no mode or owner, so a text in the form of a long listing stands in for them.
  EXPECT_STREQ(dir->listingPrefix, "d---------   1 ftpuser  ftpusers");
  RemoteFileEntry const* file = dir->next;
  EXPECT_EQ(file->size, 1024);
  EXPECT_EQ(file->modifyTime, 900720960);        // 18 Jul 1998 00:16: "98" is 1998
  EXPECT_EQ(list.last->modifyTime, 1735646700);  // 31 Dec 2024 12:05
  DisposeFileInfoListContents(&list);
  // Other servers' listings are not read as DOS lines.
  EXPECT_EQ(UnLslR(nullptr, &list, &lines, kServerTypeUnknown), -1);
  DisposeLineListContents(&lines);
}

TEST(FtpParsers, MlsdListings) {
  // The cdir line and the name that climbs out through ../ are left out, and the call still
  // succeeds with the two others.
  TextLineList lines = Lines({
      "type=cdir;perm=elcmp;modify=20250101000000; .",
      "type=dir;perm=elcmp;modify=20250101000000; songs",
      "type=file;size=9;perm=r;modify=20250102030405;UNIX.mode=0640;UNIX.owner=ftp;UNIX.group=ftp; "
      "a.wav",
      "type=file;size=1; ../escape",
  });
  RemoteFileList list;
  ASSERT_EQ(UnMlsD(nullptr, &list, &lines), 2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"songs", "a.wav"}));
  EXPECT_EQ(list.first->type, 'd');
  // songs gives no UNIX.mode, owner or group: the prefix shows rights for the owner alone and
  // blanks for the names. The 0640 of a.wav becomes rw-r-----.
  EXPECT_STREQ(list.first->listingPrefix, "drwx------            ");
  EXPECT_STREQ(list.last->listingPrefix, "-rw-r-----   ftp      ftp");
  EXPECT_EQ(list.last->size, 9);
  EXPECT_EQ(list.last->modifyTime, 1735787045);
  DisposeFileInfoListContents(&list);
  DisposeLineListContents(&lines);
}

TEST(FtpParsers, SortOrders) {
  RemoteFileList list;
  InitFileInfoList(&list);
  // Name, time and size each put these files in a different order, so a sort by the wrong key is
  // noticed.
  struct {
    char const* name;
    long long size;
    time_t time;
  } const files[] = {{"b/x", 30, 100}, {"a", 10, 300}, {"c", 20, 200}};
  for (auto const& f : files) {
    // The entry lives for one turn of the loop, so the checks below hold only if the list does not
    // keep its address.
    RemoteFileEntry e;
    InitFileInfo(&e);
    e.relativeName = const_cast<char*>(f.name);
    e.size = f.size;
    e.modifyTime = f.time;
    AddFileInfo(&list, &e);
  }
  // For time and size, 'a' puts the newest or largest first and 'd' turns that round. Key 'b' goes
  // by the part after the last slash, so b/x sorts as x, behind c.
  struct Case {
    int key, order;
    std::vector<std::string> names;
  } const cases[] = {
      {'n', 'a', {"a", "b/x", "c"}}, {'n', 'd', {"c", "b/x", "a"}}, {'t', 'a', {"a", "c", "b/x"}},
      {'t', 'd', {"b/x", "c", "a"}}, {'s', 'a', {"b/x", "c", "a"}}, {'s', 'd', {"a", "c", "b/x"}},
      {'b', 'a', {"a", "c", "b/x"}},
  };
  // Each sort starts from the order the last one left. Names follows only the next links, so the
  // two ends are checked separately.
  for (Case const& c : cases) {
    SortFileInfoList(&list, c.key, c.order);
    EXPECT_EQ(Names(list), c.names) << static_cast<char>(c.key) << static_cast<char>(c.order);
    EXPECT_EQ(list.last->next, nullptr);
    EXPECT_EQ(list.first->prev, nullptr);
  }
  DisposeFileInfoListContents(&list);
}

TEST(FtpParsers, PathsAndExtensions) {
  // A backslash parts components as a slash does, and three dots count like two.
  for (char const* path : {"..", "../a", "a/../b", "a/..", "a\\...\\b"})
    EXPECT_TRUE(PathContainsIntermediateDotDotSubDir(path)) << path;
  // Dots that are just part of a longer name do not count.
  for (char const* path : {"a..b", "..a", "a/.b", ".", "a/b..", ""})
    EXPECT_FALSE(PathContainsIntermediateDotDotSubDir(path)) << path;

  char const* list = "|.txt|.htm|";
  EXPECT_TRUE(FilenameExtensionIndicatesASCII("notes/README.TXT", list));
  // Only the last extension is looked up, here .gz.
  EXPECT_FALSE(FilenameExtensionIndicatesASCII("backup.tar.gz", list));
  EXPECT_FALSE(FilenameExtensionIndicatesASCII(".txt", list));  // a leading dot is no extension
  EXPECT_FALSE(FilenameExtensionIndicatesASCII("a.txt/b", list));
  // The extension is in the list, yet its 13 letters are too long for a match.
  EXPECT_FALSE(FilenameExtensionIndicatesASCII("a.abcdefghijklm", "|.abcdefghijklm|"));
}

TEST(FtpParsers, FeatureTexts) {
  struct Case {
    char const* text;
    int value;
  } const values[] = {{"", 0},   {"  yes", 1}, {"No", 0},  {"true", 1}, {"f", 0},
                      {"on", 1}, {"off", 0},   {"42", 42}, {"-3", -3}};
  for (Case const& v : values) EXPECT_EQ(StrToBoolOrInt(v.text), v.value) << v.text;

  FtpLibraryRecord library;
  FtpConnectionRecord c;
  ASSERT_EQ(FTPInitLibrary(&library), 0);
  ASSERT_EQ(FTPInitConnectionInfo(&library, &c, 1024), 0);
  // Commas, blanks, semicolons, line ends and tabs all part the entries. A use or has in front is
  // ignored, "!" means 0, and a bare name means 1.
  c.featureOverrideText = "usePASV=no, !MLST;SIZE\nhasREST=0\tunknown=1";
  FTPManualOverrideFeatures(&c);
  EXPECT_EQ(c.canPasv, 0);
  EXPECT_EQ(c.canMlst, 0);
  EXPECT_EQ(c.canSize, 1);
  EXPECT_EQ(c.canRest, 0);
  EXPECT_EQ(c.canMdtm, -1);  // not named: untouched

  FTPExamineMlstFeatures(&c, "Type*;Size*;Modify*;UNIX.mode;");
  EXPECT_EQ(c.mlstFactMask, kMlsOptType | kMlsOptSize | kMlsOptModify | kMlsOptUNIXmode);
  // The second call builds the mask afresh: the four facts of the first are gone from it.
  FTPExamineMlstFeatures(&c, "OS.UNIX.gid;perm");
  EXPECT_EQ(c.mlstFactMask, kMlsOptUNIXgid | kMlsOptPerm);
}

}  // namespace ftp_parser_test
