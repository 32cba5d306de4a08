// A test of recorders on machine roots of their own, each with its
// machine.ini; the roots are removed after the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempMachineRoot.h"

namespace e2e {

class MachinesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& m : machines) m->Remove();
  }
  std::string NewMachine(char const* tag, std::string const& ini) {
    machines.push_back(std::make_unique<testsupport::TempMachineRoot>());
    EXPECT_TRUE(machines.back()->Make(tag));
    machines.back()->WriteFile("home/config/settings/machine.ini", ini);
    return machines.back()->root;
  }
  std::vector<std::unique_ptr<testsupport::TempMachineRoot>> machines;
};

}  // namespace e2e
