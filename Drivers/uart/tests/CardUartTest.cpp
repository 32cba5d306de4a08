// The sync card's UARTs as serial ports, against the simulated card, whose
// line far ends are pseudo-terminals: bytes both ways at the line rates the
// machine link, MIDI and the Sony port use, line set-up, the UART self-test,
// and the HN5's buffered calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "Drivers/uart/RTXUART.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "tests/support/SimCardMachine.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/SyncCard.h"
#include "tests/support/ProcFile.h"

namespace card_uart_test {

namespace {

// The outside program on a UART's far end.
class FarEnd {
 public:
  explicit FarEnd(std::string const& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~FarEnd() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  void Send(std::string const& s) { ASSERT_EQ(write(fd_, s.data(), s.size()), ssize_t(s.size())); }
  // What has arrived by now; waits a little in real time for the pty to pass it on.
  std::string Take() {
    std::string out;
    pollfd p{fd_, POLLIN, 0};
    for (int wait = 20; poll(&p, 1, wait) > 0; wait = 2) {
      char buf[512];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
};

std::string Pattern(size_t n, int seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + seed) & 0xFF));
  return s;
}

class CardUartTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.Make("uart", 64)); }
  void TearDown() override {
    delete port;
    if (spc != nullptr) {
      spc->Shutdown();
      delete spc;
    }
    machine.Restore();
  }

  void Boot(int kind) {
    ASSERT_EQ(sim::spc::InstallSyncCard({kind, 2, false, 0}), B_OK);
    spc = SyncProcInterface::Create();
    ASSERT_EQ(spc->Initialize(), 0);
  }
  std::string Path(int n) { return sim::spc::InstalledSyncCard()->UartFarEnd(n); }

  // Opens port n at its line settings, through the factory the card installed.
  RTX16550Port* Open(int n, int baud, int parity, int flow = 0) {
    port = RTX16550Port::New16550Fast(n);
    port->BaudRate(baud);
    port->DataBits(3);
    port->ParityLevel(parity);
    port->StopBits(0);
    port->FlowControl(flow);
    port->Reset();
    return static_cast<RTX16550Port*>(port);
  }

  testsupport::SimCardMachine machine;
  SyncProcInterface* spc = nullptr;
  RTXCommPort* port = nullptr;
};

TEST_F(CardUartTest, BytesMoveBothWaysAtTheLineRate) {
  Boot(SyncProcInterface::kSPC);
  struct {
    int port, baud, parity;
    int perTenMs;  // characters a 10 ms stretch of the line carries
  } const lines[] = {
      {4, 16, 0, 38},  // machine link, 38400 8N1 (8 MHz / 16 / 13)
      {6, 19, 0, 31},  // MIDI, 31250 8N1
      {7, 16, 1, 34},  // Sony 9-pin, 38400 8O1
  };
  for (auto const& l : lines) {
    SCOPED_TRACE(l.port);
    FarEnd far(Path(l.port));
    ASSERT_TRUE(far.Ok());
    Open(l.port, l.baud, l.parity);
    // A block the ring takes whole (a quarter frame's two bytes) reaches
    // the line in one write, not one a byte.
    unsigned long long const writes = testsupport::ThreadWriteCalls();
    ASSERT_EQ(port->SendData("\xF1\x23", 2, -1), 0);
    EXPECT_EQ(testsupport::ThreadWriteCalls() - writes, 1u);
    EXPECT_EQ(far.Take(), "\xF1\x23");
    platform::Clock::Get().Step(10000);
    std::string const out = Pattern(200, l.port);
    ASSERT_EQ(port->SendData(out.data(), static_cast<int>(out.size()), -1), 0);
    // No line time has passed: what the transmit FIFO holds goes at once.
    std::string got = far.Take();
    EXPECT_EQ(got.size(), 16u);
    platform::Clock::Get().Step(10000);
    port->TransmitterIsEmpty();  // the driver's service runs on its calls
    std::string const paced = far.Take();
    EXPECT_NEAR(static_cast<int>(paced.size()), l.perTenMs, 1);
    got += paced;
    for (int tick = 0; tick < 100 && got.size() < out.size(); ++tick) {
      platform::Clock::Get().Step(3437);
      port->TransmitterIsEmpty();
      got += far.Take();
    }
    EXPECT_EQ(got, out);

    std::string const in = Pattern(100, l.port + 1);
    far.Send(in);
    std::string received;
    for (int tick = 0; tick < 200 && received.size() < in.size(); ++tick) {
      platform::Clock::Get().Step(3437);
      size_t this_tick = 0;
      bool const first = received.empty();
      for (int e; (e = port->Receive(-1)) != 0; ++this_tick) {
        EXPECT_EQ(e & 0xFF00, RTXCommPort::kRxValid);
        received.push_back(static_cast<char>(e & 0xFF));
      }
      // No faster than the line; the first tick also finds the FIFO's worth
      // the quiet line kept, taken on the byte's arrival.
      size_t const paced = static_cast<size_t>(l.perTenMs * 3437 / 10000 + 2);
      EXPECT_LE(this_tick, first ? 16 + paced : paced);
      if (this_tick == 0) far.Take();  // give the pty time to pass the bytes on
    }
    EXPECT_EQ(received, in);
    delete port;
    port = nullptr;
  }
}

TEST_F(CardUartTest, ReconfigureSetsTheLineAndFlowControl) {
  Boot(SyncProcInterface::kSPC);
  struct {
    int flow, loopback;
    int mcr;
    unsigned short flowWord;
  } const cases[] = {{0, 0, 0x0B, 0}, {1, 0, 0x0B, 0x03}, {2, 0, 0x09, 0x40}, {0, 1, 0x1B, 0}};
  for (auto const& c : cases) {
    port = RTX16550Port::New16550Fast(4);
    port->BaudRate(16);
    port->FlowControl(c.flow);
    port->Loopback(c.loopback);
    port->Reset();
    auto* u = static_cast<RTX16550Port*>(port);
    EXPECT_EQ(u->Inp(4), c.mcr) << c.flow;
    EXPECT_EQ(port->Xflow(), c.flowWord) << c.flow;
    EXPECT_EQ(u->Inp(3), 0x03);
    EXPECT_EQ(u->Inp(1), 0x05);
    u->Outp(3, 0x83);
    EXPECT_EQ(u->Inp(0), 13);  // 38400 on the 8 MHz clock
    EXPECT_EQ(u->Inp(1), 0);
    u->Outp(3, 0x03);
    delete port;
    port = nullptr;
  }
  EXPECT_EQ(RTX16550Port::slowBaudRateTable[16], 3u);
  EXPECT_EQ(RTX16550Port::slowBaudRateTable[19], 3u);  // MIDI needs the fast clock
  EXPECT_EQ(RTX16550Port::fastBaudRateTable[19], 16u);
}

TEST_F(CardUartTest, SelfTestAndRingLimits) {
  Boot(SyncProcInterface::kSPC);
  Open(5, 16, 0);
  EXPECT_EQ(port->Test(), 2);
  EXPECT_TRUE(Log()->Has("COM5: 16550A UART Detected"));
  EXPECT_TRUE(Log()->Has("COM5[5:2]: OK"));

  port->Reset();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(port->TransmitterAdd(static_cast<unsigned short>(i)), 0);
  EXPECT_TRUE(port->TransmitterCantHold(24));
  EXPECT_FALSE(port->TransmitterCantHold(23));
  EXPECT_EQ(port->TransmitterGet(), 0);  // in order
  EXPECT_EQ(port->TransmitterGet(), 1);
  EXPECT_TRUE(port->ReceiverIsEmpty());
  EXPECT_EQ(port->ReceiverAdd(0x141), 0);
  EXPECT_TRUE(port->ReceiverNotEmpty());
  EXPECT_EQ(port->ReceiverGet(), 0x141);
  port->PortReset();
  EXPECT_TRUE(port->TransmitterIsEmpty());
}

TEST_F(CardUartTest, Hn5PortsUseTheBufferedCalls) {
  Boot(SyncProcInterface::kHN5);
  port = RTXBufferedPort::NewBuffered(7);
  FarEnd far(Path(7));
  ASSERT_TRUE(far.Ok());
  std::string const out = Pattern(300, 3);
  EXPECT_EQ(port->SendData(out.data(), 300, -1), 0);
  EXPECT_EQ(far.Take(), out.substr(0, 250));  // one call moves at most 250 bytes

  EXPECT_EQ(port->Receive(-1), 0);  // nothing there, no wait
  far.Send("x");
  int e = 0;
  for (int tries = 0; tries < 100 && e == 0; ++tries) {
    e = port->Receive(-1);
    if (e == 0) far.Take();
  }
  EXPECT_EQ(e, RTXCommPort::kRxValid | 'x');
  // The driver keeps no rings the host can see.
  EXPECT_EQ(port->ReceiverIsEmpty(), 1);
  EXPECT_EQ(port->TransmitterCantHold(1000), 0);
  EXPECT_EQ(port->Xflow(0x40), 0x40);
}

}  // namespace

}  // namespace card_uart_test
