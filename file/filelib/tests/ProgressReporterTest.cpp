// Progress reports of a transfer whose steps are timed on the virtual clock.
#include <climits>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/ProgressReporter.h"
#include "file/filelib/tests/HostDirectoryFixture.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

namespace progress_reporter_test {
namespace {

// Records what the base hands on, and can stop the transfer.
class Recorder : public ProgressReporter {
 public:
  int Report(long long remaining) override {
    estimates.push_back(remaining);
    rates.push_back(rate);
    return ++calls == cancelAt ? ERR_USER_CANCELLED : 0;
  }
  int Report(DirEntry const* entry, int percent) override {
    entries.push_back(entry);
    percents.push_back(percent);
    return percentStatus;
  }
  using ProgressReporter::Report;

  int64_t TimeSoFar() const { return timeSoFar; }
  int32_t Rate() const { return rate; }
  uint32_t MaxRate() const { return maxRate; }

  std::vector<long long> estimates;
  std::vector<int32_t> rates;
  std::vector<DirEntry const*> entries;
  std::vector<int> percents;
  int calls = 0;
  int cancelAt = 0;  // the report that answers "User cancelled"
  int percentStatus = 0;
};

class ProgressTest : public hostdirtest::TempBoot {
 protected:
  void SetUp() override {
    TempBoot::SetUp();
    platform::Clock::Get().SetVirtual(0);
  }

  // One step of a transfer: the blocks take `us` on the clock, and the time
  // the transfer measured is reported.
  int Step(ProgressReporter& r, unsigned long blocks, bigtime_t us) {
    bigtime_t const start = system_time();
    platform::Clock::Get().Step(us);
    return r.Report(blocks, system_time() - start);
  }
};

}  // namespace

TEST_F(ProgressTest, ProgressFirstStepGivesRateAndTimeLeft) {
  Recorder r;
  r.TotalBlocks(1000);
  EXPECT_EQ(Step(r, 100, 100000), 0);
  ASSERT_EQ(r.estimates.size(), 1u);
  EXPECT_EQ(r.Rate(), 2000);          // twice 1000 blocks a second
  EXPECT_EQ(r.estimates[0], 900000);  // 1000 us a block, 900 to go
  EXPECT_EQ(r.BlockCount(), 100u);
  EXPECT_EQ(r.TotalBlocks(), 1000u);
  EXPECT_EQ(r.TimeSoFar(), 100000);
}

TEST_F(ProgressTest, ProgressTransferEstimatesFollowTheAverageAndEndAtZero) {
  Recorder r;
  r.TotalBlocks(1000);
  // 100 blocks a step; the steps take 50, 150 and then 100 ms each.
  bigtime_t const times[] = {50000,  150000, 100000, 100000, 100000,
                             100000, 100000, 100000, 100000, 100000};
  for (bigtime_t t : times) ASSERT_EQ(Step(r, 100, t), 0);
  ASSERT_EQ(r.estimates.size(), 10u);
  EXPECT_EQ(r.estimates[0], 500 * 900);   // 500 us a block so far
  EXPECT_EQ(r.estimates[1], 1000 * 800);  // 200 ms for 200 blocks
  EXPECT_EQ(r.estimates[2], 1000 * 700);
  EXPECT_EQ(r.estimates[9], 0);  // the total is reached
  EXPECT_EQ(r.rates[0], 4000);
  EXPECT_EQ(r.rates[1], 1332);  // 2 * (10^8 / 150000), whole blocks a second
  EXPECT_EQ(r.BlockCount(), 1000u);
  EXPECT_EQ(r.TimeSoFar(), 1000000);

  // Past the total there is nothing left to estimate.
  ASSERT_EQ(Step(r, 50, 10000), 0);
  EXPECT_EQ(r.estimates.back(), 0);
  EXPECT_EQ(r.BlockCount(), 1050u);
}

TEST_F(ProgressTest, ProgressCancelStopsTheTransferWithItsStatus) {
  Recorder r;
  r.TotalBlocks(1000);
  r.cancelAt = 3;
  int status = 0;
  int steps = 0;
  while (status == 0 && r.BlockCount() < r.TotalBlocks()) {
    status = Step(r, 100, 10000);
    ++steps;
  }
  EXPECT_EQ(status, ERR_USER_CANCELLED);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(r.BlockCount(), 300u);
}

TEST_F(ProgressTest, ProgressTimeBelowTwoMicrosecondsCountsOneAndRateNeverWraps) {
  Recorder r;
  r.TotalBlocks(100);
  EXPECT_EQ(Step(r, 1, 0), 0);
  EXPECT_EQ(r.TimeSoFar(), 1);
  EXPECT_EQ(r.Rate(), 2000000);
  // Per block the time never drops below 10^6 / (2 * 35000) = 14 us.
  EXPECT_EQ(r.estimates.back(), 14 * 99);

  // A big step in no measurable time: the largest rate, not a negative one.
  EXPECT_EQ(r.Report(5000ul, 1), 0);
  EXPECT_EQ(r.Rate(), INT32_MAX);
  EXPECT_EQ(r.TimeSoFar(), 2);
}

TEST_F(ProgressTest, ProgressStepWithoutBlocksEstimatesWithoutDividingByZero) {
  Recorder r;
  r.TotalBlocks(10);
  // Time passed but nothing moved yet: the time so far stands for one block.
  EXPECT_EQ(Step(r, 0, 3000), 0);
  EXPECT_EQ(r.Rate(), 0);
  EXPECT_EQ(r.estimates.back(), 3000 * 10);
  EXPECT_EQ(Step(r, 2, 1000), 0);
  EXPECT_EQ(r.estimates.back(), 2000 * 8);
}

TEST_F(ProgressTest, ProgressResetClearsCountersButKeepsTheMaximumRate) {
  Recorder r;
  r.TotalBlocks(500);
  Step(r, 100, 1000);
  r.Reset();
  EXPECT_EQ(r.TotalBlocks(), 0u);
  EXPECT_EQ(r.BlockCount(), 0u);
  EXPECT_EQ(r.TimeSoFar(), 0);
  EXPECT_EQ(r.Rate(), 0);
  EXPECT_EQ(r.MaxRate(), 35000u);
  // Without a total the estimate is 0.
  Step(r, 10, 1000);
  EXPECT_EQ(r.estimates.back(), 0);
}

TEST_F(ProgressTest, ProgressPercentTable) {
  struct Case {
    unsigned int done, total;
    int percent;
  } const cases[] = {
      {50, 0, 100},
      {0, 0, 100},
      {1, 3, 33},
      {0x200000, 0x400000, 50},
      {7, 5, 100},
      {0xFFFFF, 0x100000, 99},         // the largest total without scaling
      {0x80000000u, 0xFFFFFFFFu, 50},  // scaled: done * 100 would not fit 32 bits
      {0x1000000, 0x4000000, 25},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
    EXPECT_EQ(ProgressReporter::Percent(c.done, c.total), c.percent);
  }
}

TEST_F(ProgressTest, ProgressFileStepReportsPercentOfTheFile) {
  Recorder r;
  DirEntry entry;
  r.TotalBlocks(400);
  bigtime_t const start = system_time();
  platform::Clock::Get().Step(20000);
  EXPECT_EQ(r.Report(3000ul, &entry, 100, 1000, system_time() - start), 0);
  ASSERT_EQ(r.percents.size(), 1u);
  EXPECT_EQ(r.percents[0], 33);
  EXPECT_EQ(r.entries[0], &entry);
  EXPECT_EQ(r.estimates.back(), 200 * 300);

  // The file's own report can stop the transfer.
  r.percentStatus = ERR_USER_CANCELLED;
  EXPECT_EQ(r.Report(3000ul, &entry, 100, 3000, 1000), ERR_USER_CANCELLED);
  EXPECT_EQ(r.percents.back(), 100);

  // A stop from the estimate comes back at once: no file report after it.
  r.percentStatus = 0;
  r.cancelAt = r.calls + 1;
  size_t const before = r.percents.size();
  EXPECT_EQ(r.Report(3000ul, &entry, 10, 2000, 1000), ERR_USER_CANCELLED);
  EXPECT_EQ(r.percents.size(), before);
  EXPECT_EQ(r.BlockCount(), 210u);
}

TEST_F(ProgressTest, ProgressBaseReportsAnswerZero) {
  ProgressReporter base;
  base.TotalBlocks(10);
  EXPECT_EQ(base.Report(5ul, 100), 0);
  EXPECT_EQ(base.Report(10ul, nullptr, 5u, 5u, 100), 0);
  EXPECT_EQ(base.BlockCount(), 10u);
}

}  // namespace progress_reporter_test
