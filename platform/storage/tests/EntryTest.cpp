/*
 * Checks how an entry names a leaf that may or may not exist, follows links, and renames, moves,
 * removes and dates files. Files are made on the host side, changed through BEntry, BNode or
 * entry_ref, and then read back from the host to prove that the disk and the object agree. An
 * entry keeps its own path, so after a successful Rename or MoveTo the same object goes on with
 * the new place, and later steps rely on that.
 */
#include "platform/storage/Entry.h"

#include <unistd.h>

#include <set>

#include "StorageFixture.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"

TEST_F(StorageTest, EntryNamesPresentAndMissingLeaves) {
  MakeHostFile("home/take.wav", "12345");
  // The doubled and the trailing slash are dropped: the path read back below is
  // /boot/home/take.wav.
  BEntry entry("/boot/home//take.wav/");
  ASSERT_EQ(entry.InitCheck(), B_OK);
  EXPECT_TRUE(entry.Exists());
  EXPECT_TRUE(entry.IsFile());
  EXPECT_FALSE(entry.IsDirectory());
  off_t size = 0;
  EXPECT_EQ(entry.GetSize(&size), B_OK);
  EXPECT_EQ(size, 5);
  char name[B_FILE_NAME_LENGTH];
  EXPECT_EQ(entry.GetName(name), B_OK);
  EXPECT_STREQ(name, "take.wav");
  BPath path;
  EXPECT_EQ(entry.GetPath(&path), B_OK);
  EXPECT_STREQ(path.Path(), "/boot/home/take.wav");
  BEntry parent;
  EXPECT_EQ(entry.GetParent(&parent), B_OK);
  EXPECT_EQ(parent.SystemPath(), "/boot/home");
  EXPECT_TRUE(parent.IsDirectory());

  BEntry missing("/boot/home/later.wav");
  // Only the parent folder must exist for an entry to be valid. Whether the leaf is there shows in
  // Exists and in the status of calls that need the file.
  EXPECT_EQ(missing.InitCheck(), B_OK);  // its folder exists
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(missing.GetSize(&size), B_ENTRY_NOT_FOUND);

  EXPECT_EQ(BEntry("/boot/nofolder/x").InitCheck(), B_ENTRY_NOT_FOUND);
  // A parent that is a file gives a different status from a parent that is missing.
  EXPECT_EQ(BEntry("/boot/home/take.wav/x").InitCheck(), B_NOT_A_DIRECTORY);
  EXPECT_EQ(BEntry("").InitCheck(), B_BAD_VALUE);
  // Builds "/boot/" followed by 300 letters: a single leaf above Linux's 255-byte limit for a
  // name, refused when the entry is made and not at its first use.
  EXPECT_EQ(BEntry(std::string(300, 'n').insert(0, "/boot/").c_str()).InitCheck(), B_NAME_TOO_LONG);

  BEntry root("/");
  EXPECT_EQ(root.InitCheck(), B_OK);
  // The system root is a valid entry but has nothing above it.
  EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTest, EntryKindsAndLinkTraversal) {
  MakeHostFile("home/real.txt", "r");
  ASSERT_EQ(symlink("real.txt", Host("home/rel-link").c_str()), 0);
  // This link stores a host path, not a system path, so following it has to lead back to
  // /boot/home/real.txt as the relative link does.
  ASSERT_EQ(symlink(Host("home/real.txt").c_str(), Host("home/abs-link").c_str()), 0);
  // A link to itself, which can never be resolved.
  ASSERT_EQ(symlink("loop", Host("home/loop").c_str()), 0);

  BEntry link("/boot/home/rel-link");
  EXPECT_TRUE(link.IsSymLink());
  EXPECT_FALSE(link.IsFile());
  for (const char* p : {"/boot/home/rel-link", "/boot/home/abs-link"}) {
    BEntry followed(p, true);
    ASSERT_EQ(followed.InitCheck(), B_OK) << p;
    EXPECT_EQ(followed.SystemPath(), "/boot/home/real.txt") << p;
    EXPECT_TRUE(followed.IsFile());
  }
  // The loop matters only when links are followed; as a plain entry the link itself is valid.
  EXPECT_EQ(BEntry("/boot/home/loop", true).InitCheck(), B_LINK_LIMIT);
  EXPECT_EQ(BEntry("/boot/home/loop", false).InitCheck(), B_OK);
}

TEST_F(StorageTest, RenameNeverReplacesUnlessAsked) {
  MakeHostFile("p/A.TMP", "new");
  MakeHostFile("p/A.TXT", "old");
  BEntry tmp("/boot/p/A.TMP");
  // A refused rename must change nothing: both files keep their contents and the entry keeps its
  // old path.
  EXPECT_EQ(tmp.Rename("A.TXT"), B_FILE_EXISTS);
  EXPECT_EQ(ReadHostFile("p/A.TMP"), "new");
  EXPECT_EQ(ReadHostFile("p/A.TXT"), "old");
  EXPECT_EQ(tmp.SystemPath(), "/boot/p/A.TMP");

  EXPECT_EQ(tmp.Rename("A.TXT", true), B_OK);
  EXPECT_EQ(ReadHostFile("p/A.TXT"), "new");
  EXPECT_FALSE(std::filesystem::exists(Host("p/A.TMP")));
  // The entry moves along with its file, so the next Rename starts from A.TXT.
  EXPECT_EQ(tmp.SystemPath(), "/boot/p/A.TXT");

  EXPECT_EQ(tmp.Rename("/boot/B.TXT"), B_OK);  // an absolute path moves it
  EXPECT_EQ(ReadHostFile("B.TXT"), "new");
  // A plain name is taken in the entry's present folder, now /boot. B.TXT exists there, but it is
  // this very file, so the result is B_OK and not B_FILE_EXISTS.
  EXPECT_EQ(tmp.Rename("B.TXT"), B_OK);  // to itself
  BEntry gone("/boot/p/none");
  EXPECT_EQ(gone.Rename("x"), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTest, MoveIntoAFolderAndRemove) {
  MakeHostFile("Archive/Debug Logs/_1.LOG", "1");
  std::filesystem::create_directories(Host("Archive/System Files"));
  BEntry logs("/boot/Archive/Debug Logs");
  BDirectory system("/boot/Archive/System Files");
  ASSERT_EQ(system.InitCheck(), B_OK);
  // Without a new name the folder keeps its leaf, and its contents travel with it.
  EXPECT_EQ(logs.MoveTo(&system), B_OK);
  EXPECT_EQ(logs.SystemPath(), "/boot/Archive/System Files/Debug Logs");
  EXPECT_EQ(ReadHostFile("Archive/System Files/Debug Logs/_1.LOG"), "1");

  MakeHostFile("Archive/other", "o");
  BEntry other("/boot/Archive/other");
  // The name is taken by the folder moved in above; a move does not replace it unasked.
  EXPECT_EQ(other.MoveTo(&system, "Debug Logs"), B_FILE_EXISTS);
  EXPECT_EQ(other.MoveTo(&system, "renamed"), B_OK);
  EXPECT_EQ(ReadHostFile("Archive/System Files/renamed"), "o");
  EXPECT_EQ(other.MoveTo(nullptr), B_BAD_VALUE);

  // Remove does not empty a folder by itself, so the log file has to go first; the same call
  // succeeds at the end.
  EXPECT_EQ(logs.Remove(), B_DIRECTORY_NOT_EMPTY);
  BEntry log("/boot/Archive/System Files/Debug Logs/_1.LOG");
  EXPECT_EQ(log.Remove(), B_OK);
  EXPECT_FALSE(log.Exists());
  EXPECT_EQ(log.Remove(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(logs.Remove(), B_OK);
  EXPECT_FALSE(std::filesystem::exists(Host("Archive/System Files/Debug Logs")));
}

TEST_F(StorageTest, ModificationTimesReadAndSet) {
  MakeHostFile("old.LOG", "o");
  MakeHostFile("new.LOG", "n");
  BEntry oldEntry("/boot/old.LOG");
  BEntry newEntry("/boot/new.LOG");
  EXPECT_EQ(oldEntry.SetModificationTime(1000000000), B_OK);
  EXPECT_EQ(newEntry.SetModificationTime(1700000000), B_OK);
  time_t t = 0;
  EXPECT_EQ(oldEntry.GetModificationTime(&t), B_OK);
  EXPECT_EQ(t, 1000000000);
  // Reads the time with the host's own stat, so the setter is not checked only by its matching
  // getter.
  struct stat st;
  ASSERT_EQ(stat(Host("new.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1700000000);

  BNode node("/boot/new.LOG");
  EXPECT_EQ(node.GetModificationTime(&t), B_OK);
  EXPECT_EQ(t, 1700000000);
  // Set through the node and read through the entry: both must look at the file on disk, as a time
  // remembered in either object would be stale.
  EXPECT_EQ(node.SetModificationTime(1600000000), B_OK);
  EXPECT_EQ(newEntry.GetModificationTime(&t), B_OK);
  EXPECT_EQ(t, 1600000000);
  EXPECT_EQ(BEntry("/boot/none").GetModificationTime(&t), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTest, RefsCarryTheirPathAndName) {
  MakeHostFile("home/x.txt", "x");
  entry_ref ref;
  ASSERT_EQ(get_ref_for_path("/boot/home/x.txt", &ref), B_OK);
  EXPECT_STREQ(ref.name, "x.txt");
  EXPECT_EQ(ref.path(), "/boot/home/x.txt");
  struct stat st;
  ASSERT_EQ(stat(Host("home").c_str(), &st), 0);
  // The ref identifies its folder by the host inode number of the folder that holds the file.
  EXPECT_EQ(ref.directory, st.st_ino);
  entry_ref copy = ref;
  EXPECT_EQ(copy, ref);
  // Only the leaf changes; the folder part of the path stays.
  EXPECT_EQ(copy.set_name("y.txt"), B_OK);
  EXPECT_EQ(copy.path(), "/boot/home/y.txt");
  EXPECT_NE(copy, ref);
  EXPECT_EQ(get_ref_for_path("/boot/none/x", &ref), B_ENTRY_NOT_FOUND);
  // y.txt was never created, so the ref gives a valid entry for a file that does not exist.
  BEntry entry(&copy);
  EXPECT_EQ(entry.InitCheck(), B_OK);
  EXPECT_FALSE(entry.Exists());
}
