// A host disk for the host-volume tests: a raw disk device served from an
// image file through the device registry (as the first IDE disk the host
// would show), with a PC partition map whose partitions hold FAT file
// systems made by the real mkfs.vfat.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/exec/CommandRunner.h"
#include "platform/storage/VolumeTable.h"
#include "tests/support/DeviceState.h"

namespace hostdisk {

// A host volume folder in the machine root, with its optional descriptor.
inline void MakeVolumeFolder(std::string const& root, std::string const& name,
                             std::string const& descriptor = "") {
  std::string path = root + "/volumes/" + name;
  std::filesystem::create_directories(path);
  if (!descriptor.empty()) std::ofstream(path + "/.morvu-volume") << descriptor;
}

// The platform device number of the mounted volume of that name, or -1.
inline int MountedDevice(std::string const& name) {
  for (auto const& r : platform::VolumeTable::Mounted())
    if (r.name == name) return static_cast<int>(r.device);
  return -1;
}

class ImageDisk : public platform::DeviceHandler {
 public:
  ImageDisk(std::string path, uint8 type) : path(std::move(path)), type(type) {}
  ssize_t Read(platform::DeviceFile&, off_t pos, void* buffer, size_t length) override {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return B_IO_ERROR;
    ssize_t got = ::pread(fd, buffer, length, pos);
    ::close(fd);
    if (got < 0) return B_IO_ERROR;
    return got;
  }
  status_t Control(platform::DeviceFile&, uint32 op, void* data, size_t length) override {
    if (op == 10000) {
      ++rescans;
      return B_OK;
    }
    if (op != B_GET_GEOMETRY || data == nullptr || length < sizeof(device_geometry))
      return B_BAD_VALUE;
    device_geometry g{};
    g.bytes_per_sector = 512;
    g.sectors_per_track = 1;
    g.cylinder_count = 1;
    g.head_count = 1;
    g.device_type = type;
    std::memcpy(data, &g, sizeof g);
    return B_OK;
  }
  std::string path;
  uint8 type;
  int rescans = 0;
};

struct Partition {
  std::string label;  // empty: no file system at all
  uint32 sectors;
};

// Writes a disk image: an MBR, then each partition (FAT16 made by
// mkfs.vfat with the label, or zeros) from sector 2048 on. False when the
// tool fails.
inline bool MakeDisk(std::string const& path, std::vector<Partition> const& parts,
                     std::string const& scratch) {
  std::vector<uint8> mbr(512, 0);
  uint32 start = 2048;
  std::string image(512 * 2048, '\0');
  for (size_t i = 0; i < parts.size() && i < 4; ++i) {
    uint8* e = mbr.data() + 446 + 16 * i;
    e[4] = 0x06;  // FAT16
    for (int b = 0; b < 4; ++b) {
      e[8 + b] = static_cast<uint8>(start >> (8 * b));
      e[12 + b] = static_cast<uint8>(parts[i].sectors >> (8 * b));
    }
    std::string data(static_cast<size_t>(parts[i].sectors) * 512, '\0');
    if (!parts[i].label.empty()) {
      std::string fat = scratch + "/part" + std::to_string(i);
      ::unlink(fat.c_str());
      platform::Command mkfs("/usr/sbin/mkfs.vfat");
      mkfs.Arg("-C")
          .Arg("-n")
          .Arg(parts[i].label)
          .Arg(fat)
          .Arg(std::to_string(parts[i].sectors / 2));
      platform::RunOptions options;
      options.output = platform::RunOptions::Output::Null;
      options.errors = platform::RunOptions::Output::Null;
      if (!platform::CommandRunner::Run(mkfs, options).Succeeded()) return false;
      int fd = ::open(fat.c_str(), O_RDONLY);
      if (fd < 0 || ::pread(fd, data.data(), data.size(), 0) < 0) return false;
      ::close(fd);
    }
    image += data;
    start += parts[i].sectors;
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  std::memcpy(image.data(), mbr.data(), 512);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
  ::close(fd);
  return ok;
}

}  // namespace hostdisk
