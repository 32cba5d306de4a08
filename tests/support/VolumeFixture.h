// Shared set-up of the volume manager tests: a private machine root with its
// boot folder, Virtual time, a log device that keeps every line, the SCSI
// layer and the volume manager; and an in-memory disk to put on the bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "tests/support/CaptureDevice.h"
#include "RTXSemaphore.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace voltest {

using CaptureDevice = testsupport::CaptureDevice;

// A disk of 512-byte (or other) blocks held in memory.
class MemoryDisk : public SCSIDevice {
 public:
  MemoryDisk(unsigned id, unsigned long blocks, unsigned short blockLength = 512,
             int type = kDirectAccess, char const* vendor = "MORVU",
             char const* product = "MEMDISK")
      : SCSIDevice(id, type, vendor, product),
        blockLength(blockLength),
        data(blocks * blockLength, 0) {}

  int TestUnitReady() override {
    ++testUnitReadyCount;
    return ready ? 0 : 65;
  }
  int ReadCapacity(unsigned long* blocks, unsigned long* length) override {
    if (!ready) return 65;
    *blocks = data.size() / blockLength;
    *length = blockLength;
    return 0;
  }
  int ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) override {
    size_t const from = first * length;
    size_t const n = static_cast<size_t>(count) * length;
    if (!ready || from + n > data.size()) return 18;
    std::memcpy(buffer, data.data() + from, n);
    return 0;
  }
  int WriteBlocks(unsigned long first, unsigned short length, int count,
                  void const* buffer) override {
    size_t const from = first * length;
    size_t const n = static_cast<size_t>(count) * length;
    if (!ready || from + n > data.size()) return 19;
    std::memcpy(data.data() + from, buffer, n);
    ++writeCount;
    return 0;
  }
  int PreventRemoval(bool prevent) override {
    locked = prevent;
    return 0;
  }

  unsigned char* Block(unsigned long n) { return data.data() + n * blockLength; }

  unsigned short blockLength;
  std::vector<unsigned char> data;
  bool ready = true;
  bool locked = false;
  int testUnitReadyCount = 0;
  int writeCount = 0;
};

// A FAT boot sector with the given OEM name and label.
inline void WriteBootSector(unsigned char* s, char const* oem, char const* label,
                            bool fat32 = true) {
  std::memset(s, 0, 512);
  s[0] = 0xEB;
  s[1] = 0x58;
  s[2] = 0x90;
  std::memcpy(s + 3, oem, std::strlen(oem) < 8 ? std::strlen(oem) : 8);
  for (size_t i = std::strlen(oem); i < 8; ++i) s[3 + i] = ' ';
  s[11] = 0x00;  // 512 bytes per sector
  s[12] = 0x02;
  s[13] = 64;  // sectors per cluster
  s[14] = 32;
  s[16] = 2;
  s[32] = 0x00;  // total sectors (32-bit)
  s[33] = 0x00;
  s[34] = 0x10;
  unsigned char* ext = s + (fat32 ? 64 : 36);
  if (fat32) {
    s[36] = 9;     // sectors per FAT (32-bit)
    s[44] = 2;     // root folder cluster
    s[48] = 0xFF;  // no free-space sector
    s[49] = 0xFF;
    s[50] = 0xFF;  // no backup boot sector
    s[51] = 0xFF;
  } else {
    s[17] = 0x00;  // 512 root entries
    s[18] = 0x02;
    s[22] = 9;  // sectors per FAT (16-bit)
  }
  // A table in the boot sector itself naming the volume from sector 0 (as
  // mkfs.vfat --mbr makes it); a real partition sector in front overrides it.
  s[446 + 4] = fat32 ? 0x0C : 0x06;
  ext[2] = 0x29;
  char padded[12];
  std::snprintf(padded, sizeof padded, "%-11s", label);
  std::memcpy(ext + 7, padded, 11);
  s[510] = 0x55;
  s[511] = 0xAA;
}

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("volumes", "boot"));
    temp = machine.temp;
    root = machine.root;
    platform::Clock::Get().SetVirtual();
    // Waits of the code under test (drive waits, pauses) jump ahead.
    platform::Clock::Get().SetAutoAdvance(true);
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);  // kept until the process ends
    RTXDebug::DebugFlag(1);
    RTXSemaphore::Init();
    SCSI::Init();
    FileSystem::Init();
    fs = theFileSystem;
    ASSERT_NE(fs, nullptr);
  }

  void TearDown() override {
    FileSystem::Quit();
    SCSI::Quit();
    RTXSemaphore::Quit();
    FILESYS_DebugFlag = 0;
    machine.Remove();
  }

  MemoryDisk* Disk(unsigned id, unsigned long blocks = 4096, unsigned short length = 512,
                   int type = SCSIDevice::kDirectAccess, char const* vendor = "MORVU",
                   char const* product = "MEMDISK") {
    auto* disk = new MemoryDisk(id, blocks, length, type, vendor, product);
    SCSI::InstallDevice(id, disk);
    return disk;
  }

  std::string Host(std::string const& rel) const { return machine.Path(rel); }
  void MakeHostFile(std::string const& path, std::string const& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadHostFile(std::string const& path) { return testsupport::ReadAll(path); }

  // A file of the volume read whole through its file buffer, `chunk` bytes
  // a read: "<missing>" when it does not open.
  static std::string ReadThroughBuffer(FileVolume* v, std::string const& path,
                                       bool longName = false, size_t chunk = 8192) {
    FileBuffer* buffer = nullptr;
    if (v->FileOpen(&buffer, path.c_str(), 0, longName, false) != 0) return "<missing>";
    std::string const out = ReadToEnd(buffer, chunk);
    v->FileClose(buffer);
    return out;
  }
  // The same of a file that is to open and close cleanly ("<none>" when it
  // does not open).
  std::string ReadCleanly(FileVolume* v, std::string const& path, bool longName = false,
                          size_t chunk = 8192) {
    FileBuffer* buffer = nullptr;
    EXPECT_EQ(v->FileOpen(&buffer, path.c_str(), 0, longName, false), 0) << path << log->Text();
    if (buffer == nullptr) return "<none>";
    std::string const out = ReadToEnd(buffer, chunk);
    EXPECT_EQ(v->FileClose(buffer), 0);
    return out;
  }
  // A file of the volume made anew with the bytes, all of them written.
  void WriteThroughBuffer(FileVolume* v, std::string const& path, std::string const& bytes,
                          bool longName = false) {
    FileBuffer* buffer = nullptr;
    ASSERT_EQ(v->FileOpen(&buffer, path.c_str(), 1, longName, false), 0) << path << log->Text();
    int written = 0;
    if (!bytes.empty()) {
      ASSERT_EQ(buffer->Write(bytes.data(), static_cast<int>(bytes.size()), &written), 0);
    }
    EXPECT_EQ(written, static_cast<int>(bytes.size())) << path;
    ASSERT_EQ(v->FileClose(buffer), 0);
  }
  static std::string ReadToEnd(FileBuffer* buffer, size_t chunk) {
    std::string out;
    std::vector<char> part(chunk);
    for (int got = 0;
         buffer->Read(part.data(), static_cast<int>(part.size()), &got) == 0 && got > 0;)
      out.append(part.data(), static_cast<size_t>(got));
    return out;
  }

  testsupport::TempMachineRoot machine;
  std::string temp;
  std::string root;
  CaptureDevice* log = nullptr;
  FileSystem* fs = nullptr;
};

}  // namespace voltest
