// The shut-down question, the key map and the desktop restart as a user
// meets them.
#include <gtest/gtest.h>

#include <string>

#include "dialog/frame/Buttons.h"
#include "dialog/system/SystemDialogs.h"
#include "dialog/tests/ScriptFixture.h"
#include "model/Prefs.h"

namespace {

std::string Pad(std::string s) {
  s.resize(16, ' ');
  return s;
}

using SystemDialogsTest = dialogtest::ScriptTest;

TEST_F(SystemDialogsTest, ShutdownSavesAndLeavesTheFinalScreen) {
  int const syncs = Logged("Sync: ");
  Show(new ShutdownDialog(0));
  EXPECT_EQ(Row0(), Pad("SYSTEM SHUTDOWN"));
  EXPECT_EQ(Row1().substr(0, 9), "PROCEED? ");
  Key(Buttons::ENTER);  // NO is offered first
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(Logged("Sync: "), syncs) << "the controller's shut-down syncs first";

  Show(new ShutdownDialog(0));
  Key(Buttons::RIGHT);
  theController->Prefs()->ConvertOnUnmount(1);
  Key(Buttons::ENTER);
  // Without a native Broadcast-WAV save disk the conversion is offered.
  EXPECT_EQ(Row0(), Pad("MAKE PORTABLE?"));
  Key(Buttons::ENTER);  // NO
  EXPECT_EQ(Logged("Sync: "), syncs + 1);
  EXPECT_GE(Logged("Stopped"), 1);
  EXPECT_EQ(Row0(), Pad("YOU MAY SAFELY"));
  EXPECT_EQ(Row1(), Pad("TURN OFF POWER"));
}

TEST_F(SystemDialogsTest, CustomKeymapStoresTheReversedOption) {
  theController->Prefs()->CustomKeymap(0);
  Show(new CustomKeymapDialog(0));
  EXPECT_EQ(Row0(), Pad("CUSTOM KEY MAP:"));
  EXPECT_EQ(Row1().substr(1), Pad("STANDARD").substr(1)) << "the stored map is shown";
  Key(Buttons::DOWN);
  std::string const shown = Row1();
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  int const map = theController->Prefs()->CustomKeymap();
  char const* const names[] = {"STANDARD", "MCI TRANSPORT", "MCI LOCATOR", "MCI TRANS + LOC"};
  ASSERT_GE(map, 0);
  ASSERT_LE(map, 3);
  EXPECT_NE(map, 0);
  EXPECT_EQ(shown.substr(1), Pad(names[map]).substr(1));
}

TEST_F(SystemDialogsTest, RestartDesktopNoDoesNothing) {
  int const restarts = Logged("Restarting Desktop");
  Show(new RestartDesktopDialog(0));
  EXPECT_EQ(Row0(), Pad("RESTART DESKTOP?"));
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(Logged("Restarting Desktop"), restarts);
}

}  // namespace
