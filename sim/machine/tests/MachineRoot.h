// A machine root of the test's own for the machine's tests: made in the
// set-up (its folder named after the test's tag), and the machine built in
// it taken down with it.
#pragma once

#include <gtest/gtest.h>

#include "sim/machine/Machine.h"
#include "tests/support/TempMachineRoot.h"

namespace sim {

class MachineRootTest : public ::testing::Test {
 protected:
  explicit MachineRootTest(char const* tag) : tag(tag) {}
  void SetUp() override { ASSERT_TRUE(machine.Make(tag)); }
  void TearDown() override {
    Machine::Teardown();
    machine.Remove();
  }

  char const* const tag;
  testsupport::TempMachineRoot machine;
};

}  // namespace sim
