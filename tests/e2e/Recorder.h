// The real recorder program, started in a private machine root and driven
// only from the outside: the front panel on the remote bus (the machine's
// `panel = pty` line, served here by a simulated panel linked to
// $MORVU_BOOT/run/rbus0), the keyboard emulation on standard input, and the
// machine's files read back with outside tools. Every wait is for a state
// with a real-time bound, never a sleep.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/HostSchedule.h"
#include "platform/kernel/OS.h"
#include "sim/panel/Panel.h"
#include "tests/support/ChildEnvironment.h"
#include "tests/support/Stacks.h"
#include "MorvuTestPaths.h"
#include "tests/support/Bytes.h"
#include "tests/support/ReadTwo.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Waits until pred holds, at most `bound` of real time; polls every 5 ms.
// How many times slower than a plain build the recorder runs here: a
// sanitizer build sets MORVU_TEST_SLOWDOWN (scripts/sanitize), so that a
// wait's bound still means "it did not happen", not "it was slow".
inline int TestSlowdown() {
  static int const factor = [] {
    char const* env = std::getenv("MORVU_TEST_SLOWDOWN");
    int const n = env != nullptr ? std::atoi(env) : 1;
    return n >= 1 && n <= 50 ? n : 1;
  }();
  return factor;
}

inline bool WaitUntil(std::function<bool()> const& pred, Clock::duration bound) {
  auto const deadline = Clock::now() + bound * TestSlowdown();
  while (!pred()) {
    if (Clock::now() >= deadline) return pred();
    ::poll(nullptr, 0, 5);
  }
  return true;
}

// The machine.ini of the tests: the default machine with the panel left to
// the test and the output written to WAV files (one per channel); `disk`
// is the audio disk's size.
inline std::string MachineIni(std::string const& input = "counter",
                              std::string const& output = "wav:out.wav",
                              std::string const& disk = "8G") {
  return "[scsi]\nid0 = disk:audio0.img," + disk +
         "\n"
         "[board]\ncards = 1\nmodel = standard\npreloaded = no\nrate = 48000\n"
         "[sync]\ncard = spc\n"
         "[panel]\npanel = pty\n"
         "[ide]\nmaster = system:system0.img,2G\n"
         "[audio]\ninput = " +
         input + "\noutput = " + output + "\n";
}

// The machine.ini with one more drive line in its [scsi] section
// ("id4 = tape:backup.tap,2G").
inline std::string WithDrive(std::string ini, std::string const& drive) {
  ini.replace(ini.find("\n"), 1, "\n" + drive + "\n");
  return ini;
}

// The program as a child: its output collected on a thread of its own (so
// the program never blocks on a full pipe), its standard input a pipe. The
// debug log comes on its standard error (MORVU_LOG=stderr), with its
// standard output unless they are kept apart (Log() then holds the log).
class Program {
 public:
  enum class Streams { kMerged, kSeparate };
  explicit Program(std::string const& boot, std::vector<std::string> args = {},
                   Streams streams = Streams::kMerged) {
    int out[2], in[2], err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (streams == Streams::kSeparate && pipe2(err, O_CLOEXEC) != 0) return;
    // A recorder killed (or crashed) on this root left its panel link: it
    // names a pseudo-terminal that is gone or, its number reused, another
    // program's, and the panel would take it for this start's.
    std::error_code ignored;
    std::filesystem::remove(boot + "/run/rbus0", ignored);
    testsupport::ChildEnvironment env(
        {"MORVU_DISPLAY=headless", "MORVU_BOOT=" + boot, "MORVU_LOG=stderr"});
    std::string program = MORVU_BINARY_DIR "/app/Morvu24";
    std::vector<char*> argv = {program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1] >= 0 ? err[1] : out[1], 2);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.Get()) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    input = in[1];
    output = out[0];
    reader = std::thread([this] { Read(output, seen); });
    if (err[1] >= 0) {
      ::close(err[1]);
      errors = err[0];
      logReader = std::thread([this] { Read(errors, log); });
    }
  }
  ~Program() {
    if (pid > 0 && !ended) {
      // A test that failed while the program still ran: where it stood.
      if (testsupport::currentTestFailed && testsupport::currentTestFailed()) {
        fprintf(stderr, "*** the recorder (pid %d) still ran at the failure; its threads:\n",
                static_cast<int>(pid));
        testsupport::ShowStacks(pid);
      }
      Kill();
    }
    if (input >= 0) ::close(input);
    if (reader.joinable()) reader.join();
    if (logReader.joinable()) logReader.join();
    if (output >= 0) ::close(output);
    if (errors >= 0) ::close(errors);
  }
  Program(Program const&) = delete;
  Program& operator=(Program const&) = delete;

  bool Started() const { return pid > 0; }
  pid_t Pid() const { return pid; }
  std::string Output() const {
    std::lock_guard<std::mutex> guard(lock);
    return seen;
  }
  bool Saw(std::string const& text) const { return Output().find(text) != std::string::npos; }
  // The log, when it is kept apart from the output.
  std::string Log() const {
    std::lock_guard<std::mutex> guard(lock);
    return log;
  }
  bool WaitFor(std::string const& text, Clock::duration bound) const {
    return WaitUntil([&] { return Saw(text); }, bound);
  }
  // Keys of the keyboard emulation, byte by byte.
  bool Type(std::string const& bytes) {
    return ::write(input, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Ctrl-C: the program shuts down in order. Its exit status, -1 when it
  // did not end within the bound.
  int Quit(Clock::duration bound = seconds(30)) {
    if (pid <= 0) return -1;
    if (!ended) ::kill(pid, SIGINT);  // once reaped, its pid may be another program's
    return WaitExit(bound);
  }
  // kill -9: nothing runs after it.
  void Kill() {
    if (pid <= 0 || ended) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ended = true;
  }
  int WaitExit(Clock::duration bound) {
    bool const done = WaitUntil(
        [&] {
          if (ended) return true;
          if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
          return ended;
        },
        bound);
    if (!done) return -1;
    if (reader.joinable()) reader.join();
    if (logReader.joinable()) logReader.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  void Read(int from, std::string& into) {
    char buf[8192];
    for (;;) {
      ssize_t const n = ::read(from, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard<std::mutex> guard(lock);
      into.append(buf, static_cast<size_t>(n));
    }
  }

  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int errors = -1;
  bool ended = false;
  int status = 0;  // its wait status, once ended
  mutable std::mutex lock;
  std::string seen;
  std::string log;
  std::thread reader;
  std::thread logReader;
};

// The front panel at the far end of the recorder's remote bus: a simulated
// panel whose line is joined byte for byte to the pseudo-terminal the
// recorder links at run/rbus0, as a cable would.
// The notice a mount with record recovery on shows, closed by any key.
constexpr char const* kRecoveryNotice[2] = {"RECORD RECOVERY ", "ENABLED!        "};

class FrontPanel {
 public:
  ~FrontPanel() { Disconnect(); }

  // Waits for the link, then serves the line.
  bool Connect(std::string const& boot, Clock::duration bound = seconds(20)) {
    if (!panel.Ok()) return false;
    std::string const link = boot + "/run/rbus0";
    if (!WaitUntil([&] { return std::filesystem::exists(link); }, bound)) return false;
    recorder = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ours = ::open(panel.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (recorder < 0 || ours < 0) return false;
    for (int fd : {recorder, ours}) {
      termios t{};
      if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
      }
    }
    panel.Start();
    running = true;
    cable = std::thread([this] { Carry(); });
    // A cable carries the bytes at once: at a real-time priority where the
    // test may take one, as the panel's own thread answers, so a loaded
    // host does not hold a poll past the recorder's reply time.
    auto const rt = platform::kernel::HostScheduleOf(B_REAL_TIME_PRIORITY);
    sched_param sp{};
    sp.sched_priority = rt.priority;
    pthread_setschedparam(cable.native_handle(), rt.policy, &sp);
    return true;
  }
  void Disconnect() {
    if (running.exchange(false) && cable.joinable()) cable.join();
    panel.Stop();
    for (int* fd : {&recorder, &ours})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }

  std::string Line(int row) const { return panel.LcdLine(row); }
  bool WaitLine(int row, std::string const& text, Clock::duration bound) const {
    return WaitUntil([&] { return Line(row) == text; }, bound);
  }
  bool WaitLineHas(int row, std::string const& text, Clock::duration bound) const {
    return WaitUntil([&] { return Line(row).find(text) != std::string::npos; }, bound);
  }
  // The text at a column of the row (the rest may blink, as a cursor does).
  // A screen's two lines come one after the other: a look at the second
  // right after the first showed waits for it too.
  bool WaitLineAt(int row, size_t column, std::string const& text,
                  Clock::duration bound = seconds(10)) const {
    return WaitUntil(
        [&] {
          std::string const line = Line(row);
          return line.size() >= column && line.compare(column, text.size(), text) == 0;
        },
        bound);
  }
  std::string Seen() const { return "[" + Line(0) + "|" + Line(1) + "]"; }

  // Holds a key until the recorder has polled the panel twice (so it has
  // read the press), then the same for the release.
  bool Press(unsigned code) { return panel.Press(code) && Polled(); }
  bool Release(unsigned code) { return panel.Release(code) && Polled(); }
  bool Key(unsigned code) { return Press(code) && Release(code); }
  // A KP-4 key by its place (device 0x90, key byte, bit).
  bool Kp4(int byte, int bit) {
    panel.SetKey(0x90, byte, bit, true);
    if (!Polled()) return false;
    panel.SetKey(0x90, byte, bit, false);
    return Polled();
  }
  bool Lamp(int byte, int bit) const { return panel.FrontPanelLamp(byte, bit); }
  bool Polled() {
    unsigned const before = panel.PollsAnswered(0xC0);
    return WaitUntil([&] { return panel.PollsAnswered(0xC0) >= before + 2; }, seconds(30));
  }

 private:
  void Carry() {
    testsupport::ReadTwo<512>(recorder, ours, running, [this](int i, char const* buf, ssize_t n) {
      int const to = i == 0 ? ours : recorder;
      for (ssize_t done = 0; done < n && running;) {
        ssize_t const w = ::write(to, buf + done, static_cast<size_t>(n - done));
        if (w > 0)
          done += w;
        else
          ::poll(nullptr, 0, 1);
      }
    });
  }

  sim::Panel panel;
  int recorder = -1;
  int ours = -1;
  std::atomic<bool> running{false};
  std::thread cable;
};

using testsupport::ReadAll;

// A key of the preferences file the recorder saved on its system disk
// ("Key=0000002a"): read, or set to a value (the next start reads it).
inline std::string PrefsValue(std::string const& boot, std::string const& key) {
  std::string const prefs = ReadAll(boot + "/PREFS.TXT");
  size_t const at = prefs.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  size_t const from = at + key.size() + 2;
  return prefs.substr(from, prefs.find_first_of("\r\n", from) - from);
}
inline bool SetPrefsValue(std::string const& boot, std::string const& key, unsigned value) {
  std::string prefs = ReadAll(boot + "/PREFS.TXT");
  std::string const old = PrefsValue(boot, key);
  size_t const at = prefs.find("\n" + key + "=");
  if (at == std::string::npos) return false;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", value);
  prefs.replace(at + key.size() + 2, old.size(), hex);
  std::ofstream out(boot + "/PREFS.TXT", std::ios::binary | std::ios::trunc);
  out << prefs;
  return static_cast<bool>(out);
}

// The program started once on the root, until it has written its
// preferences, then quit: PREFS.TXT can be edited for the next start.
inline bool WritePreferences(std::string const& boot) {
  // The panel on its line, as a machine with `panel = pty` needs it.
  Program first(boot);
  FrontPanel panel;
  if (!first.Started() || !panel.Connect(boot)) return false;
  if (!first.WaitFor("Morvu24 started", seconds(60))) return false;
  // Through the start-up check (to its end, or to the notice of the disk's
  // mount): a quit before that ends the start wherever it is, a blank
  // disk's first-use format done or not, its disk mounted (and so given its
  // notes folder at the quit) or not, which differs from run to run.
  if (!WaitUntil(
          [&] {
            return first.Saw("SystemCheckDialog: Startup complete!") ||
                   (panel.Line(0) == kRecoveryNotice[0] && panel.Line(1) == kRecoveryNotice[1]);
          },
          seconds(60)))
    return false;
  if (!WaitUntil([&] { return std::filesystem::exists(boot + "/PREFS.TXT"); }, seconds(30)))
    return false;
  return first.Quit() == 0;
}

// A flag of the stored preferences switched on for the next start.
// False when the program did not come up or the key is not there.
inline bool SwitchOnPreference(std::string const& boot, std::string const& key) {
  if (!WritePreferences(boot)) return false;
  return PrefsValue(boot, key) == "00000000" && SetPrefsValue(boot, key, 1);
}

}  // namespace e2e
