// The loop of a test thread that reads two descriptors at once (a terminal
// and its error pipe, the two ends of a cable) until it is told to stop.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace testsupport {

// Reads whatever `a` and `b` have while `running` holds, Size bytes at the
// most a read, and hands each piece to got(which, bytes, count) with which 0
// for `a` and 1 for `b`; it looks at `running` at least every 20 ms.
template <size_t Size, class Got>
void ReadTwo(int a, int b, std::atomic<bool> const& running, Got got) {
  char buf[Size];
  while (running) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(p, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if ((p[i].revents & POLLIN) == 0) continue;
      ssize_t const n = ::read(p[i].fd, buf, sizeof buf);
      if (n > 0) got(i, buf, n);
    }
  }
}

}  // namespace testsupport
