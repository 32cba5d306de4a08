/*
 * Checks the packed time stamp, the date and time helpers, page-rounded locked memory, the string
 * pool and the timer. The time tests share a fixture that fixes the time zone, and they build
 * their expected values with mktime, so both sides use the same local time rules. The pool tests
 * follow one offset that rises with each allocation and is set back by a release. The timer test
 * runs on the virtual clock, which makes its result exact.
 */
#include "file/ra2424/OsTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/kernel/Clock.h"

namespace {

// Takes the year and month as people write them and turns them into the tm form, with years from
// 1900 and months from 0. The -1 lets mktime work out whether summer time applies, so July dates
// don't come out an hour off.
long LocalTime(int year, int month, int day, int h, int m, int s) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return static_cast<long>(mktime(&tm));
}

struct OsTimeFixture : ::testing::Test {
  void SetUp() override {
    // A zone with daylight saving (no tz database needed), to catch an hour lost.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the new TZ value.
    tzset();
  }
};

TEST_F(OsTimeFixture, StampPacksLocalTimeInTenDigits) {
  char out[11];
  long t = LocalTime(2003, 3, 14, 10, 20, 7);
  OsTime::UnixToStamp(out, t);
  EXPECT_STREQ(out, "0778982023");
  // The fields from the top are year since 1980, month, day, hour, minute and second, so 2003 is
  // stored as 23. The value has nine digits and is padded with a zero to ten; the buffer's
  // eleventh byte holds the end of the string.
  EXPECT_EQ(778982023u, (23u << 25) + (3u << 21) + (14u << 16) + (10u << 11) + (20u << 5) + 7u);
  EXPECT_EQ(OsTime::StampToUnix(out), t);
}

// 1980 is the year stored as 0. 2099 is stored as 119, which sets the top bit of the 32-bit value,
// so that stamp must be read as unsigned.
TEST_F(OsTimeFixture, StampsRoundTrip) {
  struct Case {
    int y, mo, d, h, mi, s;
  } cases[] = {
      {1980, 1, 1, 0, 0, 0},     {2003, 3, 14, 10, 20, 7},
      {2004, 7, 15, 13, 59, 31},  // summer time
      {2010, 12, 31, 23, 58, 0}, {2099, 6, 1, 12, 0, 30},
  };
  for (const Case& c : cases) {
    char out[11];
    long t = LocalTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
    OsTime::UnixToStamp(out, t);
    EXPECT_EQ(std::strlen(out), 10u);
    EXPECT_EQ(OsTime::StampToUnix(out), t) << out;
  }
}

// Seconds have five bits, so 45 is held at 31. Added unclamped, 5 * 32 + 45 = 205 would read back
// as minute 6, second 13.
TEST_F(OsTimeFixture, SecondsBeyondFiveBitsKeepTheMinute) {
  char out[11];
  long t = LocalTime(2004, 1, 5, 9, 5, 45);
  OsTime::UnixToStamp(out, t);
  uint32_t v = static_cast<uint32_t>(std::strtoul(out, nullptr, 10));
  EXPECT_EQ((v >> 5) & 0x3F, 5u);  // minute intact
  EXPECT_EQ(v & 0x1F, 31u);
  EXPECT_EQ(OsTime::StampToUnix(out), LocalTime(2004, 1, 5, 9, 5, 31));
}

TEST_F(OsTimeFixture, BadStampTextReadsAsZero) {
  // A null pointer gives -1, unlike text without digits, which is read as the stamp 0.
  EXPECT_EQ(OsTime::StampToUnix(nullptr), -1);
  EXPECT_EQ(OsTime::StampToUnix("not a stamp"), OsTime::StampToUnix("0"));
  EXPECT_EQ(OsTime::StampToUnix(""), OsTime::StampToUnix("0000000000"));
}

TEST_F(OsTimeFixture, StructsFromLocalTime) {
  OsTimeStruct s;
  EXPECT_EQ(s.year, 1970);
  OsTime::UnixToStruct(s, LocalTime(2004, 1, 1, 9, 5, 3));
  EXPECT_EQ(s.year, 2004);
  // Month and day both count from 0 in this struct, so the first of January is 0 and 0.
  EXPECT_EQ(s.month, 0);
  EXPECT_EQ(s.day, 0);
  EXPECT_EQ(s.hour, 9);
  EXPECT_EQ(s.minute, 5);
  EXPECT_EQ(s.second, 3);
  EXPECT_EQ(s.weekday, 4);  // a Thursday
  EXPECT_EQ(OsTime::StructToUnix(s), LocalTime(2004, 1, 1, 9, 5, 3));
}

TEST_F(OsTimeFixture, TimeAndDateStringsOfNow) {
  char date[9], time[9];
  OsTime::GetDateString(date);
  OsTime::GetTimeString(time);
  time_t host = std::time(nullptr);
  struct tm tm {};
  localtime_r(&host, &tm);
  char wantDate[40], wantTime[40];
  std::snprintf(wantDate, sizeof wantDate, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year % 100);
  std::snprintf(wantTime, sizeof wantTime, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_STREQ(date, wantDate);
  // The clock may tick between the two readings, so the seconds are left out of the comparison.
  EXPECT_EQ(std::string(time, 5), std::string(wantTime, 5));  // same minute
  EXPECT_EQ(time[5], ':');
  EXPECT_LE(std::labs(OsTime::GetTimeUnix() - static_cast<long>(host)), 1);
}

// Sizes round up to 4096-byte pages: 3 * 4096 + 5 is 12293 bytes and takes four pages, or 16384.
TEST(OsLockedAlloc, AreasAreWholePages) {
  struct Case {
    unsigned long ask, pages;
  } cases[] = {{1, 1}, {4096, 1}, {4097, 2}, {3 * 4096 + 5, 4}};
  for (const Case& c : cases) {
    void* p = OsLockedAlloc::Alloc(c.ask, 1, 1);
    ASSERT_NE(p, nullptr);
    area_info info;
    area_id a = area_for(p);
    ASSERT_GE(a, 0);
    ASSERT_EQ(get_area_info(a, &info), B_OK);
    EXPECT_EQ(info.size, c.pages * 4096) << c.ask;
    EXPECT_STREQ(info.name, "OsLockedAlloc");
    static_cast<char*>(p)[c.ask - 1] = 1;  // writable to the end
    EXPECT_EQ(OsLockedAlloc::Free(p), 0);
    EXPECT_LT(area_for(p), 0);
  }
  int local = 0;
  EXPECT_EQ(OsLockedAlloc::Free(&local), 0);  // not an area: nothing happens
  EXPECT_EQ(OsLockedAlloc::Free(nullptr), 0);
}

TEST(StringAllocator, MarksAndReleases) {
  StringAllocator pool(64);
  char* base = pool.GetPool();
  pool.strInit();
  pool.strRelease(pool.strmark());
  EXPECT_EQ(pool.strmark(), 0u);
  EXPECT_EQ(pool.stralloc(10), base);
  EXPECT_EQ(pool.stralloc(10), base + 10);
  EXPECT_EQ(pool.stralloc(10), base + 20);
  // A mark is an offset into the pool. Going back to 10 gives up the second and third strings, so
  // the next 5 bytes start at base + 10 and leave the mark at 15.
  pool.strRelease(10);
  EXPECT_EQ(pool.stralloc(5), base + 10);
  EXPECT_EQ(pool.strmark(), 15u);
  pool.strInit();
  EXPECT_EQ(pool.stralloc(1), base);
}

TEST(StringAllocator, RequestBeyondThePoolGetsNothing) {
  StringAllocator pool(32);
  EXPECT_NE(pool.stralloc(30), nullptr);
  EXPECT_EQ(pool.stralloc(3), nullptr);  // would run past the end
  EXPECT_EQ(pool.strmark(), 30u);
  EXPECT_NE(pool.stralloc(2), nullptr);  // exactly to the end
  // The pool is full at 32 here. In 32-bit arithmetic 32 + 0xFFFFFFFF wraps to 31, which would
  // pass a simple check of the sum against the size.
  EXPECT_EQ(pool.stralloc(0xFFFFFFFFul), nullptr);
  pool.strRelease(1000);  // a mark past the end is held at the end
  EXPECT_EQ(pool.stralloc(1), nullptr);
}

TEST(CTimer, MeasuresPlatformTime) {
  platform::Clock::Get().SetVirtual();
  CTimer timer("ignored");
  EXPECT_EQ(timer.getResolution(), 1000000);
  timer.start();
  // 2500000 microseconds at a resolution of 1000000 per second is 2.5 seconds.
  platform::Clock::Get().Step(2500000);
  timer.stop();
  EXPECT_DOUBLE_EQ(timer.getElapsedTime(), 2.5);
  EXPECT_EQ(CTimer::GetFreeRunningMsec(), static_cast<uint32>(system_time() / 1000));
}

}  // namespace
