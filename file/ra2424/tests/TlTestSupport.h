// Shared by the track-library thread tests: Virtual time that jumps to the
// next deadline whenever every platform thread waits, so Start, Terminate
// and the sleep loops run without real sleeping.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

// The test's own thread takes part in the accounting, so time jumps only
// while it, too, waits.
struct VirtualTimeTest : ::testing::Test {
  void SetUp() override {
    platform::Clock::Get().SetVirtual();
    counted.emplace();
    platform::Clock::Get().SetAutoAdvance(true);
  }
  void TearDown() override { counted.reset(); }
  static bigtime_t Now() { return system_time(); }
  std::optional<platform::CountedScope> counted;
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

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// From now on standard input (the console the library asks its yes/no
// questions on) reads `answers`, then ends.
inline void AnswerConsole(const char* answers) {
  char path[] = "/tmp/consoleXXXXXX";
  int const fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  size_t const n = std::strlen(answers);
  ASSERT_EQ(write(fd, answers, n), static_cast<ssize_t>(n));
  close(fd);
  ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
  unlink(path);
}
