// What the program checks before it starts, seen from the outside: the
// command line (usage, --help, --version, a refused argument), a machine.ini
// it cannot read, and a machine root another recorder runs on. A start that
// is refused leaves the machine root as it found it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Recorder.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace e2e {
namespace {

using testsupport::ReadAll;

namespace fs = std::filesystem;

constexpr char kIni[] = "home/config/settings/machine.ini";

// Every entry below a folder with its kind, size and modification time.
std::map<std::string, std::string> Tree(std::string const& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  if (!fs::exists(root, ec)) return tree;
  for (auto const& e : fs::recursive_directory_iterator(root, ec)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    tree[fs::relative(e.path(), root).string()] =
        std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return tree;
}

class StartChecksTest : public MachineRootTest {
 protected:
  StartChecksTest() : MachineRootTest("e2e-start") {}
};

// The command line is read before anything else: help and version print and
// end, an argument the program does not take is refused with the usage and
// status 2, and none of them makes the machine root.
TEST_F(StartChecksTest, TheCommandLineIsCheckedBeforeTheMachineRootIsMade) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;
  };
  std::string const usage = "Usage: Morvu24";
  std::vector<Case> const cases = {
      {{"--help"}, 0, {usage, "MORVU_BOOT", "MORVU_DISPLAY", "machine.ini", "/GFXMODE"}},
      {{"--version"}, 0, {"Morvu24 v"}},
      {{"--verbose"}, 2, {"unknown argument \"--verbose\"", usage}},
      {{"machine.ini"}, 2, {"unknown argument \"machine.ini\"", usage}},
      {{"/RBUS", "/NOSUCHOPTION"}, 2, {"unknown argument \"/NOSUCHOPTION\""}},
      // The graphics mode is the first argument or none.
      {{"/RBUS", "/GFXMODE0"}, 2, {"unknown argument \"/GFXMODE0\""}},
      {{"--help", "--version"}, 2, {"unknown argument \"--help\""}},
  };
  std::string const boot = machine.Path("not-yet");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Program program(boot, c.args);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.WaitExit(seconds(30)), c.status) << program.Output();
    for (std::string const& text : c.says) EXPECT_TRUE(program.Saw(text)) << program.Output();
    EXPECT_FALSE(program.Saw("Morvu24 started")) << program.Output();
    EXPECT_FALSE(fs::exists(boot)) << program.Output();
  }
}

// A machine.ini line that cannot be read stops the start with the file and
// the line named, and nothing is made or changed below the root.
TEST_F(StartChecksTest, AMachineIniLineThatCannotBeReadStopsTheStartAndCreatesNothing) {
  struct Case {
    std::string ini;
    std::string says;
  };
  std::string const board = "[board]\ncards = 1\n";
  std::vector<Case> const cases = {
      {board + "[mixer]\nfaders = 24\n", "line 3: unknown section [mixer]"},
      {board + "colour = red\n", "line 3: unknown key \"colour\""},
      {"# the disks\n[scsi]\nid0 disk:audio0.img,8G\n", "line 3: expected KEY = VALUE"},
      {"[scsi]\nid0 = disk:../../outside.img,1G\n", "line 2: image \"../../outside.img\""},
      // A clock the recorder has no sample rate for.
      {board + "rate = 12345\n", "line 3: rate takes one of the recorder's sample rates"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.ini);
    machine.WriteFile(kIni, c.ini);
    std::map<std::string, std::string> const before = Tree(machine.root);
    Program program(machine.root);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.WaitExit(seconds(60)), 1) << program.Output();
    EXPECT_TRUE(program.Saw(machine.Path(kIni) + " " + c.says)) << program.Output();
    EXPECT_FALSE(program.Saw("Morvu24 started")) << program.Output();
    EXPECT_EQ(Tree(machine.root), before) << program.Output();
  }
}

// One recorder on a machine root: a second start is refused while the first
// runs and touches nothing of it; the lock goes with the first process, so
// after a kill -9 the next start runs.
TEST_F(StartChecksTest, ASecondRecorderOnTheSameMachineRootIsRefusedUntilTheFirstIsGone) {
  machine.WriteFile(kIni, MachineIni("counter", "null"));
  std::string const prefs = machine.Path("home/config/settings/Morvu24_prefs");
  {
    // A graphics mode and run-time options on the command line are taken.
    Program first(machine.root, {"/GFXMODE1", "/RBUS", "/DEBUG3"});
    ASSERT_TRUE(first.WaitFor("Morvu24 started", seconds(60))) << first.Output();
    std::string const settings = ReadAll(prefs);
    ASSERT_FALSE(settings.empty());
    std::string const logs = machine.Path("volumes/ARCHIVE/System Files/Debug Logs");
    std::map<std::string, std::string> const logsBefore = Tree(logs);
    std::map<std::string, std::string> const disksBefore = Tree(machine.Path("disks"));

    Program second(machine.root);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitExit(seconds(30)), 1) << second.Output();
    EXPECT_TRUE(
        second.Saw("Morvu24: the machine root " + machine.root + " is in use by another Morvu24"))
        << second.Output();
    EXPECT_FALSE(second.Saw("simulated machine")) << second.Output();
    // Its settings and logs were not touched, nor its disks created anew.
    EXPECT_EQ(ReadAll(prefs), settings);
    EXPECT_EQ(Tree(logs).size(), logsBefore.size());
    EXPECT_EQ(Tree(machine.Path("disks")).size(), disksBefore.size());
    first.Kill();
  }
  Program next(machine.root);
  ASSERT_TRUE(next.WaitFor("Morvu24 started", seconds(60))) << next.Output();
  EXPECT_EQ(next.Quit(), 0) << next.Output();
}

}  // namespace
}  // namespace e2e
