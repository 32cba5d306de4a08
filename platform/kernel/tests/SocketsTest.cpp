// The socket calls behind platform::sockets, over a real loopback connection.
#include "platform/kernel/Sockets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace sockets_test {

namespace sockets = platform::sockets;

TEST(Sockets, DottedAddressesRoundTripInNetworkOrder) {
  uint32_t address = 0;
  ASSERT_TRUE(sockets::ParseDotted("127.1.2.3", &address));
  unsigned char bytes[4];
  std::memcpy(bytes, &address, 4);
  EXPECT_EQ(bytes[0], 127);  // network order: the first part comes first
  EXPECT_EQ(bytes[3], 3);
  EXPECT_EQ(sockets::HostOrder32(address), 0x7F010203u);
  EXPECT_EQ(sockets::Dotted(address), "127.1.2.3");
  for (char const* bad : {"", "127.0.0", "256.1.1.1", "localhost", "1.2.3.4 "})
    EXPECT_FALSE(sockets::ParseDotted(bad, &address)) << bad;
  std::string dotted;
  ASSERT_EQ(sockets::ResolveDotted("127.0.0.7", &dotted), 0);
  EXPECT_EQ(dotted, "127.0.0.7");
}

TEST(Sockets, LoopbackConnectionCarriesBytesAndEnds) {
  int const listener = sockets::Open(sockets::kStream);
  ASSERT_GE(listener, 0);
  sockets::IPv4 at;
  ASSERT_TRUE(sockets::ParseDotted("127.0.0.1", &at.address));
  ASSERT_EQ(sockets::Bind(listener, &at, sizeof at), 0) << std::strerror(errno);
  ASSERT_EQ(sockets::Listen(listener, 1), 0);
  size_t length = sizeof at;
  ASSERT_EQ(sockets::LocalAddress(listener, &at, &length), 0);
  ASSERT_NE(at.port, 0);  // the host chose a port

  int const client = sockets::Open(sockets::kStream);
  ASSERT_EQ(sockets::Connect(client, &at, sizeof at), 0) << std::strerror(errno);
  sockets::IPv4 peer;
  length = sizeof peer;
  int const server = sockets::Accept(listener, &peer, &length);
  ASSERT_GE(server, 0);
  EXPECT_EQ(sockets::Dotted(peer.address), "127.0.0.1");

  // Nothing there yet: a receive that must not wait says so.
  char buffer[16];
  EXPECT_EQ(sockets::Receive(server, buffer, sizeof buffer, sockets::kDontWait), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  EXPECT_FALSE(sockets::ReadableNow(server));

  ASSERT_EQ(sockets::Send(client, "take", 4), 4);
  short happened = 0;
  ASSERT_EQ(sockets::WaitReady(server, sockets::kReadable, 5000, &happened), 1);
  EXPECT_NE(happened & sockets::kReadable, 0);
  ASSERT_EQ(sockets::Receive(server, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "take");

  // Writing stopped: the far end reads the end of the stream.
  ASSERT_EQ(sockets::Shutdown(client, sockets::kStopWriting), 0);
  EXPECT_EQ(sockets::Receive(server, buffer, sizeof buffer), 0);

  int value = 0;
  ASSERT_TRUE(sockets::SetOption(server, sockets::kNoDelay, 1));
  ASSERT_TRUE(sockets::GetOption(server, sockets::kNoDelay, &value));
  EXPECT_NE(value, 0);
  bool on = false;
  int seconds = -1;
  ASSERT_TRUE(sockets::SetLinger(server, true, 3));
  ASSERT_TRUE(sockets::GetLinger(server, &on, &seconds));
  EXPECT_TRUE(on);
  EXPECT_EQ(seconds, 3);

  // A peer that has gone is an error result, not a broken-pipe signal.
  EXPECT_TRUE(sockets::Close(server));
  ssize_t sent = 0;
  for (int i = 0; i < 100 && sent >= 0; ++i) sent = sockets::Send(client, "gone", 4);
  EXPECT_EQ(sent, -1);
  EXPECT_TRUE(sockets::Close(client));
  EXPECT_TRUE(sockets::Close(listener));
}

}  // namespace sockets_test
