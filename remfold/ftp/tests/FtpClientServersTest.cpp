// The client against real servers on loopback, pyftpdlib (user and
// password) and vsftpd (anonymous), in passive and active mode: login,
// directories, uploads and downloads through the transfer threads (on the
// calling thread and on their own), detailed listings of names with blanks,
// restarts, renames and deletes, checked in the served folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "remfold/ftp/DirectoryTransfer.h"
#include "remfold/ftp/FtpClient.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/VsftpdTestServer.h"
#include "remfold/ftp/tests/ServedFiles.h"
#include "tests/support/Bytes.h"

namespace ftp_client_servers_test {

namespace fs = std::filesystem;

namespace {

using testsupport::ReadAll;

enum class Server { Pyftpdlib, Vsftpd };
struct Param {
  Server server;
  bool passive;
};

using remfoldtest::Pattern;
using remfoldtest::WriteAll;

// Sends a memory block.
class Source : public DataTransferThread {
 public:
  explicit Source(std::string data) : fData(std::move(data)) {}
  ssize_t Read(void* buffer, size_t size) override {
    size_t const n = std::min(size, fData.size() - fAt);
    memcpy(buffer, fData.data() + fAt, n);
    fAt += n;
    return ssize_t(n);
  }

 private:
  std::string fData;
  size_t fAt = 0;
};

class Listing : public DirectoryEntryListener {
 public:
  int EntryReceived(DirectoryEntry* entry, const char* name, const char*) override {
    entries[name] = *entry;
    return 0;
  }
  std::map<std::string, DirectoryEntry> entries;
};

class BothServers : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    if (GetParam().server == Server::Vsftpd && !testsupport::VsftpdTestServer::Available())
      GTEST_SKIP() << "vsftpd is not installed (scripts/install-deps)";
    char folder[] = "/tmp/remfold-ftp-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    temp = folder;
    served = temp / "served";
    local = temp / "local";
    // The transfer threads' files are in the system's name space: the
    // machine root is the test's folder, "/boot/local" its local folder.
    platform::HostPaths::SetRoot(temp.string());
    fs::create_directories(served);
    fs::create_directories(local);
    chmod(served.c_str(), 0777);
    if (GetParam().server == Server::Pyftpdlib) {
      ASSERT_TRUE(pyftpdlib.Start(served.string(), "tester", "pw pw"));
      client =
          std::make_unique<FtpClient>("127.0.0.1", pyftpdlib.Port(), "tester", "pw pw", false, 0);
    } else {
      ASSERT_TRUE(vsftpd.Start(served.string()));
      client = std::make_unique<FtpClient>("127.0.0.1", vsftpd.Port(), "anonymous", "", false, 0);
    }
    ASSERT_EQ(client->GetStatus(), 0);
    client->SetPassive(GetParam().passive ? 1 : 0);
    // vsftpd without a chroot logs in to the served folder's own path.
    ASSERT_EQ(client->GetWD(&home), 0);
    ASSERT_EQ(client->ChangeWD(home.c_str()), 0);
  }
  void TearDown() override {
    client.reset();
    platform::HostPaths::SetRoot("");
    if (!temp.empty()) fs::remove_all(temp);
  }

  std::unique_ptr<FtpClient> client;
  testsupport::FtpTestServer pyftpdlib;
  testsupport::VsftpdTestServer vsftpd;
  fs::path temp, served, local;
  std::string home;
  static std::string Local(const char* name) { return std::string("/boot/local/") + name; }
};

TEST_P(BothServers, FilesGoUpAndComeBackByteForByte) {
  std::string const data = Pattern(200 * 1024 + 17);
  WriteAll(local / "up.wav", data);
  ASSERT_EQ(client->MkDir("Audio Files"), 0);
  ASSERT_EQ(client->ChangeWD("Audio Files"), 0);
  // A local name with the escapes reaches the server as its own name.
  ASSERT_EQ(client->Store(Local("up.wav").c_str(), "take\\c1.wav", 0, false, nullptr), 0);
  EXPECT_TRUE(ReadAll(served / "Audio Files" / "take:1.wav") == data);

  // Asynchronously, with the final reply read by the caller.
  thread_id thread = -1;
  ASSERT_EQ(client->Store(new Source(data.substr(0, 5000)), "two  blanks.dat", 0, true, &thread),
            0);
  status_t exitValue = -1;
  ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
  EXPECT_EQ(exitValue, 0);
  int code = 0;
  ASSERT_EQ(client->ControlReceiveReply(&code, false), 0);
  EXPECT_EQ(code / 100, 2);
  EXPECT_TRUE(ReadAll(served / "Audio Files" / "two  blanks.dat") == data.substr(0, 5000));

  ASSERT_EQ(client->Retrieve("take\\c1.wav", Local("down.wav").c_str(), 0, false, nullptr), 0);
  EXPECT_TRUE(ReadAll(local / "down.wav") == data);
  // A restart offset fetches the rest only.
  ASSERT_EQ(client->Retrieve("take\\c1.wav", Local("tail.wav").c_str(), 100000, false, nullptr), 0);
  EXPECT_TRUE(ReadAll(local / "tail.wav") == data.substr(100000));
  // A file that is not there.
  EXPECT_EQ(client->Retrieve("missing", Local("m").c_str(), 0, false, nullptr), -1);
  EXPECT_EQ(client->Noop(), 0);  // and the dialogue stays in step
}

TEST_P(BothServers, DetailedListingsOfTheServersFormat) {
  fs::create_directories(served / "sub dir");
  WriteAll(served / "two  blanks.txt", "12345");
  WriteAll(served / " leading", "1");
  WriteAll(served / "plain", std::string(3000, 'x'));
  fs::create_symlink("plain", served / "link");
  Listing listing;
  ASSERT_EQ(client->List(&listing, ""), 0);
  auto const& e = listing.entries;
  ASSERT_TRUE(e.count("sub dir"));
  EXPECT_EQ(e.at("sub dir").mode & 0xF000, 0x4000u);
  ASSERT_TRUE(e.count("two  blanks.txt"));
  EXPECT_EQ(e.at("two  blanks.txt").size, 5);
  EXPECT_EQ(e.at("two  blanks.txt").mode & 0xF000, 0x8000u);
  ASSERT_TRUE(e.count(" leading"));
  ASSERT_TRUE(e.count("plain"));
  EXPECT_EQ(e.at("plain").size, 3000);
  // The modification time is today's, as the server shows it (minutes).
  time_t const now = time(nullptr);
  EXPECT_LT(std::abs(double(e.at("plain").modificationTime - now)), 2 * 86400.0);
  // Name listings come as the server sends them.
  NameList names;
  ASSERT_EQ(client->NameList(&names, ""), 0);
  EXPECT_NE(std::find(names.Names().begin(), names.Names().end(), "two  blanks.txt"),
            names.Names().end());
}

TEST_P(BothServers, RenamesDeletesAndDirectoriesChangeTheServersFolder) {
  WriteAll(served / "old", "data");
  ASSERT_EQ(client->MkDir("d"), 0);
  EXPECT_EQ(client->MkDir("d"), -1);
  ASSERT_EQ(client->Rename("old", "d/new"), 0);
  EXPECT_TRUE(fs::exists(served / "d" / "new"));
  EXPECT_FALSE(fs::exists(served / "old"));
  EXPECT_EQ(client->Rename("gone", "x"), -1);
  EXPECT_EQ(client->RmDir("d"), -1);  // not empty
  ASSERT_EQ(client->Delete("d/new"), 0);
  EXPECT_EQ(client->Delete("d/new"), -1);
  ASSERT_EQ(client->RmDir("d"), 0);
  EXPECT_FALSE(fs::exists(served / "d"));
  EXPECT_EQ(client->ChangeWD("d"), -1);
  EXPECT_EQ(client->GetStatus(), 0);
}

TEST_P(BothServers, ReconnectKeepsTheLoginAndTheMode) {
  ASSERT_EQ(client->SetTransferMode(kTransferBinary), 0);
  ASSERT_EQ(client->Reconnect(), 0);
  EXPECT_EQ(client->GetStatus(), 0);
  EXPECT_EQ(client->GetTransferMode(), kTransferBinary);
  std::string wd;
  EXPECT_EQ(client->GetWD(&wd), 0);
}

std::string Name(const ::testing::TestParamInfo<Param>& info) {
  return std::string(info.param.server == Server::Pyftpdlib ? "Pyftpdlib" : "Vsftpd") +
         (info.param.passive ? "Passive" : "Active");
}

INSTANTIATE_TEST_SUITE_P(Servers, BothServers,
                         ::testing::Values(Param{Server::Pyftpdlib, true},
                                           Param{Server::Pyftpdlib, false},
                                           Param{Server::Vsftpd, true},
                                           Param{Server::Vsftpd, false}),
                         Name);

TEST(WrongLogin, ARefusedPasswordIsStatus3) {
  char folder[] = "/tmp/remfold-ftp-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  testsupport::FtpTestServer server;
  ASSERT_TRUE(server.Start(folder, "tester", "right"));
  FtpClient client("127.0.0.1", server.Port(), "tester", "wrong", true, 0);
  EXPECT_EQ(client.GetStatus(), 3);
  EXPECT_EQ(client.Noop(), -1);
  fs::remove_all(folder);
}

}  // namespace

}  // namespace ftp_client_servers_test
