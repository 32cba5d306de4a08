// The serial port facade on real pseudo-terminals. The line settings are read
// back through the kernel's own termios2 request on the master side, not
// through the layer under test.
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "tests/support/Pty.h"
#include "tests/support/PtyLine.h"
#include "platform/kernel/Clock.h"
#include "platform/serial/SerialPort.h"

namespace serial_port_test {

using ptyline::LineOf;
using ptyline::ReadAll;

namespace {

// Drives a BSerialPort on the slave side of a pseudo-terminal while the test plays the far end
// through the master. Tests of blocking calls run the call on a platform thread and move a virtual
// clock by hand, so time-outs are checked to the microsecond without real waiting. They let the
// clock go idle before looking at a result or stepping on. The value -777 in a result means that
// the call has not returned yet.
struct LineCase {
  char const* what;
  data_rate rate;
  data_bits bits;
  parity_mode parity;
  stop_bits stop;
  bool beforeOpen;  // settings made before Open must hold after it
};

// A port opened on a fresh pseudo-terminal.
class PortOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    ASSERT_GT(port.Open(pty.SlavePath().c_str()), 0);
  }
  PtyPair pty;
  BSerialPort port;
};

// The same with the clock in Virtual time from 0 before the port opens.
class PortOnPtyInClockTime : public PortOnPty {
 protected:
  void SetUp() override {
    platform::Clock::Get().SetVirtual(0);
    PortOnPty::SetUp();
  }
};

}  // namespace

TEST(SerialPort, OpensAtEachLineSettingAndPassesEveryByteValue) {
  const LineCase cases[] = {
      {"remote bus 57600 8N1", B_57600_BPS, B_DATA_BITS_8, B_NO_PARITY, B_STOP_BITS_1, false},
      {"machine link 38400 8N1", B_38400_BPS, B_DATA_BITS_8, B_NO_PARITY, B_STOP_BITS_1, true},
      {"MIDI 31250 8N1", B_31250_BPS, B_DATA_BITS_8, B_NO_PARITY, B_STOP_BITS_1, false},
      {"MIDI 31250 8N1, set before opening", B_31250_BPS, B_DATA_BITS_8, B_NO_PARITY, B_STOP_BITS_1,
       true},
      {"Sony 9-pin 38400 8O1", B_38400_BPS, B_DATA_BITS_8, B_ODD_PARITY, B_STOP_BITS_1, false},
      {"9600 7E2", B_9600_BPS, B_DATA_BITS_7, B_EVEN_PARITY, B_STOP_BITS_2, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    BSerialPort port;
    // Run either before or after Open, so the same four setters are checked both as stored
    // settings and as changes to a live line.
    auto apply = [&] {
      EXPECT_EQ(port.SetDataRate(c.rate), B_OK);
      EXPECT_EQ(port.SetDataBits(c.bits), B_OK);
      EXPECT_EQ(port.SetStopBits(c.stop), B_OK);
      EXPECT_EQ(port.SetParityMode(c.parity), B_OK);
    };
    EXPECT_EQ(port.SetFlowControl(0), B_OK);
    if (c.beforeOpen) apply();
    ASSERT_GT(port.Open(pty.SlavePath().c_str()), 0);
    if (!c.beforeOpen) apply();
    port.SetBlocking(true);
    // In microseconds: five seconds, so a byte that gets lost ends in a failed comparison rather
    // than an endless read.
    port.SetTimeout(5'000'000);

    // termios2 holds the speeds as plain numbers, so 31250, which has no B constant in termios,
    // can be compared like the others. The comparison needs the data_rate enumerators to equal
    // their bit rates.
    termios2 t = LineOf(pty.Master());
    EXPECT_EQ(t.c_ospeed, static_cast<unsigned>(c.rate));
    EXPECT_EQ(t.c_ispeed, static_cast<unsigned>(c.rate));
    // A pty keeps 8 data bits and no parity check whatever is asked (the
    // kernel forces them), but keeps the parity sense and the stop bits.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), unsigned(CS8));
    // With PARENB and CSIZE forced, 8O1 shows only as PARODD set and 7E2 only as CSTOPB set; the
    // even parity and the seven data bits themselves leave no trace here.
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == B_ODD_PARITY);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop == B_STOP_BITS_2);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);

    // Raw both ways: no CR/LF mapping, no signal or flow characters eaten.
    std::string all = AllByteValues();
    // Write and Take run in turn on one thread, so the whole string has to fit into the pty's
    // buffers; nobody empties them while Write runs.
    EXPECT_EQ(port.Write(all.data(), all.size()), static_cast<ssize_t>(all.size()));
    EXPECT_EQ(pty.Take(all.size()), all);
    pty.Send(all);
    EXPECT_EQ(ReadAll(port, all.size()), all);
  }
}

TEST_F(PortOnPty, RefusedSettingsLeaveTheLineAsItWas) {
  // A known rate to fall back on: after the four refused calls below, the line must still read
  // 57600 with 8 data bits and no parity.
  ASSERT_EQ(port.SetDataRate(B_57600_BPS), B_OK);
  EXPECT_EQ(port.SetDataRate(B_0_BPS), B_BAD_VALUE);
  EXPECT_EQ(port.SetDataBits(static_cast<data_bits>(5)), B_BAD_VALUE);
  EXPECT_EQ(port.SetParityMode(static_cast<parity_mode>(7)), B_BAD_VALUE);
  EXPECT_EQ(port.SetFlowControl(0x80), B_BAD_VALUE);
  termios2 t = LineOf(pty.Master());
  EXPECT_EQ(t.c_ospeed, 57600u);
  EXPECT_EQ(t.c_cflag & CSIZE, unsigned(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  EXPECT_EQ(port.SetTimeout(-5), B_BAD_VALUE);
}

// Read starts at 0 with a time-out of 2'000'000 and must still be blocked at 1'999'999. One more
// microsecond ends it with 0, and WaitForInput then starts a time-out of its own, which runs out
// at 4'000'000.
TEST_F(PortOnPtyInClockTime, StalledPeerReadTimesOutInClockTime) {
  auto& clock = platform::Clock::Get();
  port.SetBlocking(true);
  port.SetTimeout(2'000'000);

  std::atomic<ssize_t> got{-777};
  std::atomic<ssize_t> waiting{-777};
  thread_id reader = StartPlatformThread([&] {
    char buf[16];
    got = port.Read(buf, sizeof buf);
    waiting = port.WaitForInput();
    return B_OK;
  });
  // The reader must be blocked before the clock moves. Were it to start after the step, its
  // deadline would be counted from the later time and the checks below would fail.
  ASSERT_TRUE(clock.WaitIdle());
  clock.Step(1'999'999);
  ASSERT_TRUE(clock.WaitIdle());
  EXPECT_EQ(got.load(), -777) << "returned before its time-out";
  clock.Step(1);
  ASSERT_TRUE(clock.WaitIdle());
  EXPECT_EQ(got.load(), 0);
  // Still waiting: its deadline counts from its own start at 2'000'000, not from the start of the
  // Read before it.
  EXPECT_EQ(waiting.load(), -777);
  clock.Step(2'000'000);
  JoinPlatformThread(reader);
  EXPECT_EQ(waiting.load(), 0);
  EXPECT_EQ(system_time(), 4'000'000);

  // Not blocking: nothing there is an answer at once.
  port.SetBlocking(false);
  char c;
  EXPECT_EQ(port.Read(&c, 1), 0);
}

// A write that stalls partway reports the bytes that got out, not an error. The first call runs
// out at 1'000'000, and the second, started then, at 2'000'000.
TEST_F(PortOnPtyInClockTime, WriteToAPeerThatNeverReadsTimesOut) {
  auto& clock = platform::Clock::Get();
  port.SetTimeout(1'000'000);

  // 1 << 20 is 1,048,576 bytes, far more than a pty buffers, so a single Write cannot finish
  // without a reader.
  std::string block(1 << 20, 'x');
  std::atomic<ssize_t> first{-777}, second{-777};
  thread_id writer = StartPlatformThread([&] {
    first = port.Write(block.data(), block.size());
    second = port.Write(block.data(), block.size());
    return B_OK;
  });
  ASSERT_TRUE(clock.WaitIdle());
  EXPECT_EQ(first.load(), -777);
  clock.Step(1'000'000);
  ASSERT_TRUE(clock.WaitIdle());
  // What fitted went out; the rest was refused instead of hanging.
  EXPECT_GT(first.load(), 0);
  EXPECT_LT(first.load(), static_cast<ssize_t>(block.size()));
  clock.Step(1'000'000);
  JoinPlatformThread(writer);
  // The kernel may still move a little from the slave's buffer to the
  // master's meanwhile, so the second call may get some out before it gives up.
  ssize_t more = second.load();
  EXPECT_TRUE(more == B_TIMED_OUT || (more > 0 && more < static_cast<ssize_t>(block.size())))
      << more;
  // The master must hold exactly the bytes both calls reported. A negative status from the second
  // call counts as 0 bytes, not as a number to add.
  EXPECT_EQ(pty.Drain().size(), static_cast<size_t>(first.load() + (more > 0 ? more : 0)));
}

// The time-out is infinite and the clock is never stepped, so only the arriving bytes can end the
// read. The final time of 0 shows that no clock time was used up.
TEST_F(PortOnPtyInClockTime, ArrivingDataWakesABlockedReaderWithoutTimePassing) {
  auto& clock = platform::Clock::Get();
  port.SetTimeout(B_INFINITE_TIMEOUT);

  std::string got;
  thread_id reader = StartPlatformThread([&] {
    got = ReadAll(port, 3);
    return B_OK;
  });
  ASSERT_TRUE(clock.WaitIdle());
  // The string is assigned only when ReadAll returns, so it stays empty while the reader is
  // blocked.
  EXPECT_TRUE(got.empty());
  pty.Send("abc");
  JoinPlatformThread(reader);
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(system_time(), 0);
}

// No data is sent and the clock stands still, which leaves Close as the only thing that can end
// the read. Any negative status will do, and a read begun after the close must fail as well.
TEST_F(PortOnPtyInClockTime, CloseEndsABlockedRead) {
  auto& clock = platform::Clock::Get();
  std::atomic<ssize_t> got{-777};
  thread_id reader = StartPlatformThread([&] {
    char c;
    got = port.Read(&c, 1);
    return B_OK;
  });
  ASSERT_TRUE(clock.WaitIdle());
  port.Close();
  JoinPlatformThread(reader);
  EXPECT_LT(got.load(), 0);
  char c;
  EXPECT_LT(port.Read(&c, 1), 0);
}

// With an infinite time-out, a hang-up that went unnoticed would block the test for good. The
// second call checks that the error is still reported after Read has already met it.
TEST_F(PortOnPty, HungUpPeerEndsReadsWithAnError) {
  port.SetTimeout(B_INFINITE_TIMEOUT);
  pty.CloseMaster();
  char c;
  EXPECT_EQ(port.Read(&c, 1), B_IO_ERROR);
  EXPECT_EQ(port.WaitForInput(), B_IO_ERROR);
}

TEST(SerialPort, OpenFailures) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // An array and not a literal, because mkstemp writes the final name over the X's.
  char fileTemplate[] = "/tmp/serial-test-XXXXXX";
  int fd = mkstemp(fileTemplate);
  ASSERT_GE(fd, 0);
  close(fd);

  BSerialPort first, second;
  EXPECT_EQ(first.Open("/dev/morvu-no-such-tty"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(first.Open(fileTemplate), B_BAD_VALUE) << "a plain file is no serial device";
  EXPECT_EQ(first.Open(""), B_BAD_VALUE);
  ASSERT_GT(first.Open(pty.SlaveName().c_str()), 0) << "names are relative to /dev";
  // The first port still holds the line here; once it closes, the same Open must succeed, which
  // shows that the hold ends with the close.
  EXPECT_EQ(second.Open(pty.SlavePath().c_str()), B_BUSY);
  first.Close();
  EXPECT_GT(second.Open(pty.SlavePath().c_str()), 0);
  unlink(fileTemplate);
}

TEST(SerialPort, DevicesAreTheConfiguredOnes) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  BSerialPort port;
  // The list comes from the environment, so a value set outside the test must not leak into the
  // count of 0.
  unsetenv("MORVU_SERIAL_PORTS");
  EXPECT_EQ(port.CountDevices(), 0);

  // Four fields: the slave, an empty one, a missing device and the slave again. The empty field
  // and the repeat are dropped, which leaves 2; the missing device still counts, so being listed
  // does not require that it exists.
  std::string list = pty.SlavePath() + "::/dev/ttyMorvuMissing:" + pty.SlavePath();
  setenv("MORVU_SERIAL_PORTS", list.c_str(), 1);
  EXPECT_EQ(port.CountDevices(), 2);
  char name[32];
  ASSERT_EQ(port.GetDeviceName(0, name, sizeof name), B_OK);
  EXPECT_EQ(std::string(name), pty.SlaveName());
  ASSERT_EQ(port.GetDeviceName(1, name, sizeof name), B_OK);
  EXPECT_STREQ(name, "ttyMorvuMissing");
  EXPECT_EQ(port.GetDeviceName(2, name, sizeof name), B_BAD_INDEX);
  EXPECT_EQ(port.GetDeviceName(-1, name, sizeof name), B_BAD_INDEX);
  // "ttyMorvuMissing" needs 16 bytes with its terminator, so 4 must be refused rather than filled
  // with a cut-off name.
  EXPECT_EQ(port.GetDeviceName(1, name, 4), B_NAME_TOO_LONG);

  // Fetched again because the calls since then were for the other device. The name comes without
  // its folder, and Open has to take it in that form.
  ASSERT_EQ(port.GetDeviceName(0, name, sizeof name), B_OK);
  EXPECT_GT(port.Open(name), 0);
}

}  // namespace serial_port_test
