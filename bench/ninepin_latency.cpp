// The 9-pin slave's reply latency over the pseudo-terminal the recorder
// links at run/sony0: from the last byte of a sense request leaving the
// master (written and drained) to the first byte of the reply arriving,
// p50 and p99, for STATUS SENSE and CURRENT TIME SENSE. The master polls
// at any phase of the recorder's tick, as an editor polling once a frame
// does: each request waits a pseudo-random part of a tick first. The goal is
// a reply within one tick (3.437 ms); the window the slave has is its byte
// time-out, 3 ticks (10.3 ms): a master that waits longer than that for the
// next byte of a packet has given up on it. The floor is the same bytes
// echoed by a thread over a pseudo-terminal of the same kind in the same run.
// The master and the echo run at a real-time priority where the host allows
// it, as the far device they stand for would answer on hardware of its own.
// The requests run in rounds, each round's p99 against the goal; the spread
// of the rounds ends the report. Exits 1 when a request goes unanswered, 2
// when a round's p99 is over one tick.
//
//   build/bench/bench_ninepin_latency [--count N] [--rounds N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRounds.h"
#include "bench/BenchRuntime.h"
#include "bench/LineTiming.h"
#include "tests/e2e/Recorder.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr double kTickMs = 3.437;
constexpr double kWindowMs = 3 * kTickMs;

using bench::ReadExact;

// Milliseconds from the drained write of the request to the reply's first
// byte, one a request; the reply is read whole (its length from CMD1).
std::vector<double> Replies(int fd, std::vector<unsigned char> const& request, int count,
                            bool framed) {
  std::vector<double> ms;
  unsigned char reply[32];
  unsigned phase = 12345;
  for (int i = 0; i < count; ++i) {
    phase = phase * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::microseconds((phase >> 8) % 3437));
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) break;
    tcdrain(fd);
    Steady::time_point const sent = Steady::now();
    if (!ReadExact(fd, reply, 1, 500)) break;
    ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - sent).count());
    size_t const rest = framed ? static_cast<size_t>((reply[0] & 0x0F) + 2) : request.size() - 1;
    if (!ReadExact(fd, reply + 1, rest, 500)) break;
  }
  return ms;
}

// Prints the round's figures; false when a request went unanswered.
bool Report(char const* what, std::vector<double> const& ms, int count) {
  double const p50 = bench::Percentile(ms, 0.5), p99 = bench::Percentile(ms, 0.99);
  std::printf(
      "%-22s %4zu of %d answered: p50 %6.3f ms, p99 %6.3f ms (goal one tick, %.3f ms: %s; "
      "window %.1f ms: %s)\n",
      what, ms.size(), count, p50, p99, kTickMs, p99 >= 0 && p99 <= kTickMs ? "met" : "NOT MET",
      kWindowMs, p99 >= 0 && p99 <= kWindowMs ? "within" : "OUTSIDE");
  return static_cast<int>(ms.size()) == count;
}

}  // namespace

int main(int argc, char** argv) {
  int const rounds = bench::TakeRounds(&argc, argv, 3);
  int const count = bench::CountArgument(argc, argv, 500);
  if (count <= 0) return -count;
  std::string const root = bench::MakeMachineRoot();
  if (root.empty()) return 1;
  std::string const boot =
      bench::ProgramRoot(root, e2e::MachineIni("counter", "null") + "[sony]\nport = pty\n");
  int status = 0;
  {
    e2e::Program program(boot);
    if (!program.Started() || !program.WaitFor("Morvu24 started", e2e::seconds(60))) {
      std::fprintf(stderr, "the program did not come up\n");
      status = 1;
    } else {
      int const line = ::open((boot + "/run/sony0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (line < 0) {
        std::fprintf(stderr, "no 9-pin line at run/sony0\n");
        status = 1;
      } else {
        bench::RawLine(line);
        if (!bench::RunAsTheFarDevice(pthread_self()))
          std::printf("the master runs at normal scheduling (no real-time leave)\n");
        std::vector<unsigned char> const status20 = {0x61, 0x20, 0x0A, 0x8B};
        std::vector<unsigned char> const time0c = {0x61, 0x0C, 0x01, 0x6E};
        Replies(line, status20, 10, true);  // the line warmed up
        bench::PtyEcho echo;
        if (echo.Line() >= 0) Replies(echo.Line(), status20, 10, false);
        std::vector<double> statusP99, timeP99, echoP99;
        bool over = false;
        for (int round = 0; round < rounds && status == 0; ++round) {
          std::printf("round %d\n", round + 1);
          std::vector<double> const a = Replies(line, status20, count, true);
          std::vector<double> const b = Replies(line, time0c, count, true);
          bool const answeredA = Report("STATUS SENSE", a, count);
          bool const answeredB = Report("CURRENT TIME SENSE", b, count);
          if (!answeredA || !answeredB) status = 1;
          statusP99.push_back(bench::Percentile(a, 0.99));
          timeP99.push_back(bench::Percentile(b, 0.99));
          over = over || statusP99.back() > kTickMs || timeP99.back() > kTickMs;
          // The floor: the same four bytes echoed back over a pseudo-terminal.
          if (echo.Line() >= 0) {
            std::vector<double> const e = Replies(echo.Line(), status20, count, false);
            Report("echo over a pty", e, count);
            echoP99.push_back(bench::Percentile(e, 0.99));
          }
        }
        bench::PrintSpread("STATUS SENSE p99, ms (goal <= one tick)", statusP99);
        bench::PrintSpread("CURRENT TIME SENSE p99, ms", timeP99);
        bench::PrintSpread("pty echo p99, ms", echoP99);
        std::printf("goal (p99 <= %.3f ms in every round): %s\n", kTickMs,
                    over || status != 0 ? "NOT MET" : "met");
        if (status == 0 && over) status = 2;
        ::close(line);
      }
      program.Quit();
    }
  }
  bench::RemoveMachineRoot(root);
  return status;
}
