#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "RTXDriver.h"
#include "RunningAverage.h"
#include "VersionStamp.h"

namespace {

TEST(RunningAverageTest, RoundsHalvesAwayFromZeroOverItsWindow) {
  RunningAverage avg(4);
  for (int v : {1, 2, 3, 4}) avg.NewSample(v);
  EXPECT_EQ(avg.Total(), 10);
  EXPECT_EQ(avg.Average(), 3);  // (10 + 2) / 4
  avg.NewSample(9);             // replaces the 1
  EXPECT_EQ(avg.Total(), 18);

  avg.Reset();
  for (int v : {-1, -2, -3, -4}) avg.NewSample(v);
  EXPECT_EQ(avg.Average(), -3);  // (-10 - 2) / 4

  avg.Average(7);
  EXPECT_EQ(avg.Total(), 28);
  EXPECT_EQ(avg.Average(), 7);
  EXPECT_EQ(avg.WindowSize(), 4);
}

TEST(VersionStampTest, StampWordsRoundTrip) {
  struct Case {
    unsigned major, minor;
    unsigned short word;
    unsigned decodedMinor;
  } cases[] = {{3, 42, 0x1ABF, 42}, {3, 7, 0x1EBF, 7}, {3, 19, 0x193F, 18}, {0, 0, 0x001F, 0},
               {31, 98, 0xFE3F, 98}, {1, 17, 0x0F5F, 17}};
  for (auto const& c : cases) {
    EXPECT_EQ(VersionStamp::VerToTime(c.major, c.minor), c.word) << c.major << "." << c.minor;
    unsigned maj = 0, min = 0;
    EXPECT_EQ(VersionStamp::TimeToVer(c.word, &maj, &min), 1);
    EXPECT_EQ(maj, c.major);
    EXPECT_EQ(min, c.decodedMinor);
  }
  unsigned maj = 0, min = 0;
  EXPECT_EQ(VersionStamp::TimeToVer(0x1A40, &maj, &min), 0);
  EXPECT_EQ(maj, 255u);
  EXPECT_EQ(min, 255u);
}

class RTXDriverPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morvu-drv-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

TEST_F(RTXDriverPathTest, HashBecomesTheUnitDigitAndModesMapToAccess) {
  std::filesystem::create_directories(dir + "/unit3");
  std::string file = dir + "/unit3/ctl";
  {
    int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abcdef", 6), 6);
    ::close(fd);
  }
  std::string pattern = dir + "/unit#/ctl";
  int fd = RTXDriver::Open(pattern.c_str(), 2, 3);
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  EXPECT_EQ(RTXDriver::ReadPos(fd, 2, buf, 3), 3);
  EXPECT_STREQ(buf, "cde");
  EXPECT_EQ(RTXDriver::WritePos(fd, 0, "XY", 2), 2);
  EXPECT_EQ(RTXDriver::Read(fd, buf, 2), 2);  // positional calls left the position at 0
  EXPECT_EQ(std::string(buf, 2), "XY");
  EXPECT_EQ(RTXDriver::Close(fd), 0);

  // Read-only (mode 0 and any unknown mode) refuses writes.
  for (int mode : {0, 7}) {
    fd = RTXDriver::Open(file.c_str(), mode, 0);
    ASSERT_GE(fd, 0);
    EXPECT_LT(RTXDriver::Write(fd, "z", 1), 0);
    RTXDriver::Close(fd);
  }
  EXPECT_LT(RTXDriver::Open((dir + "/unit#/ctl").c_str(), 0, 4), 0);  // unit4 is absent
  EXPECT_TRUE(RTXDriver::PathExists((dir + "/unit3").c_str()));
  EXPECT_FALSE(RTXDriver::PathExists(file.c_str()));
  EXPECT_FALSE(RTXDriver::PathExists((dir + "/none").c_str()));
}

TEST_F(RTXDriverPathTest, OverlongPathIsRefused) {
  std::string longPath = "/dev/" + std::string(100, 'x');
  EXPECT_LT(RTXDriver::Open(longPath.c_str(), 0, 0), 0);
  EXPECT_LT(RTXDriver::Open(nullptr, 0, 0), 0);
}

}  // namespace
