// The screens that drive the meter bridge, on a 24-track machine: the
// 48-track switch is off while a test runs and put back after it.
#pragma once

#include "MorvuSwitches.h"
#include "dialog/tests/ScriptFixture.h"

namespace disktest {

// Every segment of a meter's raw mask dark (a clear bit is lit).
constexpr unsigned long kDark = 0x1FFFFF;

class MeterBridgeTest : public dialogtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    big = MORVU_48Flag;
    MORVU_48Flag = 0;
  }
  void TearDown() override {
    MORVU_48Flag = big;
    ScriptTest::TearDown();
  }

 private:
  int big = 0;
};

}  // namespace disktest
