// The single door to device files: the recorder's boards.
#include "RTXDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RTXTask.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/devfs/ScsiGeneric.h"
#include "platform/kernel/Files.h"

namespace {

// Entries of a folder, registered devices first seen as the registry lists them.
std::vector<std::string> FolderEntries(std::string const& dir) {
  // A path the registry knows as a directory is listed from the registry alone. The host folder of
  // the same name is read only when the registry has none, so the two listings are never merged.
  auto& registry = platform::DeviceRegistry::Get();
  if (registry.IsDirectory(dir)) return registry.List(dir);
  return platform::files::Names(dir);
}

}  // namespace

// Mode 1 opens for writing, 2 for both directions, and any other value for reading only. The
// result is what dev_open returns, or a negative status when the path is refused here.
int RTXDriver::Open(char const* path, int mode, int unit) {
  if (path == nullptr) return B_BAD_VALUE;
  // This check is what lets strcpy below fit: a path of exactly kMaxPath characters plus its
  // terminator fills the array.
  if (std::strlen(path) > static_cast<size_t>(kMaxPath)) return B_NAME_TOO_LONG;
  char full[kMaxPath + 1];
  std::strcpy(full, path);
  // Only the first '#' is replaced, and by a single character, so unit 2 turns "disk#" into
  // "disk2". A path without '#' ignores unit.
  if (char* hash = std::strchr(full, '#')) *hash = static_cast<char>('0' + unit);
  int flags = mode == 1 ? O_WRONLY : mode == 2 ? O_RDWR : O_RDONLY;
  return dev_open(full, flags);
}

int RTXDriver::Close(int fd) { return dev_close(fd); }

long RTXDriver::Read(int fd, void* buffer, unsigned long size) {
  return dev_read(fd, buffer, size);
}

long RTXDriver::Write(int fd, void const* buffer, unsigned long size) {
  return dev_write(fd, buffer, size);
}

long RTXDriver::ReadPos(int fd, long long position, void* buffer, unsigned long size) {
  return read_pos(fd, static_cast<off_t>(position), buffer, size);
}

long RTXDriver::WritePos(int fd, long long position, void const* buffer, unsigned long size) {
  return write_pos(fd, static_cast<off_t>(position), buffer, size);
}

int RTXDriver::Control(int fd, unsigned long request, void* argument, int size) {
  // A negative size is passed as 0, since the cast alone would turn it into a huge unsigned
  // length.
  return dev_ioctl(fd, static_cast<uint32>(request), argument,
                   size > 0 ? static_cast<size_t>(size) : 0);
}

bool RTXDriver::SettlesAtOnce(int fd) {
  return fd >= 0 && platform::DeviceRegistry::Get().SettlesAtOnce(fd);
}

// A descriptor below zero does not count as settling at once, so it takes the full sleep.
void RTXDriver::Settle(int fd, long long micros) {
  if (!SettlesAtOnce(fd)) RTXTask::Sleepus(micros);
}

bool RTXDriver::PathExists(char const* path) {
  if (path == nullptr) return false;
  if (platform::DeviceRegistry::Get().IsDirectory(path)) return true;
  return platform::files::IsFolder(path);
}

// On success out receives a path such as base/1/master/0/raw and must hold kMaxPath + 1 bytes. On
// 0 it is left untouched.
int RTXDriver::LocateAtapiDriver(char* out) {
  std::string const base = "/dev/disk/ide/atapi";
  for (std::string const& name : FolderEntries(base)) {
    std::string folder = base + "/" + name;
    if (!PathExists(folder.c_str())) continue;
    // Folders with nothing inside are passed over, which also keeps inside.front() below valid.
    std::vector<std::string> inside = FolderEntries(folder);
    if (inside.empty()) continue;
    std::snprintf(out, kMaxPath + 1, "%s/0/raw", (folder + "/" + inside.front()).c_str());
    return 1;
  }
  return 0;
}

// The raw-device command on Linux is the SCSI generic pass-through (SG_IO);
// simulated drives answer the same request through the device registry.
int RTXDriver::CDDeviceWritable(int fd) {
  unsigned char cdb[12] = {0x5A, 0x00, 0x2A, 0, 0, 0, 0, 0x00, 0x22, 0, 0, 0};
  // Zeroed so that a reply too short to reach byte 11 reads as not writable.
  unsigned char data[34] = {};
  unsigned char sense[18] = {};
  sg_io_hdr_t io;
  std::memset(&io, 0, sizeof io);
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.cmd_len = sizeof cdb;
  io.cmdp = cdb;
  io.dxfer_len = sizeof data;
  io.dxferp = data;
  io.mx_sb_len = sizeof sense;
  io.sbp = sense;
  io.timeout = 4000;  // ms
  if (Control(fd, SG_IO, &io, sizeof io) < 0) return 0;
  // The request itself can succeed while the drive, the host adapter or the driver reports an
  // error, so all three fields are checked before data is used.
  bool good = io.status == 0 && io.host_status == 0 && io.driver_status == 0;
  if (!good) return 0;
  // One of the four bits is enough: 0x12 gives 1, while 0x04 gives 0.
  return (data[11] & (0x01 | 0x02 | 0x10 | 0x20)) != 0 ? 1 : 0;
}
