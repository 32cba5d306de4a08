// What the tests of a serial port read back themselves: the line settings
// through the kernel's own termios2 request on the master side of a
// pseudo-terminal (not through the layer under test), and bytes read
// through the port under test.
#pragma once

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

// The kernel's headers above clash with the C library's ioctl header.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace ptyline {

inline termios2 LineOf(int fd) {
  termios2 t{};
  EXPECT_EQ(ioctl(fd, TCGETS2, &t), 0);
  return t;
}

// Reads count bytes through the port; stops at a read that gives nothing
// (the port's own time-out bounds each read).
template <class Port>
std::string ReadAll(Port& port, size_t count) {
  std::string out;
  char buf[512];
  while (out.size() < count) {
    auto const n = port.Read(buf, std::min(sizeof buf, count - out.size()));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace ptyline
