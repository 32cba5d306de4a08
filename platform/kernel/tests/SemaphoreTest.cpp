#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "TestUtil.h"

TEST(Semaphore, CountsAndReleaseBeforeWaitIsKept) {
  sem_id s = create_sem(0, "counting");
  ASSERT_GT(s, 0);
  EXPECT_EQ(release_sem(s), B_OK);
  EXPECT_EQ(release_sem_etc(s, 2, B_DO_NOT_RESCHEDULE), B_OK);
  int32 count = -1;
  EXPECT_EQ(get_sem_count(s, &count), B_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(acquire_sem_etc(s, 2, B_RELATIVE_TIMEOUT, 0), B_OK);
  EXPECT_EQ(acquire_sem(s), B_OK);
  EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  sem_info info;
  EXPECT_EQ(get_sem_info(s, &info), B_OK);
  EXPECT_STREQ(info.name, "counting");
  EXPECT_EQ(info.count, 0);
  EXPECT_EQ(info.latest_holder, find_thread(nullptr));
  EXPECT_EQ(delete_sem(s), B_OK);
}

TEST(Semaphore, BadArgumentsAndIds) {
  EXPECT_EQ(create_sem(-1, "x"), B_BAD_VALUE);
  sem_id s = create_sem(1, nullptr);
  EXPECT_EQ(acquire_sem_etc(s, 0, 0, 0), B_BAD_VALUE);
  EXPECT_EQ(release_sem_etc(s, 0, 0), B_BAD_VALUE);
  EXPECT_EQ(delete_sem(s), B_OK);
  EXPECT_EQ(delete_sem(s), B_BAD_SEM_ID);
  EXPECT_EQ(acquire_sem(s), B_BAD_SEM_ID);
  EXPECT_EQ(release_sem(s), B_BAD_SEM_ID);
  int32 c;
  EXPECT_EQ(get_sem_count(s, &c), B_BAD_SEM_ID);
}

TEST(Semaphore, TimesOutInVirtualTime) {
  auto& clock = VirtualClock();
  sem_id s = create_sem(0, "timeout");
  std::atomic<status_t> result{1};
  thread_id t = Start([&] {
    result = acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 1000);
    return B_OK;
  });
  Idle();
  thread_info info;
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_EQ(info.state, B_THREAD_WAITING);
  EXPECT_EQ(info.sem, s);
  int32 count = 0;
  get_sem_count(s, &count);
  EXPECT_EQ(count, -1);  // one waiter
  clock.Step(999);
  Idle();
  EXPECT_EQ(result.load(), 1);
  clock.Step(1);
  Join(t);
  EXPECT_EQ(result.load(), B_TIMED_OUT);
  // The waiter that timed out left the queue: a release is kept for the next.
  EXPECT_EQ(release_sem(s), B_OK);
  EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
}

TEST(Semaphore, TimesOutInRealTime) {
  sem_id s = create_sem(0, "real");
  bigtime_t start = system_time();
  EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 2000), B_TIMED_OUT);
  EXPECT_GE(system_time() - start, 2000);
  EXPECT_EQ(acquire_sem_etc(s, 1, B_ABSOLUTE_TIMEOUT, system_time() - 1), B_TIMED_OUT);
}

TEST(Semaphore, DeleteFailsWaiters) {
  VirtualClock();
  sem_id s = create_sem(0, "doomed");
  std::atomic<int> failed{0};
  // More waiters than one release of the lock hands their wake-ups on at once.
  std::vector<thread_id> waiters;
  for (int i = 0; i < 40; ++i)
    waiters.push_back(Start([&, i] {
      status_t const st =
          i % 2 == 0 ? acquire_sem(s) : acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 1'000'000);
      if (st == B_BAD_SEM_ID) ++failed;
      return B_OK;
    }));
  Idle();
  EXPECT_EQ(delete_sem(s), B_OK);
  for (thread_id t : waiters) Join(t);
  EXPECT_EQ(failed.load(), 40);
}

// The wake-up reaches the thread after its waker has let go of the lock;
// by then the woken thread may have ended and its record be gone.
TEST(Semaphore, AWokenThreadMayEndBeforeItsWakerLetsGo) {
  platform::Clock::Get().SetReal();
  for (int round = 0; round < 300; ++round) {
    sem_id s = create_sem(0, "brief");
    std::atomic<bool> took{false};
    std::thread waiter([&] { took = acquire_sem(s) == B_OK; });
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the waiter never waited";
      int32 count = 0;
      ASSERT_EQ(get_sem_count(s, &count), B_OK);
      if (count < 0) break;  // it waits
      std::this_thread::yield();
    }
    EXPECT_EQ(release_sem(s), B_OK);
    waiter.join();
    EXPECT_TRUE(took.load());
    EXPECT_EQ(delete_sem(s), B_OK);
  }
}

TEST(Semaphore, WaitersAreServedInOrderAndLargeRequestsWait) {
  VirtualClock();
  sem_id s = create_sem(0, "fifo");
  std::atomic<int> order{0};
  std::atomic<int> bigAt{-1}, smallAt{-1};
  thread_id big = Start([&] {
    EXPECT_EQ(acquire_sem_etc(s, 3, 0, 0), B_OK);
    bigAt = order++;
    return B_OK;
  });
  Idle();
  thread_id small = Start([&] {
    EXPECT_EQ(acquire_sem(s), B_OK);
    smallAt = order++;
    return B_OK;
  });
  Idle();
  int32 count;
  get_sem_count(s, &count);
  EXPECT_EQ(count, -4);
  // Two units are not enough for the first waiter, and the second must not overtake it.
  release_sem_etc(s, 2, 0);
  Idle();
  EXPECT_EQ(order.load(), 0);
  release_sem(s);  // now the first waiter has its three; the second still waits
  Join(big);
  Idle();
  EXPECT_EQ(bigAt.load(), 0);
  EXPECT_EQ(smallAt.load(), -1);
  release_sem(s);
  Join(small);
  EXPECT_EQ(smallAt.load(), 1);
  get_sem_count(s, &count);
  EXPECT_EQ(count, 0);
}
