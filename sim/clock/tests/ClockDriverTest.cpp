#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>

#include "platform/devfs/Drivers.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "sim/clock/ClockDriver.h"

namespace clock_driver_test {

namespace {

using platform::Clock;
using sim::ClockDriver;

constexpr bigtime_t kTick = ClockDriver::kTickMicros;

// A reader like the timer task: counts completed zero-length reads until one fails.
struct Reader {
  int fd = -1;
  std::atomic<int> reads{0};
  std::atomic<long> failure{0};
  std::atomic<bool> hold{false};  // when set, the reader stops reading (falls behind)
  thread_id thread = -1;

  static status_t Body(void* arg) {
    auto* r = static_cast<Reader*>(arg);
    char none;
    for (;;) {
      while (r->hold.load()) snooze(kTick / 2);
      ssize_t n = dev_read(r->fd, &none, 0);
      if (n < 0) {
        r->failure = n;
        return 0;
      }
      ++r->reads;
    }
  }
  void Start() {
    thread = spawn_thread(&Reader::Body, "clock reader", 119, this);
    ASSERT_GE(thread, 0);
    resume_thread(thread);
  }
  void Join() {
    status_t ev;
    wait_for_thread(thread, &ev);
  }
};

class ClockDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::Get().SetVirtual();
    ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
    driver = sim::RegisteredClockDriver();
    ASSERT_NE(driver, nullptr);
  }
  void TearDown() override { sim::UnregisterClockDriver(); }

  static void Settle() { ASSERT_TRUE(Clock::Get().WaitIdle()); }
  // Opens the clock for r and starts its reads; back once it blocks in the first.
  static void StartReading(Reader& r) {
    r.fd = dev_open(ClockDriver::kPath, O_RDONLY);
    ASSERT_GE(r.fd, 0);
    r.Start();
    Settle();
  }
  static void Step(bigtime_t us) {
    Clock::Get().Step(us);
    Settle();
  }

  std::shared_ptr<ClockDriver> driver;
};

TEST_F(ClockDriverTest, OneReadPerTickStepOnTheGrid) {
  Reader r;
  ASSERT_NO_FATAL_FAILURE(StartReading(r));
  EXPECT_EQ(r.reads.load(), 0);
  for (int i = 1; i <= 10; ++i) {
    Step(kTick);
    EXPECT_EQ(r.reads.load(), i);
  }
  // Smaller steps: the read completes when the grid time is crossed, not before.
  Step(kTick - 1);
  EXPECT_EQ(r.reads.load(), 10);
  Step(1);
  EXPECT_EQ(r.reads.load(), 11);
  EXPECT_EQ(driver->Ticks(), 11u);
  EXPECT_EQ(driver->CaughtUp(), 0u);

  dev_close(r.fd);  // fails the blocked read
  r.Join();
  EXPECT_LT(r.failure.load(), 0);
  EXPECT_EQ(r.reads.load(), 11);
}

TEST_F(ClockDriverTest, LateReaderCatchesUpAndIsCounted) {
  Reader r;
  ASSERT_NO_FATAL_FAILURE(StartReading(r));
  Step(kTick);
  ASSERT_EQ(r.reads.load(), 1);

  // Five ticks pass in one go: the reader gets all five, four of them late.
  Step(5 * kTick);
  EXPECT_EQ(r.reads.load(), 6);
  EXPECT_EQ(driver->CaughtUp(), 4u);
  EXPECT_EQ(driver->Dropped(), 0u);
  Step(kTick);
  EXPECT_EQ(r.reads.load(), 7);  // back on the grid: no drift

  // Far behind: only the last second of ticks is delivered, the rest dropped.
  Step((ClockDriver::kMaxCatchUp + 100) * kTick);
  EXPECT_EQ(r.reads.load(), 7 + ClockDriver::kMaxCatchUp + 1);
  EXPECT_EQ(driver->Dropped(), 99u);
  dev_close(r.fd);
  r.Join();
}

TEST_F(ClockDriverTest, EachOpenHasItsOwnGrid) {
  Reader a, b;
  ASSERT_NO_FATAL_FAILURE(StartReading(a));
  Step(1000);
  ASSERT_NO_FATAL_FAILURE(StartReading(b));  // its first tick is at 1000 + tick
  Step(kTick - 1000);
  EXPECT_EQ(a.reads.load(), 1);
  EXPECT_EQ(b.reads.load(), 0);
  Step(1000);
  EXPECT_EQ(b.reads.load(), 1);
  dev_close(a.fd);
  dev_close(b.fd);
  a.Join();
  b.Join();
}

TEST_F(ClockDriverTest, RegistrationIsExclusiveAndUnregisteredPathIsMissing) {
  EXPECT_EQ(sim::RegisterClockDriver(), B_FILE_EXISTS);
  int fd = dev_open(ClockDriver::kPath, O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(sim::UnregisterClockDriver(), B_OK);
  EXPECT_EQ(sim::RegisteredClockDriver(), nullptr);
  EXPECT_LT(dev_open(ClockDriver::kPath, O_RDONLY), 0);

  // An open file stays served after the unregistration.
  Reader r;
  r.fd = fd;
  r.Start();
  Settle();
  Step(kTick);
  EXPECT_EQ(r.reads.load(), 1);
  dev_close(fd);
  r.Join();
  ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
}

}  // namespace

}  // namespace clock_driver_test
