// Preferences set on the panel of the real program and read back after a
// restart: values of the preferences file the screens show again, and record
// recovery, a setting of the settings file that acts only at the next start.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class PrefsRestartTest : public MachineRootTest {
 protected:
  PrefsRestartTest() : MachineRootTest("e2e-prefs", MachineIni("counter", "null")) {}
};

constexpr char kRight[] = "\x1b[C";
constexpr char kLeft[] = "\x1b[D";

TEST_F(PrefsRestartTest, PanelSettingsSurviveARestartAndRecoveryActsAtTheNextStart) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.program.WaitFor("CFT is enabled", seconds(30)))
        << "record recovery runs on a fresh machine";
    ASSERT_TRUE(
        Choose(s, "PREFERENCES MENU", "SAVE STATE DELAY", "SAVE STATE DELAY", "7", "07 SECONDS"))
        << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(10))) << s.Seen();

    ASSERT_TRUE(Menu(s, {"PREFERENCES MENU", "ZOOM SOLO AUDIO"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "ZOOM SOLO AUDIO:", seconds(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type(kRight));
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(10))) << s.Seen();

    // Off for the next start: the shutdown it offers is declined.
    ASSERT_TRUE(Menu(s, {"PREFERENCES MENU", "RECORD PREFS", "RECORD RECOVERY"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "RECORD RECOVERY", seconds(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type(kLeft));
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLine(0, "SHUTDOWN TO     ", seconds(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLine(0, "SYSTEM SHUTDOWN ", seconds(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(10))) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_EQ(PrefsValue(machine.root, "SaveStateDelay"), "00000007");
  EXPECT_EQ(PrefsValue(machine.root, "SoloZoomAudio"), "00000001");
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_FALSE(s.program.Saw("CFT is enabled")) << "no record recovery this time";
    // The screen opens on the stored choice: the cursor block (while it
    // blinks on) stands on ENABLED.
    ASSERT_TRUE(Menu(s, {"PREFERENCES MENU", "ZOOM SOLO AUDIO"})) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLine(1, "DISABLED \x7FNABLED", seconds(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(10))) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
}

}  // namespace
}  // namespace e2e
