// The tools' remote-bus client against the simulated KP-4 on its
// pseudo-terminal, as the tools find it among the machine's serial ports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "sim/panel/Panel.h"
#include "tools/RemoteBus.h"

namespace remote_bus_test {

namespace {

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The client's output while it runs.
class Stdout {
 public:
  Stdout() { testing::internal::CaptureStdout(); }
  std::string Take() { return testing::internal::GetCapturedStdout(); }
};

class RemoteBusTest : public ::testing::Test {
 protected:
  void Open(int keyBytes) {
    panel = std::make_unique<sim::Panel>(keyBytes);
    ASSERT_TRUE(panel->Ok());
    setenv("MORVU_SERIAL_PORTS", panel->SlavePath().c_str(), 1);
    panel->Start();
    Stdout out;
    RB_Init();
    EXPECT_EQ(out.Take(), "RB: Using serial port " + panel->SlavePath().substr(5) + "\n");
  }
  void TearDown() override {
    RB_Quit();
    if (panel) panel->Stop();
  }
  // The ENTER key of the table: data byte 10, bit 3 (packet byte 11).
  void Enter(bool held) { panel->SetKey(0x90, 11, 3, held); }
  // A key that went down is reported by the first poll whose reply shows
  // it; on a loaded machine a reply can miss its poll, so poll again.
  // The remote is found on the first whole reply; polls whose replies came
  // too late find nothing. What the finding printed.
  // A reply cut short on a loaded machine is refused first ("Invalid
  // checksum"); the finding's line is what counts.
  static std::string Detect() {
    std::string seen;
    for (int i = 0; i < 50 && seen.find("Detected") == std::string::npos; ++i) {
      Stdout out;  // one capture a poll: a capture ends when taken
      EXPECT_EQ(RB_GetKeypress(), 0);
      seen += out.Take();
    }
    size_t const at = seen.find("Detected");
    return at == std::string::npos ? seen : seen.substr(at);
  }
  // A poll the remote answers after the 10 ms time-out yields nothing; its
  // reply is read by the next one. A loaded machine may take a while.
  static char NextKey() {
    char c = 0;
    for (int i = 0; i < 500 && c == 0; ++i) c = RB_GetKeypress();
    return c;
  }

  std::unique_ptr<sim::Panel> panel;
};

}  // namespace

TEST_F(RemoteBusTest, AKP4IIIsFoundOnItsFirstReplyAndAKeyCountsOnlyWhenItGoesDown) {
  Open(sim::Panel::kKp4IIKeyBytes);
  Enter(true);  // held already when the remote is found
  EXPECT_EQ(Detect(), "Detected KP-4II\n");
  EXPECT_EQ(RB_GetState().expectedLength, 27);
  EXPECT_EQ(RB_GetState().lampLength, 17);
  EXPECT_EQ(RB_GetKeypress(), 0);  // still held: no change
  Enter(false);
  EXPECT_EQ(RB_GetKeypress(), 0);  // going up is no key
  Enter(true);
  EXPECT_EQ(NextKey(), '\n');
  Enter(false);
  // The other keys of the table: data byte 20 bit 0, 16 bit 2, 23 bit 0.
  struct Key {
    int byte, bit;
    char c;
  } const keys[] = {{21, 0, '\n'}, {17, 2, '\\'}, {24, 0, '<'}};
  // "<" counts only while data byte 8 bit 6 or data byte 18 bit 5 is held.
  panel->SetKey(0x90, 24, 0, true);
  EXPECT_EQ(RB_GetKeypress(), 0);
  panel->SetKey(0x90, 24, 0, false);
  EXPECT_EQ(RB_GetKeypress(), 0);
  panel->SetKey(0x90, 9, 6, true);
  EXPECT_EQ(RB_GetKeypress(), 0);
  for (auto const& k : keys) {
    panel->SetKey(0x90, k.byte, k.bit, true);
    EXPECT_EQ(NextKey(), k.c) << k.byte;
    panel->SetKey(0x90, k.byte, k.bit, false);
    EXPECT_EQ(RB_GetKeypress(), 0);
  }
}

// The tail of a reply that came too late for its poll: the replies after
// it are read from their first byte again, and the keys still come.
TEST_F(RemoteBusTest, AfterAStrayTailTheNextRepliesAreReadWhole) {
  Open(sim::Panel::kKp4IIKeyBytes);
  ASSERT_EQ(Detect(), "Detected KP-4II\n");
  Stdout after;
  panel->Inject({0x7F, 0x7F, 0x7F, 0x7F, 0x01});
  Enter(true);
  char const key = NextKey();
  EXPECT_NE(after.Take().find("Unknown header type 7f\n"), std::string::npos);
  EXPECT_EQ(key, '\n');
}

TEST_F(RemoteBusTest, AKP4IsFoundByItsNineteenByteReply) {
  Open(sim::Panel::kKp4KeyBytes);
  EXPECT_EQ(Detect(), "Detected Tandril KP-4\n");
  EXPECT_EQ(RB_GetState().lampLength, 9);
  Enter(true);
  EXPECT_EQ(NextKey(), '\n');
}

TEST_F(RemoteBusTest, TheLcdShowsBothLinesCutOrPaddedToSixteen) {
  Open(sim::Panel::kKp4IIKeyBytes);
  RB_ShowMessage(const_cast<char*>("ERROR"), const_cast<char*>("ENTER"));
  std::string const expected = "ERROR" + std::string(11, ' ') + "ENTER" + std::string(11, ' ');
  EXPECT_TRUE(Eventually([&] { return panel->Lcd() == expected; })) << panel->Lcd();
  RB_ShowMessage(const_cast<char*>("0123456789abcdefXYZ"), const_cast<char*>("a\\b`c~d"));
  EXPECT_TRUE(Eventually([&] { return panel->LcdLine(0) == "0123456789abcdef"; })) << panel->Lcd();
  // What the LCD cannot show goes as a space and brackets.
  EXPECT_EQ(panel->LcdLine(1), "a b[c]d         ");
}

TEST_F(RemoteBusTest, ASilentRemoteYieldsNoKeyAndBadRepliesAreRefused) {
  Open(sim::Panel::kKp4IIKeyBytes);
  panel->Silent(true);
  Enter(true);
  EXPECT_EQ(RB_GetKeypress(), 0);
  EXPECT_EQ(RB_GetState().expectedLength, 50);
  panel->Stop();
  // Replies made by hand: a header that is no poll answer, and checksums.
  Stdout out;
  panel->Inject({0x91, 0x7F});
  GetReply();
  std::vector<uint8_t> reply(27, 0x7F);
  reply[0] = 0x90;
  auto sum = [&] {
    unsigned s = 0;
    for (size_t i = 0; i + 1 < reply.size(); ++i) s += reply[i];
    return s;
  };
  reply[26] = uint8_t((0x81 - (sum() & 0x7F)) & 0x7F);  // sums to 1 mod 128
  panel->Inject(reply);
  GetReply();
  EXPECT_EQ(out.Take(), "Unknown header type 91\nInvalid checksum\n");
  EXPECT_EQ(RB_GetState().expectedLength, 50);
  // A sum of 0x80 or any multiple of 128 is good.
  reply[26] = uint8_t((0x80 - (sum() & 0x7F)) & 0x7F);
  Stdout again;
  panel->Inject(reply);
  GetReply();
  EXPECT_EQ(again.Take(), "Detected KP-4II\n");
}

// Without a remote the tools poll and write the LCD all the same: the
// first byte says why once, and the rest are only counted at the end.
TEST_F(RemoteBusTest, WithoutARemoteTheLostBytesAreToldOnceAndCounted) {
  struct Case {
    const char* ports;  // nullptr: unset
    std::string said;
  };
  for (Case const& c : {Case{nullptr, "MORVU_SERIAL_PORTS names no serial port"},
                        Case{"/nonexistent/ttyRB0",
                             "no serial port of MORVU_SERIAL_PORTS (/nonexistent/ttyRB0) opens"}}) {
    if (c.ports == nullptr)
      unsetenv("MORVU_SERIAL_PORTS");
    else
      setenv("MORVU_SERIAL_PORTS", c.ports, 1);
    Stdout out;
    RB_Init();
    for (int i = 0; i < 5; ++i) {
      RB_ShowMessage("CHECKING", "");
      EXPECT_EQ(RB_GetKeypress(), 0);
    }
    EXPECT_EQ(RB_GetState().unsent, 5 * (1 + 32 + 1));
    RB_Quit();
    std::string const text = out.Take();
    EXPECT_EQ(text,
              "RB: no remote answered: " + c.said + "\nRB: 170 bytes not sent to the remote\n")
        << c.said;
  }
}

// A remote that goes away after it was found: the first lost byte is
// named, the rest are counted.
TEST_F(RemoteBusTest, ARemoteThatGoesAwayIsToldOnceAndTheRestCounted) {
  Open(sim::Panel::kKp4IIKeyBytes);
  panel.reset();
  Stdout out;
  for (int i = 0; i < 3; ++i) RB_GetKeypress();
  long const lost = RB_GetState().unsent;
  RB_Quit();
  EXPECT_EQ(lost, 3);
  EXPECT_EQ(out.Take(),
            "ERROR sending byte 90 (the next are counted)\nRB: 2 more bytes not sent "
            "to the remote\n");
}

}  // namespace remote_bus_test
