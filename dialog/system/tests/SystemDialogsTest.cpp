// The shut-down question, the key map, the desktop restart and the ADAT
// link type as a user meets them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Drivers/t31lib/T31.h"
#include "TPreferences.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/system/SystemCheckDialog.h"
#include "dialog/system/SystemDialogs.h"
#include "platform/storage/FindDirectory.h"
#include "rembus/Display.h"
#include "dialog/tests/ScriptFixture.h"
#include "model/Prefs.h"
#include "dialog/tests/LcdRow.h"

namespace system_dialogs_test {

namespace {

using dialogtest::Pad;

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

// The type is written for the next start only after the notice and YES;
// a new settings file gets the keys a new file starts with.
TEST_F(SystemDialogsTest, AdatLinkTypeIsStoredForTheNextStartAfterTheQuestion) {
  BPath folder;
  ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &folder, true), B_OK);
  std::string const file = std::string(folder.Path()) + "/" + MORVU_PREFS_FILE;
  std::remove(file.c_str());
  unsigned long const was = T31_adatLinkType;
  T31_adatLinkType = 0;
  auto stored = [] {
    TPreferences prefs(MORVU_PREFS_FILE);
    prefs.ReadOnly();
    int32 value = -1;
    prefs.FindInt32("adatlink_type", &value);
    return value;
  };

  // The type in force chosen again: nothing asked, nothing written.
  Show(new AdatLinkTypeDialog(0));
  EXPECT_EQ(Row0(), Pad("ADATLINK TYPE:"));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(stored(), -1);

  // II, the notice, then NO: nothing written.
  Show(new AdatLinkTypeDialog(0));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EnterOn("CHECK INSTALL", "INSTRUCTIONS  ->");
  EXPECT_EQ(Row0(), Pad("ARE YOU SURE?"));
  EXPECT_EQ(Row1().substr(0, 8), "TYPE II:");
  Key(Buttons::ENTER);  // NO is offered first
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(stored(), -1);
  EXPECT_EQ(T31_adatLinkType, 0u);

  // II with YES.
  Show(new AdatLinkTypeDialog(0));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("REBOOT TO ENABLE"));
  EXPECT_EQ(Row1(), Pad("ADATLINK CHANGES"));
  EXPECT_EQ(stored(), 0x112ADA36);
  EXPECT_EQ(T31_adatLinkType, 0x112ADA36u);
  {
    TPreferences prefs(MORVU_PREFS_FILE);
    prefs.ReadOnly();
    int32 resolution = 0, port = 0, uses = 0;
    EXPECT_EQ(prefs.FindInt32("graphics_resolution", &resolution), B_OK);
    EXPECT_EQ(prefs.FindInt32("remote_port_mode", &port), B_OK);
    EXPECT_EQ(prefs.FindInt32("use_count", &uses), B_OK);
    EXPECT_EQ(resolution, 1);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(uses, 1);
  }
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());

  // Back to NONE/I: II is shown as the type in force.
  Show(new AdatLinkTypeDialog(0));
  Key(Buttons::ENTER);  // II again: nothing asked
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  Show(new AdatLinkTypeDialog(0));
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(0, 7), "TYPE I:");
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(stored(), 0);
  EXPECT_EQ(T31_adatLinkType, 0u);
  Key(Buttons::ENTER);
  T31_adatLinkType = was;
}

// The hardware-failure notice: SHIFT+A opens the link type over it (the
// notice stays under it), any other key closes it.
TEST_F(SystemDialogsTest, HardwareFailureNoticeOpensTheLinkTypeOnShiftA) {
  unsigned long const was = T31_adatLinkType;
  T31_adatLinkType = 0;
  Show(new HardwareInitFailedDialog(0));
  EXPECT_EQ(Row0(), Pad("H/W INIT FAILED"));
  Key(Buttons::LETTER_A);  // without SHIFT: closes
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());

  Show(new HardwareInitFailedDialog(0));
  theDisplay->Led()->ButtonLight(Buttons::SHIFT, 1);
  Key(Buttons::LETTER_A);
  theDisplay->Led()->ButtonLight(Buttons::SHIFT, 0);
  EXPECT_EQ(Row0(), Pad("ADATLINK TYPE:"));
  Key(Buttons::ENTER);  // the type in force: closes with the notice under it (its pop count)
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  T31_adatLinkType = was;
}

}  // namespace

}  // namespace system_dialogs_test
