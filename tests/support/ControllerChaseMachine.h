// The chase tests' simulated machine with the whole chain on it: the
// engine, the controller that owns it and a display, up and torn down in
// the order the program uses.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "engine/RealQD6B.h"
#include "tests/support/ChaseMachine.h"
#include "rembus/Display.h"
#include "sim/clock/ClockDriver.h"

namespace chasetest {

class ControllerChaseTest : public ChaseMachineTest {
 protected:
  // Call from SetUp under ASSERT_NO_FATAL_FAILURE.
  void StartController() {
    RuntimeTest::SetUp();
    SaveGlobals();
    ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
    RTXTimer::Init();
    ASSERT_NO_FATAL_FAILURE(BuildMachine());
    engine = new RealQD6B;
    theQD6 = engine;  // kept by the controller
    controller = new Controller;
    display = std::make_unique<Display>(nullptr);
    BeforeStart();
    ASSERT_EQ(controller->Schedule(), B_OK);
    RTXTask::Sleep(10);  // the controller initialises the engine
  }
  // What the test sets in the engine, the synchroniser or the controller
  // before their ticks run: once the controller's task runs it ticks them.
  virtual void BeforeStart() {}
  // After a failure, the log but the lines that hide the rest.
  void PrintLogOnFailure(std::initializer_list<char const*> skipped) {
    if (!HasFailure()) return;
    for (std::string const& s : log->Strings()) {
      bool shown = true;
      for (char const* k : skipped) shown = shown && s.find(k) == std::string::npos;
      if (shown) std::printf("%s", s.c_str());
    }
  }
  void StopController() {
    platform::Clock::Get().SetAutoAdvance(true);
    delete controller;
    controller = nullptr;
    display.reset();
  }
  // Once the controller is gone and the test's own parts with it.
  void StopMachine() {
    QD6::Quit();  // the engine
    engine = nullptr;
    TeardownMachine();
    RTXTimer::Quit();
    sim::UnregisterClockDriver();
    RestoreGlobals();
    RuntimeTest::TearDown();
    platform::Clock::Get().SetReal();
  }

  Controller* controller = nullptr;
  std::unique_ptr<Display> display;
};

}  // namespace chasetest
