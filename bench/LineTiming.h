// What the serial-line benchmarks share: raw lines, exact reads with a
// time-out, the far device's own scheduling, and the floor they measure
// against (bytes echoed back by a thread over a bare pseudo-terminal).
#pragma once

#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "bench/BenchRuntime.h"  // Percentile
#include "platform/kernel/HostSchedule.h"

namespace bench {

inline void RawLine(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  tcsetattr(fd, TCSANOW, &t);
}

inline bool ReadExact(int fd, unsigned char* out, size_t n, int timeoutMs) {
  size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    ssize_t const r = ::read(fd, out + got, n - got);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// The master at the line's far end is a device of its own (an edit
// controller, another recorder): its thread answers at once however loaded
// the host, as the simulated panel does, so a figure is the recorder's wait
// and not the benchmark's. Set once the recorder has started (a child made
// later would inherit it); false where the host refuses, and the figure
// then includes the master's own wake-ups.
inline bool RunAsTheFarDevice(pthread_t thread) {
  auto const rt = platform::kernel::HostScheduleOf(B_REAL_TIME_PRIORITY);
  sched_param sp{};
  sp.sched_priority = rt.priority;
  return pthread_setschedparam(thread, rt.policy, &sp) == 0;
}

// A bare pseudo-terminal whose far end echoes every byte; Line() is the
// end to write to and read from. Line() is -1 when none could be made.
class PtyEcho {
 public:
  PtyEcho() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    RawLine(slave);
    RawLine(master);
    echo = std::thread([this] {
      unsigned char buffer[256];
      while (running) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t const n = ::read(master, buffer, sizeof buffer);
        if (n > 0 && ::write(master, buffer, static_cast<size_t>(n)) < 0) break;
      }
    });
    RunAsTheFarDevice(echo.native_handle());
  }
  ~PtyEcho() {
    running = false;
    if (echo.joinable()) echo.join();
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  PtyEcho(PtyEcho const&) = delete;
  PtyEcho& operator=(PtyEcho const&) = delete;
  int Line() const { return slave; }

 private:
  int master = -1, slave = -1;
  std::atomic<bool> running{true};
  std::thread echo;
};

}  // namespace bench
