// The host file calls behind platform::files, on a temporary folder.
#include "platform/kernel/Files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kernel/Process.h"

namespace files_test {

namespace fs = std::filesystem;
namespace files = platform::files;

// Gives each test a fresh folder of its own, so names such as "a" or "none" never meet leftovers
// of another test.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "files-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so root may be taken from pattern only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }
  std::string root;
};

TEST_F(FilesTest, InfoTellsFilesFoldersAndLinks) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes it; the
  // 5 bytes are therefore on file before Info asks for the size.
  std::ofstream(root + "/a.txt") << "12345";
  fs::create_symlink(root + "/a.txt", root + "/link");
  files::PathInfo const file = files::Info(root + "/a.txt");
  EXPECT_TRUE(file.exists && file.file && !file.folder);
  EXPECT_EQ(file.size, 5);
  EXPECT_GT(file.modified, 0);
  EXPECT_TRUE(files::Info(root + "/link").file) << "followed";
  // With false the link itself is described, so link is set and file is not; the call above,
  // without the argument, describes the target.
  files::PathInfo const link = files::Info(root + "/link", false);
  EXPECT_TRUE(link.exists && link.link && !link.file);
  EXPECT_TRUE(files::IsFolder(root));
  EXPECT_FALSE(files::Info(root + "/none").exists);
  EXPECT_TRUE(files::CanRead(root + "/a.txt"));
  EXPECT_FALSE(files::CanRun(root + "/a.txt"));
  // Both sides are resolved, because the temporary folder may itself be reached through a link.
  EXPECT_EQ(files::RealPath(root + "/link"), fs::canonical(root + "/a.txt").string());
  EXPECT_EQ(files::RealPath(root + "/none"), "");
}

TEST_F(FilesTest, FoldersAreMadeListedAndFilesRemoved) {
  // MakeFolder returns 0 or the errno value, and makes one level only: a missing parent gives
  // ENOENT.
  EXPECT_EQ(files::MakeFolder(root + "/sub", 0755), 0);
  EXPECT_EQ(files::MakeFolder(root + "/sub", 0755), EEXIST);
  EXPECT_EQ(files::MakeFolder(root + "/no/sub", 0755), ENOENT);
  std::ofstream(root + "/b");
  std::ofstream(root + "/a");
  std::vector<files::FolderEntry> entries = files::List(root);
  // List is not relied on for an order, so its entries are sorted before they are indexed; Names
  // is compared as returned and has to come sorted.
  std::sort(entries.begin(), entries.end(),
            [](auto const& x, auto const& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].folder);
  EXPECT_FALSE(entries[0].folder);
  EXPECT_EQ(files::Names(root), (std::vector<std::string>{"a", "b", "sub"}));
  // Starts as true so that the false below must come from the call. The flag is what tells an
  // empty folder from one that could not be opened, as both give an empty list.
  bool opened = true;
  EXPECT_TRUE(files::List(root + "/none", &opened).empty());
  EXPECT_FALSE(opened);
  EXPECT_TRUE(files::RemoveFile(root + "/a"));
  EXPECT_FALSE(files::RemoveFile(root + "/a"));
  std::string const temp = files::MakeTempFile(root + "/tXXXXXX");
  EXPECT_TRUE(files::Info(temp).file);
  EXPECT_EQ(files::MakeTempFile(root + "/none/tXXXXXX"), "");
}

TEST_F(FilesTest, LinksAreMadeAndRead) {
  std::string const link = root + "/volume";
  // The target does not exist, and making the link must succeed all the same; LinkTarget then
  // gives back the text of the link, unresolved.
  ASSERT_TRUE(files::MakeLink(root + "/elsewhere", link));
  EXPECT_EQ(files::LinkTarget(link), root + "/elsewhere");
  EXPECT_TRUE(files::Info(link, false).link);
  EXPECT_FALSE(files::Info(link).exists);     // it leads nowhere
  EXPECT_FALSE(files::MakeLink(root, link));  // something is there already
  EXPECT_EQ(files::LinkTarget(root), "");     // a folder is no link
}

TEST_F(FilesTest, DescriptorsReadWriteAndSync) {
  std::string const path = root + "/data";
  std::ofstream(path) << "";
  int const out = files::Open(path, files::kWrite);
  ASSERT_GE(out, 0);
  EXPECT_EQ(files::Write(out, "hello", 5), 5);
  EXPECT_TRUE(files::Close(out));
  EXPECT_TRUE(files::SyncFile(path));
  EXPECT_FALSE(files::SyncFile(root + "/none"));
  int const in = files::Open(path, files::kRead);
  // Zeroed and larger than the content: the read asks for 8 bytes, gets 5, and the remaining zeros
  // end the string for the comparison below.
  char text[8] = {};
  EXPECT_EQ(files::Read(in, text, sizeof text), 5);
  EXPECT_STREQ(text, "hello");
  files::Close(in);
  EXPECT_LT(files::Open(root + "/none", files::kRead), 0);
  // Append mode keeps the existing text while giving a stream to work on.
  FILE* stream = std::fopen(path.c_str(), "a");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(files::SetPermissions(stream, 0640));
  EXPECT_TRUE(files::SyncStream(stream));
  std::fclose(stream);
  // The whole field equals 0640, so it carries the permission bits without the file type.
  EXPECT_EQ(files::Info(path).permissions, 0640u);
}

TEST_F(FilesTest, FreeRoomAgreesWithTheStandardLibrary) {
  int64_t const mine = files::FreeBytes(root);
  std::uintmax_t const theirs = fs::space(root).available;
  // Checked before the subtraction, since -1 means failure. The difference is taken in signed
  // numbers, as an unsigned one would wrap whenever theirs is larger; up to 1 GiB either way is
  // accepted.
  ASSERT_GE(mine, 0);
  // Other writers on the machine may change it between the two looks.
  EXPECT_LT(std::llabs(mine - static_cast<int64_t>(theirs)), int64_t{1} << 30);
  EXPECT_EQ(files::FreeBytes(root + "/none"), -1);
}

TEST_F(FilesTest, AFolderLockIsHeldAgainstASecondTaker) {
  // Set to the opposite of what the first call must report. Together with a result of -1, busy
  // separates a folder held by another taker (true) from one that cannot be locked at all (false).
  bool busy = true;
  int const held = files::LockFolder(root, &busy);
  ASSERT_GE(held, 0);
  EXPECT_FALSE(busy);
  // The second taker is in the same process and must still be refused, which a per-process record
  // lock would not do.
  EXPECT_EQ(files::LockFolder(root, &busy), -1);
  EXPECT_TRUE(busy);
  // Closing the descriptor is what gives up the lock, so the next attempt succeeds.
  files::Close(held);
  int const again = files::LockFolder(root, &busy);
  EXPECT_GE(again, 0);
  files::Close(again);
  EXPECT_EQ(files::LockFolder(root + "/none", &busy), -1);
  EXPECT_FALSE(busy);
}

TEST_F(FilesTest, CurrentFolderAndProgramFile) {
  std::string const here = files::CurrentFolder();
  ASSERT_TRUE(files::SetCurrentFolder(root));
  EXPECT_EQ(files::CurrentFolder(), fs::canonical(root).string());
  EXPECT_FALSE(files::SetCurrentFolder(root + "/none"));
  // The current folder belongs to the whole process, so it is put back before TearDown removes
  // root; later tests would otherwise run in a deleted folder.
  ASSERT_TRUE(files::SetCurrentFolder(here));
  EXPECT_EQ(files::ProgramFile(), fs::read_symlink("/proc/self/exe").string());
}

// A flush that takes its time: it ends once the test lets it.
std::atomic<bool> letFlushEnd{false};
// Shared by both flushes and kept outside the test, because they are passed as plain function
// pointers, which cannot capture, and one runs on after the call that started it has returned.
std::atomic<int> flushesEnded{0};
void SlowFlush() {
  // The cap of 30 seconds lets the flush end even if the test never sets the flag.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!letFlushEnd.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++flushesEnded;
}
void QuickFlush() { ++flushesEnded; }

// The wait is given up at its limit while the flush goes on; a flush that
// ends first is waited for to its end.
TEST(SyncAllFor, WaitsForTheFlushNoLongerThanItsLimit) {
  flushesEnded = 0;
  letFlushEnd = false;
  // The flag is still false, so the flush cannot end within the limit and the call has to return
  // false with the count at 0.
  EXPECT_FALSE(files::SyncAllFor(20000, &SlowFlush));
  EXPECT_EQ(flushesEnded.load(), 0) << "the wait ended only with the flush";
  letFlushEnd = true;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Nothing signals the end of an abandoned flush, so the count is polled, for 10 seconds at most.
  while (flushesEnded.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(flushesEnded.load(), 1) << "the flush did not go on after the wait";
  EXPECT_TRUE(files::SyncAllFor(10000000, &QuickFlush));
  // One from the slow flush and one from the quick one. No polling is needed here: a true result
  // means the flush has already ended.
  EXPECT_EQ(flushesEnded.load(), 2);
}

TEST(FileNames, WildcardsMatchWithoutRegardToCase) {
  struct Case {
    char const* pattern;
    char const* name;
    bool matches;
  } const cases[] = {
      {"*.wav", "TAKE1.WAV", true}, {"TAKE?.WAV", "take2.wav", true}, {"*.wav", "TAKE1.AIF", false},
      {"TAKE?", "TAKE12", false},   {"[a-c]*", "Bass", true},         {"*", "", true},
  };
  // A question mark stands for exactly one character, so "TAKE?" leaves the 2 of "TAKE12"
  // unmatched. Ranges ignore case too, "[a-c]*" taking the B of "Bass", and a star may match
  // nothing.
  for (auto const& c : cases)
    EXPECT_EQ(platform::files::NameMatchesFolded(c.pattern, c.name), c.matches)
        << c.pattern << " / " << c.name;
}

TEST(ProcessTest, SelfRunsAndTheHostNamesItself) {
  EXPECT_EQ(platform::process::Self(), getpid());
  EXPECT_TRUE(platform::process::Runs(platform::process::Self()));
  // Needs care in a signal-based check: kill with process id 0 addresses the caller's own group
  // and would succeed.
  EXPECT_FALSE(platform::process::Runs(0));
  EXPECT_FALSE(platform::process::KernelRelease().empty());
  EXPECT_FALSE(platform::process::LibraryVersion().empty());
  char name[256] = "";
  ASSERT_EQ(gethostname(name, sizeof name), 0);
  EXPECT_EQ(platform::process::HostName(), name);
}

}  // namespace files_test
