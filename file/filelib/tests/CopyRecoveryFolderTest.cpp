// The crash-recovery folders: kept small by removing the oldest copy, and
// searched for the newest one (of a given size).
#include <utime.h>

#include <filesystem>

#include "ErrorCodes.h"
#include "tests/support/VolumeFixture.h"
#include "platform/storage/Entry.h"

namespace {

namespace fs = std::filesystem;

// Each copy gets an explicit modification time, so the tests decide which is oldest or newest
// without waiting or relying on creation order.
class RecoveryFolderTest : public voltest::VolumeTest {
 protected:
  // A copy in the folder "/boot/recovery" with a modification time.
  void Copy(std::string const& name, time_t modified, size_t bytes = 4) {
    std::string const path = Host("recovery/" + name);
    MakeHostFile(path, std::string(bytes, 'f'));
    // Set after the file is written, since writing would put the current time back. Both access
    // and modification time get the same value, in seconds.
    utimbuf const times{modified, modified};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (auto const& e : fs::directory_iterator(Host("recovery")))
      out.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them.
    std::sort(out.begin(), out.end());
    return out;
  }
  char folder[64] = "/boot/recovery";
};

TEST_F(RecoveryFolderTest, PruneRemovesTheOldestOnceTheLimitIsReached) {
  // Created out of age order, so removing the first one created would take FAT.003 and fail the
  // test.
  Copy("FAT.003", 3000);
  Copy("FAT.001", 1000);
  Copy("FAT.004", 4000);
  Copy("FAT.002", 2000);
  // Below the limit nothing goes.
  EXPECT_EQ(fs->PruneRecoveryDirectory(folder, 5), 0);
  EXPECT_EQ(Names().size(), 4u);
  // At the limit exactly one entry goes, the oldest.
  EXPECT_EQ(fs->PruneRecoveryDirectory(folder, 4), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"FAT.002", "FAT.003", "FAT.004"}));
  // Above it still only one per call.
  EXPECT_EQ(fs->PruneRecoveryDirectory(folder, 1), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"FAT.003", "FAT.004"}));
}

TEST_F(RecoveryFolderTest, PruneBeforeEachNewCopyKeepsTheFolderAtTheLimit) {
  // Pruning at five entries leaves four, and the new copy makes five again. The first five rounds
  // remove nothing; the other seven remove DIR.100 to DIR.106, one each.
  for (int n = 0; n < 12; ++n) {
    char folderText[64] = "/boot/recovery";
    // The folder must exist before the first prune, which returns B_ENTRY_NOT_FOUND for a missing
    // one.
    fs::create_directories(Host("recovery"));
    ASSERT_EQ(fs->PruneRecoveryDirectory(folderText, 5), 0);
    Copy("DIR." + std::to_string(100 + n), 1000 + n);
  }
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"DIR.107", "DIR.108", "DIR.109", "DIR.110", "DIR.111"}));
}

TEST_F(RecoveryFolderTest, NewestEntryByTimeAndBySize) {
  Copy("FAT.A", 5000, 100);
  Copy("FAT.B", 9000, 64);  // newest, but of another size
  Copy("FAT.C", 7000, 100);
  Copy("FAT.D", 1000, 100);

  char path[B_PATH_NAME_LENGTH] = {};
  ASSERT_EQ(fs->MostRecentRecoveryFileName(folder, path), 0);
  EXPECT_STREQ(path, "/boot/recovery/FAT.B");

  BEntry entry;
  // Of the three copies with 100 bytes, times 5000, 7000 and 1000, FAT.C is the newest; the later
  // FAT.B has 64 bytes and is passed over.
  ASSERT_EQ(fs->GetNewestRecoveryEntry(&entry, folder, 100), 0);
  char name[B_FILE_NAME_LENGTH];
  ASSERT_EQ(entry.GetName(name), B_OK);
  EXPECT_STREQ(name, "FAT.C");
  // Size 0 means any size, so FAT.B wins again.
  ASSERT_EQ(fs->GetNewestRecoveryEntry(&entry, folder, 0), 0);
  ASSERT_EQ(entry.GetName(name), B_OK);
  EXPECT_STREQ(name, "FAT.B");
  EXPECT_EQ(fs->GetNewestRecoveryEntry(&entry, folder, 12345), B_ENTRY_NOT_FOUND);
}

TEST_F(RecoveryFolderTest, MissingOrEmptyFolderChangesNothing) {
  char missing[64] = "/boot/none";
  // Filled beforehand to show that a failed search leaves the caller's buffer as it was.
  char path[B_PATH_NAME_LENGTH] = "untouched";
  BEntry entry;
  EXPECT_EQ(fs->PruneRecoveryDirectory(missing, 1), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(fs->MostRecentRecoveryFileName(missing, path), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(fs->GetNewestRecoveryEntry(&entry, missing, 0), B_ENTRY_NOT_FOUND);
  fs::create_directories(Host("recovery"));
  EXPECT_EQ(fs->MostRecentRecoveryFileName(folder, path), B_ENTRY_NOT_FOUND);
  EXPECT_STREQ(path, "untouched");
  // An empty folder is a success for pruning, even with limit 0, but an error for the search
  // above.
  EXPECT_EQ(fs->PruneRecoveryDirectory(folder, 0), 0);  // nothing to remove
  EXPECT_FALSE(fs::exists(Host("none")));
}

}  // namespace
