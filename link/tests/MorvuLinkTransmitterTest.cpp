#include <atomic>
#include <memory>

#include "tests/support/RTXCommPortFixture.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTransmitter.h"

namespace morvu_link_transmitter_test {
using commtest::CommPortTest;

TEST_F(CommPortTest, LinkTransmitterWaitsForRoomWithoutLimit) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(4, 16, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(port->SendByte('f', -1), 0);

  MorvuLinkTransmitter transmitter(port);
  std::atomic<int> result{-777};
  thread_id t = StartPlatformThread([&] {
    result = transmitter.SendByte(0x42);
    return B_OK;
  });
  Settle();
  Ticks(300);  // about a second of ticks
  EXPECT_EQ(result.load(), -777);
  while (port->TransmitCount() > 0) port->TransmitterGet();
  Ticks(1);
  ASSERT_EQ(result.load(), 0);
  JoinPlatformThread(t);
  EXPECT_EQ(port->TransmitterGet(), 0x42);

  MorvuLinkTransmitter unlinked(nullptr);
  EXPECT_EQ(unlinked.SendByte(1), 0);
}

// With the link off the task waits for its next packet without limit: a
// packet queued then goes out at once, and deleting the idle task ends it
// (its destructor wakes the wait) instead of waiting for ever.
TEST_F(CommPortTest, AnIdleLinkTransmitterSendsAQueuedPacketAndEndsWhenDeleted) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(4, 16, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();
  auto transmitter = std::make_unique<MorvuLinkTransmitter>(port);
  ASSERT_EQ(transmitter->Schedule(), B_OK);
  Settle();
  EXPECT_EQ(port->TransmitCount(), 0);

  MorvuLinkPacket packet(3, 0x21);
  packet.SetData8(0x5A);
  packet.ComputeChecksum();
  int const size = packet.PacketSize();
  ASSERT_EQ(transmitter->QueueEvent(new MorvuLinkPacket(packet), 0), 1);
  Settle();
  EXPECT_EQ(port->TransmitCount(), size);
  transmitter.reset();
}

}  // namespace morvu_link_transmitter_test
