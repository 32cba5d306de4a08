// A recorder set up as the machine link's master the last time waits for
// the link at start-up: once the disks are mounted its LCD asks to wait or
// cancel, CANCEL clears the setting, and the next start waits no more.
#include <gtest/gtest.h>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class StartUpLinkWaitTest : public MachineRootTest {
 protected:
  StartUpLinkWaitTest() : MachineRootTest("e2e", MachineIni("counter", "null")) {}
};

TEST_F(StartUpLinkWaitTest, TheStartUpCheckWaitsForTheLinkUntilCancelled) {
  ASSERT_TRUE(SwitchOnPreference(machine.root, "StartUpLinkMode"));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Started()) << s.program.Output();
    ASSERT_TRUE(s.StartupComplete()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(0, " WAIT FOR LINK  ", seconds(10))) << s.Seen();
    // The second row blinks between "+" and blanks at its ends.
    EXPECT_TRUE(s.panel.WaitLineHas(1, "OR CANCEL", seconds(30))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));  // ENTER: ignored, it still waits
    ASSERT_TRUE(s.panel.WaitLine(0, " WAIT FOR LINK  ", seconds(30))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\\"));  // CANCEL
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
    EXPECT_EQ(s.program.Quit(), 0);
  }
  EXPECT_EQ(PrefsValue(machine.root, "StartUpLinkMode"), "00000000");

  Session again(machine.root);
  ASSERT_TRUE(again.Up()) << again.program.Output() << again.Seen();
  EXPECT_FALSE(again.panel.WaitLineHas(0, "WAIT FOR LINK", seconds(2))) << again.Seen();
}

}  // namespace
}  // namespace e2e
