// The recorder's own version, as the version record the build writes into
// the program gives it (read by the Vantle tool): what --version prints,
// the start-up lines of the debug log and the SYSTEM INFO screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

TEST(VersionTest, TheProgramShowsTheVersionOfItsOwnRecordEverywhere) {
  std::string const program = MORVU_BINARY_DIR "/app/Morvu24";
  ToolResult const record = RunTool({std::string(MORVU_BINARY_DIR) + "/app/Vantle", program});
  ASSERT_EQ(record.status, 0) << record.out;
  unsigned major = 0, middle = 0, minor = 0;
  ASSERT_EQ(std::sscanf(record.out.c_str(), "%u.%u.%u", &major, &middle, &minor), 3) << record.out;
  ASSERT_NE(major, 0u) << "the build stamps a version";
  char shortForm[32], startLine[64], screen[32];
  std::snprintf(shortForm, sizeof shortForm, "Morvu24 v%02u.%02u", major, middle);
  std::snprintf(startLine, sizeof startLine, "MORVU 24: v%02u.%02u Startup", major, middle);
  // The build's record is a development one with internal number 0.
  std::snprintf(screen, sizeof screen, "VER: %u.%02u.%02ud   ", major, middle, minor);

  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("e2e-version"));
  {
    Program asked(machine.Path("not-yet"), {"--version"});
    ASSERT_TRUE(asked.Started());
    EXPECT_EQ(asked.WaitExit(seconds(30)), 0) << asked.Output();
    EXPECT_TRUE(asked.Saw(std::string(shortForm) + "\n")) << asked.Output();
  }
  machine.WriteFile("home/config/settings/machine.ini", MachineIni("counter", "null"));
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  EXPECT_TRUE(s.program.Saw(startLine)) << s.program.Output();
  char versionLine[64];
  std::snprintf(versionLine, sizeof versionLine, "Version %u.%u.%u Development/0", major, middle,
                minor);
  EXPECT_TRUE(s.program.Saw(versionLine)) << s.program.Output();
  ASSERT_TRUE(Menu(s, {"SYSTEM MENU", "SYSTEM INFO"})) << s.Seen();
  // The value field's first column holds the blinking cursor.
  EXPECT_TRUE(s.panel.WaitLineHas(0, "ORVU SOFTWARE  ", seconds(10))) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLine(1, screen, seconds(10))) << s.Seen();
  EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  machine.Remove();
}

}  // namespace
}  // namespace e2e
