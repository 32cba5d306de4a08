// The machine link's status exchange between two processes: this program
// is the master on the pseudo-terminal a recorder links at run/link0; it
// grants the recorder its unit number (SCAN_ALL_SLAVES, REQUEST_SLAVE_ID,
// GRANT_SLAVE_ID) and then polls it, timing each POLL_SLAVE from its
// drained write to the SLAVE_STATUS answer read whole (and to the answer's
// first byte), p50 and p99, in rounds. The goal's figure is the answer's
// first byte (the whole answer is paced by the line: the sync card moves
// its 40 bytes at 38400 baud, 10.4 ms on the wire). The floor is the poll's
// bytes echoed back by a thread over a bare pseudo-terminal in the same
// run; the master and the echo run at a real-time priority where the host
// allows it, as the far recorder they stand for. A poll left unanswered
// fails the run (status 1); a round's p50 over the goal gives status 2.
//
//   build/bench/bench_link_roundtrip [--count N] [--rounds N]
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
using Bytes = std::vector<unsigned char>;

using bench::Percentile;
using bench::ReadExact;

Bytes Frame(Bytes bytes) {
  unsigned sum = 0;
  for (unsigned char b : bytes) sum += b;
  bytes.push_back(static_cast<unsigned char>(0x100 - (sum & 0xFF)));
  return bytes;
}

// One frame off the line (destination, command, length, data, checksum).
bool ReadFrame(int fd, Bytes* frame, int timeoutMs, Steady::time_point* first = nullptr) {
  frame->assign(3, 0);
  if (!ReadExact(fd, frame->data(), 1, timeoutMs)) return false;
  if (first != nullptr) *first = Steady::now();
  if (!ReadExact(fd, frame->data() + 1, 2, timeoutMs)) return false;
  size_t const rest = (*frame)[2] >= 1 ? (*frame)[2] - 1u : 0u;
  frame->resize(3 + rest);
  return ReadExact(fd, frame->data() + 3, rest, timeoutMs);
}

bool Write(int fd, Bytes const& bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  tcdrain(fd);
  return true;
}

// The recorder becomes unit 1: scanned, asked for, granted; true once it
// answers a poll.
bool Grant(int line) {
  if (!Write(line, Frame({0x00, 0x00, 0x05, 0x00, 0x81, 0x00}))) return false;
  Bytes f;
  auto const deadline = Steady::now() + std::chrono::seconds(10);
  while (Steady::now() < deadline) {
    if (!ReadFrame(line, &f, 2000)) continue;
    if (f[1] != 1 || f.size() < 7) continue;  // REQUEST_SLAVE_ID
    if (!Write(line, Frame({0x00, 0x02, 0x05, f[3], f[4], f[5]}))) return false;
    break;
  }
  for (int i = 0; i < 200; ++i) {
    if (!Write(line, Frame({0x01, 0x09, 0x04, static_cast<unsigned char>(i), 0x00}))) return false;
    if (ReadFrame(line, &f, 100) && f[1] == 10) return true;
  }
  return false;
}

void Report(char const* what, std::vector<double> const& ms, int count) {
  std::printf("%-36s %4zu of %d: p50 %7.3f ms, p99 %7.3f ms\n", what, ms.size(), count,
              Percentile(ms, 0.5), Percentile(ms, 0.99));
}

// The goal: the answer's first byte at p50 within half a millisecond.
constexpr double kFirstByteGoalMs = 0.5;

}  // namespace

int main(int argc, char** argv) {
  int count = 300;
  int rounds = 3;
  bench::ReadOptionsOrExit(argc, argv, {{"--count", &count, 10}, {"--rounds", &rounds, 1}},
                           "[--count N] [--rounds N]");
  std::string const root = bench::MakeMachineRoot();
  if (root.empty()) return 1;
  std::string const boot = root + "/program";
  std::filesystem::create_directories(boot + "/home/config/settings");
  std::string ini = e2e::MachineIni("counter", "null", "1G") + "[link]\nline = pty\n";
  ini.replace(ini.find("panel = pty"), 11, "panel = sim");
  std::ofstream(boot + "/home/config/settings/machine.ini") << ini;
  int status = 0;
  {
    e2e::Program program(boot);
    int const line = program.Started() && program.WaitFor("Morvu24 started", e2e::seconds(60))
                         ? ::open((boot + "/run/link0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)
                         : -1;
    if (line < 0) {
      std::fprintf(stderr, "the recorder or its link line did not come up\n");
      status = 1;
    } else if (bench::RawLine(line), !Grant(line)) {
      std::fprintf(stderr, "the recorder did not take its unit number\n");
      status = 1;
    } else {
      std::vector<double> firstP50, firstP99, wholeP50, ratios;
      if (!bench::RunAsTheFarDevice(pthread_self()))
        std::printf("the master runs at normal scheduling (no real-time leave)\n");
      bench::PtyEcho echo;
      Bytes f;
      int unanswered = 0;
      for (int round = 0; round < rounds && unanswered == 0; ++round) {
        std::vector<double> whole, first;
        for (int i = 0; i < count; ++i) {
          Bytes const poll = Frame({0x01, 0x09, 0x04, static_cast<unsigned char>(i), 0x00});
          if (!Write(line, poll)) {
            ++unanswered;
            break;
          }
          Steady::time_point const sent = Steady::now();
          Steady::time_point began;
          if (!ReadFrame(line, &f, 500, &began) || f[1] != 10) {
            ++unanswered;
            continue;
          }
          whole.push_back(std::chrono::duration<double, std::milli>(Steady::now() - sent).count());
          first.push_back(std::chrono::duration<double, std::milli>(began - sent).count());
        }
        // The floor: the poll's bytes echoed over a bare pseudo-terminal.
        std::vector<double> echoed;
        for (int i = 0; i < count && echo.Line() >= 0; ++i) {
          Bytes const poll = Frame({0x01, 0x09, 0x04, static_cast<unsigned char>(i), 0x00});
          if (!Write(echo.Line(), poll)) break;
          Steady::time_point const sent = Steady::now();
          if (!ReadFrame(echo.Line(), &f, 500)) break;
          echoed.push_back(std::chrono::duration<double, std::milli>(Steady::now() - sent).count());
        }
        std::printf("round %d\n", round + 1);
        Report("POLL_SLAVE to the answer's 1st byte", first, count);
        Report("POLL_SLAVE to SLAVE_STATUS, whole", whole, count);
        Report("the poll echoed over a bare pty", echoed, count);
        if (first.empty()) continue;
        firstP50.push_back(Percentile(first, 0.5));
        firstP99.push_back(Percentile(first, 0.99));
        wholeP50.push_back(Percentile(whole, 0.5));
        double const floor = echoed.empty() ? 0 : Percentile(echoed, 0.5);
        if (floor > 0) ratios.push_back(firstP50.back() / floor);
      }
      bench::PrintSpread("1st byte p50, ms (goal <= 0.5)", firstP50);
      bench::PrintSpread("1st byte p99, ms", firstP99);
      bench::PrintSpread("whole answer p50, ms (the line's pace)", wholeP50);
      bench::PrintSpread("1st byte p50 / bare pty echo p50", ratios);
      if (!firstP50.empty()) {
        double const worst = *std::max_element(firstP50.begin(), firstP50.end());
        std::printf("goal (1st byte p50 <= %.1f ms in every round): %s\n", kFirstByteGoalMs,
                    worst <= kFirstByteGoalMs ? "met" : "NOT MET");
        if (worst > kFirstByteGoalMs) status = 2;
      }
      if (unanswered != 0) {
        std::fprintf(stderr, "%d polls went unanswered\n", unanswered);
        status = 1;
      }
      ::close(line);
    }
    program.Quit();
  }
  bench::RemoveMachineRoot(root);
  return status;
}
