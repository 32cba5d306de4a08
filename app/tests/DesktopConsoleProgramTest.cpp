// The recorder program without a display: the terminal shows the LCD copy
// whenever it changes, and what is typed on standard input is the remote's
// keys. A real start of the program in a private machine root.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ChildEnvironment.h"
#include "tests/support/TempMachineRoot.h"
#include "MorvuTestPaths.h"

namespace {

using Clock = std::chrono::steady_clock;

class HeadlessChild {
 public:
  explicit HeadlessChild(std::string const& boot) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    // The log on standard error, beside the terminal's picture.
    testsupport::ChildEnvironment env(
        {"MORVU_BOOT=" + boot, "MORVU_DISPLAY=headless", "MORVU_LOG=stderr"});
    std::string program = MORVU_BINARY_DIR "/app/Morvu24";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.Get()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input = in[1];
    output = out[0];
  }
  ~HeadlessChild() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (input >= 0) close(input);
    if (output >= 0) close(output);
  }
  bool Started() const { return pid > 0; }
  void Type(std::string const& bytes) {
    ASSERT_EQ(write(input, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The LCD pictures printed so far (into a pipe, one line each:
  // "|ROW 0|ROW 1|  lamps"), each as its two rows.
  std::vector<std::pair<std::string, std::string>> Boxes() const {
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
  // Reads until the predicate holds on the boxes or the real-time bound passes.
  template <class Pred>
  bool WaitFor(Pred pred, std::chrono::seconds bound) {
    auto const deadline = Clock::now() + bound;
    while (!pred(Boxes())) {
      auto const left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  int Terminate(std::chrono::seconds bound) {
    kill(pid, SIGTERM);
    auto const deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
      ReadSome(10);
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  std::string seen;

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{output, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t const n = read(output, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    return true;
  }
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  bool ended = false;
};

}  // namespace

TEST(DesktopConsoleProgramTest, TheTerminalShowsTheLcdAndTypedKeysAreTheRemotes) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("console"));
  HeadlessChild child(machine.root);
  ASSERT_TRUE(child.Started());
  std::string const stopped = "00:00:00:00.00  ";
  // The main screen: the counter at zero on the first line, once the
  // start-up is complete (a key typed before the keyboard emulation runs
  // would be lost).
  ASSERT_TRUE(child.WaitFor(
      [&](auto const& boxes) {
        return !boxes.empty() && boxes.back().first == stopped &&
               child.seen.find("Morvu24 started") != std::string::npos;
      },
      std::chrono::seconds(60)))
      << child.seen;
  // The space bar is the remote's PLAY: the counter leaves zero. A start-up
  // message on the LCD takes the first key that comes (any key closes it).
  size_t const before = child.Boxes().size();
  auto const moved = [&](auto const& boxes) {
    for (size_t i = before; i < boxes.size(); i++)
      if (boxes[i].first != stopped && boxes[i].first.find(':') != std::string::npos) return true;
    return false;
  };
  bool played = false;
  for (int attempt = 0; attempt < 5 && !played; attempt++) {
    child.Type(" ");
    played = child.WaitFor(moved, std::chrono::seconds(5));
  }
  EXPECT_TRUE(played) << child.seen;
  EXPECT_EQ(child.Terminate(std::chrono::seconds(60)), 0) << child.seen;
  machine.Remove();
}
