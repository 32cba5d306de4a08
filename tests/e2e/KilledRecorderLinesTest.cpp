// The lines a recorder publishes in its machine root (run/rbus0 for the
// front panel, run/link0 for the machine link) once it was killed: the
// kernel gives a freed pseudo-terminal's number to the next one opened
// anywhere on the host, so a link left behind must not lead into whatever
// program holds that number now (another recorder's line, another test's
// panel). The next start on the root links them anew.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"
#include "tests/support/Pty.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace killed_recorder_lines_test {
namespace {

namespace fsys = std::filesystem;

TEST(KilledRecorderLinesTest, ALinkLeftByAKilledRecorderLeadsNowhere) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("stale-lines"));
  machine.WriteFile("home/config/settings/machine.ini",
                    MachineIni("counter", "null") + "[link]\nline = pty\n");
  std::vector<std::string> const links = {machine.Path("run/rbus0"), machine.Path("run/link0")};
  std::vector<std::string> terminals;  // "/dev/pts/N" of each
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Started()) << s.program.Output();
    for (std::string const& link : links) {
      ASSERT_TRUE(WaitUntil([&] { return fsys::is_symlink(link); }, seconds(20))) << link;
      std::string const target = fsys::read_symlink(link).string();
      size_t const at = target.find("/dev/pts/");
      ASSERT_NE(at, std::string::npos) << target;
      terminals.push_back(target.substr(at));
    }
    s.program.Kill();
    s.panel.Disconnect();
  }
  // Terminals opened until this test holds the freed numbers (another
  // program may take one first: the links must not reach it either).
  std::vector<std::unique_ptr<PtyPair>> held;
  auto heldAll = [&] {
    for (std::string const& t : terminals) {
      bool found = false;
      for (auto const& p : held) found = found || p->SlavePath() == t;
      if (!found) return false;
    }
    return true;
  };
  for (int i = 0; i < 64 && !heldAll(); ++i) {
    held.push_back(std::make_unique<PtyPair>());
    ASSERT_TRUE(held.back()->Ok());
  }
  for (std::string const& link : links) {
    int const fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_LT(fd, 0) << link << " still leads to a terminal after its recorder was killed";
    if (fd >= 0) ::close(fd);
  }
  held.clear();
  // The next start links them anew, and its panel is the one reached.
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  machine.Remove();
}

}  // namespace
}  // namespace killed_recorder_lines_test
}  // namespace e2e
