// A test of one recorder on a machine root of its own: made before each
// test, with the machine.ini the test names (none when it is empty: the
// test writes its own), and removed after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/e2e/Recorder.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {

class MachineRootTest : public ::testing::Test {
 protected:
  // keepFailed: a failed test's root may stay for a look (TempMachineRoot::Keep).
  explicit MachineRootTest(char const* tag, std::string ini = {}, bool keepFailed = false)
      : tag_(tag), ini_(std::move(ini)), keepFailed_(keepFailed) {}
  void SetUp() override {
    ASSERT_TRUE(machine.Make(tag_));
    if (!ini_.empty()) WriteIni(ini_);
  }
  void TearDown() override {
    if (keepFailed_ && HasFailure()) machine.Keep();
    machine.Remove();
  }
  void WriteIni(std::string const& ini) const {
    machine.WriteFile("home/config/settings/machine.ini", ini);
  }
  // The default machine with this audio input and output.
  void Machine(std::string const& input, std::string const& output) const {
    WriteIni(MachineIni(input, output));
  }
  std::string Image() const { return machine.Path("disks/audio0.img"); }
  // The image of the audio disk at SCSI id `id`.
  std::string Image(int id) const {
    return machine.Path("disks/audio" + std::to_string(id) + ".img");
  }

  testsupport::TempMachineRoot machine;

 private:
  char const* tag_;
  std::string ini_;
  bool keepFailed_;
};

}  // namespace e2e
