// A machine root of the test's own for the machine's tests: made in the
// set-up (its folder named after the test's tag), and the machine built in
// it taken down with it.
#pragma once

#include <gtest/gtest.h>

#include <string>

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

// What the build of the machine `text` configures says when it fails; ""
// (and the test fails) when the text does not parse or the machine builds.
inline std::string BuildError(std::string const& text) {
  MachineConfig config;
  std::string error;
  if (!MachineConfig::Parse(text, &config, &error)) {
    ADD_FAILURE() << "does not parse: " << error;
    return "";
  }
  if (Machine::Build(config, &error) == B_OK) {
    ADD_FAILURE() << "built";
    return "";
  }
  return error;
}

}  // namespace sim
