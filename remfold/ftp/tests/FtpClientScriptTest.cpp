// The client's dialogue byte by byte against a server the test plays:
// logins and their outcomes, reply decoding, reconnection after 421, data
// connections that cannot be made, time-outs and dropped connections, the
// Telnet prefix and escapes, and the password kept out of the log.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "remfold/ftp/DirectoryTransfer.h"
#include "remfold/ftp/FtpClient.h"
#include "remfold/ftp/tests/ScriptedPeer.h"

namespace {

std::atomic<int> gQuestions{0};
bool CountAndStop() {
  ++gQuestions;
  return false;
}

// Keeps what it receives; tells whether it was ended and destroyed.
class Sink : public DataTransferThread {
 public:
  Sink(std::string* data, long* ended, bool* destroyed)
      : fData(data), fEnded(ended), fDestroyed(destroyed) {}
  ~Sink() override { *fDestroyed = true; }
  ssize_t Write(const void* data, size_t size) override {
    fData->append(static_cast<const char*>(data), size);
    return ssize_t(size);
  }
  void End(long status) override { *fEnded = status; }

 private:
  std::string* fData;
  long* fEnded;
  bool* fDestroyed;
};

class ScriptTest : public ::testing::Test {
 protected:
  static constexpr bigtime_t kAnswered = 20 * 1000000LL;
  static constexpr bigtime_t kSilent = 300 * 1000;
  void SetUp() override {
    // Long enough that a loaded host never times out a scripted answer;
    // a case that waits for a time-out sets kSilent.
    FtpClient::SetTimeout(kAnswered);
    FtpClient::SetTryAgainQuestion(CountAndStop);
    gQuestions = 0;
  }
  void TearDown() override {
    FtpClient::SetTimeout(30 * 1000000LL);
    FtpClient::SetTryAgainQuestion(nullptr);
  }
  static std::unique_ptr<FtpClient> Connect(ScriptedPeer& peer, bool rfc = false, int verbose = 0) {
    return std::make_unique<FtpClient>("127.0.0.1", peer.Port(), "user", "s3cret!pw", rfc, verbose);
  }
  static void ListsMySongThroughPassive(std::string const& host);
  // A retrieve of /f that fails: its sink is ended with -1 and destroyed.
  static void ExpectRetrieveFails(FtpClient* client) {
    std::string data;
    long ended = 1;
    bool destroyed = false;
    EXPECT_EQ(client->Retrieve("/f", new Sink(&data, &ended, &destroyed), 0, false, nullptr), -1);
    EXPECT_EQ(ended, -1);
    EXPECT_TRUE(destroyed);
  }
  // A retrieve whose data connection is not made fails, and the dialogue
  // goes on to the script's end.
  static void RetrieveFailsAndTheDialogueGoesOn(std::unique_ptr<FtpClient> client,
                                                ScriptedPeer& peer) {
    ExpectRetrieveFails(client.get());
    EXPECT_EQ(client->Noop(), 0);
    client.reset();
    peer.Finish();
  }
};

TEST_F(ScriptTest, LoginOutcomesSetTheStatus) {
  struct Case {
    const char* what;
    ScriptedPeer::Script script;
    int32 status;
    bool timesOut = false;
  };
  Case const cases[] = {
      {"greeting other than 220", [](ScriptedPeer::Conn& c, int) { c.Send("120 soon\r\n"); }, 1,
       true},
      {"USER answered 230 needs no password",
       [](ScriptedPeer::Conn& c, int) {
         c.Send("220 hi\r\n");
         EXPECT_EQ(c.Answer("230 in\r\n"), "USER user");
         EXPECT_EQ(c.Answer("200 ok\r\n"), "TYPE A");
       },
       0},
      {"USER refused",
       [](ScriptedPeer::Conn& c, int) {
         c.Send("220 hi\r\n");
         c.Answer("530 no\r\n");
       },
       3},
      {"password refused",
       [](ScriptedPeer::Conn& c, int) {
         c.Send("220 hi\r\n");
         c.Answer("331 pw\r\n");
         EXPECT_EQ(c.Answer("530 no\r\n"), "PASS s3cret!pw");
       },
       3},
      {"connection lost at USER",
       [](ScriptedPeer::Conn& c, int) {
         c.Send("220 hi\r\n");
         c.ReadLine();
       },
       2},
      {"silent server", [](ScriptedPeer::Conn& c, int) { c.ReadLine(); }, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPeer peer(c.script);
    FtpClient::SetTimeout(c.timesOut ? kSilent : kAnswered);
    auto client = Connect(peer);
    EXPECT_EQ(client->GetStatus(), c.status);
    client.reset();
    peer.Finish();
  }
  // Nobody listening.
  int port = 0;
  {
    ScriptedPeer gone([](ScriptedPeer::Conn&, int) {}, 0);
    port = gone.Port();
  }
  FtpClient client("127.0.0.1", port, "user", "pw", false, 0);
  EXPECT_EQ(client.GetStatus(), 1);
}

TEST_F(ScriptTest, RepliesAreReadWholeAndBadOnesFail) {
  struct Case {
    const char* what;
    const char* reply;
    status_t result;
    bool timesOut = false;
  };
  Case const cases[] = {
      {"multi-line", "200-first\r\n inner\r\n250-also inner\r\n200 end\r\n", 0},
      {"multi-line ended by another code", "200-first\r\n500 end\r\n", 0},
      {"inner line of letters", "200-first\r\nabc\r\n200 end\r\n", -1},
      {"bare LF ends nothing", "200 ok\n", -1, true},
      {"CR without LF", "200 ok\rX\n", -1, true},
      {"error code", "502 no\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPeer peer([&](ScriptedPeer::Conn& conn, int) {
      conn.Login();
      EXPECT_EQ(conn.Answer(c.reply), "NOOP");
      // The reply after it shows the client read exactly one reply.
      conn.Answer("200 next\r\n");
    });
    FtpClient::SetTimeout(c.timesOut ? kSilent : kAnswered);
    auto client = Connect(peer);
    ASSERT_EQ(client->GetStatus(), 0);
    EXPECT_EQ(client->Noop(), c.result);
    if (c.result == 0) {
      EXPECT_EQ(client->Noop(), 0);
    }
    client.reset();
    peer.Finish();
  }
}

// A server dialled twice: the first connection, once logged in, runs
// `first`; on the second the binary mode held before comes back, then
// `command` gets `reply`.
ScriptedPeer::Script Redialled(std::function<void(ScriptedPeer::Conn&)> first, std::string command,
                               std::string reply = "250 ok\r\n") {
  return [first = std::move(first), command = std::move(command), reply = std::move(reply)](
             ScriptedPeer::Conn& c, int index) {
    c.Login();
    if (index == 0) {
      first(c);
      return;
    }
    EXPECT_EQ(c.Answer("200 binary\r\n"), "TYPE I");
    EXPECT_EQ(c.Answer(reply), command);
  };
}

TEST_F(ScriptTest, A421ToASimpleCommandLogsInAgainAndRepeatsIt) {
  auto const first = [](ScriptedPeer::Conn& c) {
    EXPECT_EQ(c.Answer("200 binary\r\n"), "TYPE I");
    EXPECT_EQ(c.Answer("421 closing\r\n"), "CWD /dir");
  };
  ScriptedPeer peer(Redialled(first, "CWD /dir"), 2);
  auto client = Connect(peer);
  ASSERT_EQ(client->SetTransferMode(kTransferBinary), 0);
  EXPECT_EQ(client->ChangeWD("/dir"), 0);
  EXPECT_EQ(client->GetStatus(), 0);
  EXPECT_EQ(client->GetTransferMode(), kTransferBinary);
}

TEST_F(ScriptTest, A421ToATransferFailsItAndTheNextCommandDialsAgain) {
  auto const first = [](ScriptedPeer::Conn& c) {
    c.Answer("200 binary\r\n");
    c.Passive();
    EXPECT_EQ(c.Answer("421 going\r\n"), "RETR /f");
  };
  ScriptedPeer peer(Redialled(first, "CWD /"), 2);
  auto client = Connect(peer);
  ExpectRetrieveFails(client.get());
  EXPECT_EQ(client->GetStatus(), 1);
  EXPECT_EQ(client->ChangeWD("/"), 0);
  EXPECT_EQ(client->GetStatus(), 0);
  peer.Finish();
}

TEST_F(ScriptTest, DataConnectionsThatCannotBeMadeFailTheTransfer) {
  struct Case {
    const char* what;
    bool passive;
    const char* reply;
  };
  Case const cases[] = {
      {"227 without parentheses", true, "227 Entering Passive Mode 127,0,0,1,4,1\r\n"},
      {"227 with five numbers", true, "227 Entering Passive Mode (127,0,0,1,4)\r\n"},
      {"PORT refused", false, "500 no PORT\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPeer peer([&](ScriptedPeer::Conn& conn, int) {
      conn.Login();
      conn.Answer("200 binary\r\n");
      std::string const command = conn.Answer(c.reply);
      EXPECT_EQ(command.substr(0, 4), c.passive ? "PASV" : "PORT");
      // No other mode is tried: the next line is the next command.
      EXPECT_EQ(conn.Answer("200 ok\r\n"), "NOOP");
    });
    auto client = Connect(peer);
    client->SetPassive(c.passive ? 1 : 0);
    RetrieveFailsAndTheDialogueGoesOn(std::move(client), peer);
  }
}

// A passive port whose queue is full drops the client's handshake: the
// connect gives up with the time-out (the kernel would retry for minutes)
// while the server still holds the port, and the dialogue goes on.
TEST_F(ScriptTest, APassivePortThatNeverTakesTheConnectionFailsTheTransferInTime) {
  ScriptedPeer peer([](ScriptedPeer::Conn& c, int) {
    c.Login();
    c.Answer("200 binary\r\n");
    EXPECT_EQ(c.ReadLine(), "PASV");
    int const port = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(port, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(port, 0), 0);
    ASSERT_EQ(getsockname(port, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // Backlog 0 holds one connection never accepted; the next is dropped.
    int const filler = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int const p = ntohs(a.sin_port);
    c.Send("227 Entering Passive Mode (127,0,0,1," + std::to_string(p >> 8) + "," +
           std::to_string(p & 255) + ")\r\n");
    // The port stays open until the client's next command comes.
    EXPECT_EQ(c.Answer("200 ok\r\n"), "NOOP");
    close(filler);
    close(port);
  });
  auto client = Connect(peer);
  ASSERT_EQ(client->GetStatus(), 0);
  // Only the data connection, made after this, gets the short time-out.
  FtpClient::SetTimeout(kSilent);
  RetrieveFailsAndTheDialogueGoesOn(std::move(client), peer);
}

TEST_F(ScriptTest, RestartOnlyForAnOffsetAndBeforeTheTransferCommand) {
  ScriptedPeer peer([](ScriptedPeer::Conn& c, int) {
    c.Login();
    EXPECT_EQ(c.Answer("200 binary\r\n"), "TYPE I");
    for (const char* expected : {"RETR /a", "REST 1000"}) {
      c.Passive();
      std::string line = c.ReadLine();
      EXPECT_EQ(line, expected);
      if (line.rfind("REST", 0) == 0) {
        c.Send("350 restarting\r\n");
        EXPECT_EQ(c.ReadLine(), "RETR /b");
      }
      c.Send("150 here\r\n");
      int const data = c.AcceptData();
      send(data, "xyz", 3, MSG_NOSIGNAL);
      close(data);
      c.Send("226 done\r\n");
    }
  });
  auto client = Connect(peer);
  std::string data;
  long ended = 1;
  bool destroyed = false;
  EXPECT_EQ(client->Retrieve("/a", new Sink(&data, &ended, &destroyed), 0, false, nullptr), 0);
  EXPECT_EQ(client->Retrieve("/b", new Sink(&data, &ended, &destroyed), 1000, false, nullptr), 0);
  EXPECT_EQ(data, "xyzxyz");
  EXPECT_EQ(ended, 0);
}

// The names a listing gives, each followed by ";".
struct ListedNames : DirectoryEntryListener {
  int EntryReceived(DirectoryEntry*, const char* name, const char*) override {
    names += std::string(name) + ";";
    return 0;
  }
  std::string names;
};

// NLST for the names, then LIST for the details, each through a passive
// data connection whose PASV reply names `host`; the mode switched to
// ASCII for the listings and back to binary only for the next transfer.
void ScriptTest::ListsMySongThroughPassive(std::string const& host) {
  ScriptedPeer peer([host](ScriptedPeer::Conn& c, int) {
    c.Login();
    EXPECT_EQ(c.Answer("200 binary\r\n"), "TYPE I");
    EXPECT_EQ(c.Answer("200 ascii\r\n"), "TYPE A");
    for (const char* command : {"NLST", "LIST"}) {
      c.Passive(host);
      EXPECT_EQ(c.ReadLine(), command);
      c.Send("150 here\r\n");
      int const data = c.AcceptData();
      ASSERT_GE(data, 0);
      std::string const body = std::string(command) == "NLST"
                                   ? "my song\r\n"
                                   : "-rw-r--r-- 1 u g 5 Jan 2 10:00 my song\r\n";
      send(data, body.data(), body.size(), MSG_NOSIGNAL);
      close(data);
      c.Send("226 done\r\n");
    }
    EXPECT_EQ(c.Answer("200 binary\r\n"), "TYPE I");
  });
  ListedNames listener;
  auto client = Connect(peer);
  ASSERT_EQ(client->SetTransferMode(kTransferBinary), 0);
  EXPECT_EQ(client->List(&listener, ""), 0);
  EXPECT_EQ(listener.names, "my song;");
  EXPECT_EQ(client->SetTransferMode(kTransferBinary), 0);
}

TEST_F(ScriptTest, ListingsSendNamesFirstAndSwitchModesOnlyWhenNeeded) {
  ListsMySongThroughPassive("127,0,0,1");
}

// A name listing cut short (its data ended, then a failure reply): the
// detailed listing after it keeps every entry, not only the names it got.
TEST_F(ScriptTest, ANameListingThatFailsDropsNoEntryOfTheDetails) {
  ScriptedPeer peer([](ScriptedPeer::Conn& c, int) {
    c.Login();
    for (const char* command : {"NLST", "LIST"}) {
      c.Passive("127,0,0,1");
      EXPECT_EQ(c.ReadLine(), command);
      c.Send("150 here\r\n");
      int const data = c.AcceptData();
      ASSERT_GE(data, 0);
      bool const names = std::string(command) == "NLST";
      std::string const body = names ? "take 1.wav\r\n"
                                     : "-rw-r--r-- 1 u g 5 Jan 2 10:00 take 1.wav\r\n"
                                       "-rw-r--r-- 1 u g 7 Jan 2 10:01 take 2.wav\r\n";
      send(data, body.data(), body.size(), MSG_NOSIGNAL);
      close(data);
      c.Send(names ? "451 transfer aborted\r\n" : "226 done\r\n");
    }
  });
  ListedNames listener;
  auto client = Connect(peer);
  EXPECT_EQ(client->List(&listener, ""), 0);
  EXPECT_EQ(listener.names, "take 1.wav;take 2.wav;");
}

// A PASV reply naming another host than the server's: the data connection
// goes to the server the control connection reached, at the named port,
// never to the host named (nothing listens there: a connection to it would
// fail the listing).
TEST_F(ScriptTest, APassiveReplyNamingAnotherHostConnectsToTheServerAlone) {
  ListsMySongThroughPassive("127,0,0,2");
}

TEST_F(ScriptTest, TelnetPrefixPrecedesEveryCommandAndByte255IsDoubled) {
  for (bool rfc : {true, false}) {
    SCOPED_TRACE(rfc ? "RFC conform" : "plain");
    ScriptedPeer peer([](ScriptedPeer::Conn& c, int) {
      c.Login();
      c.Answer("250 ok\r\n");
    });
    auto client = Connect(peer, rfc);
    ASSERT_EQ(client->GetStatus(), 0);
    EXPECT_EQ(client->ChangeWD("/a\xff"
                               "b"),
              0);
    client.reset();
    peer.Finish();
    std::string const prefix = "\xff\xf4\xff\xf2";
    std::string const p = rfc ? prefix : "";
    EXPECT_EQ(peer.Received(), p + "USER user\r\n" + p + "PASS s3cret!pw\r\n" + p + "TYPE A\r\n" +
                                   p +
                                   "CWD /a\xff\xff"
                                   "b\r\n");
  }
}

TEST_F(ScriptTest, VerboseLogNeverShowsThePassword) {
  ScriptedPeer peer([](ScriptedPeer::Conn& c, int) { c.Login(); });
  testing::internal::CaptureStdout();
  auto client = Connect(peer, true, 1);
  client.reset();
  std::string const log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(client, nullptr);
  EXPECT_NE(log.find("ControlSend USER user"), std::string::npos);
  EXPECT_NE(log.find("ControlSend PASS <password>"), std::string::npos);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  // Not as bytes either: "s3c" as the hex dump writes it.
  EXPECT_EQ(log.find("73 33 63"), std::string::npos);
}

TEST_F(ScriptTest, AStalledServerEndsInFailureAfterTheTimeOutQuestion) {
  FtpClient::SetTimeout(kSilent);
  // Silent after the greeting: login fails once the question is answered.
  {
    ScriptedPeer peer([](ScriptedPeer::Conn& c, int) {
      c.Send("220 hi\r\n");
      c.ReadLine();
      c.ReadLine();
    });
    auto client = Connect(peer);
    EXPECT_EQ(client->GetStatus(), 2);
    EXPECT_GE(gQuestions.load(), 1);
  }
  // Silent in the middle of a download: the transfer and its reply time out.
  gQuestions = 0;
  ScriptedPeer peer([](ScriptedPeer::Conn& c, int) {
    c.Login();
    c.Answer("200 binary\r\n");
    c.Passive();
    c.Answer("150 here\r\n");
    int const data = c.AcceptData();
    send(data, "part", 4, MSG_NOSIGNAL);
    c.ReadLine();  // waits until the client gives up and goes
    close(data);
  });
  auto client = Connect(peer);
  std::string data;
  long ended = 1;
  bool destroyed = false;
  EXPECT_EQ(client->Retrieve("/f", new Sink(&data, &ended, &destroyed), 0, false, nullptr), -1);
  EXPECT_EQ(data, "part");
  EXPECT_TRUE(destroyed);
  EXPECT_GE(gQuestions.load(), 2);  // data, then control
}

TEST_F(ScriptTest, ADroppedConnectionFailsTheCommandAndTheNextOneDialsAgain) {
  auto const first = [](ScriptedPeer::Conn& c) {
    c.Answer("200 binary\r\n");
    c.Passive();
    c.Answer("150 here\r\n");
    int const data = c.AcceptData();
    send(data, "abc", 3, MSG_NOSIGNAL);
    close(data);
    shutdown(c.Fd(), SHUT_RDWR);
  };
  auto peer = std::make_unique<ScriptedPeer>(Redialled(first, "NOOP", "200 ok\r\n"), 2);
  auto client = Connect(*peer);
  std::string data;
  long ended = 1;
  bool destroyed = false;
  EXPECT_EQ(client->Retrieve("/f", new Sink(&data, &ended, &destroyed), 0, false, nullptr), -1);
  EXPECT_EQ(client->Noop(), 0);
  EXPECT_EQ(gQuestions.load(), 0);  // an end is no time-out
  peer.reset();
  // With the server gone for good each command fails by itself, at once.
  EXPECT_EQ(client->Noop(), -1);
}

// A server that stops answering: the command times out, the connection is
// dropped (a late reply would answer the next command), and the next
// command logs in on a new one.
TEST_F(ScriptTest, AHungConnectionIsDroppedAndDialledAgain) {
  ScriptedPeer peer(
      [](ScriptedPeer::Conn& c, int index) {
        c.Login();
        if (index == 0) {
          EXPECT_EQ(c.ReadLine(), "CWD /a");
          EXPECT_EQ(c.ReadLine(), "");  // the client gave up and went
          c.Send("250 too late\r\n");
          return;
        }
        EXPECT_EQ(c.Answer("250 ok\r\n"), "CWD /b");
      },
      2);
  // The time-out is the connection's, set when it is made.
  FtpClient::SetTimeout(kSilent);
  auto client = Connect(peer);
  ASSERT_EQ(client->GetStatus(), 0);
  EXPECT_EQ(client->ChangeWD("/a"), -1);
  EXPECT_GE(gQuestions.load(), 1);
  EXPECT_EQ(client->ChangeWD("/b"), 0);
  peer.Finish();
}

TEST(NameConversion, LocalFormsRoundTrip) {
  struct Case {
    unsigned long encoding;
    const char* remote;
    const char* local;
  };
  Case const cases[] = {
      {0xFFFFFFFF, "x:y", "x\\cy"},
      {0xFFFFFFFF, "a:b@c", "a\\cb\\ac"},
      {0xFFFFFFFF, "back\\slash", "back\\\\slash"},
      {0, "caf\xe9", "caf\xc3\xa9"},  // ISO-8859-1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    std::string local;
    std::string remote;
    EXPECT_STREQ(Decode(c.encoding, c.remote, &local), c.local);
    EXPECT_STREQ(Encode(c.encoding, local.c_str(), &remote), c.remote);
  }
  std::string out;
  EXPECT_STREQ(Encode(0xFFFFFFFF, "\\a\\q\\", &out), "@q\\");  // stray escapes
  EXPECT_EQ(Decode(0xFFFFFFFF, nullptr, &out), nullptr);
  out.clear();
  EXPECT_STREQ(Encode(0, "\xe2\x82\xac", &out), "\x1a");  // no euro sign in ISO-8859-1
  EXPECT_STREQ(FtpClient::Unescape("a\xff\xff"
                                   "b\xff"
                                   "cd",
                                   &out),
               "a\xff"
               "bd");
}

}  // namespace
