/*
 * Checks folder enumeration, lookup, creation and the well-known folder table against real files
 * on the host. A test builds its tree under the fixture's machine root, acts on it through system
 * paths such as /boot/f, then compares the returned status and, where something was made, what the
 * host disk holds. Host("f") is the host side of /boot/f. Steps within a test lean on the files
 * and the folder position left by earlier steps, so their order matters.
 */
#include "platform/storage/Directory.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "NameWalk.h"
#include "StorageFixture.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"

namespace {

// Starts at the folder's present position and does not rewind, so a caller that wants the full
// list again must call Rewind first.
std::vector<std::string> Enumerate(BDirectory& dir) {
  return NamesOfWalk<BEntry>([&](BEntry* entry) { return dir.GetNextEntry(entry); });
}

}  // namespace

TEST_F(StorageTest, EnumerationDeliversEachEntryOnceWithoutDotEntries) {
  for (const char* n : {"a", "b", "c", "d", "e"}) MakeHostFile(std::string("f/") + n, n);
  std::filesystem::create_directories(Host("f/sub1"));
  std::filesystem::create_directories(Host("f/sub2"));
  BDirectory dir("/boot/f");
  ASSERT_EQ(dir.InitCheck(), B_OK);
  // Five files and two folders; counting "." and ".." would give 9.
  EXPECT_EQ(dir.CountEntries(), 7);

  std::vector<std::string> first = Enumerate(dir);
  // The size is checked beside the set because a set alone would hide an entry delivered twice.
  std::set<std::string> unique(first.begin(), first.end());
  EXPECT_EQ(first.size(), 7u);
  EXPECT_EQ(unique, (std::set<std::string>{"a", "b", "c", "d", "e", "sub1", "sub2"}));
  BEntry entry;
  // The walk above used up the folder, and a further call still reports the end.
  EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);

  EXPECT_EQ(dir.Rewind(), B_OK);
  // The steps below need this stable order: they pick first[3] as an entry the next walk has not
  // reached yet.
  EXPECT_EQ(Enumerate(dir), first);  // the same order again

  // Changes during an enumeration: removed entries are passed over, new ones
  // wait for the next enumeration.
  EXPECT_EQ(dir.Rewind(), B_OK);
  // Takes first[0], so first[3] is still ahead when it is removed. It may be a file or an empty
  // folder, and remove_all counts 1 for either.
  ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
  std::string removed = first[3];
  ASSERT_EQ(std::filesystem::remove_all(Host("f/" + removed)), 1u);
  MakeHostFile("f/late", "l");
  std::vector<std::string> rest = Enumerate(dir);
  // 7 entries, less the one already taken and the one removed, leaves 5; "late" does not count in
  // this walk.
  EXPECT_EQ(rest.size(), 5u);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), removed), 0);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), "late"), 0);
  // Unlike the walk, the count follows the folder as it is now: 7 - 1 + 1 = 7.
  EXPECT_EQ(dir.CountEntries(), 7);  // one gone, one new

  entry_ref ref;
  // The walk was drained above and no Rewind is written here, yet after CountEntries an entry is
  // expected again.
  EXPECT_EQ(dir.GetNextRef(&ref), B_OK);
  // rfind with start 0 can match only at the front, so this is a "begins with" test.
  EXPECT_EQ(ref.path().rfind("/boot/f/", 0), 0u);
}

TEST_F(StorageTest, FolderOpensOnlyFolders) {
  MakeHostFile("file", "x");
  EXPECT_EQ(BDirectory("/boot/file").InitCheck(), B_NOT_A_DIRECTORY);
  EXPECT_EQ(BDirectory("/boot/missing").InitCheck(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(BDirectory((const char*)nullptr).InitCheck(), B_BAD_VALUE);
  BDirectory unset;
  BEntry entry;
  // A folder never set up answers B_NO_INIT, which tells it apart from one given a bad argument
  // (B_BAD_VALUE above).
  EXPECT_EQ(unset.GetNextEntry(&entry), B_NO_INIT);
  EXPECT_FALSE(unset.Contains("file"));
}

TEST_F(StorageTest, FindEntryAndContainsByKind) {
  MakeHostFile("d/file", "x");
  std::filesystem::create_directories(Host("d/folder"));
  // The link text is relative, so it leads to d/file beside the link.
  ASSERT_EQ(symlink("file", Host("d/link").c_str()), 0);
  MakeHostFile("outside", "o");
  BDirectory dir("/boot/d");
  ASSERT_EQ(dir.InitCheck(), B_OK);

  // The flags ask for the kind of the named node itself: "link" matches B_SYMLINK_NODE but not
  // B_FILE_NODE, although its target is a file. An absolute name is accepted only when it lies
  // below the folder, and the folder does not contain itself.
  const struct {
    const char* name;
    int32 flags;
    bool contained;
  } cases[] = {
      {"file", B_FILE_NODE, true},        {"file", B_DIRECTORY_NODE, false},
      {"folder", B_DIRECTORY_NODE, true}, {"folder", B_FILE_NODE, false},
      {"link", B_SYMLINK_NODE, true},     {"link", B_FILE_NODE, false},
      {"file", B_ANY_NODE, true},         {"missing", B_ANY_NODE, false},
      {"/boot/d/file", B_ANY_NODE, true}, {"/boot/outside", B_ANY_NODE, false},
      {"/boot/d", B_ANY_NODE, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dir.Contains(c.name, c.flags), c.contained) << c.name << " " << c.flags;

  BEntry entry;
  EXPECT_EQ(dir.FindEntry("file", &entry), B_OK);
  EXPECT_EQ(entry.SystemPath(), "/boot/d/file");
  EXPECT_TRUE(dir.Contains(&entry, B_FILE_NODE));
  // The third argument follows the link, so the entry names the target and not /boot/d/link.
  EXPECT_EQ(dir.FindEntry("link", &entry, true), B_OK);
  EXPECT_EQ(entry.SystemPath(), "/boot/d/file");
  EXPECT_EQ(dir.FindEntry("missing", &entry), B_ENTRY_NOT_FOUND);
  // The entry named d/file before the failed lookup; failure unsets it, so no stale path is left
  // to act on.
  EXPECT_EQ(entry.InitCheck(), B_NO_INIT);

  BEntry self;
  EXPECT_EQ(dir.GetEntry(&self), B_OK);
  EXPECT_EQ(self.SystemPath(), "/boot/d");
}

TEST_F(StorageTest, CreateFoldersAndFilesInAFolder) {
  BDirectory root("/boot");
  ASSERT_EQ(root.InitCheck(), B_OK);
  BDirectory made;
  EXPECT_EQ(root.CreateDirectory("mnt", &made), B_OK);
  EXPECT_EQ(made.InitCheck(), B_OK);
  EXPECT_TRUE(std::filesystem::is_directory(Host("mnt")));
  // The folder made above is not reopened as a success. A null result pointer is accepted when the
  // caller does not want the folder object.
  EXPECT_EQ(root.CreateDirectory("mnt", nullptr), B_FILE_EXISTS);
  EXPECT_EQ(root.CreateDirectory("a/b", nullptr), B_ENTRY_NOT_FOUND);  // no parents here

  BFile file;
  EXPECT_EQ(made.CreateFile("Read Me - Do not delete folders", &file), B_OK);
  EXPECT_EQ(file.Write("x", 1), 1);
  // With the third argument true an existing file is refused and keeps its "x"; without it, as in
  // the later call, the same name succeeds and the file is emptied.
  EXPECT_EQ(made.CreateFile("Read Me - Do not delete folders", &file, true), B_FILE_EXISTS);
  EXPECT_EQ(ReadHostFile("mnt/Read Me - Do not delete folders"), "x");
  EXPECT_EQ(made.CreateFile("Read Me - Do not delete folders", nullptr), B_OK);  // empties it
  EXPECT_EQ(ReadHostFile("mnt/Read Me - Do not delete folders"), "");
}

TEST_F(StorageTest, CreateDirectoryMakesEveryParent) {
  // Unlike BDirectory::CreateDirectory, which refuses "a/b" when "a" is missing, this function
  // makes the whole chain.
  EXPECT_EQ(create_directory("/boot/home/config/settings/kernel/drivers", 0755), B_OK);
  EXPECT_TRUE(std::filesystem::is_directory(Host("home/config/settings/kernel/drivers")));
  EXPECT_EQ(create_directory("/boot/home/config", 0755), B_OK);  // already there
  MakeHostFile("home/blocker", "x");
  // A plain file in the middle of the path stops the chain with an error; it is not replaced by a
  // folder.
  EXPECT_EQ(create_directory("/boot/home/blocker/sub", 0755), B_NOT_A_DIRECTORY);
  EXPECT_EQ(create_directory("", 0755), B_BAD_VALUE);
}

TEST_F(StorageTest, VolumesAreFoldersOfTheMachineRoot) {
  EXPECT_EQ(create_directory("/Archive/System Files/Debug Logs", 0755), B_OK);
  // A path whose first part is not "boot" lands in the machine root's "volumes" folder, so
  // /Archive becomes volumes/Archive.
  EXPECT_TRUE(std::filesystem::is_directory(Host("volumes/Archive/System Files/Debug Logs")));
  EXPECT_EQ(create_directory("/disk", 0777), B_OK);
  BDirectory top("/");
  ASSERT_EQ(top.InitCheck(), B_OK);
  // The system root lists the volume folders only; "boot" is not among the names expected below.
  // They are sorted first, so the check does not depend on enumeration order.
  std::vector<std::string> names = Enumerate(top);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Archive", "disk"}));
  // Nothing lands beside the machine root.
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(fTemp))
    beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"boot"});
}

TEST_F(StorageTest, WellKnownFoldersLieOnTheBootVolume) {
  // The user and common rows share their folders: both settings constants, for example, give
  // /boot/home/config/settings.
  const struct {
    directory_which which;
    const char* path;
  } cases[] = {
      {B_USER_DIRECTORY, "/boot/home"},
      {B_USER_CONFIG_DIRECTORY, "/boot/home/config"},
      {B_USER_SETTINGS_DIRECTORY, "/boot/home/config/settings"},
      {B_USER_ADDONS_DIRECTORY, "/boot/home/config/add-ons"},
      {B_COMMON_DIRECTORY, "/boot/home/config"},
      {B_COMMON_SETTINGS_DIRECTORY, "/boot/home/config/settings"},
      {B_COMMON_ADDONS_DIRECTORY, "/boot/home/config/add-ons"},
      {B_BEOS_DIRECTORY, "/boot/beos"},
      {B_BEOS_SYSTEM_DIRECTORY, "/boot/beos/system"},
      {B_BEOS_ADDONS_DIRECTORY, "/boot/beos/system/add-ons"},
      {B_BEOS_BIN_DIRECTORY, "/boot/beos/bin"},
  };
  for (const auto& c : cases) {
    BPath path;
    EXPECT_EQ(find_directory(c.which, &path), B_OK) << c.path;
    EXPECT_STREQ(path.Path(), c.path);
  }
  // The numeric values are pinned as well as the paths, so renumbering the enum fails here.
  EXPECT_EQ(B_USER_DIRECTORY, 3000);
  EXPECT_EQ(B_USER_SETTINGS_DIRECTORY, 3006);
  EXPECT_EQ(B_COMMON_SETTINGS_DIRECTORY, 2010);

  BPath path;
  // The lookups above ran without the create argument, and this shows they made nothing on disk;
  // only the call with true does.
  EXPECT_FALSE(std::filesystem::exists(Host("home/config/settings")));
  EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
  EXPECT_TRUE(std::filesystem::is_directory(Host("home/config/settings")));
  EXPECT_EQ(find_directory((directory_which)4242, &path), B_BAD_VALUE);

  char buffer[B_PATH_NAME_LENGTH];
  EXPECT_EQ(find_directory(B_USER_DIRECTORY, (dev_t)-1, false, buffer, sizeof(buffer)), B_OK);
  EXPECT_STREQ(buffer, "/boot/home");
  // "/boot/home" has 10 characters and needs 11 bytes with its terminator, so a 10-byte buffer is
  // one short and is refused, not filled with a cut path.
  EXPECT_EQ(find_directory(B_USER_DIRECTORY, (dev_t)-1, false, buffer, 10), B_NAME_TOO_LONG);
}

// A folder or a node set to by a ref or an entry: the one named is opened;
// none, an empty ref or an entry never set up leaves it unset, refused.
TEST_F(StorageTest, SetToByRefOrEntryOpensWhatTheyNameAndRefusesNone) {
  std::filesystem::create_directories(Host("f"));
  BEntry const folder("/boot/f");
  entry_ref ref;
  ASSERT_EQ(folder.GetRef(&ref), B_OK);
  entry_ref const empty;
  BEntry const unset;
  // Generic over the object, so BDirectory and BNode must pass the very same checks.
  auto check = [&](auto& object, char const* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(object.SetTo(&ref), B_OK);
    for (int refused = 0; refused < 4; ++refused) {
      // Each round starts from a good target. Without this, the InitCheck below could not show
      // that the refused call dropped the earlier one.
      ASSERT_EQ(object.SetTo(&folder), B_OK);
      // Rounds 0 to 3 are a null ref, an empty ref, a null entry and an entry never set up. The
      // casts pick the overload, since a bare nullptr would fit more than one.
      status_t const rc = refused == 0   ? object.SetTo(static_cast<entry_ref const*>(nullptr))
                          : refused == 1 ? object.SetTo(&empty)
                          : refused == 2 ? object.SetTo(static_cast<BEntry const*>(nullptr))
                                         : object.SetTo(&unset);
      EXPECT_EQ(rc, B_BAD_VALUE) << refused;
      EXPECT_EQ(object.InitCheck(), B_BAD_VALUE) << refused;
    }
  };
  BDirectory dir;
  check(dir, "folder");
  BNode node;
  check(node, "node");
}
