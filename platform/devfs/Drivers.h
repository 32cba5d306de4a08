// Device-file facade: open, close, read, write, positioned read and write and
// control of a device path. Paths registered in the DeviceRegistry are served
// in-process; all others go to Linux, so real devices (a tty, /dev/sgN) work.
// Results are descriptors, byte counts or platform statuses (negative).
#pragma once

#include <fcntl.h>  // the open flags dev_open takes
#include <sys/types.h>

#include "platform/kernel/OS.h"

// `flags` are the open(2) flags (O_RDONLY, O_WRONLY, O_RDWR, O_NONBLOCK ...).
int dev_open(const char* path, int flags);
status_t dev_close(int fd);
ssize_t dev_read(int fd, void* buffer, size_t length);
ssize_t dev_write(int fd, const void* buffer, size_t length);
// Without moving the descriptor's position.
ssize_t read_pos(int fd, off_t pos, void* buffer, size_t length);
ssize_t write_pos(int fd, off_t pos, const void* buffer, size_t length);
// Linux devices get ioctl(fd, op, data); its non-negative result is returned.
status_t dev_ioctl(int fd, uint32 op, void* data, size_t length);

// Device controls every disk driver answers.
enum : uint32 {
  B_GET_GEOMETRY = 7,  // data: a device_geometry
};

// Device types of a geometry.
enum : uint8 {
  B_DISK = 0,
  B_TAPE = 1,
  B_WORM = 4,
  B_CD = 5,
};

struct device_geometry {
  uint32 bytes_per_sector;
  uint32 sectors_per_track;
  uint32 cylinder_count;
  uint32 head_count;
  uint8 device_type;  // B_DISK, B_CD ...
  bool removable;
  bool read_only;
  bool write_once;
};
