/*
 * Plays keys and wheel turns on a simulated panel and compares the events that the receiver
 * raises. A bus test changes the panel's state, runs Cycle to carry it over the line, then calls
 * TakeEvents, which also empties the shared list. A check therefore sees only what came since the
 * previous take, and start-up events must be taken before the first input. The wheel counter is
 * also tested alone, without a bus.
 */
#include "rembus/tests/RemoteBusFixture.h"

namespace remote_bus_keys_test {
using rbustest::Event;
using rbustest::RemoteBusTest;

namespace {

// Type 1 is a press and 2 a release; the remaining fields must be zero, since the comparison
// covers all five.
Event Press(unsigned code) { return {1, code, 0, 0, 0}; }
Event Release(unsigned code) { return {2, code, 0, 0, 0}; }

}  // namespace

TEST_F(RemoteBusTest, FrontPanelKeysBecomePressAndRelease) {
  OpenPanel();
  Cycle();
  EXPECT_TRUE(TakeEvents().empty()) << "no key held gives no events";
  EXPECT_GT(rx->IsDeviceConnected(0xC0), 0);

  ASSERT_TRUE(panel->Press(1));
  Cycle();
  EXPECT_EQ(TakeEvents(), std::vector<Event>{Press(1)});
  Cycle();
  EXPECT_TRUE(TakeEvents().empty()) << "a held key is reported once";
  ASSERT_TRUE(panel->Release(1));
  ASSERT_TRUE(panel->Press(68));  // VARISPEED, byte 6 bit 4
  Cycle();
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{Release(1), Press(68)}));
  EXPECT_FALSE(panel->Press(49)) << "PLAY is the KP-4's; the panel's own is 55";
  EXPECT_EQ(rx->ChecksumErrors() + rx->ProtocolErrors(), 0u);
}

// The KP-4 model is told by its packet length, and the key table with it.
TEST_F(RemoteBusTest, KeyTableFollowsTheDetectedRemote) {
  struct Case {
    int keyBytes;
    int manly;
    unsigned byte1bit0;  // differs between the two tables
  };
  for (Case c : {Case{24, 1, 8}, Case{16, 0, 82}}) {
    SCOPED_TRACE(c.keyBytes);
    // Closes the bus of the previous pass; on the first pass the pointers are still null and
    // deleting them does nothing.
    TearDown();
    OpenPanel(c.keyBytes);
    // Starts from the opposite value, so the check below holds only if detection wrote the flag.
    MORVU_kp4ManlyFlag = 1 - c.manly;
    Cycle();
    EXPECT_EQ(MORVU_kp4ManlyFlag, c.manly);
    EXPECT_EQ(REMBUS_remoteConnected, 1);
    EXPECT_GT(rx->IsDeviceConnected(0x90), 0);
    TakeEvents();
    panel->SetKey(0x90, 1, 0, true);
    panel->SetKey(0x90, 2, 2, true);  // PLAY in both
    Cycle();
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{Press(c.byte1bit0), Press(49)}));
    EXPECT_EQ(rx->ChecksumErrors(), 0u);
  }
}

TEST_F(RemoteBusTest, WheelMovesAndThenReportsStillOnce) {
  OpenPanel();
  Cycle();  // the first wheel byte only starts the count
  TakeEvents();
  // The total is static and outlives a decoder, so expectations are relative to it.
  int const total = WheelDecoder::tickCount.load();
  panel->Wheel(3);
  Cycle();
  Cycle();
  std::vector<Event> const wheel = TakeEvents();
  ASSERT_EQ(wheel.size(), 2u);
  // Both events carry the same running total in p3; p4 holds the ticks, 3 and then 0 at rest.
  EXPECT_EQ(wheel[0], (Event{3, 0, unsigned(total + 3), 3u, 20}));
  EXPECT_EQ(wheel[1], (Event{3, 0, unsigned(total + 3), 0u, 20}));
  EXPECT_EQ(REMBUS_curWheel, total + 3);

  panel->Wheel(-5);
  Cycle();
  std::vector<Event> const back = TakeEvents();
  ASSERT_FALSE(back.empty());
  // p4 is unsigned, so the cast brings back the sign.
  EXPECT_EQ(static_cast<int>(back[0].p4), -5);
}

TEST(WheelDecoder, SevenBitCounterUnwrapsTowardTheLastMovement) {
  struct Step {
    unsigned char from, to;
    int moved;  // the ticks added to the total
  };
  // A falling counter adds ticks, modulo 128: 2 to 125 gives 2 - 125 + 128 = 5, while 120 to 127
  // gives -7.
  std::vector<Step> const steps = {
      {0x7F, 0x7F, 0},  // first call: no movement
      {2, 125, 5},      // across the wrap, falling
      {125, 120, 5},   {120, 127, -7}, {1, 126, 3},
  };
  WheelDecoder wheel;
  for (Step const& s : steps) {
    int const before = WheelDecoder::tickCount.load();
    wheel.Process(s.from, s.to);
    EXPECT_EQ(WheelDecoder::tickCount.load() - before, s.moved) << int(s.from) << "->" << int(s.to);
  }
}

TEST_F(RemoteBusTest, TransportKeymapSwapsPlayAndStop) {
  OpenPanel();
  REMBUS_CustomKeymap(1);
  Cycle();
  panel->SetKey(0x90, 2, 3, true);
  Cycle();
  EXPECT_EQ(TakeEvents(), std::vector<Event>{Press(49)});
  REMBUS_CustomKeymap(0);
  // Bit 3 is still held across the map change and must raise nothing; only the newly set bit 2
  // does.
  panel->SetKey(0x90, 2, 2, true);
  Cycle();
  EXPECT_EQ(TakeEvents(), std::vector<Event>{Press(49)}) << "the standard map: PLAY on bit 2";
}

// Remote-port mode 2: a second bus with its own receiver and transmitter
// shows the same model and feeds the same events.
TEST_F(RemoteBusTest, SecondBusServesTheSameModel) {
  sim::Panel second;
  ASSERT_TRUE(second.Ok());
  panel = std::make_unique<sim::Panel>();
  ASSERT_TRUE(panel->Ok());
  Open(panel->SlavePath() + ":" + second.SlavePath());
  // Index 1 picks the second path of the colon-separated list. Locals die in reverse order, so the
  // receiver and transmitter go before their port.
  std::unique_ptr<RTXSimpleCommPort> port2(RTXCommPort::GetSimplePort(1, kBaud57600, 3, 0, 0));
  ASSERT_TRUE(port2->HasDevice());
  RemoteBusTransmitter tx2(port2.get());
  RemoteBusReceiver rx2(port2.get());
  EXPECT_EQ(theRemoteBusTransmitter2, &tx2);
  EXPECT_EQ(theRemoteBusReceiver2, &rx2);

  display->Lcd()->WriteString(0, 0, "TWO BUSES", 0);
  Cycle();
  // The text was written once, but each bus needs a cycle of its own to show it.
  rbustest::BusCycle(&tx2, &second, &rx2);
  EXPECT_EQ(panel->LcdLine(0), second.LcdLine(0));
  EXPECT_EQ(second.LcdLine(0), "TWO BUSES       ");
  TakeEvents();
  second.Press(7);
  rbustest::BusCycle(&tx2, &second, &rx2);
  EXPECT_EQ(TakeEvents(), std::vector<Event>{Press(7)});
}

}  // namespace remote_bus_keys_test
