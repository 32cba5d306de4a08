// Every program the build makes answers --help with its usage and status 0,
// and an unknown option with the usage on standard error and status 2, and
// touches nothing in either case: no machine root, no runtime folder, no
// file in its working folder, no process left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MorvuTestPaths.h"
#include "tests/support/ChildEnvironment.h"
#include "tests/support/ProcFile.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace program_options_test {

namespace {

using testsupport::ReadAll;

namespace fs = std::filesystem;

struct Ran {
  int status = -1;  // -1: still running at the deadline (then killed)
  std::string out;
  std::string err;
};

class ProgramOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.Make("options"));
    fs::create_directories(temp.Path("cwd"));
  }
  void TearDown() override { temp.Remove(); }

  // The program with one argument, in an empty folder, with a machine root
  // and a runtime folder that do not exist.
  Ran Run(std::string const& program, std::string const& argument) {
    testsupport::ChildEnvironment env({"MORVU_BOOT=" + temp.Path("boot"),
                                       "MORVU_RUNTIME_DIR=" + temp.Path("runtime"),
                                       "MORVU_DISPLAY=headless"});
    std::string const out = temp.Path("out.txt"), err = temp.Path("err.txt");
    std::string const cwd = temp.Path("cwd");
    pid_t const child = fork();
    if (child == 0) {
      FILE* o = std::fopen(out.c_str(), "w");
      FILE* e = std::fopen(err.c_str(), "w");
      FILE* in = std::fopen("/dev/null", "r");
      if (o == nullptr || e == nullptr || in == nullptr || chdir(cwd.c_str()) != 0) _exit(126);
      dup2(fileno(o), STDOUT_FILENO);
      dup2(fileno(e), STDERR_FILENO);
      dup2(fileno(in), STDIN_FILENO);
      setpgid(0, 0);
      char const* argv[] = {program.c_str(), argument.c_str(), nullptr};
      execve(program.c_str(), const_cast<char**>(argv), env.Get());
      _exit(127);
    }
    Ran ran;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int wstatus = 0;
    // Its end is waited for without reaping it: until it is reaped its pid,
    // and so its group's id, cannot be another program's.
    auto const ended = [&] {
      siginfo_t info{};
      return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
             info.si_pid == child;
    };
    while (!ended()) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, &wstatus, 0);
        ran.status = -1;
        ran.out = ReadAll(out);
        ran.err = ReadAll(err);
        return ran;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Anything it started would still be in its group.
    EXPECT_TRUE(testsupport::GroupMembers(child).empty())
        << program << " " << argument << " left a process behind";
    kill(-child, SIGKILL);
    waitpid(child, &wstatus, 0);
    ran.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    ran.out = ReadAll(out);
    ran.err = ReadAll(err);
    fs::remove(out);
    fs::remove(err);
    return ran;
  }
  // What the run left: names below the test's folder but the working folder.
  std::vector<std::string> Left() {
    std::vector<std::string> left;
    for (auto const& e : fs::recursive_directory_iterator(temp.temp))
      if (e.path() != temp.Path("cwd")) left.push_back(e.path().string());
    return left;
  }

  testsupport::TempMachineRoot temp;
};

}  // namespace

TEST_F(ProgramOptionsTest, EveryProgramAnswersHelpAndRefusesAnUnknownOptionTouchingNothing) {
  struct Program {
    char const* path;   // below the build folder
    char const* usage;  // how its usage begins
  };
  Program const programs[] = {
      {"app/Morvu24", "Usage: Morvu24 "},
      {"app/pellow", "Usage: pellow\n"},
      {"app/remfold_server", "Usage: remfold_server\n"},
      {"app/remfold_quit_server", "Usage: remfold_quit_server [PID]\n"},
      {"app/remfold_mount", "Usage: remfold_mount DIRECTORY ADDRESS USER PASSWORD"},
      {"app/MorvuCheck", "Usage: MorvuCheck [CPU-MHZ [RAM-MB [ARCHIVE-GB]]]\n"},
      {"app/MorvuReset", "Usage: MorvuReset [LINE1 [LINE2 [0]]]\n"},
      {"app/Vantle", "Usage: Vantle PATH\n"},
      {"sim/tools/link_hub", "Usage: link_hub PATH PATH [PATH...]\n"},
      {"sim/tools/gfx_skin", "Usage: gfx_skin FOLDER\n"},
      {"sim/tools/t31_firmware", "Usage: t31_firmware FOLDER\n"},
  };
  for (Program const& p : programs) {
    std::string const program = std::string(MORVU_BINARY_DIR "/") + p.path;
    std::string const name = fs::path(program).filename().string();
    SCOPED_TRACE(name);
    Ran const help = Run(program, "--help");
    EXPECT_EQ(help.status, 0) << help.out << help.err;
    EXPECT_EQ(help.out.rfind(p.usage, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--help"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    Ran const refused = Run(program, "--no-such-option");
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind(name + ": unknown ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("\"--no-such-option\"\n" + help.out), std::string::npos)
        << refused.err;

    EXPECT_EQ(Left(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(temp.Path("cwd")));
  }
  // Whatever else lies executable beside the programs (the filter add-on,
  // a shared object) would be taken for one of them.
  for (auto const& e : fs::directory_iterator(MORVU_BINARY_DIR "/app")) {
    if (!e.is_regular_file() ||
        (e.status().permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                     fs::perms::others_exec)) == fs::perms::none)
      continue;
    std::string const name = "app/" + e.path().filename().string();
    EXPECT_TRUE(std::any_of(std::begin(programs), std::end(programs),
                            [&](Program const& p) { return name == p.path; }))
        << name << " is executable but no program";
  }
}

}  // namespace program_options_test
