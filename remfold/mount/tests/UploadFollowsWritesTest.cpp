// A file rewritten through the mount goes up while it is written, under a
// name of its own beside it, and takes the file's name only once the server
// holds all of it: seen on the served folder of pyftpdlib and of vsftpd,
// with the writes whole, with the server lost midway, and with the upload
// given up (a write below what was sent, a truncation, a listing meanwhile).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "remfold/mount/tests/MountFixture.h"
#include "tests/support/FtpTestServer.h"

namespace mounttest {
namespace upload_follows_writes_test {
namespace {

constexpr char kPassword[] = "stream-pw";
constexpr char kUploadPrefix[] = ".remfold-upload-";
constexpr size_t kSize = 4 * 1024 * 1024;
constexpr size_t kPiece = 256 * 1024;

// Waits, at most twenty seconds, until the condition holds.
bool Eventually(const std::function<bool()>& condition) {
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class UploadFollowsWritesTest : public MountFixture,
                                public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    MountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (Vsftpd() && !testsupport::VsftpdTestServer::Available())
      GTEST_SKIP() << "vsftpd is not installed";
    if (Vsftpd()) fs::permissions(machine.temp, fs::perms(0755));
    WriteAll(served / "take.wav", kOld);
    ASSERT_TRUE(Start(0));
    platform::RunResult const mount = Vsftpd() ? MountTool("studio", Port(), "anonymous", "guest")
                                               : MountTool("studio", Port(), "tester", kPassword);
    ASSERT_EQ(mount.exitCode, 0) << mount.errors;
    // vsftpd's anonymous root is the host's: the served folder at its own path.
    folder = Vsftpd() ? points.back() + served.string() : points.back();
  }

  bool Vsftpd() const { return GetParam() == "vsftpd"; }
  int Port() const { return Vsftpd() ? vsftpd.Port() : pyftpdlib.Port(); }
  bool Start(int port) {
    if (Vsftpd()) return vsftpd.Start(served.string(), port);
    pyftpdlib = testsupport::FtpTestServer();
    pyftpdlib.samePort = port;
    return pyftpdlib.Start(served.string(), "tester", kPassword);
  }
  void Kill() {
    if (Vsftpd())
      vsftpd.Kill();
    else
      pyftpdlib.Kill();
  }

  // The upload names in a served folder, with the bytes each holds.
  std::vector<std::pair<std::string, uintmax_t>> UploadNames(const fs::path& in = {}) {
    std::vector<std::pair<std::string, uintmax_t>> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(in.empty() ? served : in, ec)) {
      std::string const name = entry.path().filename().string();
      if (name.rfind(kUploadPrefix, 0) == 0)
        names.emplace_back(name, fs::file_size(entry.path(), ec));
    }
    return names;
  }

  // The upload of take.wav under its own name holds at least `bytes`.
  bool Sending(uintmax_t bytes) {
    return Eventually([&] {
      for (const auto& [name, size] : UploadNames())
        if (size >= bytes) return true;
      return false;
    });
  }

  int OpenTake(const std::string& name = "take.wav") {
    int const fd = open((folder + "/" + name).c_str(), O_WRONLY | O_TRUNC);
    EXPECT_GE(fd, 0) << strerror(errno);
    return fd;
  }

  static bool WriteRange(int fd, const std::string& data, size_t from, size_t to) {
    for (size_t at = from; at < to; at += kPiece)
      if (write(fd, data.data() + at, std::min(kPiece, to - at)) !=
          ssize_t(std::min(kPiece, to - at)))
        return false;
    return true;
  }

  static constexpr char kOld[] = "the take as the server had it";
  static constexpr char kStale[] = ".remfold-upload-1-lost.wav";
  testsupport::FtpTestServer pyftpdlib;
  testsupport::VsftpdTestServer vsftpd;
  std::string folder;
};

// The server's file keeps its old bytes until the new ones are all there,
// then has them whole; no upload name is left, and none is ever listed
// (not even one another volume left behind).
TEST_P(UploadFollowsWritesTest, ARewriteReplacesTheFileOnlyOnceWhole) {
  fs::create_directories(served / "Song");
  WriteAll(served / "Song" / kStale, "left by a volume that went away");
  WriteAll(served / "Song" / "a.wav", "a");
  std::string const data = Pattern(kSize);
  int const fd = OpenTake();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteRange(fd, data, 0, kSize / 2));
  ASSERT_TRUE(Sending(kPiece)) << "nothing went up before the close";
  EXPECT_EQ(ReadAll(served / "take.wav"), kOld);
  ASSERT_TRUE(WriteRange(fd, data, kSize / 2, kSize));
  ASSERT_EQ(close(fd), 0) << strerror(errno);
  EXPECT_TRUE(ReadAll(served / "take.wav") == data);
  EXPECT_TRUE(ReadAll(folder + "/take.wav") == data);
  // The old file, set aside, goes once the close is over.
  EXPECT_TRUE(Eventually([&] { return UploadNames().empty(); }))
      << UploadNames().front().first << " is still on the server";
  std::string const listing = Shell("ls -a '" + folder + "/Song'");
  EXPECT_NE(listing.find("a.wav"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(kUploadPrefix), std::string::npos) << listing;
}

// The server lost midway: the close fails, the server's file is as it was,
// and the part of the new one it got is deleted once it is back.
TEST_P(UploadFollowsWritesTest, AServerLostMidwayKeepsItsFileAndGetsNoPart) {
  std::string const data = Pattern(kSize);
  int const fd = OpenTake();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteRange(fd, data, 0, kSize / 2));
  ASSERT_TRUE(Sending(kPiece));
  int const port = Port();
  Kill();
  ASSERT_TRUE(WriteRange(fd, data, kSize / 2, kSize));
  errno = 0;
  EXPECT_EQ(close(fd), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(ReadAll(served / "take.wav"), kOld);

  ASSERT_TRUE(Start(port));
  EXPECT_EQ(Shell("ls '" + folder + "'"), "take.wav\n");
  EXPECT_TRUE(Eventually([&] { return UploadNames().empty(); }))
      << UploadNames().front().first << " is still on the server";
  EXPECT_EQ(Shell("cat '" + folder + "/take.wav'"), kOld);
}

// The server gone between setting the old file aside and renaming the new
// one onto its name: the close fails, the old file is whole on the server
// under a name of its own, and has its name again once the server is back;
// a server that refuses the new file the name gets the old one back, and
// the close sends the file whole.
TEST_P(UploadFollowsWritesTest, AFailedRenameNeverLeavesTheFileWithoutItsOldBytes) {
  if (Vsftpd()) GTEST_SKIP() << "the faults are the test server's";
  fs::path const faults = served / "Faults";
  fs::create_directories(faults);
  WriteAll(faults / "lostrename.wav", kOld);
  WriteAll(faults / "norename.wav", kOld);
  std::string const data = Pattern(kSize);

  int fd = OpenTake("Faults/lostrename.wav");
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteRange(fd, data, 0, kSize));
  int const port = Port();
  errno = 0;
  EXPECT_EQ(close(fd), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(fs::exists(faults / "lostrename.wav"));
  bool kept = false;
  for (const auto& [name, size] : UploadNames(faults))
    kept = kept || (name.find("lostrename") != std::string::npos && ReadAll(faults / name) == kOld);
  EXPECT_TRUE(kept) << "the old file is not on the server whole";
  ASSERT_TRUE(Start(port));
  EXPECT_EQ(Shell("ls '" + folder + "/Faults'"), "lostrename.wav\nnorename.wav\n");
  EXPECT_TRUE(Eventually([&] { return UploadNames(faults).empty(); }))
      << UploadNames(faults).front().first << " is still on the server";
  EXPECT_TRUE(ReadAll(faults / "lostrename.wav") == kOld);

  fd = OpenTake("Faults/norename.wav");
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteRange(fd, data, 0, kSize));
  ASSERT_EQ(close(fd), 0) << strerror(errno);
  EXPECT_TRUE(ReadAll(faults / "norename.wav") == data);
  EXPECT_TRUE(UploadNames(faults).empty());
}

// What makes the upload give up midway; the close then sends the file whole.
struct GivingUp {
  const char* what;
  // Done once part of the file is on its way; changes what the file must hold.
  std::function<void(const std::string& folder, int fd, std::string* expected)> step;
};

TEST_P(UploadFollowsWritesTest, AnUploadGivenUpMidwaySendsTheFileWholeAtTheClose) {
  std::string const data = Pattern(kSize);
  std::vector<GivingUp> const cases = {
      {"a write below what was sent",
       [](const std::string&, int fd, std::string* expected) {
         std::string const start = Pattern(kPiece, 29);
         ASSERT_EQ(pwrite(fd, start.data(), start.size(), 0), ssize_t(start.size()));
         expected->replace(0, start.size(), start);
       }},
      {"a truncation below what was written",
       [](const std::string&, int fd, std::string* expected) {
         ASSERT_EQ(ftruncate(fd, off_t(kSize / 4)), 0) << strerror(errno);
         std::fill(expected->begin() + kSize / 4, expected->begin() + kSize / 2, '\0');
       }},
      {"a listing of another folder", [](const std::string& folder, int, std::string*) {
         DIR* dir = opendir((folder + "/Song").c_str());
         ASSERT_NE(dir, nullptr) << strerror(errno);
         while (readdir(dir) != nullptr) {
         }
         closedir(dir);
       }}};
  fs::create_directories(served / "Song");
  for (const GivingUp& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = data;
    int const fd = OpenTake();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteRange(fd, data, 0, kSize / 2));
    ASSERT_TRUE(Sending(kPiece));
    c.step(folder, fd, &expected);
    ASSERT_TRUE(WriteRange(fd, data, kSize / 2, kSize));
    ASSERT_EQ(close(fd), 0) << strerror(errno);
    EXPECT_TRUE(ReadAll(served / "take.wav") == expected);
    EXPECT_TRUE(ReadAll(folder + "/take.wav") == expected);
    EXPECT_TRUE(UploadNames().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, UploadFollowsWritesTest, ::testing::Values("pyftpdlib", "vsftpd"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace upload_follows_writes_test
}  // namespace mounttest
