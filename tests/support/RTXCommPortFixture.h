// Set-up of the serial-port tests: the runtime in Virtual time, the timer
// layer (ticks are pulsed by hand: there is no clock driver in tests), and
// ports whose UART side the test plays.
#pragma once

#include <atomic>
#include <cstdlib>
#include <string>

#include "RTXCommPort.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "RTXTimer.h"
#include "tests/support/Pty.h"

namespace commtest {

// A dummy port that records what the port layer asks of its UART.
class CountingPort : public RTXDummyPort {
 public:
  explicit CountingPort(PortNumType n) : RTXDummyPort(n) {}
  static RTXCommPort* New(PortNumType n) { return new CountingPort(n); }

  int EnableXmit() override { return ++enableXmit, 0; }
  int EnableRTS() override { return ++rtsUp, 0; }
  int DisableRTS() override { return ++rtsDown, 0; }
  int SendBreak(int micros) override { return breakMicros = micros, 0; }
  int IsXmitEmpty() override { return xmitEmpty; }

  int enableXmit = 0, rtsUp = 0, rtsDown = 0, breakMicros = -1;
  int xmitEmpty = 1;
};

// A port that is not a dummy: it keeps its number in the pool.
class FakeUart : public RTXCommPort {
 public:
  explicit FakeUart(PortNumType n) : RTXCommPort(n, 7, 3, 0, 0) {}
  static RTXCommPort* New(PortNumType n) {
    ++made;
    return new FakeUart(n);
  }
  static inline int made = 0;

  int SmartEnableXmit() override { return 0; }
  int EnableXmit() override { return 0; }
  int IsXmitEmpty() override { return 1; }
  int EnableRTS() override { return 0; }
  int DisableRTS() override { return 0; }
  int DisableInts() override { return 0; }
  int ResetUart() override { return ++resets, 0; }
  int Reconfigure() override { return ++reconfigures, 0; }
  int SendBreak(int) override { return 0; }
  int DebugRegs() override { return 0; }
  int Test() override { return 1; }
  int ReceiverIsFull() override { return 0; }
  int ReceiverIsEmpty() override { return 1; }
  int ReceiverNotEmpty() override { return 0; }
  int ReceiverIsPaused() override { return 0; }
  int ReceiverIsResumed() override { return 1; }
  int TransmitterIsFull() override { return 0; }
  int TransmitterIsEmpty() override { return 1; }
  int TransmitterNotEmpty() override { return 0; }
  int TransmitterIsPaused() override { return 0; }
  int TransmitterIsResumed() override { return 1; }
  int PortReset() override { return 0; }
  int ReceiverAdd(unsigned short) override { return 0; }
  unsigned short ReceiverGet() override { return 0; }
  int TransmitterAdd(unsigned short) override { return 0; }
  unsigned short TransmitterGet() override { return 0; }
  int Xflow(unsigned short f) override { return flow = f, 0; }
  unsigned short Xflow() override { return flow; }
  int PortDebug(unsigned short) override { return 0; }
  int TransmitterCantHold(unsigned short) override { return 0; }

  int resets = 0, reconfigures = 0;
  unsigned short flow = 0;
};

class CommPortTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    RTXTimer::Init();
  }
  void TearDown() override {
    if (started) RTXCommPort::Quit();
    RTXTimer::Quit();
    RuntimeTest::TearDown();
  }

  // The machine's serial devices, as the platform setting lists them.
  void StartPorts(std::string const& devices = "") {
    setenv("MORVU_SERIAL_PORTS", devices.c_str(), 1);
    RTXCommPort::Init();
    started = true;
  }

  // One runtime tick, as the timer task gives it, then let the woken run.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      RTXTimer::PulseAll(1);
      Settle();
    }
  }

  // A read that brings nothing returns 0 after 2 seconds of virtual time,
  // not a microsecond before.
  static void ExpectReadEmptyAfterTwoSeconds(RTXSimpleCommPort& port) {
    std::atomic<long> got{-777};
    thread_id reader = StartPlatformThread([&] {
      char buf[8];
      got = port.Read(buf, sizeof buf);
      return B_OK;
    });
    Settle();
    StepMicros(1'999'999);
    EXPECT_EQ(got.load(), -777);
    StepMicros(1);
    JoinPlatformThread(reader);
    EXPECT_EQ(got.load(), 0);
  }

  bool started = false;
};

}  // namespace commtest
