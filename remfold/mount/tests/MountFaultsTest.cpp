// What a mounted volume does when its peers fail: the FTP server killed
// while a file is copied onto the mount, and remfold_server killed with the
// volume mounted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "remfold/mount/tests/MountFixture.h"
#include "tests/support/VsftpdTestServer.h"

namespace mounttest {
namespace {

class MountFaultsTest : public MountFixture {
 protected:
  void SetUp() override {
    MountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!testsupport::VsftpdTestServer::Available()) GTEST_SKIP() << "vsftpd is not installed";
    fs::permissions(machine.temp, fs::perms(0755));
    ASSERT_TRUE(ftp.Start(served.string()));
    platform::RunResult const mount = MountTool("studio", ftp.Port(), "anonymous", "guest");
    ASSERT_EQ(mount.exitCode, 0) << mount.errors;
    // The volume's root is the host's: the served folder at its own path.
    folder = points.back() + served.string();
  }

  testsupport::VsftpdTestServer ftp;
  std::string folder;
};

TEST_F(MountFaultsTest, AServerKilledDuringACopyFailsItAndTheMountRecovers) {
  std::string const data = Pattern(512 * 1024);
  std::string const target = folder + "/take.wav";
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << strerror(errno);
  ASSERT_EQ(write(fd, data.data(), data.size() / 2), ssize_t(data.size() / 2));
  int const port = ftp.Port();
  ftp.Kill();
  ASSERT_EQ(write(fd, data.data() + data.size() / 2, data.size() / 2), ssize_t(data.size() / 2));
  // The copy ends at the close: the data never reached the server.
  errno = 0;
  EXPECT_EQ(close(fd), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(fs::exists(served / "take.wav"));

  // The server returns on its port: the mount serves again.
  ASSERT_TRUE(ftp.Start(served.string(), port));
  Shell("cp '" + machine.temp + "/served.vsftpd/vsftpd.conf' '" + folder + "/settings.txt'");
  EXPECT_EQ(ReadAll(served / "settings.txt"), ReadAll(machine.temp + "/served.vsftpd/vsftpd.conf"));
  WriteAll(machine.temp + "/take.wav", data);
  Shell("cp '" + machine.temp + "/take.wav' '" + folder + "/take2.wav'");
  EXPECT_TRUE(ReadAll(served / "take2.wav") == data);
}

TEST_F(MountFaultsTest, AKilledServerLeavesAFolderThatUnmountsAndMountsAgain) {
  WriteAll(served / "notes.txt", "first notes");
  EXPECT_EQ(Shell("cat '" + folder + "/notes.txt'"), "first notes");
  pid_t const server = ServerPid();
  ASSERT_GT(server, 0);
  ASSERT_EQ(kill(server, SIGKILL), 0);
  // Calls fail instead of hanging.
  bool ok = true;
  Shell("ls '" + folder + "/missing' 2>/dev/null", &ok);
  EXPECT_FALSE(ok);

  std::string const mnt = points.back();
  Unmount(mnt);
  EXPECT_FALSE(Mounted(mnt));
  EXPECT_TRUE(fs::is_directory(mnt));
  EXPECT_TRUE(fs::is_empty(mnt));
  WriteAll(mnt + "/plain", "a plain folder again");
  EXPECT_EQ(ReadAll(mnt + "/plain"), "a plain folder again");
  fs::remove(mnt + "/plain");

  // A new mount starts a new server.
  platform::RunResult const again = MountTool("studio", ftp.Port(), "anonymous", "guest");
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_NE(again.errors.find("REMFOLD Server is not running."), std::string::npos);
  EXPECT_EQ(Shell("cat '" + folder + "/notes.txt'"), "first notes");
}

}  // namespace
}  // namespace mounttest
