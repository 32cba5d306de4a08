// Per-processor active time from the host: every processor online has one,
// it never goes back, and ranges past the processors are refused.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/CpuInfo.h"

namespace {

TEST(CpuInfoTest, EveryProcessorOnlineHasAnActiveTimeThatNeverGoesBack) {
  system_info sys;
  ASSERT_EQ(get_system_info(&sys), B_OK);
  ASSERT_GT(sys.cpu_count, 0);
  uint32 const n = static_cast<uint32>(sys.cpu_count);
  std::vector<cpu_info> first(n), second(n);
  ASSERT_EQ(get_cpu_info(0, n, first.data()), B_OK);
  // Busy for a moment so that something is counted.
  volatile unsigned long spin = 0;
  for (unsigned long i = 0; i < 20'000'000; ++i) spin = spin + i;
  ASSERT_EQ(get_cpu_info(0, n, second.data()), B_OK);
  bigtime_t total = 0;
  for (uint32 i = 0; i < n; ++i) {
    EXPECT_GE(second[i].active_time, first[i].active_time) << "processor " << i;
    total += second[i].active_time;
  }
  EXPECT_GT(total, 0);

  // The last processor alone, as the one of the full list.
  cpu_info last;
  ASSERT_EQ(get_cpu_info(n - 1, 1, &last), B_OK);
  EXPECT_GE(last.active_time, second[n - 1].active_time);

  cpu_info one;
  EXPECT_EQ(get_cpu_info(0, 0, &one), B_BAD_VALUE);
  EXPECT_EQ(get_cpu_info(0, 1, nullptr), B_BAD_VALUE);
  EXPECT_EQ(get_cpu_info(n, 1, &one), B_BAD_VALUE);
  EXPECT_EQ(get_cpu_info(0, n + 1, first.data()), B_BAD_VALUE);
}

}  // namespace
