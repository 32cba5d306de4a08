// The run-time options of the bus acting on a real pseudo-terminal.
#include <string>

#include "rembus/tests/RemoteBusFixture.h"

namespace remote_bus_options_test {
using rbustest::RemoteBusTest;

namespace {

class BusOptionsTest : public RemoteBusTest {
 protected:
  void TearDown() override {
    MORVU_rbusFlag = 0;
    MORVU_jogWheelFilter = 4;
    RemoteBusTest::TearDown();
  }
  // A front-panel answer whose checksum does not close.
  void BadPacket() { Inject({0xC0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x45}); }
};

// "/RBUS" reports the line errors of a receiver built after it; without
// it they are only counted.
TEST_F(BusOptionsTest, RbusReportsLineErrors) {
  MORVU_ParseOption("/RBUS");
  OpenPanel(0);
  Cycle();
  BadPacket();
  BadPacket();
  StepTicks(21);
  EXPECT_NE(LogText().find("RemBUS: Checksum=0002 Protocol=0000"), std::string::npos);
  EXPECT_EQ(rx->ChecksumErrors(), 2u);
}

TEST_F(BusOptionsTest, WithoutRbusErrorsAreOnlyCounted) {
  OpenPanel(0);
  Cycle();
  BadPacket();
  StepTicks(21);
  EXPECT_EQ(LogText().find("RemBUS:"), std::string::npos);
  EXPECT_EQ(rx->ChecksumErrors(), 1u);
}

// "/KP4MANLY" chooses the remote's layout until a remote answers and is
// detected.
TEST_F(BusOptionsTest, Kp4manlyChoosesTheLayoutUntilTheRemoteIsDetected) {
  MORVU_kp4ManlyFlag = 1;
  MORVU_ParseOption("/KP4MANLY");
  ASSERT_EQ(MORVU_kp4ManlyFlag, 0);
  OpenPanel();  // a KP-4II, not yet heard
  EXPECT_EQ(display->Led()->KP4Size(), LED::kKP4Size) << "the image follows the option";
  Cycle();
  EXPECT_EQ(MORVU_kp4ManlyFlag, 1) << "the KP-4II answered";
  EXPECT_EQ(display->Led()->KP4Size(), LED::kKP4IISize);
  Cycle();
  EXPECT_EQ(panel->Packet(0x91).size(), 17u);
}

// "/JOGW" sets how many packets the wheel speed is averaged over; a typed
// value takes effect on the next packet, and 0 counts as one packet.
TEST(BusOptions, JogwSetsTheWheelAverage) {
  int32_t const window = MORVU_jogWheelFilter;
  WheelDecoder wheel;
  struct Case {
    char const* option;
    int velocity;  // after one packet of 6 ticks
  };
  for (Case c : {Case{"/JOGW1", 6}, Case{"/JOGW4", 2}, Case{"/JOGW", 6}, Case{"/JOGW3", 2}}) {
    MORVU_ParseOption(c.option);
    wheel.Wheel(6);
    EXPECT_EQ(REMBUS_curWheelVelocity, c.velocity) << c.option;
  }
  wheel.Wheel(6);
  EXPECT_EQ(REMBUS_curWheelVelocity, 4) << "12 over 3 packets";
  MORVU_jogWheelFilter = window;
}

}  // namespace

}  // namespace remote_bus_options_test
