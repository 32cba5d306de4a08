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

#include "app/tests/ProgramChild.h"
#include "tests/support/TempMachineRoot.h"
#include "MorvuTestPaths.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using Morvu24Child = apptest::ProgramChild;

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
