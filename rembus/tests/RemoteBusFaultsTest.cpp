#include <atomic>
#include <string>

#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "tests/support/Pty.h"
#include "rembus/tests/RemoteBusFixture.h"

namespace remote_bus_faults_test {
using rbustest::Event;
using rbustest::RemoteBusTest;

namespace {

// One pass of the receiver on a silent line: the read gives up after 2
// seconds of bus time. The clock moves on until the reader has left, as
// the reader may block only after a first step.
long TimedOutReceive() {
  std::atomic<long> got{-1};
  std::atomic<bool> done{false};
  thread_id reader = StartPlatformThread([&] {
    got = theRemoteBusReceiver->ReceiveOnce();
    done = true;
    return B_OK;
  });
  for (int i = 0; i < 4 && !done; ++i) {
    EXPECT_TRUE(platform::Clock::Get().WaitIdle());
    platform::Clock::Get().Step(2'000'000);
    EXPECT_TRUE(platform::Clock::Get().WaitIdle());
  }
  JoinPlatformThread(reader);
  return got;
}

}  // namespace

// Each fault is dropped and counted; the good packet after it is compared
// with the last good one, so no key appears that nobody pressed.
TEST_F(RemoteBusTest, BadInputIsDroppedAndCounted) {
  OpenPanel(0);
  Cycle();
  TakeEvents();
  struct Case {
    char const* what;
    std::vector<uint8_t> bytes;
    unsigned checksum, protocol, cut;
  };
  std::vector<Case> const cases = {
      {"wrong checksum", {0xC0, 0x7E, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x48}, 1, 0, 0},
      {"cut packet", {0xC0, 0x7E, 0x7F, 0x7F}, 0, 0, 1},
      {"data without a header", {0x7E, 0x00, 0x33}, 0, 3, 0},
      // Bytes with bit 7 set that are no device's address: data of nothing.
      {"noise", {0xFF, 0x00, 0x81, 0x7E, 0x55, 0xAA, 0x01, 0x02, 0xE3}, 0, 9, 0},
      // A stray header byte opens a packet that the noise cannot close.
      {"noise in a packet", {0xC0, 0x01, 0x02, 0x03, 0xFF, 0x55, 0x10, 0x11}, 1, 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned const checksum = rx->ChecksumErrors(), protocol = rx->ProtocolErrors(),
                   cut = rx->CutPackets();
    Inject(c.bytes);
    Cycle();  // the panel's own answers follow
    EXPECT_EQ(rx->ChecksumErrors() - checksum, c.checksum);
    EXPECT_EQ(rx->ProtocolErrors() - protocol, c.protocol);
    EXPECT_EQ(rx->CutPackets() - cut, c.cut);
    EXPECT_TRUE(TakeEvents().empty()) << "a phantom key";
  }
  EXPECT_EQ(rx->Errors()->Count(ErrorTimer::kChecksum) + rx->Errors()->Count(ErrorTimer::kProtocol),
            2u + 12u);
  // The bus has recovered: a real key still gets through.
  panel->Press(3);
  Cycle();
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{1, 3, 0, 0, 0}}));
}

TEST_F(RemoteBusTest, SilentPanelIsAbsentUntilItAnswersAgain) {
  OpenPanel();
  Cycle();
  ASSERT_GT(rx->IsDeviceConnected(0x90), 0);
  panel->Press(2);
  Cycle();
  TakeEvents();
  panel->Silent(true);
  panel->Release(2);  // let go while the line is dead
  ASSERT_EQ(tx->SendCycle(), 0);
  panel->PumpAvailable();

  // Nothing comes for 2 seconds of bus time: the read gives up.
  EXPECT_EQ(TimedOutReceive(), 0);
  EXPECT_EQ(rx->IdleCount(), 1);
  EXPECT_EQ(rx->IsDeviceConnected(0xC0), 0);
  EXPECT_EQ(rx->IsDeviceConnected(0x90), 0);
  EXPECT_EQ(REMBUS_remoteConnected, 0);
  EXPECT_NE(LogText().find("Idle Remote Bus! (Is it dead?)"), std::string::npos);

  unsigned const kp4Lamps = panel->Packets(0x91);
  panel->PumpAvailable();
  ASSERT_EQ(tx->SendCycle(), 0);
  panel->PumpAvailable();
  EXPECT_EQ(panel->Packets(0x91), kp4Lamps) << "no lamps for an absent remote";
  EXPECT_TRUE(TakeEvents().empty());

  panel->Silent(false);
  panel->PumpAvailable();
  Cycle();
  EXPECT_GT(rx->IsDeviceConnected(0xC0), 0);
  EXPECT_GT(rx->IsDeviceConnected(0x90), 0);
  EXPECT_EQ(rx->IdleCount(), 0);
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{2, 2, 0, 0, 0}})) << "the release, once";
}

TEST_F(RemoteBusTest, FrontPanelAnsweringTwiceMarksTheRemoteAbsent) {
  OpenPanel();
  Cycle();
  ASSERT_GT(rx->IsDeviceConnected(0x90), 0);
  std::vector<uint8_t> idle = {0xC0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x46};
  Inject(idle);
  Inject(idle);
  EXPECT_EQ(rx->IsDeviceConnected(0x90), 0);
  EXPECT_GT(rx->IsDeviceConnected(0xC0), 0);
  EXPECT_EQ(rx->ChecksumErrors(), 0u);
}

TEST_F(RemoteBusTest, RateChangeWaitsForASilentBus) {
  OpenPanel();
  EXPECT_EQ(panel->LineSpeed(), 57600u);
  Cycle();
  MORVU_ParseOption("/RBAUD19200");  // as typed on the remote
  panel->Silent(true);
  EXPECT_EQ(TimedOutReceive(), 0);
  EXPECT_EQ(MORVU_remoteBaudRate.load(), 0);
  EXPECT_NE(LogText().find("Changing to baud rate of 19200"), std::string::npos);
  EXPECT_EQ(panel->LineSpeed(), 19200u);
}

}  // namespace remote_bus_faults_test
