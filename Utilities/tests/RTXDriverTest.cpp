/*
 * Checks the rounding average, the packing of a version into a 16-bit word, and the driver calls
 * for opening, positional access and drive detection. The path tests work on real files in a
 * temporary folder that is removed after each test. The device tests register a simulated drive:
 * the query for writability goes through an open descriptor to its Control method, which fills the
 * answer buffer and keeps the command for later comparison. The last test expects no ATAPI entry,
 * so what the device test registers must not remain.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <scsi/sg.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "RTXDriver.h"
#include "RunningAverage.h"
#include "VersionStamp.h"
#include "platform/devfs/DeviceRegistry.h"
#include "tests/support/DeviceState.h"

namespace {

// Half the window is added in the direction of the total's sign before the integer division, so
// 2.5 becomes 3 and -2.5 becomes -3.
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

  // Setting an average fills the whole window with it: 4 x 7 = 28.
  avg.Average(7);
  EXPECT_EQ(avg.Total(), 28);
  EXPECT_EQ(avg.Average(), 7);
  EXPECT_EQ(avg.WindowSize(), 4);
}

// In these rows the major is in the top five bits, a minor code in the next six, and the low five
// bits are all set. An even minor is stored halved: 3.42 gives 3, 21, 31, which is 0x1ABF. Minors
// 7 and 17 are stored as 50 plus their half, 53 and 58. Minor 19 is stored as 9 and so comes back
// as 18.
TEST(VersionStampTest, StampWordsRoundTrip) {
  struct Case {
    unsigned major, minor;
    unsigned short word;
    unsigned decodedMinor;
  } cases[] = {{3, 42, 0x1ABF, 42}, {3, 7, 0x1EBF, 7},    {3, 19, 0x193F, 18},
               {0, 0, 0x001F, 0},   {31, 98, 0xFE3F, 98}, {1, 17, 0x0F5F, 17}};
  for (auto const& c : cases) {
    EXPECT_EQ(VersionStamp::VerToTime(c.major, c.minor), c.word) << c.major << "." << c.minor;
    unsigned maj = 0, min = 0;
    EXPECT_EQ(VersionStamp::TimeToVer(c.word, &maj, &min), 1);
    EXPECT_EQ(maj, c.major);
    EXPECT_EQ(min, c.decodedMinor);
  }
  unsigned maj = 0, min = 0;
  // The low five bits of 0x1A40 are 0, not 31, so the word is no version stamp and both outputs
  // become 255.
  EXPECT_EQ(VersionStamp::TimeToVer(0x1A40, &maj, &min), 0);
  EXPECT_EQ(maj, 255u);
  EXPECT_EQ(min, 255u);
}

class RTXDriverPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and is copied only
    // afterwards.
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
  // The last argument replaces the '#', giving unit3, and mode 2 allows both reading and writing.
  int fd = RTXDriver::Open(pattern.c_str(), 2, 3);
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  // Three bytes from offset 2 of "abcdef"; the fourth byte of buf stays zero and ends the string.
  EXPECT_EQ(RTXDriver::ReadPos(fd, 2, buf, 3), 3);
  EXPECT_STREQ(buf, "cde");
  EXPECT_EQ(RTXDriver::WritePos(fd, 0, "XY", 2), 2);
  EXPECT_EQ(RTXDriver::Read(fd, buf, 2), 2);  // positional calls left the position at 0
  // The length is given because buf[2] still holds the 'e' of the earlier read.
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
  // Only folders count: an existing plain file is answered with false.
  EXPECT_FALSE(RTXDriver::PathExists(file.c_str()));
  EXPECT_FALSE(RTXDriver::PathExists((dir + "/none").c_str()));
}

TEST_F(RTXDriverPathTest, OverlongPathIsRefused) {
  std::string longPath = "/dev/" + std::string(100, 'x');
  EXPECT_LT(RTXDriver::Open(longPath.c_str(), 0, 0), 0);
  EXPECT_LT(RTXDriver::Open(nullptr, 0, 0), 0);
}

}  // namespace

// ---- registered (simulated) devices ------------------------------------------------

namespace {

// Answers the capabilities page of MODE SENSE (10) with a given write byte.
class FakeOpticalDrive : public platform::DeviceHandler {
 public:
  unsigned char writeBits = 0;
  bool fail = false;
  unsigned char lastCdb[12] = {};
  unsigned lastLength = 0;
  status_t Control(platform::DeviceFile&, uint32 op, void* data, size_t length) override {
    // Anything but SG_IO with a complete header is refused before the data is cast.
    if (op != SG_IO || length != sizeof(sg_io_hdr_t)) return B_DEV_INVALID_IOCTL;
    if (fail) return B_DEV_NOT_READY;
    auto* io = static_cast<sg_io_hdr_t*>(data);
    std::memcpy(lastCdb, io->cmdp, io->cmd_len < 12 ? io->cmd_len : 12);
    lastLength = io->dxfer_len;
    auto* out = static_cast<unsigned char*>(io->dxferp);
    std::memset(out, 0, io->dxfer_len);
    // The reply to MODE SENSE (10) starts with an eight-byte header, so the page begins at byte 8
    // and byte 11 is its fourth byte, the one with the write bits.
    out[8] = 0x2A;
    out[10] = 0x3F;  // read bits
    out[11] = writeBits;
    io->status = 0;
    return B_OK;
  }
};

TEST(RTXDriverDeviceTest, WritableDriveIsRecognisedFromItsCapabilitiesPage) {
  auto drive = std::make_shared<FakeOpticalDrive>();
  ASSERT_EQ(platform::DeviceRegistry::Get().Register("/dev/disk/ide/atapi/0/master/0/raw", drive),
            B_OK);
  char located[RTXDriver::kMaxPath + 1] = {};
  ASSERT_EQ(RTXDriver::LocateAtapiDriver(located), 1);
  EXPECT_STREQ(located, "/dev/disk/ide/atapi/0/master/0/raw");
  EXPECT_TRUE(RTXDriver::PathExists("/dev/disk/ide/atapi"));

  int fd = RTXDriver::Open(located, 0, 0);
  ASSERT_GE(fd, 0);
  // Any bit of 0x33 makes the drive writable; 0x0C and 0xC0 alone do not.
  struct Case {
    unsigned char bits;
    int writable;
  } cases[] = {{0x00, 0}, {0x01, 1}, {0x02, 1}, {0x10, 1}, {0x20, 1}, {0x0C, 0}, {0xC0, 0}};
  for (auto const& c : cases) {
    drive->writeBits = c.bits;
    EXPECT_EQ(RTXDriver::CDDeviceWritable(fd), c.writable) << int(c.bits);
  }
  // 0x5A is MODE SENSE (10), 0x2A the page, and bytes 7 and 8 hold the buffer length, 0x0022 = 34.
  unsigned char expect[12] = {0x5A, 0x00, 0x2A, 0, 0, 0, 0, 0x00, 0x22, 0, 0, 0};
  EXPECT_EQ(std::memcmp(drive->lastCdb, expect, 12), 0);
  EXPECT_EQ(drive->lastLength, 34u);
  drive->writeBits = 0x01;
  // The write bit is set, so the 0 below can come only from the failed command.
  drive->fail = true;
  EXPECT_EQ(RTXDriver::CDDeviceWritable(fd), 0);
  EXPECT_EQ(RTXDriver::Close(fd), 0);
  EXPECT_EQ(RTXDriver::CDDeviceWritable(-1), 0);
}

TEST(RTXDriverDeviceTest, NoAtapiFolderFindsNothing) {
  char located[RTXDriver::kMaxPath + 1] = {};
  EXPECT_EQ(RTXDriver::LocateAtapiDriver(located), 0);
}

}  // namespace
