// The network settings chains and the server login as a user meets them;
// what a save writes is read back from the recorder's own files in the
// machine root (the host's settings are never touched).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialog/frame/Buttons.h"
#include "dialog/system/NetworkDialogs.h"
#include "dialog/system/SystemDialogs.h"
#include "dialog/system/tests/PanelTyping.h"
#include "tests/support/Bytes.h"
#include "dialog/tests/ScriptFixture.h"
#include "file/filelib/host/NetInterface.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "dialog/tests/LcdRow.h"

namespace network_dialogs_test {

namespace {

using dialogtest::Pad;

// Drives the network dialogs through panel keys and checks the two display rows, then the results
// in files, preferences and the live server object. SetUp plants a small set of network files
// under the test root before the file system starts, because that start reads them. A test opens a
// dialog with Show, feeds it with Type, Address and Key, and reads the rows between steps. A
// chain's edits gather in a working copy, seen through M_NetInterfaceCopy or M_NetServerCopy,
// until the chain is saved or dropped. TearDown resets the interface copy while the file system is
// still up.
class NetworkTest : public dialogtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    root = platform::HostPaths::Root();
    std::filesystem::create_directories(root + "/beos/etc");
    std::ofstream(root + "/beos/etc/network.conf")
        << "IF_LIST=\"eth0\"\nIF_eth0_DEV=\"/dev/net/tulip/0\"\n"
           "IF_eth0_IP_ADDR=\"10.0.0.5\"\nIF_eth0_IP_MASK=\"255.0.0.0\"\n"
           "IF_eth0_IP_GW=\"10.0.0.1\"\nIF_eth0_TYPE=\"dhcp\"\nID_USER=\"old\"\n"
           "ID_PASSWD=\"x\"\n";
    std::ofstream(root + "/beos/etc/resolv.conf")
        << "domain example.org\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n"
           "options timeout:3\noptions attempts:1\n";
    std::ofstream(root + "/beos/etc/hostname") << "oldname\n";
    InitFileSystem();  // reads the files above
    M_ResetNetInterface();
  }
  void TearDown() override {
    // Runs before QuitFileSystem, the reverse of SetUp, so no edited copy is carried into the next
    // test.
    M_ResetNetInterface();
    ScriptTest::TearDown();
    QuitFileSystem();
  }
  void Type(std::string const& text) {
    for (unsigned code : systemtest::PanelKeys(text)) Key(code);
  }
  // Four octets, three digits each (the third digit moves on).
  void Address(int a, int b, int c, int d) {
    // Twelve digits and the terminating zero need 13 bytes as long as each octet is 0 to 255. 192,
    // 168, 1, 20 becomes "192168001020"; the leading zeros matter, since only a third digit moves
    // the cursor to the next octet.
    char text[16];
    std::snprintf(text, sizeof text, "%03d%03d%03d%03d", a, b, c, d);
    Type(text);
  }
  std::string File(char const* name) { return testsupport::ReadAll(root + "/beos/etc/" + name); }
  // Needs the file system up and volume 0 present. The tests use it to see what reached the server
  // object in use, as opposed to the dialogs' copy.
  NetServer* Live() { return theFileSystem->NetVolume(0)->Server(); }

  std::string root;
};

// Walks the whole chain once. Choosing DISABLED for DHCP is what brings up the address steps, and
// enabling FTP is what brings up login name and password; the save question comes last, and the
// files are read only after YES.
TEST_F(NetworkTest, InterfaceChainIsSavedIntoTheRecordersOwnFiles) {
  ASSERT_NE(theFileSystem, nullptr);
  ASSERT_NE(theFileSystem->NetSettings(), nullptr);
  Show(new NetworkHostNameDialog(0));
  EXPECT_EQ(Row0(), Pad("HOST NAME:"));
  Type("studio");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("DHCP SERVER:"));
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);  // DISABLED: the addresses follow
  EXPECT_EQ(Row0(), Pad("LOCAL IP ADDRESS"));
  Address(192, 168, 1, 20);
  EXPECT_EQ(Row1(), " 192.168.  1. 20") << "each octet right-aligned";
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SUBNET MASK:"));
  Address(255, 255, 255, 0);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("GATEWAY:"));
  Address(192, 168, 1, 1);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("PRIMARY DNS:"));
  Address(192, 168, 1, 2);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SECONDARY DNS:"));
  // ENTER alone accepts the value a step shows, so this step and the SMTP host pass through
  // unedited.
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SMTP HOST:"));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("FTP SERVER:"));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("FTP LOGIN NAME:"));
  Type("engineer");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("FTP PASSWORD:"));
  Type("secret");
  EXPECT_EQ(Row1().find("secret"), std::string::npos);
  EXPECT_NE(Row1().find("*****"), std::string::npos) << "the password shows as stars";
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad(" SAVE CHANGES?"));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  Dismissed("REBOOT TO ENABLE", "NETWORK CHANGES");

  std::string const conf = File("network.conf");
  EXPECT_NE(conf.find("IF_eth0_IP_ADDR=\"192.168.1.20\""), std::string::npos) << conf;
  EXPECT_NE(conf.find("IF_eth0_IP_MASK=\"255.255.255.0\""), std::string::npos);
  // The planted file said "dhcp"; DISABLED in the DHCP step has to turn it into "static", or the
  // typed addresses would not count.
  EXPECT_NE(conf.find("IF_eth0_TYPE=\"static\""), std::string::npos);
  EXPECT_NE(conf.find("ID_USER=\"engineer\""), std::string::npos);
  EXPECT_EQ(conf.find("secret"), std::string::npos) << "the password is stored hashed";
  EXPECT_EQ(File("hostname").substr(0, 6), "studio");
  EXPECT_NE(File("resolv.conf").find("nameserver 192.168.1.2"), std::string::npos);
  EXPECT_EQ(theController->Prefs()->NetworkInterfaceConfiguredFlag(), 1);
  EXPECT_EQ(Logged("secret"), 0) << "nor logged";
}

// Compares the files with a snapshot taken at the start, after each way out of a chain that must
// not write: NO, CANCEL, MENU/PREV from the first step, and a chain without changes.
TEST_F(NetworkTest, NoOrCancelLeavesTheSettingsAndUnchangedChainsAskNothing) {
  std::string const before = File("network.conf") + File("hostname");
  // NO to the save question.
  Show(new NetworkFtpEnabledDialog(0));
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  // The question appears only if the choice differs from the stored one. Both outcomes are
  // accepted here, as the test is about ending in the main dialog with nothing written.
  if (Row0() == Pad(" SAVE CHANGES?")) {
    Key(Buttons::ENTER);  // NO
  }
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  // CANCEL inside a chain drops every edit.
  Show(new NetworkHostNameDialog(0));
  Type("zz");
  Key(Buttons::ENTER);
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(File("network.conf") + File("hostname"), before);
  // MENU/PREV from the second step keeps the typed name; from the first it
  // discards it.
  Show(new NetworkHostNameDialog(0));
  Type("abc");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("DHCP SERVER:"));
  Key(Buttons::MENUPREV);
  EXPECT_EQ(Row0(), Pad("HOST NAME:"));
  // The comparison starts at column 1 because the cursor stands on column 0 and hides the first
  // letter: of "abc" only "bc" can be checked.
  EXPECT_EQ(Row1().substr(1, 2), "bc");
  Key(Buttons::MENUPREV);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  // Leaving backwards from the first step must also invalidate the working copy, otherwise the
  // next chain would start from the discarded name "abc".
  EXPECT_EQ(M_NetInterfaceCopy().ValidDataFlag(), 0);
  // An unchanged chain ends without the question.
  std::strcpy(theFileSystem->NetSettings()->FTPEnabled(), "0");
  // Starts in the middle of the chain, so that only three steps remain. With FTP set to "0" just
  // above, the last ENTER confirms DISABLED and neither login step nor question follows.
  Show(new NetworkSecondaryDNSDialog(0));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SMTP HOST:"));
  EXPECT_EQ(M_NetInterfaceCopy().ChangedFlag(), 0);
  Key(Buttons::ENTER);
  EXPECT_EQ(M_NetInterfaceCopy().ChangedFlag(), 0);
  Key(Buttons::ENTER);  // FTP DISABLED, as it was
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog()) << Row0() << "|" << Row1();
  EXPECT_EQ(File("network.conf") + File("hostname"), before);
}

// The protocol decides the length of the chain: FTP asks for address and name, CIFS also for share
// and workgroup.
TEST_F(NetworkTest, ServerChainFollowsTheProtocolAndClearsTheLogin) {
  ASSERT_NE(theFileSystem->NetVolume(0), nullptr);
  // Set beforehand so that the 0 expected after the save proves that the save cleared it.
  Live()->ValidUserLoginFlag(1);
  Show(new NetworkTransferProtocolDialog(0));
  EXPECT_EQ(Row0(), Pad("NETWORK PROTOCOL"));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);  // FTP
  EXPECT_EQ(Row0(), Pad("SERVER IP ADDR:"));
  Address(127, 0, 0, 1);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SERVER NAME:"));
  Type("nas");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad(" SAVE CHANGES?")) << "FTP ends after the name";
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(theController->Prefs()->NetworkTransferProtocolFlag(), 1);
  EXPECT_STREQ(theController->Prefs()->NetworkServerIP(), "127.0.0.1");
  EXPECT_STREQ(theController->Prefs()->NetworkServerName(), "nas");
  EXPECT_STREQ(Live()->ServerIP(), "127.0.0.1");
  EXPECT_EQ(Live()->ValidUserLoginFlag(), 0) << "a new server wants a new login";
  // CIFS goes on through share and workgroup.
  Show(new NetworkTransferProtocolDialog(0));
  Key(Buttons::LEFT);
  // Three ENTERs: the protocol, then the address and the name as stored by the first pass.
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SERVER SHARE:"));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("CLIENT WORKGROUP"));
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(theController->Prefs()->NetworkTransferProtocolFlag(), 1) << "cancel keeps FTP";
}

// Checks that the password shows neither on the display nor in the log, and that a mount refused
// for lack of settings still leaves the typed user name in the live server.
TEST_F(NetworkTest, LoginFieldsStartEmptyAndAFailedMountSaysWhy) {
  // No server settings at all: the mount refuses them.
  Show(new NetworkServerUserNameDialog(0, 0));
  EXPECT_EQ(Row0(), Pad("USER NAME:"));
  EXPECT_EQ(Row1().substr(1), Pad("").substr(1));
  Type("bob");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("USER PASSWORD:"));
  Type("qzjx");
  EXPECT_EQ(Row1().find("qzjx"), std::string::npos);
  Key(Buttons::MENUPREV);
  EXPECT_EQ(Row0(), Pad("USER NAME:"));
  EXPECT_EQ(Row1().substr(1, 2), "ob") << "the typed name stays";
  Key(Buttons::ENTER);
  Type("qzjx");
  Key(Buttons::ENTER);
  Dismissed("  ENTER SERVER", "  PREFS FIRST");
  EXPECT_STREQ(Live()->ServerUserName(), "bob");
  // The flag says that a login has been entered, not that the server accepted it: it is 1 although
  // the mount has just failed.
  EXPECT_EQ(Live()->ValidUserLoginFlag(), 1);
  EXPECT_EQ(M_NetServerCopy().ValidDataFlag(), 0) << "the copy goes after the password step";
  EXPECT_EQ(Logged("qzjx"), 0);
  // Opened again, both fields are empty.
  Show(new NetworkServerUserNameDialog(0, 0));
  EXPECT_EQ(Row1().substr(1), Pad("").substr(1));
  Key(Buttons::CANCEL);
}

TEST_F(NetworkTest, AddressesThatDoNotParseAndThePingSwitch) {
  // A stored server address that is not one offers 0.0.0.0.
  char bad[] = "999.1.2.3";
  // The setter answers non-zero for an address with an octet over 255; the ping dialog opened next
  // must then fall back to zeros.
  EXPECT_NE(Live()->ServerIP(bad), 0);
  Show(new PingDialog(0));
  EXPECT_EQ(Row0(), Pad("PING IP ADDRESS:"));
  EXPECT_EQ(Row1().substr(4), ".  0.  0.  0") << "the cursor on the first octet";
  // Digits that would pass 255 are not taken.
  Type("999");
  EXPECT_EQ(Row1().find("999"), std::string::npos);
  // With the variable gone the dialog must take the refusing path whatever the environment of the
  // test run holds.
  unsetenv("MORVU_ALLOW_SYSTEM_SCRIPTS");
  // The log may already hold such lines, so the count is taken first and exactly one more is
  // expected after ENTER.
  int const refused = Logged("Ping: not run");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("NO REPLY")) << "the host's ping is not run unless allowed";
  EXPECT_EQ(Logged("Ping: not run"), refused + 1);
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

TEST_F(NetworkTest, NetworkControlConfirmsAndClosesByItself) {
  Show(new NetworkControlEnabledDialog(0));
  EXPECT_EQ(Row0(), Pad("NETWORK CONTROL:"));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("NETWORK CONTROL"));
  EXPECT_EQ(Row1(), Pad("SLAVE ID = " + std::to_string(theController->Prefs()->MorvuLinkID())));
  EXPECT_EQ(theController->Prefs()->NetworkControlFlag(), 1);
  // No key is pressed here; the ticks alone must take the notice down.
  DialogTicks(45);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog()) << "gone after two seconds";
  Show(new NetworkTCPServerEnableDialog(0));
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  Dismissed("MORVU TCP SERVER", "DISABLED");
  // Puts back the flag that the first half of the test switched on.
  theController->Prefs()->NetworkControlFlag(0);
}

}  // namespace

}  // namespace network_dialogs_test
