// Simple ports over the machine's serial devices, here real pseudo-terminals.
// Line settings are read back through the kernel's termios2 request on the
// master side.

#include <atomic>
#include <memory>
#include <string>

#include "tests/support/PtyLine.h"
#include "tests/support/RTXCommPortFixture.h"

namespace rtx_comm_port_simple_test {

using commtest::CommPortTest;
using ptyline::LineOf;
using ptyline::ReadAll;

TEST_F(CommPortTest, RemoteBusPortOpensAt57600AndCarriesData) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  StartPorts(pty.SlavePath());
  EXPECT_EQ(RTXCommPort::NumBePorts(), 1);

  std::unique_ptr<RTXSimpleCommPort> port(RTXCommPort::GetSimplePort(0, 17, 3, 0, 0));
  ASSERT_TRUE(port->HasDevice());
  EXPECT_EQ(log->Count("Opening serial port " + pty.SlaveName() + " (of 1)\n"), 1) << log->Text();
  termios2 t = LineOf(pty.Master());
  EXPECT_EQ(t.c_ospeed, 57600u);
  EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB | CRTSCTS), 0u);

  // A remote-bus packet each way: header bytes have bit 7 set.
  std::string out = "\x81\x10\x7f\x05";
  EXPECT_EQ(port->Write(out.data(), out.size()), static_cast<long>(out.size()));
  EXPECT_EQ(pty.Take(out.size()), out);
  std::string in = "\x90\x01\x02\x13";
  pty.Send(in);
  EXPECT_GT(port->WaitForInput(), 0);
  EXPECT_EQ(ReadAll(*port, in.size()), in);

  pty.Send("stale");
  EXPECT_GT(port->WaitForInput(), 0);
  port->ClearInput();
  EXPECT_EQ(port->SetDataRate(115200), B_OK);
  EXPECT_EQ(LineOf(pty.Master()).c_ospeed, 115200u);
  EXPECT_EQ(port->SetDataRate(31250), B_OK);
  EXPECT_EQ(LineOf(pty.Master()).c_ospeed, 38400u) << "other rates select 38400";
  ASSERT_EQ(port->SetDataRate(115200), B_OK);
  EXPECT_EQ(port->SetDataRate(4800), B_OK);
  EXPECT_EQ(LineOf(pty.Master()).c_ospeed, 38400u) << "so do the rates below 9600";
}

TEST_F(CommPortTest, SimplePortBeyondTheDeviceCountOpensDeviceZero) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  StartPorts(pty.SlavePath());
  // 31250 is no rate of the simple ports: the line runs at 38400.
  std::unique_ptr<RTXSimpleCommPort> port(RTXCommPort::GetSimplePort(5, 19, 2, 1, 1));
  ASSERT_TRUE(port->HasDevice());
  termios2 t = LineOf(pty.Master());
  EXPECT_EQ(t.c_ospeed, 38400u);
  EXPECT_NE(t.c_cflag & PARODD, 0u);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

// A rate code outside the table (0 to 19) is no reason for 1200 baud.
TEST_F(CommPortTest, SimplePortWithARateOutsideTheTableRunsAt38400) {
  for (int baud : {20, 25, -1}) {
    SCOPED_TRACE(baud);
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    StartPorts(pty.SlavePath());
    std::unique_ptr<RTXSimpleCommPort> port(RTXCommPort::GetSimplePort(0, baud, 3, 0, 0));
    ASSERT_TRUE(port->HasDevice());
    EXPECT_EQ(LineOf(pty.Master()).c_ospeed, 38400u);
    port.reset();
    RTXCommPort::Quit();
    started = false;
  }
}

TEST_F(CommPortTest, StalledRemoteBusReadTimesOutAfterTwoSeconds) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  StartPorts(pty.SlavePath());
  std::unique_ptr<RTXSimpleCommPort> port(RTXCommPort::GetSimplePort(0, 17, 3, 0, 0));
  ASSERT_TRUE(port->HasDevice());

  ExpectReadEmptyAfterTwoSeconds(*port);
}

TEST_F(CommPortTest, DeviceThatCannotBeOpenedLeavesAPortThatSwallowsData) {
  StartPorts("/dev/ttyMorvuMissing");
  std::unique_ptr<RTXSimpleCommPort> port(RTXCommPort::GetSimplePort(0, 17, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  EXPECT_FALSE(port->HasDevice());
  EXPECT_EQ(log->Count("In use--serial port ttyMorvuMissing (of 1)\n"), 1) << log->Text();

  EXPECT_EQ(port->Write("abc", 3), 3);
  EXPECT_EQ(port->WaitForInput(), 0);
  EXPECT_EQ(port->SetDataRate(57600), 0);
  EXPECT_EQ(port->Open("ttyS0"), 0);
  port->ClearInput();
  port->ClearOutput();
  port->Close();

  // A read without a device takes 2 seconds and brings nothing.
  ExpectReadEmptyAfterTwoSeconds(*port);
}

TEST_F(CommPortTest, WithoutSerialDevicesSimplePortsHoldNone) {
  StartPorts();
  std::unique_ptr<RTXSimpleCommPort> port(RTXCommPort::GetSimplePort(1, 17, 3, 0, 0));
  EXPECT_FALSE(port->HasDevice());
  EXPECT_EQ(port->Write("x", 1), 1);
}

TEST_F(CommPortTest, DeviceHeldByOneSimplePortIsInUseForASecond) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  StartPorts(pty.SlavePath());
  // Remote-port mode 2 on a machine with one device: both numbers map to it.
  std::unique_ptr<RTXSimpleCommPort> first(RTXCommPort::GetSimplePort(0, 17, 3, 0, 0));
  std::unique_ptr<RTXSimpleCommPort> second(RTXCommPort::GetSimplePort(1, 17, 3, 0, 0));
  EXPECT_TRUE(first->HasDevice());
  EXPECT_FALSE(second->HasDevice());
  EXPECT_EQ(log->Count("In use--serial port " + pty.SlaveName() + " (of 1)\n"), 1);
  first->Write("ok", 2);
  EXPECT_EQ(pty.Take(2), "ok");
}

TEST_F(CommPortTest, PlatformPortIsDeletedOnceWhicheverGoesFirst) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  StartPorts(pty.SlavePath());
  // The simple port first: the port layer must not delete it again.
  delete RTXCommPort::GetSimplePort(0, 17, 3, 0, 0);
  std::unique_ptr<RTXSimpleCommPort> none(RTXCommPort::GetSimplePort(0, 17, 3, 0, 0));
  EXPECT_FALSE(none->HasDevice()) << "its platform port is gone with it";
  RTXCommPort::Quit();

  // The port layer first: the simple port is left without a device.
  RTXCommPort::Init();
  RTXSimpleCommPort* port = RTXCommPort::GetSimplePort(0, 17, 3, 0, 0);
  ASSERT_TRUE(port->HasDevice());
  RTXCommPort::Quit();
  EXPECT_FALSE(port->HasDevice());
  EXPECT_EQ(port->Write("x", 1), 1);
  delete port;
  RTXCommPort::Init();  // for the fixture's Quit
}

}  // namespace rtx_comm_port_simple_test
