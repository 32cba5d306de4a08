/*
 * Checks the mutex, critical section, priority mutex and event wrappers for exclusion, nesting,
 * time-outs and thread priority. Calls that may block run on a Worker thread while the test thread
 * holds the lock or leaves the event unset. The test then waits for the virtual clock to report
 * idle, so an unchanged atomic means the worker is blocked and not merely late. Results written by
 * a worker are read for good after Join.
 */
#include "file/ra2424/OsMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "file/ra2424/tests/TlTestSupport.h"

namespace {

// A platform thread running a function, for the waits that must block.
struct Worker {
  // The thread is resumed in the constructor body, after fn, done and id have been initialised, so
  // Entry finds a complete object. It gets this as its argument, so a Worker must stay where it
  // was built until it's joined.
  explicit Worker(std::function<void()> f, int32 priority = B_NORMAL_PRIORITY) : fn(std::move(f)) {
    id = spawn_thread(Entry, "worker", priority, this);
    resume_thread(id);
  }
  ~Worker() { Join(); }
  // Clearing id makes a second call harmless, which matters because the destructor joins again. A
  // negative id from a failed spawn is skipped as well.
  void Join() {
    if (id >= 0) wait_for_thread(id, nullptr);
    id = -1;
  }
  static status_t Entry(void* p) {
    auto* w = static_cast<Worker*>(p);
    w->fn();
    w->done = true;
    return B_OK;
  }
  std::function<void()> fn;
  std::atomic<bool> done{false};
  thread_id id = -1;
};

struct StepTime : ::testing::Test {
  void SetUp() override { platform::Clock::Get().SetVirtual(); }
  // Moves time on and then lets woken threads run until they block or end, so that a check right
  // after it sees their results.
  static void Step(bigtime_t us) {
    platform::Clock::Get().Step(us);
    ASSERT_TRUE(platform::Clock::Get().WaitIdle());
  }
  static void Idle() { ASSERT_TRUE(platform::Clock::Get().WaitIdle()); }
};

using CMutexTest = StepTime;

TEST_F(CMutexTest, ReentrantForTheHolderExclusiveForOthers) {
  // Starts at a value other than 0 so that the check proves the constructor wrote the result.
  CMutexResult r = 7;
  CMutex* m = new CMutex(nullptr, &r);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(m->obtain(TL_WAIT_FOREVER), 0);
  ASSERT_EQ(m->obtain(0), 0);  // again, by the holder
  std::atomic<bool> got{false};
  Worker w([&] {
    m->obtain(TL_WAIT_FOREVER);
    got = true;
    m->release();
  });
  Idle();
  EXPECT_FALSE(got.load());
  m->release();
  Idle();
  EXPECT_FALSE(got.load());  // one level still held
  // Two obtains need two releases; the worker gets in after the second.
  m->release();
  w.Join();
  EXPECT_TRUE(got.load());
  EXPECT_NE(m->GetOsSpecificMutexData(), nullptr);
  delete m;  // its own operator delete
}

TEST_F(CMutexTest, CriticalSectionExcludes) {
  CCriticalSection cs;
  cs.Enter();
  std::atomic<bool> in{false};
  Worker w([&] {
    cs.Enter();
    in = true;
    cs.Leave();
  });
  Idle();
  EXPECT_FALSE(in.load());
  cs.Leave();
  w.Join();
  EXPECT_TRUE(in.load());
}

using PriorityMutexTest = VirtualTimeTest;

TEST_F(PriorityMutexTest, HolderRunsAtTheCeilingAndIsPutBack) {
  PriorityMutex m(nullptr, kSimplePriority5);
  EXPECT_EQ(m.GetOsSpecificPriorityMutexData()->mCeiling, 90);
  struct Seen {
    int32 holding = -1, nested = -1, afterInner = -1, after = -1;
  };
  // Records the thread's priority at four points of a nested hold. The explicit Join comes before
  // s is returned, because the worker writes into it by reference.
  auto run = [&](int32 start) {
    Seen s;
    Worker w(
        [&] {
          thread_id me = find_thread(nullptr);
          EXPECT_EQ(m.obtain(TL_WAIT_FOREVER), 0);
          s.holding = PriorityOf(me);
          EXPECT_EQ(m.obtain(TL_WAIT_FOREVER), 0);
          s.nested = PriorityOf(me);
          m.release();
          s.afterInner = PriorityOf(me);
          m.release();
          s.after = PriorityOf(me);
        },
        start);
    w.Join();
    return s;
  };
  Seen low = run(10);
  EXPECT_EQ(low.holding, 90);
  EXPECT_EQ(low.nested, 90);
  EXPECT_EQ(low.afterInner, 90);  // the outer hold keeps the ceiling
  EXPECT_EQ(low.after, 10);
  // 120 is above the ceiling of 90, so holding the mutex leaves the priority alone.
  Seen high = run(120);
  EXPECT_EQ(high.holding, 120);  // not lowered
  EXPECT_EQ(high.after, 120);
}

// Both threads start below the ceiling of 20: the test thread at 10 and the worker at 5. Each is
// raised to 20 while it holds the mutex, and the test thread is back at 10 after its release.
TEST_F(PriorityMutexTest, SecondThreadWaitsAndCeilingIsPerHolder) {
  PriorityMutex m(nullptr, kSimplePriority4);  // platform 20
  std::atomic<int32> otherWhileHolding{-1};
  ASSERT_EQ(m.obtain(TL_WAIT_FOREVER), 0);
  std::atomic<bool> got{false};
  Worker w(
      [&] {
        m.obtain(TL_WAIT_FOREVER);
        got = true;
        otherWhileHolding = PriorityOf(find_thread(nullptr));
        m.release();
      },
      5);
  ASSERT_TRUE(platform::Clock::Get().WaitIdle());
  EXPECT_FALSE(got.load());
  EXPECT_EQ(PriorityOf(find_thread(nullptr)), 20);
  m.release();
  w.Join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(otherWhileHolding.load(), 20);
  EXPECT_EQ(PriorityOf(find_thread(nullptr)), 10);
}

using CEventTest = StepTime;

TEST_F(CEventTest, SetBeforeWaitIsKeptOnce) {
  CEventResult r = 9;
  CEvent e(nullptr, &r);
  EXPECT_EQ(r, 0);
  e.set();
  e.set();
  EXPECT_EQ(e.wait(TL_WAIT_FOREVER), 0);  // at once
  std::atomic<int> second{-1};
  Worker w([&] { second = e.wait(TL_WAIT_FOREVER); });
  Idle();
  EXPECT_EQ(second.load(), -1);  // blocks: only one wake-up was kept
  e.set();
  w.Join();
  EXPECT_EQ(second.load(), 0);
}

TEST_F(CEventTest, WaitTimesOutInMilliseconds) {
  CEvent e;
  std::atomic<int> result{-1};
  Worker w([&] { result = e.wait(100); });
  Idle();
  // The wait of 100 ms is 100000 microseconds. One microsecond short of that the worker must still
  // be waiting, and the last step ends the wait with result 1, the time-out.
  Step(99999);
  EXPECT_EQ(result.load(), -1);
  Step(1);
  w.Join();
  EXPECT_EQ(result.load(), 1);
  // A zero time-out returns at once.
  EXPECT_EQ(e.wait(0), 1);
  // And the event is usable afterwards.
  e.set();
  EXPECT_EQ(e.wait(0), 0);
}

TEST_F(CEventTest, OnlyOneWaiterAtATime) {
  CEvent e;
  std::atomic<int> first{-1}, second{-1};
  Worker a([&] { first = e.wait(TL_WAIT_FOREVER); });
  Idle();
  // Started after Idle, so that a is already waiting. The second waiter is refused with 2 instead
  // of blocking, which is why its Join can return before the event is set.
  Worker b([&] { second = e.wait(TL_WAIT_FOREVER); });
  b.Join();
  EXPECT_EQ(second.load(), 2);
  EXPECT_EQ(first.load(), -1);
  e.set();
  a.Join();
  EXPECT_EQ(first.load(), 0);
}

TEST_F(CEventTest, SetFromIsrReportsAndStillSets) {
  CEvent e;
  e.setFromISR();
  EXPECT_EQ(e.wait(0), 0);
}

}  // namespace
