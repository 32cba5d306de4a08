// A disk device of the registry over an image file: the whole image, or a
// window of it (a partition), in 512-byte sectors.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/storage/DiskSetup.h"

namespace sim {

// The image file open for reading and writing, shared by the devices over
// it and closed with the last of them; empty when it cannot be opened (why
// says so, naming it as `what`, "the floppy image").
inline std::shared_ptr<int> OpenSharedImage(std::string const& image, std::string const& what,
                                            std::string* why) {
  int const fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot open " + what + " " + image;
    return nullptr;
  }
  return std::shared_ptr<int>(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
}

class ImageDevice : public platform::DeviceHandler {
 public:
  static constexpr unsigned kImageSector = 512;
  // A removable medium (a floppy disk) says so in its geometry.
  ImageDevice(std::shared_ptr<int> image, off_t offset, off_t bytes, bool removable = false)
      : image(std::move(image)), offset(offset), bytes(bytes), removable(removable) {}

  ssize_t Read(platform::DeviceFile&, off_t pos, void* buffer, size_t length) override {
    if (pos < 0) return B_BAD_VALUE;
    if (pos >= bytes) return 0;
    length = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(length), bytes - pos));
    ssize_t const got = ::pread(*image, buffer, length, offset + pos);
    return got < 0 ? static_cast<ssize_t>(B_IO_ERROR) : got;
  }
  ssize_t Write(platform::DeviceFile&, off_t pos, void const* buffer, size_t length) override {
    if (pos < 0) return B_BAD_VALUE;
    if (pos >= bytes) return B_DEVICE_FULL;
    length = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(length), bytes - pos));
    ssize_t const put = ::pwrite(*image, buffer, length, offset + pos);
    return put < 0 ? static_cast<ssize_t>(B_IO_ERROR) : put;
  }
  status_t Control(platform::DeviceFile&, uint32 op, void* data, size_t length) override {
    if (op == B_RESCAN_DRIVERS) return B_OK;
    if (op != B_GET_GEOMETRY || data == nullptr || length < sizeof(device_geometry))
      return B_BAD_VALUE;
    device_geometry g{};
    g.bytes_per_sector = kImageSector;
    g.sectors_per_track = 1;
    g.head_count = 1;
    g.cylinder_count = static_cast<uint32>(bytes / kImageSector);
    g.device_type = B_DISK;
    g.removable = removable;
    std::memcpy(data, &g, sizeof g);
    return B_OK;
  }

 private:
  std::shared_ptr<int> image;
  off_t offset, bytes;
  bool removable;
};

}  // namespace sim
