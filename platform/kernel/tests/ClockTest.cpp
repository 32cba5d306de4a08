#include <atomic>
#include <mutex>
#include <thread>

#include "TestUtil.h"

TEST(Clock, VirtualSnoozeEndsOnlyWhenStepped) {
  auto& clock = VirtualClock();
  EXPECT_EQ(clock.Mode(), platform::ClockMode::Virtual);
  EXPECT_EQ(system_time(), 0);
  std::atomic<bigtime_t> wokeAt{-1};
  thread_id t = Start([&] {
    snooze(1'000'000);
    wokeAt = system_time();
    return B_OK;
  });
  Idle();
  clock.Step(999'999);
  Idle();
  EXPECT_EQ(wokeAt.load(), -1);
  clock.Step(1);
  Idle();  // released by Step, so WaitIdle waits for it to finish
  EXPECT_EQ(wokeAt.load(), 1'000'000);
  Join(t);
}

TEST(Clock, TickByTickThreadsReactOncePerStep) {
  auto& clock = VirtualClock();
  std::atomic<int> ticks{0};
  std::atomic<bool> stop{false};
  port_id p = create_port(16, "ticks");
  thread_id sleeper = Start([&] {
    bigtime_t next = 3437;
    while (!stop) {
      snooze_until(next, B_SYSTEM_TIMEBASE);
      next += 3437;
      ++ticks;
      write_port(p, 0, nullptr, 0);
    }
    return B_OK;
  });
  std::atomic<int> received{0};
  thread_id reader = Start([&] {
    int32 code;
    while (read_port(p, &code, nullptr, 0) >= 0) ++received;
    return B_OK;
  });
  for (int i = 1; i <= 50; ++i) {
    clock.Step(3437);
    Idle();
    ASSERT_EQ(ticks.load(), i);
    ASSERT_EQ(received.load(), i);
  }
  stop = true;
  clock.Step(3437);
  Join(sleeper);
  delete_port(p);
  Join(reader);
}

TEST(Clock, AutoAdvanceJumpsToEarliestDeadline) {
  auto& clock = VirtualClock();
  std::atomic<bigtime_t> a{0}, b{0};
  thread_id ta = Start([&] {
    snooze(5'000'000);
    a = system_time();
    return B_OK;
  });
  thread_id tb = Start([&] {
    snooze(2'000);
    b = system_time();
    return B_OK;
  });
  // Both asleep first: with auto-advance already on, the first sleeper alone
  // would make the clock jump before the second one had started its sleep.
  Idle();
  clock.SetAutoAdvance(true);
  Join(ta);
  Join(tb);
  EXPECT_EQ(b.load(), 2'000);
  EXPECT_EQ(a.load(), 5'000'000);
  // The main thread's own sleep jumps too when no platform thread runs.
  snooze(1'000);
  EXPECT_EQ(system_time(), 5'001'000);
}

// A counted test thread holds time while it works between its waits; left
// uncounted, the sleeper alone would make the clock jump.
TEST(Clock, CountedThreadHoldsAutoAdvanceWhileItRuns) {
  auto& clock = VirtualClock();
  std::atomic<bigtime_t> woke{-1};
  {
    platform::CountedScope counted;
    clock.SetAutoAdvance(true);
    thread_id t = Start([&] {
      snooze(1'000);
      woke = system_time();
      return B_OK;
    });
    Idle();
    EXPECT_EQ(system_time(), 0);
    EXPECT_EQ(woke.load(), -1);
    snooze(5'000);  // now every counted thread waits: time moves
    EXPECT_EQ(system_time(), 5'000);
    EXPECT_EQ(woke.load(), 1'000);
    Join(t);
  }
  clock.SetAutoAdvance(false);
}

TEST(Clock, WaitIdleTimesOutWhileAThreadRuns) {
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};
  thread_id t = Start([&] {
    running = true;
    while (!stop) {
    }
    return B_OK;
  });
  // On a loaded host the new thread may still stand at its start gate.
  while (!running) std::this_thread::yield();
  EXPECT_FALSE(platform::Clock::Get().WaitIdle(20'000));
  thread_info info;
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_EQ(info.state, B_THREAD_RUNNING);
  stop = true;
  Join(t);
  EXPECT_TRUE(platform::Clock::Get().WaitIdle(1'000'000));
}

TEST(Clock, ConditionWaitsWithDeadlineAndNotify) {
  auto& clock = VirtualClock();
  std::mutex m;
  platform::Condition cond;
  int value = 0;
  std::atomic<int> outcome{-1};
  thread_id t = Start([&] {
    std::unique_lock<std::mutex> lk(m);
    bool ok = clock.WaitUntil(lk, cond, clock.Now() + 10'000, [&] { return value == 1; });
    outcome = ok ? 1 : 0;
    // Second wait: released by a notify.
    ok = clock.WaitUntil(lk, cond, B_INFINITE_TIMEOUT, [&] { return value == 2; });
    outcome = ok ? 2 : 3;
    return B_OK;
  });
  Idle();
  thread_info info;
  get_thread_info(t, &info);
  EXPECT_EQ(info.state, B_THREAD_WAITING);
  clock.Step(10'000);
  Idle();
  EXPECT_EQ(outcome.load(), 0);
  {
    std::lock_guard<std::mutex> lk(m);
    value = 2;
  }
  cond.NotifyAll();
  Join(t);
  EXPECT_EQ(outcome.load(), 2);
}

TEST(Clock, BlockedScopeCountsAsBlocked) {
  VirtualClock();
  sem_id inside = create_sem(0, "inside");
  std::atomic<bool> leave{false};
  thread_id t = Start([&] {
    platform::BlockedScope scope;
    release_sem(inside);
    while (!leave) {
    }
    return B_OK;
  });
  acquire_sem(inside);
  EXPECT_TRUE(platform::Clock::Get().WaitIdle(1'000'000));
  leave = true;
  Join(t);
}

TEST(Clock, RealTimeClockIsDeterministicInVirtualMode) {
  auto& clock = VirtualClock();
  clock.SetVirtualEpoch(1'000'000'000'000'000LL);
  EXPECT_EQ(real_time_clock(), 1'000'000'000u);
  clock.Step(2'500'000);
  EXPECT_EQ(real_time_clock_usecs(), 1'000'000'002'500'000LL);
  set_real_time_clock(1'100'000'000);
  EXPECT_EQ(real_time_clock(), 1'100'000'000u);
  clock.Step(1'000'000);
  EXPECT_EQ(real_time_clock(), 1'100'000'001u);
}

TEST(Clock, SetRealTimeClockKeepsAnOffsetInReal) {
  uint32 host = uint32(time(nullptr));
  set_real_time_clock(host + 3600);
  uint32 now = real_time_clock();
  EXPECT_GE(now, host + 3600);
  EXPECT_LE(now, host + 3602);
  EXPECT_LE(uint32(time(nullptr)), host + 2);  // the host clock is untouched
}

TEST(Clock, ScaledTimeRunsFaster) {
  auto& clock = platform::Clock::Get();
  clock.SetScaled(1000.0);
  bigtime_t start = system_time();
  // 1 s of scaled time is about 1 ms of real time.
  EXPECT_EQ(snooze(1'000'000), B_OK);
  EXPECT_GE(system_time() - start, 1'000'000);
  clock.SetReal();
}
