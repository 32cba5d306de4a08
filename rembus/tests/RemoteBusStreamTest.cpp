#include <cstring>
#include <string>

#include "tests/support/ProcFile.h"
#include "tests/support/Pty.h"
#include "rembus/tests/RemoteBusFixture.h"

namespace remote_bus_stream_test {
using rbustest::RemoteBusTest;

namespace {

bool IsPoll(unsigned char b) { return b == 0xC0 || b == 0x90; }

}  // namespace

TEST_F(RemoteBusTest, PollsComeEveryReplyLengthPlusSixBytes) {
  PtyPair peer;
  ASSERT_TRUE(peer.Ok());
  Open(peer.SlavePath());

  ASSERT_EQ(tx->SendByte(0xC1), 0);
  EXPECT_EQ(peer.Take(2), std::string("\x90\xC1"));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(tx->SendByte(0x01), 0);
  EXPECT_EQ(peer.Take(32), std::string(32, '\x01'));
  ASSERT_EQ(tx->SendByte(0x02), 0);
  EXPECT_EQ(peer.Take(2), std::string("\xC0\x02"));
  for (int i = 0; i < 11; ++i) ASSERT_EQ(tx->SendByte(0x01), 0);
  peer.Take(11);
  // Skip count 2: the third byte of the run brings the next poll, in the
  // same write.
  unsigned char const run[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(tx->SendData(run, 6), 0);
  EXPECT_EQ(peer.Take(7), std::string("\x01\x02\x90\x03\x04\x05\x06", 7));

  // Whole cycles: between two polls exactly reply length + 6 bytes. Each
  // cycle, meters as bitmasks (byte by byte) or as levels, reaches the line
  // in one write.
  tx->Reset();
  for (int c = 0; c < 3; ++c) {
    display->BitmaskFlag(c == 1 ? 0 : 1);
    unsigned long long const writes = testsupport::ThreadWriteCalls();
    ASSERT_EQ(tx->SendCycle(), 0);
    EXPECT_EQ(testsupport::ThreadWriteCalls() - writes, 1u) << "cycle " << c;
  }
  std::string const stream = peer.Take(tx->BytesSent() - 2 - 32 - 2 - 11 - 7);
  int last = -1;
  unsigned char lastPoll = 0;
  int polls = 0;
  for (int i = 0; i < static_cast<int>(stream.size()); ++i) {
    auto const b = static_cast<unsigned char>(stream[i]);
    if (!IsPoll(b)) continue;
    if (last >= 0) {
      EXPECT_EQ(i - last - 1, (lastPoll == 0xC0 ? 8 : 27) + 6) << "at byte " << i;
    }
    EXPECT_NE(b, lastPoll) << "the polls alternate";
    last = i;
    lastPoll = b;
    ++polls;
  }
  EXPECT_GT(polls, 10);
  EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x90);
  EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0xC1);
}

// The panel answers the polls of what one read brought in one write: a
// cycle holds many polls and comes in one or two reads.
TEST_F(RemoteBusTest, PanelAnswersOneReadsPollsTogether) {
  OpenPanel();
  Cycle();
  unsigned long const before = tx->BytesSent();
  ASSERT_EQ(tx->SendCycle(), 0);
  size_t const sent = tx->BytesSent() - before;
  unsigned const polls = panel->PollsAnswered(0xC0) + panel->PollsAnswered(0x90);
  size_t const answered = panel->BytesAnswered();
  unsigned long long const writes = testsupport::ThreadWriteCalls();
  ASSERT_EQ(panel->Pump(sent), sent);
  unsigned long long const answerWrites = testsupport::ThreadWriteCalls() - writes;
  unsigned const answers = panel->PollsAnswered(0xC0) + panel->PollsAnswered(0x90) - polls;
  ASSERT_GT(answers, 4u);
  EXPECT_GE(answerWrites, 1u);
  EXPECT_LE(answerWrites, 2u) << answers << " answers";
  // The receiver takes every answer as before.
  Receive(panel->BytesAnswered() - answered);
  EXPECT_EQ(rx->ChecksumErrors(), 0u);
  EXPECT_EQ(rx->ProtocolErrors(), 0u);
  EXPECT_GT(rx->IsDeviceConnected(0xC0), 0);
  EXPECT_GT(rx->IsDeviceConnected(0x90), 0);
}

TEST_F(RemoteBusTest, LcdLampsAndTimecodeReadBackFromThePanel) {
  OpenPanel(0);  // no remote: no KP-4 packets
  LCD* lcd = display->Lcd();
  lcd->Clear();
  lcd->WriteString(0, 0, "PROJECT 01", 0);
  lcd->WriteString(0, 1, "00:01:02:03  REC", 0);
  LED* led = display->Led();
  led->ButtonLight(1, 1);   // TRACK 1: byte 0 bit 0
  led->ButtonLight(49, 1);  // PLAY shares the panel's PLAY lamp: byte 3 bit 2
  led->ButtonLight(68, 1);  // VARISPEED: byte 5 bit 4
  led->ButtonLight(25, 1);  // TRACK 25 on the 48-track panel, at track 1's place
  display->ClapperTimeCode(0, 1);
  Cycle();
  EXPECT_EQ(panel->LcdLine(0), "PROJECT 01      ");
  EXPECT_EQ(panel->LcdLine(1), "00:01:02:03  REC");
  for (int byte = 0; byte < 6; ++byte)
    for (int bit = 0; bit < 7; ++bit) {
      bool const lit =
          (byte == 0 && bit == 0) || (byte == 3 && bit == 2) || (byte == 5 && bit == 4);
      EXPECT_EQ(panel->FrontPanelLamp(byte, bit), lit) << byte << "." << bit;
    }
  std::vector<uint8_t> panel48 = panel->Packet(0xA1);
  ASSERT_EQ(panel48.size(), 6u);
  EXPECT_EQ(panel48[0], 0x7E);
  EXPECT_EQ(panel48[3], 0x7F);
  EXPECT_EQ(panel->Packets(0x91), 0u);
  EXPECT_EQ(panel->Packets(0x96), 0u) << "timecode waits for a KP-4";
  EXPECT_EQ(panel->Packets(0xC4), 1u);
  EXPECT_EQ(panel->Packets(0xA4), 1u);
  EXPECT_EQ(panel->StrayBytes() + panel->CutPackets(), 0u);

  led->ButtonLight(1, 0);
  lcd->WriteString(0, 0, "X", 0);
  display->BitmaskFlag(0);
  Cycle();
  EXPECT_FALSE(panel->FrontPanelLamp(0, 0));
  EXPECT_EQ(panel->LcdLine(0), "XROJECT 01      ");
  EXPECT_EQ(panel->Packets(0xC3), 1u) << "level mode";
  EXPECT_EQ(panel->Packets(0xC4), 1u);
}

TEST_F(RemoteBusTest, TimecodeGoesOutOnceWhileTheRemoteIsHeard) {
  OpenPanel();
  Cycle();  // the remote answers: from now on its packets go out
  unsigned char const digits[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
  for (int i = 0; i < 5; ++i) display->ClapperTimeCode(i, digits[i]);
  Cycle();
  EXPECT_EQ(panel->Timecode(), std::vector<uint8_t>(digits, digits + 5));
  EXPECT_GT(panel->Packets(0x91), 0u);
  Cycle();
  EXPECT_EQ(panel->Packets(0x96), 1u);
  EXPECT_EQ(panel->Packet(0x91).size(), 17u) << "a KP-4II's lamp packet";
}

// Each lamp lands on its bit of the surface's packet, for either remote.
TEST_F(RemoteBusTest, RemoteAndBridgeLampsFollowTheirLayouts) {
  struct Lamp {
    unsigned code;
    unsigned char header;
    int byte, bit;
  };
  struct Case {
    int keyBytes;
    std::vector<Lamp> lamps;
  };
  std::vector<Case> const cases = {
      {24,
       {{49, 0x91, 7, 2},
        {103, 0x91, 8, 3},
        {103, 0x91, 14, 6},
        {401, 0x91, 10, 6},
        {286, 0xC5, 8, 2},
        {356, 0xA5, 12, 0}}},
      {16, {{49, 0x91, 3, 2}, {103, 0x91, 4, 5}, {154, 0x91, 7, 4}, {236, 0xC5, 0, 0}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.keyBytes);
    TearDown();
    OpenPanel(c.keyBytes);
    Cycle();  // the remote is heard
    for (Lamp const& l : c.lamps) display->Led()->ButtonLight(l.code, 1);
    Cycle();
    for (unsigned char header : {0x91, 0xC5, 0xA5}) {
      std::vector<uint8_t> const bytes = panel->Packet(header);
      ASSERT_FALSE(bytes.empty()) << std::hex << int(header);
      for (size_t byte = 0; byte < bytes.size(); ++byte)
        for (int bit = 0; bit < 7; ++bit) {
          bool expected = false;
          for (Lamp const& l : c.lamps)
            expected |= l.header == header && l.byte == int(byte) && l.bit == bit;
          EXPECT_EQ((bytes[byte] & (1u << bit)) == 0, expected)
              << std::hex << int(header) << std::dec << " byte " << byte << " bit " << bit;
        }
    }
  }
  // The transport map moves PLAY's lamp to STOP's place on a KP-4II.
  TearDown();
  OpenPanel();
  REMBUS_CustomKeymap(1);
  Cycle();
  display->Led()->ButtonLight(49, 1);
  Cycle();
  EXPECT_EQ(panel->Packet(0x91)[7], 0x77);
}

TEST_F(RemoteBusTest, BadSystemBytesAreLoggedAndStillSent) {
  PtyPair peer;
  ASSERT_TRUE(peer.Ok());
  Open(peer.SlavePath());
  for (unsigned char b : {0x80, 0xC7, 0xC1, 0xC6}) ASSERT_EQ(tx->SendByte(b), 0);
  EXPECT_EQ(peer.Take(5), std::string("\x90\x80\xC7\xC1\xC6"));
  std::string const log = LogText();
  EXPECT_NE(log.find("BAD SYSTEM BYTE 80H"), std::string::npos);
  EXPECT_NE(log.find("BAD SYSTEM BYTE c7H"), std::string::npos);
  EXPECT_EQ(log.find("BAD SYSTEM BYTE c1H"), std::string::npos);
  EXPECT_EQ(log.find("BAD SYSTEM BYTE c6H"), std::string::npos);
}

TEST_F(RemoteBusTest, WatchdogActsOnlyOnAWriteThatHangs) {
  PtyPair peer;
  ASSERT_TRUE(peer.Ok());
  Open(peer.SlavePath());
  RemoteBusWatchdogTimer watchdog;
  RemoteBusWatchdogTimer::writeStart = system_time() - 1000;
  watchdog.Tick();
  EXPECT_EQ(LogText().find("Remote Bus Delay: Reset"), std::string::npos);
  RemoteBusWatchdogTimer::writeStart = system_time() - 70000;
  watchdog.Tick();
  RemoteBusWatchdogTimer::writeStart = 0;
  EXPECT_NE(LogText().find("Remote Bus Delay: Reset"), std::string::npos);
}

// While MENU/ESC is held the panel shows its second functions; the stored
// lamps do not change.
TEST_F(RemoteBusTest, ShiftLayerShowsTheSecondFunctions) {
  OpenPanel(0);
  LED* led = display->Led();
  led->ButtonLight(64, 1);  // MARK LOC
  led->ButtonLight(69, 1);  // AUTO PUNCH, its second function
  led->ButtonLight(68, 1);  // VARISPEED
  led->ShiftFlag(1);
  Cycle();
  EXPECT_TRUE(panel->FrontPanelLamp(4, 3));
  EXPECT_FALSE(panel->FrontPanelLamp(5, 4));
  led->ButtonLight(64, 0);
  Cycle();
  EXPECT_TRUE(panel->FrontPanelLamp(4, 3)) << "AUTO PUNCH even with MARK LOC dark";
  led->ShiftFlag(0);
  Cycle();
  EXPECT_FALSE(panel->FrontPanelLamp(4, 3));
  EXPECT_TRUE(panel->FrontPanelLamp(5, 4));
  EXPECT_TRUE(led->IsLit(69));
}

}  // namespace remote_bus_stream_test
