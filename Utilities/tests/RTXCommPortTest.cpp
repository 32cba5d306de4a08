// The buffered ports: settings, the port table, the dummy port's rings, and
// the waits with tick time-outs that the port tick releases.
#include <atomic>
#include <string>

#include "tests/support/RTXCommPortFixture.h"

namespace rtx_comm_port_test {
using commtest::CommPortTest;
using commtest::CountingPort;
using commtest::FakeUart;

namespace {

// A counting port installed at `number` and opened (9600 baud, eight bits,
// one stop bit, the parity given), its counts reset; null when it is none.
CountingPort* OpenCountingPort(int number, int parity) {
  // InstallPort comes before GetPort, so the port that GetPort hands out for this number is built
  // by the counting maker. The cast gives null if the table holds a port of another class.
  RTXCommPort::InstallPort(number, &CountingPort::New);
  auto* port = dynamic_cast<CountingPort*>(RTXCommPort::GetPort(number, 16, 3, parity, 0));
  // Besides zeroing the counts, Reset enables the port. The port tick passes over a port that was
  // never reset, so without this call the tick-driven tests would see nothing happen.
  if (port != nullptr) port->Reset();
  return port;
}

// Runs a call on a platform thread and keeps its result.
struct Waiter {
  // Doubles as the "not finished" mark: no call in these tests returns -777. It is atomic because
  // the platform thread writes it while the test thread polls it through Done.
  std::atomic<int> result{-777};
  thread_id thread = -1;
  template <class F>
  void Start(F f) {
    // The thread keeps a pointer to this Waiter and its own copy of f, but the tests' lambdas
    // capture by reference. The Waiter, the port and any buffer must therefore outlive the call.
    thread = StartPlatformThread([this, f] {
      result = f();
      return B_OK;
    });
  }
  bool Done() const { return result.load() != -777; }
  // Called once the call should have returned: a call still blocked is a
  // failure, not a hang.
  int Join() {
    if (!Done()) {
      ADD_FAILURE() << "the call is still blocked";
      // Like -777, a value no test expects, so the caller's comparison fails as well.
      return -888;
    }
    JoinPlatformThread(thread);
    return result.load();
  }
};

// A time-out of -1 means "do not wait", so a ring that fills too early fails here instead of
// blocking. ASSERT_EQ in a void helper leaves only the helper; the calling test runs on.
void FillTransmitter(RTXDummyPort* port, int n) {
  for (int i = 0; i < n; ++i) ASSERT_EQ(port->SendByte('f', -1), 0) << i;
}

}  // namespace

TEST_F(CommPortTest, SettingsAreClampedToTheirDefaults) {
  StartPorts();
  // The indexes are not in order of rate: 19 stands for 31250, below the 57600 of index 17. The
  // valid range is 0 to 19, and both neighbours, -1 and 20, answer 9600.
  EXPECT_EQ(RTXCommPort::BitsPerSecond(19), 31250);
  EXPECT_EQ(RTXCommPort::BitsPerSecond(17), 57600);
  EXPECT_EQ(RTXCommPort::BitsPerSecond(16), 38400);
  EXPECT_EQ(RTXCommPort::BitsPerSecond(7), 1200);
  EXPECT_EQ(RTXCommPort::BitsPerSecond(0), 50);
  EXPECT_EQ(RTXCommPort::BitsPerSecond(20), 9600);
  EXPECT_EQ(RTXCommPort::BitsPerSecond(-1), 9600);

  RTXCommPort* zero = RTXCommPort::GetPort(0, 1, 1, 1, 1);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(RTXCommPort::GetPort(9, 16, 3, 1, 0), zero) << "a number beyond 7 is port 0";
  // The second GetPort changed the settings of the existing object: the baud index was 1 after the
  // first call and is 16 now. Parity is 1 in both calls.
  EXPECT_EQ(zero->BaudRate(), 16);
  EXPECT_EQ(zero->ParityLevel(), 1);

  // Each setting is checked on its own against its range. In the first row 25, 4, 3 and 2 are all
  // one or more too high and become 7, 3, 0 and 0; the last row is in range and is kept. The
  // setter falls back to baud index 7, which is 1200 baud, while BitsPerSecond answers 9600 for a
  // bad index.
  struct {
    int baud, bits, parity, stop;
    int wantBaud, wantBits, wantParity, wantStop;
  } cases[] = {
      {25, 4, 3, 2, 7, 3, 0, 0},
      {-3, -1, -1, -1, 7, 3, 0, 0},
      {19, 0, 2, 1, 19, 0, 2, 1},
  };
  for (auto const& c : cases) {
    zero->BaudRate(c.baud);
    zero->DataBits(c.bits);
    zero->ParityLevel(c.parity);
    zero->StopBits(c.stop);
    EXPECT_EQ(zero->BaudRate(), c.wantBaud) << c.baud;
    EXPECT_EQ(zero->DataBits(), c.wantBits) << c.bits;
    EXPECT_EQ(zero->ParityLevel(), c.wantParity) << c.parity;
    EXPECT_EQ(zero->StopBits(), c.wantStop) << c.stop;
  }
}

TEST_F(CommPortTest, InstallFillsTheTableOnceWithDummiesAndInstalledUarts) {
  StartPorts();
  // A static count outlives a single test, so it has to start from zero here.
  FakeUart::made = 0;
  // Makers are registered before Install builds the table. Numbers 0 to 3 get none and so end up
  // as dummy ports.
  for (int n = 4; n < 8; ++n) RTXCommPort::InstallPort(n, &FakeUart::New);
  RTXCommPort::Install();
  RTXCommPort::Install();
  EXPECT_EQ(FakeUart::made, 4) << "ports are made once";
  for (int n = 0; n < 8; ++n) {
    RTXCommPort* port = RTXCommPort::TablePort(n);
    ASSERT_NE(port, nullptr) << n;
    if (n < 4) {
      EXPECT_NE(dynamic_cast<RTXDummyPort*>(port), nullptr) << n;
      EXPECT_EQ(port->ID(), -1) << "a dummy port holds no pool id";
    } else {
      EXPECT_NE(dynamic_cast<FakeUart*>(port), nullptr) << n;
      EXPECT_EQ(port->ID(), n);
    }
  }
  EXPECT_EQ(RTXCommPort::Test(6), 1);
  EXPECT_EQ(RTXCommPort::Test(1), 0) << "a dummy port fails its self-test";

  // A second object for a taken number works but stays out of the table.
  auto* second = new FakeUart(6);
  EXPECT_EQ(log->Count("COM6 already in use"), 1);
  EXPECT_EQ(second->ID(), -1);
  delete second;
  // Deleting the duplicate must not empty the slot: an object with ID -1 does not own number 6, so
  // the first UART stays in the table with its ID.
  EXPECT_NE(dynamic_cast<FakeUart*>(RTXCommPort::TablePort(6)), nullptr);
  EXPECT_EQ(RTXCommPort::TablePort(6)->ID(), 6);
}

TEST_F(CommPortTest, ResetEnablesAndSetsTheTurnaroundFromTheRate) {
  StartPorts();
  RTXCommPort::InstallPort(4, &FakeUart::New);
  // The slower the line, the longer the turnaround: index 7 (1200 baud) needs 39 ticks, index 16
  // (38400) needs 2 and index 17 (57600) only 1.
  struct {
    int baud, ticks;
  } cases[] = {{16, 2}, {19, 2}, {17, 1}, {7, 39}, {18, 1}};
  for (auto const& c : cases) {
    RTXCommPort* port = RTXCommPort::GetPort(4, c.baud, 3, 0, 0);
    ASSERT_NE(port, nullptr);
    // Reset takes the turnaround from the rate that is set at that moment, so GetPort has to apply
    // the new baud index first.
    port->Reset();
    EXPECT_EQ(port->TurnaroundTicks(), c.ticks) << c.baud;
    EXPECT_EQ(port->Enabled(), 1);
  }
  auto* uart = dynamic_cast<FakeUart*>(RTXCommPort::TablePort(4));
  ASSERT_NE(uart, nullptr);
  // Five rows, one Reset each: a higher count would mean that GetPort resets or reconfigures the
  // UART by itself.
  EXPECT_EQ(uart->resets, 5);
  EXPECT_EQ(uart->reconfigures, 5);
  // MasterReset touches only the enabled ports.
  RTXCommPort::MasterReset();
  EXPECT_EQ(uart->resets, 6);
  // Port 0 was never reset here, and MasterReset does not enable it on the way.
  EXPECT_EQ(RTXCommPort::TablePort(0)->Enabled(), 0);
}

TEST_F(CommPortTest, DummyRingsHoldExactly1024EntriesAndMarkOverflow) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(2, 16, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();

  // TransmitterCantHold(1) is stricter than SendByte by one entry. At 1022 it still says there is
  // room, at 1023 it says there is none, yet SendByte accepts one more and refuses only at 1024.
  FillTransmitter(port, 1022);
  EXPECT_FALSE(port->TransmitterCantHold(1));
  FillTransmitter(port, 1);
  EXPECT_TRUE(port->TransmitterCantHold(1)) << "from 1023 entries on";
  EXPECT_EQ(port->SendByte('x', -1), 0) << "the 1024th entry still fits";
  EXPECT_TRUE(port->TransmitterIsFull());
  EXPECT_EQ(port->SendByte('y', -1), -1);
  EXPECT_EQ(port->TransmitCount(), 1024);

  // Receive side: a full ring loses the new character and marks the newest.
  for (int i = 0; i < 1024; ++i) port->ReceiverAdd(0x0100 | (i & 0xFF));
  port->ReceiverAdd(0x0100 | 'Z');
  EXPECT_EQ(port->ReceiveCount(), 1024);
  // The flag 0x0100 marks an entry that carries a character, which keeps a received zero byte
  // (0x0100) apart from the 0 that means "empty". The overflow leaves the 1023 oldest entries as
  // they were.
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(port->Receive(-1), 0x0100 | (i & 0xFF)) << i;
  // The newest entry was 0x01FF (1023 & 0xFF is 0xFF). The overflow mark replaces it whole, so
  // that character is lost along with the 'Z'.
  EXPECT_EQ(port->Receive(-1), 0x8000);
  EXPECT_EQ(port->Receive(-1), 0) << "empty";

  // Indexes wrap: order is kept across many passes.
  for (int i = 0; i < 3000; ++i) {
    // Two entries in and two out per pass: 6000 entries go through 1024 places, so the indexes
    // wrap at least five times while the ring stays nearly empty.
    port->ReceiverAdd(0x0100 | (i & 0xFF));
    port->ReceiverAdd(0x0100 | ((i + 1) & 0xFF));
    ASSERT_EQ(port->Receive(-1), 0x0100 | (i & 0xFF));
    ASSERT_EQ(port->Receive(-1), 0x0100 | ((i + 1) & 0xFF));
  }
}

TEST_F(CommPortTest, SendDataRefusesWholeBlockOrTimesOutOnTheTick) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(4, 16, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();
  FillTransmitter(port, 1020);
  char const data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // 1020 + 10 is 1030, more than 1024. Without waiting, the block is refused before its first byte
  // is stored, so a caller can repeat it without sending anything twice.
  EXPECT_EQ(port->SendData(data, 10, -1), -1);
  EXPECT_EQ(port->TransmitCount(), 1020) << "nothing of a refused block is queued";

  Waiter w;
  // With a time-out the block goes in piecemeal: 1024 - 1020 = 4 bytes are queued and the thread
  // waits for room for the other 6. Nothing drains the ring here, so only the ticks can end the
  // wait, and -1 then does not mean that nothing was queued.
  w.Start([&] { return port->SendData(data, 10, 5); });
  // The sender must already be waiting when the ticks begin, or its five ticks would be counted
  // from a later one.
  Settle();
  EXPECT_EQ(port->TransmitCount(), 1024) << "four bytes fit";
  EXPECT_EQ(port->SendWaiting(), 1);
  Ticks(4);
  EXPECT_FALSE(w.Done());
  Ticks(1);
  EXPECT_EQ(w.Join(), -1) << "on the fifth tick";
  EXPECT_EQ(port->TransmitCount(), 1024) << "queued bytes stay queued";
}

TEST_F(CommPortTest, BlockedSenderGoesOnWhenTheRingDrains) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(4, 16, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();
  FillTransmitter(port, 1024);
  Waiter w;
  // A time-out of 0 waits without limit, -1 not at all, and a positive value waits that many
  // ticks.
  w.Start([&] { return port->SendByte('s', 0); });
  Settle();
  Ticks(50);
  EXPECT_FALSE(w.Done()) << "waits without limit";
  // The UART side drains to the resume level; the next tick lets the byte in.
  for (int i = 0; i < 1024 - 960; ++i) port->TransmitterGet();
  // Taking 1024 - 960 = 64 bytes out does not release the sender by itself. The tick does, once it
  // finds the ring down to 960, and the new byte then makes 961.
  EXPECT_FALSE(w.Done());
  Ticks(1);
  EXPECT_EQ(w.Join(), 0);
  EXPECT_EQ(port->TransmitCount(), 961);
}

TEST_F(CommPortTest, SecondWaitingSenderQueuesItsOwnByte) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(4, 16, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();
  FillTransmitter(port, 1024);
  Waiter a, b;
  a.Start([&] { return port->SendByte('a', 0); });
  b.Start([&] { return port->SendByte('b', 0); });
  Settle();
  while (port->TransmitCount() > 0) port->TransmitterGet();
  // Several ticks are given because the test does not ask that one tick release both senders, only
  // that neither is left behind.
  Ticks(3);
  ASSERT_TRUE(a.Done() && b.Done()) << "a waiting sender was never released";
  EXPECT_EQ(a.Join(), 0);
  EXPECT_EQ(b.Join(), 0);
  // Both succeeded, so both bytes must be in the ring.
  ASSERT_EQ(port->TransmitCount(), 2);
  std::string sent;
  sent += static_cast<char>(port->TransmitterGet());
  sent += static_cast<char>(port->TransmitterGet());
  // Which thread began to wait first is not fixed, so both orders pass. "aa" or "bb" would mean
  // that one sender's byte was overwritten by the other's.
  EXPECT_TRUE(sent == "ab" || sent == "ba") << sent;
}

TEST_F(CommPortTest, ReceiveWaitsEndByDataTimeOutOrWakeUp) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(6, 19, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();

  EXPECT_EQ(port->Receive(-1), 0) << "no waiting on an empty ring";

  Waiter timed;
  timed.Start([&] { return port->Receive(3); });
  Settle();
  EXPECT_EQ(port->ReceiveWaiting(), 1);
  Ticks(2);
  EXPECT_FALSE(timed.Done());
  Ticks(1);
  EXPECT_EQ(timed.Join(), 0) << "on the third tick";

  Waiter forever;
  forever.Start([&] { return port->Receive(0); });
  Settle();
  Ticks(100);
  EXPECT_FALSE(forever.Done());
  port->ReceiverAdd(0x0100 | 'A');
  Ticks(1);
  // 0x0100 | 'A' is 0x0141: the caller gets the whole entry with its flag, not the bare byte.
  EXPECT_EQ(forever.Join(), 0x0141);

  // Word of an arrival goes on at once when the ring holds it, without a
  // tick; on an empty ring (or another port's number) it leaves the wait be.
  Waiter arrival;
  arrival.Start([&] { return port->Receive(0); });
  Settle();
  // None of these three ends the wait: the ring of port 6 is empty, 5 is another port, and -1 is
  // no port number at all.
  RTXCommPort::ReceiveArrived(6);
  RTXCommPort::ReceiveArrived(5);
  RTXCommPort::ReceiveArrived(-1);
  Settle();
  EXPECT_FALSE(arrival.Done());
  port->ReceiverAdd(0x0100 | 'B');
  // Now the ring holds an entry, but word for port 5 does not release a reader of port 6. Since no
  // tick has come, this also shows that ReceiverAdd alone wakes nobody.
  RTXCommPort::ReceiveArrived(5);
  Settle();
  EXPECT_FALSE(arrival.Done());
  RTXCommPort::ReceiveArrived(6);
  Settle();
  EXPECT_EQ(arrival.Join(), 0x0142);
  EXPECT_EQ(port->ReceiveWaiting(), 0);

  Waiter woken;
  woken.Start([&] { return port->Receive(0); });
  Settle();
  EXPECT_EQ(port->WakeUp(), 0);
  Settle();
  // A woken reader returns 0, the same as after a time-out or on an empty ring, so the result
  // alone does not tell which it was.
  EXPECT_EQ(woken.Join(), 0);
  EXPECT_EQ(port->ReceiveWaiting(), 0);

  // A line error arrives inside the entry; the port passes it on unlogged.
  port->ReceiverAdd(0x0400 | 0x0100 | 'p');
  // 'p' is 0x70, so the entry 0x0400 | 0x0100 | 0x70 comes out unchanged as 0x0570.
  EXPECT_EQ(port->Receive(-1), 0x0570);
}

TEST_F(CommPortTest, ByteLogsCollect23BytesALine) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(7, 16, 3, 1, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();
  port->DebugMode(RTXCommPort::kDebugLogRecv | RTXCommPort::kDebugLogXmit);

  port->ReceiverAdd(0x0100 | 'A');
  EXPECT_EQ(port->Receive(-1), 0x0141);
  EXPECT_EQ(log->Count("41 "), 0) << "kept until the line is full or ends";
  EXPECT_EQ(port->Receive(-1), 0);  // nothing: flushes the log
  EXPECT_EQ(log->Count("41 "), 1);

  log->Clear();
  // The bytes run from 0x10 to 0x27. The first 23, up to 0x26, fill one line and are written; 0x27
  // stays in the buffer.
  for (int i = 0; i < 24; ++i) port->ReceiverAdd(0x0100 | (0x10 + i));
  for (int i = 0; i < 24; ++i) port->Receive(-1);
  std::string text = log->Text();
  EXPECT_NE(text.find("10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 21 22 23 24 25 26 "),
            std::string::npos)
      << text;
  EXPECT_EQ(log->Count("27 "), 0) << "the 24th byte starts the next line";
  port->ReceiverAdd(0x0800 | 0x0100 | 'x');  // framing error: not a clean character
  port->Receive(-1);
  // The entry with the error flag ended the line, which pushed out the buffered 27.
  EXPECT_EQ(log->Count("27 "), 1);

  log->Clear();
  port->SendString("hi", -1);
  EXPECT_EQ(log->Count("68 69 "), 0);
  // Nothing on the sending side has ended the line after two bytes, so the log is written only by
  // this explicit flush.
  port->FlushDebugXmit();
  EXPECT_EQ(log->Count("68 69 "), 1);
}

TEST_F(CommPortTest, RtsDropsOnTheSecondTickAfterTheTransmitterFinished) {
  StartPorts();
  CountingPort* const port = OpenCountingPort(4, 0);
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(port->TurnaroundTicks(), 2);
  // Xflow with an argument replaces the whole flag word, which is why later calls OR their flag
  // into the current value to keep kFlowRtsKeyed.
  port->Xflow(RTXCommPort::kFlowRtsKeyed);

  ASSERT_EQ(port->SendByte('a', -1), 0);
  EXPECT_EQ(port->rtsUp, 1);
  ASSERT_EQ(port->SendByte('b', -1), 0);
  EXPECT_EQ(port->rtsUp, 1) << "RTS is raised only on an empty ring";

  // The UART sends both and reports the transmitter finished.
  port->TransmitterGet();
  port->TransmitterGet();
  port->Xflow(port->Xflow() | RTXCommPort::kFlowXmitDone);
  // The first tick only takes the "finished" flag and loads the count with 2. The next two ticks
  // count it down, and RTS drops on the second of them, once.
  Ticks(1);
  EXPECT_EQ(port->Xflow() & RTXCommPort::kFlowXmitDone, 0);
  EXPECT_EQ(port->TurnaroundCount(), 2);
  Ticks(1);
  EXPECT_EQ(port->rtsDown, 0);
  Ticks(1);
  EXPECT_EQ(port->rtsDown, 1);
  Ticks(5);
  EXPECT_EQ(port->rtsDown, 1);

  // A byte sent during the turnaround raises RTS again and stops the count.
  port->Xflow(port->Xflow() | RTXCommPort::kFlowXmitDone);
  Ticks(1);
  // The ring is empty again, so this byte raises RTS a second time and sets the count to 0. Were
  // the count to run on, RTS would drop in the middle of the sending.
  ASSERT_EQ(port->SendByte('c', -1), 0);
  EXPECT_EQ(port->rtsUp, 2);
  EXPECT_EQ(port->TurnaroundCount(), 0);
  Ticks(5);
  EXPECT_EQ(port->rtsDown, 1);
}

TEST_F(CommPortTest, PausedReceiverResumesWithAnXonUnlessTheXoffNeverWent) {
  StartPorts();
  CountingPort* const port = OpenCountingPort(5, 0);
  ASSERT_NE(port, nullptr);
  // 970 entries are ten above the resume level of 960. The paused state is set by hand below, so
  // the test does not depend on when the receiver would pause.
  for (int i = 0; i < 970; ++i) port->ReceiverAdd(0x0100);
  unsigned short paused = RTXCommPort::kFlowRecvSendsXoff | RTXCommPort::kFlowRecvPaused;
  port->Xflow(paused);
  Ticks(1);
  EXPECT_EQ(port->Xflow(), paused) << "above the resume level it stays paused";
  for (int i = 0; i < 10; ++i) port->Receive(-1);
  Ticks(1);
  // At exactly 960 the tick clears the paused flag, asks for an XON and enables the transmitter so
  // that it can go out.
  EXPECT_EQ(port->Xflow(), RTXCommPort::kFlowRecvSendsXoff | RTXCommPort::kFlowSendXon);
  EXPECT_EQ(port->enableXmit, 1);

  // Here the XOFF is still pending, so the other side never stopped and needs no XON. Both flags
  // are dropped, and enableXmit stays at 1 because there is nothing to send.
  port->Xflow(paused | RTXCommPort::kFlowXoffPending);
  Ticks(1);
  EXPECT_EQ(port->Xflow(), RTXCommPort::kFlowRecvSendsXoff) << "the unsent XOFF is withdrawn";
  EXPECT_EQ(port->enableXmit, 1);
}

TEST_F(CommPortTest, FlushAndBreakWaitForTheTransmitter) {
  StartPorts();
  CountingPort* const port = OpenCountingPort(7, 1);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Flush(-1), 0) << "nothing to send";
  port->SendString("abc", -1);
  EXPECT_EQ(port->Flush(-1), -1);

  Waiter timed;
  // Nobody takes the three bytes out, so the flush can end only by its time-out, on the second
  // tick.
  timed.Start([&] { return port->Flush(2); });
  Settle();
  Ticks(1);
  EXPECT_FALSE(timed.Done());
  Ticks(1);
  EXPECT_EQ(timed.Join(), -1);

  Waiter brk;
  // Break waits for two things in turn: the ring must be empty, and then the transmitter must
  // report empty. Otherwise the break would cut into the last character.
  brk.Start([&] { return port->Break(250000); });
  Settle();
  while (port->TransmitCount() > 0) port->TransmitterGet();
  // Cleared before the next tick, so the first tick that finds the ring empty also finds the
  // transmitter busy.
  port->xmitEmpty = 0;  // last bits still on the line
  Ticks(3);
  EXPECT_FALSE(brk.Done());
  port->xmitEmpty = 1;
  Ticks(1);
  EXPECT_EQ(brk.Join(), 0);
  EXPECT_EQ(port->breakMicros, 250000);
  EXPECT_EQ(log->Count("COM7: Sending BREAK..."), 1);
  EXPECT_EQ(log->Count("COM7: BREAK sent."), 1);
}

TEST_F(CommPortTest, PortsNobodyResetIsLeftAloneByTheTick) {
  StartPorts();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(1, 16, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  // The flag serves as a probe: on an enabled port one tick clears kFlowXmitDone, so finding it
  // after three ticks shows that this port is passed over.
  port->Xflow(RTXCommPort::kFlowXmitDone);
  Ticks(3);
  EXPECT_EQ(port->Xflow(), RTXCommPort::kFlowXmitDone);
  port->Reset();
  Ticks(1);
  EXPECT_EQ(port->Xflow(), 0);
}

}  // namespace rtx_comm_port_test
