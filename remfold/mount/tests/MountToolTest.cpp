// remfold_mount as the recorder runs it (the password on a pipe, the
// volume option and rfcconform=false), against real FTP servers on
// loopback: ordinary programs on the mounted folder and the server's own
// folder byte for byte, the tool's messages and exit statuses, a second
// mount of the same user, and a clean unmount.
#include <gtest/gtest.h>

#include "platform/storage/Entry.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"
#include "remfold/mount/tests/MountFixture.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/VsftpdTestServer.h"

namespace mounttest {
namespace mount_tool_test {
namespace {

constexpr char kPassword[] = "Pw-7f3k!q9";

class MountToolTest : public MountFixture {
 protected:
  // The shared volume of that name among the machine's volumes.
  static BVolume NetworkVolume(const char* name) {
    BVolumeRoster roster;
    BVolume volume;
    while (roster.GetNextVolume(&volume) == B_OK) {
      char found[B_FILE_NAME_LENGTH] = {};
      volume.GetName(found);
      if (strcmp(found, name) == 0 && volume.IsShared()) return volume;
    }
    return BVolume();
  }

  // ls, cat, cp, mv, rm, mkdir and diff on the mounted folder at mnt; the
  // server's folder holds what they made.
  void OrdinaryPrograms(const std::string& mnt) {
    std::string const take = Pattern(700 * 1024 + 3);
    std::string const local = machine.temp + "/take.wav";
    WriteAll(local, take);

    std::string const listing = Shell("ls -1a '" + mnt + "'");
    EXPECT_NE(listing.find("Song 1\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("notes.txt\n"), std::string::npos) << listing;
    EXPECT_EQ(Shell("cat '" + mnt + "/notes.txt'"), "first notes");
    EXPECT_EQ(Shell("ls '" + mnt + "/Song 1'"), "old take.wav\n");
    EXPECT_EQ(Shell("cmp '" + mnt + "/Song 1/old take.wav' '" +
                    (served / "Song 1" / "old take.wav").string() + "' && echo same"),
              "same\n");

    Shell("mkdir '" + mnt + "/Mixes'");
    EXPECT_TRUE(fs::is_directory(served / "Mixes"));
    Shell("cp '" + local + "' '" + mnt + "/Mixes/take.wav'");
    EXPECT_TRUE(ReadAll(served / "Mixes" / "take.wav") == take);
    Shell("diff '" + local + "' '" + mnt + "/Mixes/take.wav'");
    EXPECT_EQ(Shell("stat -c %s '" + mnt + "/Mixes/take.wav'"), std::to_string(take.size()) + "\n");

    // Writing over a longer file leaves nothing of its old tail.
    Shell("printf 'short' > '" + mnt + "/notes.txt'");
    EXPECT_EQ(ReadAll(served / "notes.txt"), "short");
    EXPECT_EQ(Shell("cat '" + mnt + "/notes.txt'"), "short");

    Shell("mv '" + mnt + "/Mixes/take.wav' '" + mnt + "/Song 1/new take.wav'");
    EXPECT_FALSE(fs::exists(served / "Mixes" / "take.wav"));
    EXPECT_TRUE(ReadAll(served / "Song 1" / "new take.wav") == take);
    Shell("diff '" + local + "' '" + mnt + "/Song 1/new take.wav'");

    Shell("rm '" + mnt + "/Song 1/old take.wav'");
    EXPECT_FALSE(fs::exists(served / "Song 1" / "old take.wav"));
    EXPECT_EQ(Shell("ls '" + mnt + "/Song 1'"), "new take.wav\n");
    Shell("rmdir '" + mnt + "/Mixes'");
    EXPECT_FALSE(fs::exists(served / "Mixes"));

    // Refusals reach the programs as errors and change nothing.
    bool ok = true;
    Shell("rmdir '" + mnt + "/Song 1' 2>/dev/null", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(fs::exists(served / "Song 1" / "new take.wav"));
    Shell("cat '" + mnt + "/missing' 2>/dev/null", &ok);
    EXPECT_FALSE(ok);
    Shell("mkdir '" + mnt + "/Song 1' 2>/dev/null", &ok);
    EXPECT_FALSE(ok);
  }

  void Fill() {
    fs::create_directories(served / "Song 1");
    WriteAll(served / "Song 1" / "old take.wav", Pattern(300 * 1024 + 5, 7));
    WriteAll(served / "notes.txt", "first notes");
  }
};

TEST_F(MountToolTest, ProgramsOnAPyftpdlibVolumeAndTheServersFolderAgree) {
  Fill();
  testsupport::FtpTestServer ftp;
  ASSERT_TRUE(ftp.Start(served.string(), "tester", kPassword));

  platform::RunResult const mount = MountTool("studio", ftp.Port(), "tester", kPassword);
  ASSERT_EQ(mount.exitCode, 0) << mount.errors;
  // The first mount starts the server.
  EXPECT_EQ(
      mount.errors.rfind("REMFOLD Server is not running. Starting server ...\nWaiting...\n", 0), 0u)
      << mount.errors;
  std::string const mnt = points.back();
  ASSERT_TRUE(Mounted(mnt));
  // The machine lists the mounted volume by its name, as a network volume.
  BVolume studio = NetworkVolume("studio");
  ASSERT_EQ(studio.InitCheck(), B_OK);
  fs_info info = {};
  ASSERT_EQ(fs_stat_dev(studio.Device(), &info), 0);
  EXPECT_STREQ(info.fsh_name, "fuse.ftp");
  BEntry notes("/studio/notes.txt");
  EXPECT_TRUE(notes.Exists());
  OrdinaryPrograms(mnt);

  // One mount per host and user.
  platform::RunResult const again = MountTool("again", ftp.Port(), "tester", kPassword);
  EXPECT_EQ(int8(again.exitCode), -102);
  EXPECT_EQ(again.errors, "Server already mounted with this users 'tester'\n");
  EXPECT_FALSE(Mounted(points.back()));

  // Unmounted, the folder is an empty folder again and the server lets the
  // volume go: the same user mounts anew.
  Unmount(mnt);
  EXPECT_FALSE(Mounted(mnt));
  EXPECT_TRUE(fs::is_empty(mnt));
  for (int i = 0; i < 3000 && fs::is_symlink(machine.Path("volumes/studio")); ++i) snooze(10000);
  EXPECT_FALSE(fs::is_symlink(machine.Path("volumes/studio")));  // withdrawn with the mount
  platform::RunResult remount;
  for (int i = 0; i < 3000; ++i) {
    remount = MountTool("studio", ftp.Port(), "tester", kPassword);
    if (int8(remount.exitCode) != -102) break;
    snooze(10000);  // the unmount reaches the server after fusermount returns
  }
  ASSERT_EQ(remount.exitCode, 0) << remount.errors;
  EXPECT_EQ(remount.errors, "");  // the server runs already
  EXPECT_EQ(Shell("cat '" + mnt + "/Song 1/new take.wav' | wc -c"),
            std::to_string(700 * 1024 + 3) + "\n");
}

TEST_F(MountToolTest, ProgramsOnAVsftpdVolume) {
  if (!testsupport::VsftpdTestServer::Available()) GTEST_SKIP() << "vsftpd is not installed";
  Fill();
  // vsftpd lists no folder that is not open to everyone for anonymous users.
  fs::permissions(machine.temp, fs::perms(0755));
  testsupport::VsftpdTestServer ftp;
  ASSERT_TRUE(ftp.Start(served.string()));
  platform::RunResult const mount = MountTool("studio", ftp.Port(), "anonymous", "guest");
  ASSERT_EQ(mount.exitCode, 0) << mount.errors;
  // Without a chroot the volume's root is the host's: the folder sits at
  // its own path there.
  OrdinaryPrograms(points.back() + served.string());
}

TEST_F(MountToolTest, MessagesAndStatusesOfMountsThatFail) {
  testsupport::FtpTestServer ftp;
  ASSERT_TRUE(ftp.Start(served.string(), "tester", kPassword));

  platform::RunResult usage = Run(platform::Command(MORVU_BINARY_DIR "/app/remfold_mount")
                                      .Arg("/mnt/x")
                                      .Arg("127.0.0.1")
                                      .Arg("tester"));
  EXPECT_EQ(int8(usage.exitCode), -1);
  EXPECT_EQ(usage.errors,
            "Missing arguments!\n\nUsage:\nremfold_mount directory address username password "
            "[options]\n\ndirectory ... mounting point.\naddress ... of the FTP server.\n"
            "username ... to log in to the FTP server.\npassword ... to log in to the FTP "
            "server.\noptions ... are optional, see documentation for available options.\n");

  platform::RunResult const refused = MountTool("a", ftp.Port(), "tester", "wrong");
  EXPECT_EQ(int8(refused.exitCode), -101);
  EXPECT_NE(refused.errors.find("FTP server does not know user 'tester' or invalid password\n"),
            std::string::npos)
      << refused.errors;

  int closed = 0;
  {
    testsupport::FtpTestServer gone;
    fs::create_directories(fs::path(machine.temp) / "gone");
    ASSERT_TRUE(gone.Start((fs::path(machine.temp) / "gone").string(), "tester", kPassword));
    closed = gone.Port();
  }
  platform::RunResult const noServer = MountTool("b", closed, "tester", kPassword);
  EXPECT_EQ(int8(noServer.exitCode), -100);
  EXPECT_EQ(noServer.errors, "Could not connect to FTP server '127.0.0.1'\n");
  // A mount point that is not there.
  platform::RunResult const nowhere = Run(remfold::MountCommand(
      MORVU_BINARY_DIR "/app/remfold_mount", "/mnt/none", "127.0.0.1", "tester", kPassword, "x"));
  EXPECT_EQ(nowhere.exitCode & 0xFF, B_ENTRY_NOT_FOUND & 0xFF);
  EXPECT_EQ(nowhere.errors, "Mount point '/mnt/none' does not exist\n");
  WriteAll(machine.temp + "/plain", "a file");
  platform::RunResult const file =
      Run(remfold::MountCommand(MORVU_BINARY_DIR "/app/remfold_mount", machine.temp + "/plain",
                                "127.0.0.1", "tester", kPassword, "x"));
  EXPECT_EQ(file.errors, "Mount point '" + machine.temp + "/plain' is not a folder\n");
  EXPECT_NE(file.exitCode, 0);

  // Without rfcconform=false (which the recorder always gives) the Telnet
  // interrupt before each command makes pyftpdlib refuse the login.
  MountPoint("c");
  platform::RunResult const strict = Run(platform::Command(MORVU_BINARY_DIR "/app/remfold_mount")
                                             .Arg("/mnt/c")
                                             .Arg("127.0.0.1")
                                             .Arg("tester")
                                             .Arg(kPassword)
                                             .Arg("port=" + std::to_string(ftp.Port())));
  EXPECT_EQ(int8(strict.exitCode), -101) << strict.errors;
  for (const std::string& point : points) EXPECT_FALSE(Mounted(point));
}

// A folder of the host named by its own absolute path (outside the machine
// root) mounts as itself; a password given as a plain argument (no
// PASSWD_FD) is out of the serving process's command line.
TEST_F(MountToolTest, AHostFolderByItsOwnPathWithThePasswordAsAnArgument) {
  WriteAll(served / "notes.txt", "first notes");
  testsupport::FtpTestServer ftp;
  ASSERT_TRUE(ftp.Start(served.string(), "tester", kPassword));
  std::string const host = machine.temp + "/hostmnt";
  fs::create_directories(host);
  points.push_back(host);
  platform::Command command(MORVU_BINARY_DIR "/app/remfold_mount");
  command.Arg(host).Arg("127.0.0.1").Arg("tester").SecretArg(kPassword);
  command.Arg("port=" + std::to_string(ftp.Port())).Arg("rfcconform=false");
  platform::RunResult const mount = Run(command);
  ASSERT_EQ(mount.exitCode, 0) << mount.errors;
  EXPECT_TRUE(Mounted(host));
  EXPECT_EQ(Shell("cat '" + host + "/notes.txt'"), "first notes");
  std::vector<pid_t> const serving = ProcessesOf("/remfold_mount", machine.root);
  ASSERT_EQ(serving.size(), 1u);
  std::string const cmdline = ReadProcFile("/proc/" + std::to_string(serving[0]) + "/cmdline");
  EXPECT_NE(cmdline.find(host), std::string::npos);
  EXPECT_EQ(cmdline.find(kPassword), std::string::npos);
  EXPECT_EQ(mount.errors.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace mount_tool_test
}  // namespace mounttest
