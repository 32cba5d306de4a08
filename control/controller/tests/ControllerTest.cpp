// The controller as the data model sees it: the records below it reach its
// preferences and its lamps through the hooks it registers.
#include <gtest/gtest.h>

#include "control/inc/Controller.h"
#include "model/ControllerHooks.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "tests/support/ModelFixture.h"

namespace controller_test {
namespace {

using modeltest::ModelTest;

void Define(ProjectArray* list, int number, char const* name, unsigned long time) {
  Project* p = list->GetProject(number);
  p->Name(name);
  p->Time(time);
}

TEST_F(ModelTest, PrefsScrollProjectLedFlagRestartsTheScroll) {
  Controller controller;
  ASSERT_EQ(theController, &controller);
  controller.Prefs()->ScrollProjectLedFlag(1);
  EXPECT_EQ(controller.ScrollProjectLEDCount(), 0);
  controller.Prefs()->ScrollProjectLedFlag(0);
  EXPECT_EQ(controller.Prefs()->ScrollProjectLedFlag(), 0);
  EXPECT_EQ(controller.ScrollProjectLEDCount(), 3);
}

TEST(ProjectArray, NextFreeUsesTheControllersPreferences) {
  Controller controller;
  ProjectArray list;
  for (int n = 1; n <= 10; n++) Define(&list, n, "P", 1);
  controller.Prefs()->CurProject(5);
  controller.Prefs()->NewProjectNumber(0);
  EXPECT_EQ(list.NextFreeProject(-1), 11);
  list.GetProject(3)->Time(0);
  EXPECT_EQ(list.NextFreeProject(-1), 3);
  controller.Prefs()->NewProjectNumber(1);
  EXPECT_EQ(list.NextFreeProject(-1), 11);
}

TEST(Controller, RegistersItsHooksWhileItLives) {
  EXPECT_EQ(ControllerPrefs(), nullptr);
  {
    Controller controller;
    EXPECT_EQ(ControllerPrefs(), controller.Prefs());
  }
  EXPECT_EQ(ControllerPrefs(), nullptr);
  ControllerScrollProjectLED(3);  // no controller: nothing to reach
}

}  // namespace

}  // namespace controller_test
