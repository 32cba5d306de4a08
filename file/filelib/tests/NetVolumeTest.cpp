// The network volume through the volume manager: the mount tool's command
// line and each of its results, ping and unmount, the mount folder, the
// refused server names, CIFS on a machine without it, and the volume's own
// FTP connection against a real server on loopback. Stand-in programs in
// the machine's program folder play ping, remfold_mount and unmount: they
// record their arguments (and the password the mount tool reads from its
// descriptor) and end with the status under test; a mount that succeeds
// leaves a network volume ("fs=ftp") in the machine's volumes. One mount
// tool logs in to a real FTP server on loopback with what it was given.
#include "file/filelib/host/NetVolume.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/PortExport.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/VolumeFixture.h"
#include "tests/support/MountDaemons.h"
#include "tests/support/NetServerSettings.h"
#include "tests/support/Bytes.h"

namespace net_volume_test {

namespace {

using testsupport::ReadAll;

constexpr char kPassword[] = "Tr0ub4dor&3";

class NetVolumeTest : public voltest::VolumeTest {
 protected:
  void SetUp() override {
    voltest::VolumeTest::SetUp();
    if (HasFatalFailure()) return;
    volume = fs->NetVolume(0);
    ASSERT_NE(volume, nullptr);
    Tool("unmount",
         "echo \"$@\" >> \"$MORVU_BOOT/../unmount-argv\"\n"
         "rm -rf \"$MORVU_BOOT/volumes/studio\"\n");
    Ping(0);
  }
  void TearDown() override {
    NetVolume::FtpPort(21);
    voltest::VolumeTest::TearDown();
  }

  void Tool(std::string const& name, std::string const& body,
            std::string const& interpreter = "/bin/sh") {
    std::string const path = root + "/home/config/bin/" + name;
    std::filesystem::create_directories(root + "/home/config/bin");
    std::ofstream(path) << "#!" << interpreter << "\n" << body;
    chmod(path.c_str(), 0755);
  }
  void Ping(int status) {
    Tool("ping",
         "echo \"$@\" >> \"$MORVU_BOOT/../ping-argv\"\nexit " + std::to_string(status) + "\n");
  }
  // A mount tool that ends with status; with `mounts` it leaves a mounted
  // network volume behind.
  void MountTool(int status, bool mounts) {
    std::string body =
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$MORVU_BOOT/../mount-argv\"\n"
        "cat <&\"$PASSWD_FD\" > \"$MORVU_BOOT/../mount-password\"\n";
    if (mounts)
      body +=
          "mkdir -p \"$MORVU_BOOT/volumes/studio\"\n"
          "printf 'fs=ftp\\nshared=1\\n' > \"$MORVU_BOOT/volumes/studio/.morvu-volume\"\n";
    body += "exit " + std::to_string(status & 0xFF) + "\n";
    Tool("remfold_mount", body);
  }
  std::string MountArgv() const { return ReadAll(machine.temp + "/mount-argv"); }
  std::string MountPassword() const { return ReadAll(machine.temp + "/mount-password"); }

  // Settings that pass the check: FTP at 10.0.0.7 as "engineer"; the
  // loopback server's settings with the case's protocol, name and address.
  void Configure(int protocol = 1, char const* serverName = "studio",
                 char const* address = "10.0.0.7") {
    NetServer* s = volume->Server();
    ASSERT_EQ(testsupport::ConfigureLoopbackFtp(s, kPassword), 0);
    std::string a = address, name = serverName;
    s->Protocol(protocol);
    ASSERT_EQ(s->ServerIP(a.data()), 0);
    s->ServerName(name.data());
  }

  NetVolume* volume = nullptr;
};

}  // namespace

TEST_F(NetVolumeTest, MountsTheFtpServerWithTheMountToolsCommandLine) {
  Configure();
  MountTool(0, true);
  EXPECT_FALSE(fs->IsNetVolumeMounted(0));
  ASSERT_EQ(fs->MountNetVolume(0), 0) << log->Text();

  // The password reaches the tool on its descriptor, "-" standing in its
  // place on the command line.
  EXPECT_EQ(MountArgv(), "/boot/mnt\n10.0.0.7\nengineer\n-\nvolume=//studio\nrfcconform=false\n");
  EXPECT_EQ(MountPassword(), kPassword);
  EXPECT_EQ(ReadAll(machine.temp + "/ping-argv"), "-c 3 10.0.0.7\n");
  EXPECT_TRUE(std::filesystem::is_directory(root + "/mnt"));
  EXPECT_TRUE(log->Has("NetVolume::Mount(): No mounted volumes"));
  EXPECT_TRUE(log->Has("NetVolume::Mount(): Created net mount directory: /boot/mnt"));
  EXPECT_TRUE(log->Has("NetVolume::Mount(): FTP Mount command returned 0"));
  EXPECT_TRUE(log->Has("NetDrivesMounted() shared volume list:"));
  EXPECT_TRUE(log->Has(" name=studio")) << log->Text();
  EXPECT_TRUE(fs->IsNetVolumeMounted(0));
  EXPECT_EQ(fs->NumNetVolumesMounted(), 1);
  EXPECT_TRUE(fs->NetExplr(0)->IsInitialized());

  // The password reaches the tool, never the log.
  EXPECT_TRUE(log->Has("********")) << log->Text();
  EXPECT_FALSE(log->Has(kPassword));

  // Mounted already: the tool does not run again.
  std::filesystem::remove(machine.temp + "/mount-argv");
  EXPECT_EQ(volume->Mount(const_cast<char*>("mnt")), 0);
  EXPECT_TRUE(log->Has("NetVolume::Mount(): Net volume already mounted"));
  EXPECT_EQ(MountArgv(), "");

  EXPECT_EQ(fs->UnMountNetVolume(0), 0);
  EXPECT_FALSE(fs->IsNetVolumeMounted(0));
  EXPECT_NE(ReadAll(machine.temp + "/unmount-argv").find("/boot/mnt"), std::string::npos);
  EXPECT_EQ(fs->UnMountAllNetVolumes(), 0);
}

TEST_F(NetVolumeTest, EachMountToolResultAndUnreachableServers) {
  struct Case {
    char const* what;
    int ping;
    int status;
    bool mounts;
    int result;
    char const* logged;
  } const cases[] = {
      {"no connection", 0, -100, false, kNetServerUnreachable, "FTP Mount command returned -100"},
      {"login refused", 0, -101, false, kNetNoValidLogin, "FTP Mount command returned -101"},
      {"already mounted for the user, but nothing there", 0, -102, false, -1,
       "MountNetVolume( 0 ): Not mounted"},
      {"another status that mounted", 0, 7, true, 0, "FTP Mount command returned 7"},
      {"no answer to the ping", 1, 0, true, kNetServerUnreachable,
       "MountNetVolume( 0 ): Mount failed"},
  };
  Configure();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    log->Clear();
    std::filesystem::remove(machine.temp + "/mount-argv");
    Ping(c.ping);
    MountTool(c.status, c.mounts);
    EXPECT_EQ(fs->MountNetVolume(0), c.result);
    EXPECT_TRUE(log->Has(c.logged)) << log->Text();
    EXPECT_EQ(MountArgv().empty(), c.ping != 0);  // the tool runs only after the ping
    EXPECT_FALSE(log->Has(kPassword));
    fs->UnMountNetVolume(0);
  }
  // A second mount finds the folder the first one made.
  EXPECT_TRUE(log->Has("NetVolume::Mount(): Found net mount directory: /boot/mnt"));
}

TEST_F(NetVolumeTest, SettingsThatCannotBeMounted) {
  MountTool(0, true);
  // Nothing runs before the settings are complete.
  EXPECT_EQ(fs->MountNetVolume(0), kNetNoValidLogin);
  EXPECT_TRUE(log->Has("MountNetVolume( 0 ): No valid user name/password"));
  Configure(1, "studio", "0.0.0.0");
  EXPECT_EQ(fs->MountNetVolume(0), kNetServerUnreachable);
  EXPECT_EQ(MountArgv(), "");

  // A blank in the server name would add an option of the tool's own.
  Configure(1, "studio rfcconform=true");
  EXPECT_EQ(fs->MountNetVolume(0), kNetServerNotConfigured);
  EXPECT_EQ(MountArgv(), "");

  // A file where the mount folder belongs.
  Configure();
  std::filesystem::remove_all(root + "/mnt");
  std::ofstream(root + "/mnt") << "x";
  EXPECT_NE(fs->MountNetVolume(0), 0);
  EXPECT_TRUE(log->Has("NetVolume::Mount(): Did not create mount point"));
  EXPECT_EQ(MountArgv(), "");
  char escape[] = "../outside";
  EXPECT_NE(volume->Mount(escape), 0);
  EXPECT_FALSE(std::filesystem::exists(machine.temp + "/outside"));
}

TEST_F(NetVolumeTest, CifsIsNotThereOnThisMachine) {
  Configure(0);
  std::string workgroup = "STUDIO", share = "takes";
  volume->Server()->ClientWorkgroup(workgroup.data());
  volume->Server()->ServerShare(share.data());
  // No cifsmount program: the command fails, the mount finds nothing.
  EXPECT_EQ(fs->MountNetVolume(0), -1);
  EXPECT_TRUE(log->Has("NetCifsmount: cannot run")) << log->Text();
  EXPECT_TRUE(log->Has("MountNetVolume( 0 ): Not mounted"));
  EXPECT_FALSE(log->Has(kPassword));
  // A separator in the share would point the share path elsewhere.
  std::string sneaky = "takes\\..\\admin";
  volume->Server()->ServerShare(sneaky.data());
  log->Clear();
  EXPECT_EQ(fs->MountNetVolume(0), kNetServerNotConfigured);
  EXPECT_FALSE(log->Has("NetCifsmount"));
}

TEST_F(NetVolumeTest, TheFtpConnectionCarriesNetworkFiles) {
  std::string const served = machine.temp + "/served";
  std::filesystem::create_directories(served);
  testsupport::FtpTestServer server;
  ASSERT_TRUE(server.Start(served, "engineer", kPassword));
  NetVolume::FtpPort(static_cast<uint32_t>(server.Port()));
  Configure(1, "studio", "127.0.0.1");

  EXPECT_EQ(fs->DisconnectNetVolume(0), 0);  // not connected: nothing to close
  ASSERT_TRUE(fs->ConnectNetVolume(0)) << log->Text();
  EXPECT_TRUE(log->Has("FTPClient: Opened 127.0.0.1"));
  FtpConnectionRecord* connection = fs->NetVolumeConnectionInfo(0);
  ASSERT_EQ(connection, volume->ConnectionInfo());
  EXPECT_EQ(connection->transferTimeout, 3600u);
  EXPECT_EQ(connection->dataConnectMode, kSendPortMode);
  EXPECT_EQ(connection->dataSendBufferBytes, 32768u);
  EXPECT_EQ(FTPFileBuffer::NetworkConnection(), connection);
  EXPECT_TRUE(fs->ConnectNetVolume(0));  // open already

  // A network file buffer streams through the volume's connection.
  std::string const data(100000, 'q');
  {
    FTPFileBuffer out(ZString("take.wav"), 1);
    ASSERT_EQ(out.Open(false), 0);
    int written = 0;
    ASSERT_EQ(out.Write(data.data(), static_cast<int>(data.size()), &written), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  EXPECT_EQ(ReadAll(served + "/take.wav"), data);
  {
    FTPFileBuffer in(ZString("take.wav"), 0);
    ASSERT_EQ(in.Open(false), 0);
    std::string back;
    char buffer[8192];
    for (;;) {
      int got = 0;
      ASSERT_EQ(in.Read(buffer, sizeof buffer, &got), 0);
      if (got == 0) break;
      back.append(buffer, static_cast<size_t>(got));
    }
    ASSERT_EQ(in.Close(), 0);
    EXPECT_EQ(back, data);
  }

  EXPECT_EQ(fs->DisconnectNetVolume(0), 0);
  EXPECT_FALSE(volume->FTPConnected());
  EXPECT_TRUE(log->Has("@@@@@ Close ftp connection"));
  EXPECT_TRUE(log->Has("FTPClient: Closed 127.0.0.1"));

  // A refused login: not connected, and said why.
  std::string wrong = "wrong";
  volume->Server()->ServerUserPassword(wrong.data());
  EXPECT_FALSE(fs->ConnectNetVolume(0));
  EXPECT_TRUE(log->Has(
      "FTPClient: Cannot open 127.0.0.1: username and/or password was not accepted for login"))
      << log->Text();
  EXPECT_FALSE(log->Has(kPassword));
}

// The whole way to a real server: the mount tool reads the password from
// its descriptor (its own command line, read back from /proc, never holds
// it) and logs in to an FTP server on loopback with it; a wrong password is
// the tool's refused login.
TEST_F(NetVolumeTest, AMountToolTakesThePasswordFromItsPipeAndLogsInWithIt) {
  std::string const served = machine.temp + "/served";
  std::filesystem::create_directories(served);
  testsupport::FtpTestServer server;
  ASSERT_TRUE(server.Start(served, "engineer", kPassword));
  std::ofstream(machine.temp + "/ftp-port") << server.Port();
  Tool("remfold_mount",
       "import ftplib, os, sys\n"
       "here = os.environ['MORVU_BOOT'] + '/..'\n"
       "open(here + '/mount-cmdline', 'wb').write(open('/proc/self/cmdline', 'rb').read())\n"
       "fd = int(os.environ['PASSWD_FD'])\n"
       "password = b''\n"
       "while True:\n"
       "    chunk = os.read(fd, 4096)\n"
       "    if not chunk: break\n"
       "    password += chunk\n"
       "try:\n"
       "    ftp = ftplib.FTP()\n"
       "    ftp.connect(sys.argv[2], int(open(here + '/ftp-port').read()), timeout=10)\n"
       "    ftp.login(sys.argv[3], password.decode())\n"
       "    ftp.quit()\n"
       "except ftplib.error_perm:\n"
       "    sys.exit(256 - 101)\n"
       "except OSError:\n"
       "    sys.exit(256 - 100)\n"
       "volume = os.environ['MORVU_BOOT'] + '/volumes/studio'\n"
       "os.makedirs(volume, exist_ok=True)\n"
       "open(volume + '/.morvu-volume', 'w').write('fs=ftp\\nshared=1\\n')\n",
       "/usr/bin/python3");
  Configure(1, "studio", "127.0.0.1");

  ASSERT_EQ(fs->MountNetVolume(0), 0) << log->Text();
  EXPECT_TRUE(fs->IsNetVolumeMounted(0));
  std::string const cmdline = ReadAll(machine.temp + "/mount-cmdline");
  EXPECT_NE(cmdline.find(std::string("engineer\0-\0volume=//studio", 26)), std::string::npos)
      << cmdline;
  EXPECT_EQ(cmdline.find(kPassword), std::string::npos) << cmdline;
  EXPECT_FALSE(log->Has(kPassword));
  EXPECT_EQ(fs->UnMountNetVolume(0), 0);

  std::string wrong = "Tr0ub4dor&4";
  volume->Server()->ServerUserPassword(wrong.data());
  EXPECT_EQ(fs->MountNetVolume(0), kNetNoValidLogin) << log->Text();
  EXPECT_TRUE(log->Has("FTP Mount command returned -101")) << log->Text();
  EXPECT_FALSE(fs->IsNetVolumeMounted(0));
}

namespace {

// The real mount tool of the build (with the test server's port added to
// its options), mounting through FUSE: the recorder's network volume is the
// mounted folder, its project is listed and copied through it, and the
// recorder's unmount takes the mount down. Skipped where /dev/fuse is missing.
class NetVolumeMountTest : public NetVolumeTest {
 protected:
  void TearDown() override {
    std::string const mnt = root + "/mnt";
    if (IsMountPoint(mnt)) {
      platform::Command unmount("/usr/bin/fusermount3");
      unmount.Arg("-u").Arg(mnt);
      if (!platform::CommandRunner::Run(unmount).Succeeded()) {
        platform::Command lazy("/bin/umount");
        lazy.Arg("-l").Arg(mnt);
        platform::CommandRunner::Run(lazy);
      }
    }
    // The volume's processes write into the machine root until they end.
    mounttest::EndMountProcesses(root);
    NetVolumeTest::TearDown();
  }
  static bool IsMountPoint(std::string const& path) {
    std::ifstream in("/proc/self/mounts");
    std::string device, point, rest;
    while (in >> device >> point && std::getline(in, rest))
      if (point == path) return true;
    return false;
  }
  static std::string Names(char const* folder) {
    BDirectory dir(folder);
    std::vector<std::string> names;
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
      char name[B_FILE_NAME_LENGTH] = {};
      entry.GetName(name);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (std::string const& n : names) all += n + "\n";
    return all;
  }
  // Copies a file between two paths of the machine with the storage calls.
  static bool CopyFile(std::string const& from, std::string const& to) {
    BFile in(from.c_str(), B_READ_ONLY);
    BFile out(to.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
    if (in.InitCheck() != B_OK || out.InitCheck() != B_OK) return false;
    std::vector<char> buffer(65536);
    for (off_t at = 0;;) {
      ssize_t const n = in.ReadAt(at, buffer.data(), buffer.size());
      if (n < 0) return false;
      if (n == 0) return true;
      if (out.WriteAt(at, buffer.data(), size_t(n)) != n) return false;
      at += n;
    }
  }
};

TEST_F(NetVolumeMountTest, TheNetworkVolumeIsTheMountedServer) {
  if (access("/dev/fuse", R_OK | W_OK) != 0)
    GTEST_SKIP() << "/dev/fuse is missing or not usable here: no FUSE mounts can be made";
  std::string const served = machine.temp + "/served";
  std::string const song = served + "/TL Projects/Song 1";
  std::filesystem::create_directories(song + "/Audio Files");
  std::ofstream(song + "/Song 1.otl") << "OpenTL project\n";
  std::string take(300 * 1024, '\0');
  for (size_t i = 0; i < take.size(); ++i) take[i] = char(i * 31 + i / 977);
  std::ofstream(song + "/Audio Files/take 1.wav", std::ios::binary) << take;
  testsupport::FtpTestServer server;
  ASSERT_TRUE(server.Start(served, "engineer", kPassword));
  Tool("remfold_mount", "exec '" MORVU_BINARY_DIR "/app/remfold_mount' \"$@\" port=" +
                            std::to_string(server.Port()) + "\n");
  // The recorder's own unmount then: fusermount3 on the mount point.
  std::filesystem::remove(root + "/home/config/bin/unmount");
  Configure(1, "studio", "127.0.0.1");

  ASSERT_EQ(fs->MountNetVolume(0), 0) << log->Text();
  EXPECT_TRUE(fs->IsNetVolumeMounted(0));
  EXPECT_TRUE(log->Has(" name=studio")) << log->Text();
  EXPECT_TRUE(IsMountPoint(root + "/mnt"));

  // The project through the mount: listed, and copied onto the boot volume.
  EXPECT_EQ(Names("/studio/TL Projects"), "Song 1\n");
  EXPECT_EQ(Names("/studio/TL Projects/Song 1"), "Audio Files\nSong 1.otl\n");
  ASSERT_EQ(BDirectory("/boot").CreateDirectory("Copy", nullptr), B_OK);
  EXPECT_TRUE(CopyFile("/studio/TL Projects/Song 1/Song 1.otl", "/boot/Copy/Song 1.otl"));
  EXPECT_TRUE(
      CopyFile("/studio/TL Projects/Song 1/Audio Files/take 1.wav", "/boot/Copy/take 1.wav"));
  EXPECT_EQ(ReadAll(root + "/Copy/Song 1.otl"), "OpenTL project\n");
  EXPECT_TRUE(ReadAll(root + "/Copy/take 1.wav") == take);
  // And one back onto the server.
  EXPECT_TRUE(CopyFile("/boot/Copy/take 1.wav", "/studio/TL Projects/Song 1/take 2.wav"));
  EXPECT_TRUE(ReadAll(song + "/take 2.wav") == take);

  EXPECT_EQ(fs->UnMountNetVolume(0), 0) << log->Text();
  EXPECT_FALSE(IsMountPoint(root + "/mnt"));
  EXPECT_TRUE(std::filesystem::is_empty(root + "/mnt"));
}

}  // namespace

}  // namespace net_volume_test
