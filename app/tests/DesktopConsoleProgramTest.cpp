// The recorder program without a display: the terminal shows the LCD copy
// whenever it changes, and what is typed on standard input is the remote's
// keys. A real start of the program in a private machine root.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/ProgramChild.h"
#include "tests/support/TempMachineRoot.h"

namespace {

// The LCD pictures printed so far (into a pipe, one line each:
// "|ROW 0|ROW 1|  lamps"), each as its two rows.
std::vector<std::pair<std::string, std::string>> Boxes(std::string const& seen) {
  std::vector<std::pair<std::string, std::string>> boxes;
  for (size_t at = 0; at < seen.size();) {
    size_t const end = seen.find('\n', at);
    if (end == std::string::npos) break;
    std::string const line = seen.substr(at, end - at);
    if (line.size() >= 35 && line[0] == '|' && line[17] == '|' && line[34] == '|')
      boxes.emplace_back(line.substr(1, 16), line.substr(18, 16));
    at = end + 1;
  }
  return boxes;
}

}  // namespace

TEST(DesktopConsoleProgramTest, TheTerminalShowsTheLcdAndTypedKeysAreTheRemotes) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("console"));
  apptest::ProgramChild child(machine.root, true);
  ASSERT_TRUE(child.Started());
  std::string const stopped = "00:00:00:00.00  ";
  // The main screen: the counter at zero on the first line, once the
  // start-up is complete (a key typed before the keyboard emulation runs
  // would be lost).
  ASSERT_TRUE(child.ReadUntil(
      [&] {
        auto const boxes = Boxes(child.seen);
        return !boxes.empty() && boxes.back().first == stopped &&
               child.seen.find("Morvu24 started") != std::string::npos;
      },
      std::chrono::seconds(60)))
      << child.seen;
  // The space bar is the remote's PLAY: the counter leaves zero. A start-up
  // message on the LCD takes the first key that comes (any key closes it).
  size_t const before = Boxes(child.seen).size();
  auto const moved = [&] {
    auto const boxes = Boxes(child.seen);
    for (size_t i = before; i < boxes.size(); i++)
      if (boxes[i].first != stopped && boxes[i].first.find(':') != std::string::npos) return true;
    return false;
  };
  bool played = false;
  for (int attempt = 0; attempt < 5 && !played; attempt++) {
    ASSERT_TRUE(child.Type(" "));
    played = child.ReadUntil(moved, std::chrono::seconds(5));
  }
  EXPECT_TRUE(played) << child.seen;
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  EXPECT_EQ(child.WaitExit(std::chrono::seconds(60)), 0) << child.seen;
  machine.Remove();
}
