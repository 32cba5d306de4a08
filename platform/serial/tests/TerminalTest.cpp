// The console's key mode and input wait on a real pseudo-terminal.
#include "platform/serial/Terminal.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "tests/support/Pty.h"

namespace terminal_test {

// Checks key mode and the input wait on real descriptors: a pseudo-terminal where settings matter,
// plain pipes where a non-terminal or an end of input is needed. The slave's settings are read
// before, during and after a KeyMode's lifetime, so both the change and its undoing are seen from
// outside the class.
TEST(TerminalTest, KeyModeTakesAKeyAtATimeAndGivesTheSettingsBack) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  int const fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(platform::serial::IsTerminal(fd));
  termios before{};
  ASSERT_EQ(tcgetattr(fd, &before), 0);
  // Without line mode at the start, finding ICANON cleared later would prove nothing.
  ASSERT_NE(before.c_lflag & ICANON, 0u) << "a new terminal starts line by line";
  {
    platform::serial::KeyMode mode;
    ASSERT_TRUE(mode.Enter(fd));
    termios raw{};
    ASSERT_EQ(tcgetattr(fd, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & IXON, 0u) << "Ctrl-S and Ctrl-Q are keys";
    EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl-C still interrupts";
    // One key arrives without a line end, and is not echoed back.
    pty.Send("s");
    platform::serial::InputWait wait;
    ASSERT_TRUE(wait.Open());
    ASSERT_EQ(wait.Wait(fd, 5000), platform::serial::InputWait::kInput);
    char c = 0;
    EXPECT_EQ(platform::serial::InputWait::Read(fd, &c, 1), 1);
    EXPECT_EQ(c, 's');
    // The master would receive an echoed "s", so nothing to drain means echo is off.
    EXPECT_EQ(pty.Drain(), "");
  }  // the destructor restores
  termios after{};
  ASSERT_EQ(tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(fd);
}

TEST(TerminalTest, NoTerminalIsLeftAsItIs) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  platform::serial::KeyMode mode;
  EXPECT_FALSE(platform::serial::IsTerminal(pipe[0]));
  EXPECT_FALSE(mode.Enter(pipe[0]));
  EXPECT_FALSE(platform::serial::IsTerminal(-1));
  close(pipe[0]);
  close(pipe[1]);
}

TEST(TerminalTest, WaitEndsOnWakeTimeOutAndEndOfInput) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  platform::serial::InputWait wait;
  ASSERT_TRUE(wait.Open());
  EXPECT_EQ(wait.Wait(pipe[0], 0), platform::serial::InputWait::kTimedOut);
  // Wake may run before or after Wait begins to poll. Its byte stays in the pipe, so either order
  // gives kWoken.
  std::thread waker([&wait] { wait.Wake(); });
  EXPECT_EQ(wait.Wait(pipe[0], 60000), platform::serial::InputWait::kWoken);
  waker.join();
  close(pipe[1]);
  // Also throws away the wake-up byte; left in place, it would make the next Wait return kWoken
  // instead of kInput.
  wait.Close();
  ASSERT_TRUE(wait.Open()) << "opens again after a close";
  // Nothing was ever written: the closed write end alone makes the descriptor ready, and Read then
  // returns 0.
  ASSERT_EQ(wait.Wait(pipe[0], 5000), platform::serial::InputWait::kInput);
  char c;
  EXPECT_EQ(platform::serial::InputWait::Read(pipe[0], &c, 1), 0) << "the end of input";
  close(pipe[0]);
}

}  // namespace terminal_test
