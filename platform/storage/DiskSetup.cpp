// Partition maps and file systems of raw disk devices.
#include "platform/storage/DiskSetup.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"

namespace platform {
namespace {

// Reads PC partition maps, recognises FAT and ext2 file systems, and exposes a byte range of a raw
// disk as a device of its own. ReadPartitionMap turns a first sector into partition_data records,
// and IdentifyFileSystem then uses a record's offset to probe that partition through an open raw
// device. CreatePartitionDevice registers a handler that refuses reads and geometry queries until
// B_SET_PARTITION describes its window. The window is shared by all users of the handler and
// guarded by its mutex.
uint32 Le32(const uint8* p) {
  return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// A FAT boot sector can end in the same 0x55 0xAA signature as a partition map, so the leading
// jump byte and the "FAT" text at either of two offsets tell them apart. Needs at least 85
// readable bytes.
bool IsFatBootSector(const uint8* s) {
  if (s[0] != 0xEB && s[0] != 0xE9) return false;
  return std::memcmp(s + 82, "FAT", 3) == 0 || std::memcmp(s + 54, "FAT", 3) == 0;
}

// A blank-padded label field without its trailing blanks.
void TrimmedCopy(char* to, size_t size, const uint8* from, size_t length) {
  while (length > 0 && (from[length - 1] == ' ' || from[length - 1] == 0)) --length;
  size_t n = length < size - 1 ? length : size - 1;
  std::memcpy(to, from, n);
  to[n] = 0;
  // Zero bytes inside the label become blanks, so the C string does not end early: "AB", a zero,
  // then "C" gives "AB C".
  for (size_t i = 0; i < n; ++i)
    if (to[i] == 0) to[i] = ' ';
}

// A window of a raw device, set with B_SET_PARTITION.
class PartitionDevice : public DeviceHandler {
 public:
  status_t Control(DeviceFile&, uint32 op, void* data, size_t length) override {
    if (op == B_GET_GEOMETRY) {
      std::lock_guard<platform::DeviceMutex> lock(Mutex());
      if (data == nullptr || length < sizeof(device_geometry)) return B_BAD_VALUE;
      if (!configured_) return B_NO_INIT;
      device_geometry g{};
      g.bytes_per_sector = info_.logical_block_size > 0 ? info_.logical_block_size : 512;
      // The whole window is reported as one track: 1048576 bytes with 512-byte sectors give 2048
      // sectors. A trailing partial sector is not counted.
      g.sectors_per_track = static_cast<uint32>(info_.size / g.bytes_per_sector);
      g.cylinder_count = 1;
      g.head_count = 1;
      g.device_type = B_DISK;
      std::memcpy(data, &g, sizeof g);
      return B_OK;
    }
    if (op != B_SET_PARTITION) return B_BAD_VALUE;
    if (data == nullptr || length < sizeof(partition_info)) return B_BAD_VALUE;
    partition_info info;
    std::memcpy(&info, data, sizeof info);
    // Forces termination, because Read hands this field to dev_open as a C string.
    info.device[sizeof(info.device) - 1] = 0;
    // Rejected before info_ is touched, so a bad request leaves the earlier window in force.
    if (info.offset < 0 || info.size < 0) return B_BAD_VALUE;
    std::lock_guard<platform::DeviceMutex> lock(Mutex());
    info_ = info;
    configured_ = true;
    return B_OK;
  }

  ssize_t Read(DeviceFile&, off_t pos, void* buffer, size_t length) override {
    partition_info info;
    {
      // Copies the window under the lock and releases it before the device is opened, so a
      // concurrent B_SET_PARTITION cannot mix two windows and slow I/O does not hold the mutex.
      std::lock_guard<platform::DeviceMutex> lock(Mutex());
      if (!configured_) return B_NO_INIT;
      info = info_;
    }
    if (pos < 0) return B_BAD_VALUE;
    if (pos >= info.size) return 0;
    // Cuts the read at the window's end: size 1000, pos 900 and length 200 read 100 bytes.
    if (static_cast<off_t>(length) > info.size - pos) length = static_cast<size_t>(info.size - pos);
    int fd = dev_open(info.device, O_RDONLY);
    if (fd < 0) return fd;
    ssize_t got = read_pos(fd, info.offset + pos, buffer, length);
    dev_close(fd);
    return got;
  }

 private:
  partition_info info_{};
  bool configured_ = false;
};

}  // namespace

status_t DiskSetup::ReadPartitionMap(const uint8* sector, uint32 sectorSize,
                                     std::vector<partition_data>* partitions) {
  if (sector == nullptr || partitions == nullptr || sectorSize < 512) return B_BAD_VALUE;
  partitions->clear();
  if (sector[510] != 0x55 || sector[511] != 0xAA || IsFatBootSector(sector)) return B_BAD_DATA;
  // All four entries are checked before any is delivered, so B_BAD_DATA comes with an empty
  // vector.
  for (int i = 0; i < 4; ++i) {
    const uint8* e = sector + 446 + 16 * i;
    if (e[0] != 0x00 && e[0] != 0x80) return B_BAD_DATA;  // not a map after all
  }
  for (int i = 0; i < 4; ++i) {
    const uint8* e = sector + 446 + 16 * i;
    uint8 type = e[4];
    uint32 start = Le32(e + 8), count = Le32(e + 12);
    if (type == 0 || count == 0 || type == 0x05 || type == 0x0F || type == 0x85) continue;
    partition_data p{};
    p.partition_code = type;
    std::snprintf(p.partition_type, sizeof p.partition_type, "0x%02x", type);
    p.logical_block_size = static_cast<int32>(sectorSize);
    // Widened before multiplying, since 32 bits would wrap from 4 GiB on. Start 2048 with 512-byte
    // sectors gives offset 1048576.
    p.offset = static_cast<off_t>(start) * sectorSize;
    p.blocks = count;
    partitions->push_back(p);
  }
  return B_OK;
}

status_t DiskSetup::IdentifyFileSystem(int fd, partition_data* p) {
  if (p == nullptr) return B_BAD_VALUE;
  uint8 head[2048];
  ssize_t got = read_pos(fd, p->offset, head, sizeof head);
  // The ext2 fields lie in the block that starts at 1024, so 1536 bytes cover every field read
  // below.
  if (got < 1536) return got < 0 ? static_cast<status_t>(got) : B_BAD_DATA;
  if (IsFatBootSector(head) && head[510] == 0x55 && head[511] == 0xAA) {
    std::snprintf(p->file_system_short_name, sizeof p->file_system_short_name, "fat");
    bool fat32 = std::memcmp(head + 82, "FAT32", 5) == 0;
    TrimmedCopy(p->volume_name, sizeof p->volume_name, head + (fat32 ? 71 : 43), 11);
    // "NO NAME" is what FAT stores for an unlabelled volume, so it is reported as an empty name.
    if (std::strcmp(p->volume_name, "NO NAME") == 0) p->volume_name[0] = 0;
    return B_OK;
  }
  const uint8* super = head + 1024;
  if (super[56] == 0x53 && super[57] == 0xEF) {
    std::snprintf(p->file_system_short_name, sizeof p->file_system_short_name, "ext2");
    TrimmedCopy(p->volume_name, sizeof p->volume_name, super + 120, 16);
    return B_OK;
  }
  return B_BAD_DATA;
}

status_t DiskSetup::CreatePartitionDevice(const char* path) {
  if (path == nullptr) return B_BAD_VALUE;
  std::string normal = DeviceRegistry::Normalize(path);
  if (normal.empty() || normal.rfind("/dev/", 0) != 0) return B_BAD_VALUE;
  // An already registered path keeps its handler, and with it any window set earlier.
  if (DeviceRegistry::Get().IsRegistered(normal)) return B_OK;
  return DeviceRegistry::Get().Register(normal, std::make_shared<PartitionDevice>());
}

}  // namespace platform
