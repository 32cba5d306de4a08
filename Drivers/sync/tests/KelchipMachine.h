// The fixture of the clock chip's tests on the simulated card machine: the
// machine made under the test's tag, the chip's driver started on it, and
// the machine put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "Drivers/sync/Kelchip.h"
#include "tests/support/SimCardMachine.h"

class KelchipMachineTest : public ::testing::Test {
 protected:
  explicit KelchipMachineTest(char const* tag) : tag(tag) {}
  void SetUp() override {
    ASSERT_TRUE(machine.Make(tag, 32));
    pb9 = machine.StartKelchip();
    ASSERT_NE(pb9, nullptr);
  }
  void TearDown() override { machine.Restore(); }

  char const* const tag;
  testsupport::SimCardMachine machine;
  Kelchip* pb9 = nullptr;
};
