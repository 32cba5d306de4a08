// Folders of a mounted volume as the listing makes them: links (an absolute
// target stays on the volume), Amiga partitions in the root, and a refresh
// that lists a folder again, keeping what stayed and dropping what went.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <set>
#include <string>

#include "remfold/mount/tests/MountFixture.h"
#include "tests/support/FtpTestServer.h"

namespace mounttest {
namespace listing_mount_test {
namespace {

constexpr char kPassword[] = "list-pw";

class ListingMountTest : public FtpMountFixture {
 protected:
  ListingMountTest() : FtpMountFixture(kPassword) {}
  void Serve() override {
    fs::create_directories(served / "Song 1" / "Takes");
    WriteAll(served / "notes.txt", "first notes");
    WriteAll(served / "Song 1" / "take.wav", "take");
    fs::create_symlink("/notes.txt", served / "Song 1" / "to notes");
    fs::create_symlink("take.wav", served / "Song 1" / "to take");
  }
};

TEST_F(ListingMountTest, LinksAndAFolderListedAgain) {
  std::string const mnt = Mount();
  std::string const song = mnt + "/Song 1";
  EXPECT_EQ(Shell("ls '" + song + "'"), "Takes\ntake.wav\nto notes\nto take\n");
  char target[256] = {};
  ASSERT_GT(readlink((song + "/to notes").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "./../notes.txt");  // one level down: back to the volume's root
  EXPECT_EQ(Shell("cat '" + song + "/to notes'"), "first notes");
  EXPECT_EQ(Shell("cat '" + song + "/to take'"), "take");

  // Changes on the server show after a refresh of the folder, not before.
  WriteAll(served / "Song 1" / "new.wav", "new");
  fs::remove(served / "Song 1" / "take.wav");
  EXPECT_EQ(Shell("ls '" + song + "'"), "Takes\ntake.wav\nto notes\nto take\n");
  int32 const one = 1;
  ASSERT_EQ(setxattr(song.c_str(), "user.REMFOLD:REFRESH", &one, 4, 0), 0);
  EXPECT_EQ(Shell("ls '" + song + "'"), "Takes\nnew.wav\nto notes\nto take\n");
  EXPECT_EQ(Shell("cat '" + song + "/new.wav'"), "new");
}

// A folder kept open while an entry is made in it: read from its start
// again (rewinddir), the listing shows the folder as it is now.
TEST_F(ListingMountTest, AnOpenFolderReadAgainShowsWhatWasMadeInIt) {
  std::string const mnt = Mount();
  DIR* dir = opendir(mnt.c_str());
  ASSERT_NE(dir, nullptr);
  auto names = [dir] {
    std::set<std::string> found;
    rewinddir(dir);
    while (dirent* e = readdir(dir)) found.insert(e->d_name);
    return found;
  };
  EXPECT_EQ(names().count("Mixes"), 0u);
  ASSERT_EQ(mkdir((mnt + "/Mixes").c_str(), 0755), 0);
  EXPECT_TRUE(fs::is_directory(served / "Mixes"));
  EXPECT_EQ(names().count("Mixes"), 1u);
  ASSERT_EQ(rmdir((mnt + "/Mixes").c_str()), 0);
  EXPECT_EQ(names().count("Mixes"), 0u);
  EXPECT_EQ(names().count("notes.txt"), 1u);
  closedir(dir);
}

TEST_F(ListingMountTest, AmigaPartitionsJoinTheRoot) {
  std::string const mnt = Mount(" amigapartitions=DH0,,Work");
  EXPECT_EQ(Shell("ls '" + mnt + "'"), "DH0\nSong 1\nWork\nnotes.txt\n");
  struct stat st = {};
  ASSERT_EQ(stat((mnt + "/DH0").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, mode_t(S_IFDIR | 0555));
  ASSERT_EQ(stat((mnt + "/Song 1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace listing_mount_test
}  // namespace mounttest
