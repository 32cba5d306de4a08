// The client against a scripted peer: greetings and odd replies, silence,
// connections lost in the middle of a download, PASV replies that name
// another host, the login lines of the firewall types, features, file
// queries and redialling.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file/ftp/FtpLibrary.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ProcessState.h"
#include "file/ftp/tests/StreamText.h"

namespace ftp_scripted_test {

namespace {

using ftptest::Peer;
using ftptest::ScriptedServer;

// MORVU_ftpStallSeconds belongs to the whole process and one test lowers it to 1. Putting 60 back
// after a test keeps the others from depending on the order they run in.
inline testsupport::AtEachTestEnd const kStallRestore{[] { MORVU_ftpStallSeconds = 60; }};

// What a Client starts with; the tests of the login lines and of the password prompter overwrite
// it.
constexpr char kPassword[] = "Tr0ub4dor&3";

// A connection record set up for a peer on this machine, with its debug and error output caught in
// temporary files. The constructor does not connect: a test first changes the fields it needs and
// then calls FTPOpenHost itself.
class Client {
 public:
  explicit Client(int port) {
    FTPInitLibrary(&library);
    FTPInitConnectionInfo(&library, &c, 4096);
    debug = std::tmpfile();
    errors = std::tmpfile();
    c.debugStream = debug;
    c.errorStream = errors;
    std::snprintf(c.host, sizeof c.host, "127.0.0.1");
    std::snprintf(c.user, sizeof c.user, "engineer");
    std::snprintf(c.password, sizeof c.password, "%s", kPassword);
    c.port = static_cast<uint32_t>(port);
    // One attempt only, so that a failed open comes back at once; the tests of redialling raise
    // this.
    c.dialLimit = 1;
    c.connectTimeout = 5;
    c.controlTimeout = 5;
    c.dataConnectMode = kPassiveMode;
  }
  // The host is closed while the record still points at two open streams; closing the files first
  // would leave it with dangling pointers. Some tests have called FTPCloseHost already, so that
  // call must put up with a second one.
  ~Client() {
    FTPCloseHost(&c);
    std::fclose(debug);
    std::fclose(errors);
  }
  static std::string Text(FILE* f) { return ftptest::StreamText(f); }
  std::string Debug() { return Text(debug); }
  std::string Errors() { return Text(errors); }

  FtpLibraryRecord library;
  FtpConnectionRecord c;
  FILE* debug;
  FILE* errors;
};

// Answers until the client closes, QUIT included.
void UntilClosed(Peer& peer) {
  // An empty Read is taken as the end of the connection. Any command but QUIT gets 200, which is
  // why a later NOOP returns 2 in the tests that check whether commands and replies are still in
  // step.
  for (std::string command = peer.Read(); !command.empty(); command = peer.Read())
    peer.Reply(command == "QUIT" ? "221 Bye" : "200 OK");
}

// The texts are copied, so a result stays good when the next command replaces the reply.
std::vector<std::string> LastReplyLines(FtpConnectionRecord const& c) {
  std::vector<std::string> lines;
  for (TextLine* n = c.lastReplyLines.first; n != nullptr; n = n->next) lines.push_back(n->line);
  return lines;
}

}  // namespace

TEST(FtpScripted, GreetingRepliesAndTheLastReply) {
  // Script and test run in lockstep: each Read takes one command, and the reply after it belongs
  // to that command. A command added or removed below needs the same change here, or later replies
  // go to the wrong commands.
  ScriptedServer server([](Peer& peer) {
    peer.Reply("220 ProFTPD 1.3.8 Server (Debian) [127.0.0.1]");
    peer.LogIn("NOOP");
    // One reply of three lines: the hyphen after 150 opens it, and the same code with a blank
    // closes it. The middle line has no code and keeps its leading blank.
    peer.Send("150-First\r\n continued\r\n150 Last\r\n");
    peer.Read();
    peer.Send("\r\n200 after a blank line\r\n");
    peer.Read();
    peer.Reply("200 " + std::string(596, 'x'));  // 600 characters
    peer.Read();
    peer.Reply("hello there");
    peer.Read();
    peer.Reply("421 Service closing");
    // Holds the script here until the client has dealt with the 421 and closed its side.
    peer.Read();
  });
  // Declared after the server and so destroyed before it: closing the client is what ends a script
  // still waiting in Read. The other tests keep the same order.
  Client client(server.Port());
  FtpConnectionRecord& c = client.c;
  ASSERT_EQ(FTPOpenHost(&c), 0) << client.Errors();
  EXPECT_EQ(c.serverKind, kServerTypeProFTPD);
  EXPECT_NE(client.Debug().find("Remote server is running ProFTPD.\n"), std::string::npos);
  EXPECT_EQ(c.canNlstD, 0);  // what the server kind tells
  EXPECT_STREQ(c.loginDirectory, "/");

  // FTPCmd returns the first digit of the reply code, so 150 gives 1 and 200 gives 2; failures are
  // the kErr values.
  EXPECT_EQ(FTPCmd(&c, "NOOP"), 1);
  EXPECT_EQ(c.lastReplyCode, 150);
  EXPECT_EQ(LastReplyLines(c), (std::vector<std::string>{"First", " continued", "Last"}));

  // The blank line is reported and skipped, and the line after it is taken as the reply.
  EXPECT_EQ(FTPCmd(&c, "STAT"), 2);
  EXPECT_STREQ(c.lastReplyText, "after a blank line");
  std::string const errors = client.Errors();
  EXPECT_NE(errors.find("Protocol violation by server: blank line on control.\n"),
            std::string::npos);

  EXPECT_EQ(FTPCmd(&c, "HELP"), 2);
  // Of the 511 characters kept, four are the code and its blank, which leaves 507 of the 596 x's.
  EXPECT_EQ(std::strlen(c.lastReplyLines.first->line), 511u - 4);  // the line cut to 511
  EXPECT_NE(client.Debug().find("Warning: Remote line was too long: [200 xxx"), std::string::npos);

  // A line without a code fails this command alone; the connection can still be used.
  EXPECT_EQ(FTPCmd(&c, "SYST"), kErrInvalidReplyFromServer);
  EXPECT_NE(client.Errors().find("Invalid reply: \"hello there\"\n"), std::string::npos);
  EXPECT_EQ(c.connected, 1);  // still open

  // A 421 means the server is leaving, so the client drops its side at once. The next call then
  // fails with kErrNotConnected and needs no answer from the peer.
  EXPECT_EQ(FTPCmd(&c, "NOOP"), kErrRemoteHostClosedConnection);
  EXPECT_EQ(c.connected, 0);
  EXPECT_EQ(c.buf, nullptr);  // released with the connection
  EXPECT_EQ(FTPCmd(&c, "NOOP"), kErrNotConnected);
}

TEST(FtpScripted, ASilentServerTimesOut) {
  ScriptedServer server([](Peer& peer) {
    peer.Reply("220 ready");
    peer.LogIn("NOOP");
    peer.Read();  // never answered: waits for the client to give up
  });
  Client client(server.Port());
  client.c.controlTimeout = 1;
  ASSERT_EQ(FTPOpenHost(&client.c), 0);
  EXPECT_EQ(FTPCmd(&client.c, "NOOP"), kErrControlTimedOut);
  EXPECT_EQ(client.c.lastErrorCode, kErrControlTimedOut);
  // The connection is given up after a timeout. If it stayed open, a late reply would be read as
  // the answer to the next command.
  EXPECT_EQ(client.c.connected, 0);
  EXPECT_NE(client.Errors().find("Could not read reply from control connection -- timed out.\n"),
            std::string::npos);

  // A greeting that never comes.
  ScriptedServer mute([](Peer& peer) { peer.Read(); });
  Client late(mute.Port());
  late.c.controlTimeout = 1;
  EXPECT_EQ(FTPOpenHost(&late.c), kErrControlTimedOut);
  EXPECT_NE(late.Debug().find("Cannot recover from miscellaneous open error -193.\n"),
            std::string::npos);
}

// What a download leaves when the server fails in the middle of it: the
// error code, and no file under the final name (nor a temporary one).
TEST(FtpScripted, ADownloadCutShortLeavesNoFile) {
  // With DataClosedWith426 the data seems to end normally, and only the final reply tells of the
  // failure; the connection survives. With ControlClosed that reply never comes. With DataStalls
  // nothing is closed, and the client must notice the silence itself.
  enum class Fault { DataClosedWith426, ControlClosed, DataStalls };
  struct Case {
    char const* name;
    Fault fault;
    int result;
    bool stillConnected;
  } const cases[] = {
      {"data closed, 426", Fault::DataClosedWith426, kErrRETRFailed, true},
      {"control closed", Fault::ControlClosed, kErrRETRFailed, false},
      {"data stalls", Fault::DataStalls, kErrDataTimedOut, false},
  };
  // The stall limit and the transferTimeout below are both lowered to 1, so that the stalled case
  // ends soon.
  MORVU_ftpStallSeconds = 1;
  for (Case const& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedServer server([&k](Peer& peer) {
      peer.Reply("220 ready");
      peer.LogIn("PASV");
      peer.Reply(peer.PassiveReply());
      // If a step goes wrong the script just returns; the checks on the client's side then show
      // the failure.
      if (!peer.AcceptData()) return;
      if (peer.Read().rfind("RETR", 0) != 0) return;
      peer.Reply("150 Opening BINARY mode data connection");
      // Some data arrives before each fault, so the client has bytes in hand that it must throw
      // away.
      peer.SendData(std::string(5000, 'd'));
      switch (k.fault) {
        case Fault::DataClosedWith426:
          peer.CloseData();
          peer.Reply("426 Connection closed; transfer aborted.");
          UntilClosed(peer);
          break;
        case Fault::ControlClosed:
          peer.CloseData();
          peer.CloseControl();
          break;
        case Fault::DataStalls: UntilClosed(peer); break;
      }
    });
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("morvu-ftp-cut-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path const target = folder / "take.wav";
    {
      Client client(server.Port());
      client.c.transferTimeout = 1;
      client.c.controlTimeout = 2;
      ASSERT_EQ(FTPOpenHost(&client.c), 0);
      EXPECT_EQ(FTPGetOneF(&client.c, "take.wav", target.c_str(), kTypeBinary, -1, -1, -1,
                           kResumeNo, kAppendNo, kDeleteNo, nullptr),
                k.result)
          << client.Errors();
      EXPECT_EQ(client.c.connected != 0, k.stillConnected);
    }
    // The whole folder is checked, not just take.wav, so a file left under a temporary name fails
    // the test too.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
  }
}

TEST(FtpScripted, AnUploadWhoseDataConnectionIsClosedFailsAndTheConnectionGoesOn) {
  ScriptedServer server([](Peer& peer) {
    peer.Reply("220 ready");
    peer.LogIn("PASV");
    peer.Reply(peer.PassiveReply());
    if (!peer.AcceptData()) return;
    if (peer.Read().rfind("STOR", 0) != 0) return;
    peer.Reply("150 Ok to send data.");
    peer.CloseData();
    peer.Reply("426 Failure writing to local file.");
    UntilClosed(peer);
  });
  Client client(server.Port());
  ASSERT_EQ(FTPOpenHost(&client.c), 0);
  // 8 MiB is far more than the first writes can hand over, so the client is still sending when the
  // close reaches it. A short text could fit in the socket buffers and seem to have been sent.
  std::string const data(8 << 20, 'u');
  EXPECT_EQ(FTPPutFileFromMemory(&client.c, "take.wav", data.data(), data.size(), kAppendNo),
            kErrSocketWriteFailed)
      << client.Errors();
  EXPECT_EQ(client.c.dataConnSocket, -1);
  // Had the 426 been left unread, NOOP would take it as its own answer and return 4.
  EXPECT_EQ(FTPCmd(&client.c, "NOOP"), 2);  // the final reply was read: still in step
}

TEST(FtpScripted, AnAbortTheServerNeverAnswersGivesUp) {
  ScriptedServer server([](Peer& peer) {
    peer.Reply("220 ready");
    peer.LogIn("PASV");
    peer.Reply(peer.PassiveReply());
    if (!peer.AcceptData()) return;
    if (peer.Read().rfind("RETR", 0) != 0) return;
    peer.Reply("150 Opening data connection");
    // More than the buffer of 100 bytes below can hold, so the first read succeeds and the
    // transfer is still open when it is cancelled.
    peer.SendData(std::string(1000, 'a'));
    peer.Read();  // ABOR, never answered
    peer.Read();
  });
  Client client(server.Port());
  client.c.abortReplyTimeout = 2;  // a second, then one more once the data connection is closed
  client.c.controlTimeout = 1;
  ASSERT_EQ(FTPOpenHost(&client.c), 0);
  ASSERT_EQ(FTPStartGetOneF(&client.c, "x", kTypeBinary, -1, -1, -1, 0, 0, 0, nullptr), 0);
  unsigned char buffer[100];
  ASSERT_GT(FTPGetOneFBuf(&client.c, buffer, sizeof buffer), 0);
  // Setting the flag sends nothing. The next FTPGetOneFBuf sees it, sends ABOR and waits for an
  // answer, first with the data connection open and then once more after closing it.
  client.c.cancelRequest = 1;
  EXPECT_EQ(FTPGetOneFBuf(&client.c, buffer, sizeof buffer), kErrDataTransferAborted);
  std::string const debug = client.Debug();
  EXPECT_NE(debug.find("No response received to abort request yet; closing data connection.\n"),
            std::string::npos);
  EXPECT_NE(debug.find("No response received to abort request yet; giving up.\n"),
            std::string::npos);
  EXPECT_EQ(client.c.dataConnSocket, -1);
  EXPECT_EQ(client.c.abortRunning, 0);
  // An aborted transfer still has to be ended. This call looks for the final reply, and its
  // absence gives kErrRETRFailed, not the abort code returned above.
  EXPECT_EQ(FTPEndGetOneF(&client.c), kErrRETRFailed);  // no final reply either
}

TEST(FtpScripted, APassiveReplyNamingAnotherHostIsRefused) {
  // Passive only: refused, and no data connection is tried.
  ScriptedServer only([](Peer& peer) {
    peer.Reply("220 ready");
    peer.LogIn("PASV");
    peer.Reply("227 Entering Passive Mode (10,9,8,7,19,137)");
    UntilClosed(peer);
  });
  {
    Client client(only.Port());
    ASSERT_EQ(FTPOpenHost(&client.c), 0);
    EXPECT_EQ(OpenDataConnection(&client.c, kPassiveMode), kErrPassiveModeFailed);
    EXPECT_EQ(client.c.dataConnSocket, -1);
    EXPECT_NE(client.Errors().find("Refused a PASV reply naming 10.9.8.7 instead of the server "
                                   "127.0.0.1.\n"),
              std::string::npos);
  }

  // With the fallback the same download goes over PORT.
  ScriptedServer fallback([](Peer& peer) {
    peer.Reply("220 ready");
    peer.LogIn("PASV");
    peer.Reply("227 Entering Passive Mode (192,0,2,1,19,137)");
    // The refused PASV is followed by PORT on the same connection. The peer dials the address in
    // that command before it answers 200, so the data connection is already waiting when RETR
    // comes.
    std::string const port = peer.Read();
    if (!peer.ConnectData(port)) return;
    peer.Reply("200 PORT command successful");
    if (peer.Read().rfind("RETR", 0) != 0) return;
    peer.Reply("150 Opening data connection");
    peer.SendData("fallback data");
    peer.CloseData();
    peer.Reply("226 Transfer complete");
    UntilClosed(peer);
  });
  std::filesystem::path const file =
      std::filesystem::temp_directory_path() / ("morvu-ftp-pasv-" + std::to_string(getpid()));
  {
    Client client(fallback.Port());
    // Client sets kPassiveMode, which does not fall back, so this mode has to be asked for before
    // the open.
    client.c.dataConnectMode = kFallbackToSendPortMode;
    ASSERT_EQ(FTPOpenHost(&client.c), 0);
    EXPECT_EQ(FTPGetOneF(&client.c, "x", file.c_str(), kTypeBinary, -1, -1, -1, kResumeNo,
                         kAppendNo, kDeleteNo, nullptr),
              0)
        << client.Errors();
    EXPECT_EQ(client.c.dataConnectMode, kSendPortMode);  // remembered
    // Cleared along with the change of mode, so the record no longer counts PASV as available.
    EXPECT_EQ(client.c.canPasv, 0);
  }
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "fallback data");
  std::filesystem::remove(file);
}

TEST(FtpScripted, AnActiveDataConnectionFromAnotherHostIsRefused) {
  ScriptedServer server([](Peer& peer) {
    peer.Reply("220 ready");
    // LogIn hands back the PORT command unanswered, so the script can dial the client before it
    // replies.
    std::string const port = peer.LogIn("PORT");
    if (!peer.ConnectData(port, "127.0.0.2")) return;
    peer.Reply("200 PORT command successful");
    if (peer.Read().rfind("RETR", 0) != 0) return;
    peer.Reply("150 Opening data connection");
    peer.SendData("not from the server");
    peer.Reply("425 Can't open data connection.");
    UntilClosed(peer);
  });
  Client client(server.Port());
  client.c.dataConnectMode = kSendPortMode;
  ASSERT_EQ(FTPOpenHost(&client.c), 0);
  std::filesystem::path const file =
      std::filesystem::temp_directory_path() / ("morvu-ftp-port-" + std::to_string(getpid()));
  // The refusal comes from the start call, before any data is handed out, although the server has
  // already answered 150.
  EXPECT_EQ(FTPStartGetOneF(&client.c, "x", kTypeBinary, -1, -1, -1, 0, 0, 0, nullptr),
            kErrProxyDataConnectionsDisabled);
  EXPECT_EQ(client.c.lastErrorCode, kErrProxyDataConnectionsDisabled);
  EXPECT_EQ(client.c.dataConnSocket, -1);
  EXPECT_NE(client.Errors().find("Data connection from 127.0.0.2:"), std::string::npos);
  // An unread 425 would make NOOP return 4 and leave each later command one reply behind.
  EXPECT_EQ(FTPCmd(&client.c, "NOOP"), 2);  // the 425 was read with the refusal
}

TEST(FtpScripted, DataCommandArguments) {
  // A passive port whose queue is full never answers the data connect.
  int fullPort = 0;
  int const full = ftptest::ListenOnLoopback(&fullPort, 0);
  // This connection is made but never accepted, so it keeps the place in the queue. It has to stay
  // open until the end of the test, or the port would answer again.
  int const queued = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(fullPort));
  ASSERT_EQ(connect(queued, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The replies follow the calls below: TYPE, REST, the PASV of FTPSendPassive and the PASV of
  // OpenDataConnection.
  ScriptedServer server([fullPort](Peer& peer) {
    peer.Reply("220 ready");
    peer.LogIn("TYPE");
    peer.Reply("200 Type set to I");
    peer.Read();
    peer.Reply("350 Restarting at 5000000000");
    peer.Read();
    peer.Reply("227 Entering Passive Mode (127,0,0,1,19,137)");
    peer.Read();
    // The port goes out as its high and low byte: 40000 would be 156,64, since 156 * 256 + 64 =
    // 40000.
    peer.Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(fullPort / 256) + "," +
               std::to_string(fullPort % 256) + ")");
    UntilClosed(peer);
  });
  Client client(server.Port());
  FtpConnectionRecord& c = client.c;
  c.connectTimeout = 1;
  ASSERT_EQ(FTPOpenHost(&c), 0);
  EXPECT_EQ(FTPSetTransferType(&c, 'b'), 0);
  EXPECT_EQ(c.currentTypeCode, 'I');
  EXPECT_EQ(FTPSetTransferType(&c, 'I'), 0);  // nothing sent
  // 5000000000 does not fit in 32 bits, whose limit is 4294967295, so an offset cut short on the
  // way would show in the REST command.
  EXPECT_EQ(FTPSetStartOffset(&c, 5000000000LL), 0);
  EXPECT_EQ(c.canRest, 1);
  sockaddr_in data;
  int outOfRange = -1;
  // FTPSendPassive reads the address out of the reply and does not connect, so nothing has to
  // listen on port 5001.
  EXPECT_EQ(FTPSendPassive(&c, &data, &outOfRange), 0);
  EXPECT_EQ(ntohs(data.sin_port), 5001);
  EXPECT_EQ(outOfRange, 0);
  EXPECT_EQ(OpenDataConnection(&c, kPassiveMode), kErrConnectDataSocket);
  EXPECT_EQ(c.dataConnSocket, -1);
  EXPECT_NE(client.Errors().find("Data connection timed out.\n"), std::string::npos);
  // The order matters: closing the client lets UntilClosed end, Join waits for the script to
  // finish, and only then is the list of commands complete.
  FTPCloseHost(&c);
  server.Join();
  std::vector<std::string> const commands = server.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "TYPE I"), 1);
  EXPECT_NE(std::find(commands.begin(), commands.end(), "REST 5000000000"), commands.end());
  close(queued);
  close(full);
}

TEST(FtpScripted, FirewallLoginLinesAndNoPasswordInTheLog) {
  // The lines expected on the wire for each proxyLoginType. Types 1 and 8 put the real host behind
  // the user name, 8 with the port as well. Type 2 logs in to the firewall first and then does the
  // same. Type 6 names the host in the firewall login, and type 5 joins both users and both
  // passwords into one login.
  struct Case {
    int type;
    std::vector<std::string> lines;
  } const cases[] = {
      {0, {"USER engineer", "PASS secret"}},
      {1, {"USER engineer@ftp.example", "PASS secret"}},
      {2, {"USER fwuser", "PASS fwpass", "USER engineer@ftp.example", "PASS secret"}},
      {5, {"USER engineer@fwuser@ftp.example", "PASS secret@fwpass"}},
      {6, {"USER fwuser@ftp.example", "PASS fwpass", "USER engineer", "PASS secret"}},
      {8, {"USER engineer@ftp.example:21", "PASS secret"}},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.type);
    ScriptedServer server([](Peer& peer) {
      peer.Reply("220 firewall ready");
      peer.LogIn();
      UntilClosed(peer);
    });
    Client client(server.Port());
    FtpConnectionRecord& c = client.c;
    c.proxyLoginType = k.type;
    // This name is never looked up: with a firewall the client dials proxyHost, and ftp.example
    // appears only inside the login lines.
    std::snprintf(c.host, sizeof c.host, "ftp.example");
    c.port = 21;
    std::snprintf(c.proxyHost, sizeof c.proxyHost, "127.0.0.1");
    c.proxyPort = static_cast<uint32_t>(server.Port());
    std::snprintf(c.proxyUser, sizeof c.proxyUser, "fwuser");
    std::snprintf(c.proxyPassword, sizeof c.proxyPassword, "fwpass");
    std::snprintf(c.password, sizeof c.password, "secret");
    // The firewall fields stay filled in for type 0 too, so its expected lines also show that they
    // are ignored.
    if (k.type == 0) {  // straight to the server
      std::snprintf(c.host, sizeof c.host, "127.0.0.1");
      c.port = static_cast<uint32_t>(server.Port());
    }
    ASSERT_EQ(FTPOpenHost(&c), 0) << client.Errors();
    FTPCloseHost(&c);
    server.Join();
    std::vector<std::string> const seen = server.Commands();
    // Without this check the range below could run past the end of seen. Commands the client sends
    // after the login are not compared.
    ASSERT_GE(seen.size(), k.lines.size());
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + k.lines.size()), k.lines);
    std::string const debug = client.Debug();
    EXPECT_EQ(debug.find("secret"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("fwpass"), std::string::npos);
    // The log shows eight x's for a password of six letters, so not even its length can be read
    // there.
    EXPECT_NE(debug.find("Cmd: PASS xxxxxxxx\n"), std::string::npos);
    // The record in memory does not keep the password either.
    EXPECT_STREQ(c.password, "******");
  }
}

TEST(FtpScripted, RefusedLogins) {
  // The same 530 gives different results: after USER the name was refused, after PASS either name
  // or password may be wrong. A 421 counts as a lost connection, and a 250 is no valid answer to
  // USER, so it becomes the general kErrLoginFailed.
  struct Case {
    char const* name;
    char const* userReply;
    char const* passReply;
    int result;
  } const cases[] = {
      {"password refused", "331 Password required", "530 Login incorrect.",
       kErrBadRemoteUserOrPassword},
      {"user refused", "530 This FTP server is anonymous only.", nullptr, kErrBadRemoteUser},
      {"closing", "421 Too many users", nullptr, kErrRemoteHostClosedConnectionDuringLogin},
      {"odd reply", "250 what?", nullptr, kErrLoginFailed},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedServer server([&k](Peer& peer) {
      peer.Reply("220 ready");
      peer.Read();
      peer.Reply(k.userReply);
      if (k.passReply == nullptr) return;
      peer.Read();
      peer.Reply(k.passReply);
      UntilClosed(peer);
    });
    Client client(server.Port());
    // Three dials are allowed in the password case, so the single dial counted below is a decision
    // of the client and not the limit at work. With a spacing of 0, a redial made by mistake would
    // not slow the test.
    client.c.dialLimit = k.result == kErrBadRemoteUserOrPassword ? 3 : 1;
    client.c.redialSpacing = 0;
    EXPECT_EQ(FTPOpenHost(&client.c), k.result) << client.Errors();
    EXPECT_EQ(client.c.dialsMade, 1);  // a refused named login is not redialled
    EXPECT_EQ(client.c.connected, 0);
    // An open that fails during the login must release the buffer as an ordinary close does.
    EXPECT_EQ(client.c.buf, nullptr);
  }
}

TEST(FtpScripted, FeaturesAndTheirOverrides) {
  ScriptedServer server([](Peer& peer) {
    peer.Reply("220 ready");
    // The second argument is the reply to FEAT: 211- opens it, each feature line starts with a
    // blank, and "211 End" closes it.
    peer.LogIn("",
               "211-Features:\r\n MDTM\r\n SIZE\r\n MLST type*;size*;modify*;UNIX.mode;\r\n REST "
               "STREAM\r\n Compliance Level: 19981201\r\n211 End");
    UntilClosed(peer);
  });
  Client client(server.Port());
  FtpConnectionRecord& c = client.c;
  // Set before the open, since the overrides are applied while the connection is being made. SIZE
  // agrees with the server, while !MLST contradicts it.
  c.featureOverrideText = "usePASV=no,!MLST,SIZE";
  ASSERT_EQ(FTPOpenHost(&c), 0);
  EXPECT_EQ(c.canFeat, 1);
  EXPECT_EQ(c.canMdtm, 1);
  EXPECT_EQ(c.canRest, 1);
  // The reply has no line for MLSD; it is learnt from the MLST line. The override names only MLST,
  // so canMlsd stays 1 while canMlst becomes 0.
  EXPECT_EQ(c.canMlsd, 1);
  // 15 is 1 + 2 + 4 + 8, the bits of the four facts type, size, modify and UNIX.mode.
  EXPECT_EQ(c.mlstFactMask, 15);
  EXPECT_EQ(c.complianceLevel, 19981201);
  EXPECT_EQ(c.canHelpSite, -1);  // 502: not learnt
  // The overrides win over what the server said.
  EXPECT_EQ(c.canPasv, 0);
  EXPECT_EQ(c.canMlst, 0);
  EXPECT_EQ(c.canSize, 1);
  // The quiet FEAT reply is not the last reply.
  EXPECT_NE(c.lastReplyCode, 211);
}

TEST(FtpScripted, FileQueriesReadTheirReplies) {
  ScriptedServer server([](Peer& peer) {
    peer.Reply("220 ready");
    peer.LogIn("SIZE");
    peer.Reply("213 1048576");
    peer.Read();
    // 502 says the command is unknown, not that the file is missing, so canSize drops to 0 and
    // later SIZE calls fail without asking. The third call below therefore has no Read here; the
    // next one takes MDTM.
    peer.Reply("502 SIZE not implemented");
    peer.Read();
    peer.Reply("213 191000131235959");
    peer.Read();
    peer.Reply("550 No such file");
    peer.Read();
    peer.Reply("257 \"/music/takes\" is the current directory");
    peer.Read();
    peer.Reply("257 /plain is current");
    peer.Read();
    peer.Reply("550 Failed to change directory.");
    UntilClosed(peer);
  });
  Client client(server.Port());
  FtpConnectionRecord& c = client.c;
  ASSERT_EQ(FTPOpenHost(&c), 0);
  long long size = 0;
  EXPECT_EQ(FTPFileSize(&c, "a.wav", &size, kTypeBinary), 0);
  EXPECT_EQ(size, 1048576);
  EXPECT_EQ(c.canSize, 1);
  EXPECT_EQ(FTPFileSize(&c, "b.wav", &size, kTypeBinary), kErrSIZENotAvailable);
  EXPECT_EQ(c.canSize, 0);
  EXPECT_EQ(FTPFileSize(&c, "c.wav", &size, kTypeBinary), kErrSIZENotAvailable);  // not asked

  time_t when = 0;
  EXPECT_EQ(FTPFileModificationTime(&c, "a.wav", &when), 0);
  // 191000131235959 is read as 31 January 2000, 23:59:59, with a warning in the error stream.
  EXPECT_EQ(when, 949363199);
  EXPECT_NE(client.Errors().find("Warning: Server has Y2K Bug in \"MDTM\" command.\n"),
            std::string::npos);
  EXPECT_EQ(FTPFileModificationTime(&c, "gone.wav", &when), kErrMDTMFailed);
  // when held a good time from the call before; a failure overwrites it with -1, so an old value
  // cannot pass for an answer.
  EXPECT_EQ(when, -1);

  char directory[64];
  EXPECT_EQ(FTPGetCWD(&c, directory, sizeof directory), 0);
  EXPECT_STREQ(directory, "/music/takes");
  // The path is normally in quotes; without them the first word after the code is taken.
  EXPECT_EQ(FTPGetCWD(&c, directory, sizeof directory), 0);
  EXPECT_STREQ(directory, "/plain");
  EXPECT_EQ(FTPChdir(&c, ""), 0);  // nothing sent
  EXPECT_EQ(FTPChdir(&c, "missing"), kErrCWDFailed);
  FTPCloseHost(&c);
  server.Join();
  std::vector<std::string> const seen = server.Commands();
  int sizes = 0;
  // The comparison counts as 1 or 0. Three sizes were asked for and two commands went out.
  for (std::string const& s : seen) sizes += s.rfind("SIZE", 0) == 0;
  EXPECT_EQ(sizes, 2);
}

TEST(FtpScripted, TheCallbacksSeeTheGreetingLoginRepliesAndProgress) {
  ScriptedServer server([](Peer& peer) {
    peer.Reply("220 Morvu test server");
    peer.LogIn("PASV");
    peer.Reply(peer.PassiveReply());
    if (!peer.AcceptData()) return;
    if (peer.Read().rfind("RETR", 0) != 0) return;
    peer.Reply("150 Opening data connection");
    peer.SendData(std::string(70000, 'p'));
    peer.CloseData();
    peer.Reply("226 Transfer complete");
    UntilClosed(peer);
  });
  // The handlers below are lambdas without captures, so they can reach only static or global data.
  // A static vector keeps its contents when the test is repeated in one process, hence the clear.
  static std::vector<std::string> seen;
  seen.clear();
  Client client(server.Port());
  FtpConnectionRecord& c = client.c;
  // With no password in the record the client has to call the passwordPrompter when the server
  // answers 331.
  c.password[0] = '\0';
  c.greetingHandler = [](FtpConnectionRecord*, TextLineList* lines) {
    seen.push_back(std::string("greeting ") + lines->first->line);
  };
  c.passwordPrompter = [](FtpConnectionRecord*, FtpReply* reply, char* buffer, size_t size) {
    seen.push_back("prompt " + std::to_string(reply->code));
    std::snprintf(buffer, size, "prompted");
  };
  c.loginReplyHandler = [](FtpConnectionRecord*, FtpReply* reply) {
    seen.push_back("login " + std::to_string(reply->code));
  };
  c.replyHandler = [](FtpConnectionRecord*, FtpReply* reply) {
    // Other replies are left out, as they would come between the entries checked by index below.
    if (reply->code == 226) seen.push_back("reply 226");
  };
  c.progressHandler = [](FtpConnectionRecord*, int mode) {
    // The number of progress calls depends on how the data arrives, so a run of equal modes is
    // kept as one entry.
    if (seen.empty() || seen.back() != "progress " + std::to_string(mode))
      seen.push_back("progress " + std::to_string(mode));
  };
  ASSERT_EQ(FTPOpenHost(&c), 0) << client.Errors();
  std::filesystem::path const file =
      std::filesystem::temp_directory_path() / ("morvu-ftp-cb-" + std::to_string(getpid()));
  // The 70000 passed here is the size the peer sends, which lets percentDone end at exactly 100.
  ASSERT_EQ(FTPGetOneF(&c, "x", file.c_str(), kTypeBinary, -1, 70000, 0, kResumeNo, kAppendNo,
                       kDeleteNo, nullptr),
            0)
      << client.Errors();
  EXPECT_EQ(std::filesystem::file_size(file), 70000u);
  std::filesystem::remove(file);
  EXPECT_EQ(c.percentDone, 100);
  // Greeting, prompt, login, first and last progress and the 226 make six. Reports during the
  // transfer may add to them, so this is a lower limit that also guards the indexes.
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(seen[0], "greeting Morvu test server");
  EXPECT_EQ(seen[1], "prompt 331");
  EXPECT_EQ(seen[2], "login 230");
  EXPECT_EQ(seen[3], "progress 1");
  EXPECT_EQ(seen.back(), "progress 3");
  // Searched for and not indexed, because its place depends on how many entries come before it.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "reply 226"), seen.end());
  FTPCloseHost(&c);
  server.Join();
  std::vector<std::string> const commands = server.Commands();
  // What the prompter wrote into the buffer is what went out with PASS.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "PASS prompted"), commands.end());
}

TEST(FtpScripted, ARefusingServerIsRedialled) {
  // No server runs in this test: nothing listens on the port, so the system itself refuses each
  // connect.
  int const port = ftptest::ClosedPort();
  struct Call {
    int mode, value;
  };
  // Static for the reason given in the callback test: a handler without captures can reach nothing
  // else.
  static std::vector<Call> calls;
  calls.clear();
  Client client(port);
  client.c.dialLimit = 2;
  client.c.redialSpacing = 1;
  client.c.redialHandler = [](FtpConnectionRecord*, int mode, int value) {
    calls.push_back({mode, value});
  };
  EXPECT_EQ(FTPOpenHost(&client.c), kErrConnectRefused);
  EXPECT_EQ(client.c.dialsMade, 2);
  // Mode 0 reports an attempt with its number, mode 1 a pause with its length in seconds. No pause
  // follows the last attempt, so two dials make three calls and not four.
  ASSERT_EQ(calls.size(), 3u);  // attempt 0, a pause of a second, attempt 1
  EXPECT_EQ(calls[0].mode, 0);
  EXPECT_EQ(calls[0].value, 0);
  EXPECT_EQ(calls[1].mode, 1);
  EXPECT_EQ(calls[1].value, 1);
  EXPECT_EQ(calls[2].mode, 0);
  EXPECT_EQ(calls[2].value, 1);
  std::string const debug = client.Debug();
  EXPECT_NE(debug.find("Sleeping 1 seconds.\n"), std::string::npos);
  EXPECT_NE(debug.find("Retry Number: 1\n"), std::string::npos);
  EXPECT_NE(client.Errors().find("Could not connect to 127.0.0.1"), std::string::npos);
  EXPECT_EQ(client.c.buf, nullptr);

  // An empty host is turned down with an error of its own, not as a failed connect.
  client.c.host[0] = '\0';
  EXPECT_EQ(FTPOpenHost(&client.c), kErrNoHostSpecified);
}

}  // namespace ftp_scripted_test
