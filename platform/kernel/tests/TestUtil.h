// Helpers shared by the kernel tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

// Runs a std::function in a spawned (suspended) platform thread.
// The function is owned by the frame, so a thread that exit_thread() or
// kill_thread() unwinds frees it as well.
inline status_t RunFunction(void* p) {
  std::unique_ptr<std::function<status_t()>> f(static_cast<std::function<status_t()>*>(p));
  return (*f)();
}

inline thread_id Spawn(std::function<status_t()> f, const char* name = "test thread",
                       int32 priority = B_NORMAL_PRIORITY) {
  return spawn_thread(RunFunction, name, priority, new std::function<status_t()>(std::move(f)));
}

inline thread_id Start(std::function<status_t()> f, const char* name = "test thread") {
  thread_id t = Spawn(std::move(f), name);
  EXPECT_GT(t, 0);
  EXPECT_EQ(resume_thread(t), B_OK);
  return t;
}

inline status_t Join(thread_id t) {
  status_t v = -12345;
  EXPECT_EQ(wait_for_thread(t, &v), B_OK);
  return v;
}

inline platform::Clock& VirtualClock() {
  auto& c = platform::Clock::Get();
  c.SetVirtual(0);
  c.SetAutoAdvance(false);
  return c;
}

inline void Idle() { ASSERT_TRUE(platform::Clock::Get().WaitIdle()); }
