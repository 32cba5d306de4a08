// The MTC transmitter on an in-memory port: the quarter frames of a time at
// each rate, both directions, the pending time, and frames the port could
// not take at once, sent later by the task in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RTXCommPortFixture.h"
#include "midi/MIDITransmitter.h"

namespace {

class TransmitterTest : public commtest::CommPortTest {
 protected:
  void SetUp() override {
    CommPortTest::SetUp();
    StartPorts();
    port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(6, 19, 3, 0, 0));
    ASSERT_NE(port, nullptr);
    port->Reset();
    tx = std::make_unique<MIDITransmitter>(port);
  }
  void TearDown() override {
    tx.reset();
    CommPortTest::TearDown();
  }
  // n quarter frames due, as the synchronizer calls them; the data bytes sent.
  std::vector<int> Send(int n) {
    for (int i = 0; i < n; ++i) MIDITransmitter::SendQframe();
    return Sent();
  }
  std::vector<int> Sent() {
    std::vector<int> out;
    while (port->TransmitCount() > 0) {
      int const status = port->TransmitterGet() & 0xFF;
      EXPECT_EQ(status, 0xF1);
      out.push_back(port->TransmitterGet() & 0xFF);
    }
    return out;
  }
  static std::vector<int> Pieces(int h, int m, int s, int f, int type) {
    return {f & 0x0F,          0x10 | (f >> 4 & 1),
            0x20 | (s & 0x0F), 0x30 | (s >> 4 & 3),
            0x40 | (m & 0x0F), 0x50 | (m >> 4 & 3),
            0x60 | (h & 0x0F), 0x70 | (type << 1 & 6) | (h >> 4 & 1)};
  }
  static std::vector<int> Reversed(std::vector<int> v) { return {v.rbegin(), v.rend()}; }

  RTXDummyPort* port = nullptr;
  std::unique_ptr<MIDITransmitter> tx;
};

TEST_F(TransmitterTest, QuarterFramesForwardAtEachRate) {
  struct Rate {
    unsigned char code;
    int type;
    int h, m, s, f;      // the time loaded
    int h2, m2, s2, f2;  // two frames on
  } const rates[] = {
      {1, 1, 1, 2, 3, 4, 1, 2, 3, 6},    {0, 0, 10, 0, 59, 22, 10, 1, 0, 0},
      {6, 0, 0, 0, 0, 23, 0, 0, 1, 1},   {2, 3, 23, 59, 59, 28, 0, 0, 0, 0},
      {5, 3, 0, 9, 59, 29, 0, 10, 0, 1}, {3, 2, 0, 0, 59, 28, 0, 1, 0, 2},
      {4, 2, 0, 9, 59, 29, 0, 10, 0, 1}, {3, 2, 17, 42, 59, 29, 17, 43, 0, 3},
  };
  for (Rate const& r : rates) {
    SCOPED_TRACE(static_cast<int>(r.code));
    MIDITransmitter::SetMTCOutRate(r.code);
    MIDITransmitter::SetMTCOutFWD();
    MIDITransmitter::SetMTCOutStep(2);
    Sent();
    EXPECT_EQ(MIDITransmitter::SetMTCOutTime(
                  static_cast<unsigned char>(r.h), static_cast<unsigned char>(r.m),
                  static_cast<unsigned char>(r.s), static_cast<unsigned char>(r.f), 1),
              0);
    EXPECT_EQ(Send(8), Pieces(r.h, r.m, r.s, r.f, r.type));
    EXPECT_EQ(Send(8), Pieces(r.h2, r.m2, r.s2, r.f2, r.type));
  }
}

TEST_F(TransmitterTest, BackwardRunsThePiecesDown) {
  MIDITransmitter::SetMTCOutRate(1);
  MIDITransmitter::SetMTCOutTime(1, 0, 0, 1, 1);
  MIDITransmitter::SetMTCOutREV();
  MIDITransmitter::SetMTCOutStep(2);
  EXPECT_EQ(MIDITransmitter::Step(), -2);
  EXPECT_EQ(Send(8), Reversed(Pieces(1, 0, 0, 1, 1)));
  EXPECT_EQ(Send(8), Reversed(Pieces(0, 59, 59, 24, 1)));
  // Forward again keeps the step's size and turns its sign.
  MIDITransmitter::SetMTCOutFWD();
  MIDITransmitter::SetMTCOutStep(2);
  EXPECT_EQ(MIDITransmitter::Step(), 2);
  EXPECT_EQ(Send(8), Pieces(0, 59, 59, 22, 1));
}

TEST_F(TransmitterTest, APendingTimeWaitsForTheNextCycle) {
  MIDITransmitter::SetMTCOutRate(1);
  MIDITransmitter::SetMTCOutFWD();
  MIDITransmitter::SetMTCOutStep(2);
  MIDITransmitter::SetMTCOutTime(0, 0, 10, 0, 1);
  std::vector<int> first = Send(3);
  MIDITransmitter::SetMTCOutTime(2, 0, 0, 0, 0);  // at the next piece 0
  std::vector<int> rest = Send(5);
  first.insert(first.end(), rest.begin(), rest.end());
  EXPECT_EQ(first, Pieces(0, 0, 10, 0, 1));
  EXPECT_EQ(Send(8), Pieces(2, 0, 0, 0, 1));
  // A time given at once starts a fresh sequence with it.
  Send(2);
  MIDITransmitter::SetMTCOutTime(3, 0, 0, 0, 1);
  EXPECT_EQ(Send(8), Pieces(3, 0, 0, 0, 1));
}

TEST_F(TransmitterTest, RateCodesBeyondTheTableChangeNothing) {
  MIDITransmitter::SetMTCOutRate(0);
  MIDITransmitter::SetMTCOutRate(7);
  EXPECT_EQ(MIDITransmitter::RateType(), 0);
  EXPECT_EQ(MIDITransmitter::Current().FPS(), 24);
  MIDITransmitter::SetMTCOutRate(200);
  EXPECT_EQ(MIDITransmitter::Current().FPS(), 24);
}

// Frames the port could not take are counted; the task sends them, in
// order, once the port has room, and the synchronizer only counts meanwhile.
TEST_F(TransmitterTest, ABusyPortDelaysFramesInOrder) {
  MIDITransmitter::SetMTCOutRate(1);
  MIDITransmitter::SetMTCOutTime(0, 0, 0, 0, 1);
  for (int i = 0; i < RTXCommPort::kRingSize; ++i) ASSERT_EQ(port->TransmitterAdd(0x55), 0);
  ASSERT_EQ(tx->Schedule(), B_OK);
  Settle();
  EXPECT_NE(MIDITransmitter::SendQframe(), 0);
  EXPECT_EQ(MIDITransmitter::SendQframe(), -1);
  EXPECT_EQ(MIDITransmitter::QframesWaiting(), 2);
  Ticks(2);  // the task wakes but the ring is still full
  while (port->TransmitCount() > 0) port->TransmitterGet();
  for (int i = 0; i < 6; ++i) MIDITransmitter::SendQframe();
  EXPECT_EQ(MIDITransmitter::QframesWaiting(), 8);
  Ticks(4);
  EXPECT_EQ(MIDITransmitter::QframesWaiting(), 0);
  EXPECT_EQ(Sent(), Pieces(0, 0, 0, 0, 1));
  EXPECT_EQ(Send(8), Pieces(0, 0, 0, 2, 1)) << "sent at once again";
}

// A new time while the task waits to send a delayed frame: the frame it
// holds still goes, then the new time's sequence from its piece 0.
TEST_F(TransmitterTest, ARestartWhileTheTaskSendsSkipsNoPiece) {
  MIDITransmitter::SetMTCOutRate(1);
  MIDITransmitter::SetMTCOutTime(0, 0, 0, 0, 1);
  for (int i = 0; i < RTXCommPort::kRingSize; ++i) ASSERT_EQ(port->TransmitterAdd(0x55), 0);
  ASSERT_EQ(tx->Schedule(), B_OK);
  Settle();
  MIDITransmitter::SendQframe();
  MIDITransmitter::SendQframe();
  Ticks(2);  // the task holds piece 0 and waits for room
  MIDITransmitter::SetMTCOutTime(1, 0, 0, 0, 1);
  while (port->TransmitCount() > 0) port->TransmitterGet();
  Ticks(4);
  EXPECT_EQ(MIDITransmitter::QframesWaiting(), 0);
  std::vector<int> const sent = Sent();
  EXPECT_EQ(sent, (std::vector<int>{0x00, 0x00})) << "piece 0 of each time";
  std::vector<int> rest = Send(7);
  std::vector<int> const pieces = Pieces(1, 0, 0, 0, 1);
  EXPECT_EQ(rest, std::vector<int>(pieces.begin() + 1, pieces.end()));
}

TEST_F(TransmitterTest, BadTimesAreLoggedAndStillLoaded) {
  MIDITransmitter::SetMTCOutRate(3);
  EXPECT_EQ(MIDITransmitter::SetMTCOutTime(0, 1, 0, 0, 1), 2);
  EXPECT_TRUE(log->Has("MIDITransmitter::SetMTCOutTime   Error in setting MTC Out Time."));
  MIDITransmitter::SetMTCOutTime(0, 1, 0, 0, 0);
  Send(8);
  Ticks(1);
  EXPECT_TRUE(log->Has("MIDITransmitter::PrepareNextByteToSend   Error in setting MTC Out Time."));
}

}  // namespace
