// Shared by the FAT fuzz targets: a disk held in memory (512 KB at SCSI id 3
// unless said), whose bytes the input gives. A write past its end is a
// finding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "RTXSemaphore.h"
#include "file/scsi/SCSI.h"
#include "fuzz/FuzzSupport.h"

namespace fuzzsupport {

constexpr unsigned kImageDiskId = 3;
constexpr size_t kImageDiskBytes = 512 * 1024;

class ImageDisk : public SCSIDevice {
 public:
  explicit ImageDisk(unsigned id = kImageDiskId, size_t bytes = kImageDiskBytes)
      : SCSIDevice(id, kDirectAccess, "MORVU", "FUZZDISK"), data(bytes) {}
  int TestUnitReady() override { return 0; }
  int ReadCapacity(unsigned long* blocks, unsigned long* length) override {
    *blocks = data.size() / 512;
    *length = 512;
    return 0;
  }
  int ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) override {
    size_t const from = first * length, n = static_cast<size_t>(count) * length;
    if (from + n > data.size()) return 18;
    std::memcpy(buffer, data.data() + from, n);
    return 0;
  }
  int WriteBlocks(unsigned long first, unsigned short length, int count,
                  void const* buffer) override {
    size_t const from = first * length, n = static_cast<size_t>(count) * length;
    if (from + n > data.size()) Fail("write past the end of the disk");
    std::memcpy(data.data() + from, buffer, n);
    return 0;
  }
  int PreventRemoval(bool) override { return 0; }
  std::vector<unsigned char> data;
};

// The machine root, log, volume manager and SCSI layer, made once.
inline void InitDisks() {
  static bool const done = [] {
    Volume();
    RTXSemaphore::Init();
    SCSI::Init();
    return true;
  }();
  (void)done;
}

// Made once.
inline ImageDisk* Disk() {
  static ImageDisk* disk = [] {
    InitDisks();
    auto* d = new ImageDisk;
    SCSI::InstallDevice(kImageDiskId, d);
    return d;
  }();
  return disk;
}

// What make(variant) leaves on the zeroed disk, made once for each of a
// target's two starting disks (formatted one way or the other, say).
template <class Make>
std::vector<unsigned char> const& BaseImage(ImageDisk* disk, bool variant, Make make) {
  static std::vector<unsigned char> images[2];
  std::vector<unsigned char>& image = images[variant ? 1 : 0];
  if (image.empty()) {
    std::fill(disk->data.begin(), disk->data.end(), 0);
    make(variant);
    image = disk->data;
  }
  return image;
}

// Lays the input's patches over the disk from byte `from` of the input:
// each a 4-byte offset (taken modulo the disk's size), a length byte and
// that many bytes.
inline void Patch(ImageDisk* disk, uint8_t const* data, size_t size, size_t from) {
  for (size_t at = from; at + 5 <= size;) {
    size_t const offset =
        ((static_cast<size_t>(data[at]) << 24) | (static_cast<size_t>(data[at + 1]) << 16) |
         (static_cast<size_t>(data[at + 2]) << 8) | data[at + 3]) %
        disk->data.size();
    size_t const length = data[at + 4];
    at += 5;
    for (size_t i = 0; i < length && at < size; ++i, ++at)
      disk->data[(offset + i) % disk->data.size()] = data[at];
  }
}

}  // namespace fuzzsupport
