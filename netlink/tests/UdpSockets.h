// Plain UDP sockets on loopback addresses, for the tests that play the
// other end of the network link.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// PortOf: the port a socket is bound to.
#include "tests/support/SocketTestUtil.h"

namespace netlinktest {

using socktest::PortOf;

// A UDP socket bound to the address and port (0: any free one); -1 when
// it cannot be had.
inline int BoundUdp(char const* address, unsigned short port) {
  int const fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace netlinktest
