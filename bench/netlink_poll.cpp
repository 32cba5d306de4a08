// The network link's status poll round trip on loopback: the recorder
// program on its own address (machine.ini's [network]), network control on,
// a master in this process that scans, grants and then times POLL_SLAVES
// to its SLAVE_STATUS reply, p50 and p99. The floor is a bare UDP echo on
// loopback (a thread returning each datagram) timed the same way in the
// same run.
//
//   build/bench/bench_netlink_poll [--count N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRuntime.h"
#include "tests/e2e/Recorder.h"

namespace {

using Steady = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;
constexpr char kUnit[] = "127.0.0.5";
constexpr char kMaster[] = "127.0.0.105";
constexpr char kEcho[] = "127.0.0.106";

// Builds a 16-byte packet: 15 bytes of header, then a checksum. The tag goes in low byte first at
// offsets 8 and 9, where main also reads it from the unit's answer.
Bytes Packet(unsigned char dest, unsigned command, unsigned short tag = 0) {
  Bytes b = {dest,
             static_cast<unsigned char>(command),
             0,
             0,
             0,
             1,
             8,
             0,
             static_cast<unsigned char>(tag),
             static_cast<unsigned char>(tag >> 8),
             0,
             1,
             0,
             0,
             0};
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  // The negated sum makes all 16 bytes add up to 0 modulo 256. For Packet(1, 11) the first 15 add
  // up to 22, so the last byte is 234.
  b.push_back(static_cast<unsigned char>(-static_cast<int>(sum)));
  return b;
}

sockaddr_in At(char const* address, unsigned short port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

// Returns a bound UDP socket that the caller must close, or -1 with nothing left open. Port 0 lets
// the kernel pick a free port.
int Bound(char const* address, unsigned short port) {
  int const fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = At(address, port);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The next datagram whose command byte is `command`, within the time.
Bytes Wait(int fd, unsigned command, int timeoutMs) {
  auto const end = Steady::now() + std::chrono::milliseconds(timeoutMs);
  unsigned char buffer[2048];
  while (Steady::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Short slices bring the loop back to its deadline check, so a silent line overruns the time
    // by about 10 ms at most.
    if (::poll(&p, 1, 10) != 1) continue;
    ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
    // Datagrams with another command are read and dropped. The length test comes first because the
    // command is the second byte.
    if (n > 1 && buffer[1] == command) return Bytes(buffer, buffer + n);
  }
  // An empty result means the time ran out.
  return {};
}

// Milliseconds from each datagram sent to its answer.
std::vector<double> RoundTrips(int fd, sockaddr_in const& to, Bytes const& request, unsigned answer,
                               int count) {
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    Steady::time_point const sent = Steady::now();
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr const*>(&to),
             sizeof to);
    // An unanswered request costs its full second and adds no figure, so the result can be shorter
    // than count; Report prints both numbers.
    if (Wait(fd, answer, 1000).empty()) continue;
    ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - sent).count());
  }
  return ms;
}

void Report(char const* what, std::vector<double> const& ms, int count) {
  std::printf("%-24s %4zu of %d answered: p50 %7.3f ms, p99 %7.3f ms\n", what, ms.size(), count,
              bench::Percentile(ms, 0.5), bench::Percentile(ms, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  int const count = bench::CountArgument(argc, argv, 2000);
  // A count of zero or below ends the run, with its negation as the exit status: -2 exits with 2.
  if (count <= 0) return -count;
  std::string const root = bench::MakeMachineRoot();
  if (root.empty()) return 1;
  std::string const boot = bench::ProgramRoot(
      root, e2e::MachineIni("counter", "null") + "[network]\naddress = " + kUnit + "\n");
  int status = 0;
  if (!e2e::SwitchOnPreference(boot, "NetworkControlFlag")) {
    std::fprintf(stderr, "the program did not come up to switch network control on\n");
    status = 1;
  } else {
    e2e::Program program(boot);
    int const master = Bound(kMaster, 8932);
    sockaddr_in const unit = At(kUnit, 8934);
    Bytes request;
    if (!program.Started() || !program.WaitFor("Morvu24 started", e2e::seconds(60)) || master < 0) {
      std::fprintf(stderr, "the program did not come up, or port 8932 on %s is taken\n", kMaster);
      status = 1;
    } else {
      Bytes const scan = Packet(0xFF, 0);
      // Scans again until the unit answers, 50 times at 200 ms each, so about 10 s before giving
      // up.
      for (int i = 0; i < 50 && request.empty(); ++i) {
        ::sendto(master, scan.data(), scan.size(), 0, reinterpret_cast<sockaddr const*>(&unit),
                 sizeof unit);
        request = Wait(master, 2, 200);
      }
    }
    // Also reached with an empty request when the start failed; status is then already 1, and the
    // second message is held back. Past this test, bytes 8 and 9 exist.
    if (request.size() < 16) {
      if (status == 0) std::fprintf(stderr, "the unit did not answer the scan\n");
      status = 1;
    } else {
      // The shift binds tighter than the or: bytes 0x34, 0x12 give 0x1234. The grant carries this
      // tag back to the unit.
      unsigned short const tag = static_cast<unsigned short>(request[8] | request[9] << 8);
      Bytes const grant = Packet(1, 3, tag);
      ::sendto(master, grant.data(), grant.size(), 0, reinterpret_cast<sockaddr const*>(&unit),
               sizeof unit);
      Wait(master, 1, 2000);
      Bytes const poll = Packet(1, 11);
      RoundTrips(master, unit, poll, 12, 50);  // warmed up
      Report("status poll (recorder)", RoundTrips(master, unit, poll, 12, count), count);

      // The floor: a thread that returns each datagram at once.
      int const echo = Bound(kEcho, 0);
      sockaddr_in echoAt{};
      socklen_t n = sizeof echoAt;
      // The socket was bound to port 0, so the port to send to has to be asked for.
      getsockname(echo, reinterpret_cast<sockaddr*>(&echoAt), &n);
      std::atomic<bool> running{true};
      std::thread server([&] {
        unsigned char buffer[2048];
        while (running) {
          pollfd p{echo, POLLIN, 0};
          // The 50 ms limit lets the thread see running go false when no datagram comes.
          if (::poll(&p, 1, 50) != 1) continue;
          sockaddr_in from{};
          socklen_t len = sizeof from;
          ssize_t const got =
              ::recvfrom(echo, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
          if (got > 0)
            ::sendto(echo, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from),
                     len);
        }
      });
      RoundTrips(master, echoAt, poll, 50, 11);
      // The echo returns the request unchanged, so the answer to wait for has the poll's own
      // command, 11.
      Report("bare UDP echo", RoundTrips(master, echoAt, poll, 11, count), count);
      running = false;
      // The thread uses echo and running by reference, so it must end before the socket is closed
      // and they go out of scope.
      server.join();
      ::close(echo);
    }
    if (master >= 0) ::close(master);
    program.Quit();
  }
  bench::RemoveMachineRoot(root);
  return status;
}
