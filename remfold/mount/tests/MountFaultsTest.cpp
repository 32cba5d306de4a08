// What a mounted volume does when its peers fail: the FTP server killed
// while a file is copied onto the mount or before a folder is listed, and
// remfold_server killed with volumes mounted.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "remfold/mount/tests/MountFixture.h"

namespace mounttest {
namespace {

class MountFaultsTest : public VsftpdMountFixture {
 protected:
  void SetUp() override {
    VsftpdMountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(ftp.Start(served.string()));
    platform::RunResult const mount = MountTool("studio", ftp.Port(), "anonymous", "guest");
    ASSERT_EQ(mount.exitCode, 0) << mount.errors;
    // The volume's root is the host's: the served folder at its own path.
    folder = points.back() + served.string();
  }

  std::string folder;
};

// What did not reach the server is not shown as if it had: neither a new
// file nor a rewritten one keeps the written size, and once the server is
// back the mount shows what the server holds.
TEST_F(MountFaultsTest, AServerKilledDuringACopyFailsItAndTheMountRecovers) {
  std::string const data = Pattern(512 * 1024);
  std::string const old = "the take as the server has it";
  WriteAll(served / "old.wav", old);
  std::vector<std::string> const names = {"take.wav", "old.wav"};
  std::vector<int> fds;
  for (const std::string& name : names) {
    fds.push_back(open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_GE(fds.back(), 0) << name << ": " << strerror(errno);
    ASSERT_EQ(write(fds.back(), data.data(), data.size() / 2), ssize_t(data.size() / 2));
  }
  int const port = ftp.Port();
  ftp.Kill();
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(write(fds[i], data.data() + data.size() / 2, data.size() / 2),
              ssize_t(data.size() / 2));
    // The copy ends at the close: the data never reached the server.
    errno = 0;
    EXPECT_EQ(close(fds[i]), -1) << names[i];
    EXPECT_EQ(errno, EIO) << names[i];
    struct stat st;
    if (stat((folder + "/" + names[i]).c_str(), &st) == 0) {
      EXPECT_NE(st.st_size, off_t(data.size())) << names[i] << " listed as if it had been sent";
    }
  }
  EXPECT_FALSE(fs::exists(served / "take.wav"));
  EXPECT_EQ(ReadAll(served / "old.wav"), old);

  // The server returns on its port: the mount shows what it holds, and serves again.
  ASSERT_TRUE(ftp.Start(served.string(), port));
  std::string const listing = Shell("ls '" + folder + "'");
  EXPECT_EQ(listing.find("take.wav"), std::string::npos) << listing;
  EXPECT_TRUE(Shell("cat '" + folder + "/old.wav'") == old) << "old.wav is not the server's";
  Shell("cp '" + machine.temp + "/served.vsftpd/vsftpd.conf' '" + folder + "/settings.txt'");
  EXPECT_EQ(ReadAll(served / "settings.txt"), ReadAll(machine.temp + "/served.vsftpd/vsftpd.conf"));
  WriteAll(machine.temp + "/take.wav", data);
  Shell("cp '" + machine.temp + "/take.wav' '" + folder + "/take2.wav'");
  EXPECT_TRUE(ReadAll(served / "take2.wav") == data);
  Shell("cp '" + machine.temp + "/take.wav' '" + folder + "/take.wav'");
  EXPECT_TRUE(ReadAll(served / "take.wav") == data);
}

// A folder whose listing fails is an error, never an empty folder, and is
// listed again once the FTP server is back.
TEST_F(MountFaultsTest, AFailedListingIsAnErrorAndIsTriedAgain) {
  fs::create_directories(served / "Song 1");
  WriteAll(served / "Song 1" / "take.wav", "take");
  int const port = ftp.Port();
  ftp.Kill();
  std::string const song = folder + "/Song 1";
  for (int i = 0; i < 2; ++i) {
    DIR* dir = opendir(song.c_str());
    int const error = errno;
    bool const opened = dir != nullptr;
    if (opened) closedir(dir);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, EIO);
  }
  ASSERT_TRUE(ftp.Start(served.string(), port));
  EXPECT_EQ(Shell("ls '" + song + "'"), "take.wav\n");
  EXPECT_EQ(Shell("cat '" + song + "/take.wav'"), "take");
}

// remfold_server killed: the mount ends by itself, says so where its tool
// wrote, and leaves no reply-port names behind; a new mount starts a new
// server.
TEST_F(MountFaultsTest, AKilledServerEndsTheMountAndANewMountWorks) {
  WriteAll(served / "notes.txt", "first notes");
  std::string const mnt = MountPoint("second");
  std::string const said = machine.temp + "/said.txt";
  // vsftpd takes "ftp" as anonymous too: a second user of the same host.
  Shell("'" MORVU_BINARY_DIR "/app/remfold_mount' '" + mnt + "' 127.0.0.1 ftp guest port=" +
        std::to_string(ftp.Port()) + " rfcconform=false 2>'" + said + "'");
  ASSERT_TRUE(Mounted(mnt)) << ReadAll(said);
  EXPECT_EQ(Shell("cat '" + mnt + served.string() + "/notes.txt'"), "first notes");
  std::vector<pid_t> const serving = ProcessesOf("/remfold_mount", machine.root);
  ASSERT_EQ(serving.size(), 2u);
  pid_t const server = ServerPid();
  ASSERT_GT(server, 0);
  ASSERT_EQ(kill(server, SIGKILL), 0);

  for (int i = 0; i < 2000 && (Mounted(mnt) || Mounted(points.front())); ++i) usleep(10000);
  EXPECT_FALSE(Mounted(mnt));
  EXPECT_FALSE(Mounted(points.front()));
  for (int i = 0; i < 1000 && !ProcessesOf("/remfold_mount", machine.root).empty(); ++i)
    usleep(10000);
  EXPECT_TRUE(ProcessesOf("/remfold_mount", machine.root).empty());
  EXPECT_EQ(ReadAll(said), "remfold_server has ended: " + mnt + " is unmounted\n");
  for (auto const& entry : fs::directory_iterator(runtime + "/ports")) {
    std::string const owner = ReadAll(entry.path());
    for (pid_t pid : serving)
      EXPECT_NE(owner.rfind(std::to_string(pid) + " ", 0), 0u) << entry.path();
  }
  EXPECT_TRUE(fs::is_directory(mnt));
  EXPECT_TRUE(fs::is_empty(mnt));

  // A new mount starts a new server.
  platform::RunResult const again = MountTool("studio", ftp.Port(), "anonymous", "guest");
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_NE(again.errors.find("REMFOLD Server is not running."), std::string::npos);
  EXPECT_EQ(Shell("cat '" + folder + "/notes.txt'"), "first notes");
}

}  // namespace
}  // namespace mounttest
