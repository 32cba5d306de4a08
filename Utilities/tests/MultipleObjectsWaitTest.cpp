#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "RTXEvent.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "RTXSocket.h"
#include "tests/support/SocketTestUtil.h"

namespace multiple_objects_wait_test {
using socktest::Worker;

namespace {

constexpr unsigned long kNoWait = static_cast<unsigned long>(-1);

class MultipleObjectsWaitTest : public rtxtest::RuntimeTest {
 protected:
  platform::Clock& clock = platform::Clock::Get();

  // The result of a wait on another thread that must not end a microsecond
  // before its time-out, and ends at it.
  template <class Wait>
  long EndsAtItsTimeOut(bigtime_t timeout, Wait wait) {
    std::atomic<long> result{1};
    Worker w([&] { result = wait(); });
    Settle();
    StepMicros(timeout - 1);
    EXPECT_FALSE(w.Done());
    clock.Step(1);
    w.Join();
    return result.load();
  }
};

TEST_F(MultipleObjectsWaitTest, EmptySetPausesForTheTimeOut) {
  EXPECT_EQ(MultipleObjectsWait(nullptr, 0, false, 0), -2);  // no pause
  EXPECT_EQ(EndsAtItsTimeOut(1000, [] { return MultipleObjectsWait(nullptr, 0, false, 1000); }),
            -2);
  EXPECT_EQ(clock.Now(), 1000);
}

TEST_F(MultipleObjectsWaitTest, ASignalledEventAnswersAtOnceAndKeepsItsSignal) {
  RTXEvent quiet("quiet");
  RTXEvent ready("ready", false, true);  // created signalled
  RTXEvent* one[] = {&ready};
  EXPECT_EQ(MultipleObjectsWait(one, 1, false, 0), 0);
  RTXEvent* two[] = {&quiet, &ready};
  EXPECT_EQ(MultipleObjectsWait(two, 2, false, kNoWait), 1);
  // Only looked at: the owner still takes the signal.
  EXPECT_EQ(ready.Wait(-1), 0);
  EXPECT_EQ(MultipleObjectsWait(two, 2, false, kNoWait), B_TIMED_OUT);
  // Signalled later and taken again: the state follows the signals, not
  // the state the event was created with.
  quiet.Signal(0, 3);
  EXPECT_EQ(MultipleObjectsWait(two, 2, false, kNoWait), 0);
  EXPECT_EQ(quiet.Wait(-1), 0);
  RTXEvent* bad[] = {&quiet, nullptr};
  EXPECT_EQ(MultipleObjectsWait(bad, 2, false, kNoWait), -1);
}

TEST_F(MultipleObjectsWaitTest, TimesOutOnTheClock) {
  RTXEvent a("a"), b("b");
  RTXEvent* set[] = {&a, &b};
  EXPECT_EQ(EndsAtItsTimeOut(2000, [&] { return MultipleObjectsWait(set, 2, false, 2000); }),
            B_TIMED_OUT);
}

// Released by another thread's signal (no clock step): every waiter on the
// event wakes, each with the index in its own array.
TEST_F(MultipleObjectsWaitTest, WakesOnTheFirstSignalFromAnotherThread) {
  RTXEvent a("a"), b("b"), c("c");
  RTXEvent* first[] = {&a, &b, &c};
  RTXEvent* second[] = {&c, &a};
  std::atomic<long> r1{1}, r2{1};
  Worker w1([&] { r1 = MultipleObjectsWait(first, 3, false, 0); });
  Worker w2([&] { r2 = MultipleObjectsWait(second, 2, false, 0); });
  Settle();
  EXPECT_FALSE(w1.Done());
  EXPECT_FALSE(w2.Done());
  ASSERT_EQ(c.Signal(0, 9), 0);
  w1.Join();
  w2.Join();
  EXPECT_EQ(r1.load(), 2);
  EXPECT_EQ(r2.load(), 0);
  unsigned int value = 0;
  EXPECT_EQ(c.Wait(0, 0, &value, -1), 0);
  EXPECT_EQ(value, 9u);
  // The bookkeeping of both waits is gone: a new wait sees only its own set.
  RTXEvent* again[] = {&a, &b};
  EXPECT_EQ(MultipleObjectsWait(again, 2, false, kNoWait), B_TIMED_OUT);
}

TEST_F(MultipleObjectsWaitTest, WakesInRealTimeWithoutSpinning) {
  clock.SetReal();
  RTXEvent a("a"), b("b");
  RTXEvent* set[] = {&a, &b};
  std::atomic<long> result{1};
  Worker w([&] { result = MultipleObjectsWait(set, 2, false, 30'000'000); });
  ASSERT_TRUE(clock.WaitIdle());  // inside its poll
  b.Signal();
  w.Join();
  EXPECT_EQ(result.load(), 1);
}

TEST_F(MultipleObjectsWaitTest, WaitForAllTakesEverySignalOrNone) {
  RTXEvent a("a", false, true), b("b");
  RTXEvent* set[] = {&a, &b};
  std::atomic<long> result{1};
  Worker w([&] { result = MultipleObjectsWait(set, 2, true, 0); });
  Settle();
  EXPECT_FALSE(w.Done());  // has the first, waits for the second
  b.Signal();
  w.Join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(a.Wait(-1), B_TIMED_OUT);
  EXPECT_EQ(b.Wait(-1), B_TIMED_OUT);
  // The first one not there in time: that status, nothing taken.
  b.Signal();
  EXPECT_EQ(MultipleObjectsWait(set, 2, true, kNoWait), B_TIMED_OUT);
  EXPECT_EQ(b.Wait(-1), 0);
}

}  // namespace

}  // namespace multiple_objects_wait_test
