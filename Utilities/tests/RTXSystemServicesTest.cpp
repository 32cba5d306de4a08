// Whole-file transfer on real files of a private machine root, tick
// conversions, platform queries and memory areas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ErrorCodes.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "RTXSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/TempMachineRoot.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a private machine root with the program's home folder in it. Write and Read work
// on host paths, while the calls under test take machine names, so a test can check one side
// against the other.
class RTXSystemFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("file"));
    boot = machine.root;
    // The test program lies outside the machine root, so names without a
    // folder are taken in the program's home folder on the machine.
    home = boot + "/home/morvu";
    fs::create_directories(home);
  }
  void TearDown() override { machine.Remove(); }

  // Binary mode on both sides, so that the bytes compared are exactly the bytes on disk.
  static void Write(std::string const& host, std::string const& bytes) {
    std::ofstream out(host, std::ios::binary);
    out << bytes;
  }
  static std::string Read(std::string const& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  testsupport::TempMachineRoot machine;
  std::string boot, home;
};

TEST_F(RTXSystemFileTest, LoadTakesABareNameInTheProgramFolderAndReadsAtMostTheGivenSize) {
  std::string image(1000, '\0');
  // The cast keeps the low byte, so 37 * 7 = 259 is stored as 3. As 7 is odd, every byte value
  // turns up within 256 steps, zero included, and a transfer that stops at a NUL would be noticed.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  Write(home + "/dsp.bin", image);

  // Larger than the name needs, because LoadFile writes the full path back into it.
  char name[RTXSystem::kMaxPath + 1] = "dsp.bin";
  unsigned char* data = nullptr;
  // Goes in as the most the caller accepts and comes back as the number of bytes read.
  unsigned long size = 4096;
  ASSERT_EQ(RTXSystem::LoadFile(name, &data, &size), 0);
  EXPECT_STREQ(name, "/boot/home/morvu/dsp.bin");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(std::memcmp(data, image.data(), 1000), 0);
  // LoadFile allocates the buffer and the caller has to release it with free.
  std::free(data);

  // A file larger than the caller accepts: only the first size bytes.
  size = 100;
  // The name now holds the full path from the first call, and loading through it again works.
  ASSERT_EQ(RTXSystem::LoadFile(name, &data, &size), 0);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(std::memcmp(data, image.data(), 100), 0);
  std::free(data);

  // An absolute name is used as it is.
  fs::create_directories(boot + "/firmware");
  Write(boot + "/firmware/t31.bin", "abc");
  // An array of just this length is enough, since an absolute name is not extended.
  char absolute[] = "/boot/firmware/t31.bin";
  size = 16;
  ASSERT_EQ(RTXSystem::LoadFile(absolute, &data, &size), 0);
  EXPECT_STREQ(absolute, "/boot/firmware/t31.bin");
  // The length is given explicitly because the buffer is raw file content, with no terminator to
  // rely on.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "abc");
  std::free(data);
}

TEST_F(RTXSystemFileTest, LoadFailuresLeaveNoBuffer) {
  char missing[RTXSystem::kMaxPath + 1] = "nothing.bin";
  // Starts as a non-null pointer, so the null found afterwards must have been stored by the
  // failing call.
  unsigned char* data = reinterpret_cast<unsigned char*>(&missing);
  unsigned long size = 64;
  EXPECT_EQ(RTXSystem::LoadFile(missing, &data, &size), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);

  // A folder cannot be read as a file.
  fs::create_directories(home + "/folder");
  char folder[RTXSystem::kMaxPath + 1] = "folder";
  size = 64;
  int status = RTXSystem::LoadFile(folder, &data, &size);
  // Either answer is accepted: a system may refuse to open a folder, or open it and then fail the
  // read.
  EXPECT_TRUE(status == ERR_FILE_NOT_FOUND || status == ERR_FILE_READ) << status;
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);

  // A full path that would not fit the caller's name is refused, name untouched.
  std::string longName(RTXSystem::kMaxPath - 10, 'x');
  char tooLong[RTXSystem::kMaxPath + 1];
  std::strcpy(tooLong, longName.c_str());
  size = 64;
  // The name has kMaxPath - 10 characters and "/boot/home/morvu/" adds 17, which makes kMaxPath +
  // 7, too long for the buffer.
  EXPECT_EQ(RTXSystem::LoadFile(tooLong, &data, &size), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(std::string(tooLong), longName);
  EXPECT_EQ(data, nullptr);
}

TEST_F(RTXSystemFileTest, SaveCreatesOrEmptiesTheFileAndReportsTheBytesWritten) {
  // The old content is longer than the new, so any part of it left behind would show up in the
  // final comparison.
  Write(home + "/state.bin", std::string(500, 'z'));
  char name[RTXSystem::kMaxPath + 1] = "state.bin";
  unsigned char bytes[] = {1, 2, 3, 0, 5};
  unsigned long size = sizeof bytes;
  ASSERT_EQ(RTXSystem::SaveFile(name, bytes, &size), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(name, "/boot/home/morvu/state.bin");
  // The explicit length of 5 is needed because the data holds a NUL, at which a plain C string
  // would end.
  EXPECT_EQ(Read(home + "/state.bin"), std::string("\1\2\3\0\5", 5));

  char nowhere[] = "/boot/no/such/folder/x.bin";
  size = 5;
  // The missing folders are not created on the way; the save fails.
  EXPECT_EQ(RTXSystem::SaveFile(nowhere, bytes, &size), ERR_FILE_NOT_FOUND);
}

TEST(RTXSystemServicesTest, TickConversions) {
  struct Case {
    int a, b, ticks, freq;
  };
  // freq: TicksToFreq(a, b).
  for (Case c :
       {Case{20, 1, 15, 14}, Case{1, 1, 291, 291}, Case{15, 1, 19, 19}, Case{10, 2, 15, 14},
        Case{291, 1, 1, 1}, Case{1000, 1, 0, 0}, Case{0, 5, 0, 0}, Case{-3, 1, 0, 0}}) {
    SCOPED_TRACE(c.a);
    // The figures match 291 / (a * b), rounded to nearest for ticks and cut off for frequency: 20
    // and 1 give 14.55, hence 15 and 14. A zero or negative a gives 0 instead of a division.
    EXPECT_EQ(RTXSystem::FreqToTicks(c.a, c.b), c.ticks);
    EXPECT_EQ(RTXSystem::TicksToFreq(c.a, c.b), c.freq);
  }
}

TEST(RTXSystemServicesTest, ReleaseNumberDecidesZetaAndIsLogged) {
  auto* log = testsupport::NewCaptureDevice();
  RTXDebug::DebugDevice(log);
  // Only the leading number counts: "5.0.3" is read as 5.0 and "5.1.1" as 5.1, and an empty
  // release is not Zeta.
  EXPECT_FALSE(RTXSystem::IsZeta("5.0.3"));
  EXPECT_TRUE(RTXSystem::IsZeta("5.1"));
  EXPECT_TRUE(RTXSystem::IsZeta("5.1.1"));
  EXPECT_FALSE(RTXSystem::IsZeta(""));
  EXPECT_NE(log->Text().find("***OS Release = 5.0.3 (5.000000)***"), std::string::npos);
  EXPECT_NE(log->Text().find("***OS Release = 5.1 (5.100000)***"), std::string::npos);
}

TEST(RTXSystemServicesTest, TimeIsThePlatformClock) {
  platform::Clock::Get().SetVirtual(1000);
  platform::Clock::Get().Step(2437);
  // The clock starts at 1000 and is stepped by 2437, which gives 3437 exactly, as virtual time
  // does not run on its own.
  EXPECT_EQ(RTXSystem::Time(), 3437);
  EXPECT_EQ(RTXSystem_Time(), 3437);
  setenv("MORVU_TEST_VALUE", "seven", 1);
  EXPECT_STREQ(RTXSystem::GetEnv("MORVU_TEST_VALUE"), "seven");
  EXPECT_EQ(RTXSystem::GetEnv("MORVU_TEST_UNSET_VALUE"), nullptr);
}

TEST(RTXSystemServicesTest, MemoryFiguresComeFromTheHostsMemory) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  unsigned long kb = 0;
  while (meminfo >> key && key != "MemTotal:") meminfo.ignore(256, '\n');
  // Fails the test if the loop ran out of the file without finding the key.
  ASSERT_TRUE(meminfo >> kb);
  EXPECT_EQ(RTXSystem::ParseOption("/GFXMODE0"), 0);
  // The division drops a part page before scaling to bytes: 4099 kB would count as 1024 pages, or
  // 4194304 bytes.
  EXPECT_EQ(RTXMemory::MaximumMemory(), kb / 4 * 4096);
  EXPECT_EQ(RTXMemory::InstalledMemory(), RTXMemory::MaximumMemory());
  EXPECT_GT(RTXMemory::AvailableMemory(), 0u);
  EXPECT_LE(RTXMemory::AvailableMemory(), RTXMemory::MaximumMemory());
}

TEST(RTXSystemServicesTest, AreasAreRoundedToWholePages) {
  void* address = nullptr;
  long area = RTXMemory::CreateArea("DSP buffer", &address, 5000);
  ASSERT_GE(area, 0);
  area_info info{};
  ASSERT_EQ(get_area_info(static_cast<area_id>(area), &info), B_OK);
  // 5000 bytes need two pages of 4096, and the area reports the rounded size rather than the one
  // asked for.
  EXPECT_EQ(info.size, 8192u);
  EXPECT_EQ(info.address, address);
  // Masked, so that further protection bits on the area do not matter.
  EXPECT_EQ(info.protection & (B_READ_AREA | B_WRITE_AREA),
            static_cast<uint32>(B_READ_AREA | B_WRITE_AREA));
  std::memset(address, 0x5A, 8192);  // all of it is usable
  EXPECT_EQ(RTXMemory::DeleteArea(area), B_OK);
  // A deleted area's id must no longer be found.
  EXPECT_NE(get_area_info(static_cast<area_id>(area), &info), B_OK);
}

}  // namespace
