// Host folders on real files of a private machine root.
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "file/filelib/host/BeDirEntry.h"
#include "file/filelib/host/BeDirectory.h"
#include "file/filelib/tests/HostDirectoryFixture.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/ProcessState.h"
#include "platform/kernel/Errors.h"
#include "platform/storage/Node.h"

namespace host_directory_test {

using hostdirtest::FileErrorOf;

namespace fs = std::filesystem;

namespace {

using testsupport::AsOrdinaryUser;

// Root passes permission checks, so the expected refusals would not occur and the test is skipped
// instead. GTEST_SKIP returns from the function it stands in, so the macro belongs in the test
// body itself and not in a helper.
#define SKIP_UNLESS_ORDINARY(user)                                 \
  if (!(user).Ok())                                                \
  GTEST_SKIP() << "running as root without the right to drop it: " \
                  "folder permissions cannot be tested here"

// Attribute types travel with the attributes, and the copy test checks that the type arrives
// unchanged.
constexpr uint32 kTextType = 0x43535452;  // 'CSTR'
constexpr uint32 kRawType = 0x52415754;   // 'RAWT'

// Gives the expectations a type that gtest compares and prints by content.
std::string S(ZString const& z) { return std::string(z.StringData()); }

// Adds two helpers to the private machine root. Walk runs one complete enumeration, from InitEnum
// through GetNextEntry to EndEnum, and HostSize asks the host directly for sizes that differ
// between file systems.
class HostDirectoryTest : public hostdirtest::TempBoot {
 protected:
  // Every entry the enumeration of a kind delivers, as "name:kind:size".
  std::vector<std::string> Walk(BeDirectory& d, BeDirectory::BEntryType kind) {
    std::vector<std::string> out;
    d.InitEnum(kind);
    ZString name;
    BeDirectory::BEntryType found;
    long long size;
    while (d.GetNextEntry(name, found, size))
      out.push_back(S(name) + ":" + std::to_string(found) + ":" + std::to_string(size));
    d.EndEnum();
    // A host folder delivers its entries in no fixed order, so the list is sorted before it is
    // compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  long long HostSize(std::string const& rel) {
    struct stat st;
    // With lstat a link reports its own size and not that of the file it names, which is what the
    // enumeration is expected to deliver.
    lstat(Host(rel).c_str(), &st);
    return st.st_size;
  }
};

}  // namespace

// These functions work on the text alone, and none of the paths needs to exist. A folder that has
// been set ends in exactly one slash, whether or not the caller gave one.
TEST_F(HostDirectoryTest, HostDirectoryPathTexts) {
  BeDirectory d;
  EXPECT_EQ(S(d.GetDirectory()), "");
  d.SetDirectory("/boot/home");
  EXPECT_EQ(S(d.GetDirectory()), "/boot/home/");
  d.SetDirectory("/boot/home/");
  EXPECT_EQ(S(d.GetDirectory()), "/boot/home/");
  d.SetDirectory("");
  EXPECT_EQ(S(d.GetDirectory()), "/");
  d.SetDirectory("/boot/");
  // The slash at the front of the appended part merges with the one already at the end, so no
  // double slash appears and the part does not start again from the root.
  d.Append("/sub");
  EXPECT_EQ(S(d.GetDirectory()), "/boot/sub/");
  d.Append("a/b/");
  EXPECT_EQ(S(d.GetDirectory()), "/boot/sub/a/b/");
  EXPECT_EQ(S(BeDirectory("/boot/x").GetDirectory()), "/boot/x/");

  struct Case {
    char const* path;
    char const *dirPart, *filePart, *parent, *root;
  } const cases[] = {
      {"/boot/home/x.txt", "/boot/home/", "x.txt", "/boot/home/", "/"},
      {"/boot/home/", "/boot/home/", "", "/boot/", "/"},
      {"/boot/home", "/boot/", "home", "/boot/", "/"},
      {"name", "", "name", "name", "/"},
      {"", "", "", "", ""},
      {"/", "/", "", "/", "/"},
      {"/x", "/", "x", "/", "/"},
  };
  // The directory part ends at the last slash, while the parent first ignores a slash at the end:
  // /boot/home/ is its own directory part, but its parent is /boot/. A name without a slash is
  // returned as its own parent. The root is / for any text here except the empty one.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(S(BeDirectory::GetDirectoryPart(c.path)), c.dirPart);
    EXPECT_EQ(S(BeDirectory::GetFilePart(c.path)), c.filePart);
    EXPECT_EQ(S(BeDirectory::GetParentDirectory(c.path)), c.parent);
    EXPECT_EQ(S(BeDirectory::GetRootDirectory(c.path)), c.root);
  }
}

// The rules differ from a shell's. The pattern *.* accepts a name without a dot but not an empty
// one, and TAKE.* accepts TAKE and even TAKES. A question mark does not stand for a blank. *A
// fails on ABA because the star gives way at the first A and is not tried again further on. Letter
// case counts, and a path in front of the name does not prevent a match.
TEST_F(HostDirectoryTest, HostDirectoryWildcardMatch) {
  struct Case {
    char const *pattern, *name;
    bool match;
  } const cases[] = {
      {"*", "", true},
      {"*.*", "X", true},
      {"*.*", "", false},
      {"*.*", "A.B", true},
      {"TAKE.*", "TAKE", true},
      {"TAKE.*", "TAKE.WAV", true},
      {"TAKE.*", "TAKES", true},
      {"TAKE.*", "TAK", false},
      {"A?C", "ABC", true},
      {"A?C", "A C", false},
      {"*A", "ABA", false},
      {"*B", "AAB", true},
      {"abc", "ABC", false},
      {"ABC", "ABC", true},
      {"ABC", "ABCD", false},
      {"*.WAV", "/boot/t/X.WAV", true},
      {"*.WAV", "/boot/t/X.TXT", false},
      {"", "", true},
      {"", "A", false},
      {"A*", "A", true},
  };
  BeDirectory d;
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " ~ " << c.name);
    EXPECT_EQ(d.IsMatch(c.pattern, strlen(c.pattern), c.name, strlen(c.name)), c.match);
  }
  // Only the given lengths count, and lengths past the text are cut to it.
  EXPECT_TRUE(d.IsMatch("ABCxyz", 3, "ABC", 3));
  EXPECT_TRUE(d.IsMatch("ABC", 100, "ABC", 100));
}

TEST_F(HostDirectoryTest, HostDirectoryFindsWellKnownFolders) {
  BeDirectory d;
  d.FindDirectory(BeDirectory::kSettingsDirectory);
  EXPECT_EQ(S(d.GetDirectory()), "/boot/home/config/settings/");
  d.FindDirectory(BeDirectory::kHomeDirectory);
  EXPECT_EQ(S(d.GetDirectory()), "/boot/home/");
  // A value outside the known kinds is treated as the home folder.
  d.FindDirectory(static_cast<BeDirectory::BFindType>(7));
  EXPECT_EQ(S(d.GetDirectory()), "/boot/home/");

  // The test program lies outside the machine: no folder to give.
  std::string named;
  // The failed search throws with a fixed text in place of a path, and the directory set before it
  // stays in force.
  EXPECT_EQ(FileErrorOf([&] { d.FindDirectory(BeDirectory::kAppDirectory); }, &named),
            RTX_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(named, "<< FindDirectory >>");
  EXPECT_EQ(S(d.GetDirectory()), "/boot/home/");

  // With a machine root around the program's folder, it is found there.
  fs::path const exe = fs::read_symlink("/proc/self/exe");
  // Going two levels up makes the program's folder a direct child of the machine root. For a
  // program /x/bin/tests the root becomes /x, and the folder found is /boot/bin/.
  platform::HostPaths::SetRoot(exe.parent_path().parent_path().string());
  d.FindDirectory(BeDirectory::kAppDirectory);
  platform::HostPaths::SetRoot("");
  EXPECT_EQ(S(d.GetDirectory()), "/boot/" + exe.parent_path().filename().string() + "/");
}

TEST_F(HostDirectoryTest, HostDirectoryCreatesFoldersAndTellsWhatTheyContain) {
  // The permissions checked below depend on the process mask. With 022 set, folders come out as
  // 0755 on each machine, including the levels made on the way.
  umask(022);
  BeDirectory d("/boot/home/a/b/c");
  EXPECT_FALSE(BeDirectory::DirectoryExists("/boot/home/a/b/c"));
  d.CreateDirectory();
  EXPECT_TRUE(fs::is_directory(Host("home/a/b/c")));
  EXPECT_EQ(fs::status(Host("home/a/b/c")).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(Host("home/a")).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_TRUE(BeDirectory::DirectoryExists("/boot/home/a/b/c/"));
  d.CreateDirectory();  // already there: fine

  MakeFile("home/a/file", "x");
  // The target is written relative to the link's own folder, so it resolves on the host without
  // the machine root being part of it.
  fs::create_symlink("file", Host("home/a/link"));
  BeDirectory a("/boot/home/a");
  struct Case {
    char const* name;
    BeDirectory::BEntryType kind;
    bool contained;
  } const cases[] = {
      {"file", BeDirectory::kFileEntry, true},
      {"file", BeDirectory::kDirectoryEntry, false},
      {"b", BeDirectory::kDirectoryEntry, true},
      {"b", BeDirectory::kFileEntry, false},
      {"link", BeDirectory::kSymLinkEntry, true},
      {"link", BeDirectory::kFileEntry, false},
      {"file", BeDirectory::kAnyEntry, true},
      {"b", static_cast<BeDirectory::BEntryType>(9), true},
      {"missing", BeDirectory::kAnyEntry, false},
      {"b/c", BeDirectory::kAnyEntry, false},
      {"..", BeDirectory::kAnyEntry, false},
      {"", BeDirectory::kAnyEntry, false},
  };
  // Contains looks at direct entries by name, so b/c and .. are refused although both exist on the
  // host. A link counts as a link and not as the file it leads to, and an unknown kind number such
  // as 9 accepts any entry.
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " kind " << c.kind);
    EXPECT_EQ(a.Contains(c.name, c.kind), c.contained);
  }
  EXPECT_FALSE(d.Contains("x", BeDirectory::kAnyEntry));  // empty folder

  std::string named;
  BeDirectory missing("/boot/home/none");
  // A folder that is missing throws, while a missing entry in an existing folder is just false.
  // The exception carries the folder's path with its closing slash.
  EXPECT_EQ(FileErrorOf([&] { missing.Contains("x", BeDirectory::kAnyEntry); }, &named),
            RTX_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(named, "/boot/home/none/");
  EXPECT_FALSE(BeDirectory::DirectoryExists("/boot/home/none"));
  EXPECT_FALSE(BeDirectory::DirectoryExists("/boot/home/a/file"));

  // A file in the way, a relative path, the device folder.
  BeDirectory blocked("/boot/home/a/file/sub");
  // The kind of failure tells the cause: a file standing where a folder is needed is an invalid
  // directory, while a path that does not start at the root is refused as access denied.
  EXPECT_EQ(FileErrorOf([&] { blocked.CreateDirectory(); }, &named), RTX_ERR_INVALID_DIRECTORY);
  EXPECT_EQ(named, "/boot/home/a/file/sub/");
  BeDirectory relative("relative/folder");
  EXPECT_EQ(FileErrorOf([&] { relative.CreateDirectory(); }), RTX_ERR_ACCESS_DENIED);
  // Had the relative path been accepted, the folder would have appeared in the test process's own
  // working directory.
  EXPECT_FALSE(fs::exists("relative"));
  BeDirectory devices("/dev");
  // The device folder refuses to be enumerated and is reported as not existing, although the path
  // is well formed.
  EXPECT_EQ(FileErrorOf([&] { devices.InitEnum(BeDirectory::kAnyEntry); }), RTX_ERR_ACCESS_DENIED);
  EXPECT_FALSE(BeDirectory::DirectoryExists("/dev"));
}

TEST_F(HostDirectoryTest, HostDirectoryEnumeratesByKind) {
  MakeFile("home/w/one.txt", "12345");
  MakeFile("home/w/two.wav", "1234567890");
  MakeDir("home/w/sub");
  MakeDir("home/w/sub2");
  fs::create_symlink("one.txt", Host("home/w/ln"));
  // The size of a folder or link is the host's affair, so it is read here and not written into the
  // expectations.
  long long const subSize = HostSize("home/w/sub");
  long long const linkSize = HostSize("home/w/ln");
  BeDirectory d("/boot/home/w");

  EXPECT_EQ(Walk(d, BeDirectory::kFileEntry),
            (std::vector<std::string>{"one.txt:1:5", "two.wav:1:10"}));
  // The entry sub2 comes first because the sorted texts carry a colon after the name, and the
  // digit 2 sorts before a colon. Both folders are empty, so one size serves for the two.
  EXPECT_EQ(Walk(d, BeDirectory::kDirectoryEntry),
            (std::vector<std::string>{"sub2:2:" + std::to_string(subSize),
                                      "sub:2:" + std::to_string(subSize)}));
  EXPECT_EQ(Walk(d, BeDirectory::kSymLinkEntry),
            (std::vector<std::string>{"ln:3:" + std::to_string(linkSize)}));
  // Two files, two folders and one link make five. A kind number that is not known filters
  // nothing.
  EXPECT_EQ(Walk(d, BeDirectory::kAnyEntry).size(), 5u);
  EXPECT_EQ(Walk(d, static_cast<BeDirectory::BEntryType>(42)).size(), 5u);

  // The end answers false, and goes on answering false.
  d.InitEnum(BeDirectory::kDirectoryEntry);
  ZString name;
  BeDirectory::BEntryType kind;
  long long size;
  EXPECT_TRUE(d.GetNextEntry(name, kind, size));
  EXPECT_TRUE(d.GetNextEntry(name, kind, size));
  EXPECT_FALSE(d.GetNextEntry(name, kind, size));
  EXPECT_FALSE(d.GetNextEntry(name, kind, size));
  // A second InitEnum starts over.
  d.InitEnum(BeDirectory::kFileEntry);
  EXPECT_TRUE(d.GetNextEntry(name, kind, size));
  d.EndEnum();
  // Reaching the end leaves the enumeration open and answers false, but after EndEnum a further
  // call is a mistake of the caller and throws.
  EXPECT_EQ(FileErrorOf([&] { d.GetNextEntry(name, kind, size); }), RTX_ERR_NOT_INITIALIZED);

  std::string named;
  BeDirectory missing("/boot/home/gone");
  EXPECT_EQ(FileErrorOf([&] { missing.InitEnum(BeDirectory::kAnyEntry); }, &named),
            RTX_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(named, "/boot/home/gone/");
  BeDirectory notAFolder("/boot/home/w/one.txt");
  // The path exists but is a file, so the error differs from the one for a missing folder.
  EXPECT_EQ(FileErrorOf([&] { notAFolder.InitEnum(BeDirectory::kAnyEntry); }),
            RTX_ERR_INVALID_DIRECTORY);
}

// The walk must cope with changes made by others while it is open. An entry that is gone by the
// time its turn comes is passed over without an error.
TEST_F(HostDirectoryTest, HostDirectoryEntriesThatVanishDuringAWalkAreNotDelivered) {
  for (char const* n : {"a", "b", "c", "d"}) MakeFile(std::string("home/v/") + n, "data");
  MakeDir("home/v/sub");
  BeDirectory d("/boot/home/v");
  d.InitEnum(BeDirectory::kAnyEntry);
  ZString name;
  BeDirectory::BEntryType kind;
  long long size;
  ASSERT_TRUE(d.GetNextEntry(name, kind, size));
  std::set<std::string> seen{S(name)};
  // Half of what is left goes away behind the walk's back.
  std::set<std::string> removed;
  for (char const* n : {"a", "b", "c", "d", "sub"}) {
    // The entry already delivered is left alone, so the two removed are certain to lie in the part
    // of the walk still to come.
    if (seen.count(n) != 0 || removed.size() == 2) continue;
    fs::remove(Host(std::string("home/v/") + n));
    removed.insert(n);
  }
  while (d.GetNextEntry(name, kind, size)) {
    EXPECT_EQ(removed.count(S(name)), 0u) << S(name);
    EXPECT_TRUE(Exists("home/v/" + S(name)));
    seen.insert(S(name));
  }
  // Five entries less the two removed leave three: the first one and two from the rest of the
  // walk.
  EXPECT_EQ(seen.size(), 3u);

  // The whole folder goes in the middle of a walk: the walk just ends.
  d.InitEnum(BeDirectory::kAnyEntry);
  ASSERT_TRUE(d.GetNextEntry(name, kind, size));
  // The open enumeration is not invalidated by this. The next call reports the end, although
  // entries were still due.
  fs::remove_all(Host("home/v"));
  EXPECT_FALSE(d.GetNextEntry(name, kind, size));
  d.EndEnum();

  // Counting or emptying a folder that is gone is the folder's exception.
  int count = 7;
  long long bytes = 70;
  std::string named;
  EXPECT_EQ(FileErrorOf([&] { d.CountEntries(count, bytes, 1); }, &named), RTX_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(named, "/boot/home/v/");
  // The starting values 7 and 70 show that a failed count leaves the caller's variables as they
  // were and does not clear them.
  EXPECT_EQ(count, 7);
  EXPECT_EQ(bytes, 70);
  EXPECT_EQ(FileErrorOf([&] { d.RemoveAll(); }), RTX_ERR_ENTRY_NOT_FOUND);
}

TEST_F(HostDirectoryTest, HostDirectoryCountsEntriesAndBytesThroughTheTree) {
  MakeFile("home/c/ten", std::string(10, 'x'));
  MakeFile("home/c/sub/five1", std::string(5, 'y'));
  MakeFile("home/c/sub/five2", std::string(5, 'z'));
  // The link points back to the folder being counted. It must count as one entry with its own
  // size, or the count would run round in circles.
  fs::create_symlink("..", Host("home/c/sub/up"));  // a loop, were links followed
  long long const subSize = HostSize("home/c/sub");
  long long const linkSize = HostSize("home/c/sub/up");
  BeDirectory d("/boot/home/c");

  int count = 0;
  long long bytes = 0;
  // The entries are ten, sub, five1, five2 and up. The three files add 10 + 5 + 5 = 20 bytes, and
  // the folder and the link add their host sizes. The result is the same number as the count.
  EXPECT_EQ(d.CountEntries(count, bytes, 1), 5);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(bytes, 20 + subSize + linkSize);

  // The caller's totals are added to, not restarted.
  count = 100;
  bytes = 1000;
  // Without descending, ten and sub are counted, so 100 becomes 102 and the return value is the
  // new total. The folder adds its own size but not that of its contents.
  EXPECT_EQ(d.CountEntries(count, bytes, 0), 102);
  EXPECT_EQ(bytes, 1000 + 10 + subSize);

  // A path too long for the host: the folder's exception, totals untouched.
  std::string deep = "home/c";
  while (deep.size() < 1100) deep += "/" + std::string(60, 'd');
  MakeDir(deep);
  count = 0;
  bytes = 0;
  std::string named;
  // Each level adds 61 characters, so the tree passes 1100 after 18 levels. The failure occurs
  // deep in the tree, after entries have been counted on the way, and those partial sums must not
  // reach the caller.
  EXPECT_EQ(FileErrorOf([&] { d.CountEntries(count, bytes, 1); }, &named), RTX_ERR_NAME_TOO_LONG);
  // The exception names the folder the walk had reached, not the one it started from.
  EXPECT_GT(named.size(), 900u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bytes, 0);
  BeDirectory tooLong(("/boot/" + deep).c_str());
  EXPECT_EQ(FileErrorOf([&] { tooLong.Contains("x", BeDirectory::kAnyEntry); }),
            RTX_ERR_NAME_TOO_LONG);
}

// The buffer serves both ways: it brings in the pattern, with or without a folder in front, and
// takes back the path of the last match. A pattern without matches comes back unchanged.
TEST_F(HostDirectoryTest, HostDirectoryCountsMatchesAndKeepsTheLastMatchsPath) {
  MakeFile("home/m/TAKE1.WAV", "1");
  MakeFile("home/m/TAKE2.WAV", "2");
  MakeFile("home/m/NOTES.TXT", "3");
  BeDirectory d("/boot/home/m");
  // The walk's order decides which match is the last one.
  std::string last;
  // The test runs the same walk beforehand to learn the expected path, which holds as long as the
  // folder does not change between the two walks.
  d.InitEnum(BeDirectory::kAnyEntry);
  ZString name;
  BeDirectory::BEntryType kind;
  long long size;
  while (d.GetNextEntry(name, kind, size))
    if (S(name).find(".WAV") != std::string::npos) last = "/boot/home/m/" + S(name);
  d.EndEnum();

  char buffer[256];
  strcpy(buffer, "/boot/home/m/*.WAV");
  int count = -1;
  EXPECT_EQ(d.CountMatches(buffer, count), 0);
  // The count is set and not added to, so the -1 it started with leaves no trace.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(buffer), last);

  strcpy(buffer, "/boot/home/m/*.AIF");
  EXPECT_EQ(d.CountMatches(buffer, count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::string(buffer), "/boot/home/m/*.AIF");

  // A match whose path does not fit is counted, never copied cut short.
  strcpy(buffer, "*.TXT");
  // The path /boot/home/m/NOTES.TXT has 22 characters, which do not fit in 20. The status reports
  // this, and the buffer keeps the pattern while the count is still right.
  EXPECT_EQ(d.CountMatches(buffer, count, 20), B_NAME_TOO_LONG);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::string(buffer), "*.TXT");
  EXPECT_EQ(d.CountMatches(buffer, count, 23), 0);  // 22 characters and the terminator
  EXPECT_EQ(std::string(buffer), "/boot/home/m/NOTES.TXT");
}

TEST_F(HostDirectoryTest, HostDirectoryRemovesEntriesByNameKindAndPattern) {
  MakeFile("home/r/A.WAV", "a");
  MakeFile("home/r/B.WAV", "b");
  MakeFile("home/r/C.TXT", "c");
  MakeFile("home/r/full/x", "x");
  MakeDir("home/r/empty");
  MakeFile("home/outside", "keep");
  fs::create_symlink("../outside", Host("home/r/link"));
  BeDirectory d("/boot/home/r");

  // Name and kind must both fit. An entry of another kind is reported as not found and stays in
  // place.
  EXPECT_EQ(d.Remove("C.TXT", BeDirectory::kDirectoryEntry), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(Exists("home/r/C.TXT"));
  EXPECT_EQ(d.Remove("C.TXT", BeDirectory::kFileEntry), B_OK);
  EXPECT_FALSE(Exists("home/r/C.TXT"));
  EXPECT_EQ(d.Remove("C.TXT", BeDirectory::kFileEntry), B_ENTRY_NOT_FOUND);
  // Removing by name does not descend: a folder with contents is refused, and the empty one goes.
  EXPECT_EQ(d.Remove("full", BeDirectory::kDirectoryEntry), B_DIRECTORY_NOT_EMPTY);
  EXPECT_EQ(d.Remove("empty", BeDirectory::kDirectoryEntry), B_OK);
  // The file exists, but the name leads out of the folder. It is treated as no entry of this
  // folder, and the file must survive.
  EXPECT_EQ(d.Remove("../outside", BeDirectory::kAnyEntry), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(d.Remove("link", BeDirectory::kSymLinkEntry), B_OK);  // the link, not its file
  EXPECT_EQ(ReadFile("home/outside"), "keep");

  // The pattern may carry the folder's path. A pattern that matches nothing is a success, as the
  // second call shows.
  EXPECT_EQ(d.RemoveAllMatches("/boot/home/r/*.WAV"), 0);
  EXPECT_FALSE(Exists("home/r/A.WAV"));
  EXPECT_FALSE(Exists("home/r/B.WAV"));
  EXPECT_TRUE(Exists("home/r/full/x"));
  EXPECT_EQ(d.RemoveAllMatches("/boot/home/r/*.WAV"), 0);  // nothing left to match

  BeDirectory missing("/boot/home/none");
  // A missing folder throws from both calls, whereas a missing entry is a status. Callers have to
  // expect both ways of failing.
  EXPECT_EQ(FileErrorOf([&] { missing.Remove("x", BeDirectory::kAnyEntry); }),
            RTX_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(FileErrorOf([&] { missing.RemoveAllMatches("*"); }), RTX_ERR_ENTRY_NOT_FOUND);
}

// The tree is emptied from the inside out, since a host folder can be removed only once it is
// empty. The folder itself remains, and links are removed without being followed.
TEST_F(HostDirectoryTest, HostDirectoryRemoveAllEmptiesATreeAndLogsEachEntry) {
  MakeFile("home/t/f1", "1");
  MakeFile("home/t/l1/f2", "2");
  MakeFile("home/t/l1/l2/f3", "3");
  MakeFile("home/t/l1/l2/l3/f4", "4");
  MakeDir("home/t/l1/l2/l3/empty");
  MakeFile("home/keep/precious", "p");
  fs::create_symlink("../keep", Host("home/t/l1/tokeep"));
  BeDirectory d("/boot/home/t");

  EXPECT_EQ(d.RemoveAll(), 0);
  EXPECT_TRUE(fs::is_directory(Host("home/t")));
  EXPECT_TRUE(fs::is_empty(Host("home/t")));
  EXPECT_EQ(ReadFile("home/keep/precious"), "p");  // the link went, not what it named
  // Four files, four folders and one link make nine lines, one for each entry removed.
  EXPECT_EQ(log->Count("Delete "), 9);
  // The line end in the searched text makes the path exact. Without it, the search for l1 would
  // also find the lines of the entries below it.
  EXPECT_EQ(log->Count("Delete /boot/home/t/f1\n"), 1);
  EXPECT_EQ(log->Count("Delete /boot/home/t/l1/l2/l3/f4\n"), 1);
  EXPECT_EQ(log->Count("Delete /boot/home/t/l1/l2/l3/empty\n"), 1);
  EXPECT_EQ(log->Count("Delete /boot/home/t/l1\n"), 1);
  EXPECT_EQ(d.RemoveAll(), 0);  // empty folder
}

// Failures on a single entry come back as a status, while a folder that cannot be opened or
// created throws. The test runs twice as another user, first for the single calls and then for
// emptying the whole tree.
TEST_F(HostDirectoryTest, HostDirectoryPermissionErrorsAreStatusesOrTheFolderException) {
  MakeFile("home/p/closed/secret", "s");
  MakeFile("home/p/locked/stays", "x");
  MakeFile("home/p/loose", "l");
  MakeFile("home/p/gone.WAV", "g");
  // Mode 0 stops the folder from being listed. Mode 0555 lets it be listed but protects its
  // entries from removal. Mode 0777 on the folder above lets the other user remove what lies
  // directly in it.
  chmod(Host("home/p/closed").c_str(), 0);
  chmod(Host("home/p/locked").c_str(), 0555);
  chmod(Host("home/p").c_str(), 0777);
  std::string named;
  {
    // The object lives in a block of its own, so it is gone before the modes are changed back
    // below.
    AsOrdinaryUser user;
    SKIP_UNLESS_ORDINARY(user);

    BeDirectory closed("/boot/home/p/closed");
    EXPECT_EQ(FileErrorOf([&] { closed.InitEnum(BeDirectory::kAnyEntry); }, &named),
              RTX_ERR_ACCESS_DENIED);
    EXPECT_EQ(named, "/boot/home/p/closed/");
    EXPECT_EQ(FileErrorOf([&] { closed.Contains("secret", BeDirectory::kAnyEntry); }),
              RTX_ERR_ACCESS_DENIED);

    BeDirectory locked("/boot/home/p/locked");
    EXPECT_EQ(locked.Remove("stays", BeDirectory::kFileEntry), B_PERMISSION_DENIED);
    // The matching entry is found but cannot be removed, and its status becomes the result of the
    // whole call.
    EXPECT_EQ(locked.RemoveAllMatches("*"), B_PERMISSION_DENIED);
    BeDirectory inside("/boot/home/p/locked/new");
    EXPECT_EQ(FileErrorOf([&] { inside.CreateDirectory(); }), RTX_ERR_ACCESS_DENIED);
    EXPECT_FALSE(Exists("home/p/locked/new"));

    // Counting through a closed sub-folder: the exception, totals untouched.
    BeDirectory top("/boot/home/p");
    int count = 0;
    long long bytes = 0;
    EXPECT_EQ(FileErrorOf([&] { top.CountEntries(count, bytes, 1); }, &named),
              RTX_ERR_ACCESS_DENIED);
    // The exception names the sub-folder that could not be read, not the folder the count began
    // with.
    EXPECT_EQ(named, "/boot/home/p/closed/");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytes, 0);
  }
  // The closed folder is opened and removed first, so the second half meets the locked folder as
  // its one obstacle.
  chmod(Host("home/p/closed").c_str(), 0755);
  fs::remove_all(Host("home/p/closed"));
  int outcome = 0;
  {
    // Emptying a tree whose locked folder keeps its file: what can go goes,
    // and the status says what could not.
    AsOrdinaryUser user;
    SKIP_UNLESS_ORDINARY(user);
    outcome = BeDirectory("/boot/home/p").RemoveAll();
  }
  // The file cannot leave the locked folder, so that folder is not empty when its turn comes, and
  // this is the status that remains.
  EXPECT_EQ(outcome, B_DIRECTORY_NOT_EMPTY);
  EXPECT_TRUE(Exists("home/p/locked/stays"));
  EXPECT_FALSE(Exists("home/p/loose"));
  EXPECT_FALSE(Exists("home/p/gone.WAV"));
  EXPECT_EQ(log->Count("Delete /boot/home/p/loose\n"), 1);
  EXPECT_EQ(log->Count("Delete /boot/home/p/gone.WAV\n"), 1);
  // Here the text has no line end on purpose, so it covers both the folder and the file inside it.
  // What could not be removed must leave no line.
  EXPECT_EQ(log->Count("Delete /boot/home/p/locked"), 0);
  // With write permission back, the locked folder can be cleared away when the test ends.
  chmod(Host("home/p/locked").c_str(), 0755);
}

TEST_F(HostDirectoryTest, HostDirectoryRemovesTheOldestModifiedEntry) {
  MakeFile("home/o/new", "n");
  MakeFile("home/o/old", "o");
  MakeFile("home/o/mid", "m");
  // Sets access and modification time together. An ASSERT inside a lambda leaves the lambda and
  // not the test, and it needs the lambda to return nothing.
  auto setTime = [&](char const* rel, time_t t) {
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(Host(rel).c_str(), times), 0);
  };
  setTime("home/o/new", 1700000000);
  setTime("home/o/old", 1500000000);
  setTime("home/o/mid", 1600000000);
  BeDirectory d("/boot/home/o");
  EXPECT_EQ(d.RemoveOldestModified(), B_OK);
  EXPECT_FALSE(Exists("home/o/old"));
  EXPECT_TRUE(Exists("home/o/mid"));

  // Equal times: the one the walk meets first goes.
  setTime("home/o/mid", 1700000000);
  // The host's order is not known in advance, so a walk finds out which entry comes first before
  // the call is made.
  d.InitEnum(BeDirectory::kAnyEntry);
  ZString first;
  BeDirectory::BEntryType kind;
  long long size;
  ASSERT_TRUE(d.GetNextEntry(first, kind, size));
  d.EndEnum();
  EXPECT_EQ(d.RemoveOldestModified(), B_OK);
  EXPECT_FALSE(Exists("home/o/" + S(first)));
  // Exactly one of the two equal entries may go.
  EXPECT_EQ(std::distance(fs::directory_iterator(Host("home/o")), fs::directory_iterator()), 1);

  fs::remove_all(Host("home/o"));
  MakeDir("home/o");
  // An empty folder gives a failure status and does not throw.
  EXPECT_NE(d.RemoveOldestModified(), B_OK);  // nothing to remove
}

// Changing the extension is a rename within the folder that never replaces an existing entry. A
// missing entry gives false, while a name already taken throws and leaves both files as they were.
TEST_F(HostDirectoryTest, HostDirectoryChangesFileExtensions) {
  MakeFile("home/e/TAKE.WAV", "w");
  MakeFile("home/e/TAKE", "t");
  MakeFile("home/e/MIX.WAV", "m");
  MakeFile("home/e/MIX.BWF", "already");
  BeDirectory d("/boot/home/e");

  EXPECT_TRUE(d.SetFileExtension("TAKE.WAV", "BWF"));
  EXPECT_EQ(ReadFile("home/e/TAKE.BWF"), "w");
  EXPECT_FALSE(Exists("home/e/TAKE.WAV"));
  // The first rename has freed the name TAKE.WAV, so the file without an extension can take it
  // now. In the other order, the name would still be in use.
  EXPECT_TRUE(d.SetFileExtension("TAKE", "WAV"));
  EXPECT_EQ(ReadFile("home/e/TAKE.WAV"), "t");
  EXPECT_FALSE(d.SetFileExtension("NONE.WAV", "BWF"));
  EXPECT_FALSE(Exists("home/e/NONE.BWF"));

  std::string named;
  EXPECT_EQ(FileErrorOf([&] { d.SetFileExtension("MIX.WAV", "BWF"); }, &named),
            RTX_ERR_ENTRY_EXISTS);
  // This exception carries the entry's bare name, without the folder.
  EXPECT_EQ(named, "MIX.WAV");
  EXPECT_EQ(ReadFile("home/e/MIX.BWF"), "already");
  EXPECT_EQ(ReadFile("home/e/MIX.WAV"), "m");
  // An extension cannot carry the entry into another folder.
  EXPECT_EQ(FileErrorOf([&] { d.SetFileExtension("MIX.WAV", "/../../moved"); }),
            RTX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ReadFile("home/e/MIX.WAV"), "m");
}

TEST_F(HostDirectoryTest, HostDirectoryCopiesDataAndAttributes) {
  std::string data(200000, '\0');
  // The values repeat every 256 bytes from the multiplication alone. The added i / 251 shifts them
  // along the file, so a block that is lost, doubled or out of place changes the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  MakeFile("home/src.bin", data);
  BeDirEntry source("/boot/home/src.bin", 0);
  BeDirEntry destination("/boot/home/dst.bin", 0x101);
  BNode* from = source.FileNode();
  ASSERT_NE(from, nullptr);
  // The terminator is stored too, so the value is 6 bytes long.
  char const small[] = "small";
  // Some host file systems store no user attributes, and then there is nothing to check. This
  // first write finds that out before the rest of the test relies on it.
  if (from->WriteAttr("note", kTextType, 0, small, sizeof small) < 0)
    GTEST_SKIP() << "this host file system keeps no user attributes";
  std::vector<unsigned char> big(3000, 0xAB);
  ASSERT_EQ(from->WriteAttr("big", kRawType, 0, big.data(), big.size()), 3000);
  // The destination's own larger value of the same name is replaced.
  std::string const longer(64, 'L');
  // The old value has 64 bytes and the new one 6. Writing over the front alone would keep the size
  // at 64, which the size check below would show.
  destination.FileNode()->WriteAttr("note", kTextType, 0, longer.data(), longer.size());

  BeDirectory d;
  EXPECT_EQ(d.CopyFile(source, destination), 0);
  // The checks that follow open the copy afresh by its path, so they see what was stored and not
  // the state of this entry.
  destination.Close();
  EXPECT_EQ(ReadFile("home/dst.bin"), data);

  BNode copy("/boot/home/dst.bin");
  attr_info info;
  ASSERT_EQ(copy.GetAttrInfo("note", &info), B_OK);
  EXPECT_EQ(info.type, static_cast<uint32>(kTextType));
  EXPECT_EQ(info.size, static_cast<off_t>(sizeof small));
  char text[16] = {};
  copy.ReadAttr("note", kTextType, 0, text, sizeof text);
  EXPECT_STREQ(text, "small");
  ASSERT_EQ(copy.GetAttrInfo("big", &info), B_OK);
  EXPECT_EQ(info.size, 3000);
  // The 3000 bytes are compared in full, since a size that is right does not prove that the
  // contents arrived.
  std::vector<unsigned char> back(3000);
  copy.ReadAttr("big", kRawType, 0, back.data(), back.size());
  EXPECT_EQ(back, big);

  BeDirEntry closed;
  // An entry that was never opened has no node to write to. Copying attributes to it gives a
  // status and does not throw.
  EXPECT_EQ(d.CopyAttrs(source, closed), B_NO_INIT);
}

// The limit of 100000 bytes per file makes the 300000-byte copy fail part of the way, as on a full
// disk. Exceeding the limit normally ends the process with SIGXFSZ, so the signal is ignored and
// the write returns an error instead. Source and destination are opened before the limit is set,
// because the source itself is larger than the limit. Limit and signal setting belong to the whole
// process, and the child takes them with it when it ends.
TEST_F(HostDirectoryTest, HostDirectoryCopyThatRunsOutOfSpaceThrows) {
  // Under the lowered limit nothing else may run: the copy runs in a child.
  MORVU_IN_CHILD_PROCESS({
    MakeFile("home/src.bin", std::string(300000, 'd'));
    BeDirEntry source("/boot/home/src.bin", 0);
    BeDirEntry destination("/boot/home/dst.bin", 0x101);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = {100000, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    BeDirectory d;
    long const code = FileErrorOf([&] { d.CopyFile(source, destination); });
    EXPECT_NE(code, -1);  // never a short copy reported as done
  });
}

#undef SKIP_UNLESS_ORDINARY

}  // namespace host_directory_test
