// The varispeed screen's units switch keeps the speed and applies it live.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "control/inc/Controller.h"
#include "dialog/NumericField.h"
#include "dialog/VariSpeedDialog.h"
#include "model/Prefs.h"
#include "model/Song.h"

using namespace dialogtest;

namespace {

class Screen : public VariSpeedDialog {
 public:
  Screen() : VariSpeedDialog(0, 0, 0, 1) {}
  void AddFields() override {
    AddField(new VariSpeedUnitsField(kUnitsField, 0, 0, 8, "&PERCENT&CENTS",
                                     theController->Prefs()->VariSpeedUnits()));
    // In percent the factor counts hundredths: 100 is 1.00 %, and the limits are -50.00 and +50.00
    // %.
    AddField(new NumericField(kFactorField, 0, 1, 6, 100, -5000, 5000, 3, 0));
  }
};

using VariSpeedTest = ScriptTest;

}  // namespace

TEST_F(VariSpeedTest, UnitsKeepTheSpeedAndApplyItLive) {
  // AddFields() reads the units from the preferences, so they are set before the screen is built.
  controller->Prefs()->VariSpeedUnits(0);
  Show(new Screen);
  EXPECT_EQ(Row0(), "PERCENT         ");
  EXPECT_EQ(Row1(), "+00100          ");
  // 1200 * log2(1.01) is 17.2, kept as 17.
  Run({
      {K(Buttons::UP), "CENTS           ", "+00017          "},  // 1.00 % is 17 cents
  });
  EXPECT_EQ(controller->Prefs()->VariSpeedUnits(), 1);
  EXPECT_EQ(controller->Song()->VariSpeedFactor(), 17);
  EXPECT_EQ(controller->Song()->VariSpeedFlag(), 1);
  // UP on the last value converts nothing. DOWN turns 17 cents back into percent: 2^(17/1200) is
  // 1.00987, or 98.7 hundredths, cut to 98. Whole units lose a little on the way, so the first 100
  // does not return.
  Run({
      {K(Buttons::UP), "CENTS           ", "+00017          "},  // already there
      {K(Buttons::DOWN), "PERCENT         ", "+00098          "},
  });
  EXPECT_EQ(controller->Prefs()->VariSpeedUnits(), 0);
  EXPECT_EQ(controller->Song()->VariSpeedFactor(), 98);
}
