// Shared set-up of the runtime tests: a private $MORVU_BOOT, Virtual time,
// a log device that keeps every line, and the runtime's registries.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RTXDebug.h"
#include "tests/support/CaptureDevice.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "platform/kernel/Clock.h"
#include "tests/support/TempMachineRoot.h"

namespace rtxtest {

using CaptureDevice = testsupport::CaptureDevice;

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("rtx"));
    boot = machine.root;
    platform::Clock::Get().SetVirtual();
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);  // kept until the process ends
    RTXSemaphore::Init();
    RTXEvent::Init();
    RTXQueue::Init();
    RTXTask::Init();
  }

  void TearDown() override {
    RTXTask::Quit();
    RTXQueue::Quit();
    RTXEvent::Quit();
    RTXSemaphore::Quit();
    machine.Remove();
  }

  // Lets every platform thread run until it blocks again.
  static void Settle() { ASSERT_TRUE(platform::Clock::Get().WaitIdle()); }
  static void StepTicks(int n) {
    for (int i = 0; i < n; ++i) {
      platform::Clock::Get().Step(RTXTask::kTickMicros);
      Settle();
    }
  }
  static void StepMicros(bigtime_t us) {
    platform::Clock::Get().Step(us);
    Settle();
  }
  // Runs `f` on a thread of its own while the clock moves a tick at a time,
  // until it returns. The platform's threads are idle until the sender's
  // command reaches its task, which a loaded host may run only after many
  // steps, so the steps go on until the sender is done: a count of steps
  // ran out first and left the sender asleep with nothing moving the clock.
  // Past 120 s the test program ends, as nothing would wake the sender.
  template <class F>
  static void WhileTicking(F f) {
    std::atomic<bool> done{false};
    std::thread sender([&] {
      f();
      done.store(true);
    });
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done.load()) {
      if (std::chrono::steady_clock::now() >= until) {
        std::fprintf(stderr, "a command sent while the clock moved did not end within 120 s\n");
        std::abort();
      }
      StepTicks(1);
    }
    sender.join();
  }

  testsupport::TempMachineRoot machine;
  std::string boot;
  CaptureDevice* log = nullptr;
};

// A task whose body is a lambda run once (or until stopped, when it loops).
template <class F>
class LambdaTask : public RTXTask {
 public:
  LambdaTask(char const* name, F f, unsigned char priority = 10)
      : RTXTask(name, priority, 20, 2048), f(std::move(f)) {}
  ~LambdaTask() override {
    // Joined here so the body never outlives its lambda. A body asleep in
    // Virtual time needs the clock to move to see its stop flag. Counted, so
    // time moves only while this thread waits for the join: a body that has
    // already ended leaves the clock where the test put it.
    if (ID() >= 0) {
      platform::CountedScope counted;
      StopFlag(1);
      platform::Clock::Get().SetAutoAdvance(true);
      status_t ev;
      wait_for_thread(ID(), &ev);
      platform::Clock::Get().SetAutoAdvance(false);
    }
  }
  void Main() override { f(this); }

 private:
  F f;
};

template <class F>
LambdaTask<F>* MakeTask(char const* name, F f, unsigned char priority = 10) {
  return new LambdaTask<F>(name, std::move(f), priority);
}

}  // namespace rtxtest
