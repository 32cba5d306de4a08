// The network server settings: the address in text and octets, the
// validity check with its log lines, and copies.
#include "file/filelib/host/NetServer.h"

#include <gtest/gtest.h>

#include <string>

#include "RTXDebug.h"
#include "tests/support/CaptureDevice.h"

namespace {

// Holds the capture device that receives the log lines. The debug device is global, so SetUp
// installs a new one before each test, and lines of an earlier test can't satisfy a check.
class NetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);  // kept until the process ends
    RTXDebug::DebugFlag(1);
  }

  // ServerIPOctet stores the last part of the address in element 0, so the text is put together
  // from element 3 down.
  static std::string Dotted(NetServer const& server) {
    int o[4];
    server.ServerIPOctet(o);
    return std::to_string(o[3]) + "." + std::to_string(o[2]) + "." + std::to_string(o[1]) + "." +
           std::to_string(o[0]);
  }

  // An FTP server with address and user: enough to mount.
  static void Fill(NetServer& s, int protocol) {
    // The setters take writable text, hence the arrays. They end with this function, so the server
    // has to keep copies, not the pointers.
    char address[] = "192.168.1.20";
    char user[] = "engineer";
    s.ValidDataFlag(1);
    s.Protocol(protocol);
    ASSERT_EQ(s.ServerIP(address), 0);
    ASSERT_EQ(s.ServerUserName(user), 0);
  }

  testsupport::CaptureDevice* log = nullptr;
};

}  // namespace

TEST_F(NetServerTest, AddressTextAndOctets) {
  NetServer s;
  EXPECT_STREQ(s.ServerIP(), "");
  EXPECT_EQ(Dotted(s), "0.0.0.0");

  char shortForm[] = "10.1";
  ASSERT_EQ(s.ServerIP(shortForm), 0);
  EXPECT_STREQ(s.ServerIP(), "10.1");  // the text itself is kept
  EXPECT_EQ(Dotted(s), "10.1.0.0");    // missing parts are zero on the right

  char tooBig[] = "192.168.1.300";
  EXPECT_EQ(s.ServerIP(tooBig), -1);
  EXPECT_STREQ(s.ServerIP(), "10.1");  // the old address stays
  EXPECT_TRUE(log->Has("NetServer::ServerIP() Invalid address:\"192.168.1.300\""));

  char letters[] = "studio.local";
  EXPECT_EQ(s.ServerIP(letters), -1);

  int octets[4] = {4, 3, 2, 1};  // element 3 first
  ASSERT_EQ(s.ServerIP(octets), 0);
  EXPECT_STREQ(s.ServerIP(), "1.2.3.4");
  int bad[4] = {256, 0, 0, 10};
  EXPECT_EQ(s.ServerIP(bad), -1);
  EXPECT_TRUE(log->Has("NetServer::ServerIP()  Invalid address"));
  EXPECT_STREQ(s.ServerIP(), "1.2.3.4");
}

TEST_F(NetServerTest, ConfigurationCheck) {
  struct Case {
    char const* what;
    int protocol;
    int validData;
    char const* address;
    char const* user;
    bool cifsNames;
    int result;
    char const* logged;  // null: no line
  } const cases[] = {
      {"FTP needs no workgroup, name or share", 1, 1, "192.168.1.20", "engineer", false, 0,
       nullptr},
      {"CIFS does", 0, 1, "192.168.1.20", "engineer", false, kNetServerNotConfigured,
       "NetServer: CIFS Server not fully configured"},
      {"complete CIFS", 0, 1, "192.168.1.20", "engineer", true, 0, nullptr},
      {"not filled in", 1, 0, "192.168.1.20", "engineer", false, kNetServerNotConfigured,
       "NetServer: Server not fully configured"},
      {"no address", 1, 1, "0.0.0.0", "engineer", false, kNetServerUnreachable,
       "NetServer: Invalid server IP"},
      {"no user", 1, 1, "192.168.1.20", "", false, kNetNoValidLogin,
       "NetServer: No valid user name/password"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // A case without a message expects an empty log, so the lines of the case before have to go
    // first.
    log->Clear();
    NetServer s;
    std::string address = c.address, user = c.user;
    s.ValidDataFlag(c.validData);
    s.Protocol(c.protocol);
    ASSERT_EQ(s.ServerIP(address.data()), 0);
    ASSERT_EQ(s.ServerUserName(user.data()), 0);
    if (c.cifsNames) {
      char workgroup[] = "STUDIO", name[] = "archive", share[] = "takes";
      s.ClientWorkgroup(workgroup);
      s.ServerName(name);
      s.ServerShare(share);
    }
    EXPECT_EQ(s.CheckConfig(), c.result);
    if (c.logged != nullptr)
      EXPECT_TRUE(log->Has(c.logged)) << log->Text();
    else
      EXPECT_EQ(log->Text(), "");
  }
}

TEST_F(NetServerTest, CopiesOwnTheirTextsAndLeaveTheLoginValuesBehind) {
  NetServer s;
  Fill(s, 1);
  char password[] = "Tr0ub4dor&3", name[] = "studio", temp[] = "typed-in-user";
  s.ServerUserPassword(password);
  s.ServerName(name);
  s.TempServerUserName(temp);
  s.TempServerUserPassword(password);
  s.ChangedFlag(1);
  // Adds a bit instead of replacing the value: 1 | 4 gives the 5 that both copies show below.
  s.OrChangedFlag(4);
  s.ValidUserLoginFlag(1);

  NetServer copy(s);
  NetServer assigned;
  assigned = s;
  for (NetServer const* c : {&copy, &assigned}) {
    EXPECT_STREQ(c->ServerIP(), "192.168.1.20");
    EXPECT_STREQ(c->ServerUserPassword(), "Tr0ub4dor&3");
    EXPECT_STREQ(c->ServerName(), "studio");
    EXPECT_NE(c->ServerName(), s.ServerName());  // its own copy
    EXPECT_EQ(c->ChangedFlag(), 5);
    EXPECT_EQ(c->ValidUserLoginFlag(), 1);
    // The temporary login values start empty in a copy, by construction and by assignment alike,
    // while the changed flags, the login flag and the stored password come along.
    EXPECT_STREQ(c->TempServerUserName(), "");
    EXPECT_STREQ(c->TempServerUserPassword(), "");
  }
  name[0] = 'X';  // the setter copied it
  EXPECT_STREQ(s.ServerName(), "studio");

  char longText[] = "a-login-name-longer-than-thirty-one-characters";
  // A text that is too long is cut, not refused: the first 31 characters are kept and the setter
  // still returns 0, so the result doesn't tell the caller of the loss.
  EXPECT_EQ(s.TempServerUserName(longText), 0);
  EXPECT_EQ(std::string(s.TempServerUserName()), std::string(longText).substr(0, 31));
  EXPECT_EQ(s.ServerUserName(nullptr), 0);  // nothing given: empty
  EXPECT_STREQ(s.ServerUserName(), "");
}
