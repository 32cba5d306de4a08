// How a mounted volume ends from outside: SIGTERM while a read waits on an
// FTP server that has stopped answering, and the folder unmounted while
// another program's mount namespace holds a copy of the mount. Either way
// the volume's process ends, and the next mount of the same login is taken
// at once.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "remfold/mount/tests/MountFixture.h"
#include "tests/support/FtpTestServer.h"

namespace mounttest {
namespace mount_end_test {
namespace {

constexpr char kPassword[] = "end-pw";

class MountEndTest : public MountedFtpFixture {
 protected:
  MountEndTest() : MountedFtpFixture(kPassword) {}
  void Serve() override {
    WriteAll(served / "big.wav", Pattern(8 << 20));
    WriteAll(served / "notes.txt", "first notes");
  }
  void SetUp() override {
    MountedFtpFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::vector<pid_t> const serving = ProcessesOf("/remfold_mount", machine.root);
    ASSERT_EQ(serving.size(), 1u);
    volume = serving.front();
  }

  // True once the process has ended, within about ten seconds.
  static bool Ends(pid_t pid) {
    for (int i = 0; i < 1000 && !testsupport::ProcessEnded(pid); ++i) usleep(10000);
    return testsupport::ProcessEnded(pid);
  }

  // The next mount of the same login: taken at once, and it serves.
  void MountsAgain() {
    platform::RunResult const again = MountTool("studio", ftp.Port(), "tester", kPassword);
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(Shell("cat '" + mnt + "/notes.txt'"), "first notes");
  }

  // The pid of the FTP server's script (serving this test's folder).
  pid_t FtpPid() {
    DIR* proc = opendir("/proc");
    pid_t found = -1;
    while (dirent* e = proc != nullptr ? readdir(proc) : nullptr) {
      pid_t const pid = pid_t(std::atoi(e->d_name));
      if (pid <= 0) continue;
      std::string const cmdline =
          testsupport::ReadProcFile("/proc/" + std::string(e->d_name) + "/cmdline");
      if (cmdline.find("ftp_test_server.py") != std::string::npos &&
          cmdline.find(served.string() + '\0') != std::string::npos)
        found = pid;
    }
    if (proc != nullptr) closedir(proc);
    return found;
  }

  pid_t volume = -1;
};

TEST_F(MountEndTest, SigtermEndsAVolumeWhoseReadWaitsOnTheServer) {
  pid_t const ftpPid = FtpPid();
  ASSERT_GT(ftpPid, 0);
  ASSERT_EQ(kill(ftpPid, SIGSTOP), 0);
  platform::RunOptions quiet;
  quiet.output = platform::RunOptions::Output::Null;
  quiet.errors = platform::RunOptions::Output::Null;
  platform::Command cat("/bin/cat");
  cat.Arg(mnt + "/big.wav");
  std::unique_ptr<platform::ChildProcess> reader = platform::CommandRunner::Start(cat, quiet);
  ASSERT_TRUE(reader != nullptr);
  // The read waits in the kernel for the volume's answer.
  std::string wchan;
  for (int i = 0; i < 1000 && wchan.find("fuse") == std::string::npos &&
                  wchan.find("request_wait") == std::string::npos;
       ++i) {
    usleep(10000);
    wchan = testsupport::ReadProcFile("/proc/" + std::to_string(reader->Pid()) + "/wchan");
  }
  EXPECT_NE(wchan.find("request_wait"), std::string::npos) << wchan;

  ASSERT_EQ(kill(volume, SIGTERM), 0);
  EXPECT_TRUE(Ends(volume));
  EXPECT_FALSE(Mounted(mnt));
  platform::RunResult const read = reader->Wait();
  EXPECT_FALSE(read.Succeeded());
  EXPECT_FALSE(fs::is_symlink(machine.Path("volumes/studio")));
  kill(ftpPid, SIGCONT);
  MountsAgain();
}

TEST_F(MountEndTest, AFolderUnmountedHereEndsTheVolumeThoughAnotherNamespaceHoldsIt) {
  if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare is not installed";
  platform::RunOptions quiet;
  quiet.output = platform::RunOptions::Output::Null;
  quiet.errors = platform::RunOptions::Output::Null;
  platform::Command holder("/usr/bin/unshare");
  holder.Arg("-m").Arg("--propagation").Arg("private").Arg("sleep").Arg("600");
  std::unique_ptr<platform::ChildProcess> other = platform::CommandRunner::Start(holder, quiet);
  ASSERT_TRUE(other != nullptr);
  // The other namespace lists the mount once unshare has made it.
  std::string const theirs = "/proc/" + std::to_string(other->Pid());
  std::string const own = testsupport::ReadProcFile("/proc/self/mountinfo");
  bool copied = false;
  for (int i = 0; i < 1000 && !copied; ++i) {
    std::string const info = testsupport::ReadProcFile(theirs + "/mountinfo");
    copied = info != own && info.find(" " + mnt + " ") != std::string::npos &&
             testsupport::ReadProcFile(theirs + "/cmdline").rfind("sleep", 0) == 0;
    if (!copied) usleep(10000);
  }
  ASSERT_TRUE(copied);
  struct stat st;
  ASSERT_EQ(stat((theirs + "/root" + mnt + "/notes.txt").c_str(), &st), 0) << strerror(errno);

  Unmount(mnt);
  EXPECT_FALSE(Mounted(mnt));
  EXPECT_TRUE(Ends(volume));
  // The copy in the other namespace no longer serves: the kernel answers
  // ENOTCONN, or ECONNABORTED where it aborted the connection (both were
  // seen, depending on how the tool's end and the open meet).
  errno = 0;
  int const fd = open((theirs + "/root" + mnt + "/notes.txt").c_str(), O_RDONLY);
  int const error = errno;
  EXPECT_LT(fd, 0);
  EXPECT_TRUE(error == ENOTCONN || error == ECONNABORTED) << strerror(error);
  if (fd >= 0) close(fd);
  MountsAgain();
  other->Kill(SIGKILL);
  other->Wait();
}

}  // namespace
}  // namespace mount_end_test
}  // namespace mounttest
