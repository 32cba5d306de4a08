// The dialog tests run with every family's screens and menu entries
// registered, as the program registers them at start-up; and every screen
// the framework opens by name has a family's maker, as one left
// unregistered would leave its key or its follow-up step doing nothing.
#include <gtest/gtest.h>

#include "dialog/DialogFamilies.h"
#include "dialog/frame/EmailRequest.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/tests/DialogFixture.h"

namespace families_registered_test {

struct FamiliesRegistered {
  FamiliesRegistered() { DIALOG_RegisterFamilies(); }
} const familiesRegistered;

class MainScreensTest : public dialogtest::DialogTest {};

TEST_F(MainScreensTest, EveryScreenTheFrameworkOpensHasAMaker) {
  // The e-mail request's steps fill the record their caller keeps.
  EmailInfoType email{};
  ScreenCall call;
  call.email = &email;
  for (int i = 0; i < static_cast<int>(MainScreen::kCount); i++) {
    auto const screen = static_cast<MainScreen>(i);
    // Declines unless the network settings changed since the last start.
    if (screen == MainScreen::kNetworkUpdated) continue;
    Dialog* dialog = MAINDIAL_NewScreen(screen, call);
    EXPECT_NE(dialog, nullptr) << "screen " << i;
    delete dialog;
  }
}

}  // namespace families_registered_test
