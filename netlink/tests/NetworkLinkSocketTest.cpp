// The link on real UDP sockets: its receiver and transmitter tasks on a
// loopback address of their own, and masters on other loopback addresses
// that speak to it with plain sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "netlink/tests/NetworkLinkFixture.h"
#include "netlink/tests/UdpSockets.h"

namespace netlinktest {
namespace {

constexpr char kUnit[] = "127.0.0.61";

class NetworkLinkSocketTest : public controltest::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    controller->Prefs()->NetworkControlFlag(1);
    master = BoundUdp("127.0.0.1", 0);
    ASSERT_GE(master, 0);
    replyPort = PortOf(master);
    int const probe = BoundUdp(kUnit, 0);
    ASSERT_GE(probe, 0);
    unitPort = PortOf(probe);
    ::close(probe);
    link = std::make_unique<NetworkLinkTask>(unitPort, replyPort, kUnit);
    ASSERT_EQ(link->GetNetFlag(), 1);
    transmitter = std::make_unique<NetworkLinkTransmitter>(link.get());
    receiver = std::make_unique<NetworkLinkReceiver>(link.get());
    ASSERT_EQ(receiver->Schedule(), B_OK);
    ASSERT_EQ(transmitter->Schedule(), B_OK);
  }
  void TearDown() override {
    receiver.reset();
    transmitter.reset();
    link.reset();
    if (master >= 0) ::close(master);
    TransportTest::TearDown();
  }
  void SendFrom(int fd, Bytes const& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(unitPort);
    inet_pton(AF_INET, kUnit, &to.sin_addr);
    ASSERT_EQ(
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(bytes.size()));
  }
  // The next datagram on the socket within the time, the link's task
  // run meanwhile (empty: none came).
  Bytes Receive(int fd, int ms = 5000) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      link->Step();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) == 1) {
        unsigned char buffer[2048];
        ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) return Bytes(buffer, buffer + n);
      }
    }
    return {};
  }

  int master = -1;
  unsigned short replyPort = 0;
  unsigned short unitPort = 0;
  std::unique_ptr<NetworkLinkTask> link;
  std::unique_ptr<NetworkLinkTransmitter> transmitter;
  std::unique_ptr<NetworkLinkReceiver> receiver;
};

TEST_F(NetworkLinkSocketTest, AMasterScansGrantsAndPollsOverLoopback) {
  // Scanned as a master does, again until a unit answers: the receiver
  // binds its socket on its own task.
  Bytes answer;
  for (int i = 0; i < 25 && answer.empty(); ++i) {
    SendFrom(master, Wire(mncp::kBroadcast, mncp::kScanAllSlaves, {}));
    answer = Receive(master, 200);
  }
  Reader request(answer);
  ASSERT_TRUE(request.SumsToZero());
  ASSERT_EQ(request.Command(), static_cast<unsigned long>(mncp::kRequestSlaveID));
  unsigned short const tag = static_cast<unsigned short>(request.Tag());
  SendFrom(master, Wire(1, mncp::kGrantSlaveID, {}, 0, tag));
  Reader ack(Receive(master));
  EXPECT_EQ(ack.Command(), static_cast<unsigned long>(mncp::kSlaveAck));
  SendFrom(master, Wire(1, mncp::kPollSlaves, {}));
  Reader status(Receive(master));
  EXPECT_EQ(status.Command(), static_cast<unsigned long>(mncp::kSlaveStatus));
  EXPECT_EQ(status.Size(), 78u);
  EXPECT_TRUE(status.SumsToZero());

  // A second master on its own address at the same port: its scan is
  // answered to it, not to the first.
  int const other = BoundUdp("127.0.0.62", replyPort);
  ASSERT_GE(other, 0);
  SendFrom(other, Wire(mncp::kBroadcast, mncp::kScanAllSlaves, {}));
  EXPECT_EQ(Reader(Receive(other)).Command(), static_cast<unsigned long>(mncp::kRequestSlaveID));
  // A datagram too long for a packet is dropped whole; the next poll of
  // the holder is answered.
  Bytes huge = Wire(1, mncp::kPollSlaves, {});
  huge.resize(65507, 0);
  SendFrom(master, huge);
  SendFrom(master, Wire(1, mncp::kPollSlaves, {}));
  EXPECT_EQ(Reader(Receive(master)).Size(), 78u);
  EXPECT_EQ(link->Counts().badLength.load(), 1u);
  ::close(other);
}

}  // namespace
}  // namespace netlinktest
