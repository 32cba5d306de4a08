// A whole runtime in a temporary machine root on the Virtual clock: started,
// stepped tick by tick and quit by the test, its log file read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Directory.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"

class RuntimeFixture : public ::testing::Test {
 protected:
  // Each test program names its own machine root.
  explicit RuntimeFixture(char const* rootName) : rootName(rootName) {}

  void SetUp() override {
    ASSERT_TRUE(machine.Make(rootName));
    unsetenv("MORVU_SERIAL_PORTS");
    platform::Clock::Get().SetVirtual();
    ASSERT_EQ(create_directory("/boot", 0755), B_OK);
    ASSERT_EQ(create_directory("/Archive", 0755), B_OK);
  }
  void TearDown() override {
    RTXSystem::ResetForTest();  // the quit's shutdown flag, for a next runtime here
    sim::UnregisterClockDriver();
    machine.Remove();
  }

  void Start() {
    RTXSystem::Init();
    logPath = platform::HostPaths::Map(RTXDebug::LogFilePath());
    Settle();
  }
  void Stop() {
    // A task inside a clock read leaves at its next tick: let time move,
    // but only while this thread waits too. Uncounted, it would let the
    // timers run on between its steps, until a full queue parks the timer
    // task inside the timer lock the quit needs.
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    RTXSystem::Quit();
    platform::Clock::Get().SetAutoAdvance(false);
  }

  static void Settle() { ASSERT_TRUE(platform::Clock::Get().WaitIdle()); }
  static void StepTicks(int n) {
    for (int i = 0; i < n; ++i) {
      platform::Clock::Get().Step(RTXTimer::kTickMicros);
      Settle();
    }
  }

  std::string LogText() const {
    std::ifstream in(logPath);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  testsupport::TempMachineRoot machine;
  std::string logPath;

 private:
  char const* rootName;
};
