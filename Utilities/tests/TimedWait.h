// A runtime task's timed wait, run in Virtual time up to its time-out: for
// the tests of the runtime's waiting objects.
#pragma once

#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/Clock.h"
#include "tests/support/RTXRuntimeFixture.h"

namespace rtxtest {

// What `wait` (on a task of its own) ends with after `timeout` µs; it must
// still be waiting a microsecond before.
template <class Wait>
int EndsAtItsTimeOut(char const* task, bigtime_t timeout, Wait wait) {
  platform::Clock& clock = platform::Clock::Get();
  std::atomic<int> result{1};
  auto* waiter = MakeTask(task, [&](RTXTask*) { result = wait(); });
  waiter->Schedule();
  EXPECT_TRUE(clock.WaitIdle());
  clock.Step(timeout - 1);
  EXPECT_TRUE(clock.WaitIdle());
  EXPECT_EQ(result.load(), 1) << "ended before its time-out";
  clock.Step(1);
  EXPECT_TRUE(clock.WaitIdle());
  int const ended = result.load();
  delete waiter;
  return ended;
}

}  // namespace rtxtest
