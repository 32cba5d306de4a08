// A private machine root per test (removed afterwards), local time in UTC so
// calendar conversions are the same on every machine, and a log device that
// keeps every line.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "RTXDebug.h"
#include "tests/support/CaptureDevice.h"
#include "RTXException.h"
#include "file/filelib/tests/HostFileFixture.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/TempMachineRoot.h"

namespace hostdirtest {

using LogDevice = testsupport::CaptureDevice;

class TempBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(machine.Make("hostdir", "boot"));
    temp = machine.temp;
    root = machine.root;
    chmod(temp.c_str(), 0755);  // other users may pass (the permission tests)
    std::filesystem::create_directories(root + "/home");
    log = testsupport::NewCaptureDevice();  // kept until the process ends
    RTXDebug::DebugDevice(log);
  }
  void TearDown() override { machine.Remove(); }

  // The host path of a path under the machine root ("home/x").
  std::string Host(std::string const& rel) const { return machine.Path(rel); }
  void MakeFile(std::string const& rel, std::string const& data) const {
    machine.WriteFile(rel, data);
  }
  void MakeDir(std::string const& rel) const { std::filesystem::create_directories(Host(rel)); }
  std::string ReadFile(std::string const& rel) const { return machine.ReadFile(rel); }
  bool Exists(std::string const& rel) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(Host(rel), ec));
  }

  testsupport::TempMachineRoot machine;
  std::string temp;
  std::string root;
  LogDevice* log = nullptr;
};

using filetest::FileErrorOf;

}  // namespace hostdirtest
