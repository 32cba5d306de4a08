// Shared by the track-library thread tests: Virtual time that jumps to the
// next deadline whenever every platform thread waits, so Start, Terminate
// and the sleep loops run without real sleeping.
#pragma once

#include <gtest/gtest.h>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

struct VirtualTimeTest : ::testing::Test {
  void SetUp() override {
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
  }
  static bigtime_t Now() { return system_time(); }
};

// True when the platform thread has ended (waits for it first).
inline bool ThreadEnded(thread_id id) {
  wait_for_thread(id, nullptr);
  thread_info info;
  return get_thread_info(id, &info) != B_OK;
}

inline int32 PriorityOf(thread_id id) {
  thread_info info;
  return get_thread_info(id, &info) == B_OK ? info.priority : -1;
}
