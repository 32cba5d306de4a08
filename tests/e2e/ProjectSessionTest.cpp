// Locate points and projects made from the keyboard of the real program,
// and found again after it has been quit and started anew.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace project_session_test {
namespace {

constexpr char kDown[] = "\x1b[B";
constexpr char kRight[] = "\x1b[C";
constexpr char kUp[] = "\x1b[A";
constexpr char kLeft[] = "\x1b[D";

class ProjectSessionTest : public MachineRootTest {
 protected:
  ProjectSessionTest() : MachineRootTest("e2e", MachineIni("silence", "null")) {}
  static Clock::duration Secs(int n) { return std::chrono::seconds(n); }

  // Back on the main screen: the counter over the nearest point.
  static bool Main(Session& s, int bound = 20) {
    return WaitUntil([&] { return s.Position() >= 0 && s.panel.Line(1).rfind("LOC:", 0) == 0; },
                     Secs(bound));
  }
};

TEST_F(ProjectSessionTest, PointsNamesCopiesAndProjectSettingsSurviveARestart) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    // MARK LOC at the start, then EDIT LOC names the point.
    ASSERT_TRUE(s.program.Type("]"));
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, Secs(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "[", 0, "DEL NEW SWP")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 1, "LOC:01")) << s.Seen();
    ASSERT_TRUE(s.program.Type(kRight));
    ASSERT_TRUE(Step(s, "intro", 1, "intro")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 1, "LOC:01 MODIFIED")) << s.Seen();
    ASSERT_TRUE(Step(s, "\\", 1, "LOC:")) << s.Seen();

    ASSERT_TRUE(Choose(s, "PROJECT MENU", "NAME PROJECT", "NAME PROJ: 001", "song", "song"))
        << s.Seen();
    ASSERT_TRUE(Main(s)) << s.Seen();

    // The copy is proposed as version 2 and becomes the current project.
    ASSERT_TRUE(Menu(s, {"PROJECT MENU", "COPY PROJECT"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(0, "COPY 001 TO 002 ", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(1, "         V-2", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(Main(s, 30)) << s.Seen() << s.program.Log();

    ASSERT_TRUE(Choose(s, "PROJECT MENU", "UNDO LEVEL", "UNDO LEVEL:     ", "07", "        7"))
        << s.Seen();
    ASSERT_TRUE(Main(s)) << s.Seen();

    // Nothing is recorded yet: the project can take 24-bit audio.
    ASSERT_TRUE(Choose(s, "PROJECT MENU", "BIT RESOLUTION", "BIT RESOLUTION: ", kUp, "4-BIT PCM"))
        << s.Seen();
    ASSERT_TRUE(Main(s)) << s.Seen();

    // Track 1 named; ENTER moves to track 2, ENTER on its number ends.
    ASSERT_TRUE(Choose(s, "PROJECT MENU", "NAME TRACK", "TRACK: 01", "kick", "kick")) << s.Seen();
    // The cursor block stands on the number: track 2's empty name shows.
    ASSERT_TRUE(s.panel.WaitLine(1, "                ", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(Main(s)) << s.Seen();

    // Last, as the counter then shows feet and frames.
    ASSERT_TRUE(Choose(s, "PROJECT MENU", "DISPLAY MODE", "DISPLAY MODE:   ", "f", "FEET / FRAMES"))
        << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "   0:00.0", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, "LOC:01 intro    ", Secs(10))) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up("LOC:01 intro    ")) << s.program.Output() << s.Seen();
    // The counter in feet and frames, as the project was left.
    ASSERT_TRUE(s.panel.WaitLineHas(0, "   0:00.0", Secs(10))) << s.Seen();
    // PROJECT: the copy is current, the original one below it.
    ASSERT_TRUE(Step(s, "'", 0, "PROJ:002")) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, "song         V-2", Secs(10))) << s.Seen();
    ASSERT_TRUE(Step(s, kDown, 1, "song            ")) << s.Seen();
    ASSERT_TRUE(Step(s, "\\", 1, "LOC:")) << s.Seen();
    // The copy kept the named point.
    ASSERT_TRUE(Step(s, "[", 0, "DEL NEW SWP")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 1, "LOC:01 intro")) << s.Seen();
    ASSERT_TRUE(Step(s, "\\", 1, "LOC:")) << s.Seen();
    ASSERT_TRUE(Menu(s, {"PROJECT MENU", "UNDO LEVEL"})) << s.Seen();
    // The cursor block stands on the units digit until LEFT moves it off.
    ASSERT_TRUE(s.program.Type(kLeft));
    ASSERT_TRUE(s.panel.WaitLineHas(1, " 7", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\\"));
    // The current project kept its format, track name and display mode.
    ASSERT_TRUE(Menu(s, {"PROJECT MENU", "BIT RESOLUTION"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(1, "4-BIT PCM", Secs(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "\\", 1, "LOC:")) << s.Seen();
    ASSERT_TRUE(Menu(s, {"PROJECT MENU", "NAME TRACK"})) << s.Seen();
    // It opens on track 2, the first without a name; 01 is track 1.
    ASSERT_TRUE(s.panel.WaitLineHas(0, "TRACK: 0", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, "                ", Secs(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "01", 1, "kick")) << s.Seen();
    ASSERT_TRUE(Step(s, "\\", 1, "LOC:")) << s.Seen();
    ASSERT_TRUE(Menu(s, {"PROJECT MENU", "DISPLAY MODE"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(1, "FEET / FRAMES", Secs(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "\\", 1, "LOC:")) << s.Seen();

    // The start-up project is chosen with the disks unmounted and loaded by
    // the next mount instead of the current one.
    ASSERT_TRUE(s.panel.Kp4(kShift.byte, kShift.bit) && s.panel.Kp4(kMount.byte, kMount.bit));
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (s.panel.Line(0) == "DON'T USE A BWAV") s.panel.Key(kStop);
          return s.panel.Line(0) == "DISKS UNMOUNTED ";
        },
        Secs(60)))
        << s.Seen();
    ASSERT_TRUE(s.panel.Key(kStop)) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", Secs(10))) << s.Seen();
    ASSERT_TRUE(Menu(s, {"DIAGNOSTICS MENU", "SET STARTUP PROJ"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(0, "AFTER MOUNTING, ", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(1, "LOAD PROJECT:00", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type("001\r"));
    ASSERT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", Secs(10))) << s.Seen();
    size_t const before = s.program.Output().size();
    ASSERT_TRUE(s.panel.Kp4(kMount.byte, kMount.bit)) << s.Seen();
    ASSERT_TRUE(WaitUntil(
        [&] {
          s.DismissRecoveryNotice();
          std::string const log = s.program.Output().substr(before);
          return log.find("FORCE Project 1 to load after mount!") != std::string::npos &&
                 log.find("***Loaded project 1") != std::string::npos &&
                 s.panel.Line(1).rfind("LOC:", 0) == 0;
        },
        Secs(60)))
        << s.Seen() << s.program.Output().substr(before);
    ASSERT_TRUE(Step(s, "'", 0, "PROJ:001")) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, "song            ", Secs(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "\\", 1, "LOC:")) << s.Seen();

    // A new project from the default settings takes the next free number.
    ASSERT_TRUE(Choose(s, "PROJECT MENU", "NEW PROJECT", "NEW PROJ: 003   ", "take", "take"))
        << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, Secs(30))) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  {
    // The new project is current after the restart; the forced start-up
    // project was used up by its mount.
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_EQ(s.program.Output().find("FORCE Project"), std::string::npos);
    ASSERT_TRUE(Step(s, "'", 0, "PROJ:003")) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, "take            ", Secs(10))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\\"));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
}

}  // namespace
}  // namespace project_session_test
}  // namespace e2e
