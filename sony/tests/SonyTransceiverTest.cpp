/*
 * Fills the port's transmit ring through SonyTransceiver, which must take 1024 bytes, refuse the
 * next with -1 at once, and leave no send waiting.
 */
#include "Utilities/tests/RTXCommPortFixture.h"
#include "sony/SonyTransceiver.h"

using commtest::CommPortTest;

TEST_F(CommPortTest, SonyTransceiverNeverWaits) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(7, 16, 3, 1, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();
  SonyTransceiver sony(port);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(sony.SendByte(static_cast<unsigned char>(i)), 0);
  EXPECT_EQ(sony.SendByte(0xFF), -1) << "a full ring fails at once";
  EXPECT_EQ(port->SendWaiting(), 0);
  EXPECT_EQ(port->TransmitCount(), 1024);
}
