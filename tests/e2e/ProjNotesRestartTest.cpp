// Project notes typed on the panel of the real program and read again from
// the panel after the program was quit and started anew.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace proj_notes_restart_test {
namespace {

constexpr char kDown[] = "\x1b[B";
constexpr char kUp[] = "\x1b[A";

class ProjNotesRestartTest : public MachineRootTest {
 protected:
  ProjNotesRestartTest() : MachineRootTest("e2e-notes", MachineIni("counter", "null")) {}
  // The notes menu, then its line editor on the first line.
  static bool Editor(Session& s) {
    if (!Menu(s, {"PROJECT MENU", "PROJECT NOTES"})) return false;
    if (!s.panel.WaitLine(1, "VIEW  EDIT  SAVE", seconds(10))) return false;
    return Step(s, "e", 0, "PROJECT NOTES:") && Step(s, "\r", 0, "NOTES    LINE:01");
  }
};

TEST_F(ProjNotesRestartTest, NotesTypedOnThePanelAreThereAfterARestart) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(Editor(s)) << s.Seen();
    ASSERT_TRUE(Step(s, "overdubs", 1, "overdubs")) << s.Seen();
    ASSERT_TRUE(Step(s, kDown, 0, "NOTES    LINE:02")) << s.Seen();
    ASSERT_TRUE(Step(s, "keeptake3", 1, "keeptake3")) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(10))) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(Editor(s)) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineHas(1, "verdubs", seconds(10))) << s.Seen();
    ASSERT_TRUE(Step(s, kDown, 0, "NOTES    LINE:02")) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineHas(1, "eeptake3", seconds(10))) << s.Seen();
    ASSERT_TRUE(Step(s, kUp, 0, "NOTES    LINE:01")) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(10))) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
}

// Typed on the computer, a capital is SHIFT with the letter and "/" is the
// SPACE key, so a name is typed as it reads.
TEST_F(ProjNotesRestartTest, CapitalsAndTheSpaceKeyAreTypedAsTheyRead) {
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  ASSERT_TRUE(Editor(s)) << s.Seen();
  ASSERT_TRUE(Step(s, "Lead/Vox", 1, "Lead Vox")) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(10))) << s.Seen();
  EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
}

}  // namespace
}  // namespace proj_notes_restart_test
}  // namespace e2e
