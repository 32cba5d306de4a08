// Shared set-up of the recognition tests: the volume manager fixture (machine
// root, Virtual time, captured log, SCSI, FileSystem), images made by the
// real tools, descriptors built by hand, and an in-memory device that the
// device registry serves (with its disk geometry).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/VolumeFixture.h"
#include "file/udf/UDFVol.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/exec/CommandRunner.h"
#include "tests/support/DeviceState.h"
#include "tests/support/Process.h"

namespace optical {

inline void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Gives a descriptor its tag: identifier, location, CRC over crcLength bytes
// after the tag, then the checksum.
inline void Seal(unsigned char* d, unsigned id, uint32_t location, unsigned crcLength = 496) {
  Put16(d, id);
  Put16(d + 2, 2);
  d[5] = 0;
  Put16(d + 6, 1);
  Put16(d + 10, crcLength);
  Put32(d + 12, location);
  Put16(d + 8, DoCRC(d + 16, static_cast<int>(crcLength)));
  // The checksum last: it covers the CRC field.
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum += d[i];
  d[4] = static_cast<unsigned char>(sum);
}

// The checksum again after a tag field was changed by hand.
inline void Resum(unsigned char* d) {
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum += d[i];
  d[4] = static_cast<unsigned char>(sum);
}

// A medium held in memory, sector-addressed.
struct Medium {
  explicit Medium(size_t sectors, unsigned sectorSize = 2048)
      : sectorSize(sectorSize), bytes(sectors * sectorSize, 0) {}
  unsigned char* Sector(size_t n) { return bytes.data() + n * sectorSize; }
  // A volume descriptor with its sequence number, sealed for its sector.
  unsigned char* Descriptor(size_t sector, unsigned id, uint32_t sequence) {
    unsigned char* d = Sector(sector);
    std::memset(d, 0, sectorSize);
    Put32(d + 16, sequence);
    Seal(d, id, static_cast<uint32_t>(sector));
    return d;
  }
  void Recognition(size_t index, char const* identifier, unsigned char type = 0) {
    unsigned char* d = bytes.data() + 32768 + index * 2048;
    d[0] = type;
    std::memcpy(d + 1, identifier, 5);
    d[6] = 1;
  }
  unsigned sectorSize;
  std::vector<unsigned char> bytes;
};

inline std::vector<unsigned char> ReadFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

inline void WriteFile(std::string const& path, std::vector<unsigned char> const& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<char const*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A registered device over bytes in memory that answers the geometry control.
class MemoryDevice : public platform::DeviceHandler {
 public:
  ssize_t Read(platform::DeviceFile&, off_t pos, void* buffer, size_t length) override {
    std::lock_guard<platform::DeviceMutex> lock(Mutex());
    if (pos < 0) return B_BAD_VALUE;
    if (static_cast<size_t>(pos) >= bytes.size()) return 0;
    size_t const n = std::min(length, bytes.size() - static_cast<size_t>(pos));
    std::memcpy(buffer, bytes.data() + pos, n);
    ++reads;
    return static_cast<ssize_t>(n);
  }
  status_t Control(platform::DeviceFile&, uint32 op, void* data, size_t length) override {
    if (op != B_GET_GEOMETRY || length < sizeof(device_geometry)) return B_DEV_INVALID_IOCTL;
    std::memcpy(data, &geometry, sizeof geometry);
    return B_OK;
  }
  std::vector<unsigned char> bytes;
  device_geometry geometry{};
  int reads = 0;
};

class OpticalTest : public voltest::VolumeTest {
 protected:
  // The recognition walk keeps its first failure in one process-wide record.
  void SetUp() override {
    voltest::VolumeTest::SetUp();
    ClearError();
  }
  void TearDown() override {
    for (int fd : fds) ::close(fd);
    for (std::string const& path : devices) platform::DeviceRegistry::Get().Unregister(path);
    voltest::VolumeTest::TearDown();
  }

  // Runs one of the image tools; the test fails when it does.
  void Tool(std::string const& program, std::vector<std::string> const& args) {
    testsupport::ToolOptions options;
    options.environment = {{"LC_ALL", "C.UTF-8"}, {"SOURCE_DATE_EPOCH", "1700000000"}};
    options.deadlineMicros = 60'000'000;
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    platform::RunResult const r = testsupport::RunCaptured(command, options);
    ASSERT_TRUE(r.Succeeded()) << program << ": " << r.errors << r.output;
  }

  std::string SourceFolder() {
    std::string const folder = temp + "/src";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/take1.wav") << "RIFF";
    return folder;
  }
  std::string GenIso(char const* volumeId, bool udf = false) {
    std::string const path = temp + "/genisoimage.iso";
    std::vector<std::string> args = {"-quiet", "-V", volumeId, "-o", path};
    if (udf) args.insert(args.begin(), "-udf");
    args.push_back(SourceFolder());
    Tool("/usr/bin/genisoimage", args);
    return path;
  }
  std::string Xorriso(char const* volumeId) {
    std::string const path = temp + "/xorriso.iso";
    Tool("/usr/bin/xorriso", {"-report_about", "SORRY", "-outdev", path, "-volid", volumeId, "-map",
                              SourceFolder(), "/"});
    return path;
  }
  // An optical UDF image (2048-byte blocks) or a hard-disk one (512).
  std::string MkUdf(char const* label, bool disk = false, char const* blocks = "4000") {
    std::string const path = temp + (disk ? "/udf-hd.img" : "/udf-dvd.img");
    std::filesystem::remove(path);
    std::vector<std::string> args = {"--utf8", std::string("--label=") + label};
    if (disk)
      args.insert(args.end(), {"--media-type=hd", "--blocksize=512"});
    else
      args.insert(args.end(), {"--media-type=dvd", "--blocksize=2048"});
    args.insert(args.end(), {path, blocks});
    Tool("/usr/sbin/mkudffs", args);
    return path;
  }
  std::string MkFat(char const* label) {
    std::string const path = temp + "/fat32.img";
    std::filesystem::remove(path);  // mkfs.vfat -C makes a new file only
    Tool("/usr/sbin/mkfs.vfat", {"-F", "32", "--mbr=y", "-n", label, "-C", path, "40000"});
    return path;
  }

  int Open(std::string const& path) {
    int const fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) fds.push_back(fd);
    return fd;
  }
  // The name GetCDDeviceVolName reads from an image file; "<unchanged>" when
  // it leaves the name alone.
  std::string NameOf(std::string const& path, long sectorSize = 2048) {
    char name[64];
    std::strcpy(name, "<unchanged>");
    EXPECT_EQ(FileSystem::GetCDDeviceVolName(Open(path), sectorSize, name), 0);
    EXPECT_LE(std::strlen(name), 11u);
    return name;
  }
  std::string NameOf(std::vector<unsigned char> const& bytes, long sectorSize = 2048) {
    static int n = 0;
    std::string const path = temp + "/medium" + std::to_string(n++) + ".img";
    WriteFile(path, bytes);
    return NameOf(path, sectorSize);
  }

  // Registers a memory device at a device path and opens it.
  std::shared_ptr<MemoryDevice> Register(std::string const& path) {
    auto device = std::make_shared<MemoryDevice>();
    EXPECT_EQ(platform::DeviceRegistry::Get().Register(path, device), B_OK);
    devices.push_back(path);
    return device;
  }

  std::vector<int> fds;
  std::vector<std::string> devices;
};

}  // namespace optical
