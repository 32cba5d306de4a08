/*
 * Checks that the roster starts programs, finds running ones by path and refuses bad launches. The
 * fixture writes a small shell script into a temporary machine root; the script blocks on a fifo,
 * so it stays alive until the test writes a line to it. One test launches the script through the
 * roster and another starts it directly, and both then call Release and check that the roster no
 * longer reports it. A test that starts the script must release it, or it goes on waiting.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/app/Roster.h"
#include "platform/exec/CommandRunner.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class RosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("roster", "boot"));
    std::filesystem::create_directories(machine.root + "/home/morvu");
    // Blocks until its fifo is written, so the test decides when it ends.
    std::string script = machine.root + "/home/morvu/waiter";
    // The temporary stream closes the file at the end of this statement, before the script is made
    // executable and run.
    std::ofstream(script) << "#!/bin/sh\nread line < \"$1\"\n";
    chmod(script.c_str(), 0755);
    fifo = machine.temp + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  }
  void TearDown() override { machine.Remove(); }

  void Release() {
    // Opening a fifo for writing blocks until a reader has it open, so this also waits for the
    // script to get as far as its read.
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x\n", 2), 2);
    close(fd);
  }

  // The program's end is an event outside this process: wait for it, bounded.
  static bool EndsWithin(const char* program, int seconds) {
    // The steady clock keeps the limit right when the system time is changed.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (be_roster->IsRunning(program)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  testsupport::TempMachineRoot machine;
  std::string fifo;
};

TEST_F(RosterTest, LaunchedProgramRunsUntilItEnds) {
  const char* program = "/boot/home/morvu/waiter";
  EXPECT_FALSE(be_roster->IsRunning(program));
  EXPECT_LT(be_roster->TeamFor(program), 0);
  const char* args[] = {fifo.c_str()};
  // Starts as an invalid id, so the check below shows that Launch filled it in.
  team_id team = -1;
  ASSERT_EQ(be_roster->Launch(program, 1, args, &team), B_OK);
  EXPECT_GT(team, 0);
  EXPECT_TRUE(be_roster->IsRunning(program));
  EXPECT_EQ(be_roster->TeamFor(program), team);
  entry_ref ref;
  ASSERT_EQ(get_ref_for_path(program, &ref), B_OK);
  EXPECT_TRUE(be_roster->IsRunning(&ref));
  Release();
  EXPECT_TRUE(EndsWithin(program, 10));
  EXPECT_LT(be_roster->TeamFor(&ref), 0);
}

TEST_F(RosterTest, ProgramsStartedElsewhereAreFoundInProc) {
  const char* program = "/boot/home/morvu/waiter";
  platform::Command command(program);
  command.Arg(fifo);
  auto child = platform::CommandRunner::Start(command);
  ASSERT_NE(child, nullptr);
  // Not launched by the roster: found by its command line.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!be_roster->IsRunning(program) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(be_roster->TeamFor(program), child->Pid());
  Release();
  // Reaps the child, so its end is certain and the next check needs no polling.
  child->Wait();
  EXPECT_FALSE(be_roster->IsRunning(program));
}

TEST_F(RosterTest, BadLaunchesAreRefused) {
  // An arbitrary value that a refused launch must leave alone.
  team_id team = 77;
  EXPECT_EQ(be_roster->Launch("/boot/beos/bin/mountvolume", 0, nullptr, &team),
            B_LAUNCH_FAILED_APP_NOT_FOUND);
  EXPECT_EQ(team, 77);
  // The casts choose between the path and entry_ref overloads; a bare nullptr would be ambiguous.
  EXPECT_EQ(be_roster->Launch(static_cast<const char*>(nullptr), 0, nullptr), B_BAD_VALUE);
  EXPECT_EQ(be_roster->Launch(static_cast<const entry_ref*>(nullptr), 0, nullptr), B_BAD_VALUE);
  // One argument is announced but no array is given.
  EXPECT_EQ(be_roster->Launch("/boot/home/morvu/waiter", 1, nullptr), B_BAD_VALUE);
  EXPECT_FALSE(be_roster->IsRunning("/boot/beos/bin/mountvolume"));
  EXPECT_FALSE(be_roster->IsRunning(static_cast<const char*>(nullptr)));
}

}  // namespace
