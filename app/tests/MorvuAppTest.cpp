// The application's start-up as the runtime runs it through the hooks the
// application registers: the serial ports it opens, the sync card's UARTs,
// the engine's assertion count.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "Drivers/uart/RTXUART.h"
#include "app/MorvuApp.h"
#include "engine/QD6.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "tests/support/Pty.h"
#include "platform/storage/Directory.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"
#include "tests/support/RuntimeFixture.h"

namespace {

class MorvuAppTest : public RuntimeFixture {
 protected:
  MorvuAppTest() : RuntimeFixture("app") {}

  void SetUp() override {
    RuntimeFixture::SetUp();
    MorvuApp_RegisterHooks();
  }
  void TearDown() override {
    RTXSystem::ApplicationHooks(nullptr, nullptr);
    RTXCommPort::CardUARTHooks(nullptr, nullptr);
    AssertionHook(nullptr);
    RuntimeFixture::TearDown();
  }
};

TEST_F(MorvuAppTest, StartupOpensThePortsAndASerialDeviceThatCannotBeOpenedIsLeftOut) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  setenv("MORVU_SERIAL_PORTS", ("/nonexistent/ttyM0:" + pty.SlavePath()).c_str(), 1);
  ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
  MORVU_remoteCommPort = 2;  // both remote buses: port 1 the first, port 0 the second
  // The volume manager's start waits on the clock: Virtual time runs on by
  // itself while it does. It stops before the runtime is let come to rest,
  // which time that runs on by itself never lets it do.
  platform::Clock::Get().SetAutoAdvance(true);
  RTXSystem::Init();
  platform::Clock::Get().SetAutoAdvance(false);
  logPath = platform::HostPaths::Map(RTXDebug::LogFilePath());
  Settle();

  std::string text = LogText();
  EXPECT_NE(text.find("In use--serial port /nonexistent/ttyM0 (of 2)"), std::string::npos) << text;
  EXPECT_NE(text.find("Opening serial port " + pty.SlaveName() + " (of 2)"), std::string::npos);
  ASSERT_NE(remotePort2, nullptr);
  EXPECT_FALSE(remotePort2->HasDevice());
  ASSERT_NE(remotePort, nullptr);
  ASSERT_TRUE(remotePort->HasDevice());

  // The remote bus runs at 57600 baud, 8 data bits, no parity, 1 stop bit.
  termios line{};
  ASSERT_EQ(tcgetattr(pty.Master(), &line), 0);
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B57600));
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(remotePort->Write("KEY", 3), 3);
  EXPECT_EQ(pty.Take(3), "KEY");

  struct Expected {
    RTXCommPort* port;
    int number, baud, parity;
  };
  for (Expected e : {Expected{morvuLinkPort, 4, 16, 0}, Expected{midiPort, 6, 19, 0},
                     Expected{sonyPort, 7, 16, 1}}) {
    SCOPED_TRACE(e.number);
    ASSERT_NE(e.port, nullptr);
    EXPECT_EQ(e.port, RTXCommPort::TablePort(e.number));
    EXPECT_EQ(e.port->BaudRate(), e.baud);
    EXPECT_EQ(e.port->DataBits(), 3);
    EXPECT_EQ(e.port->ParityLevel(), e.parity);
    EXPECT_EQ(e.port->StopBits(), 0);
    EXPECT_TRUE(e.port->Enabled());  // reset once obtained
  }

  // The other hooks: the sync card's UART classes came up with the ports,
  // and a failed assertion counts in the engine.
  EXPECT_TRUE(RTXUART_Initialised());
  QD6 engine;
  theQD6 = &engine;
  AssertFailedLine("a > b", "Edit.cpp", 12, 0);
  theQD6 = nullptr;
  EXPECT_EQ(engine.ErrorAssert(), 1);

  // The runtime carries on as usual.
  StepTicks(2);
  Stop();
  EXPECT_NE(LogText().find("Stopped everything."), std::string::npos);
}

}  // namespace
