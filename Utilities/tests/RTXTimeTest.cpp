/*
 * Checks the conversions between clock time, struct tm, packed DOS words and the file name stamp,
 * and the setting of the real-time clock. SetUp pins the zone to UTC and the virtual clock to one
 * known moment, so the expected values can be constants. The DOS getters pack the tm they are
 * given, or the current time when they get null. A test may change the zone or the clock, since
 * the next SetUp sets both again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "DebugFixture.h"
#include "RTXTime.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

namespace {

// 14 December 2026, 03:20:05.123 UTC (a Monday).
using debugtest::TestMoment;

class RTXTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    platform::Clock::Get().SetVirtual(0);
    platform::Clock::Get().SetVirtualEpoch(static_cast<bigtime_t>(TestMoment()) * 1000000 + 123000);
    set_real_time_clock(
        static_cast<uint32>(TestMoment()));  // drops an offset left by a test before
  }
};

// Takes year and month as people write them, while tm counts years from 1900 and months from 0.
// tm_isdst stays 0, which means standard time.
tm Calendar(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

}  // namespace

// The date word is (year - 1980) << 9 | month << 5 | day: 2026-12-14 gives 0x5C00 + 0x180 + 14 =
// 0x5D8E. The time word is hour << 11 | minute << 5 | second / 2: 03:20:05 gives 0x1800 + 0x280 +
// 2 = 0x1A82. The other two rows are the ends of the seven-bit year.
TEST_F(RTXTimeTest, DOSWordsOfKnownMoments) {
  struct Case {
    tm when;
    unsigned short date, time;
  } const cases[] = {
      {Calendar(2026, 12, 14, 3, 20, 5), 0x5D8E, 0x1A82},
      {Calendar(1980, 1, 1, 0, 0, 0), 0x0021, 0x0000},
      {Calendar(2107, 12, 31, 23, 59, 59), 0xFF9F, 0xBF7D},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.when.tm_year + 1900);
    EXPECT_EQ(RTXTime::GetDOSDate(&c.when), c.date);
    EXPECT_EQ(RTXTime::GetDOSTime(&c.when), c.time);
    EXPECT_EQ(RTXTime::GetDOSDateTime(&c.when),
              (static_cast<unsigned long>(c.date) << 16) | c.time);
  }
}

TEST_F(RTXTimeTest, DOS2TimeIsTheInverseInStepsOfTwoSeconds) {
  tm t;
  // Junk in these three fields shows that DOS2Time clears them and does not compute them: the date
  // is a Monday, yet tm_wday becomes 0.
  t.tm_wday = 5;
  t.tm_yday = 77;
  t.tm_isdst = 1;
  RTXTime::DOS2Time(0x5D8E1A82, &t);
  EXPECT_EQ(t.tm_year, 126);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_mday, 14);
  EXPECT_EQ(t.tm_hour, 3);
  EXPECT_EQ(t.tm_min, 20);
  EXPECT_EQ(t.tm_sec, 4);
  EXPECT_EQ(t.tm_wday, 0);
  EXPECT_EQ(t.tm_yday, 0);
  EXPECT_EQ(t.tm_isdst, 0);
  EXPECT_EQ(RTXTime::GetDOSDateTime(&t), 0x5D8E1A82ul);
}

TEST_F(RTXTimeTest, NowComesFromThePlatformRealTimeClock) {
  EXPECT_EQ(RTXTime::RealTimeClock(), static_cast<unsigned long>(TestMoment()));
  tm now;
  RTXTime::GetCurrentTime(&now);
  EXPECT_EQ(now.tm_hour, 3);
  EXPECT_EQ(now.tm_wday, 1);
  EXPECT_EQ(RTXTime::GetDOSDateTime(nullptr), 0x5D8E1A82ul);
  EXPECT_EQ(RTXTime::GetDOSDate(nullptr), 0x5D8E);
  EXPECT_EQ(RTXTime::GetDOSTime(nullptr), 0x1A82);

  char name[RTXTime::kFilenameSize + 8];
  memset(name, '#', sizeof name);
  RTXTime::Time2Filename(name);
  EXPECT_STREQ(name, "2026 12 14 Mon 03_20_05");
  EXPECT_EQ(name[RTXTime::kFilenameSize], '#');  // nothing written past the stamp

  platform::Clock::Get().Step(3'600'000'000LL);  // an hour later
  RTXTime::Time2Filename(name);
  EXPECT_STREQ(name, "2026 12 14 Mon 04_20_05");
}

TEST_F(RTXTimeTest, SettingTheClockFromLocalTimeAndFromADOSValue) {
  tm t = Calendar(2030, 6, 1, 12, 0, 0);
  RTXTime::SetCurrentTime(&t);
  EXPECT_EQ(RTXTime::RealTimeClock(), static_cast<unsigned long>(timegm(&t)));

  // The packed value holds 03:20:04, because the odd second is lost, so the clock ends one second
  // before TestMoment.
  RTXTime::SetDOSDateTime(0x5D8E1A82);
  EXPECT_EQ(RTXTime::RealTimeClock(), static_cast<unsigned long>(TestMoment() - 1));
}

TEST_F(RTXTimeTest, LocalTimeFollowsTheTimeZone) {
  // The sign in a POSIX zone string is reversed: CET-1 is one hour ahead of UTC, so 03:20:05 UTC
  // is 04:20:05 local.
  setenv("TZ", "CET-1", 1);
  tzset();
  char name[RTXTime::kFilenameSize];
  RTXTime::Time2Filename(name);
  EXPECT_STREQ(name, "2026 12 14 Mon 04_20_05");
  tm t = Calendar(2026, 12, 14, 4, 20, 5);  // local
  RTXTime::SetCurrentTime(&t);
  EXPECT_EQ(RTXTime::RealTimeClock(), static_cast<unsigned long>(TestMoment()));
}
