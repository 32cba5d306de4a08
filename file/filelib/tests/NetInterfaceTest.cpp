// The host network settings against real configuration files in a private
// machine root.
#include "file/filelib/host/NetInterface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/Clock.h"
#include "file/filelib/tests/HostFileFixture.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/DeviceState.h"

namespace {

char const kNetworkConf[] =
    "# network set-up\n"
    "IF_LIST=\"eth0 eth1\"\n"
    "IF_eth0_DEV=\"/dev/net/tulip/0\"\n"
    "IF_eth0_IP_ADDR=\"192.168.1.20\"\n"
    "IF_eth0_IP_MASK=\"255.255.255.0\"\n"
    "IF_eth0_IP_GW=\"192.168.1.1\"\n"
    "IF_eth0_TYPE=\"static\"\n"
    "IF_eth1_DEV=\"/dev/net/tulip/1\"\n"
    "IF_eth1_IP_ADDR=\"10.0.0.5\"\n"
    "ID_USER=\"studio\"\n"
    "ID_PASSWD=\"abJnggxhB/yJU\"\n";

// Two lines are traps for the key search: "mydomain lan" holds "domain " in its middle, and the
// commented nameserver comes before the real ones. Matching a key anywhere in the text would give
// "lan" and 9.9.9.9.
char const kResolvConf[] =
    "search mydomain lan\n"
    "# nameserver 9.9.9.9\n"
    "domain example.org\n"
    "nameserver 8.8.8.8\n"
    "nameserver 8.8.4.4\n"
    "options timeout:3\n"
    "options attempts:1\n";

// Gives each test its own directory tree, below which the /boot paths of the code under test end
// up, so the host's real configuration is neither read nor changed. Debug output goes to a capture
// device that the tests search for log lines.
class NetInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("netif", "boot"));
    root = machine.root;
    std::filesystem::create_directories(root + "/beos/etc");
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);  // kept until the process ends
    // The machine's own sync, so saving flushes nothing of the host and shows it ran.
    Put("home/config/bin/sync", "#!/bin/sh\necho ran >> \"$MORVU_BOOT/sync.log\"\n");
    chmod(Host("home/config/bin/sync").c_str(), 0755);
  }
  void TearDown() override {
    // The registry is shared by the whole process, so a card left behind would look like an
    // exchanged card to later tests that call VerifyNICData.
    for (auto const& path : cards) platform::DeviceRegistry::Get().Unregister(path);
    machine.Remove();
  }

  std::string Host(std::string const& rel) const { return machine.Path(rel); }
  void Put(std::string const& rel, std::string const& data) const { machine.WriteFile(rel, data); }
  std::string Get(std::string const& rel) const { return machine.ReadFile(rel); }
  void PutAll(std::string const& network = kNetworkConf, std::string const& resolv = kResolvConf,
              std::string const& hostname = "studio-a\n") {
    Put("beos/etc/network.conf", network);
    Put("beos/etc/resolv.conf", resolv);
    Put("beos/etc/hostname", hostname);
  }
  void Card(std::string const& path) {
    ASSERT_EQ(
        platform::DeviceRegistry::Get().Register(path, std::make_shared<platform::DeviceHandler>()),
        B_OK);
    cards.push_back(path);
  }
  static void Set(int* octets, int a, int b, int c, int d) {
    octets[3] = a;
    octets[2] = b;
    octets[1] = c;
    octets[0] = d;
  }
  static std::string Dotted(int const* o) {
    return std::to_string(o[3]) + "." + std::to_string(o[2]) + "." + std::to_string(o[1]) + "." +
           std::to_string(o[0]);
  }

  testsupport::TempMachineRoot machine;
  std::string root;
  testsupport::CaptureDevice* log = nullptr;
  std::vector<std::string> cards;
};

TEST_F(NetInterfaceTest, ReadsTheSettingsOfAllThreeFiles) {
  PutAll();
  NetInterface net;
  ASSERT_EQ(net.GetInterfaceData(), 0);
  EXPECT_EQ(Dotted(net.LocalIPOctet()), "192.168.1.20");
  EXPECT_EQ(net.LocalIPOctet()[3], 192);  // first octet last
  EXPECT_EQ(Dotted(net.SubnetMaskOctet()), "255.255.255.0");
  EXPECT_EQ(Dotted(net.GatewayOctet()), "192.168.1.1");
  EXPECT_STREQ(net.DHCPEnabled(), "0");
  EXPECT_STREQ(net.LocalUserName(), "studio");
  // The stored hash is not passed off as a password: the field stays empty even though the file
  // has an ID_PASSWD line.
  EXPECT_STREQ(net.LocalUserPassword(), "");
  // Neither "search mydomain" nor the comment is taken for a key.
  EXPECT_STREQ(net.DomainName(), "example.org");
  EXPECT_EQ(Dotted(net.PrimaryDNSOctet()), "8.8.8.8");
  EXPECT_EQ(Dotted(net.SecondaryDNSOctet()), "8.8.4.4");
  EXPECT_STREQ(net.HostName(), "studio-a");
  EXPECT_STREQ(net.FTPEnabled(), "1");
  char text[16];
  // Success is 1 here, where GetInterfaceData and SaveInterfaceData answer 0.
  ASSERT_EQ(net.GetLocalIPAddress(text), 1);
  EXPECT_STREQ(text, "192.168.1.20");

  NetInterface copy(net);
  NetInterface assigned;
  assigned = net;
  for (NetInterface* n : {&copy, &assigned}) {
    EXPECT_EQ(Dotted(n->SecondaryDNSOctet()), "8.8.4.4");
    EXPECT_STREQ(n->HostName(), "studio-a");
    EXPECT_STREQ(n->DHCPEnabled(), "0");
    EXPECT_STREQ(n->FileName(), net.FileName());
    EXPECT_STREQ(n->Text(), net.Text());
  }
  EXPECT_NE(copy.HostName(), net.HostName()) << "the texts are the copy's own";
}

TEST_F(NetInterfaceTest, DhcpTypeAndMissingFilesAndKeys) {
  // Any type but one containing "static" is DHCP; keys that are missing
  // leave their fields alone; a missing file gives its read error.
  Put("beos/etc/network.conf", "IF_LIST=\"eth0\"\nIF_eth0_TYPE=\"dhcp\"\n");
  Put("beos/etc/hostname", "");
  NetInterface net;
  // A mark in the field before reading tells an empty value that was stored from a field that was
  // left alone.
  net.HostName()[0] = 'x';
  net.HostName()[1] = 0;
  // The error of resolv.conf comes back as a positive code, while ReadFile gives the same code
  // negated. It does not end the work: network.conf and hostname have both been read, as the
  // checks below show.
  EXPECT_EQ(net.GetInterfaceData(), ERR_FILE_OPEN);
  EXPECT_TRUE(log->Has("ReadFile(): Error opening \"/boot/beos/etc/resolv.conf\""));
  EXPECT_STREQ(net.DHCPEnabled(), "1");
  EXPECT_EQ(Dotted(net.LocalIPOctet()), "0.0.0.0");
  EXPECT_STREQ(net.LocalUserName(), "");
  EXPECT_STREQ(net.HostName(), "");  // the (empty) first line
  EXPECT_STREQ(net.FTPEnabled(), "1");
}

TEST_F(NetInterfaceTest, SaveChangesOnlyTheSettingsLines) {
  PutAll();
  NetInterface net;
  ASSERT_EQ(net.GetInterfaceData(), 0);
  net.ValidDataFlag(1);
  Set(net.LocalIPOctet(), 192, 168, 1, 77);
  Set(net.GatewayOctet(), 192, 168, 1, 254);
  Set(net.SecondaryDNSOctet(), 1, 1, 1, 1);
  std::strcpy(net.DHCPEnabled(), "1");
  std::strcpy(net.HostName(), "studio-b");
  std::strcpy(net.DomainName(), "example.net");
  ASSERT_EQ(net.SaveInterfaceData(), 0);

  // The expected file is the original with single values swapped, so comments, order and the eth1
  // lines are checked too. The search for the gateway includes its closing quote, but just 11
  // characters are replaced, which leaves the quote in place.
  std::string network = kNetworkConf;
  network.replace(network.find("192.168.1.20"), 12, "192.168.1.77");
  network.replace(network.find("192.168.1.1\""), 11, "192.168.1.254");
  network.replace(network.find("\"static\""), 8, "\"dhcp\"");
  EXPECT_EQ(Get("beos/etc/network.conf"), network);
  std::string resolv = kResolvConf;
  resolv.replace(resolv.find("example.org"), 11, "example.net");
  resolv.replace(resolv.find("8.8.4.4"), 7, "1.1.1.1");
  EXPECT_EQ(Get("beos/etc/resolv.conf"), resolv);
  EXPECT_EQ(Get("beos/etc/hostname"), "studio-b\n");
  EXPECT_TRUE(log->Has("NetInterface::SaveInterfaceData()  Updated"));
  // One line means that sync ran once for the whole save, not once for each of the three files.
  EXPECT_EQ(Get("sync.log"), "ran\n");

  // Read back by a fresh instance.
  NetInterface again;
  ASSERT_EQ(again.GetInterfaceData(), 0);
  EXPECT_EQ(Dotted(again.LocalIPOctet()), "192.168.1.77");
  EXPECT_STREQ(again.DHCPEnabled(), "1");
  EXPECT_STREQ(again.HostName(), "studio-b");
}

TEST_F(NetInterfaceTest, NothingHappensWithoutValidData) {
  PutAll();
  NetInterface net;
  ASSERT_EQ(net.GetInterfaceData(), 0);
  std::strcpy(net.HostName(), "other");
  EXPECT_EQ(net.SaveInterfaceData(), 0);
  EXPECT_EQ(Get("beos/etc/hostname"), "studio-a\n");
  EXPECT_FALSE(std::filesystem::exists(Host("sync.log")));
}

TEST_F(NetInterfaceTest, OddFilesComeBackByteForByte) {
  // Blanks and tabs before keys, a value without its closing quote, a key in
  // other quotes (not ours, so untouched), CR line ends on foreign lines, no
  // final line feed, the zero byte the old system wrote after the text, and
  // an address in another spelling.
  std::string const network = std::string(
                                  "IF_LIST=\"eth0\" # first\n"
                                  "  IF_eth0_DEV=\"/dev/net/tulip/0\"\n"
                                  "\tIF_eth0_IP_ADDR=\"192.168.001.020\"\n"
                                  "IF_eth0_IP_MASK=\"255.255.255.0\n"
                                  "IF_eth0_IP_GW='10.0.0.1'\r\n"
                                  "IF_eth0_IP_GW=\"192.168.1.1\"  trailing words\n"
                                  "IF_eth0_TYPE=\"static\"\n"
                                  "ID_USER=\"studio\"") +
                              std::string("\0", 1);
  std::string const resolv =
      "domain example.org\nnameserver   8.8.8.8\nnameserver 8.8.4.4\n"
      "options timeout:3\noptions attempts:1";
  PutAll(network, resolv, "studio-a");
  NetInterface net;
  ASSERT_EQ(net.GetInterfaceData(), 0);
  // Leading zeros don't make an octet octal: 001.020 reads as 1.20, where octal would give 1.16.
  EXPECT_EQ(Dotted(net.LocalIPOctet()), "192.168.1.20");
  EXPECT_EQ(Dotted(net.GatewayOctet()), "192.168.1.1");
  EXPECT_EQ(Dotted(net.PrimaryDNSOctet()), "8.8.8.8");
  net.ValidDataFlag(1);
  ASSERT_EQ(net.SaveInterfaceData(), 0);
  EXPECT_EQ(Get("beos/etc/network.conf"), network);
  EXPECT_EQ(Get("beos/etc/resolv.conf"), resolv);
  EXPECT_EQ(Get("beos/etc/hostname"), "studio-a");

  // A CR line end comes into the value read; saved unchanged it is no
  // value of the dialog's to refuse.
  Put("beos/etc/hostname", "studio-a\r\n");
  NetInterface crlf;
  ASSERT_EQ(crlf.GetInterfaceData(), 0);
  crlf.ValidDataFlag(1);
  EXPECT_EQ(crlf.SaveInterfaceData(), 0);
  EXPECT_EQ(Get("beos/etc/hostname"), "studio-a\r\n");
}

TEST_F(NetInterfaceTest, MissingKeysAreInsertedAtTheirAnchors) {
  PutAll(
      "IF_LIST=\"eth0\"\n"
      "IF_eth0_DEV=\"/dev/net/tulip/0\"\n"
      "IF_eth0_IP_ADDR=\"192.168.1.20\"\n"
      "IF_eth0_IP_MASK=\"255.255.255.0\"\n"
      "IF_eth0_IP_GW=\"192.168.1.1\"\n"
      "# end",
      "domain example.org",  // the anchor line has no line feed
      "studio-a\n");
  NetInterface net;
  ASSERT_EQ(net.GetInterfaceData(), 0);
  net.ValidDataFlag(1);
  std::strcpy(net.DHCPEnabled(), "0");
  std::strcpy(net.LocalUserName(), "engineer");
  Set(net.PrimaryDNSOctet(), 9, 9, 9, 9);
  Set(net.SecondaryDNSOctet(), 149, 112, 112, 112);
  ASSERT_EQ(net.SaveInterfaceData(), 0);
  // ID_USER goes to the top of the file, while IF_eth0_TYPE follows the gateway line. No ID_PASSWD
  // line appears for a password that was not flagged as changed.
  EXPECT_EQ(Get("beos/etc/network.conf"),
            "ID_USER=\"engineer\"\n"
            "IF_LIST=\"eth0\"\n"
            "IF_eth0_DEV=\"/dev/net/tulip/0\"\n"
            "IF_eth0_IP_ADDR=\"192.168.1.20\"\n"
            "IF_eth0_IP_MASK=\"255.255.255.0\"\n"
            "IF_eth0_IP_GW=\"192.168.1.1\"\n"
            "IF_eth0_TYPE=\"static\"\n"
            "# end");
  EXPECT_TRUE(log->Has("WriteTextToNetFile(): Can't find keyword"));
  // The options lines are put in by the save itself, with no field set for them here. The domain
  // line gets the line feed it lacked before the first nameserver follows it; otherwise the two
  // would run together on one line.
  EXPECT_EQ(Get("beos/etc/resolv.conf"),
            "options attempts:1\n"
            "options timeout:3\n"
            "domain example.org\n"
            "nameserver 9.9.9.9\n"
            "nameserver 149.112.112.112\n");
}

TEST_F(NetInterfaceTest, FileSizeLimit) {
  NetInterface net;
  std::string exact = "IF_LIST=\"eth0\"\n";
  // Pads the text with '#' to exactly 8192 bytes, the largest file that ReadFile accepts; one byte
  // more is refused below.
  exact.resize(8192, '#');
  Put("beos/etc/network.conf", exact);
  EXPECT_EQ(net.ReadFile(NetInterface::kNetworkConf), 8192);
  EXPECT_EQ(std::string(net.Text()), exact);
  // Read, but no room left to edit: refused, text unchanged.
  EXPECT_EQ(net.WriteTextToNetFile("IF_LIST=\"", "eth1", 16, nullptr, "\""), -2);
  // eth1 is as long as the eth0 it would replace, so the refusal comes from the full buffer and
  // not from growth of the text.
  EXPECT_TRUE(log->Has("WriteTextToNetFile(): text too big"));
  EXPECT_EQ(std::string(net.Text()), exact);

  std::string const big = exact + "#";
  Put("beos/etc/network.conf", big);
  EXPECT_EQ(net.ReadFile(NetInterface::kNetworkConf), -ERR_FILE_READ);
  EXPECT_TRUE(log->Has("ReadFile(): File too big"));
  EXPECT_STREQ(net.Text(), "");
  // Nothing was read, so nothing is written back over the file.
  EXPECT_EQ(net.WriteFile(), -ERR_FILE_OPEN);
  EXPECT_EQ(Get("beos/etc/network.conf"), big);

  // Saving with a file too big: that file stays, the others are written.
  Put("beos/etc/resolv.conf", kResolvConf);
  Put("beos/etc/hostname", "studio-a\n");
  net.ValidDataFlag(1);
  // No GetInterfaceData has run, so these fields are filled by hand. The resolver values equal
  // those in kResolvConf, which is why that file is expected back unchanged.
  std::strcpy(net.HostName(), "studio-c");
  Set(net.PrimaryDNSOctet(), 8, 8, 8, 8);
  Set(net.SecondaryDNSOctet(), 8, 8, 4, 4);
  std::strcpy(net.DomainName(), "example.org");
  EXPECT_EQ(net.SaveInterfaceData(), ERR_FILE_READ);
  EXPECT_EQ(Get("beos/etc/network.conf"), big);
  EXPECT_EQ(Get("beos/etc/hostname"), "studio-c\n");
  EXPECT_EQ(Get("beos/etc/resolv.conf"), kResolvConf);
  EXPECT_FALSE(log->Has("NetInterface::SaveInterfaceData()  Updated"));
}

TEST_F(NetInterfaceTest, ReadAndWriteFileErrors) {
  NetInterface net;
  EXPECT_EQ(net.ReadFile("/boot/beos/etc/none"), -ERR_FILE_OPEN);
  EXPECT_TRUE(log->Has("ReadFile(): Error opening \"/boot/beos/etc/none\""));
  EXPECT_EQ(net.WriteFile("/boot/beos/etc/none", "x", 1), -ERR_FILE_OPEN);
  EXPECT_TRUE(log->Has("WriteFile(): Error opening \"/boot/beos/etc/none\""));
  EXPECT_FALSE(std::filesystem::exists(Host("beos/etc/none"))) << "never created";
  std::string const longPath = "/boot/" + std::string(300, 'a');
  EXPECT_EQ(net.ReadFile(longPath.c_str()), -ERR_FILE_OPEN);

  // A shorter text leaves nothing of the old content behind.
  Put("beos/etc/hostname", "a-much-longer-name\nsecond line\n");
  EXPECT_EQ(net.WriteFile("/boot/beos/etc/hostname", "short\n", 6), 6);
  EXPECT_EQ(Get("beos/etc/hostname"), "short\n");

  // A caller's buffer: its size holds the terminator.
  char small[8];
  // Seven characters and the terminator fill the 8 bytes exactly. With eight characters the read
  // is refused, not cut short.
  Put("beos/etc/hostname", "1234567");
  EXPECT_EQ(net.ReadFile(NetInterface::kHostname, small, sizeof small), 7);
  EXPECT_STREQ(small, "1234567");
  Put("beos/etc/hostname", "12345678");
  EXPECT_EQ(net.ReadFile(NetInterface::kHostname, small, sizeof small), -ERR_FILE_READ);
}

TEST_F(NetInterfaceTest, FailedWriteBackKeepsTheOldFile) {
  // A disk that fills up half-way through the write-back: the file keeps
  // its old content and the save reports the write failure.
  std::string const old = "studio-a\n";
  PutAll(kNetworkConf, kResolvConf, old);
  NetInterface net;
  ASSERT_EQ(net.ReadFile(NetInterface::kHostname), int(old.size()));
  // Without a key and with an empty end mark, the host name itself is the value replaced. The size
  // counts characters without a terminator, so a name of exactly 16 passes.
  ASSERT_EQ(net.WriteTextToNetFile(nullptr, "studio-long-name", 16, nullptr, ""), 0);
  {
    // The limit lies between the two versions: the old text has 9 bytes, the new one 16 and a line
    // feed, 17, so the write can't finish at 12. The block keeps the limit to this one write.
    filetest::FileSizeLimit limit(12);
    ASSERT_TRUE(limit.Ok());
    EXPECT_EQ(net.WriteFile(), -ERR_FILE_WRITE);
  }
  EXPECT_TRUE(log->Has("WriteFile(): Couldn't write entire file"));
  EXPECT_EQ(Get("beos/etc/hostname"), old);
}

TEST_F(NetInterfaceTest, OverlongTextsAreEmptiedButNotLost) {
  std::string network = kNetworkConf;
  // Fields hold kTextSize bytes, 17 with the terminator, so 16 characters is the longest text that
  // fits. The user and host names have 17 characters here, one too many; the domain has 18.
  network.replace(network.find("\"studio\""), 8, "\"seventeen-chars-x\"");
  network.replace(network.find("\"static\""), 8, "\"static-with-a-long-tail\"");
  std::string resolv = kResolvConf;
  resolv.replace(resolv.find("example.org"), 11, "studio.example.org");
  PutAll(network, resolv, "a-host-name-of-17\n");
  NetInterface net;
  ASSERT_EQ(net.GetInterfaceData(), 0);
  EXPECT_STREQ(net.LocalUserName(), "");
  EXPECT_STREQ(net.DHCPEnabled(), "");
  EXPECT_STREQ(net.DomainName(), "");
  EXPECT_STREQ(net.HostName(), "");
  for (char const* line : {"NetInterface::GetInterfaceData()  DHCP Enabled text too big",
                           "NetInterface::GetInterfaceData()  Local username name too big",
                           "NetInterface::GetInterfaceData()  Domain name too big",
                           "NetInterface::GetInterfaceData()  Host name too big"})
    EXPECT_TRUE(log->Has(line)) << line;

  // A save that leaves those fields empty keeps the file's values.
  net.ValidDataFlag(1);
  ASSERT_EQ(net.SaveInterfaceData(), 0);
  EXPECT_EQ(Get("beos/etc/network.conf"), network);
  EXPECT_EQ(Get("beos/etc/resolv.conf"), resolv);
  EXPECT_EQ(Get("beos/etc/hostname"), "a-host-name-of-17\n");

  // Filled again, they are written; a field filled to its end (17
  // characters, no room for a terminator) is refused.
  std::strcpy(net.HostName(), "short-name");
  std::memset(net.DomainName(), 'q', NetInterface::kTextSize);
  // A refused domain name stops resolv.conf, not the files beside it: the host name set for the
  // same save is written, and the result still tells of the refusal.
  EXPECT_EQ(net.SaveInterfaceData(), -2);
  EXPECT_TRUE(log->Has("WriteTextToNetFile(): dataPtr > dataSize"));
  EXPECT_EQ(Get("beos/etc/resolv.conf"), resolv);
  EXPECT_EQ(Get("beos/etc/hostname"), "short-name\n");
}

TEST_F(NetInterfaceTest, MalformedAddressesInTheFile) {
  // Each bad address is refused on reading (the field keeps its value) and
  // stops the save of its file, which stays as it was.
  char const* const bad[] = {"300.1.1.1", "1.2.3.4.5", "1.2.3.4x", "1.2.3.-4", "one.two"};
  for (char const* address : bad) {
    SCOPED_TRACE(address);
    std::string network = kNetworkConf;
    network.replace(network.find("192.168.1.20"), 12, address);
    PutAll(network);
    log->Clear();
    NetInterface net;
    // A bad address in the file does not count as a failed read: the result is 0, and the log is
    // where it shows.
    ASSERT_EQ(net.GetInterfaceData(), 0);
    EXPECT_TRUE(log->Has("GetIPAddress: Invalid address"));
    EXPECT_EQ(Dotted(net.LocalIPOctet()), "0.0.0.0");
    EXPECT_EQ(Dotted(net.SubnetMaskOctet()), "255.255.255.0");
    net.ValidDataFlag(1);
    // The new address is good. The save fails on the old one, which has to be readable before it
    // can be replaced.
    Set(net.LocalIPOctet(), 10, 0, 0, 2);
    EXPECT_EQ(net.SaveInterfaceData(), -1);
    EXPECT_TRUE(log->Has("WriteIPAddressToNetFile(): failed GetIPAddress"));
    EXPECT_EQ(Get("beos/etc/network.conf"), network);
  }
  // Too few parts read as the zero-filled address.
  std::string network = kNetworkConf;
  network.replace(network.find("192.168.1.20"), 12, "10.1");
  PutAll(network);
  NetInterface net;
  ASSERT_EQ(net.GetInterfaceData(), 0);
  EXPECT_EQ(Dotted(net.LocalIPOctet()), "10.1.0.0");
}

TEST_F(NetInterfaceTest, EditorRefusesBadValuesWithoutChangingTheText) {
  Put("beos/etc/network.conf", kNetworkConf);
  NetInterface net;
  ASSERT_EQ(net.ReadFile(NetInterface::kNetworkConf), int(std::strlen(kNetworkConf)));
  std::string const before = net.Text();
  // The calls stand in the initialisers, so they have run in order, top to bottom, before the loop
  // looks at a single result. Just the last one succeeds and may change the text.
  struct {
    int rc;
    int result;
    char const* log;
  } const cases[] = {
      {net.WriteIPAddressToNetFile("IF_eth0_IP_GW=\"", 256, 0, 0, 1, 1, nullptr, "\""), -2,
       "WriteIPAddressToNetFile(): Invalid ip address"},
      {net.WriteIPAddressToNetFile("IF_eth0_IP_GW=\"", 1, 2, 3, -1, 1, nullptr, "\""), -2,
       "WriteIPAddressToNetFile(): Invalid ip address"},
      {net.WriteTextToNetFile("ID_USER=\"", nullptr, 16, nullptr, "\""), -3,
       "WriteTextToNetFile(): no dataPtr"},
      {net.WriteTextToNetFile("ID_USER=\"", "x\nIF_LIST=\"evil", 64, nullptr, "\""), -2,
       "WriteTextToNetFile(): dataPtr holds a line end or double quote"},
      {net.WriteTextToNetFile("ID_USER=\"", "a\"b", 16, nullptr, "\""), -2,
       "WriteTextToNetFile(): dataPtr holds a line end or double quote"},
      {net.ReplaceTextInNetFile("tulip", std::string(30, 'x').c_str(), 24), -2,
       "ReplaceTextInNetFile(): dataPtr > dataSize"},
      {net.ReplaceTextInNetFile("#", std::string(24, 'x').c_str(), 24), 0, nullptr},
  };
  for (auto const& k : cases) {
    EXPECT_EQ(k.rc, k.result);
    if (k.log) {
      EXPECT_TRUE(log->Has(k.log)) << k.log;
    }
  }
  std::string expected = before;
  // The file has a single '#', its first character, so one replacement by 24 x's is the whole
  // difference. The call with 30 characters against a size of 24 left no trace.
  expected.replace(0, 1, std::string(24, 'x'));
  EXPECT_EQ(std::string(net.Text()), expected);

  char value[8];
  // The value has 16 characters and the buffer 8 bytes, so no closing quote turns up within its
  // reach: the answer is a missing end, not a shortened path.
  EXPECT_EQ(net.ReadTextFromNetFile("IF_eth0_DEV=\"", value, sizeof value), -1);
  EXPECT_TRUE(log->Has("GetText(): missing end"));
  EXPECT_EQ(net.ReadTextFromNetFile("IF_LIST=\"", nullptr, 8), -3);
  EXPECT_EQ(net.ReadTextFromNetFile("NO_SUCH=\"", value, sizeof value), -1);
  EXPECT_TRUE(log->Has("GetText(): Couldn't find \"NO_SUCH=\"\" text"));

  // A replacement that would grow the text past its limit: nothing replaced.
  std::string many(4000, 'a');
  Put("beos/etc/hostname", many);
  ASSERT_EQ(net.ReadFile(NetInterface::kHostname), 4000);
  // Each a would become three, 12000 characters against the limit of 8192. The text stays whole
  // and is not replaced up to the point where room ran out.
  EXPECT_EQ(net.ReplaceTextInNetFile("a", "bbb", 24), -2);
  EXPECT_EQ(std::string(net.Text()), many);
  // A new text that contains the old one is replaced once per occurrence.
  Put("beos/etc/hostname", "eth eth");
  ASSERT_EQ(net.ReadFile(NetInterface::kHostname), 7);
  // The search has to go on behind the inserted text; started again inside eth0 it would find eth
  // once more and not come to an end.
  EXPECT_EQ(net.ReplaceTextInNetFile("eth", "eth0", 24), 0);
  EXPECT_STREQ(net.Text(), "eth0 eth0");
}

// The host's own crypt, reached independently: the hash of password in the
// setting (the method and salt) of stored.
std::string HostCrypt(std::string const& password, std::string const& stored) {
  // The password goes in on standard input, which keeps it out of the process's argument list.
  // Python has to be installed with its crypt module for this to work.
  platform::Command check("/usr/bin/python3");
  check.Arg("-W")
      .Arg("ignore")
      .Arg("-c")
      .Arg("import crypt,sys; print(crypt.crypt(sys.stdin.read(), sys.argv[1]))")
      .Arg(stored);
  platform::RunOptions options;
  options.input = password;
  options.output = platform::RunOptions::Output::Capture;
  platform::RunResult const r = platform::CommandRunner::Run(check, options);
  EXPECT_TRUE(r.Succeeded()) << r.errors;
  return r.output.substr(0, r.output.find('\n'));
}

// A file with the old DES hash is read and saved as it is until the
// password changes; then the one ID_PASSWD line holds the strongest hash
// the host offers, in which every character of the password counts.
TEST_F(NetInterfaceTest, PasswordIsStoredAsAStrongCryptHashAndTheOldFormIsReplacedOnChange) {
  PutAll();
  NetInterface net;
  ASSERT_EQ(net.GetInterfaceData(), 0);
  net.ValidDataFlag(1);
  ASSERT_EQ(net.SaveInterfaceData(), 0);
  std::string const old = "ID_PASSWD=\"abJnggxhB/yJU\"\n";
  EXPECT_NE(Get("beos/etc/network.conf").find(old), std::string::npos);

  // Nine characters, one more than the old DES method looks at, so the last one can be used below
  // to show that nothing is cut off.
  std::strcpy(net.LocalUserPassword(), "s3cret-pw");
  // The flag tells the save that the password field counts. The save above ran without it and left
  // the old hash alone, though the field was empty.
  net.LocalUserPasswordChangedFlag(1);
  ASSERT_EQ(net.SaveInterfaceData(), 0);
  std::string const saved = Get("beos/etc/network.conf");
  std::string network = kNetworkConf;
  size_t const at = network.find(old);
  ASSERT_NE(at, std::string::npos);
  // Everything else as it was; the hash where the old one stood.
  ASSERT_EQ(saved.compare(0, at, network, 0, at), 0) << saved;
  std::string const rest = network.substr(at + old.size());
  // Makes sure that the parts in front of and behind the line don't overlap; the unsigned
  // subtractions below would wrap round otherwise.
  ASSERT_GE(saved.size(), at + rest.size());
  EXPECT_EQ(saved.substr(saved.size() - rest.size()), rest) << saved;
  std::string const line = saved.substr(at, saved.size() - rest.size() - at);
  ASSERT_EQ(line.compare(0, 11, "ID_PASSWD=\""), 0) << line;
  ASSERT_EQ(line.substr(line.size() - 2), "\"\n") << line;
  std::string const hash = line.substr(11, line.size() - 13);
  // The prefix names the method: $y$ is yescrypt, $6$ is SHA-512 crypt. Which of them appears
  // depends on what the host offers, so both pass.
  EXPECT_TRUE(hash.rfind("$y$", 0) == 0 || hash.rfind("$6$", 0) == 0) << hash;
  EXPECT_EQ(saved.find("s3cret"), std::string::npos);
  EXPECT_FALSE(log->Has("s3cret"));

  // crypt takes method and salt from the stored hash, so hashing the right password with the hash
  // as setting gives the hash back.
  EXPECT_EQ(HostCrypt("s3cret-pw", hash), hash);
  EXPECT_NE(HostCrypt("s3cret-p", hash), hash);  // the ninth character counts
  // A new salt each time.
  ASSERT_EQ(net.SaveInterfaceData(), 0);
  // The flag was not raised again, so it outlasts a save: the same password is hashed anew, and
  // the former hash is gone from the file.
  EXPECT_EQ(Get("beos/etc/network.conf").find(hash), std::string::npos);

  char const* salt = net.GenSalt();
  ASSERT_EQ(std::strlen(salt), 2u);
}

TEST_F(NetInterfaceTest, ExchangedNetworkCard) {
  std::string network = kNetworkConf;
  network += "# tulip notes\n";  // the old name elsewhere stays
  PutAll(network);
  NetInterface net;
  // No card served: nothing to compare.
  EXPECT_EQ(net.VerifyNICData(), 1);
  EXPECT_EQ(Get("beos/etc/network.conf"), network);

  // This entry sits in the same directory without being a card and has to be passed over; the name
  // compared is rtl8139.
  Card("/dev/net/api");
  Card("/dev/net/rtl8139/0");
  // 0 means that the file was changed and 1 that it was not, whether the card is the same, no card
  // is there or the file can't be read.
  EXPECT_EQ(net.VerifyNICData(), 0);
  EXPECT_TRUE(log->Has("Check for Changed NIC: old 'tulip' new 'rtl8139'"));
  EXPECT_TRUE(log->Has("NetInterface::VerifyNICData()  Updating network.conf file"));
  std::string updated = network;
  // Both interfaces move to the new driver. The loop ends because the new path doesn't contain the
  // old one, and 15 is the length of /dev/net/tulip/. The slashes keep the word tulip in the last
  // comment out of it.
  for (size_t at; (at = updated.find("/dev/net/tulip/")) != std::string::npos;)
    updated.replace(at, 15, "/dev/net/rtl8139/");
  EXPECT_EQ(Get("beos/etc/network.conf"), updated);
  EXPECT_EQ(net.VerifyNICData(), 1);

  std::filesystem::remove(Host("beos/etc/network.conf"));
  EXPECT_EQ(net.VerifyNICData(), 1);
  EXPECT_TRUE(log->Has("NetInterface::VerifyNICData()  Can't read network.conf file"));
}

// The volume manager reads the settings when it is made and answers for them.
TEST_F(NetInterfaceTest, VolumeManagerReadsTheSettingsAtOnce) {
  PutAll();
  platform::Clock::Get().SetVirtual();
  platform::Clock::Get().SetAutoAdvance(true);
  // The settings files must be in place before FileSystem::Init, since they are read when the
  // object is made. The three subsystems are shut down in the opposite order at the end.
  RTXSemaphore::Init();
  SCSI::Init();
  FileSystem::Init();
  ASSERT_NE(theFileSystem, nullptr);
  NetInterface* net = theFileSystem->NetSettings();
  ASSERT_NE(net, nullptr);
  EXPECT_STREQ(net->HostName(), "studio-a");
  EXPECT_FALSE(theFileSystem->IsDHCPEnabled());
  EXPECT_TRUE(theFileSystem->IsFTPEnabled());
  char text[16];
  EXPECT_EQ(theFileSystem->GetLocalIPAddress(text), 1);
  EXPECT_STREQ(text, "192.168.1.20");
  net->LocalIPOctet()[1] = 256;
  EXPECT_EQ(theFileSystem->GetLocalIPAddress(text), 0);
  EXPECT_FALSE(theFileSystem->NetworkCardHasChanged());
  Card("/dev/net/ipro1000/0");
  // True is given once: the call itself brings network.conf up to date, so the next call finds
  // file and card in agreement.
  EXPECT_TRUE(theFileSystem->NetworkCardHasChanged());
  EXPECT_FALSE(theFileSystem->NetworkCardHasChanged());
  FileSystem::Quit();
  SCSI::Quit();
  RTXSemaphore::Quit();
}

}  // namespace
