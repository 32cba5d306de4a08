// The front panel's keys travel the real bus: a pseudo-terminal with the
// simulated panel at its far end, the receiver handing each decoded key to
// the dialog manager, and the dialog's text going back out to the panel.
#include "MorvuSwitches.h"
#include "PanelBusFixture.h"

namespace dialogtest {
namespace remote_bus_events_test {
namespace {

using Notes = std::vector<std::string>;

using RemoteBusDialogTest = PanelBusTest;

TEST_F(RemoteBusDialogTest, PanelKeyReachesTheDialogAndItsTextTheLcd) {
  Open("BUS KEYS");
  BusCycle();
  TakeNotes();
  EXPECT_EQ(panel.LcdLine(0), "BUS KEYS        ");

  ASSERT_TRUE(panel.Press(5));  // TRACK 5
  BusCycle();
  EXPECT_EQ(TakeNotes(), Notes({"BUS KEYS: press 5"}));
  ASSERT_TRUE(panel.Release(5));
  BusCycle();
  EXPECT_EQ(TakeNotes(), Notes({"BUS KEYS: release 5"}));

  panel.SetKey(0x90, 24, 3, true);  // the KP-4II's TRACK 1
  panel.Wheel(2);
  BusCycle();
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
  BusCycle();  // a KP-4II answers
  ASSERT_EQ(MORVU_kp4ManlyFlag, 1);
  TakeNotes();
  panel.SetKey(0x90, 9, 6, true);  // SHIFT
  BusCycle();
  panel.SetKey(0x90, 9, 6, false);
  BusCycle();
  panel.SetKey(0x90, 23, 0, true);  // COPY
  BusCycle();
  EXPECT_EQ(TakeNotes(), Notes({"SHIFT: press 103", "SHIFT: release 103", "SHIFT: press 78"}))
      << "COPY shifts to CUT only in the KP-4II's table";
  MORVU_kp4ManlyFlag = manly;
  manager->InitFilters();
}

}  // namespace
}  // namespace remote_bus_events_test
}  // namespace dialogtest
