#include <atomic>
#include <vector>

#include "TestUtil.h"

// Many producers and consumers over a shared semaphore pair and a small
// port: every item sent must arrive exactly once, nobody may hang.
TEST(Stress, ProducersAndConsumersLoseNoWakeUps) {
  constexpr int kPairs = 8;
  constexpr int kItems = 4000;
  port_id port = create_port(4, "stress");
  sem_id items = create_sem(0, "items");
  sem_id slots = create_sem(2, "slots");
  std::atomic<int64> portSum{0}, semCount{0};
  std::vector<thread_id> threads;
  for (int i = 0; i < kPairs; ++i) {
    threads.push_back(Start([&, i] {
      for (int n = 1; n <= kItems; ++n) {
        int32 v = i * kItems + n;
        if (write_port(port, v, &v, sizeof v) != B_OK) return B_ERROR;
        if (acquire_sem(slots) != B_OK) return B_ERROR;
        release_sem(items);
      }
      return B_OK;
    }));
    threads.push_back(Start([&] {
      for (int n = 0; n < kItems; ++n) {
        int32 code, v;
        if (read_port(port, &code, &v, sizeof v) != sizeof v || code != v) return B_ERROR;
        portSum += v;
        // Mix in time-outs so waiters also leave the queues early.
        status_t st;
        while ((st = acquire_sem_etc(items, 1, B_RELATIVE_TIMEOUT, 50)) == B_TIMED_OUT) {
        }
        if (st != B_OK) return B_ERROR;
        ++semCount;
        release_sem(slots);
      }
      return B_OK;
    }));
  }
  for (thread_id t : threads) EXPECT_EQ(Join(t), B_OK);
  int64 n = int64(kPairs) * kItems;
  EXPECT_EQ(portSum.load(), n * (n + 1) / 2);
  EXPECT_EQ(semCount.load(), n);
  EXPECT_EQ(port_count(port), 0);
  int32 count;
  get_sem_count(slots, &count);
  EXPECT_EQ(count, 2);
  get_sem_count(items, &count);
  EXPECT_EQ(count, 0);
}

// The same traffic in Virtual time with auto-advance: time only moves when
// every thread is blocked, and each thread sleeps between items.
TEST(Stress, VirtualTimeWithAutoAdvance) {
  auto& clock = VirtualClock();
  clock.SetAutoAdvance(true);
  constexpr int kThreads = 16;
  constexpr int kItems = 300;
  port_id port = create_port(2, "virtual stress");
  std::atomic<int> received{0};
  std::vector<thread_id> writers, readers;
  for (int i = 0; i < kThreads / 2; ++i) {
    writers.push_back(Start([&, i] {
      for (int n = 0; n < kItems; ++n) {
        snooze(100 + i);
        if (write_port(port, i, nullptr, 0) != B_OK) return B_ERROR;
      }
      return B_OK;
    }));
    readers.push_back(Start([&] {
      int32 code;
      while (read_port(port, &code, nullptr, 0) == 0) ++received;
      return B_OK;
    }));
  }
  for (thread_id t : writers) EXPECT_EQ(Join(t), B_OK);
  EXPECT_TRUE(clock.WaitIdle());
  EXPECT_EQ(received.load(), kThreads / 2 * kItems);
  // The slowest writer slept 300 times 107 µs.
  EXPECT_GE(system_time(), 300 * 107);
  delete_port(port);
  for (thread_id t : readers) EXPECT_EQ(Join(t), B_OK);
}
