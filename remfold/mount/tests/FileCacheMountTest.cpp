// The local copies of a mounted volume, seen from outside: the cache folder
// under the machine root with each copy's attributes, repeated reads served
// with the FTP server gone, a refresh that drops the copy, eviction at the
// size limit, and copies kept (and read again) across mounts when the
// volume says so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "remfold/mount/tests/MountFixture.h"
#include "tests/support/FtpTestServer.h"

namespace mounttest {
namespace file_cache_mount_test {
namespace {

constexpr char kPassword[] = "cache-pw";

class FileCacheMountTest : public FtpMountFixture {
 protected:
  FileCacheMountTest() : FtpMountFixture(kPassword) {}
  void Serve() override {
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
      WriteAll(served / name, Pattern(400 * 1024, unsigned(name[0])));
    WriteAll(served / "notes.txt", "first notes");
    cache = platform::HostPaths::Map("/tmp/remfold/127.0.0.1@tester");
  }

  // An attribute of a copy as the host keeps it: the type code, then the value.
  static std::string Attr(const fs::path& file, const std::string& name) {
    char value[512];
    ssize_t const n = getxattr(file.c_str(), ("user." + name).c_str(), value, sizeof value);
    return n > 4 ? std::string(value + 4, size_t(n - 4)) : std::string();
  }

  // The remote paths of the copies in the cache folder.
  std::set<std::string> Copies() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache, ec)) {
      std::string const name = Attr(entry.path(), "REMFOLD:NAME");
      names.insert(name.empty() ? entry.path().filename().string()
                                : name.substr(0, name.size() - 1));
    }
    return names;
  }

  fs::path CopyOf(const std::string& remote) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache, ec))
      if (Attr(entry.path(), "REMFOLD:NAME") == remote + std::string(1, '\0')) return entry.path();
    return {};
  }

  std::string cache;
};

TEST_F(FileCacheMountTest, RepeatedReadsNeedNoServerUntilARefresh) {
  std::string const mnt = Mount();
  EXPECT_EQ(Shell("cat '" + mnt + "/notes.txt'"), "first notes");
  fs::path const copy = CopyOf("/notes.txt");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(copy.filename().string().size(), 16u);
  EXPECT_EQ(ReadAll(copy), "first notes");
  EXPECT_EQ(Attr(copy, "REMFOLD:COMPLETE"), std::string(1, '\1'));
  EXPECT_EQ(Attr(copy, "REMFOLD:DIRTY"), std::string(1, '\0'));
  int32 version = 0;
  memcpy(&version, Attr(copy, "REMFOLD:VERSION").data(), 4);
  EXPECT_EQ(version, 100);

  // With the FTP server gone the copy still answers.
  ftp = testsupport::FtpTestServer();
  EXPECT_EQ(Shell("cat '" + mnt + "/notes.txt'"), "first notes");
  EXPECT_EQ(Shell("cat '" + mnt + "/notes.txt' | wc -c"), "11\n");

  // A refresh drops it: the next read must download, and cannot.
  int32 const one = 1;
  ASSERT_EQ(setxattr((mnt + "/notes.txt").c_str(), "user.REMFOLD:REFRESH", &one, 4, 0), 0);
  EXPECT_FALSE(fs::exists(copy));
  bool ok = true;
  Shell("cat '" + mnt + "/notes.txt' 2>/dev/null", &ok);
  EXPECT_FALSE(ok);
}

// What the kernel keeps of a file between opens is what its local copy
// holds: a change on the server shows after a refresh, once the old copy's
// last user has let go of it, and a change through the mount at once.
TEST_F(FileCacheMountTest, ReadsAgainFollowTheLocalCopy) {
  std::string const mnt = Mount();
  std::string const notes = mnt + "/notes.txt";
  // Read in this process while it is held: a shell's copy of the descriptor
  // would let the copy go at its close, as every close of it flushes.
  int const held = open(notes.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  char head[5];
  ASSERT_EQ(read(held, head, sizeof head), 5);    // the copy is in use from here on
  WriteAll(served / "notes.txt", "other notes");  // the same size: the stat shows nothing
  EXPECT_EQ(ReadAll(notes), "first notes");
  int32 const one = 1;
  ASSERT_EQ(setxattr(notes.c_str(), "user.REMFOLD:REFRESH", &one, 4, 0), 0);
  EXPECT_EQ(ReadAll(notes), "first notes");  // still the held copy
  close(held);
  EXPECT_EQ(Shell("cat '" + notes + "'"), "other notes");
  EXPECT_EQ(Shell("cat '" + notes + "'"), "other notes");

  Shell("printf 'third notes' | dd of='" + notes + "' conv=notrunc status=none");
  EXPECT_EQ(Shell("cat '" + notes + "'"), "third notes");
  Shell("printf 'last' >'" + notes + "'");
  EXPECT_EQ(Shell("cat '" + notes + "'"), "last");
  EXPECT_EQ(ReadAll(served / "notes.txt"), "last");  // sent back when let go
}

// A file whose local copy is whole may be read by the kernel from the copy
// itself; opens that write still go through the mount beside such a read,
// each write reaching the server, and the reader sees them at once.
TEST_F(FileCacheMountTest, AReadOfAWholeCopyLeavesTheFileOpenToWrites) {
  std::string const mnt = Mount();
  std::string const notes = mnt + "/notes.txt";
  EXPECT_EQ(ReadAll(notes), "first notes");  // the copy is whole from here on
  int const reader = open(notes.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0) << strerror(errno);
  char head[5] = {};
  ASSERT_EQ(pread(reader, head, 5, 0), 5);
  EXPECT_EQ(std::string(head, 5), "first");
  int const writer = open(notes.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0) << strerror(errno);
  ASSERT_EQ(pwrite(writer, "F", 1, 0), 1);
  EXPECT_EQ(close(writer), 0);
  EXPECT_EQ(ReadAll(served / "notes.txt"), "First notes");  // sent at the writer's close
  ASSERT_EQ(pread(reader, head, 5, 0), 5);
  EXPECT_EQ(std::string(head, 5), "First");
  EXPECT_EQ(ReadAll(notes), "First notes");  // another reader beside it
  close(reader);

  // The other way round: a read while an open that writes is held.
  int const held = open(notes.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0) << strerror(errno);
  ASSERT_EQ(pwrite(held, "f", 1, 0), 1);
  EXPECT_EQ(ReadAll(notes), "first notes");
  EXPECT_EQ(close(held), 0);
  EXPECT_EQ(ReadAll(served / "notes.txt"), "first notes");
  EXPECT_EQ(ReadAll(notes), "first notes");

  // Where the copy lies is the mount's business, not an attribute of the file.
  char value[256];
  errno = 0;
  EXPECT_EQ(getxattr(notes.c_str(), "user.REMFOLD:LOCAL", value, sizeof value), -1);
  EXPECT_EQ(errno, ENODATA);
}

// What a write gave the kernel is what the server has when asked next: the
// size after each write, the bytes read back through another descriptor, a
// truncation.
TEST_F(FileCacheMountTest, EachWriteShowsInTheNextStatAndRead) {
  std::string const mnt = Mount();
  std::string const take = mnt + "/take.wav";
  int const fd = open(take.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << strerror(errno);
  std::string const data = Pattern(24 * 256 * 1024, 7);
  int const reader = open(take.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0) << strerror(errno);
  std::string back(256 * 1024, '\0');
  for (size_t at = 0; at < data.size(); at += back.size()) {
    ASSERT_EQ(write(fd, data.data() + at, back.size()), ssize_t(back.size()));
    struct stat st = {};
    ASSERT_EQ(stat(take.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(at + back.size())) << "after the write at " << at;
    ASSERT_EQ(pread(reader, back.data(), back.size(), off_t(at)), ssize_t(back.size()));
    EXPECT_TRUE(back == data.substr(at, back.size())) << "the write at " << at;
  }
  EXPECT_EQ(close(reader), 0);
  // A truncation right after a write comes after it.
  ASSERT_EQ(write(fd, data.data(), back.size()), ssize_t(back.size()));
  ASSERT_EQ(ftruncate(fd, 1000), 0);
  EXPECT_EQ(close(fd), 0);
  EXPECT_TRUE(ReadAll(served / "take.wav") == data.substr(0, 1000));
}

// A file rewritten from nothing (an open that truncates) holds only what
// was written, on the server and in every read: with its copy evicted, and
// with a reader holding the copy; a copy nobody holds is started anew.
TEST_F(FileCacheMountTest, ATruncatingRewriteHoldsOnlyTheNewBytes) {
  std::string const mnt = Mount(" cachesize=1");
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    Shell("cat '" + mnt + "/" + name + "' >/dev/null");
  for (int i = 0; i < 3000 && !CopyOf("/a.wav").empty(); ++i) snooze(10000);
  ASSERT_TRUE(CopyOf("/a.wav").empty());  // the eviction of the oldest
  Shell("printf 'short' >'" + mnt + "/a.wav'");
  EXPECT_EQ(ReadAll(served / "a.wav"), "short");
  EXPECT_EQ(ReadAll(mnt + "/a.wav"), "short");

  // A reader holding the whole copy (read by the kernel itself where it
  // can) sees the rewrite.
  std::string const c = mnt + "/c.wav";
  int const reader = open(c.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0) << strerror(errno);
  char head[8] = {};
  ASSERT_EQ(pread(reader, head, sizeof head, 0), ssize_t(sizeof head));
  std::string const next = Pattern(300 * 1024, 91);
  {
    std::ofstream out(c, std::ios::binary | std::ios::trunc);
    out << next;
  }
  EXPECT_TRUE(ReadAll(served / "c.wav") == next);
  ASSERT_EQ(pread(reader, head, sizeof head, 0), ssize_t(sizeof head));
  EXPECT_EQ(std::string(head, sizeof head), next.substr(0, sizeof head));
  close(reader);

  // Nobody holding it, the copy is a new file. The old one is held open
  // here (the mount does not count that as a use), so that its inode
  // number cannot be the new file's once the mount lets it go.
  fs::path const copy = CopyOf("/c.wav");
  ASSERT_FALSE(copy.empty());
  int const old = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old, 0) << strerror(errno);
  struct stat before = {};
  ASSERT_EQ(fstat(old, &before), 0);
  std::string const last = Pattern(200 * 1024, 37);
  {
    std::ofstream out(c, std::ios::binary | std::ios::trunc);
    out << last;
  }
  EXPECT_TRUE(ReadAll(served / "c.wav") == last);
  EXPECT_TRUE(ReadAll(c) == last);
  struct stat after = {};
  ASSERT_EQ(stat(CopyOf("/c.wav").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, off_t(last.size()));
  struct stat gone = {};
  ASSERT_EQ(fstat(old, &gone), 0);
  EXPECT_EQ(gone.st_nlink, 0u) << "the old copy is still in the cache folder";
  EXPECT_EQ(gone.st_size, before.st_size) << "the old copy was truncated, not let go";
  close(old);
}

TEST_F(FileCacheMountTest, CopiesPastTheLimitAreEvictedOldestFirst) {
  std::string const mnt = Mount(" cachesize=1");
  for (const char* name : {"notes.txt", "a.wav", "b.wav"})
    Shell("cat '" + mnt + "/" + name + "' >/dev/null");
  EXPECT_EQ(Copies(), (std::set<std::string>{"/notes.txt", "/a.wav", "/b.wav"}));
  // 1.2 MB against 1 MB: released least recently first, down to 70 %. The
  // kernel may let go of the file after cat has ended (a read ahead still
  // out at the close), so the eviction is waited for.
  Shell("cat '" + mnt + "/c.wav' >/dev/null");
  std::set<std::string> const evicted{"/c.wav"};
  for (int i = 0; i < 3000 && Copies() != evicted; ++i) snooze(10000);
  EXPECT_EQ(Copies(), evicted);
  Shell("cmp '" + mnt + "/a.wav' '" + (served / "a.wav").string() + "'");
}

TEST_F(FileCacheMountTest, CopiesGoWithTheVolumeUnlessKept) {
  std::string mnt = Mount();
  Shell("cat '" + mnt + "/a.wav' >/dev/null");
  EXPECT_EQ(Copies(), (std::set<std::string>{"/a.wav"}));
  Unmount(mnt);
  for (int i = 0; i < 3000 && !Copies().empty(); ++i) snooze(10000);  // the server unmounts after
  EXPECT_TRUE(Copies().empty());

  // Kept, the next mount adopts the complete copy and reads it without the server.
  platform::RunResult remount;
  for (int i = 0; i < 3000; ++i) {
    remount = MountTool("studio", ftp.Port(), "tester", kPassword, " deletecache=false");
    if (int8(remount.exitCode) != -102) break;
    snooze(10000);
  }
  ASSERT_EQ(remount.exitCode, 0) << remount.errors;
  Shell("cat '" + mnt + "/a.wav' >/dev/null");
  Unmount(mnt);
  for (int i = 0; i < 3000 && CopyOf("/a.wav").empty(); ++i) snooze(10000);
  ASSERT_FALSE(CopyOf("/a.wav").empty());
  for (int i = 0; i < 3000; ++i) {
    remount = MountTool("studio", ftp.Port(), "tester", kPassword, " deletecache=false");
    if (int8(remount.exitCode) != -102) break;
    snooze(10000);
  }
  ASSERT_EQ(remount.exitCode, 0) << remount.errors;
  EXPECT_NE(Shell("ls '" + mnt + "'").find("a.wav"), std::string::npos);  // listed while it runs
  ftp = testsupport::FtpTestServer();
  Shell("cmp '" + mnt + "/a.wav' '" + (served / "a.wav").string() + "'");
}

}  // namespace
}  // namespace file_cache_mount_test
}  // namespace mounttest
