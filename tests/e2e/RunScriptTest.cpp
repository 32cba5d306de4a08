// ./run as a new user types it, on the tree these tests were built in: it
// builds the program it starts and nothing else (the tests and benchmarks
// are ./test's), then runs it with the user's arguments. The build tool is
// seen through a stand-in first in the PATH that records its arguments and
// hands them on to the real one, a build as a dry run: the program is built
// already (these tests depend on it), and other tests start it meanwhile,
// so nothing here may relink it or write the build's records.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/e2e/AudioDisk.h"
#include "tests/support/TempMachineRoot.h"
#include "MorvuTestPaths.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(RunScriptTest, RunBuildsOnlyTheRecorderAndHandsItTheArguments) {
  testsupport::TempMachineRoot temp;
  ASSERT_TRUE(temp.Make("e2e-run"));
  ToolResult const real = RunTool({"sh", "-c", "command -v cmake"});
  ASSERT_EQ(real.status, 0) << real.out;
  std::string const cmake = real.out.substr(0, real.out.find('\n'));
  std::string const bin = temp.Path("bin"), calls = temp.Path("cmake-calls");
  fs::create_directories(bin);
  std::ofstream(bin + "/cmake") << "#!/bin/sh\n"
                                << "printf '%s\\n' \"$*\" >> '" << calls << "'\n"
                                << "if [ \"$1\" = --build ]; then exec '" << cmake
                                << "' \"$@\" -- -n; fi\n"
                                << "exec '" << cmake << "' \"$@\"\n";
  ::chmod((bin + "/cmake").c_str(), 0755);
  setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
  setenv("MORVU_BUILD_DIR", MORVU_BINARY_DIR, 1);
  setenv("MORVU_JOBS", "1", 1);
  std::string const boot = temp.Path("boot");
  setenv("MORVU_BOOT", boot.c_str(), 1);

  ToolResult const run = RunTool({std::string(MORVU_SOURCE_DIR) + "/run", "--version"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Morvu24 v"), std::string::npos) << run.out;

  std::ifstream in(calls);
  std::string const seen((std::istreambuf_iterator<char>(in)), {});
  // The tree is configured already: one build, of the recorder and the
  // programs it starts for a network drive.
  EXPECT_EQ(seen, "--build " + std::string(MORVU_BINARY_DIR) +
                      " -j1 --target Morvu24 remfold_mount remfold_server remfold_quit_server\n");
  // --version does not make the machine root.
  EXPECT_FALSE(fs::exists(boot));
  temp.Remove();
}

}  // namespace
}  // namespace e2e
