// The front panel's keys travel the real bus: a pseudo-terminal with the
// simulated panel at its far end, the receiver handing each decoded key to
// the dialog manager, and the dialog's text going back out to the panel.
#include "DialogFixture.h"
#include "MorvuSwitches.h"
#include "RTXCommPort.h"
#include "platform/serial/SerialPort.h"
#include "rembus/tests/BusCycle.h"

namespace dialogtest {
namespace {

using Notes = std::vector<std::string>;

class RemoteBusDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(panel.Ok());
    auto* device = new BSerialPort;
    device->SetFlowControl(0);
    ASSERT_GT(device->Open(panel.SlavePath().c_str()), 0);
    device->SetDataRate(B_57600_BPS);
    device->SetBlocking(true);
    device->SetTimeout(2'000'000);
    port = new RTXSimpleCommPort(device);
    tx = new RemoteBusTransmitter(port);
    rx = new RemoteBusReceiver(port);
  }
  void TearDown() override {
    delete rx;
    delete tx;
    delete port;
    DialogTest::TearDown();
  }
  void Cycle() {
    rbustest::BusCycle(tx, &panel, rx);
    Settle();  // the dialog task handles what was queued
  }

  sim::Panel panel;
  RTXSimpleCommPort* port = nullptr;
  RemoteBusTransmitter* tx = nullptr;
  RemoteBusReceiver* rx = nullptr;
};

TEST_F(RemoteBusDialogTest, PanelKeyReachesTheDialogAndItsTextTheLcd) {
  Open("BUS KEYS");
  Cycle();
  TakeNotes();
  EXPECT_EQ(panel.LcdLine(0), "BUS KEYS        ");

  ASSERT_TRUE(panel.Press(5));  // TRACK 5
  Cycle();
  EXPECT_EQ(TakeNotes(), Notes({"BUS KEYS: press 5"}));
  ASSERT_TRUE(panel.Release(5));
  Cycle();
  EXPECT_EQ(TakeNotes(), Notes({"BUS KEYS: release 5"}));

  panel.SetKey(0x90, 24, 3, true);  // the KP-4II's TRACK 1
  panel.Wheel(2);
  Cycle();
  std::string const total = std::to_string(WheelDecoder::tickCount.load());
  // The remote is polled more than once a cycle: the still wheel follows.
  EXPECT_EQ(TakeNotes(), Notes({"BUS KEYS: press 1", "BUS KEYS: wheel 2 " + total,
                                "BUS KEYS: wheel 0 " + total}));
}

// The SHIFT table follows the detected remote, rebuilt on the dialog task.
TEST_F(RemoteBusDialogTest, ShiftTableFollowsTheDetectedRemote) {
  int32_t const manly = MORVU_kp4ManlyFlag;
  MORVU_kp4ManlyFlag = 0;
  manager->InitFilters();
  Open("SHIFT");
  Cycle();  // a KP-4II answers
  ASSERT_EQ(MORVU_kp4ManlyFlag, 1);
  TakeNotes();
  panel.SetKey(0x90, 9, 6, true);  // SHIFT
  Cycle();
  panel.SetKey(0x90, 9, 6, false);
  Cycle();
  panel.SetKey(0x90, 23, 0, true);  // COPY
  Cycle();
  EXPECT_EQ(TakeNotes(), Notes({"SHIFT: press 103", "SHIFT: release 103", "SHIFT: press 78"}))
      << "COPY shifts to CUT only in the KP-4II's table";
  MORVU_kp4ManlyFlag = manly;
  manager->InitFilters();
}

}  // namespace
}  // namespace dialogtest
