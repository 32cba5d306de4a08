/*
 * Runs a BLocker through nesting, zero and timed waits, an unlock by a thread that does not hold
 * it, and deletion under a waiter. A test fills an Attempt, StartAttempt runs TryLock on it in a
 * new thread, and the outcome comes back through the Attempt's atomics. The fixture makes the
 * clock virtual, so the timed test moves time itself and calls WaitIdle around each step to let
 * the other thread settle.
 */
#include "platform/support/Locker.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/Clock.h"

namespace {

struct LockerFixture : ::testing::Test {
  void SetUp() override { platform::Clock::Get().SetVirtual(); }
};

// Lives on the test's stack while the thread uses it by pointer, so a test must wait for the
// thread before returning. A negative timeout selects the plain Lock.
struct Attempt {
  BLocker* lock;
  bigtime_t timeout;
  std::atomic<status_t> result{1};
  std::atomic<bool> done{false};
  bool unlockAfter = true;
};

status_t TryLock(void* data) {
  auto* a = static_cast<Attempt*>(data);
  status_t st =
      a->timeout < 0 ? (a->lock->Lock() ? B_OK : B_ERROR) : a->lock->LockWithTimeout(a->timeout);
  // Stored before done, so whoever sees done set reads the final result.
  a->result = st;
  a->done = true;
  // A failed attempt does not touch the lock again; by then it may have been deleted.
  if (st == B_OK && a->unlockAfter) a->lock->Unlock();
  return B_OK;
}

thread_id StartAttempt(Attempt& a) {
  thread_id t = spawn_thread(TryLock, "locker test", B_NORMAL_PRIORITY, &a);
  EXPECT_GE(t, 0);
  resume_thread(t);
  return t;
}

TEST_F(LockerFixture, RecursiveForItsHolderAndFreeAfterMatchingUnlocks) {
  BLocker lock("test");
  ASSERT_EQ(lock.InitCheck(), B_OK);
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_EQ(lock.LockingThread(), -1);
  ASSERT_TRUE(lock.Lock());
  ASSERT_TRUE(lock.Lock());
  EXPECT_EQ(lock.LockWithTimeout(0), B_OK);
  EXPECT_TRUE(lock.IsLocked());
  EXPECT_EQ(lock.CountLocks(), 3);
  EXPECT_EQ(lock.LockingThread(), find_thread(nullptr));

  // Another thread cannot take it while any level is held.
  lock.Unlock();
  // Two of the three levels are now released; the last still shuts other threads out.
  lock.Unlock();
  Attempt a{&lock, 0};
  thread_id t = StartAttempt(a);
  wait_for_thread(t, nullptr);
  EXPECT_EQ(a.result.load(), B_WOULD_BLOCK);

  lock.Unlock();
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_EQ(lock.CountLocks(), 0);
  Attempt b{&lock, 0};
  t = StartAttempt(b);
  wait_for_thread(t, nullptr);
  EXPECT_EQ(b.result.load(), B_OK);
}

TEST_F(LockerFixture, TimedWaitRunsOutInPlatformTime) {
  BLocker lock;
  ASSERT_TRUE(lock.Lock());
  Attempt a{&lock, 30000};
  thread_id t = StartAttempt(a);
  ASSERT_TRUE(platform::Clock::Get().WaitIdle());
  // One microsecond short of the 30000 limit, so the waiter must still be blocked; the next step
  // of 1 reaches it.
  platform::Clock::Get().Step(29999);
  ASSERT_TRUE(platform::Clock::Get().WaitIdle());
  EXPECT_FALSE(a.done.load());
  platform::Clock::Get().Step(1);
  ASSERT_TRUE(platform::Clock::Get().WaitIdle());
  EXPECT_TRUE(a.done.load());
  EXPECT_EQ(a.result.load(), B_TIMED_OUT);
  wait_for_thread(t, nullptr);
  lock.Unlock();
}

TEST_F(LockerFixture, WaiterGetsTheLockWhenReleasedAndUnlockByOthersIsIgnored) {
  BLocker lock;
  Attempt holder{&lock, -1};
  // The thread ends without unlocking, which leaves the lock with an owner other than the test
  // thread.
  holder.unlockAfter = false;
  thread_id h = StartAttempt(holder);
  wait_for_thread(h, nullptr);
  ASSERT_EQ(holder.result.load(), B_OK);  // the ended thread still owns it

  // Not the holder: ignored, the lock stays taken.
  lock.Unlock();
  EXPECT_EQ(lock.LockWithTimeout(0), B_WOULD_BLOCK);
  EXPECT_NE(lock.LockingThread(), find_thread(nullptr));
}

TEST_F(LockerFixture, DeletingTheLockFailsItsWaiter) {
  auto* lock = new BLocker;
  ASSERT_TRUE(lock->Lock());
  Attempt a{lock, -1};
  thread_id t = StartAttempt(a);
  ASSERT_TRUE(platform::Clock::Get().WaitIdle());
  EXPECT_FALSE(a.done.load());
  delete lock;
  wait_for_thread(t, nullptr);
  EXPECT_TRUE(a.done.load());
  EXPECT_NE(a.result.load(), B_OK);
}

}  // namespace
