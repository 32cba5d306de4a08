// The client against a real FTP server on loopback: login, streaming
// uploads and downloads one buffer at a time, the server's failure replies,
// cancelled transfers and what reaches the debug output.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "file/ftp/FtpLibrary.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"
#include "file/ftp/tests/StreamText.h"
#include "file/ftp/tests/TestConnection.h"

namespace ftp_server_test {

namespace {

using testsupport::ReadAll;

constexpr char kUser[] = "engineer";
constexpr char kPassword[] = "Tr0ub4dor&3";

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

class FtpServer : public ::testing::Test, protected ftptest::TestClient {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("ftp"));
    served = machine.temp + "/served";
    std::filesystem::create_directories(served);
    ASSERT_TRUE(server.Start(served, kUser, kPassword));
    ASSERT_NO_FATAL_FAILURE(Ready());
    ftptest::AddressLocalServer(&connection, server.Port(), kUser, kPassword);
  }
  void TearDown() override {
    Close();
    machine.Remove();
  }

  static std::string Text(FILE* f) { return ftptest::StreamText(f); }

  // Uploads data in pieces of `piece` bytes; the end's result.
  int Upload(char const* path, std::string const& data, size_t piece) {
    int rc = FTPStartPutOneF(&connection, path, kTypeBinary, -1, 0, "", "", 0, 0, nullptr,
                             static_cast<long long>(data.size()));
    if (rc != 0) return rc;
    for (size_t at = 0; at < data.size(); at += piece) {
      size_t n = std::min(piece, data.size() - at);
      rc = FTPWriteOneBuf(&connection, reinterpret_cast<unsigned char const*>(data.data() + at), n);
      EXPECT_EQ(rc, 0);
      if (rc != 0) return rc;
    }
    return FTPEndPutOneF(&connection);
  }

  // Downloads one buffer at a time until the end of the file.
  int Download(char const* path, std::string* data, size_t piece) {
    int rc = FTPStartGetOneF(&connection, path, kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr);
    if (rc != 0) return rc;
    std::vector<unsigned char> buffer(piece);
    for (;;) {
      int n = FTPGetOneFBuf(&connection, buffer.data(), buffer.size());
      if (n < 0) return n;
      if (n == 0) break;
      data->append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(n));
    }
    return FTPEndGetOneF(&connection);
  }

  testsupport::TempMachineRoot machine;
  testsupport::FtpTestServer server;
  std::string served;
};

}  // namespace

TEST_F(FtpServer, StreamsAFileUpAndDownAgainInBothModes) {
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Text(errors);
  EXPECT_EQ(connection.connected, 1);
  EXPECT_EQ(connection.loggedIn, 1);
  ASSERT_NE(connection.buf, nullptr);  // the open allocates the transfer buffer
  EXPECT_EQ(connection.canRest, 1);    // from the server's features
  EXPECT_EQ(connection.canSize, 1);

  std::string const data = Pattern(300000);  // many buffers, a ragged last one
  ASSERT_EQ(Upload("take1.wav", data, 32768), 0) << Text(errors);
  EXPECT_EQ(connection.uploadCount, 1);
  EXPECT_EQ(connection.bytesDone, static_cast<long long>(data.size()));
  EXPECT_EQ(ReadAll(served + "/take1.wav"), data);  // what the server stored

  std::string back;
  ASSERT_EQ(Download("take1.wav", &back, 10000), 0) << Text(errors);
  EXPECT_EQ(back, data);
  EXPECT_EQ(connection.downloadCount, 1);
  EXPECT_EQ(connection.expectedBytes, static_cast<long long>(data.size()));  // SIZE asked
  EXPECT_NE(connection.remoteModTime, -1);                                   // MDTM asked

  // An empty file: the first buffer is already the end.
  ASSERT_EQ(Upload("empty.txt", "", 1), 0);
  std::string none;
  ASSERT_EQ(Download("empty.txt", &none, 4096), 0);
  EXPECT_EQ(none, "");

  // Passive data connections reach the same server.
  connection.dataConnectMode = kPassiveMode;
  std::string const second = Pattern(5000);
  ASSERT_EQ(Upload("take2.wav", second, 4096), 0) << Text(errors);
  std::string back2;
  ASSERT_EQ(Download("take2.wav", &back2, 4096), 0) << Text(errors);
  EXPECT_EQ(back2, second);
  EXPECT_EQ(connection.dataConnectMode, kPassiveMode);

  EXPECT_EQ(FTPCloseHost(&connection), 0);
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(connection.buf, nullptr);
}

TEST_F(FtpServer, TheServersFailureRepliesBecomeTheLibrarysCodes) {
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Text(errors);
  std::string const data = Pattern(1000);
  struct Case {
    char const* name;
    int result;
    char const* logged;
  } const cases[] = {
      {"disk-full.wav", kErrNoSpaceLeft, "FTPEndDataCmd  No space left! result -192\n"},
      {"refused.wav", kErrDataTransferFailed, "FTPEndPutOneF: result -161\n"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Upload(c.name, data, 512), c.result);
    EXPECT_EQ(connection.lastErrorCode, c.result);
    EXPECT_NE(Text(debug).find(c.logged), std::string::npos) << Text(debug);
  }
  EXPECT_EQ(connection.uploadCount, 2);  // counted in any case

  // Refused before any data moves.
  EXPECT_EQ(
      FTPStartPutOneF(&connection, "nospace.wav", kTypeBinary, -1, 0, "", "", 0, 0, nullptr, 10),
      kErrNoSpaceLeft);
  EXPECT_NE(Text(debug).find("FTPStartDataCmd  No space left! result -192\n"), std::string::npos);
  EXPECT_EQ(connection.dataConnSocket, -1);  // the data connection is not left open

  // A file that is not there does not start.
  EXPECT_EQ(FTPStartGetOneF(&connection, "missing.wav", kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr),
            kErrCouldNotStartDataTransfer);
  EXPECT_EQ(connection.dataConnSocket, -1);

  // The connection still works afterwards.
  std::string back;
  ASSERT_EQ(Upload("fine.wav", data, 512), 0);
  ASSERT_EQ(Download("fine.wav", &back, 512), 0);
  EXPECT_EQ(back, data);
}

TEST_F(FtpServer, ACancelledDownloadIsAbortedAndTheConnectionGoesOn) {
  ASSERT_EQ(FTPOpenHost(&connection), 0);
  std::string const data = Pattern(4 << 20);
  {
    std::ofstream out(served + "/long.wav", std::ios::binary);
    out << data;
  }
  ASSERT_EQ(FTPStartGetOneF(&connection, "long.wav", kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr), 0);
  unsigned char buffer[4096];
  ASSERT_GT(FTPGetOneFBuf(&connection, buffer, sizeof buffer), 0);
  connection.cancelRequest = 1;
  EXPECT_EQ(FTPGetOneFBuf(&connection, buffer, sizeof buffer), kErrDataTransferAborted);
  EXPECT_EQ(connection.dataConnSocket, -1);
  EXPECT_NE(Text(debug).find("Aborted successfully.\n"), std::string::npos) << Text(debug);
  EXPECT_EQ(FTPEndGetOneF(&connection), 0);  // the abort read the final reply

  std::string back;
  ASSERT_EQ(Upload("after.wav", "abc", 3), 0);
  ASSERT_EQ(Download("after.wav", &back, 16), 0);
  EXPECT_EQ(back, "abc");
}

TEST_F(FtpServer, ThePasswordNeverReachesALog) {
  testsupport::CaptureDevice* log = testsupport::NewCaptureDevice();
  RTXDebug::DebugDevice(log);  // kept until the process ends
  RTXDebug::DebugFlag(1);
  MORVU_ftpDebugFlag = 1;
  ASSERT_EQ(FTPOpenHost(&connection), 0);
  FTPCloseHost(&connection);
  MORVU_ftpDebugFlag = 0;

  std::string const lines = Text(debug);
  EXPECT_NE(lines.find("Cmd: USER engineer\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Cmd: PASS xxxxxxxx\n"), std::string::npos);
  EXPECT_NE(lines.find("Logged in to 127.0.0.1 as engineer.\n"), std::string::npos);
  EXPECT_EQ(lines.find(kPassword), std::string::npos);
  EXPECT_TRUE(log->Has("Cmd: PASS xxxxxxxx"));  // the program's log under the switch
  EXPECT_FALSE(log->Has(kPassword));
  // A named login does not keep the password in the record.
  EXPECT_EQ(std::string(connection.password), std::string(std::strlen(kPassword), '*'));
}

TEST_F(FtpServer, LoginAndConnectFailures) {
  std::snprintf(connection.password, sizeof connection.password, "wrong");
  connection.dialLimit = 3;
  connection.redialSpacing = 20;  // a refused named login is not redialled: no wait
  EXPECT_EQ(FTPOpenHost(&connection), kErrBadRemoteUserOrPassword);
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(connection.buf, nullptr);
  EXPECT_EQ(Text(debug).find("Retry Number"), std::string::npos);

  // Nothing listens on a port that was just free.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  connection.port = ntohs(a.sin_port);
  connection.dialLimit = 1;
  EXPECT_EQ(FTPOpenHost(&connection), kErrConnectRefused);
  EXPECT_NE(Text(errors).find("Could not connect to 127.0.0.1"), std::string::npos);

  connection.host[0] = '\0';
  EXPECT_EQ(FTPOpenHost(&connection), kErrNoHostSpecified);
}

TEST_F(FtpServer, ALineBreakInAFileNameIsRefusedNotSent) {
  ASSERT_EQ(FTPOpenHost(&connection), 0);
  EXPECT_EQ(FTPStartPutOneF(&connection, "a.wav\r\nDELE keep.wav", kTypeBinary, -1, 0, "", "", 0, 0,
                            nullptr, 1),
            kErrBadParameter);
  EXPECT_EQ(connection.dataConnSocket, -1);
  std::string back;
  ASSERT_EQ(Upload("keep.wav", "kept", 4), 0);  // the connection goes on
  ASSERT_EQ(Download("keep.wav", &back, 16), 0);
  EXPECT_EQ(back, "kept");
}

// A passive reply names another host (here 127.0.0.2): passive alone is
// refused before any data connection is tried; with the fallback the same
// download goes over PORT to the server the control connection reached.
TEST(FtpPassive, AReplyNamingAnotherHostIsNotFollowed) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("ftp-pasv"));
  std::string const served = machine.temp + "/served";
  std::filesystem::create_directories(served);
  std::ofstream(served + "/take.wav", std::ios::binary) << "passive data";
  testsupport::FtpTestServer server;
  ASSERT_TRUE(server.Start(served, kUser, kPassword, "127.0.0.2"));
  FtpLibraryRecord library;
  FtpConnectionRecord connection;
  ASSERT_EQ(FTPInitLibrary(&library), 0);
  ASSERT_EQ(FTPInitConnectionInfo(&library, &connection, 4096), 0);
  ftptest::AddressLocalServer(&connection, server.Port(), kUser, kPassword);
  connection.dataConnectMode = kPassiveMode;
  connection.connectTimeout = 5;
  connection.errorStream = std::tmpfile();
  ASSERT_EQ(FTPOpenHost(&connection), 0);
  EXPECT_EQ(FTPStartGetOneF(&connection, "take.wav", kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr),
            kErrPassiveModeFailed);
  EXPECT_EQ(connection.dataConnSocket, -1);

  connection.dataConnectMode = kFallbackToSendPortMode;
  connection.canPasv = 1;
  ASSERT_EQ(FTPStartGetOneF(&connection, "take.wav", kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr), 0);
  EXPECT_EQ(connection.dataConnectMode, kSendPortMode);
  EXPECT_EQ(connection.serverDataAddress.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  unsigned char buffer[64];
  int n = FTPGetOneFBuf(&connection, buffer, sizeof buffer);
  ASSERT_EQ(n, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 12), "passive data");
  EXPECT_EQ(FTPGetOneFBuf(&connection, buffer, sizeof buffer), 0);
  EXPECT_EQ(FTPEndGetOneF(&connection), 0);
  FTPCloseHost(&connection);
  std::fclose(connection.errorStream);
  machine.Remove();
}

}  // namespace ftp_server_test
