// The recorder program as a child process: it starts the runtime in a
// private machine root, and a quit request (Ctrl-C or SIGTERM) shuts it down
// in order and ends it with status 0.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildEnvironment.h"
#include "tests/support/TempMachineRoot.h"
#include "MorvuTestPaths.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class Morvu24Child {
 public:
  // With typing, standard input is a pipe the test types into (Type).
  explicit Morvu24Child(std::string const& boot, bool typing = false) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    int in[2] = {-1, -1};
    if (typing && pipe2(in, O_CLOEXEC) != 0) return;
    // No window: the test's own display, if it has one, is not the program's.
    // The log on standard error, beside the terminal's picture.
    testsupport::ChildEnvironment env(
        {"MORVU_DISPLAY=headless", "MORVU_LOG=stderr", "MORVU_BOOT=" + boot});
    std::string program = std::string(MORVU_BINARY_DIR) + "/app/Morvu24";
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Not the test's terminal: the console would take it over.
    if (typing)
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.Get()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output = out[0];
    if (typing) {
      close(in[0]);
      input = in[1];
    }
  }
  ~Morvu24Child() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
    if (input >= 0) close(input);
  }

  bool Type(std::string const& keys) {
    return input >= 0 &&
           write(input, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  bool Started() const { return pid > 0; }

  // Reads the output until it holds text or the real-time bound passes.
  bool WaitFor(std::string const& text, std::chrono::seconds bound) {
    auto deadline = Clock::now() + bound;
    while (seen.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  // The exit status, once the program has ended within the bound (its
  // output read to the end); -1 when it did not end by itself.
  int WaitExit(std::chrono::seconds bound) {
    auto deadline = Clock::now() + bound;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return -1;
      if (!ReadSome(static_cast<int>(left.count()))) break;  // end of output
    }
    while (Clock::now() < deadline) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      poll(nullptr, 0, 10);
    }
    return -1;
  }

  pid_t pid = -1;
  std::string seen;

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{output, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t n = read(output, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    return true;
  }

  int output = -1;
  int input = -1;
  bool ended = false;
};

std::string LogFilesText(std::string const& boot) {
  std::string all;
  for (auto const& e : fs::recursive_directory_iterator(boot))
    if (e.is_regular_file() && e.path().parent_path().filename() == "Debug Logs") {
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
  return all;
}

// The paths of the log's lines "<before><drive or volume>:<path><after>".
std::vector<std::string> RecordPaths(std::string const& out, std::string const& before,
                                     std::string const& after) {
  std::vector<std::string> paths;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    size_t const at = line.find(": " + before);
    if (at == std::string::npos) continue;
    size_t const colon = line.find(':', at + 2 + before.size());
    size_t const end = after.empty() ? line.size() : line.find(after, colon);
    if (colon == std::string::npos || end == std::string::npos) continue;
    paths.push_back(line.substr(colon + 1, end - colon - 1));
  }
  return paths;
}

// Ctrl-C, SIGTERM, then Ctrl-C typed into a pipe (a program typing the
// keys), on the same machine: each shuts down in order with status 0. The start-up reads the
// preferences on the controller task, then mounts the audio disks and goes to the current project;
// the shut-down saves through the controller while it still runs; and what the first run saved
// (nothing changed), the second run loads.
TEST(Morvu24ProgramTest, AQuitRequestShutsDownInOrderAndTheNextStartLoadsTheRecordsItSaved) {
  struct Case {
    int signal;  // 0: Ctrl-C typed on standard input
    char const* word;
  };
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("main"));
  std::string const boot = machine.root;
  std::string runs[3];
  int run = 0;
  for (Case c : {Case{SIGINT, "Ctrl-C"}, Case{SIGTERM, "SIGTERM"}, Case{0, "Ctrl-C in a pipe"}}) {
    SCOPED_TRACE(c.word);
    Morvu24Child child(boot, c.signal == 0);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("Morvu24 started", std::chrono::seconds(20))) << child.seen;
    // The start-up check mounts on the dialog task, after the tasks are up.
    ASSERT_TRUE(child.WaitFor("]: Mount\n", std::chrono::seconds(20))) << child.seen;
    if (c.signal != 0)
      ASSERT_EQ(kill(child.pid, c.signal), 0);
    else
      ASSERT_TRUE(child.Type("\x03"));
    ASSERT_EQ(child.WaitExit(std::chrono::seconds(20)), 0) << child.seen;

    std::string const out = child.seen;
    runs[run++] = out;
    size_t const quit = out.find("Quit:\tprepare track manager to unmount everthing");
    size_t const down = out.find("Shutdown the system");
    size_t const stopping = out.find("Stopping TMR:RTXTimer TID=");
    size_t const stopped = out.find("Stopped everything.");
    size_t const ended = out.find("Morvu24 ended.");
    ASSERT_NE(quit, std::string::npos) << out;
    ASSERT_NE(stopping, std::string::npos) << out;
    ASSERT_NE(stopped, std::string::npos) << out;
    ASSERT_NE(ended, std::string::npos) << out;
    ASSERT_NE(down, std::string::npos) << out;
    EXPECT_LT(quit, down);
    EXPECT_LT(down, stopping);
    EXPECT_LT(stopping, stopped);
    EXPECT_LT(stopped, ended);
    // The clock driver was there: the timer task ran on it.
    EXPECT_EQ(out.find("Error opening the RTC timer"), std::string::npos) << out;
    // The remote bus ends quietly.
    EXPECT_EQ(out.find("RTXTask::Start"), std::string::npos) << out;

    // The preferences were applied before the tasks were up; the start-up
    // check asked the mount after them, before the shut-down.
    size_t const started = out.find("Morvu24 started");
    size_t const prefs = out.find("]: Initial disk config = ");
    size_t const mount = out.find("]: Mount\n");
    ASSERT_NE(prefs, std::string::npos) << out;
    ASSERT_NE(mount, std::string::npos) << out;
    EXPECT_LT(prefs, started);
    EXPECT_LT(started, mount);
    EXPECT_LT(mount, quit);
    // The shut-down's save and unmount ran on the controller before the tasks ended.
    size_t const sync = out.find("]: Sync: sync", quit);
    ASSERT_NE(sync, std::string::npos) << out;
    EXPECT_LT(sync, down);

    // The run's log file holds the same start and shut-down.
    std::string const log = LogFilesText(boot);
    EXPECT_NE(log.find("Morvu24 started, machine root " + boot), std::string::npos) << log;
    EXPECT_NE(log.find("Stopped everything."), std::string::npos) << log;
  }

  std::vector<std::string> const saved = RecordPaths(runs[0], "Saving ", " ...");
  if (saved.empty()) {
    // The engine reports no volume for the records yet: nothing can be
    // saved, and the start-up says so.
    EXPECT_NE(runs[0].find("Prefs not loaded since no volume is mounted"), std::string::npos)
        << runs[0];
    EXPECT_NE(runs[0].find("Start-up: no audio disks mounted"), std::string::npos) << runs[0];
    std::printf("note: the engine reports no volume for the records; none was saved\n");
  } else {
    std::vector<std::string> const loaded = RecordPaths(runs[1], "Loaded ", "");
    for (std::string const& path : saved)
      EXPECT_NE(std::find(loaded.begin(), loaded.end(), path), loaded.end())
          << path << " saved but not loaded:\n"
          << runs[1] << "\nFIRST RUN\n"
          << runs[0];
    EXPECT_EQ(runs[1].find("Default preferences assumed."), std::string::npos) << runs[1];
    EXPECT_EQ(runs[1].find("Prefs not loaded since no volume is mounted"), std::string::npos)
        << runs[1];
    EXPECT_EQ(runs[1].find("Start-up: can't load project"), std::string::npos) << runs[1];
  }
  machine.Remove();
}

}  // namespace

namespace {

// A damaged settings file does not stop the program: it is logged, kept
// beside the new one, and the program starts on the defaults.
TEST(Morvu24ProgramTest, ADamagedSettingsFileIsKeptAsideAndTheProgramStartsOnDefaults) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("main"));
  std::string const prefs = "home/config/settings/Morvu24_prefs";
  machine.WriteFile(prefs, "MFM1 not really");
  {
    Morvu24Child child(machine.root);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("Morvu24 started", std::chrono::seconds(20))) << child.seen;
    EXPECT_NE(child.seen.find("Morvu24_prefs: init check failed (bad length)"), std::string::npos)
        << child.seen;
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.WaitExit(std::chrono::seconds(20)), 0) << child.seen;
  }
  EXPECT_EQ(machine.ReadFile(prefs + ".damaged"), "MFM1 not really");
  std::string const fresh = machine.ReadFile(prefs);
  EXPECT_EQ(fresh.substr(0, 4), "MFM1");
  EXPECT_NE(fresh.find("DVDCD_fifosize"), std::string::npos);
  machine.Remove();
}

}  // namespace

namespace {

// A quit request that comes while the start-up runs is taken once it is
// complete: the same ordered shut-down, status 0.
TEST(Morvu24ProgramTest, ASIGTERMDuringTheStartUpShutsDownInOrderOnceItIsComplete) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("term"));
  for (char const* moment : {"MORVU 24: v", "T31: Loading", "Get simple port"}) {
    SCOPED_TRACE(moment);
    Morvu24Child child(machine.root);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(moment, std::chrono::seconds(30))) << child.seen;
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.WaitExit(std::chrono::seconds(30)), 0) << child.seen;
    std::string const& out = child.seen;
    size_t const started = out.find("Morvu24 started");
    size_t const down = out.find("Shutdown the system");
    ASSERT_NE(started, std::string::npos) << out;
    ASSERT_NE(down, std::string::npos) << out;
    EXPECT_LT(started, down);
    EXPECT_NE(out.find("Morvu24 ended.", down), std::string::npos) << out;
  }
  machine.Remove();
}

// kill -9 at any moment of the start-up leaves nothing that stops the next
// start: each run is killed at a later step of its start-up (so each also
// shows the kill before it did not get in the way that far), and a last run
// starts completely and quits in order.
TEST(Morvu24ProgramTest, AKillAtAnyMomentOfTheStartUpLeavesNothingThatStopsTheNextStart) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("kill"));
  // Moments that the output shows within a millisecond of each other are one
  // moment: one of them is enough.
  char const* const moments[] = {
      "",                  // at once
      "Logging debug to",  // settings written back, the runtime's log begun
      "T31: Loading",      // the boards' firmware
      "XLNX: Downloading",
      "Get simple port",  // the hardware up, the serial ports and the tasks
      "]: Mount\n",       // the records being read and written
      "Morvu24 started",
  };
  for (char const* moment : moments) {
    SCOPED_TRACE(moment);
    Morvu24Child child(machine.root);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(moment, std::chrono::seconds(30))) << child.seen;
    ASSERT_EQ(kill(child.pid, SIGKILL), 0);
    EXPECT_EQ(child.WaitExit(std::chrono::seconds(20)), -1);  // killed, no exit status
  }
  {
    Morvu24Child child(machine.root);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("Morvu24 started", std::chrono::seconds(30))) << child.seen;
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.WaitExit(std::chrono::seconds(20)), 0) << child.seen;
    EXPECT_NE(child.seen.find("MORVU Hardware Init successful"), std::string::npos) << child.seen;
    EXPECT_EQ(child.seen.find("init check failed"), std::string::npos) << child.seen;
    EXPECT_NE(child.seen.find("Morvu24 ended."), std::string::npos) << child.seen;
  }
  machine.Remove();
}

}  // namespace
