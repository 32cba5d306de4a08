// The synchronous start of two recorders on the serial machine link, each a
// Morvu24 process with its own machine root and front panel, the slave on
// the master's link line (a pseudo-terminal). PLAY on the master's panel,
// run after run: the master picks a start count a headroom ahead of its
// counter (sample rate / 10) and sends it; the slave's engine starts on
// that count when the start reached it in time, else as soon as it has it.
// In counter samples, from the count the master chose at (its link debug
// line) to
//   - the slave's engine holding the start (the slave's own line gives how
//     far ahead of the count it was),
//   - the slave's audible start (the start count, or later when late),
// min, median and max over the runs, against the headroom.
//
//   build/bench/bench_link_play_delay [--runs N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bench/BenchRuntime.h"
#include "tests/e2e/Recorder.h"

namespace {

constexpr long kRate = 48000;
constexpr long kHeadroom = kRate / 10;
constexpr unsigned kPlay = 55;
constexpr unsigned kStop = 58;
constexpr char kMainStatus[] = "LOC:            ";

// A recorder with its panel, brought to its main screen.
struct Unit {
  Unit(std::string const& boot, std::vector<std::string> args) : boot(boot), program(boot, args) {}
  bool Up() {
    if (!program.Started() || !panel.Connect(boot) ||
        !program.WaitFor("Morvu24 started", e2e::seconds(60)))
      return false;
    // A first start initialises the disk; the record-recovery notice of
    // its mount waits for a key.
    bool const complete = e2e::WaitUntil(
        [&] {
          if (program.Saw("SystemCheckDialog: Startup complete!")) return true;
          if (panel.Line(0) == "RECORD RECOVERY " && panel.Line(1) == "ENABLED!        ")
            panel.Key(kStop);
          return false;
        },
        e2e::seconds(90));
    return complete && panel.WaitLine(1, kMainStatus, e2e::seconds(10));
  }
  // The program's output from `from` on.
  std::string Since(size_t from) const {
    std::string const out = program.Output();
    return from < out.size() ? out.substr(from) : std::string();
  }
  std::string boot;
  e2e::Program program;
  e2e::FrontPanel panel;
};

bool Has(std::string const& log, char const* text) { return log.find(text) != std::string::npos; }

long Subtract(unsigned long a, unsigned long b) {
  long d = static_cast<long>((a - b) & 0xFFFFFF);
  return d >= 0x800000 ? d - 0x1000000 : d;
}

void Report(char const* what, std::vector<long> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) {
    std::printf("%-44s no runs\n", what);
    return;
  }
  std::printf("%-44s min %6ld  median %6ld  max %6ld samples (%.1f / %.1f / %.1f ms)\n", what,
              v.front(), v[v.size() / 2], v.back(), 1000.0 * v.front() / kRate,
              1000.0 * v[v.size() / 2] / kRate, 1000.0 * v.back() / kRate);
}

bool LinkUp(Unit& master, Unit& slave) {
  if (!master.Up() || !slave.Up()) {
    std::fprintf(stderr, "a recorder did not come up\n");
    return false;
  }
  // MVLINK, then YES.
  if (!master.panel.Kp4(13, 6) || !master.panel.WaitLine(0, "ENABLE MORVULINK", e2e::seconds(10)) ||
      !master.panel.Kp4(11, 3) ||
      !master.program.WaitFor("1 slaves configured", e2e::seconds(40)) ||
      !slave.program.WaitFor("MVLINK: First track is ", e2e::seconds(30)) ||
      !master.panel.WaitLine(1, kMainStatus, e2e::seconds(30))) {
    std::fprintf(stderr, "the master did not find its slave\n");
    return false;
  }
  // A locate first: a loaded slave works through the link's set-up.
  master.panel.Kp4(11, 0);
  if (!slave.program.WaitFor("MVLNK: Received a Cue", e2e::seconds(30)) ||
      !master.panel.WaitLine(1, kMainStatus, e2e::seconds(30))) {
    std::fprintf(stderr, "the slave did not follow the master's locate\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  bench::ReadOptionsOrExit(argc, argv, {{"--runs", &runs, 1}}, "[--runs N]");
  std::string const root = bench::MakeMachineRoot();
  if (root.empty()) return 1;
  std::string const a = root + "/master";
  std::string const b = root + "/slave";
  for (std::string const& boot : {a, b})
    std::filesystem::create_directories(boot + "/home/config/settings");
  std::ofstream(a + "/home/config/settings/machine.ini")
      << e2e::MachineIni("counter", "null", "2G") + "[link]\nline = pty\n";
  std::ofstream(b + "/home/config/settings/machine.ini")
      << e2e::MachineIni("counter", "null", "1G") + "[link]\nline = " + a + "/run/link0\n";

  int status = 0;
  {
    Unit master(a, {"/MLCDB1"});
    Unit slave(b, {});
    if (!LinkUp(master, slave)) {
      status = 1;
    } else {
      std::regex const chosen("MVLNK: PLAY at ([0-9a-f]{6}) start ([0-9a-f]{6})");
      std::regex const armed("MVLNK: PLAY start ([0-9a-f]+), (-?[0-9]+) samples ahead");
      std::vector<long> ready, audible;
      int late = 0, lost = 0, repressed = 0, unstopped = 0;
      for (int run = 0; run < runs; ++run) {
        size_t const m0 = master.program.Output().size();
        size_t const s0 = slave.program.Output().size();
        std::smatch mm, sm;
        std::string mlog, slog;
        // Only from the main screen at the song's start; a key can still
        // go unread while the master's controller waits for its slaves,
        // so PLAY is pressed again when the master chose no start.
        e2e::WaitUntil(
            [&] {
              return master.panel.Line(1) == kMainStatus &&
                     master.panel.Line(0).rfind("00:00:00:00", 0) == 0;
            },
            e2e::seconds(20));
        int presses = 0;
        while (presses < 3 && !std::regex_search(master.Since(m0), chosen)) {
          ++presses;
          master.panel.Key(kPlay);
          e2e::WaitUntil([&] { return std::regex_search(master.Since(m0), chosen); },
                         e2e::seconds(3));
        }
        repressed += presses > 1 ? 1 : 0;
        bool const seen = e2e::WaitUntil(
            [&] {
              mlog = master.Since(m0);
              slog = slave.Since(s0);
              return std::regex_search(mlog, mm, chosen) && std::regex_search(slog, sm, armed);
            },
            e2e::seconds(10));
        if (seen) {
          unsigned long const at = std::stoul(mm[1].str(), nullptr, 16);
          unsigned long const start = std::stoul(mm[2].str(), nullptr, 16);
          long const ahead = std::stol(sm[2].str());
          // The slave's counter runs by its realign bias from the master's:
          // its start count is the master's moved by the bias, so its
          // engine held the start at the master's start - ahead.
          long const chosenAhead = Subtract(start, at);
          ready.push_back(chosenAhead - ahead);
          audible.push_back(chosenAhead - std::min(ahead, 0L));
          if (ahead < 0) ++late;
        } else {
          ++lost;
          std::fprintf(stderr, "run %d: no start seen %s\n%s\n", run + 1,
                       master.panel.Seen().c_str(), master.Since(m0).c_str());
        }
        e2e::WaitUntil([] { return false; }, std::chrono::milliseconds(300));
        size_t const s1 = slave.program.Output().size();
        master.panel.Key(kStop);
        if (!e2e::WaitUntil([&] { return Has(slave.Since(s1), "Received a Synchronous Stop"); },
                            e2e::seconds(10)) ||
            !e2e::WaitUntil([&] { return master.panel.Line(1) == kMainStatus; },
                            e2e::seconds(20))) {
          // A packet lost on a loaded line: stopped again, the run counted
          // as lost.
          std::fprintf(stderr, "run %d: the link did not stop %s\n", run + 1,
                       master.panel.Seen().c_str());
          ++unstopped;
          master.panel.Key(kStop);
          master.panel.WaitLine(1, kMainStatus, e2e::seconds(20));
        }
        // Each run starts from the song's start, once the slaves have cued.
        size_t const s2 = slave.program.Output().size();
        master.panel.Kp4(11, 0);
        e2e::WaitUntil([&] { return Has(slave.Since(s2), "MVLNK: Received a Cue"); },
                       e2e::seconds(10));
        master.panel.WaitLine(1, kMainStatus, e2e::seconds(20));
      }
      std::printf("PLAY on the master to the slave's start, %zu of %d runs, at %ld Hz\n",
                  ready.size(), runs, kRate);
      Report("master's PLAY to the slave's engine holding it", ready);
      Report("master's PLAY to the slave's audible start", audible);
      std::printf("headroom (sample rate / 10): %ld samples (%.1f ms)\n", kHeadroom,
                  1000.0 * kHeadroom / kRate);
      long const over =
          std::count_if(ready.begin(), ready.end(), [](long d) { return d > kHeadroom; });
      std::printf("runs whose start took longer than the headroom to reach the slave: %ld (%s)\n",
                  over, over == 0 ? "none exceeded it" : "EXCEEDED");
      std::printf("runs in which the slave's engine had the start after its count: %d\n", late);
      if (repressed > 0) std::printf("runs whose PLAY key was pressed again: %d\n", repressed);
      if (unstopped > 0) std::printf("runs the slave did not stop with: %d\n", unstopped);
      if (lost > 0 || unstopped > 0) {
        std::printf("runs without both lines: %d\n", lost);
        status = 1;
      }
    }
    slave.program.Quit();
    master.program.Quit();
  }
  bench::RemoveMachineRoot(root);
  return status;
}
